/*
 * Runs jobs on one worker thread per task kind and hands their completions to the scheduler for
 * the main thread. A job enters through enqueue, waits in its kind's queue, is taken by takeNext
 * and executed in run without the queue's lock held. Jobs and completions sit in two parallel
 * deques under one mutex, so both must always change together. The pool retains the scheduler
 * until the workers have been joined.
 */
#include "engine/core/worker_task_pool.h"

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"

#include <utility>

namespace engine {

namespace {
WorkerTaskPool* poolInstance = nullptr;
} // namespace

// --- TaskQueue -------------------------------------------------------------

WorkerTaskPool::TaskQueue::TaskQueue(Scheduler* scheduler) : scheduler_(scheduler) {
    // Started in the body, not in the initialiser list: worker_ is declared before the mutex and
    // the condition variable, which the thread uses at once.
    worker_ = std::thread([this] { run(); });
}

WorkerTaskPool::TaskQueue::~TaskQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        stop_ = true;
        tasks_.clear();
        completions_.clear();
    }
    wakeUp_.notify_all();
    // Waits for a job in progress, whose completion is still posted.
    worker_.join();
}

void WorkerTaskPool::TaskQueue::enqueue(Task task, Completion callback, void* parameter) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
            return;
        }
        tasks_.push_back(std::move(task));
        completions_.push_back({std::move(callback), parameter});
    }
    wakeUp_.notify_one();
}

void WorkerTaskPool::TaskQueue::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.clear();
    completions_.clear();
}

bool WorkerTaskPool::TaskQueue::takeNext(Task& task, PendingCompletion& completion) {
    std::unique_lock<std::mutex> lock(mutex_);
    wakeUp_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
    // Past the wait, an empty queue can only mean that stop_ is set.
    if (tasks_.empty()) {
        return false;
    }
    task = std::move(tasks_.front());
    tasks_.pop_front();
    completion = std::move(completions_.front());
    completions_.pop_front();
    return true;
}

void WorkerTaskPool::TaskQueue::run() {
    Task task;
    PendingCompletion completion;
    while (takeNext(task, completion)) {
        // An empty task is allowed; its completion is posted all the same.
        if (task) {
            task();
        }
        // The job goes before its completion is posted: whatever the two
        // share (a texture's load request) is then let go last on the main
        // thread, never here after the completion already ran.
        task = nullptr;
        scheduler_->postToMainThread([callback = std::move(completion.callback), parameter = completion.parameter] {
            if (callback) {
                callback(parameter);
            }
        });
    }
}

// --- WorkerTaskPool --------------------------------------------------------

WorkerTaskPool::WorkerTaskPool() : scheduler_(Director::getInstance()->getScheduler()) {
    scheduler_->retain();
    for (std::unique_ptr<TaskQueue>& queue : queues_) {
        queue = std::make_unique<TaskQueue>(scheduler_);
    }
}

WorkerTaskPool::~WorkerTaskPool() {
    // Each reset joins a worker, so no thread can still post when the scheduler is released below.
    for (std::unique_ptr<TaskQueue>& queue : queues_) {
        queue.reset();
    }
    scheduler_->release();
}

WorkerTaskPool* WorkerTaskPool::getInstance() {
    if (poolInstance == nullptr) {
        poolInstance = new WorkerTaskPool();
    }
    return poolInstance;
}

void WorkerTaskPool::destroyInstance() {
    delete poolInstance;
    poolInstance = nullptr;
}

WorkerTaskPool::TaskQueue* WorkerTaskPool::queueOf(TaskKind kind) {
    // A negative kind turns into a huge unsigned index, so one comparison rejects both ends.
    std::size_t index = static_cast<std::size_t>(kind);
    if (index >= kTaskKindCount) {
        log("WorkerTaskPool: no task kind %d", static_cast<int>(kind));
        return nullptr;
    }
    return queues_[index].get();
}

void WorkerTaskPool::enqueue(TaskKind kind, Task task, Completion callback, void* parameter) {
    if (TaskQueue* queue = queueOf(kind)) {
        queue->enqueue(std::move(task), std::move(callback), parameter);
    }
}

void WorkerTaskPool::clearTasks(TaskKind kind) {
    if (TaskQueue* queue = queueOf(kind)) {
        queue->clear();
    }
}

} // namespace engine
