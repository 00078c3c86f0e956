/*
 * Builds the game's scene, starts the client and ties it to the frame loop and the input events.
 * init creates the nodes, the listeners and the client, then queues the client's slow start on a
 * worker. When that work is done the sprite sheets load, and the last of them moves the client to
 * its final start step. Until the client counts as started, update and the button, move and key
 * handlers pass it nothing, while draw already uses it. onExit shuts the client down before it
 * destroys the singletons the client's worker may be using.
 */
#include "classes/main_screen.h"

#include "classes/app_delegate.h"
#include "classes/client/background_render.h"
#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/screenshot.h"
#include "classes/common/client_services.h"
#include "classes/common/command_buffer.h"
#include "classes/common/log_helper.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/sound_system.h"
#include "classes/common/sprite_sheet_manager.h"
#include "classes/platforms/crash_reporter.h"
#include "classes/platforms/discord_presence.h"
#include "classes/platforms/platform.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/event_listener_keyboard.h"
#include "engine/core/event_listener_mouse.h"
#include "engine/core/event_mouse.h"
#include "engine/core/scheduler.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/sprite.h"
#include "engine/text/font_atlas.h"
#include "engine/text/label.h"

#include <algorithm>

namespace {

constexpr const char* kLogFolder = "logs/";
// The crash reports' state text while the game starts.
constexpr const char* kCrashStateInit = "-Init";
// The dialog system's key states.
constexpr std::int32_t kKeyPressed = 1;
constexpr std::int32_t kKeyReleased = 0;

// Once per process: "-log" makes the folder of the game's text logs.
void makeLogFolderOnce() {
    // Both statics outlive the scene, so a second MainScreen neither looks for the parameter again
    // nor makes the folder again.
    static const bool logging = sys_FindLogParm() != 0;
    static bool made = false;
    if (logging && !made) {
        engine::FileUtils::getInstance()->createDirectory(kLogFolder);
        made = true;
    }
}

// The client's start has passed its last sprite sheet.
void finishClientStart() {
    // Runs some time after StartClient, so the client is looked up afresh and may be gone. The
    // state is stored first, so AfterInitAsync already sees kSheetsLoaded.
    if (Client* client = GetClient()) {
        client->startState.store(Client::kSheetsLoaded);
        client->AfterInitAsync();
    }
}

// Null both when there is no client and when its start is unfinished, so callers need one check.
// The client exists from CreateClient on, but a worker may still be filling it, and input or
// updates must not reach it before then.
Client* startedClient() {
    Client* client = GetClient();
    return (client != nullptr && client->IsStarted()) ? client : nullptr;
}

// The client's end releases the render layer's caches. They are freed
// through the layer itself, not the client's resource loaders, which go
// with the client just before.
void installRenderCacheRelease() {
    SetRenderCacheRelease([] { r_ReleaseAll(); });
}

} // namespace

