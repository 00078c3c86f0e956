// The asset update as the player sees it: the manager's events and states as
// notices and text lines, the progress of unpacking and applying, the end of
// an update (hand-over to the game or, after a first setup, the launch
// menu), the failure menu and the update mutex.
#include "classes/update/update_screen.h"

#include "classes/common/client_services.h"
#include "classes/common/launcher_state.h"
#include "classes/common/update_services.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/update/update_launch.h"
#include "classes/update/update_state.h"
#include "engine/assets/assets_manager_ex.h"
#include "engine/assets/event_assets_manager_ex.h"
#include "engine/core/event_listener.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/text/label.h"
#include "os/folders.h"
#include "os/named_mutex.h"

#include <cstdint>
#include <cstdio>

// Sections: helpers, the manager's events, states and progress, the end of
// an update, the launch menu, the failure menu, the manager's lifetime.

namespace {

using EventCode = engine::extension::EventAssetsManagerEx::EventCode;
using State = engine::extension::AssetsManagerEx::State;

constexpr const char* kFailTitleKey = "status_fail_to_update";
constexpr const char* kSetupVersion = "setup";
constexpr const char* kFullSetupCompleteKey = "status_full_setup_complete";
// Unpacking and applying report their progress at most this often.
constexpr float kUnzipProgressPeriod = 0.3f;
constexpr float kApplyProgressPeriod = 0.2f;
constexpr std::size_t kFormatBufferBytes = 512;
constexpr double kMicrosecondsPerSecond = 1e6;

template <typename... Values>
std::string Format(const char* format, Values... values) {
    char buffer[kFormatBufferBytes];
    const int length = std::snprintf(buffer, sizeof(buffer), format, values...);
    return length > 0 ? std::string(buffer) : std::string();
}

void SetLine(engine::Label* label, const std::string& text) {
    if (label != nullptr) {
        label->setString(text);
    }
}

std::string PercentText(const char* format, double percent) {
    return Format(format, percent) + "%";
}

// The share of `done` in `total` as a percent line; the counters are the
// workers' and read without a lock, as unsigned 32-bit values.
std::string CounterPercentText(std::int32_t done, std::int32_t total) {
    const auto doneCount = static_cast<std::uint32_t>(done);
    const auto totalCount = static_cast<std::uint32_t>(total);
    const double percent = totalCount == 0 ? 0.0 : static_cast<double>(doneCount) / totalCount * 100.0;
    return PercentText("%.2f", percent);
}

const char* ProgressFormat(const std::string& assetId) {
    if (assetId == UpdateScreen::kTaskVersion) {
        return "Version file: %.2f";
    }
    if (assetId == "@manifest") {
        return "Manifest file: %.2f";
    }
    return "%.2f";
}

// The text key of a manager state; null for a state that shows nothing.
const char* StateTextKey(State state, bool freshSetup) {
    switch (state) {
    case State::UNCHECKED:
        return "status_unchecked";
    case State::PREDOWNLOAD_VERSION:
        return "status_predownload_version";
    case State::DOWNLOADING_VERSION:
        return "status_downloading_version";
    case State::VERSION_LOADED:
        return "status_version_loaded";
    case State::PREDOWNLOAD_MANIFEST:
        return "status_predownload_manifest";
    case State::DOWNLOADING_MANIFEST:
        return "status_downloading_manifest";
    case State::MANIFEST_LOADED:
        return "status_manifest_loaded";
    case State::NEED_UPDATE:
        return "status_need_update";
    case State::UPDATING:
        return freshSetup ? "status_setup" : "status_updating";
    case State::UNZIPPING:
        return "status_unzipping";
    case State::UP_TO_DATE:
        return "status_up_to_date";
    case State::FAIL_TO_UPDATE:
        return "status_fail_to_update";
    case State::APPLYING:
        break;
    }
    return nullptr;
}

void TakeUpdateMutex() {
    if (HasOwnUpdateMutex()) {
        return;
    }
    os::NamedMutex::Status status = os::NamedMutex::Status::Failed;
    std::unique_ptr<os::NamedMutex> mutex = os::NamedMutex::create(kUpdateMutexName, &status);
    if (mutex == nullptr) {
        engine::log("Update scene: the update mutex could not be made");
        return;
    }
    SetOwnUpdateMutex(std::move(mutex));
}

} // namespace

// --- the manager's events -------------------------------------------------------

