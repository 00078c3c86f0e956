/*
 * Takes the program from its settings to a running first scene, then reacts to window events. The
 * GL attributes are stored first. The launch step then makes the window if the director has none,
 * settles whether updates are on, runs the start-up work and only then builds a scene, because
 * that work prepares the resource paths and the GL function table. The window callbacks are static
 * functions and share state through file-level variables: the minimised flag and the two callbacks
 * they pass events on to.
 */
#include "classes/app_delegate.h"

#include "classes/client/client_launcher_services.h"
#include "classes/client/commands_manager.h"
#include "classes/common/client_services.h"
#include "classes/common/engine_helper.h"
#include "classes/common/file_helper.h"
#include "classes/common/game_clock.h"
#include "classes/common/game_random.h"
#include "classes/common/launcher_state.h"
#include "classes/common/message_box_once.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/sound_system.h"
#include "classes/common/update_services.h"
#include "classes/main_screen.h"
#include "classes/platforms/platform.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/self_installer.h"
#include "classes/shell_shortcuts.h"
#include "classes/update/update_state.h"
#include "classes/vantor/renderer/skin_cache.h"
#include "engine/core/autorelease_pool.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/log.h"
#include "engine/core/value.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"
#include "engine/platform/system_font_locator.h"
#include "engine/platform/user_default.h"
#include "engine/scene/event_dispatcher.h"
#include "os/beep.h"
#include "os/debugger.h"

#include <GL/glew.h>

#include <ctime>
#include <new>
#include <random>

namespace {

constexpr const char* kAfterSetupSwitch = "-afterSetup";
constexpr const char* kAppNameText = "app_name";
constexpr const char* kProgramName = "Tarnhold";
constexpr const char* kGameFolder = "game/";
constexpr std::int32_t kDefaultAntialiasingLevel = 4;

// --- settings keys
constexpr const char* kFrameBufferScaleKey = "Render:FrameBufferScale";
constexpr const char* kAntialiasingLevelKey = "AntialiasingLevel";
constexpr const char* kFullScreenKey = "FullScreen";
constexpr const char* kMonitorKey = "Window:MonitorNum";
constexpr const char* kBorderKey = "Window:Border";
constexpr const char* kWindowXKey = "WinPosX";
constexpr const char* kWindowYKey = "WinPosY";
constexpr const char* kDisableVSyncKey = "DisableVSync";

// --- process-wide state of the window callbacks
bool windowMinimized = false;
WindowFocusChain chainedFocus = nullptr;
WindowCloseChain chainedClose = nullptr;

// The factory is built on the first call, so it can be set at any time, even during static
// initialisation. It starts empty, which means there is no updater.
UpdateSceneFactory& updateSceneFactory() {
    static UpdateSceneFactory factory;
    return factory;
}

engine::UserDefault& settings() {
    return *engine::UserDefault::getInstance();
}

// Takes seconds per frame, not frames per second, so callers pass 1 / fps. Animation is started
// again each time so that the loop runs with the new interval.
void setFrameInterval(float seconds) {
    engine::Director* director = engine::Director::getInstance();
    director->setAnimationInterval(seconds);
    director->startAnimation();
}

// The seed comes from the clock alone, so two starts within the same second give the same number.
std::uint32_t firstMersenneOutput() {
    std::mt19937 generator(static_cast<std::uint32_t>(std::time(nullptr)));
    return generator();
}

// The music pauses while the window is in the background.
void enterBackground() {
    SoundSystem::getInstance()->Pause();
}

// The application's own events and the window's focus callback both use this pair, so Pause or
// Resume can be called twice in a row.
void enterForeground() {
    SoundSystem::getInstance()->Resume();
}

// The engine leaves clearing to the game's drawing: every frame starts from
// the game's grey, before any listener draws.
constexpr float kBackgroundGrey = 0.38f;
constexpr int kClearPriority = -1;

// Each call registers another listener, so call this once per director.
void clearEachFrame(engine::Director* director) {
    auto* listener = engine::EventListenerCustom::create("director_before_draw", [](engine::EventCustom*) {
        glClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    });
    director->getEventDispatcher()->addEventListenerWithPriority(listener, kClearPriority);
}

// The scene is returned without init() having been called and may be null. The caller initialises
// it and owns it, so a factory must hand over a scene that the caller may delete.
engine::Scene* makeFirstScene(FirstScene kind) {
    if (kind == FirstScene::Update) {
        if (const UpdateSceneFactory& factory = updateSceneFactory()) {
            return factory();
        }
        engine::log("No updater in this build: starting the game");
    }
    return new (std::nothrow) MainScreen();
}

} // namespace

