// The desktop GL view. Sections: construction and window creation; the GL
// driver checks; frame size and zoom; the window callbacks and their
// handlers; cursor and icon; full screen; the free window functions.

#include "engine/platform/gl_view_impl.h"

#include "engine/core/event_bus.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/event_mouse.h"
#include "engine/core/ime_dispatcher.h"
#include "engine/core/log.h"
#include "engine/core/string_utils.h"
#include "engine/frame/director.h"
#include "engine/platform/application.h"
#include "engine/platform/desktop_display.h"
#include "engine/platform/desktop_key_table.h"
#include "engine/platform/message_box.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace engine {

// Puts the engine's view on one GLFW window with an OpenGL context, created windowed, borderless
// or full screen. GLFW events arrive through plain static functions that hand them to the single
// callback target, which turns them into engine touches, mouse, keyboard and text events. Three
// sizes are kept in step: the frame in points, the window at frame times zoom, and the GL pixels,
// which double on a double-density monitor. A resize runs through the frame size, then the design
// mapping, then the director. The free functions at the end reach the window through the
// director's current view.
GLViewImpl* GLViewImpl::callbackTarget = nullptr;
// Maps GLFW key numbers to engine key codes. It is shared by all views and rebuilt from the key
// table by each constructor.
std::unordered_map<int, EventKeyboard::KeyCode> GLViewImpl::keyCodeMap;
// Read when the window is created: with false, and no full-screen monitor chosen, initWithRect
// makes an undecorated window covering the chosen monitor.
bool GLViewImpl::windowBorder = true;
// Index into the monitor list for borderless and full-screen windows; an index outside the list
// falls back to the primary monitor.
std::int32_t GLViewImpl::monitorIndex = 0;
// Static, so the reason for a failed creation can still be read after createWithRect has released
// the view and returned null.
std::int32_t GLViewImpl::initErrorCode = GLViewImpl::kErrorNone;
bool GLViewImpl::glfwInitialized_ = false;
// Null means the system's own list; setMonitorList puts another in its place.
MonitorList* GLViewImpl::monitorList_ = nullptr;
SurfaceSizeReader* GLViewImpl::surfaceSizeReader_ = nullptr;

namespace {

// About 1.2e-7, used as an absolute tolerance. Neighbouring floats from 1 upwards are at least
// that far apart, so for such values nearlyEqual amounts to exact equality; it leaves slack only
// for smaller ones.
constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
constexpr double kLowestGLVersion = 1.5;
// The version message is formatted into a buffer of this many bytes.
constexpr std::size_t kVersionMessageBytes = 256;
constexpr std::size_t kKeyMapBuckets = 8;
// The double-density monitor has this many GL pixels per window pixel.
constexpr int kDoubleDensity = 2;

constexpr const char* kWindowErrorTitle = "Error launch application";
constexpr const char* kGLErrorTitle = "OpenGL error";

// The editing keys the input-method delegate receives on press and repeat,
// besides backspace; 36 and 46 are key-pad codes no desktop key produces.
constexpr EventKeyboard::KeyCode kControlKeys[] = {
    EventKeyboard::KeyCode::KEY_ESCAPE,     EventKeyboard::KeyCode::KEY_HOME,
    EventKeyboard::KeyCode::KEY_DELETE,     EventKeyboard::KeyCode::KEY_END,
    EventKeyboard::KeyCode::KEY_LEFT_ARROW, EventKeyboard::KeyCode::KEY_RIGHT_ARROW,
    EventKeyboard::KeyCode::KEY_KP_HOME,    EventKeyboard::KeyCode::KEY_KP_DELETE,
};

// Private-use characters some platforms send for their function and arrow
// keys; they are never text.
constexpr unsigned int kDroppedCodePoints[] = {0xF700, 0xF701, 0xF702, 0xF703, 0xF728,
                                               0xF729, 0xF72B, 0xF72C, 0xF72D, 0xF739};

constexpr unsigned int kLastCodePoint = 0x10FFFF;
constexpr unsigned int kFirstSurrogate = 0xD800;
constexpr unsigned int kLastSurrogate = 0xDFFF;

bool nearlyEqual(float a, float b) {
    return std::abs(a - b) < kEpsilon;
}

// UTF-8 of one code point; 0 bytes for a surrogate or a value beyond Unicode.
std::size_t encodeUtf8(unsigned int codePoint, char* out) {
    // The ranges are tested in ascending order, so each branch need only check its upper limit.
    // ASCII passes through as one byte.
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        // The lead byte carries the top five bits and the next byte the low six: U+00E9 gives C3
        // A9.
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    // Surrogates lie inside the three-byte range, so they must be turned away before that branch
    // would encode them.
    if (codePoint >= kFirstSurrogate && codePoint <= kLastSurrogate) {
        return 0;
    }
    if (codePoint < 0x10000) {
        // Four bits, then six, then six: U+20AC gives E2 82 AC.
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    if (codePoint <= kLastCodePoint) {
        // Three bits, then three groups of six: U+1F600 gives F0 9F 98 80.
        out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 4;
    }
    return 0;
}

// Mouse and keyboard events leave through the director's event bus. Callers pass events that live
// on their own stack, so a listener must not keep the pointer after it returns.
void dispatchEvent(Event* event) {
    Director::getInstance()->getEventBus()->dispatchEvent(event);
}

} // namespace

// The window library calls plain functions; each forwards to the callback
// target and does nothing without one.
class GLViewImplCallbacks {
public:
    // GLFW passes no window with an error, and errors can come before a window exists, so the view
    // is found through the static target.
    static void onError(int errorId, const char* description) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onError(errorId, description);
        }
    }
    static void onMouseButton(GLFWwindow* /*window*/, int button, int action, int /*modifiers*/) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onMouseButton(button, action);
        }
    }
    static void onCursorPosition(GLFWwindow* /*window*/, double x, double y) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onCursorPosition(x, y);
        }
    }
    static void onScroll(GLFWwindow* /*window*/, double x, double y) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onScroll(x, y);
        }
    }
    static void onCharacter(GLFWwindow* /*window*/, unsigned int codePoint) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onCharacter(codePoint);
        }
    }
    static void onKey(GLFWwindow* /*window*/, int key, int /*scanCode*/, int action, int /*modifiers*/) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onKey(key, action);
        }
    }
    static void onWindowPosition(GLFWwindow* /*window*/, int /*x*/, int /*y*/) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onWindowPosition();
        }
    }
    static void onFramebufferSize(GLFWwindow* /*window*/, int width, int height) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onFramebufferSize(width, height);
        }
    }
    static void onWindowSize(GLFWwindow* /*window*/, int width, int height) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onWindowSize(width, height);
        }
    }
    static void onWindowIconify(GLFWwindow* /*window*/, int iconified) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onWindowIconify(iconified);
        }
    }
    static void onWindowFocus(GLFWwindow* /*window*/, int focused) {
        if (GLViewImpl::callbackTarget != nullptr) {
            GLViewImpl::callbackTarget->onWindowFocus(focused);
        }
    }
};

