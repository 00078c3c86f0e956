#include "tests/support/gl_fixture.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// GL test programs never unload a shared library. Mesa unloads its driver
// when the display closes, leaving blocks it still owns; once unloaded,
// nothing points at them any more and the leak check blamed an unknown module.
// Kept loaded, the driver's own data still reaches them, so the leak check
// stays on for GL programs and reports only leaks of ours. Defined here, in
// the program, this replaces the C library's dlclose for every library.
extern "C" int dlclose(void*) {
    return 0;
}

namespace testing_support {

namespace {

// GLFW's own account of its last failure, for the assertion messages.
std::string lastGlfwError;

void recordGlfwError(int code, const char* description) {
    lastGlfwError = std::to_string(code) + ": " + (description != nullptr ? description : "");
}

// An Xvfb started without -noreset regenerates itself whenever its last
// client has gone and refuses connections meanwhile; scripts/test passes
// -noreset, and a plain xvfb-run gets a few more attempts here.
constexpr int kGlfwInitAttempts = 5;
constexpr auto kGlfwInitRetryPause = std::chrono::milliseconds(100);

bool startGlfw() {
    for (int attempt = 1; attempt < kGlfwInitAttempts; ++attempt) {
        if (glfwInit() == GLFW_TRUE) {
            return true;
        }
        std::this_thread::sleep_for(kGlfwInitRetryPause);
    }
    return glfwInit() == GLFW_TRUE;
}

} // namespace

bool displayAvailable() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

void GlTest::SetUp() {
    TARNHOLD_REQUIRE_DISPLAY();
    glfwSetErrorCallback(recordGlfwError);
    ASSERT_TRUE(startGlfw()) << "GLFW could not start on this display (" << lastGlfwError << ")";
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(kWidth, kHeight, "gl test", nullptr, nullptr);
    ASSERT_NE(window, nullptr) << "no GL window: is Mesa's software renderer installed?";
    glfwMakeContextCurrent(window);
}

void GlTest::TearDown() {
    if (window != nullptr) {
        glfwDestroyWindow(window);
        window = nullptr;
    }
    glfwTerminate();
}

std::array<std::uint8_t, 4> GlTest::readPixel(int x, int y) const {
    std::array<std::uint8_t, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

} // namespace testing_support
