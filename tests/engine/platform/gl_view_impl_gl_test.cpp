/*
 * Opens real GLFW windows and checks how the desktop view turns window library callbacks into
 * engine events. A test calls open(), which makes the view, hands it to the director and registers
 * listeners that write a journal. Helpers then fetch the callbacks the view installed and call
 * them directly, so input runs through the view and the dispatcher into the journal without a real
 * mouse or keyboard. Message boxes are recorded instead of shown. The view's options are static
 * and must be set before open() and put back by TearDown.
 */
#include "engine/core/autorelease_pool.h"
#include "engine/core/event_custom.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/event_listener_keyboard.h"
#include "engine/core/event_listener_mouse.h"
#include "engine/core/event_listener_touch.h"
#include "engine/core/event_mouse.h"
#include "engine/core/event_touch.h"
#include "engine/core/ime_dispatcher.h"
#include "engine/core/touch.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/platform/configuration.h"
#include "engine/platform/desktop_display.h"
#include "engine/platform/gl_view_impl.h"
#include "engine/platform/message_box.h"
#include "engine/scene/camera.h"
#include "engine/scene/event_dispatcher.h"
#include "os/message_box.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/temp_dir.h"

#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Director;
using engine::EventKeyboard;
using engine::EventMouse;
using engine::GLViewImpl;
using engine::Rect;
using engine::ResolutionPolicy;
using engine::Size;
using Key = EventKeyboard::KeyCode;

// An input-method delegate that always takes the input and records it.
class RecordingDelegate : public engine::IMEDelegate {
public:
    // Agreeing to both requests lets attachWithIME() and detachWithIME() succeed, which the tests
    // rely on.
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    // The bytes are copied by length, so the record doesn't depend on the caller's buffer after
    // the call.
    void insertText(const char* text, std::size_t length) override { inserted.emplace_back(text, length); }
    void deleteBackward() override { ++deletes; }
    void handleControlKey(Key key) override { controlKeys.push_back(key); }

    std::vector<std::string> inserted;
    int deletes = 0;
    std::vector<Key> controlKeys;
};

// What the engine's listeners saw, one line per event.
using Journal = std::vector<std::string>;

std::string describe(EventMouse* event) {
    // Indexed by the number of the event type, so the order here has to match the enumeration: 1
    // is down, 2 is up.
    const char* kinds[] = {"none", "down", "up", "move", "scroll"};
    return std::string("mouse ") + kinds[static_cast<int>(event->getMouseEventType())] + " " +
           std::to_string(static_cast<int>(event->getMouseButton())) + " (" +
           std::to_string(static_cast<int>(event->getCursorX())) + ", " +
           std::to_string(static_cast<int>(event->getCursorY())) + ")";
}