// --- Construction and window creation --------------------------------------

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor) {
    // When initialisation fails, release gives up the new view's reference and the caller gets
    // null, with the reason in initErrorCode. On success the view is autoreleased, so a caller
    // that wants to keep it must retain it.
    auto* view = new GLViewImpl();
    if (!view->initWithRect(viewName, rect, frameZoomFactor)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

GLViewImpl::GLViewImpl() {
    viewName_ = "engine";
    // Clearing first drops whatever onKey has added for unlisted keys during an earlier view's
    // life.
    keyCodeMap.clear();
    keyCodeMap.rehash(kKeyMapBuckets);
    for (const DesktopKeyRow& row : desktopKeyTable()) {
        keyCodeMap[row.glfwKey] = row.keyCode;
    }
    // The newest view takes over the callbacks. This and the error callback are set before
    // glfwInit so that an error during initialisation already reaches onError and is kept for the
    // window-creation message.
    callbackTarget = this;
    glfwSetErrorCallback(GLViewImplCallbacks::onError);
    // The flag is static, so a second view does not initialise GLFW again; after a failed attempt
    // it stays false and the next view tries once more.
    if (!glfwInitialized_) {
        glfwInitialized_ = glfwInit() == GLFW_TRUE;
    }
}

GLViewImpl::~GLViewImpl() {
    // Only this view's own registration: a newer view keeps the callbacks.
    if (callbackTarget == this) {
        callbackTarget = nullptr;
    }
    if (glfwInitialized_) {
        // glfwTerminate also destroys the windows and cursors that are left, which is why none is
        // destroyed singly here. Clearing the flag makes the next view initialise GLFW again and
        // the free window functions do nothing.
        glfwTerminate();
        glfwInitialized_ = false;
    }
}

GLFWmonitor* GLViewImpl::chooseMonitor() const {
    MonitorList& list = monitorList();
    std::vector<GLFWmonitor*> all = list.all();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. A null entry also falls through to the primary monitor, which may itself be null when
    // there is none.
    if (monitorIndex >= 0 && static_cast<std::size_t>(monitorIndex) < all.size() && all[monitorIndex] != nullptr) {
        return all[monitorIndex];
    }
    return list.primary();
}

// Of the rectangle only the size is used, in frame units. The order of steps matters: hints, then
// the window, then its context, then the callbacks and frame size, and last the GL checks, which
// need a current context. A false return leaves the cleaning up to the caller's release.
bool GLViewImpl::initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor) {
    initErrorCode = kErrorNone;
    setViewName(viewName);
    frameZoomFactor_ = frameZoomFactor;

    // Window hints are global GLFW state read by glfwCreateWindow, so all of them must be set
    // before createWindow runs.
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, glContextAttrs.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, glContextAttrs.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, glContextAttrs.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, glContextAttrs.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, glContextAttrs.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, glContextAttrs.stencilBits);
    glfwWindowHint(GLFW_SAMPLES, glContextAttrs.multisamplingCount);

    // A borderless window covers the whole chosen monitor.
    Size size = rect.size;
    GLFWmonitor* borderlessOn = nullptr;
    int monitorX = 0;
    int monitorY = 0;
    // A monitor_ already set means full screen, where GLFW covers the monitor by itself. If the
    // monitor's mode cannot be read, the window keeps its border and the size from the rectangle.
    if (!windowBorder && monitor_ == nullptr) {
        GLFWmonitor* chosen = chooseMonitor();
        MonitorMode mode;
        if (chosen != nullptr && monitorList().currentMode(chosen, &mode)) {
            borderlessOn = chosen;
            monitorList().position(chosen, &monitorX, &monitorY);
            glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
            glfwWindowHint(GLFW_MAXIMIZED, GLFW_TRUE);
            size = Size(static_cast<float>(mode.width), static_cast<float>(mode.height));
        }
    }

    // Frame units become window pixels, with the fraction cut off: 960 x 640 at zoom 1.5 asks for
    // 1440 x 960.
    int pixelWidth = static_cast<int>(size.width * frameZoomFactor_);
    int pixelHeight = static_cast<int>(size.height * frameZoomFactor_);
    if (!createWindow(pixelWidth, pixelHeight)) {
        return false;
    }
    // The monitor's position is in desktop coordinates, so a second monitor to the right of a
    // 1920-wide one typically starts at x = 1920. Away from the primary monitor the size is asked
    // for again after the move.
    if (borderlessOn != nullptr) {
        glfwSetWindowPos(mainWindow_, monitorX, monitorY);
        if (borderlessOn != monitorList().primary()) {
            glfwSetWindowSize(mainWindow_, pixelWidth, pixelHeight);
        }
    }

    // The window system may not give the size asked for.
    int realWidth = 0;
    int realHeight = 0;
    glfwGetWindowSize(mainWindow_, &realWidth, &realHeight);
    // Converted back only where the window differs from the request, because the cut-off fraction
    // would otherwise leak into the frame: 101 at zoom 1.5 asks for 151 pixels, and 151 / 1.5 is
    // 100.67, not 101.
    if (realWidth != pixelWidth) {
        size.width = static_cast<float>(realWidth) / frameZoomFactor_;
    }
    if (realHeight != pixelHeight) {
        size.height = static_cast<float>(realHeight) / frameZoomFactor_;
    }

    // The version check, GLEW and the GL calls below all work on the current context. The
    // callbacks go in before setFrameSize because that call may resize the window, and the
    // resulting events should reach the view.
    glfwMakeContextCurrent(mainWindow_);
    installCallbacks();
    setFrameSize(size.width, size.height);

    // The version is tested first, so glewInit does not run on a driver that is too old.
    if (!checkGLVersion() || !initGlew()) {
        return false;
    }
    // Lets vertex shaders set the size of points through gl_PointSize. Multisampling is on by
    // default in OpenGL, so it is switched off explicitly, even when samples were requested
    // through the hints.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_MULTISAMPLE);
    return true;
}

