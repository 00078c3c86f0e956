#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

class Scheduler;

// Background work off the main thread: one queue and one worker thread per
// kind of task, so jobs of one kind run one after another in the order given
// and a slow kind never holds up another. When a job has run, its completion
// callback is posted to the main thread through the director's scheduler and
// runs during the next frame that is not paused.
class WorkerTaskPool {
public:
    enum class TaskKind : int {
        FILE_IO = 0,
        TEXTURE = 1,
        MODEL = 2,
        SPARE = 3, // nothing is queued here; it is only cleared
        OTHER = 4,
    };
    static constexpr std::size_t kTaskKindCount = 5;

    using Task = std::function<void()>;
    // Gets the parameter given with the job, untouched; the pool does not own it.
    using Completion = std::function<void(void*)>;

    // Main thread only, like destroyInstance.
    static WorkerTaskPool* getInstance();
    // Drops every pending job, lets running ones finish and joins the workers.
    static void destroyInstance();

    // Any thread. Jobs given to a stopping queue are dropped.
    void enqueue(TaskKind kind, Task task, Completion callback, void* parameter);
    // Any thread. Pending jobs of the kind go without running; a job already
    // taken by the worker still runs and still posts its completion.
    void clearTasks(TaskKind kind);

    WorkerTaskPool(const WorkerTaskPool&) = delete;
    WorkerTaskPool& operator=(const WorkerTaskPool&) = delete;

private:
    class TaskQueue {
    public:
        explicit TaskQueue(Scheduler* scheduler);
        ~TaskQueue();
        void enqueue(Task task, Completion callback, void* parameter);
        void clear();

    private:
        struct PendingCompletion {
            Completion callback;
            void* parameter;
        };
        void run();
        // The next job, or false once the queue is stopped and empty.
        bool takeNext(Task& task, PendingCompletion& completion);

        Scheduler* scheduler_;
        std::thread worker_;
        std::deque<Task> tasks_;
        std::deque<PendingCompletion> completions_;
        std::mutex mutex_;
        std::condition_variable wakeUp_;
        bool stop_ = false;
    };

    WorkerTaskPool();
    ~WorkerTaskPool();
    TaskQueue* queueOf(TaskKind kind);

    // The scheduler of the director in force when the pool was built; the
    // director's reset destroys the pool before that scheduler goes.
    Scheduler* scheduler_;
    std::array<std::unique_ptr<TaskQueue>, kTaskKindCount> queues_;
};

} // namespace engine
