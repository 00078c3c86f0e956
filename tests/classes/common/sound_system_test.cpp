/*
 * Plays a generated tone through the real audio engine and checks when the sound system plays, at
 * what volume, and how it pauses. The fixture narrows the file search to a temporary folder and
 * sets the availability flag from the engine's own start-up result. The tests write and read the
 * sound system's fields directly, and ask the engine for the volume and state that a sound really
 * has.
 */
#include "classes/common/sound_system.h"

#include "classes/common/client_services.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"
#include "tools/sound_fixtures/sound_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using engine::experimental::AudioEngine;

// OpenAL on its null output (the test environment), a generated Ogg tone as
// "sounds/ogg/tone.ogg", and the sound system with audio available.
class SoundSystemTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        engine::Director::getInstance();
        // temp.write puts an empty file in place and gives its path, which writeOgg then fills
        // with the tone.
        ASSERT_TRUE(sound_fixtures::writeOgg(temp.write("sounds/ogg/tone.ogg", ""), sound_fixtures::Tone{}));
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        // The search paths are replaced, not extended, so "missing" cannot turn up in another
        // folder.
        files->setSearchPaths({temp.path() + "/"});
        sound = SoundSystem::getInstance();
        sound->audioAvailable = AudioEngine::lazyInit();
        ASSERT_TRUE(sound->audioAvailable) << "no OpenAL device";
    }

    void TearDown() override {
        // The volume source captured a loop variable by reference, and that is gone by now, so it
        // is removed before the sound system is taken down.
        SetClientMusicVolumeSource(nullptr);
        SoundSystem::destroyInstance();
        files->setSearchPaths(savedPaths);
    }

    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    SoundSystem* sound = nullptr;
};

TEST_F(SoundSystemTest, PlaysTheOggOfANameAndNothingWhileOffOrPaused) {
    EXPECT_EQ(SoundSystem::SoundPath("tone"), temp.file("sounds/ogg/tone.ogg"));
    const std::int32_t id = sound->Play("tone", false, 0.5f);
    ASSERT_NE(id, SoundSystem::kNoSound);
    ASSERT_NE(AudioEngine::findInfo(id), nullptr);
    EXPECT_FLOAT_EQ(AudioEngine::findInfo(id)->volume, 0.5f);
    EXPECT_EQ(sound->Play("missing", false, 1.0f), SoundSystem::kNoSound);

    sound->Pause();
    EXPECT_EQ(sound->Play("tone", false, 1.0f), SoundSystem::kNoSound);
    sound->Resume();
    sound->audioAvailable = false;
    EXPECT_EQ(sound->Play("tone", false, 1.0f), SoundSystem::kNoSound);
    sound->audioAvailable = true;
}

TEST_F(SoundSystemTest, TheMusicFollowsTheVolumeOptionWithinItsRange) {
    // The volume is applied to the sound whose id is in currentMusic, so the test puts the looping
    // tone there.
    sound->currentMusic = sound->Play("tone", true, 0.3f);
    ASSERT_NE(sound->currentMusic, SoundSystem::kNoMusic);
    struct Case {
        std::int32_t percent;
        float volume;
    };
    // The percentage is limited to 0 to 100 and divided by 100: 150 gives 1.0, -20 gives 0.0 and
    // 40 gives 0.4. The starting volume of 0.3 matches none of them, so a call that did nothing
    // would fail.
    for (const Case& c : {Case{150, 1.0f}, Case{-20, 0.0f}, Case{40, 0.4f}}) {
        SetClientMusicVolumeSource([&] { return c.percent; });
        sound->ApplyMusicVolume();
        EXPECT_FLOAT_EQ(AudioEngine::findInfo(sound->currentMusic)->volume, c.volume) << c.percent;
    }
}

TEST_F(SoundSystemTest, BackgroundPausesTheMusicAndForegroundResumesIt) {
    sound->currentMusic = sound->Play("tone", true, 1.0f);
    ASSERT_NE(sound->currentMusic, SoundSystem::kNoMusic);
    // The engine confirms playback on the main thread's next updates.
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    // The deadline keeps the loop from running forever if playback is never confirmed; the check
    // after the loop then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (AudioEngine::findInfo(sound->currentMusic)->state != AudioEngine::AudioState::PLAYING &&
           std::chrono::steady_clock::now() < deadline) {
        scheduler->update(0.0f);
        std::this_thread::yield();
    }
    ASSERT_EQ(AudioEngine::findInfo(sound->currentMusic)->state, AudioEngine::AudioState::PLAYING);
    sound->Pause();
    EXPECT_TRUE(sound->paused);
    EXPECT_EQ(AudioEngine::findInfo(sound->currentMusic)->state, AudioEngine::AudioState::PAUSED);
    sound->Resume();
    EXPECT_FALSE(sound->paused);
    // Only "no longer paused" is required, so the test does not depend on when the engine reports
    // the sound as playing again.
    EXPECT_NE(AudioEngine::findInfo(sound->currentMusic)->state, AudioEngine::AudioState::PAUSED);
}

} // namespace
