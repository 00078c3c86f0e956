/*
 * Starts, feeds and ends one sound on an OpenAL source. play2d sets the source up and either
 * attaches the cache's whole buffer or queues its first blocks and starts a thread that decodes
 * the rest of the file. That thread swaps played blocks for new ones until the sound ends or
 * destroy sets destroyed_. playMutex_ covers a whole start or volume change, while sleepMutex_
 * guards destroyed_ against the thread's start and its sleep. play2d takes sleepMutex_ while
 * holding playMutex_, whereas destroy never holds both.
 */
#include "engine/audio/audio_player.h"

#include "engine/audio/audio_decoder.h"
#include "engine/audio/audio_decoder_manager.h"
#include "engine/audio/audio_log.h"

#include <memory>

namespace engine::experimental {

namespace {
// Atomic, so players built on different threads still get distinct ids.
std::atomic<uint32_t> nextPlayerId{1};
} // namespace

AudioPlayer::AudioPlayer(ALuint source, float volume, bool loop)
    : volume_(volume), loop_(loop), source_(source), id_(nextPlayerId++) {}

AudioPlayer::~AudioPlayer() {
    // Must come first: it joins the stream thread and detaches the queue, and OpenAL refuses to
    // delete buffers that a source still uses.
    destroy();
    if (streamingSource_) {
        alDeleteBuffers(kQueueBufferCount, streamBuffers_.data());
    }
}

bool AudioPlayer::play2d() {
    std::lock_guard<std::mutex> playLock(playMutex_);
    if (cache_ == nullptr || cache_->getState() != AudioCache::State::READY) {
        audioLog("E/AudioPlayer (157): alBuffer isn't ready for play!");
        return fail();
    }
    // Drops any error left by earlier calls, so that the checks below see only those of this
    // start.
    alGetError();
    alSourcei(source_, AL_BUFFER, 0);
    alSourcef(source_, AL_PITCH, 1.0f);
    alSourcef(source_, AL_GAIN, volume_);
    alSourcei(source_, AL_LOOPING, AL_FALSE);
    // A streamed source keeps AL_LOOPING off even for a loop, since it would repeat the queued
    // blocks; refillProcessedBuffers loops by seeking to frame 0.
    if (cache_->isStreamed()) {
        if (!prepareStreamBuffers()) {
            return fail();
        }
    } else if (loop_) {
        alSourcei(source_, AL_LOOPING, AL_TRUE);
    }
    if (!startSource()) {
        return fail();
    }
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        audioLog("E/AudioPlayer (217): %s:alSourcePlay error code:%x", "engine::experimental::AudioPlayer::play2d",
                 static_cast<unsigned>(error));
        return fail();
    }
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // Only logged: the start still counts as a success and the player becomes ready.
    if (state != AL_PLAYING) {
        audioLog("E/AudioPlayer (225): state isn't playing, %d, %s, cache id=%u, player id=%u", state,
                 cache_->getFullPath().c_str(), cache_->getId(), id_);
    }
    ready_ = true;
    return true;
}

ALenum AudioPlayer::setVolume(float volume) {
    std::lock_guard<std::mutex> playLock(playMutex_);
    volume_ = volume;
    if (!ready_) {
        return AL_NO_ERROR;
    }
    alGetError();
    alSourcef(source_, AL_GAIN, volume);
    return alGetError();
}

bool AudioPlayer::prepareStreamBuffers() {
    alGenBuffers(kQueueBufferCount, streamBuffers_.data());
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        audioLog("E/AudioPlayer (188): %s:alGenBuffers error code:%x", "engine::experimental::AudioPlayer::play2d",
                 static_cast<unsigned>(error));
        return false;
    }
    for (int i = 0; i < kQueueBufferCount; ++i) {
        const std::vector<char>& block = cache_->getQueueBuffer(i);
        alBufferData(streamBuffers_[i], cache_->getFormat(), block.data(), static_cast<ALsizei>(block.size()),
                     cache_->getSampleRate());
    }
    // Set only once the buffers exist, because the destructor deletes them on the strength of this
    // flag.
    streamingSource_ = true;
    return true;
}

// Under the sleep mutex, so that destroy either sees the source started, with
// its thread to join, or keeps it from starting.
bool AudioPlayer::startSource() {
    std::lock_guard<std::mutex> sleepLock(sleepMutex_);
    if (destroyed_) {
        return false;
    }
    if (streamingSource_) {
        alSourceQueueBuffers(source_, kQueueBufferCount, streamBuffers_.data());
        // The stream goes on exactly where the queued blocks end.
        uint32_t firstFrame = cache_->getQueueBufferFrames() * kQueueBufferCount;
        // With 3 queued blocks of 1000 frames, say, firstFrame is 3000. The thread may run before
        // alSourcePlay below; it then finds a source that is not yet playing and just waits.
        streamThread_ = std::thread(&AudioPlayer::rotateBufferThread, this, firstFrame);
    } else {
        alSourcei(source_, AL_BUFFER, static_cast<ALint>(cache_->getBuffer()));
    }
    alSourcePlay(source_);
    return true;
}

