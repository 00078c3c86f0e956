#pragma once

#include <string>

// Where things live on this machine, by the freedesktop conventions.
namespace os {

// The user's local application data: $XDG_DATA_HOME when it is an absolute
// path, else $HOME/.local/share. Without "/" at the end; empty when neither
// variable gives a folder.
std::string localDataFolder();

// The running executable's full path (from /proc/self/exe); empty when it
// cannot be read.
std::string executableFile();

// The process's current folder, without "/" at the end unless it is the root;
// empty when it cannot be read.
std::string currentFolder();

} // namespace os