// A desktop view on a fresh director, with listeners that journal every
// mouse, touch, keyboard and window event. The view's window library
// callbacks are taken back from GLFW, so the tests call exactly what GLFW
// would call.
class GLViewImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        // Catches the view's error boxes, which would otherwise wait for someone to close them.
        // The handler captures this, so TearDown has to put the previous one back before the
        // fixture is gone.
        previousBoxHandler = os::setMessageBoxHandler([this](const os::MessageBoxRequest& request) {
            boxes.push_back(request.title + ": " + request.message);
            boxOwners.push_back(request.ownerWindow);
            return os::MessageBoxOutcome::Shown;
        });
        GLViewImpl::glContextAttrs = engine::GLContextAttrs{8, 8, 8, 8, 24, 8, 0};
    }

    void TearDown() override {
        // Asks for an existing director only, so that a test that never made one doesn't create it
        // just to end it. The extra pass of the main loop runs while the view is still alive.
        if (Director* director = Director::getInstanceIfExists()) {
            director->end();
            director->mainLoop();
        }
        // Drops the reference that came from new; a director holds one of its own. A test that
        // stopped before making a view has nothing to release.
        if (view != nullptr) {
            view->release();
        }
        // Objects waiting for their automatic release go now, so none of them reaches the next
        // test.
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        // Tests install these two seams with objects on their own stack, which are gone by now.
        // Clearing them keeps later calls from following dead pointers.
        GLViewImpl::setMonitorList(nullptr);
        GLViewImpl::setSurfaceSizeReader(nullptr);
        // The border and monitor options are static and would otherwise decide how the next test's
        // window opens.
        GLViewImpl::windowBorder = true;
        GLViewImpl::monitorIndex = 0;
        os::setMessageBoxHandler(previousBoxHandler);
    }

    // A view of the size, owned by the test and handed to the director.
    void open(float width = 1280.0f, float height = 720.0f, float zoom = 1.0f) {
        // An ASSERT in a helper leaves just the helper, so callers wrap open() in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        view = new GLViewImpl();
        // The message behind << is evaluated only on failure, when a recorded box is expected to
        // be there for front().
        ASSERT_TRUE(view->initWithRect("gl test", Rect(0, 0, width, height), zoom)) << boxes.front();
        Director::getInstance()->setGLView(view);
        listen();
    }

    void listen() {
        auto* dispatcher = Director::getInstance()->getEventDispatcher();
        auto* mouse = engine::EventListenerMouse::create();
        mouse->onMouseDown = [this](EventMouse* e) { journal.push_back(describe(e)); };
        // One function serves both directions, as describe() writes the kind of the event into the
        // line.
        mouse->onMouseUp = mouse->onMouseDown;
        mouse->onMouseScroll = [this](EventMouse* e) {
            journal.push_back("scroll " + std::to_string(e->getScrollX()) + " " + std::to_string(e->getScrollY()));
        };
        dispatcher->addEventListenerWithPriority(mouse, 1);
        auto* touches = engine::EventListenerTouchAllAtOnce::create();
        // Makes a callback for one phase. The inner lambda copies the pointer, which is enough
        // because the phase names are string literals that live as long as the program. Only the
        // first touch of the list is written down.
        auto touchLine = [this](const char* phase) {
            return [this, phase](const std::vector<engine::Touch*>& list, engine::Event*) {
                const engine::Vec2& p = list[0]->getPoint();
                journal.push_back(std::string("touch ") + phase + " " + std::to_string(list[0]->getId()) + " (" +
                                  std::to_string(static_cast<int>(p.x)) + ", " + std::to_string(static_cast<int>(p.y)) +
                                  ")");
            };
        };
        touches->onTouchesBegan = touchLine("began");
        touches->onTouchesEnded = touchLine("ended");
        dispatcher->addEventListenerWithPriority(touches, 1);
        auto* keys = engine::EventListenerKeyboard::create();
        keys->onKeyPressed = [this](Key key, engine::Event*) {
            journal.push_back("pressed " + std::to_string(static_cast<int>(key)));
        };
        keys->onKeyReleased = [this](Key key, engine::Event*) {
            journal.push_back("released " + std::to_string(static_cast<int>(key)));
        };
        dispatcher->addEventListenerWithPriority(keys, 1);
        for (const char* name :
             {GLViewImpl::EVENT_WINDOW_RESIZED, GLViewImpl::EVENT_WINDOW_FOCUSED, GLViewImpl::EVENT_WINDOW_UNFOCUSED}) {
            // The listener's lambda keeps its own copy of the name, so the journal line is exactly
            // the event name the tests compare with.
            std::string eventName = name;
            dispatcher->addEventListenerWithPriority(
                engine::EventListenerCustom::create(
                    eventName, [this, eventName](engine::EventCustom*) { journal.push_back(eventName); }),
                1);
        }
    }

    // The callbacks the view installed, as GLFW keeps them.
    GLFWkeyfun keyCallback() {
        // GLFW has no call to read a callback, but its setters return the one they replace. Null
        // is set to get hold of the installed function, which is then put back at once. The
        // helpers below work in the same way and need an open window.
        GLFWkeyfun installed = glfwSetKeyCallback(view->getWindow(), nullptr);
        glfwSetKeyCallback(view->getWindow(), installed);
        return installed;
    }
    // The scan code and the modifier bits are passed as 0.
    void key(int glfwKey, int action) { keyCallback()(view->getWindow(), glfwKey, 0, action, 0); }
    void character(unsigned int codePoint) {
        GLFWcharfun installed = glfwSetCharCallback(view->getWindow(), nullptr);
        glfwSetCharCallback(view->getWindow(), installed);
        installed(view->getWindow(), codePoint);
    }
    void cursorTo(double x, double y) {
        GLFWcursorposfun installed = glfwSetCursorPosCallback(view->getWindow(), nullptr);
        glfwSetCursorPosCallback(view->getWindow(), installed);
        // The position is in window coordinates as GLFW reports them: measured from the top left
        // corner, with y growing downwards.
        installed(view->getWindow(), x, y);
    }
    void button(int glfwButton, int action) {
        GLFWmousebuttonfun installed = glfwSetMouseButtonCallback(view->getWindow(), nullptr);
        glfwSetMouseButtonCallback(view->getWindow(), installed);
        installed(view->getWindow(), glfwButton, action, 0);
    }
    void scroll(double x, double y) {
        GLFWscrollfun installed = glfwSetScrollCallback(view->getWindow(), nullptr);
        glfwSetScrollCallback(view->getWindow(), installed);
        installed(view->getWindow(), x, y);
    }
    void windowSize(int width, int height) {
        GLFWwindowsizefun installed = glfwSetWindowSizeCallback(view->getWindow(), nullptr);
        glfwSetWindowSizeCallback(view->getWindow(), installed);
        // Only the callback runs and the real window keeps its size, so the result doesn't depend
        // on the window manager and is there when the call returns.
        installed(view->getWindow(), width, height);
    }
    void framebufferSize(int width, int height) {
        GLFWframebuffersizefun installed = glfwSetFramebufferSizeCallback(view->getWindow(), nullptr);
        glfwSetFramebufferSizeCallback(view->getWindow(), installed);
        installed(view->getWindow(), width, height);
    }

    // Holds the test's own reference from new, which TearDown releases. Tests that need a view set
    // up in another way assign it themselves.
    GLViewImpl* view = nullptr;
    Journal journal;
    std::vector<std::string> boxes;
    // Runs parallel to boxes: the same index means the same message box.
    std::vector<std::uint64_t> boxOwners;
    os::MessageBoxHandler previousBoxHandler;
};

