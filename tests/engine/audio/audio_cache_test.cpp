#include "engine/audio/audio_cache.h"
#include "tests/engine/audio/audio_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using audio_test::Format;
using engine::experimental::AudioCache;
using State = AudioCache::State;

class AudioCacheTest : public testing_support::TempDirTest {
protected:
    void SetUp() override { ASSERT_TRUE(al.ready()) << "no OpenAL device"; }

    std::string writeOgg(const std::string& name, uint32_t rate, uint32_t channels, uint32_t frames) {
        return audio_test::writeTone(temp, name, Format::Ogg, audio_test::tone(rate, channels, frames));
    }

    static std::unique_ptr<AudioCache> load(const std::string& path) {
        auto cache = std::make_unique<AudioCache>();
        cache->setFullPath(path);
        cache->readDataTask(cache->getId());
        return cache;
    }

    audio_test::OpenAlContext al;
};

TEST(AudioCacheBlocks, BlockAndReadSizesTruncateOnce) {
    struct Case {
        uint32_t rate, block, read;
    };
    for (Case c : {Case{11025, 1102, 3307}, Case{44100, 4410, 13230}, Case{22050, 2205, 6615}, Case{9, 0, 2}}) {
        EXPECT_EQ(AudioCache::queueBlockFrames(c.rate), c.block) << c.rate;
        EXPECT_EQ(AudioCache::wholeFileReadFrames(c.rate), c.read) << c.rate;
    }
}

TEST_F(AudioCacheTest, OneMebibyteOfPcmLoadsWholeAndOneFrameMoreStreams) {
    // 44,100 Hz stereo 16-bit: 262,144 frames are exactly 1 MiB.
    std::string whole = writeOgg("whole", 44100, 2, 262144);
    std::string streamed = writeOgg("streamed", 44100, 2, 262145);

    auto wholeCache = load(whole);
    EXPECT_EQ(wholeCache->getState(), State::READY);
    EXPECT_FALSE(wholeCache->isStreamed());
    EXPECT_EQ(wholeCache->getFormat(), AL_FORMAT_STEREO16);
    EXPECT_EQ(wholeCache->getTotalFrames(), 262144u);
    EXPECT_EQ(wholeCache->getFramesRead(), 262144u);
    EXPECT_TRUE(alIsBuffer(wholeCache->getBuffer()));
    EXPECT_NEAR(wholeCache->getDuration(), 262144.0f / 44100.0f, 1e-4);
    EXPECT_EQ(wholeCache->getPcmData(), audio_test::decodeAll(whole));

    auto streamedCache = load(streamed);
    EXPECT_EQ(streamedCache->getState(), State::READY);
    ASSERT_TRUE(streamedCache->isStreamed());
    EXPECT_EQ(streamedCache->getQueueBufferFrames(), 4410u);
    EXPECT_TRUE(streamedCache->getPcmData().empty());
    std::vector<char> all = audio_test::decodeAll(streamed);
    for (int i = 0; i < engine::experimental::kQueueBufferCount; ++i) {
        const std::vector<char>& block = streamedCache->getQueueBuffer(i);
        ASSERT_EQ(block.size(), 4410u * 4);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), all.begin() + i * 4410 * 4)) << "block " << i;
    }
}

TEST_F(AudioCacheTest, WholeMonoFileAt11025HzMatchesTheDecoder) {
    std::string path = writeOgg("mono", 11025, 1, 11025);
    auto cache = load(path);
    EXPECT_EQ(cache->getState(), State::READY);
    EXPECT_EQ(cache->getFormat(), AL_FORMAT_MONO16);
    EXPECT_EQ(cache->getSampleRate(), 11025);
    EXPECT_EQ(cache->getPcmData(), audio_test::decodeAll(path));
}