// Returns false only when the base scene fails. A missing configuration file, client or renderer
// is reported through RuntimeAssert, each with its own code. The order matters from the render
// cache release down: release callback, client, renderer, worker start.
bool MainScreen::init() {
    if (!engine::Scene::init()) {
        return false;
    }
    BackgroundRender::getInstance()->SwitchOn();
    if (!engine::FileUtils::getInstance()->fileExists(kClientConfigFile)) {
        RuntimeAssert(kFatalConfigClient, __FILE__, __LINE__, "MainScreen::init");
    }
    makeLogFolderOnce();
    engine::Director* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();

    darkBackdrop_ = SpriteSheetManager::getInstance()->CreateSprite(kDarkTexture);
    if (darkBackdrop_ != nullptr) {
        // Anchored at its bottom left corner, which ShowDebugText counts on when it places the
        // backdrop under the label.
        darkBackdrop_->setAnchorPoint(engine::Vec2(0.0f, 0.0f));
        addChild(darkBackdrop_);
    }
    // The smaller ratio wins, so the text fits the tighter side: 1600 x 900 gives min(2.0, 1.5) =
    // 1.5 and a font size of 10.5.
    const float textScale = std::min(visible.width / kDesignWidth, visible.height / kDesignHeight);
    debugLabel_ = engine::Label::createWithTTF("", kDebugFont, textScale * kDebugFontSize);
    if (debugLabel_ != nullptr) {
        if (engine::FontAtlas* atlas = debugLabel_->getFontAtlas()) {
            atlas->disableAntialiasing();
        }
        // Anchored at the top left, so the text grows downwards from the inset. y counts upwards:
        // in a view 600 high the label's top sits at 598.
        debugLabel_->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
        debugLabel_->setPosition(kDebugTextInset, visible.height - kDebugTextInset);
        addChild(debugLabel_);
    }

    // The handlers below capture a bare `this`, so they must not be called once the scene is gone.
    // Both listeners are registered with the scene as their node.
    keyboardListener_ = engine::EventListenerKeyboard::create();
    keyboardListener_->onKeyPressed = [this](engine::EventKeyboard::KeyCode key, engine::Event*) {
        OnKeyPressed(static_cast<std::int32_t>(key));
    };
    keyboardListener_->onKeyReleased = [this](engine::EventKeyboard::KeyCode key, engine::Event*) {
        OnKeyReleased(static_cast<std::int32_t>(key));
    };
    getEventDispatcher()->addEventListenerWithNode(keyboardListener_, this);
    mouseListener_ = engine::EventListenerMouse::create();
    mouseListener_->onMouseDown = [this](engine::EventMouse* event) { OnMouseDown(event); };
    mouseListener_->onMouseUp = [this](engine::EventMouse* event) { OnMouseUp(event); };
    mouseListener_->onMouseMove = [this](engine::EventMouse* event) { OnMouseMove(event); };
    mouseListener_->onMouseScroll = [this](engine::EventMouse* event) { OnMouseScroll(event); };
    getEventDispatcher()->addEventListenerWithNode(mouseListener_, this);
    getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, 0, !isRunning());

    // Installed before the client exists, so whatever way a client ends, the release is already in
    // place.
    installRenderCacheRelease();
    // The client joins the game's services, the particle layer's among them,
    // which r_Init reads its scripts through.
    if (CreateClient() == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "MainScreen::init");
    }
    if (!r_Init()) {
        RuntimeAssert(kFatalInitRender, __FILE__, __LINE__, "MainScreen::init");
    }
    CrashReporter::AddConfigurationInfo(kCrashStateInit);
    // With a remembered login name the call is made a second time: the configuration values are
    // passed again, and the name follows "-Init" as the custom text.
    if (Client* client = GetClient(); client != nullptr && !client->GetOptions().lastLoginName.empty()) {
        CrashReporter::AddConfigurationInfo(client->GetOptions().lastLoginName.c_str());
    }
    // Comes last because the worker may begin at once, and it needs the client and the renderer
    // set up above.
    StartClient();
    return true;
}

// Splits the start in two. The first lambda runs InitAsync on a worker; the second follows when
// that is done and begins loading the sprite sheets, and finishClientStart completes the start
// after the last sheet. The lambdas capture nothing, so neither holds a pointer to this scene or
// to a client that may have gone.
void MainScreen::StartClient() {
    engine::WorkerTaskPool::getInstance()->enqueue(
        engine::WorkerTaskPool::TaskKind::OTHER,
        [] {
            if (Client* client = GetClient()) {
                client->InitAsync();
            }
        },
        [](void*) {
            SpriteSheetManager* sheets = SpriteSheetManager::getInstance();
            // The handler is set before loading begins, so the last sheet cannot finish with
            // nobody to tell.
            sheets->SetAllLoadedHandler(finishClientStart);
            sheets->LoadAsync();
            StartDiscordPresenceThread();
        },
        nullptr);
}

// Queued commands run even while the client is still starting. They go before the client's update,
// so it works with their effects in the same frame.
void MainScreen::update(float deltaSeconds) {
    cmd_ExecuteQueued();
    if (Client* client = startedClient()) {
        client->Update(deltaSeconds);
    }
}

