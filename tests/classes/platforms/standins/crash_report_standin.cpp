// A crash-report library of the tests' own: it exports the ten entry points
// the program resolves (one of them left out when built with
// STANDIN_WITHOUT_ENTRY) and writes each call into a journal that the tests
// read through StandInJournal.

#include "classes/platforms/crash_report_abi.h"

#include <cstdint>
#include <string>

namespace {

std::string journal;
bool versionFails = false;

std::string narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != u'\0'; ++text) {
        // The tests' texts are ASCII; anything else shows as '?'.
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return out;
}

void note(const std::string& line) {
    journal += line + "\n";
}

} // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT const char* StandInJournal() {
    return journal.c_str();
}

STANDIN_EXPORT void StandInReset(int failVersion) {
    journal.clear();
    versionFails = failVersion != 0;
}

STANDIN_EXPORT std::int32_t InitCrashRpt(const CrashReportApplication* application,
                                         const CrashReportHandlerSettings* settings, std::int32_t ownProcess) {
    const CrashReportVersion& v = application->version;
    note("init " + narrow(application->applicationName) + " " + std::to_string(v.parts[0]) + "." +
         std::to_string(v.parts[1]) + "." + std::to_string(v.parts[2]) + "." + std::to_string(v.parts[3]) + " hotfix " +
         std::to_string(application->hotfix) + " prefix " + (application->filePrefix == nullptr ? "none" : "set") +
         " leave " + std::to_string(settings->leaveReportFiles) + " page " + std::to_string(settings->openProblemPage) +
         " signal " + (settings->hooks.setSignal != nullptr ? "yes" : "no") + " own " + std::to_string(ownProcess));
    return 0;
}

STANDIN_EXPORT std::int32_t SendReport() {
    return 0;
}

STANDIN_EXPORT std::int32_t IsReadyToExit() {
    return 0;
}

STANDIN_EXPORT std::int32_t SetCustomInfo(const char16_t* text) {
    note("custom " + narrow(text));
    return 0;
}

STANDIN_EXPORT std::int32_t AddUserInfoToReport(const char16_t* name, const char16_t* value) {
    note("user " + narrow(name) + "=" + narrow(value));
    return 0;
}

STANDIN_EXPORT std::int32_t RemoveUserInfoFromReport(const char16_t* /*name*/) {
    return 0;
}

STANDIN_EXPORT std::int32_t AddFileToReport(const char16_t* /*path*/, const char16_t* /*description*/) {
    return 0;
}

#ifndef STANDIN_WITHOUT_ENTRY
STANDIN_EXPORT std::int32_t RemoveFileFromReport(const char16_t* /*path*/) {
    return 0;
}
#endif

STANDIN_EXPORT std::int32_t GetVersionFromApp(CrashReportVersion* version) {
    if (versionFails) {
        return 1;
    }
    *version = CrashReportVersion{{4, 0, 10, 7}};
    return 0;
}

STANDIN_EXPORT std::int32_t GetVersionFromFile(const char16_t* /*path*/, CrashReportVersion* /*version*/) {
    return 1;
}
