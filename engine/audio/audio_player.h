#pragma once

#include "engine/audio/audio_cache.h"

#include <AL/al.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace engine::experimental {

// A stream thread refills its source's queue at least this often.
inline constexpr std::chrono::milliseconds kStreamRefillWait{75};

// Plays one cache on one OpenAL source lent by the back end. A streamed cache
// gets a thread of its own that keeps the source's queue of blocks filled.
class AudioPlayer {
public:
    AudioPlayer(ALuint source, float volume, bool loop);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setCache(AudioCache* cache) { cache_ = cache; }
    // Starts the source; runs on whichever thread finished loading the cache.
    bool play2d();
    // Ends playback and waits for the stream thread; idempotent. Main thread.
    void destroy();

    ALuint getSource() const { return source_; }
    // Main thread, while play2d may be running on a loader thread: the new
    // volume either reaches play2d's start of the source or is given to the
    // started source here. The source's OpenAL error, AL_NO_ERROR when it has
    // not started yet.
    ALenum setVolume(float volume);
    bool isLoop() const { return loop_; }
    bool isReady() const { return ready_; }
    bool isRemovedByAudioEngine() const { return removeByAudioEngine_; }
    void setRemoveByAudioEngine() { removeByAudioEngine_ = true; }
    bool isStreaming() const { return streamingSource_; }
    // Whether a ready player whose source is in this state has played out.
    bool hasFinished(ALint sourceState) const;
    uint32_t getId() const { return id_; }

private:
    bool startSource();
    bool prepareStreamBuffers();
    bool fail();
    void rotateBufferThread(uint32_t firstFrame);
    // Refills the processed buffers; false once a non-looping file has ended.
    bool refillProcessedBuffers(class AudioDecoder& decoder, std::vector<char>& block);
    void stopStreamThread();

    AudioCache* cache_ = nullptr;
    float volume_;
    bool loop_;
    std::atomic<bool> destroyed_{false};
    std::atomic<bool> removeByAudioEngine_{false};
    std::atomic<bool> ready_{false};
    ALuint source_;
    bool streamingSource_ = false;
    std::array<ALuint, kQueueBufferCount> streamBuffers_{};
    std::thread streamThread_;
    std::condition_variable sleepCondition_;
    std::mutex sleepMutex_;
    std::atomic<bool> streamThreadExited_{false};
    std::mutex playMutex_;
    uint32_t id_;
};

} // namespace engine::experimental
