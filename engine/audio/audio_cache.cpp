/*
 * Decodes one sound file into samples OpenAL can play, either as one uploaded buffer or, past a
 * size limit, as a few leading blocks for streaming. The task from makeReadTask runs readDataTask,
 * which takes the format from a decoder, fills the samples, settles on READY or FAILED, runs the
 * waiting play callbacks and only then reports loading as finished. Task and cache share a
 * LoadProgress that outlives either one, so the destructor can cut a load short and wait until the
 * task has ended or was skipped.
 */
#include "engine/audio/audio_cache.h"

#include "engine/audio/audio_decoder.h"
#include "engine/audio/audio_decoder_manager.h"
#include "engine/audio/audio_log.h"

#include <algorithm>
#include <cstring>

namespace engine::experimental {

namespace {

std::atomic<uint32_t> nextCacheId{1};

} // namespace

// Held by every copy of a queued read task. Whichever way the task ends, run
// or dropped unrun by the pool, the cache learns that it has nothing more to
// wait for.
class AudioCache::ReadTicket {
public:
    ReadTicket(AudioCache* cache, std::shared_ptr<LoadProgress> progress)
        : cache_(cache), progress_(std::move(progress)) {}
    ~ReadTicket() {
        if (!ran_) {
            markSkipped();
        }
    }
    ReadTicket(const ReadTicket&) = delete;
    ReadTicket& operator=(const ReadTicket&) = delete;

    void run() {
        // Set before the check, so the ticket's destructor leaves the reporting to this call on
        // both paths.
        ran_ = true;
        {
            std::lock_guard<std::mutex> lock(progress_->mutex);
            if (progress_->destroyed) {
                progress_->readTaskSkipped = true;
                progress_->changed.notify_all();
                return;
            }
        }
        // The destructor now waits for loadingFinished, so the cache stays.
        cache_->readDataTask(cache_->id_);
    }

private:
    void markSkipped() {
        std::lock_guard<std::mutex> lock(progress_->mutex);
        progress_->readTaskSkipped = true;
        progress_->changed.notify_all();
    }

