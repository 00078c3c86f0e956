#pragma once

#include <functional>

// The program's entry: within its first milliseconds it decides whether this
// process may run at all (not while another copy installs, updates or
// removes the game), starts the watcher that ends it when such a copy starts
// later, runs the launcher's switches, installs the settings store and only
// then hands over to the application. Whatever an exception brings to the
// entry ends the program through the fatal-error path.

// Builds and runs the application (the engine's run loop); its result is
// the process exit code.
using ApplicationRunner = std::function<int()>;

int RunProgramEntry(int argc, char** argv, const ApplicationRunner& runApplication);

// How often the watcher looks for the update mutex, in milliseconds.
constexpr int kUpdateMutexWatchIntervalMs = 50;

// True when the update mutex exists and this process does not hold it.
bool UpdateMutexHeldElsewhere();

// The watcher thread's body: ends the process with exit code 0 as soon as
// the update mutex is held elsewhere. Never returns.
[[noreturn]] void WatchUpdateMutex();
