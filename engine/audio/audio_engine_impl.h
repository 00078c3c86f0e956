#pragma once

#include "engine/audio/audio_cache.h"
#include "engine/core/ref.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>

namespace engine {
class Scheduler;
}

namespace engine::experimental {

class AudioPlayer;

// The desktop back end of the audio front: one OpenAL device and context, a
// fixed set of sources, one cache per sound file and one player per sound.
// Main thread, except _play2d, which also runs on the audio pool.
class AudioEngineImpl : public Ref {
public:
    static constexpr int kMaxAudioSources = 32;
    // Seconds between two polls of the playing sources.
    static constexpr float kUpdateInterval = 0.05f;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    int play2d(const std::string& filePath, bool loop, float volume);
    // The cache's play callback: starts the player once the file is loaded.
    void _play2d(AudioCache* cache, int audioId);
    AudioCache* preload(const std::string& filePath);
    void setVolume(int audioId, float volume);
    bool pause(int audioId);
    bool resume(int audioId);
    void stop(int audioId);
    // Retires players that finished, failed or were stopped.
    void update(float dt);

private:
    int findFreeSource() const;
    void scheduleUpdate();
    void unscheduleUpdate();
    AudioPlayer* findPlayer(int audioId);
    void retirePlayer(std::unordered_map<int, AudioPlayer*>::iterator& entry);
    void retireAllPlayers();

    static ALCdevice* device_;
    static ALCcontext* context_;

    std::array<ALuint, kMaxAudioSources> alSources_{};
    std::unordered_map<ALuint, bool> alSourceUsed_;
    std::unordered_map<std::string, AudioCache> audioCaches_;
    std::unordered_map<int, AudioPlayer*> audioPlayers_;
    std::mutex threadMutex_;
    bool lazyInitLoop_ = true;
    int currentAudioId_ = 0;
    Scheduler* scheduler_ = nullptr;
};

} // namespace engine::experimental
