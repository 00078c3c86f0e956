#pragma once

// The calls between the program and the crash-report library it loads at
// run time. The library is another maker's; these records are the form this
// program hands it, kept in fixed-width fields so that a library built apart
// from the program reads them the same. Texts are zero-terminated UTF-16.

#include <cstdint>

extern "C" {

struct CrashReportVersion {
    std::uint16_t parts[4];
};

struct CrashReportApplication {
    std::uint32_t recordSize;
    // The application's identifier at the crash-report service (a GUID).
    const char* applicationId;
    // Prefix of the report files; null for none.
    const char16_t* filePrefix;
    const char16_t* applicationName;
    const char16_t* companyName;
    CrashReportVersion version;
    std::uint16_t hotfix;
};

// The runtime's error paths the library may hook itself into. The C library
// has signals and the C++ runtime a terminate handler; invalid-parameter and
// pure-call handlers have no counterpart here and stay null.
struct CrashReportRuntimeHooks {
    void (*(*setSignal)(int signal, void (*handler)(int)))(int);
    void (*(*setTerminate)(void (*handler)()))();
    void* setInvalidParameterHandler;
    void* setPureCallHandler;
};

struct CrashReportHandlerSettings {
    std::uint32_t recordSize;
    // Keep the report files in the temporary folder after sending.
    std::uint32_t leaveReportFiles;
    // Open the problem's page in the browser after the upload.
    std::uint32_t openProblemPage;
    CrashReportRuntimeHooks hooks;
};

// Every entry point answers 0 for success.
using CrashReportInitFn = std::int32_t (*)(const CrashReportApplication* application,
                                           const CrashReportHandlerSettings* settings, std::int32_t ownProcess);
using CrashReportSendFn = std::int32_t (*)();
using CrashReportIsReadyToExitFn = std::int32_t (*)();
using CrashReportSetCustomInfoFn = std::int32_t (*)(const char16_t* text);
using CrashReportAddUserInfoFn = std::int32_t (*)(const char16_t* name, const char16_t* value);
using CrashReportRemoveUserInfoFn = std::int32_t (*)(const char16_t* name);
using CrashReportAddFileFn = std::int32_t (*)(const char16_t* path, const char16_t* description);
using CrashReportRemoveFileFn = std::int32_t (*)(const char16_t* path);
using CrashReportVersionFromAppFn = std::int32_t (*)(CrashReportVersion* version);
using CrashReportVersionFromFileFn = std::int32_t (*)(const char16_t* path, CrashReportVersion* version);

} // extern "C"
