/*
 * Checks each request, passes it to the back end and keeps the records of the started sounds.
 * play2d brings up the back end and the pool if needed, then files the returned id in two maps,
 * one from id to record and one from path to ids. The other calls look the id up first and ignore
 * unknown ones. Records go through remove, which both stop and the back end call.
 */
#include "engine/audio/audio_engine.h"

#include "engine/audio/audio_engine_impl.h"
#include "engine/audio/audio_engine_thread_pool.h"
#include "engine/core/log.h"
#include "engine/platform/file_utils.h"

#include <algorithm>

namespace engine::experimental {

AudioEngineImpl* AudioEngine::impl_ = nullptr;
AudioEngine::AudioEngineThreadPool* AudioEngine::threadPool_ = nullptr;
std::unordered_map<int, AudioEngine::AudioInfo> AudioEngine::audioIdInfoMap_;
std::unordered_map<std::string, std::list<int>> AudioEngine::audioPathIdMap_;

bool AudioEngine::lazyInit() {
    if (impl_ == nullptr) {
        impl_ = new AudioEngineImpl();
        if (!impl_->init()) {
            // A failed start leaves impl_ null, so the next call tries again from the beginning.
            impl_->release();
            impl_ = nullptr;
            return false;
        }
    }
    if (threadPool_ == nullptr) {
        threadPool_ = new AudioEngineThreadPool(kDecodeThreads);
    }
    return true;
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume) {
    if (!lazyInit() || !FileUtils::getInstance()->fileExists(filePath)) {
        return INVALID_AUDIO_ID;
    }
    if (audioIdInfoMap_.size() >= kMaxInstances) {
        engine::log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    volume = std::clamp(volume, 0.0f, 1.0f);
    int audioId = impl_->play2d(filePath, loop, volume);
    if (audioId == INVALID_AUDIO_ID) {
        return INVALID_AUDIO_ID;
    }
    auto path = audioPathIdMap_.try_emplace(filePath).first;
    path->second.push_back(audioId);
    AudioInfo& info = audioIdInfoMap_[audioId];
    // The record points at the map's own key. Keys of an unordered_map keep their address when it
    // rehashes, and remove takes ids out of the list but leaves the path's entry, so the pointer
    // stays valid.
    info.filePath = &path->first;
    info.volume = volume;
    info.loop = loop;
    // The state stays INITIALIZING until the back end confirms playback on
    // the main thread.
    return audioId;
}

void AudioEngine::pause(int audioId) {
    auto it = audioIdInfoMap_.find(audioId);
    if (it != audioIdInfoMap_.end() && it->second.state == AudioState::PLAYING) {
        impl_->pause(audioId);
        it->second.state = AudioState::PAUSED;
    }
}

void AudioEngine::resume(int audioId) {
    auto it = audioIdInfoMap_.find(audioId);
    if (it != audioIdInfoMap_.end() && it->second.state == AudioState::PAUSED) {
        impl_->resume(audioId);
        it->second.state = AudioState::PLAYING;
    }
}

void AudioEngine::setVolume(int audioId, float volume) {
    auto it = audioIdInfoMap_.find(audioId);
    if (it == audioIdInfoMap_.end()) {
        return;
    }
    volume = std::clamp(volume, 0.0f, 1.0f);
    // Compared after clamping, so asking for 1.5 on a sound already at 1.0 does not reach the back
    // end.
    if (it->second.volume != volume) {
        impl_->setVolume(audioId, volume);
        it->second.volume = volume;
    }
}

void AudioEngine::stop(int audioId) {
    // No iterator is kept across the back end's stop, since retiring the player there calls remove
    // too. The remove below then finds nothing and returns.
    if (audioIdInfoMap_.count(audioId) != 0) {
        impl_->stop(audioId);
        remove(audioId);
    }
}

void AudioEngine::remove(int audioId) {
    auto it = audioIdInfoMap_.find(audioId);
    if (it == audioIdInfoMap_.end()) {
        return;
    }
    auto path = audioPathIdMap_.find(*it->second.filePath);
    if (path != audioPathIdMap_.end()) {
        path->second.remove(audioId);
    }
    audioIdInfoMap_.erase(it);
}

void AudioEngine::end() {
    // The pool goes first: its destructor joins the workers, so none of them is still running a
    // task when the back end deletes its players and caches.
    delete threadPool_;
    threadPool_ = nullptr;
    if (impl_ != nullptr) {
        impl_->release();
        impl_ = nullptr;
    }
}

void AudioEngine::addTask(std::function<void()> task) {
    if (threadPool_ != nullptr) {
        threadPool_->addTask(std::move(task));
    }
}

const AudioEngine::AudioInfo* AudioEngine::findInfo(int audioId) {
    auto it = audioIdInfoMap_.find(audioId);
    // The pointer survives the adding of other sounds, but not the removal of this one.
    return it == audioIdInfoMap_.end() ? nullptr : &it->second;
}

} // namespace engine::experimental