void MainScreen::draw(engine::Renderer* /*renderer*/, const engine::Mat4& /*transform*/, std::uint32_t /*flags*/) {
    // Asks for any client, not a started one, because frames are drawn during loading too. Having
    // none at all is fatal, and the message names the error and this place in the code.
    Client* client = GetClient();
    if (client == nullptr) {
        std::string text = GetRuntimeErrorText(kFatalInitClient);
        text += "\n";
        AppendAssertLocation(text, __FILE__, __LINE__, "MainScreen::draw");
        text += "\n";
        FatalError(text.c_str(), kFatalInitClient);
    }
    // A minimised window skips the whole frame, the screenshot steps included. Loading after a
    // teleport is the exception and goes on being drawn.
    if (IsWindowMinimized() && !IsTeleportLoading()) {
        return;
    }
    // Until the game screen is open the loading background shows; the world
    // view covers the screen from then on.
    BackgroundRender* background = BackgroundRender::getInstanceIfExists();
    if (background != nullptr && !client->IsHudOpen()) {
        background->Draw();
    }
    client->Draw();
    // Settles whether the label shows before the screenshot request is handled below, since it
    // decides by that same request.
    ShowDebugText();
    // The world view takes the shots of request 2 inside its pass; here the
    // series moves on. Any other request is shot after this frame.
    if (client->dialogSystem->screenshotRequest != kOwnRenderScreenshotRequest) {
        TakeScreenshot("", true, true);
    } else {
        RunScreenshotSeriesStep();
    }
}

void MainScreen::ShowDebugText() {
    if (debugLabel_ == nullptr || darkBackdrop_ == nullptr) {
        return;
    }
    // Used without a null check: draw, the caller, has already dealt with a missing client.
    Client* client = GetClient();
    const std::string& text = client->GetOverlayText();
    // A shot leaves the debug text out unless it keeps the interface.
    const bool shotRequested = client->dialogSystem->screenshotRequest != kNoScreenshotRequest;
    // Empty text never shows. While a shot is requested, text shows only if the options hold the
    // "ui" flag; with no request the flag does not matter.
    const bool show = !text.empty() && (!shotRequested || client->GetOptions().IsScreenshotFlagSet("ui"));
    if (show) {
        debugLabel_->setString(text);
        const engine::Size label = debugLabel_->getContentSize();
        const engine::Size dark = darkBackdrop_->getContentSize();
        // The label hangs from its top left corner and the backdrop stands on its bottom left one,
        // so the label's height is taken off: a label at y 598 and 20 high puts the backdrop at
        // 578.
        darkBackdrop_->setPosition(debugLabel_->getPositionX(), debugLabel_->getPositionY() - label.height);
        // Stretches the texture to the label's size: a label 120 wide over a texture 8 wide gives
        // 15. A texture without size gets scale 0 instead of a division by zero.
        darkBackdrop_->setScaleX(dark.width != 0.0f ? label.width / dark.width : 0.0f);
        darkBackdrop_->setScaleY(dark.height != 0.0f ? label.height / dark.height : 0.0f);
    }
    debugLabel_->setVisible(show);
    darkBackdrop_->setVisible(show);
}

void MainScreen::onExit() {
    engine::Scene::onExit();
    // The client's start may still run on its worker, using the singletons
    // below: shutting the client down waits for it.
    ShutdownClient();
    ResetScreenshots();
    BackgroundRender::destroyInstance();
    SpriteSheetManager::destroyInstance();
    SoundSystem::destroyInstance();
    Tarnhold::Platform::destroyInstance();
    // Clears the window's callback target and callbacks, so that a later window event does not
    // call into what was destroyed above.
    engine::GLViewImpl::callbackTarget = nullptr;
    engine::setWindowFocusCallback(nullptr);
    engine::setWindowIconifyCallback(nullptr);
    engine::setWindowCloseCallback(nullptr);
    if (mouseListener_ != nullptr) {
        getEventDispatcher()->removeEventListener(mouseListener_);
        // Cleared so that a second onExit does not remove the same listener again.
        mouseListener_ = nullptr;
    }
    // The help pages' loader is the client's one sender; nothing sends after
    // the main scene has gone.
    engine::network::HttpClient::destroyInstance();
}

