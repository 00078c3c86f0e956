/*
 * Runs the scene shown ahead of the game: a background, text lines, rising notices and a button
 * menu, plus the choice between offering a reinstall and starting the version check. init works
 * out the scales, builds the labels and the downloader, and only then takes that first step. From
 * there update does the work of each frame: it starts a requested asset manager, launches a saved
 * installer after its delay, moves the notices and refreshes the state texts. An alive flag, set
 * in init and cleared in the destructor, holds back late work. Menus are built with BeginMenu,
 * AddMenuButton and ShowMenu, in that order.
 */
#include "classes/update/update_screen.h"

#include "classes/common/engine_helper.h"
#include "classes/common/game_clock.h"
#include "classes/common/launcher_state.h"
#include "classes/common/program_version.h"
#include "classes/common/update_services.h"
#include "classes/update/update_background_image.h"
#include "classes/update/update_state.h"
#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/network/downloader.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/menu.h"
#include "engine/scene/menu_item.h"
#include "engine/scene/sprite.h"
#include "engine/text/label.h"
#include "os/clock.h"

#include <algorithm>
#include <cstdio>
#include <new>

// Sections: layout helpers, construction and start, the frame, notices,
// menus, test views.

const engine::Color4B UpdateScreen::kTextColor{255, 255, 255, 255};
const engine::Color4B UpdateScreen::ErrorColor{200, 100, 100, 255};
const engine::Color4B UpdateScreen::SuccessColor{100, 200, 100, 255};

namespace {

// Keys into the compiled text tables, not display text; a key without an entry would appear on
// screen as it is.
constexpr const char* kStatusUncheckedKey = "status_unchecked";
constexpr const char* kVersionKey = "version";
constexpr const char* kBadGameDataKey = "error_bad_game_data";
constexpr const char* kBadGameDataTitleKey = "error_bad_game_data_title";
constexpr const char* kLaunchRepairKey = "error_launch_repair";
constexpr const char* kLaunchRepairTitleKey = "error_launch_repair_title";

constexpr std::uint32_t kMaxConcurrentDownloads = 1;
constexpr std::uint32_t kDownloadTimeoutSeconds = 10;
constexpr const char* kDownloadTempSuffix = ".tmp";

// Distances in design units before the ui scale: notices keep 30 from the
// right edge and stack 30 (plus 10 unscaled) apart; the status line sits 10
// above the centre; the version and server lines keep 5 from their edges.
constexpr float kNoticeInset = 30.0f;
constexpr float kNoticeSpacing = 30.0f;
constexpr float kNoticeGap = 10.0f;
constexpr float kStatusRaise = 10.0f;
constexpr float kEdgeInset = 5.0f;
constexpr float kOpaque = 255.0f;

// --- layout helpers -------------------------------------------------------

engine::Rect visibleRect() {
    // Without a view the helpers work on a default rectangle instead of dereferencing null.
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    return view != nullptr ? view->getVisibleRect() : engine::Rect();
}

engine::Vec2 GetVisibleCenter() {
    engine::Rect visible = visibleRect();
    return {visible.origin.x + visible.size.width / 2, visible.origin.y + visible.size.height / 2};
}

engine::Vec2 GetVisibleBottomCenter() {
    engine::Rect visible = visibleRect();
    return {visible.origin.x + visible.size.width / 2, visible.origin.y};
}

engine::Label* makeLabel(const std::string& text, const char* font, float size, engine::TextHAlignment horizontal,
                         engine::TextVAlignment vertical) {
    return engine::Label::createWithSystemFont(text, font, size, engine::Size(0.0f, 0.0f), horizontal, vertical);
}

std::string versionLine() {
    char line[256];
    // Text longer than 255 bytes is cut, never overrun. The string returned by GetUiText lives
    // until the call ends, so its c_str() stays valid here. A text of "Version" with the numbers
    // 1, 2 and 3 gives "Version <1.2.3>".
    std::snprintf(line, sizeof line, "%s <%d.%d.%d>", GetUiText(kVersionKey).c_str(), kProgramVersionMajor,
                  kProgramVersionMinor, kProgramVersionBuild);
    return line;
}

// The notice's opacity at a height on its way up to the limit: fully opaque
// at the bottom, fading out at the limit. A notice that starts below the
// bottom edge stays fully opaque instead of wrapping round to transparent.
std::uint8_t noticeOpacity(float limit, float height) {
    // With a limit of 1620, a height of 810 gives 127.5, stored as 127; a height of -40 gives
    // about 261, which the clamp brings down to 255.
    float opacity = (limit - height) * kOpaque / limit;
    // The clamp has to come before the cast: converting a float outside 0 to 255 to an 8-bit
    // integer is undefined.
    return static_cast<std::uint8_t>(std::clamp(opacity, 0.0f, kOpaque));
}

} // namespace

