#pragma once

#include <string>

struct LauncherServices;

// The uninstaller, in two stages because a running executable cannot remove
// its own folder. Stage one ("-uninstall", in the installed copy): after a
// confirmation it opens the maker's uninstall page, removes the game data,
// the temporary folders, the desktop entry, the menu folder and the icons,
// copies the executable into a private temporary folder and starts that copy
// with "-exit" and then "-removeBin". Stage two ("-removeBin", in the copy):
// points the game entries that are left at itself, removes the whole bin
// folder and shows the setup log. The settings, the setup log and the logs
// in the writable folder stay. Both return to the launcher, which ends the
// process with exit code 0, unless stage one could not ask at all: then it
// ends with an error and a line on stderr, and nothing is removed.

// The name of the temporary copy in its folder.
constexpr const char* kUninstallCopyName = "UninstallTarnhold";
// The temporary copy's folder below the system's temporary folder, made
// afresh with a random suffix.
constexpr const char* kUninstallFolderPattern = "tarnhold-uninstall-XXXXXX";

// False only when no question could be shown (so the user was never asked).
bool UninstallFirstStage(const LauncherServices& services);
void UninstallSecondStage(const LauncherServices& services);

// The system's temporary folder: $TMPDIR when it is an absolute path, else
// "/tmp". Without "/" at the end.
std::string SystemTemporaryFolder();
