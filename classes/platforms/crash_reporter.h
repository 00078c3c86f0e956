#pragma once

// Crash reports to the maker through a crash-report library loaded at run
// time from the version folder or the library search. The library is
// another maker's and optional: without it, or without one of its entry
// points, nothing is reported and every call here does nothing. One
// instance is made at start; the self-installer may bind a second to the
// copy in a fresh version folder, which becomes the active one.

#include "os/shared_library.h"

#include <array>
#include <cstdint>
#include <string>

class CrashReporter {
public:
    static constexpr std::size_t kEntryPointCount = 10;
    // The entry points by name, in the order they are kept.
    static const std::array<const char*, kEntryPointCount> kEntryPointNames;
    // The version reported when the library cannot tell the application's.
    static constexpr std::uint16_t kFallbackVersion[4] = {1, 0, 0, 0};

    CrashReporter() = default;
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Loads the library at `libraryPath`, or by its build-setting name from
    // the version folder or the library search when null, and resolves the
    // ten entry points; true only when all are there. (The reporter of the
    // original platform installed a handler for the library's own exception
    // code after a failed load; signals carry no such code here, so a failed
    // load leaves the process as it is.)
    bool Load(const char* libraryPath);
    // Hands the library the application and handler records; true when it
    // initialised.
    bool Init();

    bool IsLoaded() const { return loaded_; }
    bool IsInitialised() const { return initialised_; }
    // The entry point of an index of kEntryPointNames; null when missing.
    void* EntryPoint(std::size_t index) const { return entryPoints_[index]; }

    // Through the active reporter: every entry of the engine's configuration
    // as a user fact of the report, then `text` (UTF-8) as its custom text.
    static void AddConfigurationInfo(const char* text);
    static CrashReporter* GetActive();
    static void SetActive(CrashReporter* reporter);

private:
    os::SharedLibrary library_;
    std::array<void*, kEntryPointCount> entryPoints_{};
    bool loaded_ = false;
    bool initialised_ = false;
};

// The start-up reporter: loads and initialises the library once, before the
// program entry runs, and is the active reporter from then on.
void StartCrashReporter();

// The installed copy's reporter, made once per process by the self-installer:
// loads the library at `libraryPath` and, when it initialises, becomes the
// active reporter. The start-up reporter is left as it is. True when the
// library initialised.
bool StartInstalledCrashReporter(const std::string& libraryPath);

// The library's file name, as the build names it.
const char* CrashReportLibraryName();
