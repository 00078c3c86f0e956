#pragma once

#include "engine/platform/application.h"
#include "engine/platform/gl_view.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct GLFWwindow;

namespace engine {
class Scene;
} // namespace engine

// The game's application: opens the window from the user's settings, makes
// the data folder the resource root and starts the first scene (the updater
// or the game), then handles the window's focus, close and minimise events.
// Main thread only.
class AppDelegate : public engine::Application {
public:
    // The system's tone when a close is refused.
    static constexpr int kRefusedCloseBeepHz = 523;
    static constexpr int kRefusedCloseBeepMs = 200;
    // Frame rate while the window is minimised.
    static constexpr float kMinimizedFps = 12.0f;
    // The window's default position on a bordered desktop window.
    static constexpr std::int32_t kDefaultWindowPosition = 40;

    AppDelegate();
    ~AppDelegate() override;

    void setupGLContextAttributes() override;
    // False only when no GL view could be made.
    bool onLaunchFinished() override;
    void onEnterBackground() override;
    void onEnterForeground() override;

    // The window from the settings, installed in the director. A failure
    // opens the error page and ends the process.
    engine::GLView* CreateGLView();
    void StartUp();

    static void OnWindowFocus(GLFWwindow* window, int focused);
    static void OnWindowClose(GLFWwindow* window);
    static void OnWindowIconify(GLFWwindow* window, int iconified);

    bool AreUpdatesEnabled() const { return updatesEnabled_; }

private:
    bool updatesEnabled_ = true;
};

// --- The decisions of the start, apart from the window -----------------

// The context attributes from the settings: 8-bit colour, no alpha, 32-bit
// depth, no stencil; "AntialiasingLevel" samples (default 4), none while
// "Render:FrameBufferScale" is set.
engine::GLContextAttrs GLContextAttrsFromSettings();

enum class FirstScene {
    Update,
    Main,
};
FirstScene ChooseFirstScene(bool afterSetupSwitch, bool updatesEnabled);

// The error page's reason for a GL view error code.
std::string GLViewFailureReason(std::int32_t errorCode);

// Where resources come from: with updates skipped the working folder's
// "game/" alone; with a debugger attached it first becomes the root; with
// updates enabled the data folder replaces both when it can be set.
void PrepareResourceRoot(bool debuggerAttached, bool updatesEnabled);

// The window sizes the options offer, in their order (not sorted by area).
const std::vector<std::pair<std::int32_t, std::int32_t>>& GetWindowSizes();

// Whether the window is minimised (the frame skips drawing meanwhile).
bool IsWindowMinimized();

// The callbacks the game's own chain to (null: none); StartUp keeps the
// ones it replaces, and tests put their own.
using WindowFocusChain = void (*)(GLFWwindow*, int);
using WindowCloseChain = void (*)(GLFWwindow*);
void SetChainedWindowCallbacks(WindowFocusChain focus, WindowCloseChain close);

// The updater's scene, when the updater is built in; without one the game
// starts its main scene.
using UpdateSceneFactory = std::function<engine::Scene*()>;
void SetUpdateSceneFactory(UpdateSceneFactory factory);

// The game's font files that the data may lack, and the system family that
// stands in for each.
constexpr const char* kDebugFontFile = "fonts/verdana.ttf";
constexpr const char* kDebugFontStandIn = "DejaVu Sans";
// Maps each missing game font to its stand-in in the file utilities'
// lookup dictionary.
void MapMissingGameFonts();