bool AudioPlayer::fail() {
    removeByAudioEngine_ = true;
    return false;
}

// Uses a decoder of its own, opened on the cache's path. If that fails, the thread ends at once
// and only the blocks already queued are heard.
void AudioPlayer::rotateBufferThread(uint32_t firstFrame) {
    std::unique_ptr<AudioDecoder> decoder(AudioDecoderManager::createDecoder(cache_->getFullPath()));
    if (decoder && decoder->open(cache_->getFullPath())) {
        // Room for one block, reused by each refill: 1000 frames of 4 bytes take 4000 bytes.
        std::vector<char> block(std::size_t{cache_->getQueueBufferFrames()} * decoder->getBytesPerFrame(), 0);
        if (firstFrame != 0) {
            decoder->seek(firstFrame);
        }
        bool more = true;
        while (!destroyed_) {
            more = refillProcessedBuffers(*decoder, block);
            std::unique_lock<std::mutex> sleepLock(sleepMutex_);
            // Checked again under the mutex: destroy sets the flag under it too, so its notify
            // cannot fall between this check and the wait and be lost. A spurious wake-up merely
            // brings the next refill forward.
            if (destroyed_ || !more) {
                break;
            }
            sleepCondition_.wait_for(sleepLock, kStreamRefillWait);
        }
        decoder->close();
    }
    // Reached on a failed open as well; otherwise hasFinished would never report this sound as
    // ended.
    streamThreadExited_ = true;
}

bool AudioPlayer::refillProcessedBuffers(AudioDecoder& decoder, std::vector<char>& block) {
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // A stopped source ran dry before this thread came round (a stalled
    // machine): refill it and play on instead of ending the sound early.
    if (state != AL_PLAYING && state != AL_STOPPED) {
        // Neither playing nor stopped, as before alSourcePlay or while paused: nothing needs
        // refilling, but true keeps the thread alive.
        return true;
    }
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    uint32_t blockFrames = cache_->getQueueBufferFrames();
    bool refilled = false;
    for (; processed > 0; --processed) {
        // Decoded before the buffer is unqueued, so that at the end of the file the queue stays as
        // it is.
        uint32_t frames = decoder.readFixedFrames(blockFrames, block.data());
        if (frames == 0 && loop_) {
            decoder.seek(0);
            frames = decoder.readFixedFrames(blockFrames, block.data());
        }
        // Also reached by a looping sound whose file yields nothing even from frame 0, which keeps
        // the loop from spinning for ever.
        if (frames == 0) {
            // The queued blocks play out and the source stops.
            return false;
        }
        ALuint buffer = 0;
        // OpenAL rejects new data for a buffer that is still queued, hence unqueue, fill, queue
        // again. The size comes from the frames really read, so a short last block carries no
        // stale bytes.
        alSourceUnqueueBuffers(source_, 1, &buffer);
        alBufferData(buffer, cache_->getFormat(), block.data(),
                     static_cast<ALsizei>(std::size_t{frames} * decoder.getBytesPerFrame()),
                     static_cast<ALsizei>(decoder.getSampleRate()));
        alSourceQueueBuffers(source_, 1, &buffer);
        refilled = true;
    }
    // All blocks of a stopped source count as processed, so by now the queue holds only fresh ones
    // and playing starts with the first of them.
    if (state == AL_STOPPED && refilled) {
        alSourcePlay(source_);
    }
    return true;
}

bool AudioPlayer::hasFinished(ALint sourceState) const {
    // A streamed sound has ended only when its thread has run out of sound;
    // until then a stopped source is one that ran dry and is being refilled.
    return ready_ && sourceState == AL_STOPPED && (!streamingSource_ || streamThreadExited_);
}

void AudioPlayer::destroy() {
    {
        std::lock_guard<std::mutex> sleepLock(sleepMutex_);
        if (destroyed_) {
            return;
        }
        // Set before any waiting, so that a play2d still on its way is turned back in startSource.
        destroyed_ = true;
    }
    if (cache_ != nullptr && cache_->getState() != AudioCache::State::INITIAL) {
        cache_->waitForLoading();
    }
    { std::lock_guard<std::mutex> runningPlayEnded(playMutex_); }
    // With playMutex_ taken and released above, no earlier play2d can still be creating the
    // thread, and a later one is refused by destroyed_.
    stopStreamThread();
    // Follows the join, as the thread could otherwise refill and restart the source. Setting
    // buffer 0 then detaches the whole queue, which OpenAL allows only on a source that is not
    // playing or paused.
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    removeByAudioEngine_ = true;
    ready_ = false;
}

void AudioPlayer::stopStreamThread() {
    // The thread is missing when destroy came between prepareStreamBuffers and startSource;
    // joining it then would throw.
    if (!streamingSource_ || !streamThread_.joinable()) {
        return;
    }
    sleepCondition_.notify_all();
    streamThread_.join();
}

} // namespace engine::experimental
