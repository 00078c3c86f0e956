// The game data setup of the update scene: the data check, the resume
// offer, the asset-pack choice, the asset manager's start, the setup archive,
// the data folder choice and the data wipe.
#include "classes/common/data_folder.h"
#include "classes/common/file_helper.h"
#include "classes/common/launcher_state.h"
#include "classes/common/update_services.h"
#include "classes/platforms/platform.h"
#include "classes/render/gl_capabilities.h"
#include "classes/update/game_data_setup.h"
#include "classes/update/update_screen.h"
#include "classes/update/update_screen_version.h"
#include "classes/update/update_state.h"
#include "engine/assets/assets_manager_ex.h"
#include "engine/assets/event_assets_manager_ex.h"
#include "engine/assets/event_listener_assets_manager_ex.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/text/label.h"

namespace {

using engine::extension::AssetsManagerEx;
using engine::extension::EventAssetsManagerEx;
using EventCode = EventAssetsManagerEx::EventCode;

// The presence of this file decides between a first setup and an update. It is looked up by bare
// name through the search paths, but written, renamed and removed as data folder plus name.
constexpr const char* kLocalManifest = "project.manifest";
constexpr const char* kVersionManifest = "version.manifest";
constexpr const char* kTempManifest = "project.manifest.temp";
constexpr const char* kDefaultDataFolder = "game/";
constexpr const char* kTempFolderSuffix = "_temp";
constexpr const char* kPackEntryPrefix = "menu_option_select_assets_";
constexpr const char* kDefaultPathLineKey = "status_option_select_assets_line_2_default_path_data";
constexpr const char* kZipMask = "*.zip";
// The manager's events reach the scene after the interface's listeners.
constexpr std::int32_t kAssetsListenerPriority = 1;

void SetLine(engine::Label* label, const std::string& text) {
    if (label != nullptr) {
        label->setString(text);
    }
}

// The data folder's temporary twin: "_temp" before the final "/".
std::string TempTwin(const std::string& folder) {
    // "game/" becomes "game_temp/". Without a final slash the suffix is simply appended, so "game"
    // gives "game_temp" and an empty folder gives "_temp".
    if (folder.empty() || folder.back() != '/') {
        return folder + kTempFolderSuffix;
    }
    return folder.substr(0, folder.size() - 1) + kTempFolderSuffix + "/";
}

// The local manifest's full path through the search paths; empty when none.
std::string LocalManifestPath() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Callers take the empty result as "no local manifest", so the full path is asked for only
    // once the file is known to exist.
    return files->fileExists(kLocalManifest) ? files->fullPathForFilename(kLocalManifest) : std::string();
}

void HandEvent(UpdateScreen& screen, EventCode code, const std::string& message = "", const std::string& assetId = "",
               std::int32_t curleCode = 0, std::int32_t curlmCode = 0) {
    // The event is built on the stack and handed straight to the scene, past the dispatcher. The
    // setup archive thus gets the same texts and menus as a manager's own events, even while there
    // is no manager and no listener. The event is gone when this call returns.
    AssetsManagerEx* manager = screen.GetAssetsManager();
    EventAssetsManagerEx event(manager != nullptr ? manager->getEventName() : std::string(), manager, code, 0.0f, 0.0f,
                               assetId, message, curleCode, curlmCode);
    screen.OnAssetsManagerEvent(&event);
}

} // namespace

// --- data check -------------------------------------------------------------

void UpdateScreen::StartDataCheck() {
    RecordStep("StartDataCheck");
    const std::string manifestPath = LocalManifestPath();
    // The flags of an earlier check are set anew here, because the failure and reset menus can
    // lead to this check again within one run.
    freshSetup_ = manifestPath.empty();
    showUnzipProgress_ = false;
    showApplyProgress_ = false;
    resumeSetup_ = false;
    if (!freshSetup_) {
        auto* manifest = new engine::extension::Manifest();
        manifest->parse(manifestPath);
        const std::string& version = manifest->getVersion();
        // An unreadable, half set up or too old manifest counts as no data. The file has to go as
        // well: StartAssetManager looks for it again, and a leftover would clear freshSetup_ and
        // skip writing the setup manifest.
        if (!manifest->isLoaded() || version == kSetupRunningVersion || IsManifestVersionTooOld(version)) {
            engine::FileUtils::getInstance()->removeFile(manifestPath);
            freshSetup_ = true;
        } else if (version == kPreSetupVersion) {
            resumeSetup_ = true;
        }
        // The version may be a reference into the manifest, so the release comes after its last
        // use.
        manifest->release();
    }
    // Only data that is complete enough to update requests the manager at once. The two other
    // cases wait for a menu entry to set the request.
    if (freshSetup_) {
        ShowAssetPackMenu();
    } else if (resumeSetup_) {
        ShowResumeOffer();
    } else {
        startAssetUpdateRequested_ = true;
    }
}