// --- The window and its context ----------------------------------------------

TEST_F(GLViewImplTest, OpensA1280By720WindowWithACompatibilityContext) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(GLViewImpl::initErrorCode, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(view->isOpenGLReady());
    EXPECT_FALSE(view->windowShouldClose());
    int width = 0;
    int height = 0;
    glfwGetWindowSize(view->getWindow(), &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(view->getFrameSize(), Size(1280.0f, 720.0f));
    EXPECT_EQ(view->getViewName(), "gl test");
    EXPECT_EQ(glfwGetWindowAttrib(view->getWindow(), GLFW_RESIZABLE), GLFW_FALSE);
    EXPECT_NE(view->getWin32Window(), 0u) << "the X11 window id";
    GLint profile = 0;
    glGetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &profile);
    // A set bit would mean a core profile. If the context is too old to know the query, the value
    // stays 0 and the check passes too.
    EXPECT_EQ(profile & 0x1 /* core */, 0);
}

TEST_F(GLViewImplTest, TheConfigurationReportsTheGLVersionAndVertexArrays) {
    ASSERT_NO_FATAL_FAILURE(open());
    auto* configuration = engine::Configuration::getInstance();
    std::string version = configuration->getValue("gl.version").asString();
    ASSERT_FALSE(version.empty());
    // 1.5 is also the lowest version that glVersionError() accepts.
    EXPECT_GE(configuration->getValue("gl.version.float").asFloat(), 1.5f) << version;
    EXPECT_TRUE(configuration->supportsShareableVAO);
    EXPECT_TRUE(configuration->getValue("gl.supports_vertex_array_object").asBool());
}

