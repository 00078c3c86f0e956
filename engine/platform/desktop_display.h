#pragma once

#include <vector>

struct GLFWmonitor;
struct GLFWwindow;

namespace engine {

// A monitor's current video mode, in screen pixels.
struct MonitorMode {
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

// The monitors as the desktop view sees them. One seam, so that the branches
// for a second monitor can be tested on a machine with one screen; the
// system's list asks GLFW.
class MonitorList {
public:
    virtual ~MonitorList() = default;

    virtual GLFWmonitor* primary() = 0;
    // Every connected monitor, the primary one first.
    virtual std::vector<GLFWmonitor*> all() = 0;
    // The monitor's top-left corner on the virtual screen.
    virtual void position(GLFWmonitor* monitor, int* x, int* y) = 0;
    // False when the monitor's mode cannot be read.
    virtual bool currentMode(GLFWmonitor* monitor, MonitorMode* mode) = 0;

    // The list that asks GLFW.
    static MonitorList& system();
};

// A window's size in screen coordinates and its frame buffer's size in GL
// pixels; on a double-density monitor the second is twice the first.
struct SurfaceSizes {
    int windowWidth = 0;
    int windowHeight = 0;
    int framebufferWidth = 0;
    int framebufferHeight = 0;
};

// Reads the window and frame-buffer size pair. One seam, so that the
// double-density branches can be tested on a screen that has none; the
// system's reader asks GLFW.
class SurfaceSizeReader {
public:
    virtual ~SurfaceSizeReader() = default;

    virtual SurfaceSizes read(GLFWwindow* window) = 0;

    // The reader that asks GLFW.
    static SurfaceSizeReader& system();
};

} // namespace engine
