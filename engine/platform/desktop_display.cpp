/*
 * Answers the monitor and surface-size interfaces by forwarding each call to GLFW, keeping no
 * state of its own. GLFW must be initialised before the calls can give real answers.
 */
#include "engine/platform/desktop_display.h"

#include <GLFW/glfw3.h>

namespace engine {

namespace {

class GlfwMonitorList : public MonitorList {
public:
    GLFWmonitor* primary() override { return glfwGetPrimaryMonitor(); }

    std::vector<GLFWmonitor*> all() override {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        if (monitors == nullptr || count <= 0) {
            return {};
        }
        // The array belongs to GLFW and may go when monitors change, so the handles are copied
        // out.
        return std::vector<GLFWmonitor*>(monitors, monitors + count);
    }

    void position(GLFWmonitor* monitor, int* x, int* y) override { glfwGetMonitorPos(monitor, x, y); }

    bool currentMode(GLFWmonitor* monitor, MonitorMode* mode) override {
        const GLFWvidmode* video = glfwGetVideoMode(monitor);
        // GLFW returns null on an error; the caller's mode then stays as it was.
        if (video == nullptr) {
            return false;
        }
        *mode = MonitorMode{video->width, video->height, video->refreshRate};
        return true;
    }
};

class GlfwSurfaceSizeReader : public SurfaceSizeReader {
public:
    SurfaceSizes read(GLFWwindow* window) override {
        SurfaceSizes sizes;
        glfwGetWindowSize(window, &sizes.windowWidth, &sizes.windowHeight);
        glfwGetFramebufferSize(window, &sizes.framebufferWidth, &sizes.framebufferHeight);
        return sizes;
    }
};

} // namespace

MonitorList& MonitorList::system() {
    // Built on the first call and shared by every later caller, who must not delete it.
    static GlfwMonitorList list;
    return list;
}

SurfaceSizeReader& SurfaceSizeReader::system() {
    static GlfwSurfaceSizeReader reader;
    return reader;
}

} // namespace engine