TEST_F(GLViewImplTest, AColourClearReadsBack) {
    ASSERT_NO_FATAL_FAILURE(open());
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    // No buffers are swapped between clearing and reading, since the contents of the back buffer
    // are undefined after a swap.
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    unsigned char pixel[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(640, 360, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Colour channels of 8 bits: a quarter, a half and three quarters land
    // within one step of 64, 128 and 191 depending on the rounding.
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
}

TEST_F(GLViewImplTest, EndAsksTheWindowToCloseAndGivesUpTheDirectorsReference) {
    ASSERT_NO_FATAL_FAILURE(open());
    // An extra reference keeps the view alive through end(), which gives one up; the checks below
    // still read from it.
    view->retain();
    unsigned int before = view->getReferenceCount();
    view->end();
    EXPECT_EQ(view->getReferenceCount(), before - 1);
    EXPECT_FALSE(view->isOpenGLReady());
    // The window is still there and merely marked for closing, although the view no longer calls
    // itself ready.
    EXPECT_TRUE(view->windowShouldClose());
}

TEST_F(GLViewImplTest, MessageBoxesBelongToTheGameWindow) {
    // Shown before any window exists, so its owner is recorded as 0; the second box gets the
    // window's id.
    engine::showMessageBox("before", "box");
    ASSERT_NO_FATAL_FAILURE(open());
    engine::showMessageBox("after", "box");
    EXPECT_EQ(boxOwners, (std::vector<std::uint64_t>{0, view->getWin32Window()}));
}

TEST_F(GLViewImplTest, AZoomedFrameMakesALargerWindowAndScalesTheCursor) {
    // A frame of 640 x 360 at zoom 2 needs a window of 1280 x 720, while the frame size stays
    // unzoomed. A cursor at (200, 100) in the window is divided by 2 and lands at (100, 50).
    ASSERT_NO_FATAL_FAILURE(open(640.0f, 360.0f, 2.0f));
    int width = 0;
    int height = 0;
    glfwGetWindowSize(view->getWindow(), &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(view->getFrameSize(), Size(640.0f, 360.0f));
    cursorTo(200.0, 100.0);
    EXPECT_FLOAT_EQ(view->getMousePoint().x, 100.0f);
    EXPECT_FLOAT_EQ(view->getMousePoint().y, 50.0f);
}

// --- Failures ------------------------------------------------------------------

TEST_F(GLViewImplTest, AWindowThatCannotBeMadeShowsEveryLibraryError) {
    // Making the view starts GLFW, which has to be running before a window hint can be set.
    view = new GLViewImpl();
    // A context version no driver has makes the creation fail.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 99);
    GLFWerrorfun handler = glfwSetErrorCallback(nullptr);
    glfwSetErrorCallback(handler);
    // While there is no window, errors are collected line by line. This invented one must
    // therefore stand in front of the real one in the box.
    handler(1, "first");
    EXPECT_FALSE(view->initWithRect("gl test", Rect(0, 0, 320, 200), 1.0f));
    // Hints stay in force for later windows, so the impossible version has to be taken back.
    glfwDefaultWindowHints();
    EXPECT_EQ(GLViewImpl::initErrorCode, GLViewImpl::kErrorWindow);
    // Fatal, because the next lines read the first box.
    ASSERT_EQ(boxes.size(), 1u);
    const std::string prefix =
        "Error launch application: Can't create window\nMore info: \nGLFWError #1 Happen, first\n";
    EXPECT_EQ(boxes[0].substr(0, prefix.size()), prefix);
    // 65543 is 0x10007, GLFW's code for an API version that is not available. The wording after it
    // depends on the library, so it is left out of the comparison.
    EXPECT_NE(boxes[0].find("GLFWError #65543 Happen, "), std::string::npos) << boxes[0];
    EXPECT_EQ(view->getGlfwErrorText().back(), '\n');
}

TEST_F(GLViewImplTest, CreateWithRectGivesNullWhenTheWindowCannotBeMade) {
    // A first view keeps GLFW running, so that the failing hint reaches the
    // second view's window.
    view = new GLViewImpl();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 99);
    EXPECT_EQ(GLViewImpl::createWithRect("gl test", Rect(0, 0, 320, 200)), nullptr);
    EXPECT_EQ(GLViewImpl::initErrorCode, GLViewImpl::kErrorWindow);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(GLViewImpl::callbackTarget, nullptr) << "the failed view is gone";
    // Starting GLFW again brings back its default hints, so the failing version doesn't have to be
    // reset here.
    EXPECT_FALSE(GLViewImpl::isGlfwInitialized()) << "and took GLFW with it";
}

TEST_F(GLViewImplTest, OnceTheWindowExistsAnErrorReplacesTheText) {
    ASSERT_NO_FATAL_FAILURE(open());
    GLFWerrorfun handler = glfwSetErrorCallback(nullptr);
    glfwSetErrorCallback(handler);
    // With the window open the second message takes the place of the first and has no line feed at
    // its end, unlike the list collected while the window is being made.
    handler(7, "one");
    handler(8, "two");
    EXPECT_EQ(view->getGlfwErrorText(), "GLFWError #8 Happen, two");
}

// The check is a static function on plain text, so it runs without a window or a display.
TEST(GLVersionCheck, OnlyVersionsFromOnePointFiveAreEnough) {
    EXPECT_EQ(GLViewImpl::glVersionError("4.5 (Compatibility Profile) Mesa 22.3.6"), "");
    EXPECT_EQ(GLViewImpl::glVersionError("1.5"), "");
    EXPECT_EQ(GLViewImpl::glVersionError("1.4 Mesa"),
              "OpenGL 1.5 or higher is required (your version is 1.4 Mesa). Please upgrade the driver of your video "
              "card.");
    // Null, which glGetString() returns on an error, counts as not good enough and must not be
    // read as text.
    EXPECT_NE(GLViewImpl::glVersionError(nullptr), "");
    // Four hundred characters starting with "0." are both too low a version and too long for the
    // message. The text is cut to 255 characters, which leaves the last byte of the buffer for the
    // terminating null.
    std::string longVersion(400, '1');
    longVersion[0] = '0';
    longVersion[1] = '.';
    EXPECT_EQ(GLViewImpl::glVersionError(longVersion.c_str()).size(), 255u) << "cut to its 256-byte buffer";
}

// --- Keyboard and typed text ------------------------------------------------------

struct KeyRow {
    int glfwKey;
    int engineCode;
};

TEST_F(GLViewImplTest, KeysBecomeEngineCodesByTheTable) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Several keys may share a code: the digit 0 and its key pad twin both give 76, and the two
    // super keys give 19. Keys without a counterpart give 0 but still send their events.
    // GLFW_KEY_UNKNOWN is -1 and 999 is above GLFW's last key, so the table has to cope with
    // values beyond both ends.
    const KeyRow rows[] = {
        {GLFW_KEY_A, 124},
        {GLFW_KEY_Z, 149},
        {GLFW_KEY_0, 76},
        {GLFW_KEY_KP_0, 76},
        {GLFW_KEY_KP_9, 85},
        {GLFW_KEY_KP_DECIMAL, 74},
        {GLFW_KEY_KP_EQUAL, 89},
        {GLFW_KEY_KP_ENTER, 35},
        {GLFW_KEY_ENTER, 164},
        {GLFW_KEY_ESCAPE, 6},
        {GLFW_KEY_BACKSPACE, 7},
        {GLFW_KEY_SPACE, 59},
        {GLFW_KEY_F1, 47},
        {GLFW_KEY_F12, 58},
        {GLFW_KEY_F13, 0},
        {GLFW_KEY_F25, 0},
        {GLFW_KEY_MENU, 0},
        {GLFW_KEY_WORLD_1, 123},
        {GLFW_KEY_WORLD_2, 0},
        {GLFW_KEY_LEFT_SUPER, 19},
        {GLFW_KEY_RIGHT_SUPER, 19},
        {GLFW_KEY_RIGHT_ALT, 17},
        {GLFW_KEY_PAUSE, 1},
        {GLFW_KEY_UNKNOWN, 0},
        {999, 0},
    };
    for (const KeyRow& row : rows) {
        journal.clear();
        key(row.glfwKey, GLFW_PRESS);
        key(row.glfwKey, GLFW_RELEASE);
        std::string code = std::to_string(row.engineCode);
        EXPECT_EQ(journal, (Journal{"pressed " + code, "released " + code})) << "GLFW key " << row.glfwKey;
    }
}

TEST_F(GLViewImplTest, AHeldKeySendsOneKeyboardEventEachWayButEveryRepeatToTheInputMethod) {
    ASSERT_NO_FATAL_FAILURE(open());
    RecordingDelegate field;
    // Control keys and text go to the attached delegate, so this has to come before the first key.
    ASSERT_TRUE(field.attachWithIME());
    key(GLFW_KEY_HOME, GLFW_PRESS);
    key(GLFW_KEY_HOME, GLFW_REPEAT);
    key(GLFW_KEY_HOME, GLFW_REPEAT);
    key(GLFW_KEY_HOME, GLFW_RELEASE);
    // The repeats add nothing to the journal, while the delegate got the press and both repeats,
    // three calls in all. The release sends it nothing.
    EXPECT_EQ(journal, (Journal{"pressed 21", "released 21"}));
    EXPECT_EQ(field.controlKeys, (std::vector<Key>{Key::KEY_HOME, Key::KEY_HOME, Key::KEY_HOME}));

    key(GLFW_KEY_BACKSPACE, GLFW_PRESS);
    key(GLFW_KEY_BACKSPACE, GLFW_REPEAT);
    key(GLFW_KEY_BACKSPACE, GLFW_RELEASE);
    // Backspace arrives as deleteBackward(), once for the press and once for the repeat, and not
    // as a control key.
    EXPECT_EQ(field.deletes, 2);

    field.controlKeys.clear();
    // Of these nine keys the first five that edit or move sideways get through; up, A, enter and
    // the key pad's 7 don't. A key pad 7 becomes the digit's code, so it can't act as home.
    for (int editing : {GLFW_KEY_ESCAPE, GLFW_KEY_DELETE, GLFW_KEY_END, GLFW_KEY_LEFT, GLFW_KEY_RIGHT, GLFW_KEY_UP,
                        GLFW_KEY_A, GLFW_KEY_ENTER, GLFW_KEY_KP_7}) {
        key(editing, GLFW_PRESS);
    }
    EXPECT_EQ(field.controlKeys, (std::vector<Key>{Key::KEY_ESCAPE, Key::KEY_DELETE, Key::KEY_END, Key::KEY_LEFT_ARROW,
                                                   Key::KEY_RIGHT_ARROW}))
        << "only the editing keys; the key pad has no home or delete of its own";
    EXPECT_TRUE(field.detachWithIME());
}

TEST_F(GLViewImplTest, TypedCharactersReachTheInputMethodAsUtf8) {
    ASSERT_NO_FATAL_FAILURE(open());
    RecordingDelegate field;
    ASSERT_TRUE(field.attachWithIME());
    character(0x00E9);
    // Code points 0xF700 and 0xF739 lie in a private use area and are dropped, and so is 0. None
    // of the three leaves an entry in the record.
    character(0xF700);
    character(0xF739);
    character(0);
    character('a');
    character(0x20AC);
    character(0x1F600);
    // The characters take two, one, three and four bytes. The last is a single code point, so it
    // arrives in one call and not as a surrogate pair.
    EXPECT_EQ(field.inserted, (std::vector<std::string>{"\xC3\xA9", "a", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}));
    EXPECT_TRUE(field.detachWithIME());
    // With the delegate detached the character goes nowhere, so the record stays at four entries.
    character('b');
    EXPECT_EQ(field.inserted.size(), 4u) << "text without a delegate is dropped";
}

// --- Mouse and touch -------------------------------------------------------------------

// 1280 x 600 shown whole in 1280 x 720: scale 1, bars of 60 above and below.
TEST_F(GLViewImplTest, ALeftPressInsideTheViewportIsATouchAndAMouseDownInDesignSpace) {
    ASSERT_NO_FATAL_FAILURE(open());
    view->setDesignResolutionSize(1280.0f, 600.0f, ResolutionPolicy::SHOW_ALL);
    cursorTo(100.0, 100.0);
    // Leaves only the lines of the press and the release to compare.
    journal.clear();
    // The upper bar is taken off first: 100 - 60 gives 40 for the touch. The mouse event measures
    // from the bottom of the design area, 600 - 40 = 560. The touch is sent before the mouse event
    // on both press and release.
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    // The touch keeps y downwards; the mouse is flipped to y upwards.
    EXPECT_EQ(journal, (Journal{"touch began 0 (100, 40)", "mouse down 0 (100, 560)", "touch ended 0 (100, 40)",
                                "mouse up 0 (100, 560)"}));
}

TEST_F(GLViewImplTest, ALeftPressOutsideTheViewportIsOnlyAMouseDown) {
    ASSERT_NO_FATAL_FAILURE(open());
    view->setDesignResolutionSize(1280.0f, 600.0f, ResolutionPolicy::SHOW_ALL);
    // y = 30 is inside the upper bar of 60, so no touch starts. The mouse event is sent all the
    // same and not clamped: 30 - 60 = -30, and 600 + 30 = 630 lies above the design area.
    cursorTo(100.0, 30.0);
    journal.clear();
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    // The capture follows the left button itself, even where the press started no touch.
    EXPECT_TRUE(view->isMouseCaptured());
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    EXPECT_FALSE(view->isMouseCaptured());
    EXPECT_EQ(journal, (Journal{"mouse down 0 (100, 630)", "mouse up 0 (100, 630)"}));
}

TEST_F(GLViewImplTest, OtherButtonsAreMouseEventsOnly) {
    ASSERT_NO_FATAL_FAILURE(open());
    view->setDesignResolutionSize(1280.0f, 720.0f, ResolutionPolicy::SHOW_ALL);
    cursorTo(10.0, 20.0);
    journal.clear();
    // Right is button 1 and middle is button 2. The design has the size of the window, so there
    // are no bars and y is simply flipped: 720 - 20 = 700.
    button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
    button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE);
    EXPECT_EQ(journal, (Journal{"mouse down 1 (10, 700)", "mouse up 2 (10, 700)"}));
}

