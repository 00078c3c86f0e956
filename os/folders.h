#pragma once

#include <string>

// Where things live on this machine, by the freedesktop conventions.
namespace os {

// The user's local application data: $XDG_DATA_HOME when it is an absolute
// path, else homeFolder() + "/.local/share". Without "/" at the end; empty
// when there is no home folder either.
std::string localDataFolder();

// The user's home folder: $HOME when it is an absolute path, else the home of
// the running user in the password database (a service or a cleared
// environment may start the program without HOME). Empty when neither gives
// an absolute path.
std::string homeFolder();

// The home folder of the user with this id in the password database; empty
// when the user has no entry or the entry no absolute home.
std::string passwordHomeFolder(unsigned int userId);

// The running executable's full path (from /proc/self/exe); empty when it
// cannot be read.
std::string executableFile();

// The process's current folder, without "/" at the end unless it is the root;
// empty when it cannot be read.
std::string currentFolder();

} // namespace os
