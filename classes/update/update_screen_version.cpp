/*
 * Asks the asset server for an XML version file and, when it names a newer program, offers to
 * download an installer, checks its signature and starts it. The downloader's callbacks are sorted
 * by task identifier, and success and failure reach the same handler, told apart by a status
 * value. OnCheckVersionApp keeps a newer version in serverVersion_, from which the installer's
 * address and file name are built. OnAppUpdateWin32 saves the installer and leaves its path and
 * save time for StartSavedInstaller, which starts it again after a delay and ends the process.
 * Failures lead to a menu from which the check can be repeated.
 */
#include "classes/update/update_screen_version.h"

#include "classes/common/launcher_state.h"
#include "classes/common/setup_texts.h"
#include "classes/common/update_services.h"
#include "classes/update/update_screen.h"
#include "classes/update/update_state.h"
#include "classes/update/version_file.h"
#include "engine/core/log.h"
#include "engine/network/downloader.h"
#include "engine/network/host_pinning.h"
#include "engine/platform/file_utils.h"
#include "engine/text/label.h"
#include "os/file_system.h"
#include "os/owner_only_file.h"
#include "os/process.h"
#include "os/shell.h"
#include "os/signed_file.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

// Sections: seams, routing of the downloader's callbacks, the version check,
// the installer download, save, check and start.

namespace {

constexpr const char* kVersionPath = "/version.xml";
constexpr const char* kInstallerPath = "/TarnholdWebSetupData.exe";
constexpr const char* kInstallerQuery = "?update=1&v1=%d&v2=%d&v3=%d";
constexpr const char* kInstallerFolder = "bin/tmp/";
constexpr const char* kInstallerNameFormat = "TarnholdUpdate-%d-%d-%d-%d.exe";
// The saved installer's name ends in a random number below this.
constexpr int kInstallerNameRange = 1000;
constexpr const char* kExitSwitch = "-exit";
constexpr const char* kUpdateAppSwitch = "-updateApp";
constexpr const char* kClientConfigFile = "ClientConfig.xml";
constexpr std::size_t kFormatBufferBytes = 512;

// --- seams ------------------------------------------------------------------

std::string& BaseUrlSeam() {
    // Each seam is a static inside a function, so it is built on first use and does not depend on
    // the order in which source files are initialised. An empty value means that no replacement is
    // set.
    static std::string url;
    return url;
}
std::string& PublisherKeySeam() {
    static std::string key;
    return key;
}
InstallerStarter& StarterSeam() {
    static InstallerStarter starter;
    return starter;
}
UpdateEndProcess& EndProcessSeam() {
    static UpdateEndProcess endProcess;
    return endProcess;
}

// The path is passed twice, as the program to run and as the first argument; the switch comes
// second. A result above 0 is a process id.
int StartInstaller(const std::string& path, const char* programSwitch) {
    const std::vector<std::string> arguments{path, programSwitch};
    return StarterSeam() ? StarterSeam()(path, arguments) : os::startProcess(path, arguments);
}

// A replaced handler may return, so a caller has to stop by itself after this call.
void EndThisProcess() {
    if (EndProcessSeam()) {
        EndProcessSeam()(0);
        return;
    }
    EndProcess(0);
}

// --- texts ------------------------------------------------------------------

template <typename... Values>
std::string Format(const char* format, Values... values) {
    // Longer results are cut to 511 bytes plus the terminator. A formatting error gives an empty
    // text instead of an unset buffer.
    char buffer[kFormatBufferBytes];
    const int length = std::snprintf(buffer, sizeof(buffer), format, values...);
    return length > 0 ? std::string(buffer) : std::string();
}

// A label that does not exist is skipped, so callers can report a state without testing which
// lines the scene has.
void SetLine(engine::Label* label, const std::string& text) {
    if (label != nullptr) {
        label->setString(text);
    }
}

// The client's config file stands for the whole game data: its presence decides whether the
// version menus offer to launch without an update.
bool GameDataPresent() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    return files != nullptr && files->fileExists(kClientConfigFile);
}

