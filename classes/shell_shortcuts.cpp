/*
 * Creates and re-points the game's desktop entries and installs or removes its theme icons. The
 * folder functions answer with an empty string when their base folder is missing, and callers then
 * skip that place. RetargetShortcuts walks the desktop and the game's menu folder, where
 * RetargetShortcut rewrites only entries whose program IsGameProgram recognises, leaving the
 * player's other entries alone. Installing and removing icons share one size folder and one name
 * table, so removal covers exactly the files that installation copies.
 */
#include "classes/shell_shortcuts.h"

#include "classes/common/client_services.h"
#include "classes/common/setup_log.h"
#include "classes/common/update_services.h"
#include "classes/self_installer.h"
#include "classes/uninstaller.h"
#include "engine/platform/file_utils.h"
#include "os/desktop_entry.h"
#include "os/dir_iterator.h"
#include "os/file_system.h"
#include "os/folders.h"
#include "os/last_error.h"
#include "os/user_folders.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kProgramsSubfolder = "/applications";
constexpr const char* kIconThemeSubfolder = "/icons/hicolor";
constexpr const char* kIconExtension = ".png";
constexpr const char* kGameCategory = "Game";
constexpr const char* kMenuNameSeparator = " - ";
constexpr const char* kHeroSwitch = "-hero:";
constexpr const char* kConfigSwitch = "-config:";
constexpr const char* kHeroNameSeparator = " - ";

// Reads in binary, so the bytes arrive unchanged. An empty file gives an empty text and true; when
// the file cannot be opened, *text is left as it was.
bool readText(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    *text = bytes.str();
    return true;
}

bool isDotEntry(const char* name) {
    return std::string(name) == "." || std::string(name) == "..";
}

// A hero name becomes part of a file name on the desktop: it must stay one
// plain name there.
bool isUsableHeroName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // The characters are taken as unsigned char: the bytes of a UTF-8 letter such as 0xC3 0x89
    // would be negative as signed char and fail the test for control characters.
    return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c == '/' || c < 0x20 || c == 0x7F; });
}

// A size of 64 would give ".../icons/hicolor/64x64/apps/". Without a data folder the result would
// start at the root, so both callers test LauncherIconThemeFolder before they use it.
std::string iconSizeFolder() {
    const std::string pixels = std::to_string(kLauncherIconPixels);
    return LauncherIconThemeFolder() + "/" + pixels + "x" + pixels + "/apps/";
}

void searchPlace(std::int32_t line, const std::string& folder, const std::string& newTarget) {
    SetupLog::Write(kSetupLevelInfo, line, folder);
    // False means that no entry of the game was found there, or that the folder could not be
    // opened. A failed rewrite is logged by RetargetShortcut itself.
    if (!RetargetShortcutsInFolder(folder, &newTarget)) {
        SetupLog::Write(kSetupLevelInfo, kSetupTextShortcutsNotFound);
    }
}

} // namespace

std::string ShortcutDesktopFolder() {
    // A desktop without its folder is no desktop to put entries on; the
    // program does not make one.
    std::string folder = os::userFolder(os::UserFolder::Desktop);
    bool exists = os::fileStatus(folder).kind == os::FileKind::Directory;
    // A missing user-dirs file is no failure for the next log line to show.
    os::clearLastError();
    return exists ? folder : std::string();
}

std::string ShortcutProgramsFolder() {
    const std::string data = os::localDataFolder();
    return data.empty() ? std::string() : data + kProgramsSubfolder;
}

std::string ShortcutStartMenuFolder() {
    const std::string programs = ShortcutProgramsFolder();
    return programs.empty() ? std::string() : programs + "/" + GetLauncherText("win32_programs_folder") + "/";
}

std::string LauncherIconThemeFolder() {
    const std::string data = os::localDataFolder();
    return data.empty() ? std::string() : data + kIconThemeSubfolder;
}

std::string LauncherIconName(std::int32_t iconIndex) {
    // An index outside the table, such as -1 or kLauncherIconCount, falls back to the first name.
    return iconIndex >= 0 && iconIndex < kLauncherIconCount ? kLauncherIconNames[static_cast<std::size_t>(iconIndex)]
                                                            : kLauncherIconNames[0];
}

// Wants an absolute path and an exact file name: "/opt/x/tarnhold" passes, "tarnhold" and
// "/opt/x/tarnhold2" do not. The uninstaller's copy counts too, so entries that start it are
// re-pointed as well.
bool IsGameProgram(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    if (program.empty() || program[0] != '/' || slash == std::string::npos) {
        return false;
    }
    const std::string fileName = program.substr(slash + 1);
    return fileName == kInstalledProgramName || fileName == kUninstallCopyName;
}

// For a game called X, "Wiki" becomes "X - Wiki", while "Play X" already names the game and stays.
// An empty game name is found in every text and adds nothing.
std::string StartMenuEntryName(const std::string& text) {
    const std::string game = GetLauncherText("app_name");
    return text.find(game) != std::string::npos ? text : game + kMenuNameSeparator + text;
}