    // Not owned. It may dangle, so it is used only after run() has seen destroyed as false under
    // the lock.
    AudioCache* cache_;
    std::shared_ptr<LoadProgress> progress_;
    bool ran_ = false;
};

uint32_t AudioCache::queueBlockFrames(uint32_t sampleRate) {
    // 44100 Hz gives 4410 frames and 11025 Hz gives 1102. A rate below 10 Hz gives 0, which
    // readQueueBuffers rejects.
    return static_cast<uint32_t>(static_cast<double>(sampleRate) * kQueueBufferSeconds);
}

uint32_t AudioCache::wholeFileReadFrames(uint32_t sampleRate) {
    // Truncating once matters: 11025 Hz gives 3307 frames here, while three truncated blocks would
    // make 3306.
    return static_cast<uint32_t>(static_cast<double>(sampleRate) * kQueueBufferSeconds * kQueueBufferCount);
}

AudioCache::AudioCache() : progress_(std::make_shared<LoadProgress>()), id_(nextCacheId++) {}

AudioCache::~AudioCache() {
    {
        std::unique_lock<std::mutex> lock(progress_->mutex);
        // Set before waiting, so a task that has not started skips itself and a running whole-file
        // read stops between chunks. The lock must be released first because waitForLoading takes
        // the same mutex.
        progress_->destroyed = true;
    }
    // loadingFinished is set while readDataTask still holds readDataTaskMutex_, so this wait can
    // end slightly before the task does. Taking that mutex afterwards keeps the members alive
    // until the task has let go of it.
    waitForLoading();
    { std::lock_guard<std::mutex> runningTaskEnded(readDataTaskMutex_); }
    // A streamed cache is READY too, but its buffer_ is still -1, hence the alIsBuffer test. A
    // failed load has already dropped its buffer.
    if (state_ == State::READY) {
        if (alIsBuffer(buffer_)) {
            alDeleteBuffers(1, &buffer_);
        }
    } else if (!pcmData_.empty()) {
        audioLog("W/AudioCache (110): AudioCache (%p), id=%u, buffer isn't ready, state=%d", static_cast<void*>(this),
                 id_, static_cast<int>(state_.load()));
    }
}

void AudioCache::waitForLoading() {
    std::unique_lock<std::mutex> lock(progress_->mutex);
    // Returns at once when no task was ever made.
    progress_->changed.wait(
        lock, [this] { return !progress_->taskQueued || progress_->loadingFinished || progress_->readTaskSkipped; });
}

bool AudioCache::isLoadingFinished() const {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    return progress_->loadingFinished;
}

bool AudioCache::isDestroyed() const {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    return progress_->destroyed;
}

std::function<void()> AudioCache::makeReadTask() {
    {
        std::lock_guard<std::mutex> lock(progress_->mutex);
        progress_->taskQueued = true;
    }
    // std::function needs a copyable callable, so its copies share one ticket. The last copy to go
    // reports a skip if none of them ran.
    auto ticket = std::make_shared<ReadTicket>(this, progress_);
    return [ticket] { ticket->run(); };
}

void AudioCache::readDataTask(uint32_t /*loadingId*/) {
    std::lock_guard<std::mutex> taskLock(readDataTaskMutex_);
    state_ = State::LOADING;
    std::unique_ptr<AudioDecoder> decoder(AudioDecoderManager::createDecoder(fullPath_));
    if (decoder) {
        if (decoder->open(fullPath_)) {
            decode(*decoder);
        }
        decoder->close();
    }
    // Only the two read methods set READY, so every early return, from a missing decoder to a
    // destroyed cache, arrives here still LOADING.
    if (state_ != State::READY) {
        failAndDropBuffer();
    }
    // The final state is set by now, so a callback added concurrently is either in the list or run
    // by addPlayCallback itself.
    runPlayCallbacks();
    markLoadingFinished();
}

void AudioCache::decode(AudioDecoder& decoder) {
    if (!takeFormat(decoder)) {
        return;
    }
    // Widened to 64 bits before multiplying. With 4-byte stereo frames, 262144 frames are exactly
    // 1 MiB and load whole; one more frame makes the file stream.
    uint64_t pcmSize = uint64_t{totalFrames_} * decoder.getBytesPerFrame();
    if (pcmSize > kMaxWholeFilePcmBytes) {
        readQueueBuffers(decoder);
    } else {
        readWholeFile(decoder);
    }
}

bool AudioCache::takeFormat(AudioDecoder& decoder) {
    uint32_t channels = decoder.getChannelCount();
    if (channels == 0 || channels > kMaxChannels) {
        // Only mono and stereo 16-bit can be uploaded; more channels would
        // play as noise.
        audioLog("E/AudioCache (%d): %u channels are not supported, only mono and stereo: %s", __LINE__, channels,
                 fullPath_.c_str());
        return false;
    }
    format_ = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    sampleRate_ = static_cast<int32_t>(decoder.getSampleRate());
    totalFrames_ = decoder.getTotalFrames();
    duration_ = sampleRate_ > 0 ? static_cast<float>(totalFrames_) / static_cast<float>(sampleRate_) : 0.0f;
    return true;
}

void AudioCache::readQueueBuffers(AudioDecoder& decoder) {
    queueBufferFrames_ = queueBlockFrames(decoder.getSampleRate());
    if (queueBufferFrames_ == 0) {
        audioLog("E/AudioCache (253): (_queBufferFrames == 0) failed, message: _queBufferFrames == 0");
        return;
    }
    for (std::vector<char>& block : queueBuffers_) {
        block.assign(std::size_t{queueBufferFrames_} * decoder.getBytesPerFrame(), 0);
        decoder.readFixedFrames(queueBufferFrames_, block.data());
    }
    state_ = State::READY;
}

void AudioCache::readWholeFile(AudioDecoder& decoder) {
    uint32_t bytesPerFrame = decoder.getBytesPerFrame();
    uint32_t reportedFrames = totalFrames_;
    uint32_t framesPerRead = std::min(wholeFileReadFrames(decoder.getSampleRate()), reportedFrames);
    // The excess is read first because pcmData_ can be sized only once its length is known; the
    // decoder is then rewound for the main read.
    std::vector<char> extra = readExtraFrames(decoder, reportedFrames, framesPerRead);
    uint32_t extraFrames = static_cast<uint32_t>(extra.size() / bytesPerFrame);
    totalFrames_ += extraFrames;
    if (!decoder.seek(0)) {
        audioLog("E/AudioCache (193): (!decoder->seek(0)) failed, message: AudioDecoder::seek(0) failed!");
        return;
    }
    pcmData_.assign(std::size_t{totalFrames_} * bytesPerFrame, 0);
    // The excess goes behind the reported part: with 1000 reported and 24 extra frames of 4 bytes,
    // it starts at byte 4000 of 4096.
    std::copy(extra.begin(), extra.end(), pcmData_.end() - static_cast<std::ptrdiff_t>(extra.size()));

    // Clears any older error, so the check below sees only that of alGenBuffers.
    alGetError();
    alGenBuffers(1, &buffer_);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        audioLog("E/AudioCache (206): %s: attaching audio to buffer fail: %x",
                 "engine::experimental::AudioCache::readDataTask", static_cast<unsigned>(error));
        return;
    }
    readReportedFrames(decoder, reportedFrames, framesPerRead);
    if (isDestroyed()) {
        return;
    }
    framesRead_ += extraFrames;
    alBufferData(buffer_, format_, pcmData_.data(), static_cast<ALsizei>(pcmData_.size()), sampleRate_);
    state_ = State::READY;
}

