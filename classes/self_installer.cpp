/*
 * Installs the running executable into a new version folder below the bin folder and then clears
 * out the folders of other versions. InstallSelf fills one Run record, and install hands it
 * through the steps in a fixed order; later steps read what earlier ones stored there, such as the
 * previous version, the tag text and the installed path. A step that fails by its return value is
 * logged and the run goes on, while an exception that leaves install ends in stopAfterFailure. The
 * web page shown after an install is not opened during the run but stored as a pending task.
 */
#include "classes/self_installer.h"

#include "classes/common/client_services.h"
#include "classes/common/launcher_state.h"
#include "classes/common/program_version.h"
#include "classes/common/setup_log.h"
#include "classes/common/text_escape.h"
#include "classes/common/update_services.h"
#include "classes/platforms/crash_reporter.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/shell_shortcuts.h"
#include "engine/assets/asset_unzip.h"
#include "engine/core/log.h"
#include "engine/platform/file_utils.h"
#include "os/dir_iterator.h"
#include "os/file_system.h"
#include "os/folders.h"
#include "os/installer_tag.h"
#include "os/last_error.h"
#include "os/named_mutex.h"
#include "os/shell.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

// Index of this file's sections: the seams; version numbers and paths;
// the steps of InstallSelf in their order; the after-install action; the
// archive.

