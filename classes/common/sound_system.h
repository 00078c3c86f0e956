#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The game's sounds: Ogg files played through the engine's audio engine,
// the current music, its volume option, and the pause while the window is
// in the background. Main thread only, except that the client's start, on
// its worker, makes the instance and sets whether audio is available while
// the window's focus changes may already reach the instance on the main
// thread.
class SoundSystem {
public:
    static constexpr std::int32_t kNoMusic = -1;
    static constexpr std::int32_t kNoSound = -1;

    // Made on first use with no music, not paused, audio not available.
    static SoundSystem* getInstance();
    // Ends the audio engine when audio was available, then deletes.
    static void destroyInstance();

    // Plays "sounds/ogg/<name>.ogg"; the audio id, or -1 when audio is off
    // or paused or the file is missing.
    std::int32_t Play(const std::string& name, bool loop, float volume);
    // Follows the "MusicVolume" option (percent, clamped to 0..100).
    void ApplyMusicVolume();
    // Entering the background: pauses the current music and further sounds.
    void Pause();
    // Back in the foreground: resumes a paused music, sounds play again.
    void Resume();

    // The full path a sound name resolves to; empty when it is missing.
    static std::string SoundPath(const std::string& name);

    std::int32_t currentMusic = kNoMusic;
    bool paused = false;
    std::atomic<bool> audioAvailable{false};

    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

private:
    SoundSystem() = default;
    ~SoundSystem() = default;
};