TEST_F(GLViewImplTest, ScrollIsNegated) {
    ASSERT_NO_FATAL_FAILURE(open());
    scroll(0.5, 1.0);
    scroll(0.0, -2.0);
    // Only the vertical amount changes its sign: 1 becomes -1, and the horizontal 0.5 stays
    // positive. The six decimals come from std::to_string().
    EXPECT_EQ(journal, (Journal{"scroll 0.500000 -1.000000", "scroll 0.000000 2.000000"}));
}

// --- Window events -----------------------------------------------------------------------

TEST_F(GLViewImplTest, ResizingBeforeADesignResolutionChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Without a design resolution there is nothing to fit into the new size, so the frame stays as
    // it was and no event is sent.
    windowSize(1000, 600);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(view->getFrameSize(), Size(1280.0f, 720.0f));
}

TEST_F(GLViewImplTest, ResizingKeepsTheDesignAndTellsTheGame) {
    ASSERT_NO_FATAL_FAILURE(open());
    view->setDesignResolutionSize(1280.0f, 720.0f, ResolutionPolicy::SHOW_ALL);
    // Half the window for the same design gives a scale of 640 / 1280 = 0.5. The design size
    // itself must not move, as the game's coordinates are based on it.
    windowSize(640, 360);
    EXPECT_EQ(journal, Journal{GLViewImpl::EVENT_WINDOW_RESIZED});
    EXPECT_EQ(view->getFrameSize(), Size(640.0f, 360.0f));
    EXPECT_EQ(view->getDesignResolutionSize(), Size(1280.0f, 720.0f));
    EXPECT_FLOAT_EQ(view->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(engine::Camera::defaultViewport.width, 640.0f) << "the director reset its viewport";
}

TEST_F(GLViewImplTest, FocusChangesAreNamedEvents) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Fetched in the same way as in the fixture's helpers: the setter hands back the installed
    // function, which is put back before it is called.
    GLFWwindowfocusfun installed = glfwSetWindowFocusCallback(view->getWindow(), nullptr);
    glfwSetWindowFocusCallback(view->getWindow(), installed);
    installed(view->getWindow(), GLFW_TRUE);
    installed(view->getWindow(), GLFW_FALSE);
    EXPECT_EQ(journal, (Journal{GLViewImpl::EVENT_WINDOW_FOCUSED, GLViewImpl::EVENT_WINDOW_UNFOCUSED}));
}

