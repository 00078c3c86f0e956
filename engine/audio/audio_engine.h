#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

namespace engine::experimental {

class AudioEngineImpl;

// The engine's static front for sound: plays files without positions, keeps
// one record per started sound under its audio id, and limits the sounds that
// live at once. Main thread only, except addTask.
class AudioEngine {
public:
    enum class AudioState : int32_t {
        INITIALIZING = 0, // started; playback not yet confirmed on the main thread
        PLAYING = 1,
        PAUSED = 2,
    };

    struct AudioInfo {
        const std::string* filePath = nullptr; // the key of the path map
        float volume = 1.0f;
        bool loop = false;
        AudioState state = AudioState::INITIALIZING;
    };

    class AudioEngineThreadPool;

    static constexpr int INVALID_AUDIO_ID = -1;
    // Sounds that may live at once, engine-wide.
    static constexpr std::size_t kMaxInstances = 32;
    // Worker threads that decode sound files.
    static constexpr int kDecodeThreads = 4;

    // Starts the back end and the decode pool when missing; false when there
    // is no sound in this run.
    static bool lazyInit();
    // The new sound's audio id, or INVALID_AUDIO_ID.
    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f);
    static void pause(int audioId);
    static void resume(int audioId);
    static void setVolume(int audioId, float volume);
    static void stop(int audioId);
    // Forgets a sound's record; the back end calls it when a sound ends.
    static void remove(int audioId);
    // Ends the decode pool (tasks still queued never run) and the back end.
    static void end();

    // Queues a decode task on the audio pool; any thread. Without a pool the
    // task is dropped unrun.
    static void addTask(std::function<void()> task);
    // The record of a live sound, or null.
    static const AudioInfo* findInfo(int audioId);

private:
    friend class AudioEngineImpl;

    static AudioEngineImpl* impl_;
    static AudioEngineThreadPool* threadPool_;
    static std::unordered_map<int, AudioInfo> audioIdInfoMap_;
    static std::unordered_map<std::string, std::list<int>> audioPathIdMap_;
};

} // namespace engine::experimental
