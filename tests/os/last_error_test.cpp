#include "os/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastErrorTest, BelongsToTheThreadThatSetIt) {
    os::setLastError(EACCES);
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
    os::clearLastError();
    EXPECT_EQ(os::errorMessage(ENOENT), "No such file or directory");
    EXPECT_EQ(os::errorMessage(0), "");
}

} // namespace