TEST_F(GLViewImplTest, WithoutACallbackTargetTheCallbacksDoNothing) {
    ASSERT_NO_FATAL_FAILURE(open());
    // GLFW calls plain functions, which find the view through this static pointer. Null has to be
    // tolerated, because GLFW may still call them when no view is set.
    GLViewImpl::callbackTarget = nullptr;
    key(GLFW_KEY_A, GLFW_PRESS);
    scroll(0.0, 1.0);
    // Put back before TearDown, so that the view is the target again when it is released.
    GLViewImpl::callbackTarget = view;
    EXPECT_TRUE(journal.empty());
}

TEST_F(GLViewImplTest, TheGameReplacesTheFocusCallbackAndGetsTheEnginesBack) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Setting a callback returns the one before it. The engine's function still works when called
    // by hand, so a game that replaces it can pass the event on.
    auto engineFocus = engine::setWindowFocusCallback(nullptr);
    ASSERT_NE(engineFocus, nullptr);
    engineFocus(view->getWindow(), GLFW_TRUE);
    EXPECT_EQ(journal, Journal{GLViewImpl::EVENT_WINDOW_FOCUSED});
    // Null was installed in between, so that is what comes back while the engine's callback takes
    // its place again.
    EXPECT_EQ(engine::setWindowFocusCallback(engineFocus), nullptr);
}

