/*
 * Finds where the user keeps a folder such as the desktop. userFolder takes the home folder from
 * the environment, reads user-dirs.dirs from the configuration folder and lets
 * userFolderFromDirsFile interpret it, falling back to a default name below home.
 */
#include "os/user_folders.h"

#include "os/shell_assignments.h"
#include "os/system_info.h"

#include <cstdlib>

namespace os {

namespace {

constexpr const char* kHomeVariable = "HOME";

struct FolderNames {
    const char* key;         // the variable in user-dirs.dirs
    const char* defaultName; // below the home folder when it is not named
};

FolderNames namesOf(UserFolder folder) {
    switch (folder) {
    case UserFolder::Desktop:
        return {"XDG_DESKTOP_DIR", "Desktop"};
    case UserFolder::Documents:
        return {"XDG_DOCUMENTS_DIR", "Documents"};
    case UserFolder::Pictures:
        break;
    }
    return {"XDG_PICTURES_DIR", "Pictures"};
}

// A relative path counts as unset.
std::string environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string withoutTrailingSlashes(std::string path) {
    // Stops at one character, so the root folder "/" stays as it is.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string configFolder(const std::string& home) {
    std::string config = environmentPath("XDG_CONFIG_HOME");
    return config.empty() ? home + "/.config" : withoutTrailingSlashes(config);
}

} // namespace

std::optional<std::string> userFolderFromDirsFile(const std::string& text, UserFolder folder, const std::string& home) {
    // HOME is the only variable handed over, so "$HOME/Desktop" is expanded with the caller's
    // `home` and not with the environment.
    const ShellAssignments assignments = readShellAssignments(text, {{kHomeVariable, home}});
    auto named = assignments.find(namesOf(folder).key);
    if (named == assignments.end()) {
        return std::nullopt;
    }
    std::string value = withoutTrailingSlashes(named->second);
    if (value.empty() || value[0] != '/') {
        return std::nullopt;
    }
    // Both sides lose their trailing slashes first: with home "/home/u", the value "$HOME/"
    // becomes "/home/u" and counts as switched off.
    return value == withoutTrailingSlashes(home) ? std::string() : value;
}

std::string userFolder(UserFolder folder) {
    std::string home = withoutTrailingSlashes(environmentPath("HOME"));
    if (home.empty()) {
        return {};
    }
    std::string dirs = readSmallTextFile(configFolder(home) + "/user-dirs.dirs");
    std::optional<std::string> named = userFolderFromDirsFile(dirs, folder, home);
    // An empty string in `named` is still a value, so a switched-off folder stays empty and does
    // not get the default.
    return named ? *named : home + "/" + namesOf(folder).defaultName;
}

} // namespace os
