/*
 * Sends two error codes to a recording reporter and checks that each text has four hexadecimal
 * digits, 0x506 becoming 0x0506.
 */
#include "classes/vantor/renderer/frame_buffer_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FrameBufferErrorTest, AGlErrorIsShownWithItsCodeAndTitle) {
    std::vector<std::string> shown;
    r_SetFrameBufferErrorReport(
        [&](const char* title, const std::string& text) { shown.push_back(std::string(title) + "|" + text); });
    r_ReportFrameBufferError("FrameBufferShadowMap init", 0x0505);
    r_ReportFrameBufferError("FrameBuffer draw", 0x506);
    // The reporter refers to the local vector and must not outlive it.
    r_SetFrameBufferErrorReport({});
    EXPECT_EQ(shown, (std::vector<std::string>{"FrameBufferShadowMap init|OpenGL error 0x0505",
                                               "FrameBuffer draw|OpenGL error 0x0506"}));
}

} // namespace