// --- The decisions of the start ------------------------------------------

engine::GLContextAttrs GLContextAttrsFromSettings() {
    engine::GLContextAttrs attrs{8, 8, 8, 0, 32, 0, 0};
    attrs.multisamplingCount = settings().getInteger(kFrameBufferScaleKey, 0) != 0
                                   ? 0
                                   : settings().getInteger(kAntialiasingLevelKey, kDefaultAntialiasingLevel);
    return attrs;
}

// The switch wins over enabled updates: (true, true) gives Main and (false, true) gives Update.
// Update is only a wish, since makeFirstScene still falls back to the main scene when no factory
// is set.
FirstScene ChooseFirstScene(bool afterSetupSwitch, bool updatesEnabled) {
    return (!afterSetupSwitch && updatesEnabled) ? FirstScene::Update : FirstScene::Main;
}

// The detail is appended as a second parameter: kErrorGlew gives "OpenGL&sub-error=GlewInit". An
// unknown code gives plain "OpenGL".
std::string GLViewFailureReason(std::int32_t errorCode) {
    std::string reason = "OpenGL";
    switch (errorCode) {
    case engine::GLViewImpl::kErrorWindow:
        return reason + "&sub-error=GlfwCreateWindow";
    case engine::GLViewImpl::kErrorGLVersion:
        return reason + "&sub-error=GLVersionOld";
    case engine::GLViewImpl::kErrorGlew:
        return reason + "&sub-error=GlewInit";
    case engine::GLViewImpl::kErrorFramebuffers:
        return reason + "&sub-error=GLFrameBufferNotSupport";
    default:
        return reason;
    }
}

void PrepareResourceRoot(bool debuggerAttached, bool updatesEnabled) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (debuggerAttached || !updatesEnabled) {
        std::vector<std::string> paths = files->getSearchPaths();
        // The folder name is appended without a separator, so the first search path has to end in
        // a slash: "/a/" becomes "/a/game/". With no search paths the root is the relative
        // "game/".
        const std::string first = paths.empty() ? std::string() : paths.front();
        files->setDefaultResourceRootPath(first + kGameFolder);
        if (!updatesEnabled) {
            // Emptying the list after the root is set leaves that root as the only source. The
            // return keeps the data folder from being put in its place.
            files->setSearchPaths({});
            return;
        }
    }
    // The path is read and handed straight back: the call is made for what the setter does with
    // the resource root, not to change the value.
    SetAppDataPath(GetAppDataPath());
}

const std::vector<std::pair<std::int32_t, std::int32_t>>& GetWindowSizes() {
    static const std::vector<std::pair<std::int32_t, std::int32_t>> sizes{
        {640, 480},   {800, 480},   {800, 600},   {854, 480},    {1024, 600},  {1024, 768},  {1152, 864},  {1200, 600},
        {1280, 720},  {1280, 768},  {1280, 1024}, {1440, 900},   {1400, 1050}, {1536, 960},  {1536, 1024}, {1600, 900},
        {1600, 1024}, {1600, 1200}, {1680, 1050}, {1920, 1080},  {1920, 1200}, {2048, 1152}, {2048, 1536}, {2560, 1440},
        {2560, 1600}, {2560, 2048}, {3200, 2048}, {3200, 2400},  {3840, 2400}, {4096, 2160}, {5120, 4096}, {6400, 4096},
        {6400, 4800}, {7680, 4320}, {7680, 4800}, {10240, 5760}, {11520, 6480}};
    return sizes;
}

bool IsWindowMinimized() {
    return windowMinimized;
}

