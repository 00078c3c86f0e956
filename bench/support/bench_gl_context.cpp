#include "bench/support/bench_gl_context.h"

#include "engine/frame/director.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace bench_support {

namespace {

// GLFW holds the X display from glfwInit to glfwTerminate. One display for
// the whole program: an X server that resets when its last client leaves
// (xvfb-run's default) could be resetting, and refuse the next benchmark's
// window, if each context opened and closed a display of its own.
bool startGlfwOnce() {
    static const bool started = [] {
        if (glfwInit() != GLFW_TRUE) {
            return false;
        }
        std::atexit(glfwTerminate);
        return true;
    }();
    return started;
}

} // namespace

bool GlContext::open(const char* programName, int width, int height) {
    if (startGlfwOnce()) {
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(width, height, programName, nullptr, nullptr);
    }
    if (window_ != nullptr) {
        glfwMakeContextCurrent(window_);
    }
    if (window_ == nullptr || glewInit() != GLEW_OK) {
        std::fprintf(stderr, "%s: no GL context (run under xvfb-run)\n", programName);
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void GlContext::attachDirector() {
    view_ = view_fixtures::FakeGLView::create(static_cast<float>(width_), static_cast<float>(height_));
    engine::Director::getInstance()->setGLView(view_);
}

GlContext::~GlContext() {
    if (view_ != nullptr) {
        if (engine::Director* director = engine::Director::getInstanceIfExists()) {
            director->end();
            director->mainLoop();
        }
        view_->release();
    }
    if (window_ != nullptr) {
        glfwDestroyWindow(window_);
    }
}

} // namespace bench_support
