/*
 * Checks that a target to open reaches xdg-open as one argument, that a missing opener is reported
 * as failure, and that an installed handler takes the opener's place. The fixture puts a fake
 * xdg-open in front of PATH, and the fake answers through a FIFO that the test reads. PATH and the
 * handler are state of the whole process, so each test puts them back.
 */
#include "os/shell.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kReplyTimeoutMs = 10000;

// Puts a fake xdg-open first on PATH for the life of the fixture; the fake
// writes each argument it receives on its own line into a FIFO that the test
// reads with a bounded wait.
class FakeOpenerTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        fifo = temp.file("arguments");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + fifo + "'\n";
        std::string opener = temp.write("xdg-open", script);
        ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", (temp.path() + ":" + savedPath).c_str(), 1);
        // Opened before the fake runs: without O_NONBLOCK this call would wait for a writer, and
        // without a reader the fake would block on opening the FIFO.
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
    }

    void TearDown() override {
        if (reader >= 0) {
            close(reader);
        }
        setenv("PATH", savedPath.c_str(), 1);
    }

    // Everything the fake wrote, once it has closed the FIFO; empty on time-out.
    std::string readReply() {
        std::string reply;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd waiter{reader, POLLIN, 0};
            if (poll(&waiter, 1, kReplyTimeoutMs) <= 0) {
                break;
            }
            char buffer[256];
            ssize_t got = read(reader, buffer, sizeof buffer);
            // The reply may come in pieces, so they are joined until read gives 0, the sign that
            // the writer has closed. EAGAIN only means nothing is there yet, and the loop goes on
            // until the deadline.
            if (got > 0) {
                reply.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EAGAIN) {
                break;
            }
        }
        return reply;
    }

    std::string fifo;
    std::string savedPath;
    // Stays -1 until the FIFO is open, which tells TearDown whether there is something to close.
    int reader = -1;
};

TEST_F(FakeOpenerTest, TargetReachesTheOpenerAsOneUntouchedArgument) {
    // Holds blanks, quotes and command forms that a shell would split or run. The fake ends each
    // argument with a line feed, so a split target would show up as extra lines.
    const std::string target = "https://example.org/a b;touch pwned$(id)`x`'q\"";
    ASSERT_TRUE(os::openWithDesktop(target));
    EXPECT_EQ(readReply(), target + "\n");
}

TEST(ShellTest, NoOpenerOnThePathIsAFailure) {
    const char* path = std::getenv("PATH");
    std::string savedPath = path ? path : "";
    setenv("PATH", "/nonexistent-tarnhold-folder", 1);
    bool opened = os::openWithDesktop("https://example.org/");
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_FALSE(opened);
}

TEST(ShellTest, InstalledHandlerReceivesTheTargetInsteadOfTheDesktop) {
    std::vector<std::string> seen;
    os::setShellOpenHandler([&seen](const std::string& target) {
        seen.push_back(target);
        // False is passed back as the result of the open call, which shows that the handler's own
        // answer counts.
        return false;
    });
    EXPECT_FALSE(os::openWithDesktop("https://example.org/"));
    // The handler refers to the local vector, so it must be taken out before the test ends.
    os::setShellOpenHandler(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"https://example.org/"});
}

} // namespace