namespace {

// --- the seams ---------------------------------------------------------------

constexpr int kRetryWaitMs = 100;
constexpr int kSettleWaitMs = 200;
// The folder number is rand() modulo this value, so it runs from 0 to 9998.
constexpr int kVersionFolderNumbers = 9999;
constexpr double kMicrosecondsPerSecond = 1'000'000.0;
// Picks the wording of the first log line; shouldInstall does not look at it.
constexpr const char* kUpdateSwitch = "-updateApp";

// The mutex guards the seams beside it; reads and writes go through currentSeams and
// SetSelfInstallerSeams, which both take it.
struct Seams {
    std::mutex mutex;
    SelfInstallerSeams seams;
};

// A function-local static is built on the first call, so the seams can be set at a point where
// this file's globals might not be ready yet.
Seams& seamsHolder() {
    static Seams holder;
    return holder;
}

// Hands out a copy made under the lock. A run keeps the seams it started with even when they are
// replaced meanwhile, and no seam function is called with the mutex held.
SelfInstallerSeams currentSeams() {
    std::lock_guard<std::mutex> lock(seamsHolder().mutex);
    return seamsHolder().seams;
}

// An empty std::function tests false, which selects the real executable path; resourceArchive and
// waitMs choose in the same way.
std::string programPath(const SelfInstallerSeams& seams) {
    return seams.programPath ? seams.programPath() : os::executableFile();
}

InstallerResource resourceArchive(const SelfInstallerSeams& seams) {
    return seams.resourceArchive ? seams.resourceArchive() : GetInstallerResourceArchive();
}

void waitMs(const SelfInstallerSeams& seams, int milliseconds) {
    if (seams.sleep) {
        seams.sleep(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

// --- version numbers and paths -------------------------------------------------

struct Version {
    // Stays 0.0.0 on a first install and when the version file is empty or starts with something
    // other than a number.
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
};

// "%d.%d.%d": fields that cannot be read stay 0, as a scanf would leave them,
// and a field out of the 32-bit range stops the reading there.
Version parseVersion(const std::string& text) {
    // "4.0.10" fills all three fields, "4.1" gives 4.1.0, and "4.x.7" gives 4.0.0 because the
    // second read finds no digits. Fields read before the stop keep their values.
    Version version;
    std::array<std::int32_t*, 3> fields = {&version.major, &version.minor, &version.patch};
    const char* cursor = text.c_str();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char* end = nullptr;
        // strtoll clamps a number too large for 64 bits to its limits, so the range test below
        // catches that case as well. It also accepts a sign, so a negative field is possible.
        long long value = std::strtoll(cursor, &end, 10);
        if (end == cursor || value < INT32_MIN || value > INT32_MAX) {
            break;
        }
        *fields[i] = static_cast<std::int32_t>(value);
        cursor = end;
        // The dot is demanded only between fields. After the third number nothing more is checked,
        // so a line break at the end of the file does no harm.
        if (i + 1 < fields.size() && *cursor++ != '.') {
            break;
        }
    }
    return version;
}

// Writes the form that parseVersion reads: what writeVersion stores now is what decide compares on
// a later start.
std::string versionText(std::int32_t major, std::int32_t minor, std::int32_t patch) {
    return FormatSetupText("%d.%d.%d", major, minor, patch);
}

// This copy replaces the installed one only when it is not the installed copy
// itself and what is installed is older.
bool shouldInstall(const std::string& program, const Version& previous) {
    // The prefix may stand anywhere in the path: a program started from "bin/v4-0-10-57/" counts
    // as the installed copy.
    const bool runningInstalled = program.find(VersionFolderPrefix()) != std::string::npos;
    if (!runningInstalled && previous.major < kProgramVersionMajor) {
        return true;
    }
    return previous.major == kProgramVersionMajor &&
           ((previous.minor == kProgramVersionMinor && previous.patch < kProgramVersionBuild) || previous.minor < 0);
}

// Data of the game written before 2.1.6 must be set up anew.
bool needsDataReinstall(const Version& previous) {
    // 2.0.9 and 2.1.5 answer true, 2.1.6 and 3.0.0 answer false. The 0.0.0 of an unknown version
    // answers true too, which is why writeVersion rules out first installs itself.
    return previous.major < 2 || (previous.major == 2 && previous.minor < 1) ||
           (previous.major == 2 && previous.minor == 1 && previous.patch < 6);
}

// Takes the path first, whereas the engine call takes the text first.
bool writeText(const std::string& path, const std::string& text) {
    return engine::FileUtils::getInstance()->writeStringToFile(text, path);
}

// --- the steps ---------------------------------------------------------------

struct Run {
    SelfInstallerSeams seams;
    LauncherPaths paths;
    std::string program;
    std::string versionFile;
    bool firstInstall = false;
    Version previous;
    // Keeps this default when the executable cannot be mapped or carries no tag.
    std::string setupData = kNoSetupData;
    // Ends in "/", so file names are appended to it directly.
    std::string versionFolder;
    std::string installed;
    std::chrono::steady_clock::time_point start;
    // Tells stopAfterFailure whether this run has a mutex of its own to release.
    bool createdMutex = false;
};

// Failing to get the mutex does not stop the run; createdMutex just stays false. On success the
// mutex is handed to SetOwnUpdateMutex, because it has to outlive this function until finish or
// stopAfterFailure releases it.
void takeUpdateMutex(Run& run) {
    os::NamedMutex::Status status = os::NamedMutex::Status::Failed;
    std::unique_ptr<os::NamedMutex> mutex = os::NamedMutex::create(kUpdateMutexName, &status);
    // Must be noted before the move below, after which the local pointer is null.
    run.createdMutex = mutex != nullptr;
    if (mutex != nullptr) {
        SetOwnUpdateMutex(std::move(mutex));
    }
}

// Logs afterwards what decide found, so a start with nothing to install writes none of these
// lines. The first line follows the command switch, while the closing line in finish follows
// firstInstall, so the two can differ in wording.
void logStart(const Run& run, bool versionFileExisted, bool binCreated) {
    const bool update = HasProgramSwitch(kUpdateSwitch);
    SetupLog::Write(kSetupLevelInfo, update ? kSetupTextUpdateStarted : kSetupTextInstallStarted, run.program);
    SetupLog::Write(SetupResultLevel(versionFileExisted), kSetupTextVersionFileCheck, run.versionFile);
    if (run.firstInstall) {
        SetupLog::Write(SetupResultLevel(binCreated), kSetupTextBinFolderCreated, run.paths.binFolder);
    } else {
        SetupLog::Write(kSetupLevelInfo, kSetupTextPreviousVersion, run.previous.major, run.previous.minor,
                        run.previous.patch);
    }
}

// Maps the executable and searches its bytes for the tag. The tag comes back as a string of its
// own, so it stays valid when the mapping ends with this function.
void readInstallerTag(Run& run) {
    std::unique_ptr<os::MappedFile> image = os::MappedFile::open(run.program);
    SetupLog::Write(SetupResultLevel(image != nullptr), kSetupTextExecutableOpened);
    if (image == nullptr) {
        return;
    }
    std::optional<std::string> tag = os::findInstallerTag(image->data(), image->size());
    SetupLog::Write(SetupResultLevel(tag.has_value()), kSetupTextTagRead);
    if (tag) {
        run.setupData = *tag;
        SetupLog::Write(kSetupLevelInfo, kSetupTextTagText, run.setupData);
    }
}

// The file of the first installation stays: it tells where the player came
// from, and a later download site must not change that.
void keepSetupData(const Run& run) {
    // An existing file is left alone, but run.setupData still holds the tag of this executable,
    // and that is the one the after-install page receives.
    if (engine::FileUtils::getInstance()->fileExists(run.paths.setupDataFile)) {
        SetupLog::Write(kSetupLevelInfo, kSetupTextSetupDataKept, run.paths.setupDataFile);
        return;
    }
    bool written = writeText(run.paths.setupDataFile, run.setupData);
    SetupLog::Write(SetupResultLevel(written), kSetupTextSetupDataWritten, run.paths.setupDataFile);
}

void makeVersionFolder(Run& run) {
    // An unseeded rand() starts with the same number in each process. Seeding from the clock lets
    // a repeated install of the same version usually land in a new folder.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int number = std::rand() % kVersionFolderNumbers;
    // The parts are joined without a separator, so binFolder has to end in "/". With "/data/bin/"
    // and the number 57 the result is "/data/bin/v4-0-10-57/".
    run.versionFolder = FormatSetupText("%s%s-%d/", run.paths.binFolder.c_str(), VersionFolderPrefix().c_str(), number);
    bool created = engine::FileUtils::getInstance()->createDirectory(run.versionFolder);
    SetupLog::Write(SetupResultLevel(created), kSetupTextVersionFolderCreated, run.versionFolder);
}

// Runs after the program has been copied and fills the same version folder. The three results
// logged first come from just two facts, the data pointer and the size; if either is missing,
// nothing is unpacked.
void unpackArchive(const Run& run) {
    InstallerResource archive = resourceArchive(run.seams);
    // The archive is linked into the program: finding, measuring and loading
    // it cannot fail apart from an empty one.
    SetupLog::Write(SetupResultLevel(archive.data != nullptr), kSetupTextResourceFound);
    SetupLog::Write(SetupResultLevel(archive.size != 0), kSetupTextResourceSize);
    SetupLog::Write(SetupResultLevel(archive.data != nullptr), kSetupTextResourceLoaded);
    if (archive.size == 0 || archive.data == nullptr) {
        return;
    }
    bool extracted = ExtractZipFromMemory(run.versionFolder, archive.data, archive.size);
    SetupLog::Write(SetupResultLevel(extracted), kSetupTextResourceExtracted);
    if (!extracted) {
        return;
    }
    // The crash report library is looked for in the version folder, so this check has to wait
    // until the archive is unpacked there.
    const std::string library = run.versionFolder + CrashReportLibraryName();
    bool present = engine::FileUtils::getInstance()->fileExists(library);
    SetupLog::Write(SetupResultLevel(present), kSetupTextCrashReportFileFound);
    // The static flag limits the start of the reporter to one attempt per process, even if
    // InstallSelf runs again. It is set before the call, so a failed start is not repeated either.
    static bool reporterTried = false;
    if (present && !reporterTried) {
        reporterTried = true;
        bool initialised = StartInstalledCrashReporter(library);
        SetupLog::Write(SetupResultLevel(initialised), kSetupTextCrashReporterLoaded);
    }
}

// Stores the installed path, which shortcutStep needs later as the target of the entries. The
// archive is unpacked only when the program itself was copied.
void copyProgram(Run& run) {
    run.installed = run.versionFolder + kInstalledProgramName;
    bool copied = os::copyFile(run.program, run.installed);
    SetupLog::Write(SetupResultLevel(copied), kSetupTextExecutableCopied, run.installed);
    if (copied) {
        unpackArchive(run);
    }
}

// One start menu entry. nameKey is looked up as a launcher text, described decides whether the
// entry carries the game's description, and iconIndex is turned into an icon name by
// LauncherIconName.
struct ShortcutRow {
    const char* nameKey;
    const char* argument; // none when null
    bool described;
    std::int32_t iconIndex;
};

// The menu's entries, in the order they are made.
constexpr ShortcutRow kStartMenuRows[] = {
    {"win32_programs_uninstall", "-uninstall", false, 1},
    {"win32_programs_reset_setting", "-reset-setting", false, 4},
    {"win32_programs_repair", "-repair", false, 2},
    {"win32_programs_buy_regls", "-buy-regls", false, 7},
    {"win32_programs_screenshots", "-screenshots", false, 5},
    {"win32_programs_website", "-website", false, 3},
    {"win32_programs_wiki", "-wiki", false, 6},
    {"win32_programs_launch", nullptr, true, 0},
};

// Skips a system without a desktop folder. The entry starts the installed copy without arguments,
// in the writable folder rather than in the version folder, which a later version removes.
void createDesktopShortcut(const Run& run) {
    const std::string desktop = ShortcutDesktopFolder();
    if (desktop.empty()) {
        return;
    }
    SetupLog::Write(kSetupLevelInfo, kSetupTextDesktopShortcuts, desktop);
    const std::string name = GetLauncherText("app_name");
    // The slash is added here because the desktop path is used as it comes; the start menu folder
    // in createStartMenu already ends in one.
    CreateShortcut(desktop + "/" + name + kShortcutExtension, name, run.installed, run.paths.writableFolder, {},
                   GetLauncherText("app_description"), 0);
}

void createStartMenu(const Run& run) {
    // ShortcutStartMenuFolder is empty exactly when this folder is, so returning here also keeps
    // an empty path away from removeDirectory below.
    const std::string programs = ShortcutProgramsFolder();
    if (programs.empty()) {
        return;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // The game's own menu folder is removed and built afresh, so entries under names no longer in
    // the table do not linger.
    const std::string folder = ShortcutStartMenuFolder();
    SetupLog::Write(kSetupLevelInfo, kSetupTextStartMenuShortcuts, programs);
    // A folder that was never there is as gone as a removed one.
    bool cleared = files->removeDirectory(folder) || !files->directoryExists(folder);
    SetupLog::Write(SetupResultLevel(cleared), kSetupTextStartMenuFolderCleared, folder);
    SetupLog::Write(SetupResultLevel(files->createDirectory(folder)), kSetupTextStartMenuFolderCreated, folder);
    for (const ShortcutRow& row : kStartMenuRows) {
        std::vector<std::string> arguments;
        // A row without an argument leaves the list empty, and the entry then starts the program
        // without a switch.
        if (row.argument != nullptr) {
            arguments.emplace_back(row.argument);
        }
        // The bare text names the file, while the name shown in the menu goes through
        // StartMenuEntryName, which may put the game's name in front.
        const std::string text = GetLauncherText(row.nameKey);
        CreateShortcut(folder + text + kShortcutExtension, StartMenuEntryName(text), run.installed,
                       run.paths.writableFolder, arguments, row.described ? GetLauncherText("app_description") : "",
                       row.iconIndex);
    }
}

void createShortcuts(const Run& run) {
    // The launcher texts are looked up as each entry is made.
    SetupLog::Write(kSetupLevelInfo, kSetupTextShortcutsStarted);
    // The icons are copied out of the version folder, which unpackArchive fills, so this has to
    // come after copyProgram. The entries refer to them by theme name, not by path.
    InstallLauncherIcons(run.versionFolder + "icons/");
    createDesktopShortcut(run);
    createStartMenu(run);
    SetupLog::Write(kSetupLevelInfo, kSetupTextShortcutsFinished);
}

// Shortcut work that fails is logged and the installation goes on. The
// system's component library that this step initialises and releases around
// the shell-link calls has no counterpart here: desktop entries are files.
void shortcutStep(const Run& run) {
    // Catching here keeps a shortcut failure from reaching InstallSelf, where it would end the run
    // before the version file is written.
    try {
        if (run.firstInstall) {
            createShortcuts(run);
        }
        SetupLog::Write(kSetupLevelInfo, kSetupTextRetargetStarted);
        // Runs after a first install too: entries already on the desktop that start another copy
        // of the game are re-pointed along with the new ones.
        RetargetShortcuts(run.installed);
        SetupLog::Write(kSetupLevelInfo, kSetupTextRetargetFinished);
    } catch (const std::exception& error) {
        SetupLog::Write(kSetupLevelFail, kSetupTextShortcutException, error.what());
    } catch (...) {
        SetupLog::Write(kSetupLevelFail, kSetupTextShortcutUnknownException);
    }
}

// Comes after the copy and the shortcuts on purpose. If an earlier step throws, the old version
// file, or none, is still in place and the next start tries again.
void writeVersion(const Run& run) {
    bool written =
        writeText(run.versionFile, versionText(kProgramVersionMajor, kProgramVersionMinor, kProgramVersionBuild));
    SetupLog::Write(SetupResultLevel(written), kSetupTextVersionWritten, run.versionFile);
    // On a first install the previous version is 0.0.0, which needsDataReinstall would accept; the
    // firstInstall test keeps the marker away from a player without old data. An update from 2.1.5
    // writes it, one from 2.1.6 does not.
    if (!run.firstInstall && needsDataReinstall(run.previous)) {
        writeText(run.paths.writableFolder + kReinstallMarkerName, kReinstallMarkerText);
    }
}

bool isDotEntry(const std::string& name) {
    return name == "." || name == "..";
}

// Folders of other versions go; "tmp" (program updates waiting) and every
// folder of this version stay, as do plain files.
void removeOtherVersions(const Run& run) {
    // Compares each folder's path with this version's prefix: "v4-0-9-12" goes, while "v4-0-10-57"
    // stays, and with it the folder just made. It runs after the shortcuts have been re-pointed,
    // so those found no longer start a program in a folder removed here.
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Allows one wait and second attempt for the whole clean-up, not for each folder, so several
    // locked folders cannot add up to a long delay.
    bool retried = false;
    DirIterator dir;
    if (DirOpen(&dir, run.paths.binFolder.c_str()) == 0) {
        while (dir.hasNext != 0) {
            DirEntry entry;
            if (DirReadFile(&dir, &entry) != 0) {
                break;
            }
            const std::string name = entry.name;
            const std::string path = std::string(entry.path) + "/";
            // The dot entries must be excluded: removing "." or ".." would take the bin folder
            // itself or its parent.
            if (entry.isFolder && !isDotEntry(name) && name != kBinTmpFolderName &&
                path.find(VersionFolderPrefix()) == std::string::npos) {
                bool removed = files->removeDirectory(path);
                SetupLog::Write(SetupResultLevel(removed), kSetupTextOldVersionRemoved, path);
                if (!removed && !retried) {
                    retried = true;
                    waitMs(run.seams, kRetryWaitMs);
                    SetupLog::Write(SetupResultLevel(files->removeDirectory(path)), kSetupTextOldVersionRemovedRetry,
                                    path);
                }
            }
            if (DirNext(&dir) != 0) {
                break;
            }
        }
        DirClose(&dir);
    }
    // Clears what the listing or a failed removal left behind, so that the next log line does not
    // show it as its own error.
    os::clearLastError();
}

// The wait comes before the release, so the mutex is still held while files settle. The time is
// taken after both and therefore includes the wait.
void finish(const Run& run) {
    waitMs(run.seams, kSettleWaitMs);
    ReleaseOwnUpdateMutex();
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - run.start);
    // Microseconds to seconds: 1,500,000 becomes 1.5.
    float seconds = static_cast<float>(static_cast<double>(elapsed.count()) / kMicrosecondsPerSecond);
    SetupLog::Write(kSetupLevelOk, run.firstInstall ? kSetupTextInstallFinished : kSetupTextUpdateFinished,
                    static_cast<double>(seconds));
}

// Reads the installed version; true when the caller goes on installing.
bool decide(Run& run, bool* versionFileExisted, bool* binCreated) {
    // A missing version file alone makes this a first install, even when the bin folder already
    // exists. An empty version file does not: firstInstall stays false and the previous version
    // stays 0.0.0. binCreated is set only in the first-install branch, and logStart reads it only
    // there.
    engine::FileUtils* files = engine::FileUtils::getInstance();
    *versionFileExisted = files->fileExists(run.versionFile);
    if (*versionFileExisted) {
        std::string text = files->getStringFromFile(run.versionFile);
        if (!text.empty()) {
            run.previous = parseVersion(text);
        }
    } else {
        *binCreated = files->createDirectory(run.paths.binFolder);
        run.firstInstall = true;
    }
    return shouldInstall(run.program, run.previous);
}

void install(Run& run) {
    bool versionFileExisted = false;
    bool binCreated = false;
    // The skip test comes first, so a skipped run neither reads the version file nor creates the
    // bin folder.
    if (IsUpdateSkipped() || !decide(run, &versionFileExisted, &binCreated)) {
        return;
    }
    // The order below matters: the tag is read before it is stored, the folder exists before the
    // copy, the copy is made before shortcuts name it, and other versions go last, once the new
    // one is in place.
    takeUpdateMutex(run);
    logStart(run, versionFileExisted, binCreated);
    readInstallerTag(run);
    keepSetupData(run);
    makeVersionFolder(run);
    copyProgram(run);
    shortcutStep(run);
    // Only stores the values; the page opens when the pending task is run.
    SetAfterInstallAction(run.firstInstall, run.previous.major, run.previous.minor, run.previous.patch, run.setupData);
    writeVersion(run);
    removeOtherVersions(run);
    finish(run);
}

// Shows the player the setup log, if there is one, and gives back the mutex that finish did not
// get to release. InstallSelf closes the log afterwards.
void stopAfterFailure(Run& run) {
    const std::string log = SetupLog::GetPath();
    if (!log.empty()) {
        os::openWithDesktop(log);
    }
    if (run.createdMutex) {
        ReleaseOwnUpdateMutex();
    }
}

// --- the after-install action ---------------------------------------------------

} // namespace

// Replaces the whole set, so members left empty go back to the real calls. A run already under way
// keeps its own copy.
void SetSelfInstallerSeams(SelfInstallerSeams seams) {
    std::lock_guard<std::mutex> lock(seamsHolder().mutex);
    seamsHolder().seams = std::move(seams);
}

// makeVersionFolder builds names from this text, and shouldInstall and removeOtherVersions
// recognise them by it. If the format changes, folders made under the old one count as another
// version and are removed.
std::string VersionFolderPrefix() {
    return FormatSetupText("v%d-%d-%d", kProgramVersionMajor, kProgramVersionMinor, kProgramVersionBuild);
}

// "/a/b/c" gives "/a/b", "/a/b/" also gives "/a/b", "/a" gives an empty string and "a" comes back
// unchanged.
std::string GetParentPath(const std::string& path) {
    std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(0, separator);
}

void InstallSelf() {
    Run run;
    run.seams = currentSeams();
    run.start = std::chrono::steady_clock::now();
    run.paths = GetLauncherPaths();
    run.program = programPath(run.seams);
    run.versionFile = run.paths.binFolder + kVersionFileName;
    // Whatever install throws is turned into a log line here, so the caller goes on as the game.
    // Thrown strings and literals do not derive from std::exception and need handlers of their own
    // to keep their text.
    try {
        install(run);
    } catch (const std::exception& error) {
        SetupLog::Write(kSetupLevelFail, kSetupTextInstallException, error.what());
        stopAfterFailure(run);
    } catch (const std::string& text) {
        SetupLog::Write(kSetupLevelFail, kSetupTextInstallException, text);
        stopAfterFailure(run);
    } catch (const char* text) {
        SetupLog::Write(kSetupLevelFail, kSetupTextInstallException, text);
        stopAfterFailure(run);
    } catch (...) {
        SetupLog::Write(kSetupLevelFail, kSetupTextInstallUnknownException);
        stopAfterFailure(run);
    }
    // Reached after a finished run, after a handled failure and when there was nothing to install.
    SetupLog::Close();
}

std::string InstallerPageAddress(bool firstInstall, std::int32_t major, std::int32_t minor, std::int32_t patch,
                                 const std::string& setupData) {
    // The tag is query text of its own ("name=value" parts); anything else
    // in it is encoded, so it cannot end the query or add a fragment.
    const std::string tag = EncodeQueryText(setupData);
    // With the tag "none" a first install asks for "?none", and an update from 4.0.9 for
    // "?app-ver-old=4.0.9&none".
    if (firstInstall) {
        return std::string(GetSetupText(kWebPageSetupHelp)) + "?" + tag;
    }
    return std::string(GetSetupText(kWebPageUpdateHelp)) + "?app-ver-old=" + versionText(major, minor, patch) + "&" +
           tag;
}

// The page is opened first and the game window raised afterwards, since the browser may come up in
// front of it.
void InstallerAction(bool firstInstall, std::int32_t major, std::int32_t minor, std::int32_t patch,
                     const std::string& setupData) {
    os::openWithDesktop(InstallerPageAddress(firstInstall, major, minor, patch, setupData));
    BringGameWindowForwardAfterPause();
}

void SetAfterInstallAction(bool firstInstall, std::int32_t major, std::int32_t minor, std::int32_t patch,
                           const std::string& setupData) {
    // Capturing by value copies the tag text as well. The task runs after InstallSelf has returned
    // and its Run record is gone, so a captured reference would dangle.
    SetPendingInstallTask([=] { InstallerAction(firstInstall, major, minor, patch, setupData); });
}

// --- the archive -------------------------------------------------------------

bool ExtractZipFromMemory(const std::string& folder, const unsigned char* data, std::size_t size) {
    engine::extension::UnzipError error;
    // A name of the longest length still fits its buffer with the final NUL.
    bool ok = engine::extension::decompressFromMemory(data, size, folder, kMaxInstallerEntryNameBytes + 1, &error);
    // The reason for the failure goes to the engine log; the caller gets only the result, which
    // unpackArchive writes to the setup log.
    if (!ok) {
        engine::log("Installer: the archive could not be unpacked into %s: %s", folder.c_str(), error.message.c_str());
    }
    return ok;
}
