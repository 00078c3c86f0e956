#pragma once

#include <optional>
#include <string>

// The user's own folders by the freedesktop user-dirs convention.
namespace os {

enum class UserFolder {
    Desktop,
    Documents,
    Pictures,
};

// The folder as the user's "user-dirs.dirs" names it ($XDG_CONFIG_HOME, by
// default ~/.config), else the convention's default below the home folder
// ("Desktop", "Documents", "Pictures"). Without "/" at the end; empty when
// there is no home folder or the user switched the folder off by naming the
// home folder itself. The folder is not created here.
std::string userFolder(UserFolder folder);

// The path that one "user-dirs.dirs" text gives the folder (a value
// "$HOME/..." or an absolute path): nothing when the text does not name it,
// empty when it names the home folder itself (the folder is switched off).
std::optional<std::string> userFolderFromDirsFile(const std::string& text, UserFolder folder, const std::string& home);

} // namespace os
