/*
 * Plays generated files through the static AudioEngine interface, with the test thread standing in
 * for the main loop. play2d() returns an id and leaves a record that findInfo() can look up;
 * decoding happens on worker threads, and changes such as PLAYING or the removal of a finished
 * sound show up once the scheduler has been updated. Engine and scheduler are shared by all tests,
 * so each one initialises the engine first and afterwards ends it and clears what is still posted.
 */
#include "engine/audio/audio_engine.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "tests/engine/audio/audio_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using audio_test::Format;
using audio_test::kFastRate;
using audio_test::kFrame;
using audio_test::kStreamedFrames;
using engine::experimental::AudioEngine;
using AudioState = AudioEngine::AudioState;

class AudioEngineTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        // This comes before lazyInit(), because the output has to be settled by the time the
        // engine opens a device.
        audio_test::useNullOutputUnlessChosen();
        scheduler = engine::Director::getInstance()->getScheduler();
        ASSERT_TRUE(AudioEngine::lazyInit()) << "no OpenAL device";
    }

    void TearDown() override {
        // Ending comes first so that functions posted up to and during end() are cleared as well.
        AudioEngine::end();
        // Confirmations of this test's sounds must not reach the next test's
        // ids, which count from 0 again.
        scheduler->clearPostedFunctions();
    }

    // 4410 frames at 44100 Hz last a tenth of a second, so tests that need the sound to stay alive
    // play it looped.
    std::string shortTone(const std::string& name = "short") {
        return audio_test::writeTone(temp, name, Format::Ogg, audio_test::tone(44100, 1, 4410));
    }

    std::string streamedTone() {
        return audio_test::writeTone(temp, "streamed", Format::Ogg, audio_test::tone(kFastRate, 2, kStreamedFrames));
    }

    // Runs frames of the main loop until the condition holds or the bound
    // passes; the scheduler's timers see the real time gone by.
    bool runFramesUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
        // The condition is tested before the deadline, so one that already holds returns true
        // without running a frame, and one met by the last update still counts even if the bound
        // has passed.
        auto deadline = std::chrono::steady_clock::now() + bound;
        auto last = std::chrono::steady_clock::now();
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(kFrame);
            auto now = std::chrono::steady_clock::now();
            scheduler->update(std::chrono::duration<float>(now - last).count());
            last = now;
        }
        return true;
    }

    // A record is dropped when its sound ends, is stopped or fails to load, so finding one means
    // the sound is still known to the engine.
    static bool isLive(int audioId) { return AudioEngine::findInfo(audioId) != nullptr; }

    // Also false once the record is gone. Waiting for PLAYING on a sound that has already finished
    // therefore runs until the bound.
    static bool hasState(int audioId, AudioState state) {
        const AudioEngine::AudioInfo* info = AudioEngine::findInfo(audioId);
        return info != nullptr && info->state == state;
    }

    // Borrowed from the director, so the fixture does not delete it.
    engine::Scheduler* scheduler = nullptr;
};

TEST_F(AudioEngineTest, IdsCountFromZeroAndRecordsKeepTheirSettings) {
    std::string path = shortTone();
    for (int expected = 0; expected < 3; ++expected) {
        // Just the second sound loops, which shows that the settings are kept per id. No frame
        // runs in this test, so the states stay INITIALIZING.
        int id = AudioEngine::play2d(path, expected == 1, 0.5f);
        ASSERT_EQ(id, expected);
        const AudioEngine::AudioInfo* info = AudioEngine::findInfo(id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(*info->filePath, path);
        EXPECT_FLOAT_EQ(info->volume, 0.5f);
        EXPECT_EQ(info->loop, expected == 1);
        EXPECT_EQ(info->state, AudioState::INITIALIZING);
    }
}

TEST_F(AudioEngineTest, VolumesAreClampedToZeroToOne) {
    std::string path = shortTone();
    struct Case {
        float given, recorded;
    };
    for (Case c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.25f, 0.25f}}) {
        int id = AudioEngine::play2d(path, true, c.given);
        ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
        EXPECT_FLOAT_EQ(AudioEngine::findInfo(id)->volume, c.recorded) << c.given;
        // Raising each value by 0.5 gives 2.0, 0.3 and 0.75. None is below zero, so the expected
        // value needs the upper limit alone: 1.0, 0.3 and 0.75.
        AudioEngine::setVolume(id, c.given + 0.5f);
        EXPECT_FLOAT_EQ(AudioEngine::findInfo(id)->volume, std::min(c.given + 0.5f, 1.0f)) << c.given;
    }
}

