#pragma once

#include "engine/audio/audio_engine.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::experimental {

// The small pool on which sound files are decoded: first in, first out.
// Destroying it stops the workers after their running tasks; tasks still
// queued are dropped without running.
class AudioEngine::AudioEngineThreadPool {
public:
    explicit AudioEngineThreadPool(int threadCount);
    ~AudioEngineThreadPool();
    AudioEngineThreadPool(const AudioEngineThreadPool&) = delete;
    AudioEngineThreadPool& operator=(const AudioEngineThreadPool&) = delete;

    void addTask(std::function<void()> task);

private:
    void threadFunc();

    std::vector<std::thread> workers_;
    std::deque<std::function<void()>> taskQueue_;
    std::mutex queueMutex_;
    std::condition_variable taskCondition_;
    bool stop_ = false;
};

} // namespace engine::experimental
