#pragma once

#include "engine/core/geometry.h"
#include "engine/renderer/render_types.h"
#include "engine/scene/scene.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class EventListener;
class Label;
class Menu;
class Ref;
namespace network {
class Downloader;
class DownloadTask;
} // namespace network
namespace extension {
class AssetsManagerEx;
class EventAssetsManagerEx;
} // namespace extension
} // namespace engine

// The program's first scene: before the game client exists it checks the
// application's version against the asset server, offers the application
// update, sets up or updates the game data and then hands over to the game.
// This file pair holds the scene object, its start, its fixed layout (the
// background and five text lines), the rising notices, the one menu on
// screen and the order of the per-frame step; the version check and the
// application update live in update_screen_version.cpp. Main thread only.
class UpdateScreen : public engine::Scene {
public:
    // --- layout constants (sizes are font points before the ui scale)
    static constexpr float kDesignWidth = 800.0f;
    static constexpr float kDesignHeight = 600.0f;
    static constexpr float kBackgroundWidth = 1920.0f;
    static constexpr float kBackgroundHeight = 1080.0f;
    static constexpr float kStatusFontSize = 18.0f;
    static constexpr float kVersionFontSize = 14.0f;
    static constexpr float kServerFontSize = 12.0f;
    static constexpr float kNoticeFontSize = 30.0f;
    static constexpr float kMenuEntrySize = 25.0f;
    static constexpr float kMenuLeadEntrySize = 35.0f;
    static constexpr float kMenuServerEntrySize = 30.0f;
    static constexpr float kMenuPadding = 5.0f;
    static constexpr std::int32_t kNoticeZOrder = 100;
    static constexpr std::int32_t kMenuZOrder = 0;
    // Notices rise in fixed ticks, whatever the frame rate.
    static constexpr float kNoticeTickSeconds = 0.02f;
    // A running installer gets this long to end its first start.
    static constexpr std::uint32_t kInstallerRestartDelayMs = 2000;

    static constexpr const char* kBackgroundTextureKey = "/background_jpg";
    static constexpr const char* kCrashMarkerFile = ".error";
    static constexpr const char* kReinstallMarkerFile = ".app-data-reinstall";
    static constexpr const char* kRepairSwitch = "-repair";
    static constexpr const char* kStatusFont = "Tahoma";
    static constexpr const char* kVersionFont = "Arial Bold";
    static constexpr const char* kServerFont = "Arial";
    static constexpr const char* kMenuFont = "Arial";

    // --- downloader task identifiers
    static constexpr const char* kTaskVersion = "@version";
    static constexpr const char* kTaskAppWin32 = "@app-win32";
    static constexpr const char* kTaskAppAndroid = "@app-android";

    static const engine::Color4B kTextColor;
    static const engine::Color4B ErrorColor;
    static const engine::Color4B SuccessColor;

    // The first argument of the download handlers.
    enum eErrorStatus : std::int32_t {
        kStatusReceived = 0,
        kStatusDownloadFailed = 1,
        kStatusStartFailed = 2,
    };

    // The millisecond clock the scene times the installer with (the system's
    // monotonic clock cut to 32 bits; differences are wrap-safe).
    using MillisecondClock = std::function<std::uint32_t()>;

    UpdateScreen();
    ~UpdateScreen() override;

    bool init() override;
    void update(float deltaSeconds) override;

    // A rising notice in the bottom right corner.
    void AddNotice(const std::string& text, const engine::Color4B& color);
    // The next entry of the current menu: the text of `key`, `size` points
    // before the ui scale.
    void AddMenuButton(float size, const char* key, std::function<void()> callback);
    // Removes the menu on screen, if any.
    void RemoveMenu();
    // Starts a new, empty menu in place of the one on screen; ShowMenu places
    // it once its entries are added.
    void BeginMenu();
    void ShowMenu();
    // Ends the program after the current frame.
    void CloseAction();