TEST_F(GLViewImplTest, AFullScreenWindowTakesTheMonitorsModeAndCanLeaveIt) {
    // Made by hand because open() would create an ordinary window. The director doesn't get this
    // view, and no listeners are added.
    view = new GLViewImpl();
    // The failure text checks for an empty list, as front() must not be called on one.
    ASSERT_TRUE(view->initWithFullScreen("gl test")) << (boxes.empty() ? "" : boxes.front());
    engine::MonitorMode screen;
    ASSERT_TRUE(GLViewImpl::monitorList().currentMode(GLViewImpl::monitorList().primary(), &screen));
    EXPECT_EQ(view->getMonitor(), GLViewImpl::monitorList().primary());
    EXPECT_EQ(view->getFrameSize(), Size(static_cast<float>(screen.width), static_cast<float>(screen.height)));
    EXPECT_EQ(glfwGetWindowMonitor(view->getWindow()), view->getMonitor());

    view->setWindowed(640, 480);
    EXPECT_EQ(view->getMonitor(), nullptr);
    EXPECT_EQ(glfwGetWindowMonitor(view->getWindow()), nullptr);
    int x = 0;
    int y = 0;
    glfwGetWindowPos(view->getWindow(), &x, &y);
    // On a screen 1920 wide this is (1920 - 640) / 2 = 640. The monitor has to be remembered
    // before the view lets go of it, since afterwards getMonitor() is null.
    EXPECT_EQ(x, (screen.width - 640) / 2) << "centred on the monitor it left";
}

TEST_F(GLViewImplTest, LeavingFullScreenWithoutAMonitorOnlySetsTheFrame) {
    ASSERT_NO_FATAL_FAILURE(open());
    // The window is on no monitor in full screen, so there is none to centre it on and just the
    // size is checked.
    view->setWindowed(800, 600);
    EXPECT_EQ(view->getFrameSize(), Size(800.0f, 600.0f));
    int width = 0;
    int height = 0;
    glfwGetWindowSize(view->getWindow(), &width, &height);
    EXPECT_EQ(width, 800) << "the window follows the frame";
    EXPECT_EQ(height, 600);
}

// --- Cursor and icon --------------------------------------------------------------------

