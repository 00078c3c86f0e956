/*
 * Captures standard output and standard error around audioLog and checks that a formatted text
 * leaves as one line on standard error, with a newline added and long texts cut.
 */
#include "engine/audio/audio_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::experimental::audioLog;

std::string logged(const std::string& text) {
    testing::internal::CaptureStderr();
    audioLog("%s", text.c_str());
    return testing::internal::GetCapturedStderr();
}

TEST(AudioLog, WritesOneLineToTheDebuggerStandIn) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    audioLog("I/AudioEngine (171): %s", "OpenAL was initialized successfully!");
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "I/AudioEngine (171): OpenAL was initialized successfully!\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(logged(""), "\n");
}

TEST(AudioLog, CutsLongTextsAfterTheFormattersLimit) {
    struct Case {
        std::size_t length, kept;
    };
    // 16380 characters pass whole and the 16381st is lost. The closing 'z' shows whether the tail
    // was kept, and the added newline explains the + 1 in the size check.
    for (Case c : {Case{16380, 16380}, Case{16381, 16380}, Case{40000, 16380}, Case{100, 100}}) {
        std::string text(c.length, 'a');
        text.back() = 'z';
        std::string out = logged(text);
        ASSERT_EQ(out.size(), c.kept + 1) << c.length;
        EXPECT_EQ(out.substr(0, c.kept), text.substr(0, c.kept)) << c.length;
        EXPECT_EQ(out.back(), '\n');
    }
}

} // namespace
