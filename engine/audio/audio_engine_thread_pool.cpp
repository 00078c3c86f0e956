#include "engine/audio/audio_engine_thread_pool.h"

namespace engine::experimental {

AudioEngine::AudioEngineThreadPool::AudioEngineThreadPool(int threadCount) {
    workers_.reserve(static_cast<std::size_t>(threadCount));
    for (int i = 0; i < threadCount; ++i) {
        workers_.emplace_back(&AudioEngineThreadPool::threadFunc, this);
    }
}

AudioEngine::AudioEngineThreadPool::~AudioEngineThreadPool() {
    // Queued tasks never run once the pool is going; they are let go before
    // the workers are joined, so what they hold is released without waiting
    // for a task that is still running.
    decltype(taskQueue_) unrun;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stop_ = true;
        unrun.swap(taskQueue_);
        taskCondition_.notify_all();
    }
    unrun.clear();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void AudioEngine::AudioEngineThreadPool::addTask(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    taskQueue_.push_back(std::move(task));
    taskCondition_.notify_one();
}

void AudioEngine::AudioEngineThreadPool::threadFunc() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    while (!stop_) {
        if (taskQueue_.empty()) {
            taskCondition_.wait(lock);
            continue;
        }
        std::function<void()> task = std::move(taskQueue_.front());
        taskQueue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

} // namespace engine::experimental