// The keys one kind of download reports its failures with.
struct FailureKeys {
    // badResponse is for a transfer that failed, badAnswer for one that succeeded but brought no
    // data; status is the text of the status line in both cases.
    const char* badResponse;
    const char* badAnswer;
    const char* status;
};
constexpr FailureKeys kVersionFailureKeys{"version_error_bad_response", "version_error_bad_answer",
                                          "status_version_fail"};
constexpr FailureKeys kInstallerFailureKeys{"update_win32_error_bad_response", "update_win32_error_bad_answer",
                                            "status_update_win32_fail"};

// A failed transfer: its text, the downloader's message, and both codes on the note line.
void ReportDownloadFailure(UpdateScreen& screen, const FailureKeys& keys, std::int32_t code, std::int32_t internal,
                           const std::string& message) {
    const std::string text = GetUiText(keys.badResponse);
    screen.AddNotice(text, UpdateScreen::ErrorColor);
    screen.AddNotice(message, UpdateScreen::ErrorColor);
    // With code 3 and internal code 28 the note line ends in ": 3(28)".
    SetLine(screen.GetNoteLabel(), text + ": " + std::to_string(code) + "(" + std::to_string(internal) + ")");
    SetLine(screen.GetStatusLabel(), GetUiText(keys.status));
}

// For failures without transfer codes: the same text goes to the notices and the note line, so the
// status line is the only one that differs.
void ReportFailure(UpdateScreen& screen, const char* key, const char* statusKey) {
    const std::string text = GetUiText(key);
    screen.AddNotice(text, UpdateScreen::ErrorColor);
    SetLine(screen.GetNoteLabel(), text);
    SetLine(screen.GetStatusLabel(), GetUiText(statusKey));
}

std::string InstallerFilePath(const std::string& folder, const ProgramVersion& version) {
    std::minstd_rand generator(static_cast<std::uint_fast32_t>(std::time(nullptr)));
    // The remainder lies between 0 and 999. Version 2.5.1 with number 37 gives
    // "TarnholdUpdate-2-5-1-37.exe" in the folder, which must already end in "/".
    const int number = static_cast<int>(generator() % kInstallerNameRange);
    return folder + Format(kInstallerNameFormat, version[0], version[1], version[2], number);
}

} // namespace

const std::string& UpdateAssetServerBaseUrl() {
    // The built-in address is fetched once, on the first call. The replacement is looked at on
    // every call, so a change takes effect with the next request.
    static const std::string builtIn = engine::network::assetServerBaseUrl();
    return BaseUrlSeam().empty() ? builtIn : BaseUrlSeam();
}
void SetUpdateAssetServerBaseUrl(std::string baseUrl) {
    BaseUrlSeam() = std::move(baseUrl);
}

const std::string& UpdatePublisherKey() {
    static const std::string builtIn = TARNHOLD_PUBLISHER_KEY;
    return PublisherKeySeam().empty() ? builtIn : PublisherKeySeam();
}
void SetUpdatePublisherKeyForTesting(std::string keyHex) {
    PublisherKeySeam() = std::move(keyHex);
}

void SetInstallerStarterForTesting(InstallerStarter starter) {
    StarterSeam() = std::move(starter);
}
void SetUpdateEndProcessForTesting(UpdateEndProcess endProcess) {
    EndProcessSeam() = std::move(endProcess);
}

// --- routing ----------------------------------------------------------------

