/*
 * Takes the installed game apart in two runs of one executable that share no memory: the second
 * run gets only the copied file and the "-removeBin" switch. Each run tries to hold the update
 * mutex while it removes things and reports its steps to the setup log. A removal that fails is
 * logged and the next step still runs, whereas without a temporary copy no second run is started.
 * The confirmation comes before all of this, so any answer but yes leaves the installation as it
 * was.
 */
#include "classes/uninstaller.h"

#include "classes/common/data_folder.h"
#include "classes/common/file_helper.h"
#include "classes/common/launcher_state.h"
#include "classes/common/setup_log.h"
#include "classes/common/text_escape.h"
#include "classes/common/update_services.h"
#include "classes/launcher.h"
#include "classes/self_installer.h"
#include "classes/shell_shortcuts.h"
#include "engine/core/log.h"
#include "engine/platform/file_utils.h"
#include "os/file_system.h"
#include "os/folders.h"
#include "os/named_mutex.h"
#include "os/process.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kFirstStageMutexWaitMs = 100;
constexpr int kSecondStageMutexWaitMs = 50;
constexpr int kCopyStartWaitMs = 1000;
constexpr int kSecondRemovalWaitMs = 200;
constexpr int kThirdRemovalWaitMs = 300;
constexpr const char* kDefaultTemporaryFolder = "/tmp";
constexpr const char* kTempTwinSuffix = "_temp";
constexpr const char* kExitSwitch = "-exit";
constexpr const char* kRemoveBinSwitch = "-removeBin";

void waitMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Running game instances end when they see the mutex.
void holdUpdateMutex(int waitMilliseconds) {
    // A mutex this process already holds is kept, with no second one created and no wait added.
    // Otherwise the wait runs even if the creation failed, and the uninstall goes on without the
    // mutex.
    if (HasOwnUpdateMutex()) {
        return;
    }
    os::NamedMutex::Status status = os::NamedMutex::Status::Failed;
    std::unique_ptr<os::NamedMutex> mutex = os::NamedMutex::create(kUpdateMutexName, &status);
    if (mutex != nullptr) {
        SetOwnUpdateMutex(std::move(mutex));
    }
    waitMs(waitMilliseconds);
}

// The suffix goes before a closing "/", so "/a/data/" gives "/a/data_temp/" and "/a/data" gives
// "/a/data_temp". The test for empty comes first because back() may not be called on an empty
// string.
std::string tempTwin(const std::string& folder) {
    if (folder.empty() || folder.back() != '/') {
        return folder + kTempTwinSuffix;
    }
    return folder.substr(0, folder.size() - 1) + kTempTwinSuffix + "/";
}

void openUninstallPage(const LauncherServices& services) {
    const std::string page = GetSetupText(kWebPageUninstallHelp);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string setupDataFile = GetLauncherPaths().setupDataFile;
    std::string address = page;
    if (files->fileExists(setupDataFile)) {
        // The tag is query text of its own; anything else in it is encoded.
        address += "?" + EncodeQueryText(files->getStringFromFile(setupDataFile));
    }
    bool opened = services.openWithShell(address);
    // Logs the bare page, without the tag that the opened address may carry.
    SetupLog::Write(SetupResultLevel(opened), kSetupTextUninstallPageOpened, page);
}

// The data folder goes only where the program may remove it (its own mark,
// or below the writable folder); its twin goes with it.
void removeGameData() {
    const std::string data = GetAppDataPath();
    // Asked before the removal, because afterwards the folder and any mark in it could be gone.
    // The answer then decides about the twin too, which is still tried when removing the data
    // folder itself failed.
    const bool removable = IsRemovableDataFolder(data);
    SetupLog::Write(SetupResultLevel(RemoveDataFolder(data)), kSetupTextDataFolderRemoved, data);
    const std::string twin = tempTwin(data);
    bool twinGone = removable && engine::FileUtils::getInstance()->removeDirectory(twin);
    SetupLog::Write(SetupResultLevel(twinGone), kSetupTextDataTwinRemoved, twin);
}

void removeDesktopShortcut() {
    const std::string desktop = ShortcutDesktopFolder();
    if (desktop.empty()) {
        return;
    }
    SetupLog::Write(kSetupLevelInfo, kSetupTextDesktopShortcutsRemoval, desktop);
    const std::string path = desktop + "/" + GetLauncherText("app_name") + kShortcutExtension;
    if (os::linkStatus(path).kind == os::FileKind::Missing) {
        SetupLog::Write(kSetupLevelOk, kSetupTextDesktopShortcutMissing);
        return;
    }
    os::removeFile(path);
    // Success is judged by looking at the path again, not by what the removal reports.
    bool gone = os::linkStatus(path).kind == os::FileKind::Missing;
    SetupLog::Write(SetupResultLevel(gone), kSetupTextDesktopShortcutRemoved, path);
}

void removeStartMenu() {
    const std::string programs = ShortcutProgramsFolder();
    if (programs.empty()) {
        return;
    }
    SetupLog::Write(kSetupLevelInfo, kSetupTextStartMenuRemoval, programs);
    // Cannot be empty here: it is empty only without a programs folder, and that case has returned
    // above.
    const std::string folder = ShortcutStartMenuFolder();
    bool removed = engine::FileUtils::getInstance()->removeDirectory(folder);
    SetupLog::Write(SetupResultLevel(removed), kSetupTextStartMenuFolderRemoved, folder);
    RemoveLauncherIcons();
}

