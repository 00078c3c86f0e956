#include "engine/core/worker_task_pool.h"

#include "engine/frame/director.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using engine::Director;
using engine::WorkerTaskPool;
using Kind = WorkerTaskPool::TaskKind;

constexpr auto kWaitLimit = std::chrono::seconds(10);

// A one-shot signal between threads, waited for with a time limit.
class Signal {
public:
    void raise() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!raised_) {
            raised_ = true;
            promise_.set_value();
        }
    }
    bool waitRaised() { return future_.wait_for(kWaitLimit) == std::future_status::ready; }

private:
    std::mutex mutex_;
    bool raised_ = false;
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
};

// Runs a function when the last copy of the job that holds it goes: the
// moment a pending job is dropped without running.
class OnDrop {
public:
    explicit OnDrop(std::function<void()> action) : action_(std::move(action)) {}
    ~OnDrop() { action_(); }

private:
    std::function<void()> action_;
};

// Each test gets a fresh director and pool; the director's reset at the end
// destroys the pool again.
class WorkerTaskPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        mainThread = std::this_thread::get_id();
        pool = WorkerTaskPool::getInstance();
    }
    void TearDown() override {
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
    }

    // A job that notes its name when it runs; its completion notes the name
    // and whether it ran on the main thread.
    void enqueue(Kind kind, const std::string& name, std::function<void()> extra = nullptr) {
        // The parameter stays the caller's: freed with the fixture.
        parameters.push_back(std::make_unique<std::string>(name));
        pool->enqueue(
            kind,
            [this, name, extra] {
                if (extra) {
                    extra();
                }
                std::lock_guard<std::mutex> lock(mutex);
                ran.push_back(name);
            },
            [this](void* parameter) {
                completed.push_back(*static_cast<std::string*>(parameter));
                onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
            },
            parameters.back().get());
    }

    // Once a job queued after the others has started, the worker has posted
    // every earlier completion of that kind.
    void drain(Kind kind) {
        auto started = std::make_shared<Signal>();
        pool->enqueue(
            kind, [started] { started->raise(); }, [](void*) {}, nullptr);
        ASSERT_TRUE(started->waitRaised());
    }

    std::vector<std::string> ranJobs() {
        std::lock_guard<std::mutex> lock(mutex);
        return ran;
    }

    WorkerTaskPool* pool = nullptr;
    std::thread::id mainThread;
    std::mutex mutex;
    std::vector<std::string> ran;
    std::vector<std::string> completed;
    bool onMainThread = true;
    std::vector<std::unique_ptr<std::string>> parameters;
};