void UpdateScreen::OnDataTaskDone(const engine::network::DownloadTask& task, std::vector<unsigned char>& data) {
    if (!UpdateScreenAlive()) {
        return;
    }
    // A finished task has no error, so both codes are 0. The data is handed on by address and
    // stays the downloader's; the handler must not keep the pointer. Other identifiers are
    // dropped.
    if (task.identifier == kTaskVersion) {
        OnCheckVersionApp(kStatusReceived, 0, 0, std::string(), &data);
    } else if (task.identifier == kTaskAppWin32) {
        OnAppUpdateWin32(kStatusReceived, 0, 0, std::string(), &data);
    } else if (task.identifier == kTaskAppAndroid) {
        OnAppUpdateAndroid(kStatusReceived, 0, 0, std::string(), &data);
    }
}

void UpdateScreen::OnTaskError(const engine::network::DownloadTask& task, std::int32_t errorCode,
                               std::int32_t errorCodeInternal, const std::string& errorMessage) {
    if (!UpdateScreenAlive()) {
        return;
    }
    // Failures go through the same handlers with a null data pointer, which is why those test the
    // status before the data.
    if (task.identifier == kTaskVersion) {
        OnCheckVersionApp(kStatusDownloadFailed, errorCode, errorCodeInternal, errorMessage, nullptr);
    } else if (task.identifier == kTaskAppWin32) {
        OnAppUpdateWin32(kStatusDownloadFailed, errorCode, errorCodeInternal, errorMessage, nullptr);
    } else if (task.identifier == kTaskAppAndroid) {
        OnAppUpdateAndroid(kStatusDownloadFailed, errorCode, errorCodeInternal, errorMessage, nullptr);
    }
}

void UpdateScreen::OnTaskProgress(std::int64_t totalExpected, std::int64_t totalReceived,
                                  const std::string& identifier) {
    const char* key = nullptr;
    if (identifier == kTaskAppWin32) {
        key = "progress_update_win32_download";
    } else if (identifier == kTaskAppAndroid) {
        key = "progress_update_android_download";
    } else {
        // The version file's download shows no progress line; only the two package downloads do.
        return;
    }
    std::string line = GetUiText(key);
    // The downloader does not always know the total: then there is no figure to show.
    if (totalExpected > 0) {
        // 1,500,000 of 6,000,000 bytes gives 25.0, shown as " 25.00%" after the text. The factor
        // is applied in floating point, so large byte counts cannot overflow.
        const double percent = static_cast<double>(totalReceived) * 100.0 / static_cast<double>(totalExpected);
        line += Format(" %.2f", percent) + "%";
    }
    SetLine(progressLabel_, line);
}

// --- version check ----------------------------------------------------------

void UpdateScreen::ShowRecheckMenu(bool withLaunch) {
    BeginMenu();
    if (withLaunch) {
        AddMenuButton(kMenuEntrySize, "menu_version_launch", [this] { FinishUpdate(); });
    }
    AddMenuButton(kMenuEntrySize, "menu_version_recheck", [this] {
        // StartVersionCheck leaves the labels alone, so the last failure's text has to be cleared
        // here or it would stay beside the new check.
        SetLine(noteLabel_, "");
        SetLine(statusLabel_, GetUiText("status_unchecked"));
        StartVersionCheck();
    });
    AddMenuButton(kMenuEntrySize, "menu_network", [this] { ShowServerMenu(); });
    AddMenuButton(kMenuEntrySize, "menu_version_close", [this] { CloseAction(); });
    ShowMenu();
}

void UpdateScreen::StartVersionCheck() {
    RecordStep("StartVersionCheck");
    RemoveMenu();
    startAssetUpdateRequested_ = false;
    // Forgets the version of an earlier check; it is set again only when the server's answer turns
    // out newer than this program.
    serverVersion_ = {0, 0, 0};
    if (downloader_) {
        downloader_->createDownloadDataTask(UpdateAssetServerBaseUrl() + kVersionPath, kTaskVersion);
    }
}

