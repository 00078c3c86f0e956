/*
 * Plays sounds through the engine's audio engine and keeps the current music in step with the
 * volume option and the window's focus. Callers reach one shared instance, whose creation and
 * deletion are guarded by a mutex. The paused flag links the calls: Pause sets it, Play refuses
 * new sounds while it stands, and Resume clears it.
 */
#include "classes/common/sound_system.h"

#include "classes/common/client_services.h"
#include "classes/common/file_helper.h"
#include "engine/audio/audio_engine.h"

#include <algorithm>
#include <mutex>

namespace {

// The word serves both as the folder below "sounds/" and as the extension.
constexpr const char* kSoundKind = "ogg";
constexpr const char* kSoundFolder = "sounds/";
constexpr float kPercent = 100.0f;

using engine::experimental::AudioEngine;

// The instance is made by the client's start on its worker and reached by
// the window's focus changes on the main thread, in either order.
std::mutex soundInstanceMutex;
SoundSystem* soundInstance = nullptr;

} // namespace

SoundSystem* SoundSystem::getInstance() {
    const std::lock_guard<std::mutex> lock(soundInstanceMutex);
    if (soundInstance == nullptr) {
        soundInstance = new SoundSystem();
    }
    return soundInstance;
}

// The pointer is cleared under the same lock, so a later getInstance makes a fresh instance
// instead of returning the deleted one.
void SoundSystem::destroyInstance() {
    const std::lock_guard<std::mutex> lock(soundInstanceMutex);
    if (soundInstance != nullptr && soundInstance->audioAvailable) {
        AudioEngine::end();
    }
    delete soundInstance;
    soundInstance = nullptr;
}

// The name "door" becomes "sounds/ogg/door.ogg" before it is resolved.
std::string SoundSystem::SoundPath(const std::string& name) {
    return ResolveFilePath(std::string(kSoundFolder) + kSoundKind + "/" + name + "." + kSoundKind);
}

std::int32_t SoundSystem::Play(const std::string& name, bool loop, float volume) {
    if (!audioAvailable || paused) {
        return kNoSound;
    }
    const std::string path = SoundPath(name);
    if (path.empty()) {
        return kNoSound;
    }
    return AudioEngine::play2d(path, loop, volume);
}

void SoundSystem::ApplyMusicVolume() {
    if (currentMusic == kNoMusic) {
        return;
    }
    // An option of 40 gives 0.4; 150 is cut to 1.0.
    const float volume = std::clamp(static_cast<float>(ClientGetMusicVolume()) / kPercent, 0.0f, 1.0f);
    const AudioEngine::AudioInfo* info = AudioEngine::findInfo(currentMusic);
    // The engine is called only when the volume really changes, so this can be run often.
    if (info != nullptr && info->volume != volume) {
        AudioEngine::setVolume(currentMusic, volume);
    }
}

void SoundSystem::Pause() {
    if (!audioAvailable || paused) {
        return;
    }
    if (currentMusic != kNoMusic) {
        AudioEngine::pause(currentMusic);
    }
    paused = true;
}

void SoundSystem::Resume() {
    if (!audioAvailable || !paused) {
        return;
    }
    if (currentMusic != kNoMusic) {
        const AudioEngine::AudioInfo* info = AudioEngine::findInfo(currentMusic);
        // Only a music the engine still knows and reports as paused is resumed.
        if (info != nullptr && info->state == AudioEngine::AudioState::PAUSED) {
            AudioEngine::resume(currentMusic);
        }
    }
    paused = false;
}