// --- construction and start -----------------------------------------------

UpdateScreen::UpdateScreen() = default;

// The downloader's callbacks capture this, so they are cleared before anything else is torn down.
// The downloader is held by a shared pointer, and another holder could keep it running after the
// reset below.
UpdateScreen::~UpdateScreen() {
    if (downloader_) {
        downloader_->onDataTaskDone = nullptr;
        downloader_->onTaskProgress = nullptr;
        downloader_->onTaskError = nullptr;
    }
    SetUpdateScreenAlive(false);
    ReleaseAssetsManager();
    notices_.clear();
    downloader_.reset();
    installerPath_.clear();
}

// The order matters: the scales are read by MakeBackground and MakeTextLines, and the crash marker
// path by ChooseFirstStep, which therefore comes last, once the labels, the alive flag and the
// downloader are in place. If the base scene fails to initialise, none of this is set up.
bool UpdateScreen::init() {
    if (!engine::Scene::init()) {
        return false;
    }
    TakeStartUpTimeStamp();
    startTime_ = std::chrono::steady_clock::now();
    engine::Rect visible = visibleRect();
    // The larger ratio makes the picture cover the whole view, cropping the other axis; the
    // smaller ratio below makes the design area fit inside it. With a height ratio of 1.2 and a
    // width ratio of 0.9 the background would be scaled by 1.2.
    backgroundScale_ = std::max(visible.size.height / kBackgroundHeight, visible.size.width / kBackgroundWidth);
    uiScale_ = std::min(visible.size.width / kDesignWidth, visible.size.height / kDesignHeight);
    MakeBackground(visible);
    MakeTextLines(visible);
    crashMarkerPath_ = engine::FileUtils::getInstance()->getWritablePath() + kCrashMarkerFile;
    SetUpdateScreenAlive(true);
    getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, 0, !isRunning());
    MakeDownloader();
    ChooseFirstStep();
    return true;
}

// The picture is optional: each failure returns early and the scene goes on without a background.
void UpdateScreen::MakeBackground(const engine::Rect& visible) {
    auto* image = new (std::nothrow) engine::Image();
    if (image == nullptr) {
        return;
    }
    bool decoded =
        image->initWithImageData(update_background::kJpeg, static_cast<std::int32_t>(update_background::kJpegBytes));
    engine::Texture2D* texture =
        decoded ? engine::Director::getInstance()->getTextureCache()->addImage(image, kBackgroundTextureKey, false)
                : nullptr;
    // Gives up the reference that came with new. It runs before the null check so that a failed
    // decode frees the image too.
    image->release();
    if (texture == nullptr) {
        return;
    }
    engine::Sprite* background = engine::Sprite::createWithTexture(texture);
    if (background == nullptr) {
        return;
    }
    background->setScale(backgroundScale_);
    addChild(background);
    background->setPosition(visible.origin.x + visible.size.width / 2, visible.origin.y + visible.size.height / 2);
}

