/*
 * Counts decoded bytes awaiting upload and turns the count into a gate that workers sleep on, and
 * weighs each upload's estimated time against the frame's budget.
 */
#include "classes/vantor/renderer/upload_account.h"

bool UploadAccount::OverBudget(float budget, std::uint64_t bytes, std::int32_t uploadsThisFrame) const {
    const double seconds = static_cast<double>(bytes) / UploadRate();
    // At 1048576 bytes a second, 524288 bytes cost 0.5 s, so a budget of 0.4 s refuses them once
    // two uploads have gone.
    return uploadsThisFrame >= kUploadsBeyondBudget && budget - seconds < 0.0;
}

float UploadAccount::SpendBudget(float budget, std::int64_t elapsedMicroseconds) {
    constexpr double kMicrosecondsPerSecond = 1e6;
    return budget - static_cast<float>(static_cast<double>(elapsedMicroseconds) / kMicrosecondsPerSecond);
}

void UploadAccount::AddPending(std::uint64_t bytes) {
    pendingBytes_.fetch_add(bytes, std::memory_order_relaxed);
}

void UploadAccount::SubtractPending(std::uint64_t bytes) {
    std::uint64_t current = pendingBytes_.load(std::memory_order_relaxed);
    // A failed exchange reloads `current`, so the clamp to 0 is worked out again from the newest
    // count.
    while (!pendingBytes_.compare_exchange_weak(current, current > bytes ? current - bytes : 0,
                                                std::memory_order_relaxed)) {
    }
}

void UploadAccount::SetLoadingAllowed(bool allowed) {
    {
        // Storing under the mutex keeps a worker from missing the notify between testing the flag
        // and falling asleep.
        std::lock_guard lock(waitMutex_);
        loadingAllowed_.store(allowed, std::memory_order_relaxed);
    }
    if (allowed)
        waitChanged_.notify_all();
}

void UploadAccount::RecomputeLoadingAllowed(bool loadingBackgroundShown) {
    const std::uint64_t limit = loadingBackgroundShown ? kPendingLimitLoadingBytes : kPendingLimitBytes;
    SetLoadingAllowed(PendingBytes() < limit);
}

// The empty lock waits out a worker caught between its test and its sleep; make `stop` true before
// calling.
void UploadAccount::Wake() {
    { std::lock_guard lock(waitMutex_); }
    waitChanged_.notify_all();
}

void UploadAccount::ResetForTest() {
    pendingBytes_.store(0);
    frameBudgetSeconds_ = 0.0f;
    uploadRateBytesPerSecond_ = kDefaultUploadRateBytesPerSecond;
    SetLoadingAllowed(true);
}

UploadAccount& GetUploadAccount() {
    static UploadAccount account;
    return account;
}
