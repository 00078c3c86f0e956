#include "engine/audio/audio_engine_thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Pool = engine::experimental::AudioEngine::AudioEngineThreadPool;

struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> ran;

    void add(int task) {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(task);
        changed.notify_all();
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, bound, [&] { return ran.size() >= count; });
    }
};

TEST(AudioEngineThreadPool, RunsTasksFirstInFirstOut) {
    Record record;
    Pool pool(1);
    for (int i = 1; i <= 5; ++i) {
        pool.addTask([&record, i] { record.add(i); });
    }
    ASSERT_TRUE(record.waitFor(5, 5s));
    EXPECT_EQ(record.ran, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(AudioEngineThreadPool, DestructionDropsQueuedTasksUnrun) {
    Record record;
    auto dropped = std::make_shared<int>(0);
    std::atomic<bool> queued{false};
    {
        Pool pool(1);
        // The only worker holds until the destruction has let go of the queued
        // task (its capture is the second owner of `dropped`), however slowly
        // this thread reaches the destructor. A pool that runs the task
        // instead keeps the worker waiting out its bound, then runs it.
        pool.addTask([&record, &dropped, &queued] {
            record.add(1);
            auto deadline = std::chrono::steady_clock::now() + 5s;
            while (!(queued && dropped.use_count() == 1) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
        });
        ASSERT_TRUE(record.waitFor(1, 5s));
        pool.addTask([&record, dropped] { record.add(2); });
        queued = true;
    }
    EXPECT_EQ(record.ran, std::vector<int>{1});
    // The pool let go of the dropped task, and so of everything it held.
    EXPECT_EQ(dropped.use_count(), 1);
}

} // namespace