void UpdateScreen::ShowResumeOffer() {
    SetLine(statusLabel_, GetUiText("status_resume_setup"));
    SetLine(progressLabel_, GetUiText("status_resume_setup_line_2"));
    SetLine(noteLabel_, "");
    BeginMenu();
    // resumeSetup_ stays set, which makes StartAssetManager keep the files already there and still
    // treat the run as a setup.
    AddMenuButton(kMenuLeadEntrySize, "menu_resume_resume", [this] { startAssetUpdateRequested_ = true; });
    AddMenuButton(kMenuEntrySize, "menu_resume_reset", [this] {
        // The manifest is deleted before the new check, so that the data check no longer finds a
        // setup to resume and offers the asset packs instead.
        const std::string manifestPath = LocalManifestPath();
        if (!manifestPath.empty()) {
            engine::FileUtils::getInstance()->removeFile(manifestPath);
        }
        SetLine(noteLabel_, "");
        SetLine(statusLabel_, GetUiText("status_unchecked"));
        StartVersionCheck();
    });
    AddMenuButton(kMenuEntrySize, "menu_resume_close", [this] { CloseAction(); });
    ShowMenu();
}

// --- asset packs ------------------------------------------------------------

void UpdateScreen::ShowAssetPackMenu() {
    SetLine(statusLabel_, GetUiText("status_option_select_assets"));
    SetLine(progressLabel_, GetUiText("status_option_select_assets_line_2"));
    SetLine(noteLabel_, "");
    BeginMenu();
    const std::int32_t maxTextureSize = engine::Configuration::getInstance()->maxTextureSize;
    for (const std::string& pack : ChooseAssetPacks(maxTextureSize, gl_GetRenderer())) {
        const std::string key = kPackEntryPrefix + pack;
        // The pack name is captured by value, since the loop's reference does not outlive the loop
        // and the entry runs much later.
        AddMenuButton(kMenuEntrySize, key.c_str(), [this, pack] { OnAssetPackChosen(pack); });
    }
    if (Tarnhold::Platform::getInstance()->getOSVersion() >= kOSVersionFolderChooser) {
        AddMenuButton(kMenuEntrySize, "menu_option_win32_select_zipfile", [this] { OpenSetupArchiveDialog(); });
        AddMenuButton(kMenuEntrySize, "menu_option_win32_select_data_path", [this] { OpenDataFolderDialog(); });
    }
    AddMenuButton(kMenuEntrySize, "menu_option_select_assets_close", [this] { CloseAction(); });
    ShowMenu();
}

void UpdateScreen::OnAssetPackChosen(const std::string& pack) {
    // The manifest is kept as text for now, because StartAssetManager first removes the data
    // folder and would take a file written here with it.
    SetSetupManifestText(MakeSetupManifest(UpdateAssetServerBaseUrl(), pack));
    startAssetUpdateRequested_ = true;
    SetLine(progressLabel_, "");
    RemoveMenu();
}

// --- the asset manager ------------------------------------------------------

