#include "bench/support/bench_gl_context.h"

#include "engine/frame/director.h"
#include "tests/support/fake_gl_view.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

namespace bench_support {

bool GlContext::open(const char* programName, int width, int height) {
    glfwStarted_ = glfwInit() == GLFW_TRUE;
    if (glfwStarted_) {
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
    view_ = testing_support::FakeGLView::create(static_cast<float>(width_), static_cast<float>(height_));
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
    if (glfwStarted_) {
        glfwTerminate();
    }
}

} // namespace bench_support