// A folder of our own below the temporary folder: a fixed name in a folder
// every user writes to could be a link or a file someone else placed there,
// and the program would then run what they put in it.
std::string makeCopyFolder() {
    std::string pattern = SystemTemporaryFolder() + "/" + kUninstallFolderPattern;
    // mkdtemp replaces the six X in the string itself and creates the folder for this user alone,
    // so "/tmp/tarnhold-uninstall-XXXXXX" may become "/tmp/tarnhold-uninstall-a1B2c3". The pattern
    // must therefore be a string of our own that can be written to.
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

void startTemporaryCopy() {
    const std::string folder = makeCopyFolder();
    SetupLog::Write(SetupResultLevel(!folder.empty()), kSetupTextTemporaryFolder, folder);
    if (folder.empty()) {
        return;
    }
    const std::string copy = folder + "/" + kUninstallCopyName;
    bool copied = os::copyFile(os::executableFile(), copy);
    SetupLog::Write(SetupResultLevel(copied), kSetupTextTemporaryCopyMade, copy);
    if (!copied) {
        return;
    }
    SetupLog::Write(kSetupLevelInfo, kSetupTextTemporaryCopyStarted, copy);
    // The last line is written before this, so that this process no longer has the log open when
    // the copy runs.
    SetupLog::Close();
    int first = os::startProcess(copy, {copy, kExitSwitch}, os::ChildOutput::Discard);
    if (first >= 0) {
        // Only a process that did start is waited for. The "-exit" run has to end before the pause
        // and the "-removeBin" run begin.
        os::waitForProcess(first);
    }
    waitMs(kCopyStartWaitMs);
    // Not waited for: this run has to outlive the present process, whose own folder it removes.
    os::startProcess(copy, {copy, kRemoveBinSwitch}, os::ChildOutput::Discard);
}

bool removeBinFolder() {
    return engine::FileUtils::getInstance()->removeDirectory(GetLauncherPaths().binFolder);
}

} // namespace

std::string SystemTemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    // Null is tested before the first character is read. A relative TMPDIR such as "tmp" gives
    // "/tmp", and "/var/tmp//" loses both slashes below, while a lone "/" stays because the loop
    // stops at one character.
    std::string path = folder != nullptr && folder[0] == '/' ? folder : kDefaultTemporaryFolder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool UninstallFirstStage(const LauncherServices& services) {
    ConfirmAnswer answer =
        services.confirm(GetSetupText(kSetupTextUninstallQuestion), GetSetupText(kSetupTextUninstallCaption));
    if (answer == ConfirmAnswer::CannotAsk) {
        // The log goes to stderr: the one place left to tell the user.
        engine::log("Uninstaller: -uninstall failed: no question could be shown to confirm it (no zenity, kdialog, "
                    "X display or terminal), nothing was removed");
        return false;
    }
    // A refusal counts as handled and returns true; false is kept for the case where nobody could
    // be asked.
    if (answer != ConfirmAnswer::Yes) {
        return true;
    }
    SetupLog::Write(kSetupLevelInfo, kSetupTextUninstallStarted);
    holdUpdateMutex(kFirstStageMutexWaitMs);
    openUninstallPage(services);
    removeGameData();
    const std::string binTmp = GetLauncherPaths().binFolder + "tmp/";
    SetupLog::Write(SetupResultLevel(engine::FileUtils::getInstance()->removeDirectory(binTmp)),
                    kSetupTextBinTmpRemoved, binTmp);
    removeDesktopShortcut();
    removeStartMenu();
    // Given up before the copy starts, since the second stage takes the mutex for itself.
    ReleaseOwnUpdateMutex();
    startTemporaryCopy();
    return true;
}

void UninstallSecondStage(const LauncherServices& services) {
    SetupLog::Write(kSetupLevelInfo, kSetupTextRemoveBinStarted);
    holdUpdateMutex(kSecondStageMutexWaitMs);
    // This runs in the copy, so it is the copy's path. Its file name is one that counts as the
    // game's own program, so the entries pointed at it can still be recognized as game entries
    // later.
    const std::string self = os::executableFile();
    SetupLog::Write(kSetupLevelInfo, kSetupTextRetargetToTemporaryCopy, self);
    // Desktop entries are files: no component library to start around them.
    RetargetShortcuts(self);
    SetupLog::Write(kSetupLevelInfo, kSetupTextRetargetFinished);
    const std::string bin = GetLauncherPaths().binFolder;
    bool removed = removeBinFolder();
    SetupLog::Write(SetupResultLevel(removed), kSetupTextBinRemoved, bin);
    // The folder gets up to three tries, the second after 200 ms and the third 300 ms after that,
    // in case something in it is only briefly in use. Each try has its own log text.
    if (!removed) {
        waitMs(kSecondRemovalWaitMs);
        removed = removeBinFolder();
        SetupLog::Write(SetupResultLevel(removed), kSetupTextBinRemovedRetry, bin);
    }
    if (!removed) {
        waitMs(kThirdRemovalWaitMs);
        SetupLog::Write(SetupResultLevel(removeBinFolder()), kSetupTextBinRemovedLastTry, bin);
    }
    SetupLog::Write(kSetupLevelOk, kSetupTextUninstallDone);
    // Read while the log is still open; the log is then closed before another program shows it.
    const std::string log = SetupLog::GetPath();
    SetupLog::Close();
    if (!log.empty()) {
        services.openWithShell(log);
    }
}