TEST_F(AudioCacheTest, UnreadableFilesFailAndStillRunTheirCallbacks) {
    std::string garbage = temp.write("garbage.ogg", std::string(2048, 'x'));
    std::string wave = temp.write("sound.wav", std::string(2048, 'x'));
    std::string surround = writeOgg("surround", 11025, 3, 2000);
    for (const std::string& path : {temp.file("missing.ogg"), garbage, wave, surround}) {
        auto cache = std::make_unique<AudioCache>();
        cache->setFullPath(path);
        std::vector<int> calls;
        cache->addPlayCallback([&] { calls.push_back(1); });
        cache->addPlayCallback([&] { calls.push_back(2); });
        EXPECT_TRUE(calls.empty());

        testing::internal::CaptureStderr();
        cache->readDataTask(cache->getId());
        std::string log = testing::internal::GetCapturedStderr();

        EXPECT_EQ(cache->getState(), State::FAILED) << path;
        EXPECT_EQ(calls, (std::vector<int>{1, 2})) << path;
        EXPECT_TRUE(cache->isLoadingFinished());
        if (path == surround) {
            EXPECT_NE(log.find("E/AudioCache ("), std::string::npos) << log;
            EXPECT_NE(log.find("3 channels are not supported"), std::string::npos) << log;
        }
    }
}

TEST_F(AudioCacheTest, CallbacksAddedAfterLoadingRunAtOnce) {
    auto cache = load(writeOgg("short", 11025, 1, 1000));
    ASSERT_EQ(cache->getState(), State::READY);
    bool ran = false;
    cache->addPlayCallback([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// The destructor takes no time of its own: it returns at once, or after a
// read task it has to wait for, or never when it waits for a task that never
// comes. So the tests wait for its end, and this ceiling only turns a hang
// into a failure; a loaded machine may be slow, but never this slow.
constexpr auto kDestructorHangCeiling = std::chrono::seconds(30);

// Deletes the cache on a thread of its own. The returned future is ready when
// the destructor has returned; unlike a std::async future it does not wait on
// its own destruction, so a destructor that hangs fails the test at the
// ceiling instead of hanging it.
std::future<void> destroyOnOwnThread(AudioCache* cache) {
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> end = ended->get_future();
    std::thread([cache, ended] {
        delete cache;
        ended->set_value();
    }).detach();
    return end;
}

bool endsBeforeTheCeiling(const std::future<void>& end) {
    return end.wait_for(kDestructorHangCeiling) == std::future_status::ready;
}

TEST_F(AudioCacheTest, DroppedReadTaskDoesNotHoldTheDestructor) {
    auto cache = std::make_unique<AudioCache>();
    cache->setFullPath(writeOgg("short", 11025, 1, 1000));
    {
        std::function<void()> task = cache->makeReadTask();
        std::function<void()> copy = task; // the pool moves tasks around
    }
    EXPECT_TRUE(endsBeforeTheCeiling(destroyOnOwnThread(cache.release())));
}

TEST_F(AudioCacheTest, ReadTaskThatRunsDuringDestructionOnlyMarksItSkipped) {
    auto* cache = new AudioCache();
    cache->setFullPath(writeOgg("short", 11025, 1, 1000));
    std::function<void()> task = cache->makeReadTask();
    testing::internal::CaptureStderr();
    std::future<void> destroyed = destroyOnOwnThread(cache);
    // The destructor marks the cache first and then waits for the task, so
    // the cache stays readable until the task below has run.
    auto deadline = std::chrono::steady_clock::now() + kDestructorHangCeiling;
    while (!cache->isDestroyed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    task();
    bool finished = endsBeforeTheCeiling(destroyed);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(finished);
    // A task that decoded anyway would leave a half-read buffer to warn about.
    EXPECT_EQ(log, "");
}

TEST_F(AudioCacheTest, ReadTaskRunBeforeDestructionLoads) {
    auto cache = std::make_unique<AudioCache>();
    cache->setFullPath(writeOgg("short", 11025, 1, 1000));
    cache->makeReadTask()();
    EXPECT_EQ(cache->getState(), State::READY);
    EXPECT_TRUE(endsBeforeTheCeiling(destroyOnOwnThread(cache.release())));
}

} // namespace