// Creates each label with its size already multiplied by the ui scale, because several positions
// are worked out from the measured content size. The distances from the edges and the centre are
// added unscaled.
void UpdateScreen::MakeTextLines(const engine::Rect& visible) {
    const float x = visible.origin.x;
    const float y = visible.origin.y;
    const float w = visible.size.width;
    const float h = visible.size.height;
    const float cx = x + w / 2;
    const float cy = y + h / 2;
    const float s = uiScale_;
    using H = engine::TextHAlignment;
    using V = engine::TextVAlignment;

    statusLabel_ = makeLabel(GetUiText(kStatusUncheckedKey), kStatusFont, kStatusFontSize * s, H::CENTER, V::TOP);
    addChild(statusLabel_);
    statusLabel_->setPosition(cx, cy + kStatusRaise);

    versionLabel_ = makeLabel(versionLine(), kVersionFont, kVersionFontSize * s, H::RIGHT, V::BOTTOM);
    addChild(versionLabel_);
    const engine::Size versionSize = versionLabel_->getContentSize();
    versionLabel_->setPosition(x + w - versionSize.width, y + versionSize.height + kEdgeInset);

    serverLabel_ = makeLabel("update server", kServerFont, kServerFontSize * s, H::LEFT, V::BOTTOM);
    // With the anchor at the bottom left corner, subtracting the label's height from the top edge
    // lets the line touch the top of the view without leaving it.
    serverLabel_->setAnchorPoint(engine::Vec2(0.0f, 0.0f));
    addChild(serverLabel_);
    serverLabel_->setPosition(x + kEdgeInset, y + h - serverLabel_->getContentSize().height);
    UpdateServerLabel();

    // One status line's height below the status label. With the centre at 540 and a status height
    // of 40, the status sits at 550 and this line at 510. The progress and note labels share this
    // spot, so text in both at once would overlap.
    const float progressY = cy - statusLabel_->getContentSize().height + kStatusRaise;
    progressLabel_ = makeLabel("", kStatusFont, kStatusFontSize * s, H::CENTER, V::TOP);
    addChild(progressLabel_);
    progressLabel_->setPosition(cx, progressY);

    noteLabel_ = makeLabel("", kStatusFont, kStatusFontSize * s, H::CENTER, V::TOP);
    noteLabel_->setTextColor(ErrorColor);
    addChild(noteLabel_);
    noteLabel_->setPosition(cx, progressY);
}

// Allows a single transfer at a time and forwards the downloader's events to the member handlers.
// The lambdas hold a bare this, which is why the destructor has to clear them.
void UpdateScreen::MakeDownloader() {
    engine::network::DownloaderConfig config;
    config.maxConcurrentTransfers = kMaxConcurrentDownloads;
    config.timeoutSeconds = kDownloadTimeoutSeconds;
    config.tempFileSuffix = kDownloadTempSuffix;
    downloader_ = std::make_shared<engine::network::Downloader>(config);
    downloader_->onTaskError = [this](const engine::network::DownloadTask& task, std::int32_t code,
                                      std::int32_t internalCode,
                                      const std::string& message) { OnTaskError(task, code, internalCode, message); };
    downloader_->onTaskProgress = [this](const engine::network::DownloadTask& task, std::int64_t /*bytesReceived*/,
                                         std::int64_t totalReceived, std::int64_t totalExpected) {
        // Progress is dropped once the scene is no longer marked alive. Errors and finished data
        // are forwarded regardless, so their handlers can still be called after that.
        if (UpdateScreenAlive()) {
            // The order flips here: the downloader reports received before expected, while
            // OnTaskProgress takes expected first. Both are 64-bit integers, so swapping them
            // would still compile.
            OnTaskProgress(totalExpected, totalReceived, task.identifier);
        }
    };
    downloader_->onDataTaskDone = [this](const engine::network::DownloadTask& task, std::vector<unsigned char>& data) {
        OnDataTaskDone(task, data);
    };
}

// A damaged last run or an explicit repair offers the reinstall before any
// download; the reinstall marker of the options menu is only honoured on an
// ordinary start.
void UpdateScreen::ChooseFirstStep() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (files->fileExists(crashMarkerPath_)) {
        // The message is passed as finished text but the title as a key. Returning here also
        // leaves a reinstall marker untouched for a later start.
        ShowFailureMenu(GetUiText(kBadGameDataKey), kBadGameDataTitleKey);
        return;
    }
    // A whole argument only: a folder named "game-repair" must not force it.
    if (HasProgramSwitch(kRepairSwitch)) {
        ShowFailureMenu(GetUiText(kLaunchRepairKey), kLaunchRepairTitleKey);
        return;
    }
    const std::string reinstallMarker = files->getWritablePath() + kReinstallMarkerFile;
    if (files->fileExists(reinstallMarker)) {
        // The marker is removed only after the wipe, so a wipe cut short by a crash is repeated at
        // the next start.
        WipeGameData(false);
        files->removeFile(reinstallMarker);
    }
    StartVersionCheck();
}

// --- the frame ------------------------------------------------------------