void SetChainedWindowCallbacks(WindowFocusChain focus, WindowCloseChain close) {
    chainedFocus = focus;
    chainedClose = close;
}

void SetUpdateSceneFactory(UpdateSceneFactory factory) {
    updateSceneFactory() = std::move(factory);
}

void MapMissingGameFonts() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // The lookup goes through the search paths, so they must be final before this runs. A font
    // that is found leaves the lookup dictionary untouched.
    if (!files->fullPathForFilename(kDebugFontFile).empty()) {
        return;
    }
    engine::SystemFontLocator locator;
    engine::SystemFontLocator::FontFile found;
    if (!locator.locate(kDebugFontStandIn, found)) {
        engine::log("No system font stands in for %s", kDebugFontFile);
        return;
    }
    engine::ValueMap lookup;
    lookup[kDebugFontFile] = engine::Value(found.path);
    files->setFilenameLookupDictionary(lookup);
}

// --- AppDelegate ---------------------------------------------------------

AppDelegate::AppDelegate() = default;

// Takes back the services that StartUp gave to the client.
AppDelegate::~AppDelegate() {
    SetClientLauncherServices({});
}

// A context's attributes are fixed when its window is made, so they have to be stored before
// CreateGLView runs.
void AppDelegate::setupGLContextAttributes() {
    CommandsManager::RegisterCommands();
    engine::GLView::glContextAttrs = GLContextAttrsFromSettings();
}

bool AppDelegate::onLaunchFinished() {
    engine::Director* director = engine::Director::getInstance();
    if (director->getOpenGLView() == nullptr && CreateGLView() == nullptr) {
        engine::log("glview fail");
        return false;
    }
    engine::log("glview ok");
    engine::GLView* view = director->getOpenGLView();
    engine::Size frame = view->getFrameSize();
    // The design size equals the frame, so one design unit is one pixel. A frame with a zero side
    // is skipped, because no scale can be worked out from it.
    if (frame.width != 0.0f && frame.height != 0.0f) {
        view->setDesignResolutionSize(frame.width, frame.height, engine::ResolutionPolicy::EXACT_FIT);
    }
    setFrameInterval(1.0f / GetTargetFps());
    clearEachFrame(director);
    // This must come before StartUp, which chooses the resource root by this flag, and before the
    // choice of the first scene.
    if (IsUpdateSkipped()) {
        updatesEnabled_ = false;
    }
    const bool afterSetup = HasProgramSwitch(kAfterSetupSwitch);
    StartUp();
    engine::Scene* scene = makeFirstScene(ChooseFirstScene(afterSetup, updatesEnabled_));
    if (scene == nullptr || !scene->init()) {
        // A director without a scene would show nothing and never end.
        delete scene;
        RuntimeAssert(kFatalInitClient, __FILE__, __LINE__, "AppDelegate::onLaunchFinished");
    }
    scene->autorelease();
    director->runFirstScene(scene);
    return true;
}

engine::GLView* AppDelegate::CreateGLView() {
    std::string title = GetUiText(kAppNameText);
    if (title == kAppNameText) {
        // No text table yet (it comes with the updater): the program's name.
        title = kProgramName;
    }
    const bool fullScreen = settings().getBool(kFullScreenKey, false);
    engine::GLViewImpl::monitorIndex = settings().getInteger(kMonitorKey, 0);
    engine::GLViewImpl::windowBorder = settings().getInteger(kBorderKey, 1) != 0;
    const bool bordered = engine::GLViewImpl::windowBorder;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The defaults go in first so that a saved resolution can replace them.
    GetDefaultWindowSize(width, height);
    GetSavedResolution(width, height);

    engine::GLViewImpl* view = nullptr;
    // Full screen is tried only when the border setting is on too. If it is off, or full screen
    // fails, view stays null and the window is made from the size above.
    if (fullScreen && bordered) {
        auto* fullScreenView = new engine::GLViewImpl();
        if (fullScreenView->initWithFullScreen(title)) {
            fullScreenView->autorelease();
            view = fullScreenView;
        } else {
            delete fullScreenView;
        }
    }
    if (view == nullptr) {
        view = engine::GLViewImpl::createWithRect(
            title, engine::Rect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)), 1.0f);
    }
    if (view == nullptr) {
        OpenErrorPage(GLViewFailureReason(engine::GLViewImpl::initErrorCode));
    }
    // OpenGL enables multisampling by default in a new context, so it is switched off explicitly.
    // This needs the context made just above.
    glDisable(GL_MULTISAMPLE);
    engine::Director::getInstance()->setGLView(view);
    if (bordered && !fullScreen) {
        engine::setWindowPosition(settings().getInteger(kWindowXKey, kDefaultWindowPosition),
                                  settings().getInteger(kWindowYKey, kDefaultWindowPosition));
    }
    // The key is stored in the negative: true, also the default, gives interval 0 and no waiting,
    // while false waits for one screen refresh.
    engine::setSwapInterval(settings().getBool(kDisableVSyncKey, true) ? 0 : 1);
    return view;
}

