/*
 * Checks the stored error number: it is kept per thread, filled from errno by recordErrno, and set
 * by file calls that fail.
 */
#include "os/last_error.h"

#include "os/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastErrorTest, BelongsToTheThreadThatSetIt) {
    os::setLastError(EACCES);
    // Starts at -1, so that the 0 seen later must have come from the new thread. The join makes
    // the value ready to read.
    int seenElsewhere = -1;
    std::thread([&] {
        seenElsewhere = os::lastError();
        os::setLastError(ENOENT);
    }).join();
    EXPECT_EQ(seenElsewhere, 0);
    EXPECT_EQ(os::lastError(), EACCES);
    os::clearLastError();
    EXPECT_EQ(os::lastError(), 0);
}

TEST(LastErrorTest, RecordsErrnoAndNamesIt) {
    errno = ENOENT;
    EXPECT_EQ(os::recordErrno(), ENOENT);
    EXPECT_EQ(os::lastError(), ENOENT);
    // With the record cleared, the message can only come from the number passed in.
    os::clearLastError();
    EXPECT_EQ(os::errorMessage(ENOENT), "No such file or directory");
    EXPECT_EQ(os::errorMessage(0), "");
}

TEST(LastErrorTest, FileCallsLeaveTheReasonOfAFailure) {
    os::clearLastError();
    EXPECT_FALSE(os::removeFile("/no/such/folder/file"));
    EXPECT_EQ(os::lastError(), ENOENT);
    EXPECT_FALSE(os::makeDirectory("/no/such/folder/sub"));
    EXPECT_EQ(os::lastError(), ENOENT);
    os::clearLastError();
    EXPECT_TRUE(os::makeDirectory("/tmp")); // already there: no failure
    EXPECT_EQ(os::lastError(), 0);
}

} // namespace