void UpdateScreen::update(float deltaSeconds) {
    // A scene that has handed over (or failed to) starts no more managers.
    if (startAssetUpdateRequested_ && assetsManager_ == nullptr && UpdateScreenAlive()) {
        // Creating the manager here, from a flag, keeps it out of the code that asks for it; the
        // null check keeps a second one from being made while the first exists.
        StartAssetManager();
    }
    // Zero means that no installer is waiting. The unsigned 32-bit difference stays right when the
    // millisecond count wraps: saved at 4294967000 and read at 704, it gives 1000.
    if (installerSavedTime_ != 0 &&
        static_cast<std::uint32_t>(NowMs() - installerSavedTime_) > kInstallerRestartDelayMs) {
        StartSavedInstaller();
    }
    RiseNotices(deltaSeconds);
    UpdateProgressTimers(deltaSeconds);
    // Checked after the start above, so a manager made in this frame can show its state at once.
    if (assetsManager_ != nullptr) {
        ShowAssetStateTexts();
    }
}

// Milliseconds from the replaceable clock when one is set, else from the performance counter. The
// 32-bit value wraps after about 49.7 days, so compare differences and not absolute times.
std::uint32_t UpdateScreen::NowMs() const {
    if (clock_) {
        return clock_();
    }
    // The frequency is divided first, giving ticks per millisecond, so the counter needn't be
    // multiplied by 1000. At 10,000,000 ticks a second, 50,000 ticks make 5 ms.
    return static_cast<std::uint32_t>(os::performanceCounter() / (os::kPerformanceFrequency / 1000));
}

// --- notices --------------------------------------------------------------

void UpdateScreen::AddNotice(const std::string& text, const engine::Color4B& color) {
    engine::Rect visible = visibleRect();
    engine::Label* notice = makeLabel(text, kStatusFont, kNoticeFontSize * uiScale_, engine::TextHAlignment::RIGHT,
                                      engine::TextVAlignment::TOP);
    if (notice == nullptr) {
        return;
    }
    notice->setTextColor(color);
    // Anchored at the middle of its right side, so that texts of different lengths line up at the
    // right.
    notice->setAnchorPoint(engine::Vec2(1.0f, 0.5f));
    float start = visible.origin.y;
    const float spacing = kNoticeSpacing * uiScale_;
    // A notice that has not yet cleared the bottom keeps the next one below it.
    if (!notices_.empty() && notices_.front()->getPositionY() < visible.origin.y + spacing) {
        start = notices_.front()->getPositionY() - (spacing + kNoticeGap);
    }
    notice->setPosition(visible.origin.x + visible.size.width - kNoticeInset, start);
    addChild(notice, kNoticeZOrder);
    // Appending keeps the list oldest first, the order on which the rise speeds in RiseNotices
    // depend.
    notices_.push_back(notice);
}

// Notices rise in fixed ticks so that their speed does not depend on the
// frame rate; a long frame runs several ticks and keeps the remainder.
void UpdateScreen::RiseNotices(float deltaSeconds) {
    // Starting from zero, a frame lasting two and a half ticks runs the loop twice and leaves half
    // a tick for the next frame.
    noticeAccumulator_ += deltaSeconds;
    while (noticeAccumulator_ >= kNoticeTickSeconds) {
        engine::Rect visible = visibleRect();
        const float limit = visible.origin.y + visible.size.height / 2 + visible.size.height + visible.origin.y;
        // More notices rise faster, and later ones faster than earlier ones. With 25 notices the
        // step is 3: the first three move by 3, the next three by 4 and the last by 3 + 24 / 3 =
        // 11. The step is fixed for the tick, while kept counts only the notices that stay.
        const int step = static_cast<int>(notices_.size()) / 10 + 1;
        int kept = 0;
        for (auto it = notices_.begin(); it != notices_.end();) {
            engine::Label* notice = *it;
            const float height = notice->getPositionY() + static_cast<float>(step + kept / 3);
            notice->setPositionY(height);
            notice->setOpacity(noticeOpacity(limit, height));
            if (height > limit) {
                // Leaving the scene can free the label, so its pointer is erased at once and not
                // used again. A notice exactly at the limit stays, fully transparent, until a
                // later tick moves it past.
                notice->removeFromParentAndCleanup(true);
                it = notices_.erase(it);
            } else {
                ++kept;
                ++it;
            }
        }
        noticeAccumulator_ -= kNoticeTickSeconds;
    }
}

// --- menus ----------------------------------------------------------------

