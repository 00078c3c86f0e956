#pragma once

#include "engine/core/event_keyboard.h"
#include "engine/platform/gl_view.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct GLFWcursor;
struct GLFWmonitor;
struct GLFWvidmode;
struct GLFWwindow;

namespace engine {

class MonitorList;
class SurfaceSizeReader;

// The desktop GL view: the one game window with its OpenGL context, opened
// through GLFW with the GL entry points loaded through GLEW. It checks that
// the driver is good enough and turns the window's callbacks into engine
// events: mouse events (the left button also drives touch 0 inside the
// viewport), keyboard events with engine key codes, typed text and editing
// keys for the input-method dispatcher, and the window's named events.
//
// The context is made without a version hint, so Mesa and other drivers hand
// out a compatibility profile: the engine relies on luminance formats,
// automatic mipmaps, the old extension string and shaders without #version.
class GLViewImpl : public GLView {
public:
    static constexpr const char* EVENT_WINDOW_RESIZED = "glview_window_resized";
    static constexpr const char* EVENT_WINDOW_FOCUSED = "glview_window_focused";
    static constexpr const char* EVENT_WINDOW_UNFOCUSED = "glview_window_unfocused";

    // Why the window could not be made (`initErrorCode`).
    static constexpr std::int32_t kErrorNone = 0;
    static constexpr std::int32_t kErrorWindow = 1;
    static constexpr std::int32_t kErrorGLVersion = 2;
    static constexpr std::int32_t kErrorGlew = 3;
    static constexpr std::int32_t kErrorFramebuffers = 4;

    // A window of the rectangle's size (its origin is not used) times the
    // zoom, autoreleased; null when it cannot be made (the error code tells
    // why and the user has seen a message box).
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f);

    // Starts GLFW unless it runs already and becomes the callback target; no
    // window yet.
    GLViewImpl();
    // Stops GLFW, which destroys a window still open.
    ~GLViewImpl() override;

    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor);
    // A full-screen window on the chosen monitor in its current mode; false
    // when there is no monitor.
    bool initWithFullScreen(const std::string& viewName);

    void setFullscreen(const GLFWvidmode& videoMode, GLFWmonitor* monitor);
    void setWindowed(int width, int height);

    GLFWwindow* getWindow() const { return mainWindow_; }
    GLFWmonitor* getMonitor() const { return monitor_; }
    bool isMouseCaptured() const { return captured_; }
    // The last cursor position in frame units, y downwards from the top.
    Vec2 getMousePoint() const { return Vec2(mouseX_, mouseY_); }
    const std::string& getGlfwErrorText() const { return glfwErrorText_; }

    // --- GLView
    void end() override;
    bool isOpenGLReady() override { return mainWindow_ != nullptr; }
    void swapBuffers() override;
    void setImeKeyboardVisible(bool /*visible*/) override {}
    bool windowShouldClose() override;
    void pollEvents() override;
    void setFrameSize(float width, float height) override;
    void setFrameZoomFactor(float zoomFactor) override;
    float getFrameZoomFactor() const override { return frameZoomFactor_; }
    void setCursor(const std::string& filename, Vec2 hotSpot) override;
    void setDefaultCursor() override;
    void setCursorVisible(bool visible) override;
    int getHighDensityFactor() const override { return retinaFactor_; }
    void setViewPortInPoints(float x, float y, float width, float height) override;
    void setScissorInPoints(float x, float y, float width, float height) override;
    Rect getScissorRect() const override;
    void setIcon(const std::vector<std::string>& filenames) const override;
    void setIcon(const std::string& filename) const override;
    void setDefaultIcon() const override;
    std::uint64_t getWin32Window() override;

    // The view every window callback goes to; null makes them all return at
    // once (the game clears it when its main scene leaves the screen).
    static GLViewImpl* callbackTarget;
    // GLFW key number -> engine key code, rebuilt by every constructor.
    static std::unordered_map<int, EventKeyboard::KeyCode> keyCodeMap;
    // Set by the game before the view is made: a bordered window (else a
    // borderless one covering the chosen monitor), and the monitor's number.
    static bool windowBorder;
    static std::int32_t monitorIndex;
    // 0, or why the last window creation failed (kError...).
    static std::int32_t initErrorCode;

    // The monitor list and the window/frame-buffer size reader in use: the
    // system's, unless a test replaced them. The setters take null to put
    // the system's back, and return the one they replace.
    static MonitorList& monitorList();
    static SurfaceSizeReader& surfaceSizeReader();
    static MonitorList* setMonitorList(MonitorList* list);
    static SurfaceSizeReader* setSurfaceSizeReader(SurfaceSizeReader* reader);
    // Whether GLFW runs: started by the first view, stopped with it.
    static bool isGlfwInitialized() { return glfwInitialized_; }

    // The message for a driver whose GL_VERSION text reads below 1.5; empty
    // when the version is enough.
    static std::string glVersionError(const char* versionText);

