#pragma once

#include <memory>
#include <string>

namespace os {

// A mutex that every process of the same user sees by its name, held for as
// long as the object lives (and never longer than its process). It stands for
// the system-wide named mutexes of the original platform: a process asks
// whether one exists, and one that creates it learns whether it was the first.
//
// Built on a lock file under $XDG_RUNTIME_DIR (or /tmp) held with flock in
// shared mode by every holder; a second file serialises the probes, so that
// "exists" and "created by this process" answer exactly across processes.
class NamedMutex {
public:
    enum class Status {
        Created,       // no other process held it; this one is the first
        AlreadyExists, // another process holds it too
        Failed,        // the lock file could not be made or locked
    };

    // Opens the mutex of `name`, creating it when no process holds it, and
    // holds it until the object is destroyed. Null when it fails; the thread's
    // last error (os/last_error.h) tells why.
    static std::unique_ptr<NamedMutex> create(const std::string& name, Status* status);

    // Whether some process (this one included) holds the mutex of `name`.
    static bool exists(const std::string& name);

    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

private:
    explicit NamedMutex(int lockFile) : lockFile_(lockFile) {}

    int lockFile_;
};

// The lock file that stands for the mutex of `name`; the name's bytes other
// than letters, digits, ".", "_" and "-" are percent-encoded.
std::string namedMutexPath(const std::string& name);

} // namespace os
