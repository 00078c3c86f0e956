#pragma once

#include <AL/al.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::experimental {

class AudioDecoder;

// Up to this many bytes of PCM a sound file is decoded whole into one OpenAL
// buffer that all its players share; a longer file streams.
inline constexpr uint64_t kMaxWholeFilePcmBytes = 1 << 20;
// A streamed file plays from this many blocks queued on its source.
inline constexpr int kQueueBufferCount = 3;
// Length of one stream block, in seconds of sound.
inline constexpr double kQueueBufferSeconds = 0.1;
// A file that holds more sound than it reports keeps at most this much of the
// excess, so a lying header cannot make the decoder take all memory.
inline constexpr uint64_t kMaxExtraPcmBytes = 1 << 20;
// Channels an upload can carry: every decoder gives signed 16-bit samples,
// and OpenAL takes them as mono or stereo only.
inline constexpr uint32_t kMaxChannels = 2;

// The decoded sound of one file: the whole file in one OpenAL buffer, or for a
// long file the first blocks from which its players start streaming. The
// OpenAL back end keeps one per file path and queues its readDataTask on the
// audio pool.
class AudioCache {
public:
    enum class State : int32_t { INITIAL = 0, LOADING = 1, READY = 2, FAILED = 3 };

    AudioCache();
    ~AudioCache();

    // Frames of one stream block at a sample rate, truncated.
    static uint32_t queueBlockFrames(uint32_t sampleRate);
    // Frames of one whole-file read: three blocks' worth, truncated once.
    static uint32_t wholeFileReadFrames(uint32_t sampleRate);
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // Decodes the file at the full path; runs on an audio pool thread.
    void readDataTask(uint32_t loadingId);
    // The task to queue on the audio pool: it runs readDataTask unless the
    // cache is gone by then. A task that is dropped without running (the pool
    // ended first) counts as skipped, so the destructor never waits for it.
    std::function<void()> makeReadTask();
    // Runs the callback at once when loading has ended, else when it ends.
    void addPlayCallback(std::function<void()> callback);
    // Blocks until loading has ended or the queued task was skipped.
    void waitForLoading();

    void setFullPath(const std::string& fullPath) { fullPath_ = fullPath; }
    const std::string& getFullPath() const { return fullPath_; }
    State getState() const { return state_.load(); }
    uint32_t getId() const { return id_; }
    ALenum getFormat() const { return format_; }
    int32_t getSampleRate() const { return sampleRate_; }
    float getDuration() const { return duration_; }
    uint32_t getTotalFrames() const { return totalFrames_; }
    uint32_t getFramesRead() const { return framesRead_; }
    ALuint getBuffer() const { return buffer_; }
    const std::vector<char>& getPcmData() const { return pcmData_; }
    bool isStreamed() const { return queueBufferFrames_ > 0; }
    uint32_t getQueueBufferFrames() const { return queueBufferFrames_; }
    const std::vector<char>& getQueueBuffer(int index) const { return queueBuffers_[index]; }
    bool isLoadingFinished() const;
    // Set once the destructor has begun.
    bool isDestroyed() const;

private:
    // What the cache and its queued read task share, so that the task can
    // test for the cache's end even after the cache is gone.
    struct LoadProgress {
        std::mutex mutex;
        std::condition_variable changed;
        bool destroyed = false;
        bool taskQueued = false;
        bool loadingFinished = false;
        bool readTaskSkipped = false;
    };
    class ReadTicket;

    void decode(AudioDecoder& decoder);
    bool takeFormat(AudioDecoder& decoder);
    void readQueueBuffers(AudioDecoder& decoder);
    void readWholeFile(AudioDecoder& decoder);
    std::vector<char> readExtraFrames(AudioDecoder& decoder, uint32_t reportedFrames, uint32_t framesPerRead);
    void readReportedFrames(AudioDecoder& decoder, uint32_t reportedFrames, uint32_t framesPerRead);
    void failAndDropBuffer();
    void runPlayCallbacks();
    void markLoadingFinished();

    ALenum format_ = -1;
    int32_t sampleRate_ = 0;
    float duration_ = 0.0f;
    uint32_t totalFrames_ = 0;
    uint32_t framesRead_ = 0;
    ALuint buffer_ = static_cast<ALuint>(-1);
    std::vector<char> pcmData_;
    std::array<std::vector<char>, kQueueBufferCount> queueBuffers_;
    uint32_t queueBufferFrames_ = 0;
    std::mutex playCallbackMutex_;
    std::vector<std::function<void()>> playCallbacks_;
    std::mutex readDataTaskMutex_;
    std::atomic<State> state_{State::INITIAL};
    std::shared_ptr<LoadProgress> progress_;
    std::string fullPath_;
    uint32_t id_;
};

} // namespace engine::experimental
