// The first-frame benchmark's baseline, a program of its own: a GLFW window
// of the given size and context attributes (the program's, as it reported
// them), GLEW's entry points, one clear to the program's grey and one
// presented frame, then the window closes and GLFW ends.
//
//   first_frame_raw_window width height red green blue alpha depth stencil samples

#include "bench/first_frame_report.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kArgumentCount = 10;
constexpr float kGrey = 0.38f;

int argument(char** argv, int index) {
    return std::atoi(argv[index]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != kArgumentCount) {
        std::fprintf(stderr, "usage: %s width height red green blue alpha depth stencil samples\n", argv[0]);
        return 2;
    }
    if (glfwInit() != GLFW_TRUE) {
        return 1;
    }
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, argument(argv, 3));
    glfwWindowHint(GLFW_GREEN_BITS, argument(argv, 4));
    glfwWindowHint(GLFW_BLUE_BITS, argument(argv, 5));
    glfwWindowHint(GLFW_ALPHA_BITS, argument(argv, 6));
    glfwWindowHint(GLFW_DEPTH_BITS, argument(argv, 7));
    glfwWindowHint(GLFW_STENCIL_BITS, argument(argv, 8));
    glfwWindowHint(GLFW_SAMPLES, argument(argv, 9));
    GLFWwindow* window =
        glfwCreateWindow(argument(argv, 1), argument(argv, 2), "first_frame_raw_window", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    if (glewInit() != GLEW_OK) {
        glfwTerminate();
        return 1;
    }
    glfwSwapInterval(0);
    first_frame::Report report;
    glfwGetFramebufferSize(window, &report.width, &report.height);
    glViewport(0, 0, report.width, report.height);
    glClearColor(kGrey, kGrey, kGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(window);
    report.swappedAtNs = first_frame::MonotonicNs();
    report.cpuNs = first_frame::ProcessCpuNs();
    first_frame::WriteReport(report);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