void UpdateScreen::OnAssetsManagerEvent(engine::extension::EventAssetsManagerEx* event) {
    if (event == nullptr) {
        return;
    }
    switch (event->getEventCode()) {
    case EventCode::NO_LOCAL_MANIFEST:
        ShowFailureMenu(GetUiText("error_no_local_manifest"), kFailTitleKey);
        break;
    case EventCode::MANIFEST_DOWNLOAD_FAILED:
        ShowFailureMenu(GetUiText("error_download_manifest"), kFailTitleKey);
        break;
    case EventCode::MANIFEST_PARSE_FAILED:
        ShowFailureMenu(GetUiText("error_parse_manifest"), kFailTitleKey);
        break;
    case EventCode::NEW_VERSION_FOUND:
        TakeUpdateMutex();
        break;
    case EventCode::ALREADY_UP_TO_DATE:
        FinishUpdate();
        break;
    case EventCode::UPDATE_PROGRESSION:
        SetLine(progressLabel_, PercentText(ProgressFormat(event->getAssetId()), event->getPercent()));
        break;
    case EventCode::ASSET_UPDATED:
        break;
    case EventCode::ASSET_FAILED:
        AddNotice(event->getMessage() + ": " + event->getAssetId(), ErrorColor);
        break;
    case EventCode::UPDATE_FINISHED:
        OnUpdateFinished();
        break;
    case EventCode::UPDATE_FAILED:
        ShowFailureMenu(GetUiText("update_failed"), kFailTitleKey);
        showApplyProgress_ = false;
        break;
    case EventCode::DECOMPRESS_FAILED:
        showUnzipProgress_ = false;
        AddNotice(event->getMessage(), ErrorColor);
        ShowFailureMenu(GetUiText("error_decompress") +
                            Format(" code %d/%d", event->getCURLECode(), event->getCURLMCode()),
                        kFailTitleKey);
        break;
    case EventCode::DECOMPRESS_STARTED:
        if (freshSetup_) {
            const std::string text = GetUiText("status_setup_decompress");
            AddNotice(text, kTextColor);
            SetLine(statusLabel_, text);
            SetLine(progressLabel_, PercentText("%.2f", 0.0));
            showUnzipProgress_ = true;
        }
        break;
    case EventCode::DECOMPRESS_FINISHED:
        if (freshSetup_) {
            AddNotice(GetUiText("status_setup_decompress_end"), kTextColor);
            SetLine(progressLabel_, PercentText("%.2f", 100.0));
            showUnzipProgress_ = false;
        }
        break;
    case EventCode::APPLY_STARTED: {
        const std::string text = GetUiText("status_copy_files");
        AddNotice(text, kTextColor);
        SetLine(statusLabel_, text);
        SetLine(progressLabel_, PercentText("%.2f", 0.0));
        showApplyProgress_ = true;
        break;
    }
    }
}

// --- states and progress --------------------------------------------------------

void UpdateScreen::ShowAssetStateTexts() {
    if (assetsManager_ == nullptr) {
        return;
    }
    const State state = assetsManager_->getState();
    if (static_cast<std::int32_t>(state) == lastAssetState_) {
        return;
    }
    lastAssetState_ = static_cast<std::int32_t>(state);
    if (state == State::UP_TO_DATE && fullSetupDone_) {
        // The launch menu tells the rest; the status line alone says why.
        SetLine(statusLabel_, GetUiText(kFullSetupCompleteKey));
        fullSetupDone_ = false;
        return;
    }
    const char* key = StateTextKey(state, freshSetup_);
    if (key == nullptr) {
        return;
    }
    const std::string text = GetUiText(key);
    AddNotice(text, state == State::UP_TO_DATE ? SuccessColor : kTextColor);
    SetLine(statusLabel_, text);
}

void UpdateScreen::UpdateProgressTimers(float deltaSeconds) {
    unzipAccumulator_ += deltaSeconds;
    if (unzipAccumulator_ > kUnzipProgressPeriod) {
        if (assetsManager_ != nullptr && showUnzipProgress_) {
            SetLine(progressLabel_,
                    CounterPercentText(assetsManager_->getUnzipDone(), assetsManager_->getUnzipTotal()));
        }
        unzipAccumulator_ = 0.0f;
    }
    applyAccumulator_ += deltaSeconds;
    if (applyAccumulator_ > kApplyProgressPeriod) {
        if (assetsManager_ != nullptr && showApplyProgress_) {
            SetLine(progressLabel_,
                    CounterPercentText(assetsManager_->getApplyDone(), assetsManager_->getApplyTotal()));
        }
        applyAccumulator_ = 0.0f;
    }
}

// --- the end of an update -------------------------------------------------------

void UpdateScreen::OnUpdateFinished() {
    if (!freshSetup_) {
        if (assetsManager_ == nullptr) {
            FinishUpdate();
            return;
        }
        // A manifest still marked "setup" means the data came from a first
        // setup, even when the folder was not empty at the start.
        const engine::extension::Manifest* local = assetsManager_->getLocalManifest();
        if (local != nullptr && !local->getVersion().empty() && local->getVersion() != kSetupVersion) {
            FinishUpdate();
            return;
        }
    }
    fullSetupDone_ = true;
    ReleaseAssetsManager();
    NotifyUser(GetUiText("notification_title"), GetUiText("notification_message_setup_complete"));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - startTime_);
    OpenDataSetupPage(static_cast<float>(static_cast<double>(elapsed.count()) / kMicrosecondsPerSecond));
    // The request to start a manager stands: the next frame makes a new one
    // over the installed data, whose check ends in the launch menu.
}

