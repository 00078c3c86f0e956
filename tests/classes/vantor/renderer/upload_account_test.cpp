/*
 * Tests how a count of pending upload bytes decides whether loading may go on, and how a thread
 * blocked on that decision is released. Bytes are added or subtracted first, and the decision is
 * then recomputed from the count, with a higher limit while the background is shown. The waiting
 * test sets the decision directly and blocks a second thread on it.
 */
#include "classes/vantor/renderer/upload_account.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

// Generous: the waiting thread only has to be scheduled once it is woken.
constexpr std::chrono::seconds kWakeTimeout{20};

class UploadAccountTest : public ::testing::Test {
protected:
    UploadAccount account;
};

TEST_F(UploadAccountTest, LoadingIsAllowedBelowTheLimitOfTheBackgroundShown) {
    const struct {
        std::uint64_t pending;
        bool background;
        bool allowed;
    } cases[] = {
        {0, false, true},
        {UploadAccount::kPendingLimitBytes - 1, false, true},
        {UploadAccount::kPendingLimitBytes, false, false},
        {UploadAccount::kPendingLimitBytes, true, true},
        {UploadAccount::kPendingLimitLoadingBytes - 1, true, true},
        {UploadAccount::kPendingLimitLoadingBytes, true, false},
        {std::uint64_t{5} << 32, true, false}, // past 32 bits: no wrap to "room"
    };
    for (const auto& c : cases) {
        // The rows share one account and added bytes accumulate, so without the reset the third
        // row would start from the second row's limit minus one.
        account.ResetForTest();
        account.AddPending(c.pending);
        account.RecomputeLoadingAllowed(c.background);
        EXPECT_EQ(account.PendingBytes(), c.pending);
        EXPECT_EQ(account.LoadingAllowed(), c.allowed) << c.pending << (c.background ? " behind the background" : "");
    }
}

TEST_F(UploadAccountTest, PendingBytesNeverGoBelowZero) {
    account.AddPending(100);
    account.SubtractPending(40);
    EXPECT_EQ(account.PendingBytes(), 60u);
    account.SubtractPending(1000);
    EXPECT_EQ(account.PendingBytes(), 0u);
}

TEST_F(UploadAccountTest, AWaitingWorkerWakesWhenRoomIsMadeOrItIsToldToStop) {
    account.SetLoadingAllowed(false);
    // The worker may reach its wait before or after the next line allows loading; both orders must
    // end with it returning.
    auto worker = std::async(std::launch::async, [this] { account.WaitUntilAllowed([] { return false; }); });
    account.SetLoadingAllowed(true);
    EXPECT_EQ(worker.wait_for(kWakeTimeout), std::future_status::ready);

    account.SetLoadingAllowed(false);
    std::atomic<bool> stop{false};
    auto stopped =
        std::async(std::launch::async, [this, &stop] { account.WaitUntilAllowed([&] { return stop.load(); }); });
    stop = true;
    // The flag is stored before the wake, so the woken worker rereads its condition and finds it
    // true. Loading stays disallowed, so the stop condition alone ends this wait.
    account.Wake();
    EXPECT_EQ(stopped.wait_for(kWakeTimeout), std::future_status::ready);
    EXPECT_FALSE(account.LoadingAllowed());
}

} // namespace