bool GLViewImpl::createWindow(int pixelWidth, int pixelHeight) {
    // A non-null monitor_ makes this a full-screen window on that monitor; null makes an ordinary
    // one. The last argument means that no GL objects are shared with another context.
    mainWindow_ = glfwCreateWindow(pixelWidth, pixelHeight, viewName_.c_str(), monitor_, nullptr);
    if (mainWindow_ != nullptr) {
        return true;
    }
    std::string message = "Can't create window";
    // While there is no window, onError appends, so this text holds each GLFW error reported since
    // the view was constructed, including those from glfwInit.
    if (!glfwErrorText_.empty()) {
        message += "\nMore info: \n";
        message += glfwErrorText_;
    }
    fail(kErrorWindow, message, kWindowErrorTitle);
    return false;
}

// GLFW keeps one callback of each kind per window. No close callback is installed here: the run
// loop learns of a close request from windowShouldClose.
void GLViewImpl::installCallbacks() {
    glfwSetMouseButtonCallback(mainWindow_, GLViewImplCallbacks::onMouseButton);
    glfwSetCursorPosCallback(mainWindow_, GLViewImplCallbacks::onCursorPosition);
    glfwSetScrollCallback(mainWindow_, GLViewImplCallbacks::onScroll);
    glfwSetCharCallback(mainWindow_, GLViewImplCallbacks::onCharacter);
    glfwSetKeyCallback(mainWindow_, GLViewImplCallbacks::onKey);
    glfwSetWindowPosCallback(mainWindow_, GLViewImplCallbacks::onWindowPosition);
    glfwSetFramebufferSizeCallback(mainWindow_, GLViewImplCallbacks::onFramebufferSize);
    glfwSetWindowSizeCallback(mainWindow_, GLViewImplCallbacks::onWindowSize);
    glfwSetWindowIconifyCallback(mainWindow_, GLViewImplCallbacks::onWindowIconify);
    glfwSetWindowFocusCallback(mainWindow_, GLViewImplCallbacks::onWindowFocus);
}

bool GLViewImpl::initWithFullScreen(const std::string& viewName) {
    GLFWmonitor* chosen = chooseMonitor();
    if (chosen == nullptr) {
        return false;
    }
    constexpr MonitorMode kFallbackMode{1280, 720, 0};
    MonitorMode mode;
    if (!monitorList().currentMode(chosen, &mode)) {
        mode = kFallbackMode;
    }
    // Must be set before initWithRect: it makes that method skip the borderless branch and makes
    // createWindow open the window full screen. The zoom is 1, so the frame equals the monitor's
    // mode, or 1280 x 720 when the mode cannot be read.
    monitor_ = chosen;
    return initWithRect(viewName, Rect(0.0f, 0.0f, static_cast<float>(mode.width), static_cast<float>(mode.height)),
                        1.0f);
}

void GLViewImpl::fail(std::int32_t code, const std::string& message, const char* title) {
    showMessageBox(message.c_str(), title);
    initErrorCode = code;
}

// --- GL driver checks ------------------------------------------------------

std::string GLViewImpl::glVersionError(const char* versionText) {
    // glGetString returns null on an error; the empty string keeps null away from both the number
    // parser and the %s below.
    const char* text = versionText != nullptr ? versionText : "";
    if (atofTruncated(text) >= kLowestGLVersion) {
        return {};
    }
    char message[kVersionMessageBytes];
    // snprintf cuts the text to the buffer and still ends it with a zero, however long the
    // driver's version string is.
    std::snprintf(message, sizeof message,
                  "OpenGL 1.5 or higher is required (your version is %s). Please upgrade the driver of your video "
                  "card.",
                  text);
    return message;
}