void UpdateScreen::OnCheckVersionApp(std::int32_t status, std::int32_t errorCode, std::int32_t errorCodeInternal,
                                     const std::string& errorMessage, const std::vector<unsigned char>* data) {
    if (!UpdateScreenAlive()) {
        return;
    }
    // Looked up once, so that the failure menu and the offer menu of one answer agree on whether
    // launching is possible.
    const bool gameDataPresent = GameDataPresent();
    auto showFailureMenu = [this, gameDataPresent] { ShowRecheckMenu(gameDataPresent); };

    if (status == kStatusDownloadFailed) {
        ReportDownloadFailure(*this, kVersionFailureKeys, errorCode, errorCodeInternal, errorMessage);
        showFailureMenu();
        return;
    }
    // A transfer can succeed and still bring an empty body. That is caught here, before the data
    // is dereferenced below.
    if (data == nullptr || data->empty()) {
        ReportFailure(*this, kVersionFailureKeys.badAnswer, kVersionFailureKeys.status);
        showFailureMenu();
        return;
    }
    const std::string text(data->begin(), data->end());
    const VersionFile file = ReadVersionFile(text);
    // Stored before the version is judged, so the text is kept even when the version is missing or
    // no newer than this program.
    if (file.hasDownloadInfo) {
        SetPendingDownloadInfo(text);
    }
    // Broken XML and a readable file without a complete version share one message and both end the
    // check.
    if (!file.wellFormed || !file.hasVersion) {
        ReportFailure(*this, "version_error_xml_parse", kVersionFailureKeys.status);
        showFailureMenu();
        return;
    }
    // An equal or older server version needs no new program, so the flow goes on to the game data.
    if (!IsNewerThanProgram(file.version)) {
        StartDataCheck();
        return;
    }
    // Must be set before the menu is shown: the update button's download builds its query from it.
    serverVersion_ = file.version;
    const std::string offer = Format("%s %d.%d.%d", GetUiText("version_error_different_version").c_str(),
                                     file.version[0], file.version[1], file.version[2]);
    AddNotice(offer, SuccessColor);
    SetLine(noteLabel_, offer);
    SetLine(statusLabel_, GetUiText("status_version_different"));

    BeginMenu();
    AddMenuButton(kMenuLeadEntrySize, "menu_version_update", [this] {
        SetLine(noteLabel_, "");
        SetLine(statusLabel_, GetUiText("status_update_win32_download"));
        SetLine(progressLabel_, GetUiText("progress_update_win32_start"));
        StartAppUpdateDownload();
    });
    AddMenuButton(kMenuLeadEntrySize, "menu_update_from_site", [this] {
        if (!os::openWithDesktop(GetSetupText(kWebPageAppUpdateHelp))) {
            engine::log("update: no desktop opener for the download page");
        }
        // The scene closes whether or not the page could be opened; a failure to open it is only
        // logged.
        CloseAction();
    });
    if (gameDataPresent) {
        AddMenuButton(kMenuEntrySize, "menu_version_launch", [this] { FinishUpdate(); });
    }
    AddMenuButton(kMenuEntrySize, "menu_network", [this] { ShowServerMenu(); });
    AddMenuButton(kMenuEntrySize, "menu_version_close", [this] { CloseAction(); });
    ShowMenu();
}

// --- application update -----------------------------------------------------

void UpdateScreen::StartAppUpdateDownload() {
    RemoveMenu();
    if (downloader_) {
        // Version 2.5.1 gives "?update=1&v1=2&v2=5&v3=1".
        const std::string query = Format(kInstallerQuery, serverVersion_[0], serverVersion_[1], serverVersion_[2]);
        downloader_->createDownloadDataTask(UpdateAssetServerBaseUrl() + kInstallerPath + query, kTaskAppWin32);
    }
}

