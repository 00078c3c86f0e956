#include "os/fatal_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

void writeMarker(int signalNumber) {
    const char* text = signalNumber == SIGSEGV ? "callback saw SIGSEGV\n" : "callback saw another signal\n";
    (void)!write(STDERR_FILENO, text, std::char_traits<char>::length(text));
}

[[noreturn]] void crashWithCallback() {
    // The handler in place before is the default action (not the
    // sanitizer's), so that the end shows that the signal went on to it.
    std::signal(SIGSEGV, SIG_DFL);
    os::installFatalSignalHandler(writeMarker);
    std::raise(SIGSEGV);
    _exit(0); // not reached: the signal goes on to the default action
}

TEST(FatalSignalDeathTest, CallbackRunsThenTheSignalEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crashWithCallback(), ::testing::KilledBySignal(SIGSEGV), "callback saw SIGSEGV");
}

TEST(FatalSignalTest, OneCallbackAtATimeAndRestoreRemovesIt) {
    EXPECT_TRUE(os::installFatalSignalHandler(writeMarker));
    EXPECT_FALSE(os::installFatalSignalHandler(writeMarker));
    EXPECT_TRUE(os::fatalSignalHandlerInstalled());
    os::restoreFatalSignalHandlers();
    EXPECT_FALSE(os::fatalSignalHandlerInstalled());
    EXPECT_FALSE(os::installFatalSignalHandler(nullptr));
}

TEST(CaptureStackTest, NamesTheModulesOfTheFrames) {
    std::vector<os::StackFrame> frames = os::captureStack(0);
    ASSERT_FALSE(frames.empty());
    EXPECT_FALSE(frames.front().module.empty());
}

} // namespace