// Presses are dropped until the client has started, and so are events that carry no button. The
// flag passed on is true for down and false for up.
void MainScreen::OnMouseDown(engine::EventMouse* event) {
    Client* client = startedClient();
    if (client != nullptr && event->getMouseButton() != engine::EventMouse::MouseButton::BUTTON_UNSET) {
        client->dialogSystem->OnMouseButton(static_cast<std::int32_t>(event->getMouseButton()), true);
    }
}

// Gated like the press but on its own: if the client finishes starting while a button is held, the
// dialogs get a release without its press.
void MainScreen::OnMouseUp(engine::EventMouse* event) {
    Client* client = startedClient();
    if (client != nullptr && event->getMouseButton() != engine::EventMouse::MouseButton::BUTTON_UNSET) {
        client->dialogSystem->OnMouseButton(static_cast<std::int32_t>(event->getMouseButton()), false);
    }
}

// Window coordinates are converted to the engine's GL ones first, then cut to whole pixels, so
// 10.9 becomes 10.
void MainScreen::OnMouseMove(engine::EventMouse* event) {
    const engine::Vec2 point =
        engine::Director::getInstance()->convertWindowToGL(engine::Vec2(event->getCursorX(), event->getCursorY()));
    const auto x = static_cast<std::int32_t>(point.x);
    const auto y = static_cast<std::int32_t>(point.y);
    Client* client = startedClient();
    if (client == nullptr) {
        return;
    }
    DialogSystem& dialogs = *client->dialogSystem;
    // A cursor at exactly (0, 0) is taken as not set yet. The far edge counts as inside, since
    // only values above the view's width or height are outside.
    const bool unset = dialogs.cursorX == 0 && dialogs.cursorY == 0;
    const bool outside = dialogs.cursorX < 0 || dialogs.cursorX > r_GetViewWidth() || dialogs.cursorY < 0 ||
                         dialogs.cursorY > r_GetViewHeight();
    if (unset || outside) {
        // Puts the stored position straight onto the new point, so OnMouseMove does not start from
        // an unset or off-view one.
        dialogs.cursorX = x;
        dialogs.cursorY = y;
        // Undoes the interface's offset, then its scale: x 410 with offset 10 and scale 2 gives
        // 200. The scale must not be 0.
        dialogs.logicalX = (static_cast<float>(x) - dialogs.interfaceOffsetX) / dialogs.interfaceScale;
        dialogs.logicalY = (static_cast<float>(y) - dialogs.interfaceOffsetY) / dialogs.interfaceScale;
    }
    dialogs.OnMouseMove(x, y);
}

void MainScreen::OnMouseScroll(engine::EventMouse* event) {
    // The wheel waits for the client's work on the worker (which loads the
    // dialogs), not for the whole start.
    Client* client = GetClient();
    // Relies on the start states being numbered in rising order, so that each later state passes
    // as well.
    if (client != nullptr && client->GetStartState() >= Client::kInitialized) {
        // The cast cuts towards zero, so a scroll of 0.5 arrives as 0.
        client->dialogSystem->OnMouseWheel(static_cast<std::int32_t>(event->getScrollY()));
    }
}

// The dialogs get the engine's own key numbering, cast to a plain integer, with 1 for pressed and
// 0 for released.
void MainScreen::OnKeyPressed(std::int32_t keyCode) {
    if (Client* client = startedClient()) {
        client->dialogSystem->OnKey(keyCode, kKeyPressed);
    }
}

void MainScreen::OnKeyReleased(std::int32_t keyCode) {
    if (Client* client = startedClient()) {
        client->dialogSystem->OnKey(keyCode, kKeyReleased);
    }
}
