#pragma once

#include <string>

namespace os {

// A library of another maker loaded at run time: the program works on
// without it, so a library that is missing or lacks a symbol is a result,
// never an error shown to the player. Not copyable; unloads on destruction
// unless told to stay.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the file at `path` (a name without "/" goes through the system's
    // library search). False, with the reason kept, when it cannot be loaded.
    bool open(const std::string& path);
    // The address of an exported symbol, null when the library has none or
    // is not loaded.
    void* symbol(const char* name) const;
    bool isOpen() const { return handle_ != nullptr; }
    // The loader's reason for the last failure.
    const std::string& error() const { return error_; }
    // A library that installed handlers into the process must never go away
    // under them.
    void keepLoaded() { keep_ = true; }
    void close();

private:
    void* handle_ = nullptr;
    bool keep_ = false;
    std::string error_;
};

// Loads a library of another maker from the version folder (beside the
// running executable) or, failing that, through the system's library search.
bool openBesideExecutableOrSearch(SharedLibrary& library, const std::string& fileName);

} // namespace os
