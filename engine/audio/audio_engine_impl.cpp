/*
 * Turns play requests into OpenAL sources run by players. play2d takes a free source, finds or
 * creates the file's cache and registers a player; when the cache calls back, _play2d starts that
 * player, possibly on a pool thread. While players exist, update polls them every 0.05 seconds and
 * retires those that are done, which frees their sources. audioPlayers_ changes only on the main
 * thread and under threadMutex_, so main-thread lookups need no lock, but those in _play2d do.
 */
#include "engine/audio/audio_engine_impl.h"

#include "engine/audio/audio_decoder_mp3.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_log.h"
#include "engine/audio/audio_player.h"
#include "engine/core/scheduler.h"
#include "engine/core/timer.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"

namespace engine::experimental {

namespace {
constexpr std::size_t kInitialBuckets = 8;

// Scheduling and unscheduling must pass the same selector and target, so both take the selector
// from here.
SchedulerSelector updateSelector() {
    return static_cast<SchedulerSelector>(&AudioEngineImpl::update);
}
} // namespace

ALCdevice* AudioEngineImpl::device_ = nullptr;
ALCcontext* AudioEngineImpl::context_ = nullptr;

AudioEngineImpl::AudioEngineImpl() {
    alSourceUsed_.rehash(kInitialBuckets);
    audioCaches_.rehash(kInitialBuckets);
    audioPlayers_.rehash(kInitialBuckets);
}

AudioEngineImpl::~AudioEngineImpl() {
    // scheduler_ is still null when init failed, and then nothing was scheduled.
    if (scheduler_ != nullptr) {
        unscheduleUpdate();
    }
    if (context_ != nullptr) {
        // Players still registered are stopped and their stream threads
        // joined while the context they use still exists.
        retireAllPlayers();
        // OpenAL refuses to delete a buffer that is attached to a source, so the sources go before
        // the caches, and both go while the context is still current.
        alDeleteSources(kMaxAudioSources, alSources_.data());
        audioCaches_.clear();
        // A context must not be current when it is destroyed, and a device can be closed only
        // after its contexts are gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        context_ = nullptr;
    }
    if (device_ != nullptr) {
        alcCloseDevice(device_);
        device_ = nullptr;
    }
    AudioDecoderMp3::forgetLibrarySetUp();
}

bool AudioEngineImpl::init() {
    device_ = alcOpenDevice(nullptr);
    if (device_ == nullptr) {
        return false;
    }
    alGetError();
    context_ = alcCreateContext(device_, nullptr);
    alcMakeContextCurrent(context_);
    alGenSources(kMaxAudioSources, alSources_.data());
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        audioLog("E/AudioEngine (161): %s:generating sources failed! error = %x\n",
                 "engine::experimental::AudioEngineImpl::init", static_cast<unsigned>(error));
        return false;
    }
    // Each source needs an entry, because findFreeSource looks it up with at(), which throws on a
    // missing key.
    for (ALuint source : alSources_) {
        alSourceUsed_[source] = false;
    }
    scheduler_ = Director::getInstance()->getScheduler();
    audioLog("I/AudioEngine (171): OpenAL was initialized successfully!");
    return true;
}

int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume) {
    if (device_ == nullptr) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    int sourceIndex = findFreeSource();
    if (sourceIndex < 0) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    ALuint source = alSources_[static_cast<std::size_t>(sourceIndex)];
    auto* player = new AudioPlayer(source, volume, loop);
    AudioCache* cache = preload(filePath);
    if (cache == nullptr) {
        // The source is not marked as used yet, so giving up here leaves it free for the next
        // sound.
        delete player;
        return AudioEngine::INVALID_AUDIO_ID;
    }
    int audioId = currentAudioId_;
    player->setCache(cache);
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        audioPlayers_.emplace(audioId, player);
    }
    alSourceUsed_[source] = true;
    // Registered only after the player is in the map and the lock is released: _play2d takes the
    // same non-recursive mutex and looks the player up, even if the cache calls back at once.
    cache->addPlayCallback([this, cache, audioId] { _play2d(cache, audioId); });
    // The flag is true while update is not scheduled, so a sound started beside others does not
    // schedule it again.
    if (lazyInitLoop_) {
        scheduleUpdate();
    }
    // Ids count up from 0, and only a sound that gets this far uses one up.
    return currentAudioId_++;
}

int AudioEngineImpl::findFreeSource() const {
    for (int i = 0; i < kMaxAudioSources; ++i) {
        if (!alSourceUsed_.at(alSources_[static_cast<std::size_t>(i)])) {
            return i;
        }
    }
    return -1;
}

void AudioEngineImpl::scheduleUpdate() {
    lazyInitLoop_ = false;
    scheduler_->scheduleSelector(updateSelector(), this, kUpdateInterval, Timer::kRepeatForever, 0.0f, false);
}

void AudioEngineImpl::unscheduleUpdate() {
    scheduler_->unscheduleSelector(updateSelector(), this);
}

AudioCache* AudioEngineImpl::preload(const std::string& filePath) {
    // The cache is built inside its map node, whose address does not change when the map grows;
    // the player and the callback rely on that pointer. Only the first request for a path queues a
    // read, and later ones share the cache.
    auto [entry, created] = audioCaches_.try_emplace(filePath);
    AudioCache& cache = entry->second;
    if (created) {
        cache.setFullPath(FileUtils::getInstance()->fullPathForFilename(filePath));
        AudioEngine::lazyInit();
        AudioEngine::addTask(cache.makeReadTask());
    }
    return &cache;
}