    // --- version check and application update (update_screen_version.cpp)
    void StartVersionCheck();
    void OnDataTaskDone(const engine::network::DownloadTask& task, std::vector<unsigned char>& data);
    void OnTaskError(const engine::network::DownloadTask& task, std::int32_t errorCode, std::int32_t errorCodeInternal,
                     const std::string& errorMessage);
    void OnTaskProgress(std::int64_t totalExpected, std::int64_t totalReceived, const std::string& identifier);
    void OnCheckVersionApp(std::int32_t status, std::int32_t errorCode, std::int32_t errorCodeInternal,
                           const std::string& errorMessage, const std::vector<unsigned char>* data);
    void StartAppUpdateDownload();
    void OnAppUpdateWin32(std::int32_t status, std::int32_t errorCode, std::int32_t errorCodeInternal,
                          const std::string& errorMessage, const std::vector<unsigned char>* data);
    void OnAppUpdateAndroid(std::int32_t status, std::int32_t errorCode, std::int32_t errorCodeInternal,
                            const std::string& errorMessage, const std::vector<unsigned char>* data);
    // Step 2 of the frame: the installer's second start once its delay ran out.
    void StartSavedInstaller();
    // The menu after a failed check or update: launch (when offered),
    // check again, servers, close.
    void ShowRecheckMenu(bool withLaunch);

    // --- game data setup (update_screen_setup.cpp)
    // One accepted setup archive, handed from its unpacking task to the
    // completion on the main thread.
    struct SetupArchiveJob {
        std::string name = "setup.zip";
        std::string archivePath;
        bool ok = false;
        std::string message;
        std::int32_t kind = 0;
        std::int32_t internalCode = 0;
    };
    // The data check after the version check found the application current:
    // the local manifest decides between the asset update, the resume offer
    // and the asset-pack choice.
    void StartDataCheck();
    void ShowResumeOffer();
    void ShowAssetPackMenu();
    void OnAssetPackChosen(const std::string& pack);
    // Step 1 of the frame: a fresh data folder when needed, a new asset
    // manager over it, then StartAssetUpdate.
    void StartAssetManager();
    void StartAssetUpdate();
    void OpenSetupArchiveDialog();
    void OnSetupArchiveChosen(const std::string& path);
    // Unpacks the archive into `folder` (ending in "/") on a worker; entries
    // that would land outside it are refused. False with the job's failure
    // filled in when it stopped.
    static bool UnzipSetupArchive(const std::string& folder, const std::string& archivePath, SetupArchiveJob& job);
    void OnSetupArchiveUnpacked(SetupArchiveJob& job, const std::string& folder);
    void OpenDataFolderDialog();
    void OnDataFolderChosen(const std::string& path);
    // Removes the data folder, its temporary twin and the manager's files;
    // with `removeCrashMarker` also the crash marker of the last run.
    void WipeGameData(bool removeCrashMarker);
    engine::extension::AssetsManagerEx* GetAssetsManager() const { return assetsManager_; }
    bool IsFreshSetup() const { return freshSetup_; }
    bool IsResumeSetup() const { return resumeSetup_; }
    bool IsFullSetupDone() const { return fullSetupDone_; }
    bool IsAssetUpdateRequested() const { return startAssetUpdateRequested_; }

    // --- progress, failure menu, end and server choice
    // (update_screen_progress.cpp, update_screen_servers.cpp)
    void ShowFailureMenu(const std::string& text, const char* titleKey);
    void ShowServerMenu();
    void UpdateServerLabel();
    void FinishUpdate();
    void UpdateProgressTimers(float deltaSeconds);
    void ShowAssetStateTexts();
    void OnAssetsManagerEvent(engine::extension::EventAssetsManagerEx* event);
    // Removes the manager's listener and lets the manager go once the event
    // being dispatched, if any, is over.
    void ReleaseAssetsManager();
    const std::vector<std::string>& GetRecordedSteps() const { return recordedSteps_; }

