#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// What the texture and model loaders share: the decoded bytes read on the
// workers and not yet uploaded, the flag that lets the workers read more, and
// the frame's upload time budget that the client's draw step sets and the
// main-thread uploads spend. One account for the process.
class UploadAccount {
public:
    // Decoded bytes above which workers wait (64 MiB; 256 MiB while the
    // loading background is shown).
    static constexpr std::uint64_t kPendingLimitBytes = 67108864;
    static constexpr std::uint64_t kPendingLimitLoadingBytes = 268435456;
    // Upload rate until renderer start-up measures one.
    static constexpr double kDefaultUploadRateBytesPerSecond = 1048576.0;

    // Main thread: the client's draw step, once a frame.
    void SetFrameBudget(float seconds) { frameBudgetSeconds_ = seconds; }
    float FrameBudget() const { return frameBudgetSeconds_; }

    // Whether uploading `bytes` at the measured rate would overrun what is
    // left of `budget` seconds; the first uploads of a frame always go, so a
    // frame with no budget to spare still makes progress.
    static constexpr std::int32_t kUploadsBeyondBudget = 2;
    bool OverBudget(float budget, std::uint64_t bytes, std::int32_t uploadsThisFrame) const;
    // `budget` seconds less the microseconds an upload took.
    static float SpendBudget(float budget, std::int64_t elapsedMicroseconds);

    double UploadRate() const { return uploadRateBytesPerSecond_; }
    void SetUploadRate(double bytesPerSecond) { uploadRateBytesPerSecond_ = bytesPerSecond; }

    std::uint64_t PendingBytes() const { return pendingBytes_.load(std::memory_order_relaxed); }
    void AddPending(std::uint64_t bytes);
    // Never below 0: a flush may drop entries whose bytes were counted once.
    void SubtractPending(std::uint64_t bytes);

    bool LoadingAllowed() const { return loadingAllowed_.load(std::memory_order_relaxed); }
    // Written on the main thread; wakes workers waiting for room.
    void SetLoadingAllowed(bool allowed);
    // Allowed when the pending bytes are below the limit for the background.
    void RecomputeLoadingAllowed(bool loadingBackgroundShown);

    // Worker side: waits until loading is allowed or `stop` turns true. The
    // caller's `stop` is re-read whenever the account changes or Wake runs.
    template <class Predicate>
    void WaitUntilAllowed(Predicate stop) {
        std::unique_lock lock(waitMutex_);
        waitChanged_.wait(lock, [&] { return LoadingAllowed() || stop(); });
    }
    void Wake();

    // Tests start from a fresh account.
    void ResetForTest();

private:
    std::atomic<std::uint64_t> pendingBytes_{0};
    std::atomic<bool> loadingAllowed_{true};
    float frameBudgetSeconds_ = 0.0f;
    double uploadRateBytesPerSecond_ = kDefaultUploadRateBytesPerSecond;
    std::mutex waitMutex_;
    std::condition_variable waitChanged_;
};

UploadAccount& GetUploadAccount();