// Sound beyond the length the file reports is read too, and played at the end.
std::vector<char> AudioCache::readExtraFrames(AudioDecoder& decoder, uint32_t reportedFrames, uint32_t framesPerRead) {
    std::vector<char> extra;
    if (framesPerRead == 0 || !decoder.seek(reportedFrames)) {
        return extra;
    }
    std::vector<char> chunk(std::size_t{framesPerRead} * decoder.getBytesPerFrame());
    while (extra.size() < kMaxExtraPcmBytes) {
        uint32_t frames = decoder.read(framesPerRead, chunk.data());
        if (frames == 0) {
            break;
        }
        std::size_t bytes =
            std::min<std::size_t>(std::size_t{frames} * decoder.getBytesPerFrame(), kMaxExtraPcmBytes - extra.size());
        extra.insert(extra.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(bytes));
    }
    // Drops a partial frame that the byte cap may have cut, so the frame count derived from the
    // size is exact.
    extra.resize(extra.size() - extra.size() % decoder.getBytesPerFrame());
    return extra;
}

// Reads up to the reported length; a file that ends early leaves silence.
void AudioCache::readReportedFrames(AudioDecoder& decoder, uint32_t reportedFrames, uint32_t framesPerRead) {
    if (isDestroyed()) {
        return;
    }
    std::size_t bytesPerFrame = decoder.getBytesPerFrame();
    framesRead_ = decoder.readFixedFrames(std::min(framesPerRead, reportedFrames), pcmData_.data());
    while (framesRead_ < reportedFrames && !isDestroyed()) {
        // The last read is cut to what remains, so it cannot overwrite the excess stored behind.
        // At 44100 Hz, 30000 frames are read as 13230, 13230 and 3540.
        uint32_t frames = std::min(framesPerRead, reportedFrames - framesRead_);
        uint32_t got = decoder.read(frames, pcmData_.data() + framesRead_ * bytesPerFrame);
        if (got == 0) {
            break;
        }
        framesRead_ += got;
    }
    std::fill(pcmData_.begin() + static_cast<std::ptrdiff_t>(framesRead_ * bytesPerFrame),
              pcmData_.begin() + static_cast<std::ptrdiff_t>(reportedFrames * bytesPerFrame), 0);
}

void AudioCache::failAndDropBuffer() {
    state_ = State::FAILED;
    if (buffer_ != static_cast<ALuint>(-1) && alIsBuffer(buffer_)) {
        alDeleteBuffers(1, &buffer_);
    }
    buffer_ = static_cast<ALuint>(-1);
}

void AudioCache::runPlayCallbacks() {
    // Held while the callbacks run, so a callback must not call addPlayCallback on this cache. Nor
    // may it destroy the cache, whose destructor would wait for a finish that is reported only
    // afterwards.
    std::lock_guard<std::mutex> lock(playCallbackMutex_);
    for (const std::function<void()>& callback : playCallbacks_) {
        callback();
    }
    playCallbacks_.clear();
}

void AudioCache::markLoadingFinished() {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    progress_->loadingFinished = true;
    progress_->changed.notify_all();
}

void AudioCache::addPlayCallback(std::function<void()> callback) {
    std::lock_guard<std::mutex> lock(playCallbackMutex_);
    switch (state_.load()) {
    case State::INITIAL:
    case State::LOADING:
        playCallbacks_.push_back(std::move(callback));
        break;
    case State::READY:
    case State::FAILED:
        // Runs on the caller's thread, after a failed load as well, so the callback has to check
        // the state itself.
        callback();
        break;
    default:
        audioLog("E/AudioCache (315): Invalid state: %d", static_cast<int>(state_.load()));
        break;
    }
}

} // namespace engine::experimental