void UpdateScreen::StartAssetManager() {
    RemoveMenu();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Looked up again because the data may have changed since the data check. After a setup
    // archive was unpacked the manifest exists, so freshSetup_ turns from true to false and the
    // unpacked files are not wiped below.
    freshSetup_ = !files->fileExists(kLocalManifest);
    showApplyProgress_ = false;
    const std::string dataFolder = GetAppDataPath();
    if (freshSetup_) {
        showUnzipProgress_ = false;
        // The order matters: old data goes first, then the folder is made, then the manifest is
        // written, so that the manager created below finds it as its local manifest.
        RemoveDataFolderWithTwin(dataFolder, TempTwin(dataFolder));
        MakeDataFolder(dataFolder);
        files->writeStringToFile(SetupManifestText(), dataFolder + kLocalManifest);
    } else if (resumeSetup_) {
        // The data stays, but the run shows the setup texts, and a failure menu offers no launch
        // entry.
        freshSetup_ = true;
    }
    // The old manager and its listener go before the pointer is overwritten; afterwards nothing
    // could release them.
    ReleaseAssetsManager();
    assetsManager_ = new AssetsManagerEx(kLocalManifest, dataFolder);
    // The pool takes over the reference from new, and retain adds the scene's own, which
    // ReleaseAssetsManager later gives back.
    assetsManager_->autorelease();
    assetsManager_->retain();
    assetsManager_->setVerifyCallback(VerifyDownloadedAsset);
    StartAssetUpdate();
    if (std::function<void()> task = TakePendingInstallTask()) {
        task();
    }
}

void UpdateScreen::StartAssetUpdate() {
    RecordStep("StartAssetUpdate");
    const engine::extension::Manifest* local = assetsManager_->getLocalManifest();
    if (local == nullptr || !local->isLoaded()) {
        // FinishUpdate can hand over to the game and clear assetsManager_, so nothing below may
        // run after it.
        FinishUpdate();
        return;
    }
    auto* listener = engine::extension::EventListenerAssetsManagerEx::create(
        assetsManager_, [this](EventAssetsManagerEx* event) { OnAssetsManagerEvent(event); });
    // The listener is registered before update() so that no event raised by the update is missed.
    // It is remembered only when registered, as ReleaseAssetsManager removes whatever is stored
    // here.
    if (listener != nullptr && listener->isAvailable()) {
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithPriority(listener,
                                                                                            kAssetsListenerPriority);
        assetsListener_ = listener;
    }
    assetsManager_->update();
}

// --- setup archive ----------------------------------------------------------

void UpdateScreen::OpenSetupArchiveDialog() {
    Tarnhold::Platform* platform = Tarnhold::Platform::getInstance();
    Tarnhold::Platform::GetFileOpenDataIn request;
    request.initialFolder = platform->getDesktopFolder();
    request.title = GetUiText("title_dialog_win32_select_zipfile");
    request.filters.emplace_back(GetUiText("file_mask_dialog_win32_select_zipfile"), kZipMask);
    // Only the path is wanted; an archive can be gigabytes.
    request.readContents = false;
    // The weak pointer does not prolong the token's life, so the callback can tell that the scene
    // is gone before it touches this.
    std::weak_ptr<char> life = lifeToken_;
    request.callback = [this, life](const Tarnhold::Platform::GetFileOpenDataOut& result) {
        if (!life.expired()) {
            OnSetupArchiveChosen(result.path);
        }
    };
    platform->getFileOpen(request);
}

void UpdateScreen::OnSetupArchiveChosen(const std::string& path) {
    if (!UpdateScreenAlive() || path.empty()) {
        return;
    }
    if (!IsAcceptedSetupArchive(path)) {
        AddNotice(GetUiText("error_dialog_win32_select_zipfile"), ErrorColor);
        return;
    }
    // The job is shared by the worker and the completion. The worker's function holds only the job
    // and a copy of the folder, never the scene, so unpacking may outlast the scene.
    auto job = std::make_shared<SetupArchiveJob>();
    job->archivePath = path;
    const std::string dataFolder = GetAppDataPath();
    std::weak_ptr<char> life = lifeToken_;
    engine::WorkerTaskPool::getInstance()->enqueue(
        engine::WorkerTaskPool::TaskKind::OTHER,
        [job, dataFolder] { job->ok = UnzipSetupArchive(dataFolder, job->archivePath, *job); },
        [this, life, job, dataFolder](void*) {
            if (!life.expired()) {
                OnSetupArchiveUnpacked(*job, dataFolder);
            }
        },
        nullptr);
    // With the menu gone, no pack or second archive can be chosen while the worker writes into the
    // data folder.
    RemoveMenu();
    HandEvent(*this, EventCode::DECOMPRESS_STARTED);
}

