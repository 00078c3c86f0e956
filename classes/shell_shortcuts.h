#pragma once

#include "classes/common/game_icon.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The game's shortcuts on a freedesktop desktop: application entries
// (".desktop" files) on the user's desktop and in the user's menu
// ($XDG_DATA_HOME/applications/), and the launcher's icons in the hicolor
// theme ($XDG_DATA_HOME/icons/). The self-installer creates them, every
// installation re-points the user's existing game entries at the newly
// installed executable, the uninstaller removes them, and the chat's "/link"
// makes a desktop entry that starts the game with one hero.
//
// A game entry is an entry whose Exec= program is the game's own: an
// absolute path whose file name is the game's executable ("tarnhold": the
// installed copy and a build's own alike) or the uninstaller's temporary copy
// ("UninstallTarnhold"). Another program that merely has "tarnhold" in its
// path or name is left alone.

// The folders; empty when this desktop has none (no home folder, the user
// switched the desktop folder off, or it does not exist). Without "/" at the
// end.
std::string ShortcutDesktopFolder();
std::string ShortcutProgramsFolder();
// The game's menu folder: the programs folder + "/" + the launcher text
// "win32_programs_folder" + "/"; empty without a programs folder.
std::string ShortcutStartMenuFolder();
// The icon theme folder the launcher's icons go to.
std::string LauncherIconThemeFolder();

// The extension of an entry file, with its dot.
constexpr const char* kShortcutExtension = ".desktop";

// The icon's name in the theme for an icon index of the shortcut table (0 the
// game's own icon, 1 to 7 the tools').
std::string LauncherIconName(std::int32_t iconIndex);
// How many icons the launcher carries, and their names by index: the game's
// own, then one per tool of the menu (the build paints them under these
// names).
constexpr std::int32_t kLauncherIconCount = 8;
inline constexpr std::array<const char*, kLauncherIconCount> kLauncherIconNames = {
    kGameIconName,    "tarnhold-uninstall",   "tarnhold-repair", "tarnhold-website",
    "tarnhold-reset", "tarnhold-screenshots", "tarnhold-wiki",   "tarnhold-buy-regls",
};
// Pixel size of the icons, and the theme's size folder they go to.
constexpr std::int32_t kLauncherIconPixels = 64;

// Writes the entry `shortcutPath`, shown as `name` and listed with the
// games (Categories=Game;), starting `target` with `arguments` in
// `workingFolder` (left out when empty); logs line 15 marked by the write.
// True when saved.
bool CreateShortcut(const std::string& shortcutPath, const std::string& name, const std::string& target,
                    const std::string& workingFolder, const std::vector<std::string>& arguments,
                    const std::string& description, std::int32_t iconIndex);
// The name a menu entry of the game shows for a launcher text: desktops list
// the entries by category, among other programs, so it carries the game's
// name ("Tarnhold - Uninstall"); a text that holds the name already stays as
// it is ("Играть в ТАРНХОЛД").
std::string StartMenuEntryName(const std::string& text);
// Whether the program an entry starts is the game's own (see above).
bool IsGameProgram(const std::string& program);

// True when the file is a game entry (whether or not it was changed). With a
// new target its program is re-pointed there and line 10 logged.
bool RetargetShortcut(const std::string& shortcutPath, const std::string* newTarget);
// Every ".desktop" file directly in the folder (the extension compared
// exactly); true when one of them is a game entry.
bool RetargetShortcutsInFolder(const std::string& folder, const std::string* newTarget);
// Re-points the game entries of the desktop (line 11) and the game's menu
// folder (line 14); line 12 for a place that holds none.
void RetargetShortcuts(const std::string& newTarget);

// A desktop entry "<hero> - <game name>.desktop" that starts this executable
// with "-hero:<hero>" (and "-config:<hero>" with the settings-file flag) in
// the current folder. False when the desktop folder is unknown, the entry
// could not be saved, or the hero name cannot be a file name (empty, ".",
// "..", or holding "/" or a control character).
bool CreateHeroShortcut(const std::string& heroName, bool withSettingsFile);

// Copies the launcher's icons (LauncherIconName(i) + ".png" in
// `sourceFolder`) into the icon theme; true when every one was copied.
bool InstallLauncherIcons(const std::string& sourceFolder);
// Removes them from the icon theme.
void RemoveLauncherIcons();