TEST_F(AudioEngineTest, MissingFileGetsNoIdAndNoRecord) {
    EXPECT_EQ(AudioEngine::play2d(temp.file("missing.ogg")), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_FALSE(isLive(0));
    // The failed call must not use up an id, so the first sound that is accepted still gets 0.
    EXPECT_EQ(AudioEngine::play2d(shortTone()), 0);
}

TEST_F(AudioEngineTest, StateBecomesPlayingOnlyThroughAFrame) {
    std::string path = audio_test::writeTone(temp, "long", Format::Ogg, audio_test::tone(44100, 1, 44100));
    // Looping keeps this one-second tone alive for the rest of the test, however long loading
    // takes.
    int first = AudioEngine::play2d(path, true);
    ASSERT_TRUE(runFramesUntil([&] { return hasState(first, AudioState::PLAYING); }, 5s));

    // The file is loaded now, so this sound starts at once, but the front
    // hears of it only in the next frame.
    int second = AudioEngine::play2d(path, true);
    EXPECT_TRUE(hasState(second, AudioState::INITIALIZING));
    // Pausing a sound that is still INITIALIZING leaves its state alone, and the next frame still
    // turns it into PLAYING.
    AudioEngine::pause(second);
    EXPECT_TRUE(hasState(second, AudioState::INITIALIZING));
    // An update of zero seconds delivers the posted confirmation without moving the timers on.
    scheduler->update(0.0f);
    EXPECT_TRUE(hasState(second, AudioState::PLAYING));

    // Resuming a sound that is already playing changes nothing. From here on pause and resume show
    // in the record at once, with no frame in between.
    AudioEngine::resume(second);
    EXPECT_TRUE(hasState(second, AudioState::PLAYING));
    AudioEngine::pause(second);
    EXPECT_TRUE(hasState(second, AudioState::PAUSED));
    AudioEngine::resume(second);
    EXPECT_TRUE(hasState(second, AudioState::PLAYING));
}

TEST_F(AudioEngineTest, ThirtyThirdSoundIsRefusedUntilOneStops) {
    // The sounds loop so that none of the 32 ends by itself and frees a place before the refusal
    // is tested.
    std::string path = shortTone();
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(AudioEngine::play2d(path, true), i);
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A refused call takes no id. Ids 0 to 31 are in use, so the sound accepted after stopping 7
    // gets 32: the refusal leaves no gap and 7 is not handed out again.
    int refused = AudioEngine::play2d(path, true);
    std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_NE(log.find("Fail to play " + path + " cause by limited max instance of AudioEngine"), std::string::npos)
        << log;

    AudioEngine::stop(7);
    EXPECT_FALSE(isLive(7));
    // The stopped sound's source is free at once for the next sound.
    EXPECT_EQ(AudioEngine::play2d(path, true), 32);
}

TEST_F(AudioEngineTest, WholeAndStreamedSoundsFinishAndAreForgotten) {
    std::string mp3 = audio_test::writeTone(temp, "short", Format::Mp3, audio_test::tone(44100, 2, 4410));
    std::vector<int> ids{AudioEngine::play2d(shortTone()), AudioEngine::play2d(mp3),
                         AudioEngine::play2d(streamedTone())};
    ASSERT_EQ(ids, (std::vector<int>{0, 1, 2}));
    // Remembers which sounds were seen playing. A finished sound has no record left to ask, so
    // this has to be gathered frame by frame; without it, sounds that vanished unplayed would pass
    // as finished.
    std::vector<bool> played(ids.size());
    EXPECT_TRUE(runFramesUntil(
        [&] {
            bool anyLive = false;
            // The loop visits every id even after finding a live one, because each flag has to be
            // brought up to date in every frame.
            for (std::size_t i = 0; i < ids.size(); ++i) {
                played[i] = played[i] || hasState(ids[i], AudioState::PLAYING);
                anyLive |= isLive(ids[i]);
            }
            return !anyLive;
        },
        15s));
    EXPECT_EQ(played, std::vector<bool>(ids.size(), true));
    // Playing again after everything ended schedules the poll again.
    int again = AudioEngine::play2d(shortTone("again"));
    // Ids keep counting while the engine runs, even when no sound is left; in these tests they
    // restart at 0 only after end().
    EXPECT_EQ(again, 3);
    EXPECT_TRUE(runFramesUntil([&] { return !isLive(again); }, 5s));
}

TEST_F(AudioEngineTest, UndecodableFileGetsAnIdUntilTheNextPoll) {
    std::string path = temp.write("broken.ogg", std::string(4096, 'x'));
    // Capturing starts before play2d(), because a worker may log the failure as soon as the task
    // is queued.
    testing::internal::CaptureStderr();
    int id = AudioEngine::play2d(path);
    bool removed = runFramesUntil([&] { return !isLive(id); }, 5s);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(removed);
    // The message is compared in full, including the number in brackets and the line break, so
    // rewording that log line breaks this test.
    EXPECT_NE(log.find("D/AudioEngine (280): AudioEngineImpl::_play2d, "
                       "cache was destroyed or not ready!\n"),
              std::string::npos)
        << log;
}

TEST_F(AudioEngineTest, EndStopsLiveSoundsAndForgetsThem) {
    int id = AudioEngine::play2d(streamedTone(), true);
    ASSERT_TRUE(runFramesUntil([&] { return hasState(id, AudioState::PLAYING); }, 5s));
    AudioEngine::end();
    EXPECT_FALSE(isLive(id));
    // Playing straight after end() works without another lazyInit() call here, and the ids start
    // from 0 again. TearDown() then calls end() a second time.
    EXPECT_EQ(AudioEngine::play2d(shortTone()), 0);
}

// Keeps every decode worker busy until released, or until its bound passes.
class BusyWorkers {
public:
    // Queues one task per decode thread. Each task keeps a pointer to this object, so the object
    // has to outlive them.
    explicit BusyWorkers(std::chrono::milliseconds hold) {
        for (int i = 0; i < AudioEngine::kDecodeThreads; ++i) {
            AudioEngine::addTask([this, hold] {
                std::unique_lock<std::mutex> lock(mutex_);
                ++started_;
                changed_.notify_all();
                // Waiting gives up the mutex, which lets the next worker in to count itself.
                // Holding it through the wait would let the workers start only one after another.
                changed_.wait_for(lock, hold, [this] { return released_; });
            });
        }
    }
    // Returns false if the bound passes first. The count does not go down, so the answer stays
    // true even after workers have let go.
    bool waitUntilAllStarted(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return started_ == AudioEngine::kDecodeThreads; });
    }

private:
    // Guards both started_ and released_, which the workers and the test thread share.
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool released_ = false;
};

TEST_F(AudioEngineTest, EndWithADecodeStillQueuedDoesNotWaitForIt) {
    std::string path = shortTone();
    // The workers hold for a while and are never released: end() finds the
    // file's decode task still queued and drops it.
    BusyWorkers busy(500ms);
    // Until every worker is held, a free one could pick up the decode task at once, and end()
    // would find nothing queued.
    ASSERT_TRUE(busy.waitUntilAllStarted(5s));
    int id = AudioEngine::play2d(path);
    ASSERT_EQ(id, 0);

    // Running end() on another thread lets this one put a time limit on it.
    auto ended = std::async(std::launch::async, [] { AudioEngine::end(); });
    // The bound only has to tell "returns" from "hangs"; it is generous so that
    // a loaded machine does not fail it.
    ASSERT_EQ(ended.wait_for(20s), std::future_status::ready) << "end() waits for a task that never runs";
    EXPECT_FALSE(isLive(id));
}

} // namespace