private:
    friend class GLViewImplCallbacks;

    GLFWmonitor* chooseMonitor() const;
    bool createWindow(int pixelWidth, int pixelHeight);
    void installCallbacks();
    bool checkGLVersion();
    bool initGlew();
    void fail(std::int32_t code, const std::string& message, const char* title);
    void updateFrameSize();
    void resizeWindow(float width, float height);
    Vec2 cursorInDesign() const;
    bool mouseInViewport() const;
    void dispatchMouse(int kind, int button);

    // Window-library callbacks, forwarded by GLViewImplCallbacks.
    void onError(int errorId, const char* description);
    void onMouseButton(int button, int action);
    void onCursorPosition(double x, double y);
    void onScroll(double x, double y);
    void onCharacter(unsigned int codePoint);
    void onKey(int key, int action);
    void onWindowPosition();
    void onFramebufferSize(int width, int height);
    void onWindowSize(int width, int height);
    void onWindowIconify(int iconified);
    void onWindowFocus(int focused);

    bool captured_ = false;
    bool isInRetinaMonitor_ = false;
    int retinaFactor_ = 1;
    float frameZoomFactor_ = 1.0f;
    GLFWwindow* mainWindow_ = nullptr;
    GLFWmonitor* monitor_ = nullptr;
    std::string glfwErrorText_;
    float mouseX_ = 0.0f;
    float mouseY_ = 0.0f;
    GLFWcursor* cursor_ = nullptr;

    static bool glfwInitialized_;
    static MonitorList* monitorList_;
    static SurfaceSizeReader* surfaceSizeReader_;
};

// Install the game's own window callbacks on the main window and return the
// ones they replace; null, and nothing installed, without a desktop view or
// GLFW.
using WindowFocusCallback = void (*)(GLFWwindow*, int);
using WindowIconifyCallback = void (*)(GLFWwindow*, int);
using WindowCloseCallback = void (*)(GLFWwindow*);
WindowFocusCallback setWindowFocusCallback(WindowFocusCallback callback);
WindowIconifyCallback setWindowIconifyCallback(WindowIconifyCallback callback);
WindowCloseCallback setWindowCloseCallback(WindowCloseCallback callback);
// Withdraws the user's request to close a window (from inside its close
// callback): the window stays open. Nothing for null.
void withdrawWindowClose(GLFWwindow* window);
// Vertical sync for the current context: 0 off, 1 on.
void setSwapInterval(int interval);
// The interval last set on the main window's context; -1 before any (or
// without a window).
int getSwapInterval();
void setClipboardText(const std::string& text);
// The main window's title; nothing without a desktop view.
void setWindowTitle(const std::string& title);
// The main window's state and the requests the desktop may grant (main
// thread): whether it has the input focus or is iconified; asking for the
// player's attention (the task bar flashes until the window comes to the
// front); restoring it from the task bar; raising it to the front. False or
// nothing without a desktop view.
bool isWindowFocused();
bool isWindowIconified();
void requestWindowAttention();
void restoreWindow();
void focusWindow();
// The clipboard's text; empty without a desktop window or without text.
std::string getClipboardText();
// Moves the window's top-left corner to the screen point when it lies on a
// monitor; elsewhere the window stays.
void setWindowPosition(int x, int y);

} // namespace engine
