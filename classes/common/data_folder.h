#pragma once

#include <string>
#include <vector>

// Game data folders are wiped whole on a reinstall and left behind when the
// player moves the data, and their path comes from a file in the writable
// folder that the user can edit. So the program marks each data folder it
// makes, and removes a folder only when it carries that mark or lies below
// the writable folder; never the root, the home folder, a user folder, the
// working folder or a folder above any of these.

// The file the program puts into each data folder it makes.
constexpr const char* kDataFolderMarkerFile = ".tarnhold-data-folder";

// Creates `folder` (with its parents) and marks it when it did not exist
// before. False when it cannot be created.
bool MakeDataFolder(const std::string& folder);

// Whether RemoveDataFolder would remove `folder`; when not, `why` (if given)
// says why. The folders never removed are the root and `protectedFolders`;
// by default these are the home folder, the user folders, the working folder
// and the writable folder.
bool IsRemovableDataFolder(const std::string& folder, std::string* why = nullptr);
bool IsRemovableDataFolder(const std::string& folder, const std::string& writableFolder,
                           const std::vector<std::string>& protectedFolders, std::string* why);
// The folders IsRemovableDataFolder protects by default.
std::vector<std::string> ProtectedFolders();

// Removes `folder` with its contents when IsRemovableDataFolder allows it,
// else logs the refusal. A folder that does not exist is not an error.
bool RemoveDataFolder(const std::string& folder);
// The same for a data folder and its temporary twin (the asset update's
// work folder beside it), which may go with the folder when the folder may:
// the twin is never marked itself. Both are judged before either goes.
bool RemoveDataFolderWithTwin(const std::string& folder, const std::string& twin);