void AudioEngineImpl::_play2d(AudioCache* cache, int audioId) {
    if (cache->isDestroyed() || cache->getState() != AudioCache::State::READY) {
        audioLog("D/AudioEngine (280): AudioEngineImpl::_play2d, cache was "
                 "destroyed or not ready!");
        std::lock_guard<std::mutex> lock(threadMutex_);
        auto it = audioPlayers_.find(audioId);
        if (it != audioPlayers_.end()) {
            // The player is only marked, since this may be a pool thread. A later update deletes
            // it on the main thread and frees its source.
            it->second->setRemoveByAudioEngine();
        }
        return;
    }
    // Held while the player starts, so retirePlayer cannot erase and delete it in the meantime. A
    // sound stopped before its file was loaded is no longer in the map and is skipped.
    std::lock_guard<std::mutex> lock(threadMutex_);
    auto it = audioPlayers_.find(audioId);
    if (it != audioPlayers_.end() && it->second->play2d()) {
        // The front's maps have no lock, so the state is set on the main thread. The id is looked
        // up there because the sound may have been removed by then.
        scheduler_->postToMainThread([audioId] {
            auto info = AudioEngine::audioIdInfoMap_.find(audioId);
            if (info != AudioEngine::audioIdInfoMap_.end()) {
                info->second.state = AudioEngine::AudioState::PLAYING;
            }
        });
    }
}

AudioPlayer* AudioEngineImpl::findPlayer(int audioId) {
    auto it = audioPlayers_.find(audioId);
    return it == audioPlayers_.end() ? nullptr : it->second;
}

void AudioEngineImpl::setVolume(int audioId, float volume) {
    AudioPlayer* player = findPlayer(audioId);
    if (player == nullptr) {
        return;
    }
    if (ALenum error = player->setVolume(volume); error != AL_NO_ERROR) {
        audioLog("E/AudioEngine (299): %s: audio id = %d, error = %x",
                 "engine::experimental::AudioEngineImpl::setVolume", audioId, static_cast<unsigned>(error));
    }
}

bool AudioEngineImpl::pause(int audioId) {
    AudioPlayer* player = findPlayer(audioId);
    if (player == nullptr) {
        return false;
    }
    // OpenAL keeps an error until it is read, so an older one is cleared first and the check below
    // sees only this call's result.
    alGetError();
    alSourcePause(player->getSource());
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        audioLog("E/AudioEngine (337): %s: audio id = %d, error = %x\n", "engine::experimental::AudioEngineImpl::pause",
                 audioId, static_cast<unsigned>(error));
        return false;
    }
    return true;
}

bool AudioEngineImpl::resume(int audioId) {
    AudioPlayer* player = findPlayer(audioId);
    if (player == nullptr) {
        return false;
    }
    alGetError();
    // Playing a paused source continues from where it was paused.
    alSourcePlay(player->getSource());
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        audioLog("E/AudioEngine (351): %s: audio id = %d, error = %x\n",
                 "engine::experimental::AudioEngineImpl::resume", audioId, static_cast<unsigned>(error));
        return false;
    }
    return true;
}

void AudioEngineImpl::stop(int audioId) {
    if (AudioPlayer* player = findPlayer(audioId)) {
        player->destroy();
    }
    // Retire the player before returning, so its source is free at once.
    update(0.0f);
}

void AudioEngineImpl::update(float /*dt*/) {
    for (auto entry = audioPlayers_.begin(); entry != audioPlayers_.end();) {
        AudioPlayer* player = entry->second;
        ALint state = 0;
        alGetSourcei(player->getSource(), AL_SOURCE_STATE, &state);
        if (player->isRemovedByAudioEngine() || player->hasFinished(state)) {
            // retirePlayer moves entry on to the next player, so only the other branch advances
            // it.
            retirePlayer(entry);
        } else {
            ++entry;
        }
    }
    if (audioPlayers_.empty()) {
        // With no players left the polling ends, and the flag lets the next play2d start it again.
        lazyInitLoop_ = true;
        unscheduleUpdate();
    }
}

// Forgets the sound in the front, deletes its player (which waits for its
// threads) and frees its source; the entry moves to the next player.
void AudioEngineImpl::retirePlayer(std::unordered_map<int, AudioPlayer*>::iterator& entry) {
    int audioId = entry->first;
    AudioPlayer* player = entry->second;
    AudioEngine::remove(audioId);
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        // Once the entry is gone, _play2d can no longer reach the player, so it is deleted outside
        // the lock. Waiting for its threads with the lock held would block callbacks on the pool.
        entry = audioPlayers_.erase(entry);
    }
    // Read before the player is deleted, but marked free only afterwards, so no new sound gets the
    // source while the old player may still use it.
    ALuint source = player->getSource();
    delete player;
    alSourceUsed_[source] = false;
}

void AudioEngineImpl::retireAllPlayers() {
    for (auto entry = audioPlayers_.begin(); entry != audioPlayers_.end();) {
        entry->second->destroy();
        // Unlike update, this retires each player whatever state its source reports.
        retirePlayer(entry);
    }
}

} // namespace engine::experimental