bool CreateShortcut(const std::string& shortcutPath, const std::string& name, const std::string& target,
                    const std::string& workingFolder, const std::vector<std::string>& arguments,
                    const std::string& description, std::int32_t iconIndex) {
    os::DesktopEntry entry;
    entry.name = name;
    entry.categories = {kGameCategory};
    entry.program = target;
    entry.arguments = arguments;
    entry.workingFolder = workingFolder;
    entry.comment = description;
    // A desktop entry has no icon of its executable to fall back on: index 0
    // names the game's own icon.
    entry.icon = LauncherIconName(iconIndex);
    bool saved = os::writeDesktopEntry(shortcutPath, entry);
    SetupLog::Write(SetupResultLevel(saved), kSetupTextShortcutCreated, shortcutPath);
    return saved;
}

// Answers whether the entry belongs to the game, not whether it was rewritten: a failed rewrite is
// logged and still returns true. With a null newTarget it tests the entry and changes nothing.
bool RetargetShortcut(const std::string& shortcutPath, const std::string* newTarget) {
    std::optional<std::string> program = os::desktopEntryProgram(shortcutPath);
    if (!program || !IsGameProgram(*program)) {
        return false;
    }
    if (newTarget != nullptr) {
        // The icon stays: a theme icon names no executable to re-point.
        std::string text;
        std::optional<std::string> changed;
        if (readText(shortcutPath, &text)) {
            changed = os::retargetedDesktopEntryText(text, *newTarget);
        }
        // changed stays empty when the file could not be read, and then nothing is written and the
        // step is logged as failed.
        bool saved = changed && os::replaceDesktopEntryText(shortcutPath, *changed);
        SetupLog::Write(SetupResultLevel(saved), kSetupTextShortcutRetargeted, shortcutPath);
    }
    return true;
}

// Looks at the files directly in the folder and does not descend. It goes on after the first
// match, so each entry of the game is re-pointed.
bool RetargetShortcutsInFolder(const std::string& folder, const std::string* newTarget) {
    bool found = false;
    DirIterator dir;
    if (DirOpen(&dir, folder.c_str()) != 0) {
        return false;
    }
    while (dir.hasNext != 0) {
        DirEntry entry;
        if (DirReadFile(&dir, &entry) != 0) {
            break;
        }
        // The extension from the listing has no dot, so the constant's leading dot is skipped. The
        // cheap tests come first, which keeps RetargetShortcut from opening files that are no
        // desktop entries.
        if (!entry.isFolder && !isDotEntry(entry.name) && std::string(entry.extension()) == kShortcutExtension + 1 &&
            RetargetShortcut(entry.path, newTarget)) {
            found = true;
        }
        if (DirNext(&dir) != 0) {
            break;
        }
    }
    DirClose(&dir);
    // The end of a listing is no failure to mark a later log line with.
    os::clearLastError();
    return found;
}

// Searches the game's own menu folder rather than the whole applications folder, so entries
// elsewhere in it are not examined.
void RetargetShortcuts(const std::string& newTarget) {
    const std::string desktop = ShortcutDesktopFolder();
    if (!desktop.empty()) {
        searchPlace(kSetupTextShortcutsSearchDesktop, desktop, newTarget);
    }
    // The task bar's pinned shortcuts have no folder on a freedesktop desktop:
    // that place is skipped as an unknown folder is.
    const std::string startMenu = ShortcutStartMenuFolder();
    if (!startMenu.empty()) {
        searchPlace(kSetupTextShortcutsSearchStartMenu, startMenu, newTarget);
    }
}

// Unlike the installer's entries, this one starts the executable that is running now, in the
// current folder.
bool CreateHeroShortcut(const std::string& heroName, bool withSettingsFile) {
    const std::string program = os::executableFile();
    const std::string workingFolder = os::currentFolder();
    const std::string name = ClientGetText("app_name");
    const std::string description = ClientGetText("app_description");
    // Switch and name form one argument, so a name with spaces stays whole: "Ann Lee" gives
    // "-hero:Ann Lee" and, with a settings file, "-config:Ann Lee".
    std::vector<std::string> arguments = {kHeroSwitch + heroName};
    if (withSettingsFile) {
        arguments.push_back(kConfigSwitch + heroName);
    }
    const std::string desktop = ShortcutDesktopFolder();
    // The name has to be checked before it goes into the path below, where a "/" in it would lead
    // to another folder.
    if (desktop.empty() || !isUsableHeroName(heroName)) {
        return false;
    }
    const std::string shown = heroName + kHeroNameSeparator + name;
    return CreateShortcut(desktop + "/" + shown + kShortcutExtension, shown, program, workingFolder, arguments,
                          description, 0);
}

bool InstallLauncherIcons(const std::string& sourceFolder) {
    const std::string target = iconSizeFolder();
    if (LauncherIconThemeFolder().empty() || !engine::FileUtils::getInstance()->createDirectory(target)) {
        return false;
    }
    bool all = true;
    for (std::int32_t index = 0; index < kLauncherIconCount; ++index) {
        const std::string file = LauncherIconName(index) + kIconExtension;
        // The copy stands left of && so that it is still made after an earlier icon has failed;
        // the other way round, the first failure would skip the rest.
        all = os::copyFile(sourceFolder + file, target + file) && all;
    }
    return all;
}

// Deletes only the game's icon files and leaves the folders, because the hicolor theme is shared
// with other programs. Results are ignored, so an icon that is already gone does not stop the
// loop.
void RemoveLauncherIcons() {
    if (LauncherIconThemeFolder().empty()) {
        return;
    }
    const std::string folder = iconSizeFolder();
    for (std::int32_t index = 0; index < kLauncherIconCount; ++index) {
        os::removeFile(folder + LauncherIconName(index) + kIconExtension);
    }
}