void UpdateScreen::OnAppUpdateWin32(std::int32_t status, std::int32_t errorCode, std::int32_t errorCodeInternal,
                                    const std::string& errorMessage, const std::vector<unsigned char>* data) {
    // Tested here as well as in the routing, because StartSavedInstaller calls this handler
    // directly.
    if (!UpdateScreenAlive()) {
        return;
    }
    // A null key means that the failure's texts are already on the screen, so only the progress
    // line and the menu are left to handle.
    auto fail = [this](const char* key) {
        if (key != nullptr) {
            ReportFailure(*this, key, kInstallerFailureKeys.status);
        }
        SetLine(progressLabel_, "");
        ShowRecheckMenu(true);
    };

    if (status == kStatusDownloadFailed) {
        ReportDownloadFailure(*this, kInstallerFailureKeys, errorCode, errorCodeInternal, errorMessage);
        fail(nullptr);
        return;
    }
    // Has to come before the data test: a failed start also arrives without data and would
    // otherwise be reported as an empty answer.
    if (status == kStatusStartFailed) {
        fail("update_win32_error_launch");
        return;
    }
    if (data == nullptr || data->empty()) {
        fail(kInstallerFailureKeys.badAnswer);
        return;
    }

    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string folder = files->getWritablePath() + kInstallerFolder;
    installerPath_ = InstallerFilePath(folder, serverVersion_);
    // Clears out installers left by earlier updates; the folder is then made anew, since the file
    // is written into it next.
    files->removeDirectory(folder);
    files->createDirectory(folder);
    // Nobody else may read or change the program between its check and its start.
    if (!os::writeOwnerOnlyFile(installerPath_, data->data(), data->size())) {
        fail("update_win32_error_copy");
        return;
    }
    const os::SignatureCheck check = os::verifySignedFile(installerPath_, UpdatePublisherKey());
    // The order matters: the file is made executable only after its signature has been found
    // valid. If either step fails, the file is removed and never started.
    if (check != os::SignatureCheck::kValid || !os::makeOwnerOnlyExecutable(installerPath_)) {
        engine::log("update: installer refused (%s)", os::signatureCheckName(check));
        os::removeFile(installerPath_);
        fail("update_win32_error_launch");
        return;
    }

    SetLine(noteLabel_, "");
    SetLine(statusLabel_, GetUiText("status_update_win32_complete"));
    SetLine(progressLabel_, GetUiText("progress_update_win32_start_app"));
    // With this switch the installer ends at once; whether it ran does not
    // matter, but its end is waited for so that no zombie stays behind.
    os::reapWhenEnded(StartInstaller(installerPath_, kExitSwitch));
    // 0 stands for "nothing saved": a clock that reads 0 just now counts as 1.
    installerSavedTime_ = std::max<std::uint32_t>(NowMs(), 1);
}

// Meant to be called repeatedly: it does nothing while no installer is saved or until more than
// kInstallerRestartDelayMs have passed since the save.
void UpdateScreen::StartSavedInstaller() {
    if (installerSavedTime_ == 0 || NowMs() - installerSavedTime_ <= kInstallerRestartDelayMs) {
        return;
    }
    // Cleared before the start, so one saved installer gets one attempt, even if the start fails
    // or a replaced end handler returns.
    installerSavedTime_ = 0;
    if (StartInstaller(installerPath_, kUpdateAppSwitch) > 0) {
        EndThisProcess();
        return;
    }
    // Reuses the download handler's failure path, which reports the failed start and brings back
    // the menu.
    OnAppUpdateWin32(kStatusStartFailed, 0, 0, std::string(), nullptr);
}

// No task of this program asks for an Android package; a delivery under its
// name is noted and dropped.
void UpdateScreen::OnAppUpdateAndroid(std::int32_t status, std::int32_t errorCode, std::int32_t errorCodeInternal,
                                      const std::string& /*errorMessage*/, const std::vector<unsigned char>* data) {
    if (!UpdateScreenAlive()) {
        return;
    }
    engine::log("update: Android package delivery ignored (status %d, code %d(%d), %zu bytes)", status, errorCode,
                errorCodeInternal, data != nullptr ? data->size() : std::size_t{0});
}
