#include "tests/support/gl_fixture.h"

#include <GLFW/glfw3.h>

#include <cstdlib>

// GL test programs run without the leak check: Mesa's software renderer keeps
// memory of its drawing threads until exit. The test harness asks for this
// through the tests' environment as well; this holds also where the
// environment says otherwise.
extern "C" int __lsan_is_turned_off() {
    return 1;
}

namespace testing_support {

bool displayAvailable() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

void GlTest::SetUp() {
    TARNHOLD_REQUIRE_DISPLAY();
    ASSERT_TRUE(glfwInit()) << "GLFW could not start on this display";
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