// Run this once, after the window exists. A second run would get the game's own focus and close
// callbacks back as the replaced ones, and each would then chain to itself without end.
void AppDelegate::StartUp() {
    SelectRuntimeErrorLanguage(GetLanguageCode());
    EngineHelper::getInstance();
    // The timer is already at full resolution here: only the stamp is taken.
    TakeStartUpTimeStamp();
    GameRandom::Shared().Seed(firstMersenneOutput());
    FillGameGLFunctionTable();
    engine::WindowFocusCallback focus = engine::setWindowFocusCallback(&AppDelegate::OnWindowFocus);
    // Unlike the other two, the replaced minimise callback is not kept, so it is no longer called.
    engine::setWindowIconifyCallback(&AppDelegate::OnWindowIconify);
    engine::WindowCloseCallback close = engine::setWindowCloseCallback(&AppDelegate::OnWindowClose);
    SetChainedWindowCallbacks(focus, close);
    PrepareResourceRoot(os::isDebuggerAttached(), updatesEnabled_);
    MapMissingGameFonts();
    std::vector<std::string> paths = engine::FileUtils::getInstance()->getSearchPaths();
    engine::log("Start by resource path: %s", paths.empty() ? "" : paths.front().c_str());
    // The client's folder lies below the launcher's files and reaches them
    // through this service only.
    SetClientLauncherServices({&CreateHeroShortcut, [] { return PendingDownloadInfo(); }});
    InstallSelf();
}

void AppDelegate::onEnterBackground() {
    enterBackground();
}

void AppDelegate::onEnterForeground() {
    enterForeground();
}

void AppDelegate::OnWindowFocus(GLFWwindow* window, int focused) {
    // While such a box is open, focus changes neither pause nor resume the music, and the chained
    // callback is not told of them.
    if (IsMessageBoxOnceOpen()) {
        return;
    }
    if (focused != 0) {
        enterForeground();
    } else {
        enterBackground();
    }
    if (chainedFocus != nullptr) {
        chainedFocus(window, focused);
    }
}

void AppDelegate::OnWindowClose(GLFWwindow* window) {
    if (HasOwnUpdateMutex() || IsTeleportLoading()) {
        // GLFW sets the window's close flag before it calls this, so refusing means clearing the
        // flag again. The chained callback below runs in either case.
        engine::withdrawWindowClose(window);
        os::beep(kRefusedCloseBeepHz, kRefusedCloseBeepMs);
    }
    if (chainedClose != nullptr) {
        chainedClose(window);
    }
}

void AppDelegate::OnWindowIconify(GLFWwindow* /*window*/, int iconified) {
    windowMinimized = iconified == 1;
    // The renderer's state holds its own copy of the flag, so both must change together.
    GetRenderClientState().windowMinimized = windowMinimized;
    if (windowMinimized) {
        // At 12 frames per second this is about 83 ms per frame. The return leaves the restore
        // step to the other case.
        setFrameInterval(1.0f / kMinimizedFps);
        return;
    }
    setFrameInterval(1.0f / GetTargetFps());
    r_OnWindowRestored();
}
