#pragma once

#include "os/named_mutex.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the launcher learns at start and every later part of the program
// shares: the program's arguments, the launcher's folders, this process's
// hold on the update mutex, and the one way to end the process early.

// Name of the mutex that a process installing, updating or removing the game
// holds; no other instance of the program runs while it exists.
constexpr const char* kUpdateMutexName = "Tarnhold-Update";

// The program's arguments as UTF-8, the program path first.
void SetProgramArguments(std::vector<std::string> arguments);
const std::vector<std::string>& GetProgramArguments();
// The program path (the first argument); empty before the arguments are set.
std::string GetProgramPath();
// The arguments joined by blanks, for logs.
std::string GetProgramCommandLine();

// A switch is one whole argument after the program path: the position of the
// first argument equal to `name` (counted from 1), 0 when there is none.
int FindProgramSwitch(const std::string& name);
bool HasProgramSwitch(const std::string& name);
// For switches that carry a value ("-config:" + name): the rest of the first
// argument that starts with `prefix`; nothing when no argument does.
std::optional<std::string> ProgramSwitchValue(const std::string& prefix);

// Folders of the launcher, with "/" separators and a final "/".
struct LauncherPaths {
    std::string writableFolder; // the engine's writable folder
    std::string binFolder;      // writableFolder + "bin/"
    std::string setupDataFile;  // binFolder + ".setup-data"
};

// Builds the paths from a writable folder (a final "/" is added when
// missing). Until this is called they come from the engine's file utilities.
void SetLauncherPaths(const std::string& writableFolder);
LauncherPaths GetLauncherPaths();

// The installer's tag: the whole text of the setup-data file, except that
// "none" and "noneTest" (installs that carry no tag) read as empty; empty
// without the file.
std::string ReadInstallerTag();

// This process's own hold on the update mutex: null until this process
// creates the mutex itself. Any thread may read it (the watcher does).
void SetOwnUpdateMutex(std::unique_ptr<os::NamedMutex> mutex);
// Gives the hold up (the mutex is released when no other process holds it).
void ReleaseOwnUpdateMutex();
bool HasOwnUpdateMutex();

// Work the self-installer leaves for after the update scene has started its
// first asset update. Main thread only.
void SetPendingInstallTask(std::function<void()> task);
// Empties the slot and returns what it held (an empty function when nothing),
// so the work runs at most once.
std::function<void()> TakePendingInstallTask();

// Closes the setup log and ends the process at once with `exitCode`; the
// launcher's switches end it with 0 (ExitLauncher) unless they failed.
[[noreturn]] void EndProcess(int exitCode);
[[noreturn]] void ExitLauncher();
