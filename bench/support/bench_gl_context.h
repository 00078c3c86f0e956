#pragma once

struct GLFWwindow;

namespace view_fixtures {
class FakeGLView;
}

namespace bench_support {

// A hidden GLFW window with a current compatibility context and GLEW's entry
// points loaded, for the benchmarks that draw or make GL textures; the X
// display stays open from the first context to the program's end. With
// attachDirector the director gets a view of the window's size, so that its
// renderer makes its GL objects; the director is ended before the window
// closes.
class GlContext {
public:
    GlContext() = default;
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // False, with a line on the error output naming the program, when no
    // context can be made (no X display: run under xvfb-run).
    bool open(const char* programName, int width, int height);
    void attachDirector();

private:
    GLFWwindow* window_ = nullptr;
    view_fixtures::FakeGLView* view_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

} // namespace bench_support