    // --- asset update progress, its end, the failure menu and the launch
    // (update_screen_progress.cpp)
    // OnAssetsManagerEvent is the listener callback of every manager and the
    // direct target of the setup archive's events; ReleaseAssetsManager is
    // the one way the scene lets its manager go.
    void OnUpdateFinished();
    // "menu_setup_launch": the program again with "-afterSetup".
    void RestartAfterSetup();
    // --- update-server choice (update_screen_servers.cpp)
    void OnServerChanged();

    // --- what tests look at
    float GetUiScale() const { return uiScale_; }
    float GetBackgroundScale() const { return backgroundScale_; }
    engine::Label* GetStatusLabel() const { return statusLabel_; }
    engine::Label* GetProgressLabel() const { return progressLabel_; }
    engine::Label* GetNoteLabel() const { return noteLabel_; }
    engine::Label* GetServerLabel() const { return serverLabel_; }
    engine::Label* GetVersionLabel() const { return versionLabel_; }
    engine::Menu* GetMenu() const { return menu_; }
    const std::list<engine::Label*>& GetNotices() const { return notices_; }
    // The texts of the current menu's entries, top first.
    std::vector<std::string> GetMenuEntryTexts() const;
    // Runs the callback of the entry whose text is that of `key`; false when
    // the menu has no such entry.
    bool ActivateMenuEntry(const char* key);
    engine::network::Downloader* GetDownloader() const { return downloader_.get(); }
    std::uint32_t GetInstallerSavedTime() const { return installerSavedTime_; }
    const std::string& GetInstallerPath() const { return installerPath_; }
    const std::array<std::int32_t, 3>& GetServerVersion() const { return serverVersion_; }

    // Replaces the millisecond clock (an empty function: the system's).
    void SetMillisecondClock(MillisecondClock clock) { clock_ = std::move(clock); }
    std::uint32_t NowMs() const;

private:
    void MakeBackground(const engine::Rect& visible);
    void MakeTextLines(const engine::Rect& visible);
    void MakeDownloader();
    void ChooseFirstStep();
    void RiseNotices(float deltaSeconds);
    void RecordStep(std::string step);

    // --- the end of an update and the failure menu's actions
    // (update_screen_progress.cpp)
    void HandOverToGame();
    void ShowLaunchMenu();
    void UpdateAgain();
    void ReinstallGameData();

    // --- layout
    float uiScale_ = 0.0f;
    float backgroundScale_ = 0.0f;
    std::chrono::steady_clock::time_point startTime_;
    engine::Label* statusLabel_ = nullptr;
    engine::Label* progressLabel_ = nullptr;
    engine::Label* noteLabel_ = nullptr;
    engine::Label* serverLabel_ = nullptr;
    engine::Label* versionLabel_ = nullptr;
    engine::Menu* menu_ = nullptr;
    std::list<engine::Label*> notices_;
    std::string crashMarkerPath_;
    float noticeAccumulator_ = 0.0f;

    // --- downloads and the asset update
    std::shared_ptr<engine::network::Downloader> downloader_;
    std::int32_t lastAssetState_ = 0;
    bool freshSetup_ = false;
    bool fullSetupDone_ = false;
    bool resumeSetup_ = false;
    bool showUnzipProgress_ = false;
    bool showApplyProgress_ = false;
    bool startAssetUpdateRequested_ = false;
    engine::extension::AssetsManagerEx* assetsManager_ = nullptr; // retained
    engine::EventListener* assetsListener_ = nullptr;             // held by the dispatcher while registered
    // Answers that arrive after the scene is gone (choosers, the unpacking)
    // find this token expired.
    std::shared_ptr<char> lifeToken_ = std::make_shared<char>();

    // --- application update
    std::array<std::int32_t, 3> serverVersion_{0, 0, 0};
    std::string installerPath_;
    std::uint32_t installerSavedTime_ = 0;
    MillisecondClock clock_;

    std::vector<std::string> recordedSteps_;

    // --- asset manager and progress lines (update_screen_progress.cpp)
    float unzipAccumulator_ = 0.0f;
    float applyAccumulator_ = 0.0f;
};