bool UpdateScreen::UnzipSetupArchive(const std::string& folder, const std::string& archivePath, SetupArchiveJob& job) {
    engine::extension::UnzipError error;
    if (engine::extension::decompressInto(archivePath, folder, &error, nullptr)) {
        return true;
    }
    job.message = error.message;
    // Both numbers end up in the failure text: kind 2 with internal code 5 reads " code 2/5".
    job.kind = static_cast<std::int32_t>(error.kind);
    job.internalCode = error.internalCode;
    return false;
}

void UpdateScreen::OnSetupArchiveUnpacked(SetupArchiveJob& job, const std::string& folder) {
    // Cleared first, because the finished event may write "100.00%" into this line.
    SetLine(progressLabel_, "");
    if (job.ok) {
        HandEvent(*this, EventCode::DECOMPRESS_FINISHED);
        // The manifest gets its real name only after complete unpacking. An archive that stopped
        // halfway therefore does not pass for installed data at the next check.
        engine::FileUtils::getInstance()->renameFile(folder + kTempManifest, folder + kLocalManifest);
        startAssetUpdateRequested_ = true;
        // While this is set, FinishUpdate opens the launch menu instead of handing over to the
        // game.
        fullSetupDone_ = true;
        return;
    }
    // This event opens the failure menu itself; the two calls after it replace that menu with the
    // recheck menu without a launch entry.
    HandEvent(*this, EventCode::DECOMPRESS_FAILED, job.message, job.name, job.kind, job.internalCode);
    RemoveMenu();
    ShowRecheckMenu(false);
}

// --- data folder ------------------------------------------------------------

void UpdateScreen::OpenDataFolderDialog() {
    FolderDialogRequest request;
    request.initialFolder = GetAppDataPath();
    request.title = GetUiText("title_dialog_win32_select_data_path");
    std::weak_ptr<char> life = lifeToken_;
    request.completion = [this, life](const Tarnhold::Platform::GetFolderOpenDataOut& result) {
        if (!life.expired()) {
            OnDataFolderChosen(result.path);
        }
    };
    Tarnhold::Platform::getInstance()->getFolderOpen(request);
}

void UpdateScreen::OnDataFolderChosen(const std::string& path) {
    if (!UpdateScreenAlive()) {
        return;
    }
    if (path.empty()) {
        SetLine(progressLabel_, GetUiText(kDefaultPathLineKey));
        return;
    }
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    const std::string defaultFolder = writable + kDefaultDataFolder;
    const std::string current = GetAppDataPath();
    if (path == defaultFolder || path == writable || path == current) {
        SetAppDataPath(defaultFolder);
        SetLine(progressLabel_, GetUiText(kDefaultPathLineKey));
        return;
    }
    // The path has to end in "/" already: "D:/Games/" and an application name of "Name" give
    // "D:/Games/Name/".
    std::string chosen = path + GetUiText("app_name") + "/";
    // Picking the parent of the current folder leads back to the current one. Without this test
    // the folder in use would be removed.
    if (chosen != current) {
        // The new folder is made before the old one is removed, so a failure leaves both the data
        // and the setting as they were.
        if (MakeDataFolder(chosen)) {
            RemoveDataFolder(current);
            SetAppDataPath(chosen);
        } else {
            chosen = current;
        }
    }
    SetLine(progressLabel_, ShortenFolderLine(chosen));
}

// --- data wipe --------------------------------------------------------------

void UpdateScreen::WipeGameData(bool removeCrashMarker) {
    RecordStep(removeCrashMarker ? "WipeGameData with the crash marker" : "WipeGameData");
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string dataFolder = GetAppDataPath();
    RemoveDataFolderWithTwin(dataFolder, TempTwin(dataFolder));
    // A local manifest left behind would make the next data check see installed data, so the
    // manifests are also removed by name.
    for (const char* name : {kLocalManifest, kVersionManifest, kTempManifest}) {
        files->removeFile(dataFolder + name);
    }
    if (removeCrashMarker) {
        // The marker lies in the writable folder itself, outside the default data folder, so the
        // removal above does not reach it there.
        files->removeFile(files->getWritablePath() + kCrashMarkerFile);
    }
}