void UpdateScreen::FinishUpdate() {
    RecordStep("FinishUpdate");
    if (fullSetupDone_) {
        ShowLaunchMenu();
        return;
    }
    HandOverToGame();
}

void UpdateScreen::HandOverToGame() {
    SetUpdateScreenAlive(false);
    ReleaseOwnUpdateMutex();
    ReleaseAssetsManager();
    engine::Scene* game = MakeGameScene();
    if (game == nullptr) {
        return;
    }
    if (!game->init()) {
        engine::log("Update scene: the game scene did not start");
        game->release();
        return;
    }
    game->autorelease();
    engine::Director::getInstance()->replaceScene(game);
}

// --- the launch menu after a first setup ----------------------------------------

void UpdateScreen::ShowLaunchMenu() {
    SetLine(noteLabel_, "");
    SetLine(statusLabel_, GetUiText(kFullSetupCompleteKey));
    SetLine(progressLabel_, "");
    BeginMenu();
    AddMenuButton(kMenuLeadEntrySize, "menu_setup_launch", [this] { RestartAfterSetup(); });
    AddMenuButton(kMenuLeadEntrySize, "menu_setup_launch_in_window", [this] {
        fullSetupDone_ = false;
        FinishUpdate();
    });
    AddMenuButton(kMenuEntrySize, "menu_setup_launch_close", [this] {
        ApplyAfterSetupSettings(false);
        CloseAction();
    });
    ShowMenu();
}

void UpdateScreen::RestartAfterSetup() {
    const std::string program = os::executableFile();
    ReleaseOwnUpdateMutex();
    if (program.empty()) {
        engine::log("Update scene: the program's own file is not known, no restart");
        return;
    }
    const int processId = StartProgramAgain(program, {program, kAfterSetupSwitch});
    if (processId <= 0) {
        engine::log("Update scene: the program could not be started again");
        return;
    }
    CloseAction();
}

// --- the failure menu -----------------------------------------------------------

void UpdateScreen::ShowFailureMenu(const std::string& text, const char* titleKey) {
    RecordStep(std::string("ShowFailureMenu ") + titleKey + ": " + text);
    AddNotice(text, ErrorColor);
    SetLine(noteLabel_, text);
    SetLine(statusLabel_, GetUiText(titleKey));
    SetLine(progressLabel_, "");
    BeginMenu();
    // Without data from an earlier run there is nothing to launch.
    if (!freshSetup_) {
        AddMenuButton(kMenuEntrySize, "menu_error_launch", [this] { FinishUpdate(); });
    }
    AddMenuButton(kMenuEntrySize, "menu_error_reupdate", [this] { UpdateAgain(); });
    AddMenuButton(kMenuEntrySize, "menu_network", [this] { ShowServerMenu(); });
    AddMenuButton(kMenuEntrySize, "menu_error_setup", [this] { ReinstallGameData(); });
    AddMenuButton(kMenuEntrySize, "menu_error_close", [this] { CloseAction(); });
    ShowMenu();
}

void UpdateScreen::UpdateAgain() {
    if (assetsManager_ != nullptr && !assetsManager_->getFailedAssets().empty()) {
        RemoveMenu();
        SetLine(noteLabel_, "");
        // The manager refills its failed units as it goes: hand it a copy.
        const engine::extension::DownloadUnits failed = assetsManager_->getFailedAssets();
        assetsManager_->updateAssets(failed);
        SetLine(statusLabel_, GetUiText(freshSetup_ ? "status_setup" : "status_updating"));
        return;
    }
    ReleaseAssetsManager();
    StartVersionCheck();
    SetLine(statusLabel_, GetUiText("status_unchecked"));
}

void UpdateScreen::ReinstallGameData() {
    ReleaseAssetsManager();
    // The wipe's own form that also removes the crash marker of the last run.
    WipeGameData(true);
    StartVersionCheck();
    SetLine(noteLabel_, "");
}

// --- the manager's lifetime -----------------------------------------------------

void UpdateScreen::ReleaseAssetsManager() {
    if (assetsListener_ != nullptr) {
        // Removing during a dispatch is safe: the dispatcher drops it after.
        if (engine::Director* director = engine::Director::getInstanceIfExists()) {
            director->getEventDispatcher()->removeEventListener(assetsListener_);
        }
        assetsListener_ = nullptr;
    }
    if (assetsManager_ != nullptr) {
        // The manager may be the one whose event runs now: it goes at the
        // end of the frame, not in the middle of its own dispatch.
        assetsManager_->autorelease();
        assetsManager_ = nullptr;
    }
}