void UpdateScreen::RemoveMenu() {
    if (menu_ != nullptr) {
        menu_->removeFromParentAndCleanup(true);
        // The null pointer is what the other menu methods test for, so it mustn't outlive the
        // removed menu.
        menu_ = nullptr;
    }
}

// Drops the current menu and starts an empty one, which isn't part of the scene until ShowMenu
// adds it.
void UpdateScreen::BeginMenu() {
    RemoveMenu();
    menu_ = engine::Menu::create();
}

// Adds one entry, doing nothing unless BeginMenu has made a menu. The entry gets its position only
// in ShowMenu, so entries added later would stay unplaced.
void UpdateScreen::AddMenuButton(float size, const char* key, std::function<void()> callback) {
    if (menu_ == nullptr) {
        return;
    }
    engine::Label* label = makeLabel(GetUiText(key), kMenuFont, size * uiScale_, engine::TextHAlignment::LEFT,
                                     engine::TextVAlignment::TOP);
    engine::MenuItemLabel* item = engine::MenuItemLabel::create(label, [callback = std::move(callback)](engine::Ref*) {
        // An entry made with an empty callback can be clicked without effect; calling an empty
        // std::function would throw.
        if (callback) {
            callback();
        }
    });
    if (item != nullptr) {
        menu_->addChild(item);
    }
}

// Places the menu below the centre and stacks its entries with a fixed
// padding, centred on the menu's position.
void UpdateScreen::ShowMenu() {
    if (menu_ == nullptr) {
        return;
    }
    menu_->setPosition(GetVisibleBottomCenter().x, GetVisibleCenter().y / 2);
    // Starting at minus one padding cancels the extra one the loop adds, leaving gaps only between
    // entries. For two entries of height 40 and a padding of 10 the total is 90, so top starts at
    // 45 and the centres land at 25 and -25.
    float total = -kMenuPadding;
    for (engine::Node* entry : menu_->getChildren()) {
        total += entry->getContentSize().height * entry->getScaleY() + kMenuPadding;
    }
    float top = total / 2;
    for (engine::Node* entry : menu_->getChildren()) {
        const float height = entry->getContentSize().height * entry->getScaleY();
        entry->setPosition(0.0f, top - height / 2);
        top -= height + kMenuPadding;
    }
    // Call this once for each BeginMenu: a second call would add a menu that already has a parent.
    addChild(menu_, kMenuZOrder);
}

void UpdateScreen::CloseAction() {
    // The helper is destroyed before the director is told to end, while the engine is still up.
    EngineHelper::destroyInstance();
    engine::Director::getInstance()->end();
}

// --- test views -------------------------------------------------------------

std::vector<std::string> UpdateScreen::GetMenuEntryTexts() const {
    std::vector<std::string> texts;
    if (menu_ == nullptr) {
        return texts;
    }
    for (engine::Node* entry : menu_->getChildren()) {
        auto* item = dynamic_cast<engine::MenuItemLabel*>(entry);
        auto* label = item != nullptr ? dynamic_cast<engine::Label*>(item->getLabel()) : nullptr;
        // An entry without a readable label yields an empty string, so indexes still match the
        // menu's child order.
        texts.push_back(label != nullptr ? label->getString() : std::string());
    }
    return texts;
}

// Finds the entry by its displayed text, since items don't keep their key; if two keys share a
// text, the first entry wins. Returns false when there is no menu or no match.
bool UpdateScreen::ActivateMenuEntry(const char* key) {
    if (menu_ == nullptr) {
        return false;
    }
    const std::string text = GetUiText(key);
    for (engine::Node* entry : menu_->getChildren()) {
        auto* item = dynamic_cast<engine::MenuItemLabel*>(entry);
        auto* label = item != nullptr ? dynamic_cast<engine::Label*>(item->getLabel()) : nullptr;
        if (label != nullptr && label->getString() == text) {
            // The entry's action may replace the menu: keep both alive, as a
            // click through the menu's own listener does.
            engine::Menu* menu = menu_;
            menu->retain();
            item->retain();
            item->activate();
            item->release();
            menu->release();
            // Returning at once matters: the action may have changed the child list, so the loop
            // mustn't advance over it.
            return true;
        }
    }
    return false;
}

// Logs the step before moving it into the list, because the string's content is unspecified after
// the move.
void UpdateScreen::RecordStep(std::string step) {
    engine::log("Update scene step: %s", step.c_str());
    recordedSteps_.push_back(std::move(step));
}