TEST_F(WorkerTaskPoolTest, JobsOfOneKindRunAndCompleteInQueueOrderOnTheMainThread) {
    for (const char* name : {"a", "b", "c"}) {
        enqueue(Kind::MODEL, name);
    }
    drain(Kind::MODEL);
    EXPECT_EQ(ranJobs(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(completed.empty()) << "completions wait for the next frame";
    Director::getInstance()->mainLoop();
    EXPECT_EQ(completed, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(onMainThread);
}

TEST_F(WorkerTaskPoolTest, JobsOfTwoKindsRunAtTheSameTime) {
    Signal fileJobStarted;
    Signal textureJobStarted;
    bool textureSawFile = false;
    bool fileSawTexture = false;
    enqueue(Kind::FILE_IO, "file", [&] {
        fileJobStarted.raise();
        fileSawTexture = textureJobStarted.waitRaised();
    });
    enqueue(Kind::TEXTURE, "texture", [&] {
        textureJobStarted.raise();
        textureSawFile = fileJobStarted.waitRaised();
    });
    drain(Kind::FILE_IO);
    drain(Kind::TEXTURE);
    EXPECT_TRUE(fileSawTexture);
    EXPECT_TRUE(textureSawFile);
}

TEST_F(WorkerTaskPoolTest, ClearTasksDropsPendingJobsButNotTheRunningOne) {
    Signal started;
    Signal gate;
    enqueue(Kind::TEXTURE, "running", [&] {
        started.raise();
        gate.waitRaised();
    });
    enqueue(Kind::TEXTURE, "pending 1");
    enqueue(Kind::TEXTURE, "pending 2");
    ASSERT_TRUE(started.waitRaised());
    pool->clearTasks(Kind::TEXTURE);
    gate.raise();
    enqueue(Kind::TEXTURE, "after");
    drain(Kind::TEXTURE);
    Director::getInstance()->mainLoop();
    EXPECT_EQ(ranJobs(), (std::vector<std::string>{"running", "after"}));
    EXPECT_EQ(completed, (std::vector<std::string>{"running", "after"}));
}

TEST_F(WorkerTaskPoolTest, DestroyingThePoolDropsPendingJobsAndFinishesTheRunningOne) {
    Signal started;
    Signal gate;
    enqueue(Kind::OTHER, "running", [&] {
        started.raise();
        gate.waitRaised();
    });
    // The pending job's closure goes when the pool drops it; only then may
    // the running job end, so it cannot have taken the pending one.
    auto dropped = std::make_shared<OnDrop>([&gate] { gate.raise(); });
    bool pendingRan = false;
    pool->enqueue(
        Kind::OTHER, [dropped, &pendingRan] { pendingRan = true; }, [](void*) {}, nullptr);
    dropped.reset();
    ASSERT_TRUE(started.waitRaised());
    WorkerTaskPool::destroyInstance();
    EXPECT_FALSE(pendingRan);
    EXPECT_EQ(ranJobs(), (std::vector<std::string>{"running"}));
    Director::getInstance()->mainLoop();
    EXPECT_EQ(completed, (std::vector<std::string>{"running"}));
}

// What a job and its completion share (a texture's load request) is let go
// on the main thread, after the completion: the worker drops the job before
// it posts the completion. The job's hold here stalls while the worker lets
// it go, until the main thread has run every completion posted so far; a
// completion posted before that would run first and leave the last
// reference to the worker.
TEST_F(WorkerTaskPoolTest, WhatAJobSharesWithItsCompletionIsLetGoOnTheMainThread) {
    struct JobHold {
        std::shared_ptr<OnDrop> shared;
        Signal* dropping;
        Signal* mainRan;
        JobHold(std::shared_ptr<OnDrop> held, Signal* onDropping, Signal* onMainRan)
            : shared(std::move(held)), dropping(onDropping), mainRan(onMainRan) {}
        ~JobHold() {
            dropping->raise();
            mainRan->waitRaised();
        }
    };
    Signal dropping;
    Signal mainRan;
    Signal freed;
    std::thread::id freedOn;
    bool completionRan = false;
    auto shared = std::make_shared<OnDrop>([&] {
        freedOn = std::this_thread::get_id();
        freed.raise();
    });
    // Made in place: a temporary JobHold would stall in its own destructor.
    auto hold = std::make_shared<JobHold>(shared, &dropping, &mainRan);
    // The job waits until this thread has let go of its own references, so
    // that the worker's is the last one of the hold.
    Signal released;
    pool->enqueue(
        Kind::TEXTURE, [hold, &released] { released.waitRaised(); },
        [shared, &completionRan](void*) { completionRan = true; }, nullptr);
    hold.reset();
    shared.reset();
    released.raise();

    ASSERT_TRUE(dropping.waitRaised());
    Director::getInstance()->mainLoop();
    EXPECT_FALSE(completionRan) << "the completion ran while the worker still held the job";
    mainRan.raise();
    drain(Kind::TEXTURE);
    Director::getInstance()->mainLoop();
    EXPECT_TRUE(completionRan);
    ASSERT_TRUE(freed.waitRaised());
    EXPECT_EQ(freedOn, mainThread);
}

TEST_F(WorkerTaskPoolTest, PausedDirectorHoldsCompletionsBackUntilItResumes) {
    Director* director = Director::getInstance();
    director->pause();
    enqueue(Kind::FILE_IO, "job");
    drain(Kind::FILE_IO);
    director->mainLoop();
    director->mainLoop();
    EXPECT_TRUE(completed.empty());
    director->resume();
    director->mainLoop();
    EXPECT_EQ(completed, (std::vector<std::string>{"job"}));
}

TEST_F(WorkerTaskPoolTest, DirectorResetDestroysThePoolAndANewOneWorks) {
    Director::getInstance()->end();
    Director::getInstance()->mainLoop();
    pool = WorkerTaskPool::getInstance();
    enqueue(Kind::SPARE, "on the new pool");
    drain(Kind::SPARE);
    Director::getInstance()->mainLoop();
    EXPECT_EQ(completed, (std::vector<std::string>{"on the new pool"}));
}

TEST_F(WorkerTaskPoolTest, UnknownKindIsRefused) {
    bool ran = false;
    pool->enqueue(
        static_cast<Kind>(7), [&ran] { ran = true; }, [](void*) {}, nullptr);
    pool->clearTasks(static_cast<Kind>(-1));
    drain(Kind::OTHER);
    EXPECT_FALSE(ran);
}

} // namespace
