// Linked into the benchmark's build of the program's entry (app/main.cpp)
// and nowhere else: it stands in front of GLFW's buffer swap, so that the
// program, unchanged, reports its first presented frame to the benchmark and
// then closes its window as a user would, tearing down as it always does.

#include "bench/first_frame_report.h"
#include "engine/platform/gl_view.h"

#include <GLFW/glfw3.h>
#include <dlfcn.h>

namespace {

using SwapBuffersFunction = void (*)(GLFWwindow*);

SwapBuffersFunction librarySwapBuffers() {
    static const auto function = reinterpret_cast<SwapBuffersFunction>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    return function;
}

void reportFirstFrame(GLFWwindow* window) {
    first_frame::Report report;
    report.swappedAtNs = first_frame::MonotonicNs();
    report.cpuNs = first_frame::ProcessCpuNs();
    glfwGetFramebufferSize(window, &report.width, &report.height);
    const engine::GLContextAttrs& attrs = engine::GLView::glContextAttrs;
    report.redBits = attrs.redBits;
    report.greenBits = attrs.greenBits;
    report.blueBits = attrs.blueBits;
    report.alphaBits = attrs.alphaBits;
    report.depthBits = attrs.depthBits;
    report.stencilBits = attrs.stencilBits;
    report.samples = attrs.multisamplingCount;
    first_frame::WriteReport(report);
}

} // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    static bool presented = false;
    librarySwapBuffers()(window);
    if (!presented) {
        presented = true;
        reportFirstFrame(window);
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
}
