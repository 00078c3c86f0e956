// A GL program that leaks one block on purpose, after a whole GL session
// (window, context, a draw, teardown). The harness test runs it and expects
// the leak check to report exactly that block: Mesa's own memory must not
// drown the report, and our leaks must not go unseen.
#include "tests/support/gl_fixture.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kLeakedBytes = 123;

bool runGlSession() {
    if (!testing_support::displayAvailable() || glfwInit() != GLFW_TRUE)
        return false;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(32, 32, "leak probe", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(window);
    // A real draw: the driver compiles its pipeline for it, which is where
    // its longest-lived blocks come from.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    unsigned char pixel[4] = {};
    glReadPixels(16, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glfwDestroyWindow(window);
    glfwTerminate();
    return true;
}

// Out of line, so that no live frame keeps the block's address.
[[gnu::noinline]] void leakOneBlock() {
    void* volatile block = std::malloc(kLeakedBytes);
    static_cast<char*>(block)[0] = 1;
    block = nullptr;
}

} // namespace

// Test programs open a session per test; the driver's unloading shows from
// the second session on.
constexpr int kSessions = 3;

int main() {
    for (int session = 0; session < kSessions; ++session) {
        if (!runGlSession()) {
            std::fprintf(stderr, "leak probe: no GL session\n");
            return 2;
        }
    }
    leakOneBlock();
    return 0;
}