bool GLViewImpl::checkGLVersion() {
    // An empty result means the version is high enough; anything else is the finished message for
    // the user.
    std::string problem = glVersionError(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    if (problem.empty()) {
        return true;
    }
    fail(kErrorGLVersion, problem, "OpenGL version too old");
    return false;
}

namespace {

// Stores the driver's address for the name plus suffix in a function pointer variable:
// "glBindFramebuffer" with "EXT" looks up glBindFramebufferEXT. The lookup needs a current
// context.
template <typename Function>
void fetchEntryPoint(Function& target, const char* name, const char* suffix) {
    std::string fullName = std::string(name) + suffix;
    target = reinterpret_cast<Function>(glfwGetProcAddress(fullName.c_str()));
}

// Frame-buffer objects from an extension when the driver's core entry points
// are missing: by their plain names for the ARB extension, with EXT appended
// for the EXT one.
bool loadFramebufferFunctions() {
    // GLEW defines glGenFramebuffers as a macro for the pointer __glewGenFramebuffers, so this
    // tests whether glewInit found the core function.
    if (glGenFramebuffers != nullptr) {
        return true;
    }
    log("OpenGL: glGenFramebuffers is nullptr, try to detect an extension");
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const char* suffix = nullptr;
    // The ARB extension is preferred when both are present, since its functions have the same
    // names as the core ones.
    if (extensions != nullptr && std::strstr(extensions, "ARB_framebuffer_object") != nullptr) {
        log("OpenGL: ARB_framebuffer_object is supported");
        suffix = "";
    } else if (extensions != nullptr && std::strstr(extensions, "EXT_framebuffer_object") != nullptr) {
        log("OpenGL: EXT_framebuffer_object is supported");
        suffix = "EXT";
    } else {
        log("OpenGL: No framebuffers extension is supported");
        log("OpenGL: Any call to Fbo will crash!");
        return false;
    }
    // Filling GLEW's own pointers lets the rest of the engine call glBindFramebuffer and the
    // others by their core names, whichever extension supplies them.
    fetchEntryPoint(__glewIsRenderbuffer, "glIsRenderbuffer", suffix);
    fetchEntryPoint(__glewBindRenderbuffer, "glBindRenderbuffer", suffix);
    fetchEntryPoint(__glewDeleteRenderbuffers, "glDeleteRenderbuffers", suffix);
    fetchEntryPoint(__glewGenRenderbuffers, "glGenRenderbuffers", suffix);
    fetchEntryPoint(__glewRenderbufferStorage, "glRenderbufferStorage", suffix);
    fetchEntryPoint(__glewGetRenderbufferParameteriv, "glGetRenderbufferParameteriv", suffix);
    fetchEntryPoint(__glewIsFramebuffer, "glIsFramebuffer", suffix);
    fetchEntryPoint(__glewBindFramebuffer, "glBindFramebuffer", suffix);
    fetchEntryPoint(__glewDeleteFramebuffers, "glDeleteFramebuffers", suffix);
    fetchEntryPoint(__glewGenFramebuffers, "glGenFramebuffers", suffix);
    fetchEntryPoint(__glewCheckFramebufferStatus, "glCheckFramebufferStatus", suffix);
    fetchEntryPoint(__glewFramebufferTexture1D, "glFramebufferTexture1D", suffix);
    fetchEntryPoint(__glewFramebufferTexture2D, "glFramebufferTexture2D", suffix);
    fetchEntryPoint(__glewFramebufferTexture3D, "glFramebufferTexture3D", suffix);
    fetchEntryPoint(__glewFramebufferRenderbuffer, "glFramebufferRenderbuffer", suffix);
    fetchEntryPoint(__glewGetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv", suffix);
    fetchEntryPoint(__glewGenerateMipmap, "glGenerateMipmap", suffix);
    return true;
}

} // namespace

bool GLViewImpl::initGlew() {
    // Loads the GL function pointers for the current context. Until it has succeeded, calling a
    // GLEW-loaded function would go through a null pointer.
    GLenum result = glewInit();
    if (result != GLEW_OK) {
        fail(kErrorGlew, reinterpret_cast<const char*>(glewGetErrorString(result)), kGLErrorTitle);
        return false;
    }
    log(GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader ? "Ready for GLSL" : "Not totally ready :(");
    log(glewIsSupported("GL_VERSION_2_0") ? "Ready for OpenGL 2.0" : "OpenGL 2.0 not supported");
    // Has to follow glewInit, which fills the pointer that this function tests first.
    if (!loadFramebufferFunctions()) {
        fail(kErrorFramebuffers, "No OpenGL framebuffer support. Please upgrade the driver of your video card.",
             kGLErrorTitle);
        return false;
    }
    return true;
}

// --- GLView operations -----------------------------------------------------

void GLViewImpl::end() {
    if (mainWindow_ != nullptr) {
        // Only raises the close flag; the window itself is not destroyed here. With mainWindow_
        // null, windowShouldClose answers true, and swapBuffers and the cursor and icon setters
        // stop touching the window.
        glfwSetWindowShouldClose(mainWindow_, GLFW_TRUE);
        mainWindow_ = nullptr;
    }
    // Must stay the last statement, as the view may be deleted by it.
    release();
}

void GLViewImpl::swapBuffers() {
    if (mainWindow_ != nullptr) {
        glfwSwapBuffers(mainWindow_);
    }
}

bool GLViewImpl::windowShouldClose() {
    return mainWindow_ == nullptr || glfwWindowShouldClose(mainWindow_) != 0;
}

void GLViewImpl::pollEvents() {
    // The window callbacks run inside this call, so input and resize events are dispatched on the
    // calling thread before it returns.
    glfwPollEvents();
}

std::uint64_t GLViewImpl::getWin32Window() {
    return mainWindow_ != nullptr ? static_cast<std::uint64_t>(glfwGetX11Window(mainWindow_)) : 0;
}

void GLViewImpl::setViewPortInPoints(float x, float y, float width, float height) {
    // The factor is GL pixels per frame unit: a double-density monitor at zoom 1.5 gives 2 x 1.5 =
    // 3. The two scissor methods below must use the same product, or clipping would not line up
    // with the drawing.
    applyViewPort(x, y, width, height, static_cast<float>(retinaFactor_) * frameZoomFactor_);
}

void GLViewImpl::setScissorInPoints(float x, float y, float width, float height) {
    applyScissor(x, y, width, height, static_cast<float>(retinaFactor_) * frameZoomFactor_);
}

Rect GLViewImpl::getScissorRect() const {
    return scissorRectIn(static_cast<float>(retinaFactor_) * frameZoomFactor_);
}

// --- Frame size and zoom ---------------------------------------------------

void GLViewImpl::setFrameSize(float width, float height) {
    // The base stores the size first because updateFrameSize reads it from frameSize_.
    GLView::setFrameSize(width, height);
    updateFrameSize();
}

void GLViewImpl::setFrameZoomFactor(float zoomFactor) {
    // An unchanged zoom must not cause another window resize. Otherwise the frame keeps its size
    // in points and only the window grows or shrinks.
    if (nearlyEqual(zoomFactor, frameZoomFactor_)) {
        return;
    }
    frameZoomFactor_ = zoomFactor;
    updateFrameSize();
}

void GLViewImpl::resizeWindow(float width, float height) {
    // Takes window pixels, not frame units, and drops fractions. The callers apply the zoom.
    glfwSetWindowSize(mainWindow_, static_cast<int>(width), static_cast<int>(height));
}

// The window follows the frame: frame x zoom window pixels, and on a
// double-density monitor the GL pixels are twice as many.
void GLViewImpl::updateFrameSize() {
    // Written as a negated test so that a NaN size is rejected along with zero and negative ones.
    // Without a window there is nothing to resize; initWithRect calls setFrameSize once it has
    // one.
    if (!(frameSize_.width > 0.0f && frameSize_.height > 0.0f) || mainWindow_ == nullptr) {
        return;
    }
    SurfaceSizes sizes = surfaceSizeReader().read(mainWindow_);
    // The density is measured from the surface itself, and both directions must be exactly double.
    // The tests for above 0 are needed because a 0 x 0 window would satisfy 0 == 2 * 0.
    bool doubleDensity = sizes.windowWidth > 0 && sizes.windowHeight > 0 &&
                         sizes.framebufferWidth == kDoubleDensity * sizes.windowWidth &&
                         sizes.framebufferHeight == kDoubleDensity * sizes.windowHeight;
    if (doubleDensity) {
        retinaFactor_ = kDoubleDensity;
        // The 0.5 and the 2 cancel out: a frame of 800 x 600 at zoom 1 asks for a window of 800 x
        // 600, whose framebuffer is then 1600 x 1200.
        resizeWindow(frameSize_.width * 0.5f * kDoubleDensity * frameZoomFactor_,
                     frameSize_.height * 0.5f * kDoubleDensity * frameZoomFactor_);
        isInRetinaMonitor_ = true;
        return;
    }
    // Only a view that was on a double-density monitor has its factor put back to 1; this must
    // happen before the factor is used in the resize below.
    if (isInRetinaMonitor_) {
        retinaFactor_ = 1;
    }
    resizeWindow(static_cast<float>(retinaFactor_) * frameSize_.width * frameZoomFactor_,
                 static_cast<float>(retinaFactor_) * frameSize_.height * frameZoomFactor_);
    isInRetinaMonitor_ = false;
}

// --- Window callbacks ------------------------------------------------------

void GLViewImpl::onError(int errorId, const char* description) {
    const char* text = description != nullptr ? description : "";
    if (mainWindow_ == nullptr) {
        // Every error of a creation attempt goes into its message.
        glfwErrorText_ += formatString("GLFWError #%d Happen, %s\n", errorId, text);
    } else {
        // Once the window exists only the latest error is kept, so the text cannot grow for as
        // long as the program runs.
        glfwErrorText_ = formatString("GLFWError #%d Happen, %s", errorId, text);
    }
}

Vec2 GLViewImpl::cursorInDesign() const {
    // The mouse is in frame units with y downwards, the design area has y upwards. With a viewport
    // at (100, 0) of 600 x 600 and a scale of 2, the mouse at (400, 150) becomes ((400 - 100) / 2,
    // (600 - 150) / 2) = (150, 225).
    return Vec2((mouseX_ - viewPortRect_.origin.x) / scaleX_,
                (viewPortRect_.origin.y + viewPortRect_.size.height - mouseY_) / scaleY_);
}

bool GLViewImpl::mouseInViewport() const {
    const Rect& viewport = viewPortRect_;
    // A viewport still all zero means the mapping has not been computed yet, and then every
    // position counts as inside. Otherwise the edges belong to the viewport.
    bool unset = nearlyEqual(viewport.origin.x, 0.0f) && nearlyEqual(viewport.origin.y, 0.0f) &&
                 nearlyEqual(viewport.size.width, 0.0f) && nearlyEqual(viewport.size.height, 0.0f);
    return unset || (viewport.origin.x <= mouseX_ && mouseX_ <= viewport.origin.x + viewport.size.width &&
                     viewport.origin.y <= mouseY_ && mouseY_ <= viewport.origin.y + viewport.size.height);
}

void GLViewImpl::dispatchMouse(int kind, int button) {
    EventMouse event(static_cast<EventMouse::MouseEventType>(kind));
    Vec2 cursor = cursorInDesign();
    event.setCursorPoint(cursor.x, cursor.y);
    event.setMouseButton(static_cast<EventMouse::MouseButton>(button));
    dispatchEvent(&event);
}

void GLViewImpl::onMouseButton(int button, int action) {
    // The touch comes first, then the mouse event.
    constexpr std::intptr_t kMouseTouchId = 0;
    if (button == GLFW_MOUSE_BUTTON_LEFT) {
        if (action == GLFW_PRESS) {
            // Records that the left button is down, not that a touch began: after a press outside
            // the viewport, moves and the release are still passed to the base class. GLFW gives
            // no position with a button, so the last one from onCursorPosition is used.
            captured_ = true;
            if (mouseInViewport()) {
                handleTouchesBegin(1, &kMouseTouchId, &mouseX_, &mouseY_);
            }
        } else if (action == GLFW_RELEASE && captured_) {
            captured_ = false;
            handleTouchesEnd(1, &kMouseTouchId, &mouseX_, &mouseY_);
        }
    }
    if (action == GLFW_PRESS) {
        dispatchMouse(static_cast<int>(EventMouse::MouseEventType::MOUSE_DOWN), button);
    } else if (action == GLFW_RELEASE) {
        dispatchMouse(static_cast<int>(EventMouse::MouseEventType::MOUSE_UP), button);
    }
}

void GLViewImpl::onCursorPosition(double x, double y) {
    constexpr std::intptr_t kMouseTouchId = 0;
    // GLFW reports window pixels from the top left of the window; dividing by the zoom gives frame
    // units, so x = 300 at zoom 2 becomes 150. The fields must be updated before the touch and
    // mouse events that read them.
    mouseX_ = static_cast<float>(x / frameZoomFactor_);
    mouseY_ = static_cast<float>(y / frameZoomFactor_);
    if (captured_) {
        handleTouchesMove(1, &kMouseTouchId, &mouseX_, &mouseY_);
    }
    auto button = EventMouse::MouseButton::BUTTON_UNSET;
    // The move event names a single button; when several are down, left wins over right and right
    // over middle.
    if (glfwGetMouseButton(mainWindow_, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS) {
        button = EventMouse::MouseButton::BUTTON_LEFT;
    } else if (glfwGetMouseButton(mainWindow_, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS) {
        button = EventMouse::MouseButton::BUTTON_RIGHT;
    } else if (glfwGetMouseButton(mainWindow_, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS) {
        button = EventMouse::MouseButton::BUTTON_MIDDLE;
    }
    dispatchMouse(static_cast<int>(EventMouse::MouseEventType::MOUSE_MOVE), static_cast<int>(button));
}

void GLViewImpl::onScroll(double x, double y) {
    EventMouse event(EventMouse::MouseEventType::MOUSE_SCROLL);
    // GLFW counts scrolling up as positive y; the engine's event takes the opposite sign.
    event.setScrollOffsets(static_cast<float>(x), -static_cast<float>(y));
    Vec2 cursor = cursorInDesign();
    event.setCursorPoint(cursor.x, cursor.y);
    dispatchEvent(&event);
}

void GLViewImpl::onKey(int key, int action) {
    // A key missing from the table gets the key code with value 0, and the lookup adds that entry
    // to the map.
    EventKeyboard::KeyCode code = keyCodeMap[key];
    // Key repeats send no keyboard event, so listeners see one press and one release. Repeats do
    // go on to the input-method dispatcher below, which lets a held backspace delete again and
    // again.
    if (action == GLFW_PRESS || action == GLFW_RELEASE) {
        EventKeyboard event(code, action == GLFW_PRESS);
        dispatchEvent(&event);
    }
    if (action != GLFW_PRESS && action != GLFW_REPEAT) {
        return;
    }
    IMEDispatcher* dispatcher = IMEDispatcher::getInstance();
    if (code == EventKeyboard::KeyCode::KEY_BACKSPACE) {
        dispatcher->dispatchDeleteBackward();
    } else if (std::find(std::begin(kControlKeys), std::end(kControlKeys), code) != std::end(kControlKeys)) {
        dispatcher->dispatchControlKey(code);
    }
}

void GLViewImpl::onCharacter(unsigned int codePoint) {
    if (codePoint == 0 || std::find(std::begin(kDroppedCodePoints), std::end(kDroppedCodePoints), codePoint) !=
                              std::end(kDroppedCodePoints)) {
        return;
    }
    constexpr std::size_t kMaxUtf8Bytes = 4;
    char text[kMaxUtf8Bytes];
    std::size_t length = encodeUtf8(codePoint, text);
    // The buffer has no terminating zero, so the length has to go along with it.
    IMEDispatcher::getInstance()->dispatchInsertText(text, length);
}

void GLViewImpl::onWindowPosition() {
    Director* director = Director::getInstance();
    if (GLView* view = director->getOpenGLView()) {
        const Size& window = director->getWindowSize();
        // Moving the window sets the viewport of the director's current view back to the
        // director's whole window size.
        view->setViewPortInPoints(0.0f, 0.0f, window.width, window.height);
    }
}

void GLViewImpl::onFramebufferSize(int width, int height) {
    float factor = static_cast<float>(retinaFactor_) * frameZoomFactor_;
    // Compares the expected GL pixels with the real ones. For a frame of 800 at zoom 1 and factor
    // 1, a framebuffer of 1600 gives 0.5: the density has doubled. With the factor now 2, the same
    // 1600 gives 1 and nothing more happens; a drop to 800 gives 2, and the factor returns to 1.
    float ratioX = frameSize_.width / static_cast<float>(width) * factor;
    float ratioY = frameSize_.height / static_cast<float>(height) * factor;
    if (nearlyEqual(ratioX, 0.5f) && nearlyEqual(ratioY, 0.5f)) {
        // Moved onto a double-density monitor.
        isInRetinaMonitor_ = true;
        retinaFactor_ = kDoubleDensity;
        resizeWindow(frameSize_.width * 0.5f * kDoubleDensity * frameZoomFactor_,
                     frameSize_.height * 0.5f * kDoubleDensity * frameZoomFactor_);
    } else if (nearlyEqual(ratioX, 2.0f) && nearlyEqual(ratioY, 2.0f)) {
        // Moved back onto an ordinary one.
        isInRetinaMonitor_ = false;
        retinaFactor_ = 1;
        resizeWindow(frameSize_.width * frameZoomFactor_, frameSize_.height * frameZoomFactor_);
    }
}

void GLViewImpl::onWindowSize(int width, int height) {
    // A minimised window can report a size of 0, which must not become the frame size. Until a
    // design resolution has been set there is no mapping to recompute, so resizes during creation
    // stop here.
    if (width == 0 || height == 0 || resolutionPolicy_ == ResolutionPolicy::UNSET) {
        return;
    }
    // Copied before setFrameSize runs so that the game's own design size and policy are applied
    // again to the new frame.
    Size design = designResolutionSize_;
    ResolutionPolicy policy = resolutionPolicy_;
    // Whole frame units only: 1001 pixels at zoom 2 make a frame of 500, and setFrameSize then
    // asks the window to match the frame.
    setFrameSize(std::trunc(static_cast<float>(width) / frameZoomFactor_),
                 std::trunc(static_cast<float>(height) / frameZoomFactor_));
    setDesignResolutionSize(design.width, design.height, policy);
    // The viewport and the event come last, so listeners to the resize event find the new frame
    // and mapping in place.
    Director::getInstance()->setViewport();
    Director::getInstance()->getEventBus()->dispatchCustomEvent(EVENT_WINDOW_RESIZED);
}

void GLViewImpl::onWindowIconify(int iconified) {
    Application* application = Application::getInstance();
    if (application == nullptr) {
        return;
    }
    // Minimising counts as going to the background and restoring as coming back.
    if (iconified == GLFW_TRUE) {
        application->onEnterBackground();
    } else {
        application->onEnterForeground();
    }
}

void GLViewImpl::onWindowFocus(int focused) {
    Director::getInstance()->getEventBus()->dispatchCustomEvent(focused == GLFW_TRUE ? EVENT_WINDOW_FOCUSED
                                                                                     : EVENT_WINDOW_UNFOCUSED);
}

// --- Cursor and icon -------------------------------------------------------

namespace {

// The window library reads 4 bytes per pixel, as the picture holds them.
GLFWimage glfwImageOf(WindowPicture& picture) {
    // Borrows the picture's pixels without copying them: the WindowPicture must stay alive and
    // unmoved while the GLFWimage is in use.
    return GLFWimage{picture.width, picture.height, picture.pixels.data()};
}

} // namespace

void GLViewImpl::setCursor(const std::string& filename, Vec2 hotSpot) {
    if (cursor_ != nullptr) {
        // GLFW puts a window that uses a destroyed cursor back to the standard arrow, so the arrow
        // is what shows if the new picture cannot be read.
        glfwDestroyCursor(cursor_);
        cursor_ = nullptr;
    }
    WindowPicture rgba;
    if (!readPicture(filename, &rgba)) {
        return;
    }
    GLFWimage picture = glfwImageOf(rgba);
    // The hot spot is converted to pixels from the top left, hence the flipped y: (0.25, 0.75) on
    // a 32 x 32 picture is pixel (8, 8). GLFW copies the pixels, so the picture may go when the
    // method returns.
    int hotX = static_cast<int>(static_cast<float>(picture.width) * hotSpot.x);
    int hotY = static_cast<int>((1.0f - hotSpot.y) * static_cast<float>(picture.height));
    cursor_ = glfwCreateCursor(&picture, hotX, hotY);
    if (cursor_ != nullptr && mainWindow_ != nullptr) {
        glfwSetCursor(mainWindow_, cursor_);
    }
}

void GLViewImpl::setDefaultCursor() {
    if (cursor_ != nullptr) {
        glfwDestroyCursor(cursor_);
        cursor_ = nullptr;
    }
    if (mainWindow_ != nullptr) {
        // A null cursor means the standard arrow.
        glfwSetCursor(mainWindow_, nullptr);
    }
}

void GLViewImpl::setCursorVisible(bool visible) {
    if (mainWindow_ != nullptr) {
        // The hidden mode only stops drawing the cursor over the window; it still moves freely and
        // still reports positions.
        glfwSetInputMode(mainWindow_, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
    }
}

void GLViewImpl::setIcon(const std::vector<std::string>& filenames) const {
    // Sized once up front: the GLFW images point into these pictures, so the vector must not grow
    // while they are collected.
    std::vector<WindowPicture> rgba(filenames.size());
    std::vector<GLFWimage> pictures;
    for (std::size_t i = 0; i < filenames.size(); ++i) {
        if (readPicture(filenames[i], &rgba[i])) {
            pictures.push_back(glfwImageOf(rgba[i]));
        }
    }
    // Files that could not be read are left out, and if none could be read the icon stays as it
    // is. From several sizes the window system takes the one that suits it best.
    if (!pictures.empty() && mainWindow_ != nullptr) {
        glfwSetWindowIcon(mainWindow_, static_cast<int>(pictures.size()), pictures.data());
    }
}

void GLViewImpl::setIcon(const std::string& filename) const {
    setIcon(std::vector<std::string>{filename});
}

void GLViewImpl::setDefaultIcon() const {
    if (mainWindow_ != nullptr) {
        // A count of 0 brings back the window's default icon.
        glfwSetWindowIcon(mainWindow_, 0, nullptr);
    }
}

// --- Full screen -----------------------------------------------------------

void GLViewImpl::setFullscreen(const GLFWvidmode& videoMode, GLFWmonitor* monitor) {
    // Remembered so that setWindowed knows the window is full screen and which monitor to centre
    // it on.
    monitor_ = monitor;
    glfwSetWindowMonitor(mainWindow_, monitor, 0, 0, videoMode.width, videoMode.height, videoMode.refreshRate);
}

void GLViewImpl::setWindowed(int width, int height) {
    // Already windowed: only the frame changes, and updateFrameSize applies the zoom. When leaving
    // full screen, by contrast, width and height go to the window as pixels, and the frame follows
    // when onWindowSize receives the new size.
    if (monitor_ == nullptr) {
        setFrameSize(static_cast<float>(width), static_cast<float>(height));
        return;
    }
    // Centred on the monitor it leaves.
    int x = 0;
    int y = 0;
    monitorList().position(monitor_, &x, &y);
    MonitorMode mode;
    if (monitorList().currentMode(monitor_, &mode)) {
        // Half of the space left over goes to each side: 800 x 600 on a 1920 x 1080 monitor at (0,
        // 0) lands at (560, 240). If the mode cannot be read, the window goes to the monitor's
        // corner.
        x += static_cast<int>(static_cast<float>(mode.width - width) * 0.5f);
        y += static_cast<int>(static_cast<float>(mode.height - height) * 0.5f);
    }
    monitor_ = nullptr;
    glfwSetWindowMonitor(mainWindow_, nullptr, x, y, width, height, GLFW_DONT_CARE);
}

// --- Seams -----------------------------------------------------------------

MonitorList& GLViewImpl::monitorList() {
    return monitorList_ != nullptr ? *monitorList_ : MonitorList::system();
}

SurfaceSizeReader& GLViewImpl::surfaceSizeReader() {
    return surfaceSizeReader_ != nullptr ? *surfaceSizeReader_ : SurfaceSizeReader::system();
}

MonitorList* GLViewImpl::setMonitorList(MonitorList* list) {
    // The old list is returned so that the caller can put it back; null restores the system list.
    // Only the pointer is kept, so the list must live for as long as it is set.
    MonitorList* previous = monitorList_;
    monitorList_ = list;
    return previous;
}

SurfaceSizeReader* GLViewImpl::setSurfaceSizeReader(SurfaceSizeReader* reader) {
    SurfaceSizeReader* previous = surfaceSizeReader_;
    surfaceSizeReader_ = reader;
    return previous;
}

// --- Free window functions -------------------------------------------------

namespace {

// The director's view when it is the desktop one with its window, else null.
GLFWwindow* desktopWindow() {
    // Asks for an existing director only, so that calling a window function early or late does not
    // create one. Callers must expect null at any time, including after end has forgotten the
    // window.
    Director* director = Director::getInstanceIfExists();
    if (director == nullptr || !GLViewImpl::isGlfwInitialized()) {
        return nullptr;
    }
    auto* view = dynamic_cast<GLViewImpl*>(director->getOpenGLView());
    return view != nullptr ? view->getWindow() : nullptr;
}

} // namespace

WindowFocusCallback setWindowFocusCallback(WindowFocusCallback callback) {
    GLFWwindow* window = desktopWindow();
    // Takes the place of the view's own callback, through which the focus events are sent. The
    // returned callback is the earlier one, which the caller can call from its own or restore;
    // null also stands for no window.
    return window != nullptr ? glfwSetWindowFocusCallback(window, callback) : nullptr;
}

WindowIconifyCallback setWindowIconifyCallback(WindowIconifyCallback callback) {
    GLFWwindow* window = desktopWindow();
    return window != nullptr ? glfwSetWindowIconifyCallback(window, callback) : nullptr;
}

WindowCloseCallback setWindowCloseCallback(WindowCloseCallback callback) {
    GLFWwindow* window = desktopWindow();
    // The view installs no close callback, so the first call returns null even when it takes
    // effect.
    return window != nullptr ? glfwSetWindowCloseCallback(window, callback) : nullptr;
}

void withdrawWindowClose(GLFWwindow* window) {
    if (window != nullptr) {
        // GLFW raises the close flag before it calls the close callback, so clearing it from there
        // keeps the window open.
        glfwSetWindowShouldClose(window, GLFW_FALSE);
    }
}

namespace {
// GLFW does not tell the interval back: the last one set is kept here.
int lastSwapInterval = -1;
} // namespace

void setSwapInterval(int interval) {
    // The interval belongs to the current GL context. It is remembered only when it was applied,
    // so getSwapInterval does not report a value that never took effect.
    if (desktopWindow() != nullptr) {
        glfwSwapInterval(interval);
        lastSwapInterval = interval;
    }
}

int getSwapInterval() {
    // The answer is -1 both without a window and before the first setSwapInterval.
    return desktopWindow() != nullptr ? lastSwapInterval : -1;
}

void setClipboardText(const std::string& text) {
    if (GLFWwindow* window = desktopWindow()) {
        glfwSetClipboardString(window, text.c_str());
    }
}

void setWindowTitle(const std::string& title) {
    if (GLFWwindow* window = desktopWindow()) {
        glfwSetWindowTitle(window, title.c_str());
    }
}

bool isWindowFocused() {
    GLFWwindow* window = desktopWindow();
    return window != nullptr && glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
}

bool isWindowIconified() {
    GLFWwindow* window = desktopWindow();
    return window != nullptr && glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0;
}

void requestWindowAttention() {
    if (GLFWwindow* window = desktopWindow()) {
        glfwRequestWindowAttention(window);
    }
}

void restoreWindow() {
    if (GLFWwindow* window = desktopWindow()) {
        glfwRestoreWindow(window);
    }
}

void focusWindow() {
    if (GLFWwindow* window = desktopWindow()) {
        glfwFocusWindow(window);
    }
}

std::string getClipboardText() {
    GLFWwindow* window = desktopWindow();
    const char* text = window != nullptr ? glfwGetClipboardString(window) : nullptr;
    // The string belongs to GLFW and lasts only until the next clipboard call, so it is copied.
    // Null, for an empty clipboard or one without text, becomes an empty string.
    return text != nullptr ? std::string(text) : std::string();
}

// Moves the window only if the point lies on some monitor. With two 1920 x 1080 monitors at (0, 0)
// and (1920, 0), the point (2000, 100) is on the second and is accepted, while (-50, 10) is on
// neither and the window stays where it is.
void setWindowPosition(int x, int y) {
    GLFWwindow* window = desktopWindow();
    if (window == nullptr) {
        return;
    }
    MonitorList& list = GLViewImpl::monitorList();
    // The primary monitor is tried first, and the search below keeps it from being listed twice.
    // It may be null, which the loop skips.
    std::vector<GLFWmonitor*> candidates{list.primary()};
    for (GLFWmonitor* monitor : list.all()) {
        if (std::find(candidates.begin(), candidates.end(), monitor) == candidates.end()) {
            candidates.push_back(monitor);
        }
    }
    for (GLFWmonitor* monitor : candidates) {
        MonitorMode mode;
        if (monitor == nullptr || !list.currentMode(monitor, &mode)) {
            continue;
        }
        int left = 0;
        int top = 0;
        list.position(monitor, &left, &top);
        if (left <= x && x <= left + mode.width && top <= y && y <= top + mode.height) {
            glfwSetWindowPos(window, x, y);
            return;
        }
    }
}

} // namespace engine
