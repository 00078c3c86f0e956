/*
 * Plays short tones through a real OpenAL source and checks how a player starts, streams, loops,
 * stops and refuses to start. A test first loads a cache from a freshly written file, then ties a
 * player to that cache and to the fixture's one source, and finally reads the source's state back
 * from OpenAL. The player keeps using the cache, so tests declare the cache first and it is
 * destroyed last. Small files play from one buffer, while files over the whole-file limit bring in
 * a stream thread.
 */
#include "engine/audio/audio_cache.h"
#include "engine/audio/audio_player.h"
#include "tests/engine/audio/audio_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using audio_test::Format;
using audio_test::kFastRate;
using audio_test::kStreamedFrames;
using audio_test::pollUntil;
using audio_test::sourceState;
using engine::experimental::AudioCache;
using engine::experimental::AudioPlayer;

class AudioPlayerTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(al.ready()) << "no OpenAL device";
        alGenSources(1, &source);
    }
    void TearDown() override { alDeleteSources(1, &source); }

    // Runs the read task directly on the test's own thread, so the cache is already READY when
    // this returns and no waiting is needed. The file name carries the frame count, so a second
    // load with the same count in one test would overwrite the first file.
    std::unique_ptr<AudioCache> load(uint32_t rate, uint32_t channels, uint32_t frames) {
        auto cache = std::make_unique<AudioCache>();
        cache->setFullPath(audio_test::writeTone(temp, "tone" + std::to_string(frames), Format::Ogg,
                                                 audio_test::tone(rate, channels, frames)));
        cache->readDataTask(cache->getId());
        EXPECT_EQ(cache->getState(), AudioCache::State::READY);
        return cache;
    }

    std::unique_ptr<AudioPlayer> player(AudioCache& cache, bool loop = false) {
        auto result = std::make_unique<AudioPlayer>(source, 0.8f, loop);
        result->setCache(&cache);
        return result;
    }

    // Built with the fixture and destroyed after TearDown, so a context is current both when the
    // source is generated and when it is deleted.
    audio_test::OpenAlContext al;
    ALuint source = 0;
};

TEST_F(AudioPlayerTest, WholeFilePlaysToItsEnd) {
    auto cache = load(44100, 1, 4410);
    auto p = player(*cache);
    ASSERT_TRUE(p->play2d());
    EXPECT_TRUE(p->isReady());
    EXPECT_FALSE(p->isStreaming());
    ALfloat gain = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.8f);
    EXPECT_TRUE(pollUntil([&] { return sourceState(source) == AL_STOPPED; }, 5s));
}

// The main thread changes a music's volume while a loader thread may be
// starting its source: the change must never fall between the start reading
// the volume and the player becoming ready.
TEST_F(AudioPlayerTest, AVolumeSetWhileTheSourceStartsIsTheOneItPlaysWith) {
    auto cache = load(44100, 1, 4410);
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        auto p = player(*cache);
        std::thread loader([&p] { p->play2d(); });
        // May land before, during or after the start on the loader thread. Whichever it is, the
        // gain must end at 0.25; a lost change would leave the 0.8 the player was built with.
        EXPECT_EQ(p->setVolume(0.25f), AL_NO_ERROR);
        loader.join();
        ASSERT_TRUE(p->isReady());
        ALfloat gain = 0;
        alGetSourcef(source, AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, 0.25f) << "round " << round;
        // Frees the shared source for the next round's new player.
        p->destroy();
    }
}

TEST_F(AudioPlayerTest, StreamedFilePlaysToItsEndAndItsThreadEnds) {
    auto cache = load(kFastRate, 2, kStreamedFrames);
    ASSERT_TRUE(cache->isStreamed());
    auto p = player(*cache);
    ASSERT_TRUE(p->play2d());
    EXPECT_TRUE(p->isStreaming());
    EXPECT_TRUE(pollUntil([&] { return sourceState(source) == AL_STOPPED; }, 10s));
    // OpenAL counts processed buffers as queued until they are unqueued, so a full count after the
    // stop shows that the last buffers were left on the source.
    ALint queued = -1;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, engine::experimental::kQueueBufferCount);
    p.reset(); // joins the stream thread
}

TEST_F(AudioPlayerTest, LoopingStreamPlaysPastItsEnd) {
    auto cache = load(kFastRate, 2, kStreamedFrames);
    auto p = player(*cache, true);
    ASSERT_TRUE(p->play2d());
    float seconds = cache->getDuration();
    auto start = std::chrono::steady_clock::now();
    // One pass lasts about 271744 / 192000 = 1.4 s, so polling for a second longer reaches into
    // the repeat. Here running out of time is the good result.
    bool stopped = pollUntil([&] { return sourceState(source) == AL_STOPPED; },
                             std::chrono::milliseconds(static_cast<int>(seconds * 1000)) + 1s);
    EXPECT_FALSE(stopped) << "stopped after "
                          << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s";
    p->destroy();
    EXPECT_EQ(sourceState(source), AL_STOPPED);
    EXPECT_TRUE(p->isRemovedByAudioEngine());
    EXPECT_FALSE(p->isReady());
}

TEST_F(AudioPlayerTest, StreamThatRanDryPlaysOn) {
    auto cache = load(kFastRate, 2, kStreamedFrames);
    auto p = player(*cache);
    ASSERT_TRUE(p->play2d());
    ASSERT_TRUE(pollUntil([&] { return sourceState(source) == AL_PLAYING; }, 2s));
    // What a source that played its whole queue before the stream thread came
    // round looks like: stopped, every buffer processed.
    alSourceStop(source);
    // A stopped source is not the end of a stream that still has data to play: the player must
    // deny having finished, and the source must then start again without help from the test.
    EXPECT_FALSE(p->hasFinished(AL_STOPPED));
    EXPECT_TRUE(pollUntil([&] { return sourceState(source) == AL_PLAYING; }, 2s));
}

TEST_F(AudioPlayerTest, DestroyStopsAStreamAtOnce) {
    auto cache = load(kFastRate, 2, kStreamedFrames);
    auto p = player(*cache);
    ASSERT_TRUE(p->play2d());
    auto start = std::chrono::steady_clock::now();
    p->destroy();
    // The bound is shorter than the 1.4 s tone, so waiting for the sound to end would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(sourceState(source), AL_STOPPED);
    ALint buffer = -1;
    alGetSourcei(source, AL_BUFFER, &buffer);
    // Buffer 0 means that nothing is attached to the source any more. The variable starts at -1,
    // so a query that wrote nothing would not pass.
    EXPECT_EQ(buffer, 0);
}

TEST_F(AudioPlayerTest, DestroyedPlayerNeverStarts) {
    auto cache = load(44100, 1, 4410);
    auto p = player(*cache);
    p->destroy();
    EXPECT_FALSE(p->play2d());
    EXPECT_NE(sourceState(source), AL_PLAYING);
    EXPECT_TRUE(p->isRemovedByAudioEngine());
}

TEST_F(AudioPlayerTest, CacheThatFailedCannotPlay) {
    AudioCache cache;
    cache.setFullPath(temp.file("missing.ogg"));
    cache.readDataTask(cache.getId());
    auto p = player(cache);
    // Capturing starts after the failed load, so the comparison covers just what play2d writes.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->play2d());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "E/AudioPlayer (157): alBuffer isn't ready for play!\n");
    EXPECT_TRUE(p->isRemovedByAudioEngine());
}

} // namespace