TEST_F(GLViewImplTest, CursorsAndIconsComeFromRgbaPicturesOnly) {
    ASSERT_NO_FATAL_FAILURE(open());
    testing_support::TempDir folder;
    // 16 x 16 pixels of four bytes make 1024 bytes, all 0xFF, which is opaque white.
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 0xFF);
    auto* picture = new engine::Image();
    ASSERT_TRUE(picture->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), 16, 16, 8));
    std::string rgba = folder.file("cursor.png");
    std::string rgb = folder.file("opaque.png");
    ASSERT_TRUE(picture->saveToFile(rgba, false));
    // True drops the alpha channel, which gives the picture that has to be skipped.
    ASSERT_TRUE(picture->saveToFile(rgb, true));
    picture->release();

    // A picture without alpha would be read past its end by the window
    // library, which takes four bytes a pixel: it is skipped like a missing one.
    view->setCursor(rgb, engine::Vec2(0.5f, 0.5f));
    view->setCursor(folder.file("missing.png"), engine::Vec2(0.5f, 0.5f));
    view->setCursor(rgba, engine::Vec2(0.0f, 1.0f));
    // The usable picture stands last, behind one without alpha and a missing one, so skipping must
    // not end the loop.
    view->setIcon(std::vector<std::string>{rgb, folder.file("missing.png"), rgba});
    view->setIcon(rgba);
    view->setDefaultCursor();
    view->setDefaultIcon();
    // With the window open, an error from GLFW would have replaced this text, so an empty one
    // means that no call was refused.
    EXPECT_EQ(view->getGlfwErrorText(), "");

    view->setCursorVisible(false);
    EXPECT_EQ(glfwGetInputMode(view->getWindow(), GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    view->setCursorVisible(true);
    EXPECT_EQ(glfwGetInputMode(view->getWindow(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

// --- Monitors and double density, through their seams -------------------------------

// The real primary monitor and a second one that exists only here: 800 x 600
// to the right of the screen. The second is never handed to GLFW.
class TwoMonitors : public engine::MonitorList {
public:
    GLFWmonitor* primary() override { return engine::MonitorList::system().primary(); }
    // Monitor numbers are positions in this list: 0 is the real screen and 1 the invented one.
    std::vector<GLFWmonitor*> all() override { return {primary(), second()}; }
    void position(GLFWmonitor* monitor, int* x, int* y) override {
        if (monitor == second()) {
            *x = 2000;
            *y = 100;
        } else {
            engine::MonitorList::system().position(monitor, x, y);
        }
    }
    bool currentMode(GLFWmonitor* monitor, engine::MonitorMode* mode) override {
        if (monitor == second()) {
            *mode = engine::MonitorMode{800, 600, 60};
            return true;
        }
        return engine::MonitorList::system().currentMode(monitor, mode);
    }
    // The address of the marker is a unique value that is not null. It is compared as a handle and
    // must not be read as a monitor.
    GLFWmonitor* second() { return reinterpret_cast<GLFWmonitor*>(&marker); }

private:
    int marker = 0;
};

TEST_F(GLViewImplTest, ABorderlessWindowCoversTheChosenMonitor) {
    TwoMonitors monitors;
    // The list, border and number are read when the window is made, so they have to be set before
    // open().
    GLViewImpl::setMonitorList(&monitors);
    GLViewImpl::windowBorder = false;
    GLViewImpl::monitorIndex = 1;
    // open() asks for 1280 x 720, but a borderless window takes the size and place of its monitor,
    // here 800 x 600 at (2000, 100).
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(glfwGetWindowAttrib(view->getWindow(), GLFW_DECORATED), GLFW_FALSE);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(view->getWindow(), &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(view->getFrameSize(), Size(800.0f, 600.0f));
    int x = 0;
    int y = 0;
    glfwGetWindowPos(view->getWindow(), &x, &y);
    EXPECT_EQ(x, 2000);
    EXPECT_EQ(y, 100);
}

TEST_F(GLViewImplTest, AMonitorNumberNoMonitorHasFallsBackToThePrimary) {
    TwoMonitors monitors;
    GLViewImpl::setMonitorList(&monitors);
    GLViewImpl::windowBorder = false;
    // The list has the positions 0 and 1, so 5 is past its end and must not be used as an index.
    GLViewImpl::monitorIndex = 5;
    ASSERT_NO_FATAL_FAILURE(open());
    engine::MonitorMode screen;
    ASSERT_TRUE(monitors.currentMode(monitors.primary(), &screen));
    EXPECT_EQ(view->getFrameSize(), Size(static_cast<float>(screen.width), static_cast<float>(screen.height)));
}

TEST_F(GLViewImplTest, TheWindowMovesOnlyToAPointOnAMonitor) {
    TwoMonitors monitors;
    GLViewImpl::setMonitorList(&monitors);
    ASSERT_NO_FATAL_FAILURE(open(320.0f, 200.0f));
    // Starts from a known place away from both targets, so the first move is visible.
    glfwSetWindowPos(view->getWindow(), 10, 10);
    // The second monitor covers x from 2000 up to 2800 and y from 100 up to 700, so (2100, 150)
    // lies on it. The point (5000, 5000) below is beyond both its edges.
    engine::setWindowPosition(2100, 150);
    int x = 0;
    int y = 0;
    glfwGetWindowPos(view->getWindow(), &x, &y);
    EXPECT_EQ(x, 2100) << "a point on the second monitor";
    EXPECT_EQ(y, 150);
    engine::setWindowPosition(5000, 5000);
    glfwGetWindowPos(view->getWindow(), &x, &y);
    EXPECT_EQ(x, 2100) << "a point on no monitor leaves the window";
}

// A window whose frame buffer reports twice its size.
class DoubleDensitySurface : public engine::SurfaceSizeReader {
public:
    engine::SurfaceSizes read(GLFWwindow* window) override {
        // The window size stays the real one and only the frame buffer is doubled, so a 640 x 360
        // window reports 1280 x 720 pixels.
        engine::SurfaceSizes sizes = engine::SurfaceSizeReader::system().read(window);
        sizes.framebufferWidth = 2 * sizes.windowWidth;
        sizes.framebufferHeight = 2 * sizes.windowHeight;
        return sizes;
    }
};

TEST_F(GLViewImplTest, OnADoubleDensityMonitorTheViewportIsInDoublePixels) {
    DoubleDensitySurface surface;
    // Installed before open(), because the density is worked out while the view is set up.
    GLViewImpl::setSurfaceSizeReader(&surface);
    ASSERT_NO_FATAL_FAILURE(open(640.0f, 360.0f));
    EXPECT_EQ(view->getHighDensityFactor(), 2);
    // Points are turned into pixels by the density factor: 640 x 2 = 1280 and 360 x 2 = 720.
    view->setViewPortInPoints(0.0f, 0.0f, 640.0f, 360.0f);
    EXPECT_FLOAT_EQ(engine::Camera::defaultViewport.width, 1280.0f);
    EXPECT_FLOAT_EQ(engine::Camera::defaultViewport.height, 720.0f);

    // Moving back to an ordinary monitor: the frame buffer is the frame again.
    framebufferSize(640, 360);
    EXPECT_EQ(view->getHighDensityFactor(), 1);
    // Exactly twice the frame in both directions switches the factor to 2 again.
    framebufferSize(1280, 720);
    EXPECT_EQ(view->getHighDensityFactor(), 2);
    // 1000 x 700 is neither the frame of 640 x 360 nor its double, so the last known factor stays
    // in force.
    framebufferSize(1000, 700);
    EXPECT_EQ(view->getHighDensityFactor(), 2) << "any other size changes nothing";
}

} // namespace
