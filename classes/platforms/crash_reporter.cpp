/*
 * Loads the crash-report library at run time, looks up its entry points by name and hands it the
 * program's identity and error hooks. Load has to succeed before Init, which needs two of the
 * entries it finds. A file-wide pointer names the active reporter, and AddConfigurationInfo works
 * through it. The program runs on without the library: the calls then find null entries and do
 * nothing.
 */
#include "classes/platforms/crash_reporter.h"

#include "classes/platforms/crash_report_abi.h"
#include "engine/core/log.h"
#include "engine/core/utf8_routines.h"
#include "engine/platform/configuration.h"

#include <csignal>
#include <exception>
#include <string>

namespace {

// The places of the entry points in kEntryPointNames.
enum EntryPoint : std::size_t {
    kInit = 0,
    kSetCustomInfo = 3,
    kAddUserInfo = 4,
    kVersionFromApp = 8,
};

constexpr const char* kApplicationName = "Tarnhold";

// Not owned. The two start functions below give it function-local statics, which live until the
// program exits.
CrashReporter* activeReporter = nullptr;

// UTF-16 never needs more units than UTF-8 has bytes ("é" is 2 bytes and 1 unit), so the buffer is
// large enough. It is then cut to the units written, which also drops whatever follows a point
// where the conversion stopped.
std::u16string toUtf16(const std::string& text) {
    std::u16string out(text.size() + 1, u'\0');
    const auto* source = reinterpret_cast<const std::uint8_t*>(text.data());
    char16_t* target = out.data();
    ConvertUtf8ToUtf16(&source, source + text.size(), &target, out.data() + out.size() - 1, true);
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

// Nothing checks that Function fits the index, so each caller must pair the two rightly. A null
// entry stays null, and callers test for it.
template <typename Function>
Function entry(const CrashReporter& reporter, std::size_t index) {
    return reinterpret_cast<Function>(reporter.EntryPoint(index));
}

CrashReportHandlerSettings handlerSettings() {
    // The braces zero the record, which leaves the invalid-parameter and pure-call hooks null.
    CrashReportHandlerSettings settings{};
    settings.recordSize = sizeof(CrashReportHandlerSettings);
    settings.leaveReportFiles = 0;
    settings.openProblemPage = 1;
    settings.hooks.setSignal = &std::signal;
    settings.hooks.setTerminate = &std::set_terminate;
    return settings;
}

} // namespace

// Load fills the entry table in this order and the EntryPoint values index it: "GetVersionFromApp"
// is ninth, hence 8. Moving a name means changing its value too.
const std::array<const char*, CrashReporter::kEntryPointCount> CrashReporter::kEntryPointNames = {
    "InitCrashRpt",       "SendReport",           "IsReadyToExit",
    "SetCustomInfo",      "AddUserInfoToReport",  "RemoveUserInfoFromReport",
    "AddFileToReport",    "RemoveFileFromReport", "GetVersionFromApp",
    "GetVersionFromFile",
};

// All or nothing: a null path searches beside the executable, and one missing name fails the whole
// load.
bool CrashReporter::Load(const char* libraryPath) {
    loaded_ = false;
    entryPoints_.fill(nullptr);
    const bool opened = libraryPath != nullptr
                            ? library_.open(libraryPath)
                            : os::openBesideExecutableOrSearch(library_, TARNHOLD_CRASH_REPORT_LIBRARY);
    if (!opened) {
        return false;
    }
    for (std::size_t i = 0; i < kEntryPointCount; ++i) {
        entryPoints_[i] = library_.symbol(kEntryPointNames[i]);
        if (entryPoints_[i] == nullptr) {
            engine::log("Crash reports: the library lacks \"%s\"", kEntryPointNames[i]);
            // Cleared along with closing the library, because its addresses must not be called
            // after that.
            entryPoints_.fill(nullptr);
            library_.close();
            return false;
        }
    }
    loaded_ = true;
    return true;
}

bool CrashReporter::Init() {
    auto versionFromApp = entry<CrashReportVersionFromAppFn>(*this, kVersionFromApp);
    auto init = entry<CrashReportInitFn>(*this, kInit);
    if (versionFromApp == nullptr || init == nullptr) {
        return false;
    }
    // The record holds only pointers into these two strings, so they have to outlive the init
    // call.
    const std::u16string name = toUtf16(kApplicationName);
    const std::u16string company = toUtf16(TARNHOLD_COMPANY_NAME);
    CrashReportApplication application{};
    application.recordSize = sizeof(CrashReportApplication);
    application.applicationId = TARNHOLD_CRASH_REPORT_APP_ID;
    application.filePrefix = nullptr;
    application.applicationName = name.c_str();
    application.companyName = company.c_str();
    // Any answer but 0 is a failure; all four parts then come from kFallbackVersion.
    if (versionFromApp(&application.version) != 0) {
        for (std::size_t i = 0; i < 4; ++i) {
            application.version.parts[i] = kFallbackVersion[i];
        }
    }
    application.hotfix = 0;
    const CrashReportHandlerSettings settings = handlerSettings();
    initialised_ = init(&application, &settings, 1) == 0;
    if (initialised_) {
        // Its handlers now sit in the process: the library stays.
        library_.keepLoaded();
    }
    return initialised_;
}

// Does nothing until a reporter is active, so it may be called early. Each call passes all the
// engine's configuration values first, then the text, with null sent as an empty one.
void CrashReporter::AddConfigurationInfo(const char* text) {
    const CrashReporter* reporter = activeReporter;
    if (reporter == nullptr) {
        return;
    }
    if (auto addUserInfo = entry<CrashReportAddUserInfoFn>(*reporter, kAddUserInfo)) {
        for (const auto& [key, value] : engine::Configuration::getInstance()->getValues()) {
            addUserInfo(toUtf16(key).c_str(), toUtf16(value.asString()).c_str());
        }
    }
    if (auto setCustomInfo = entry<CrashReportSetCustomInfoFn>(*reporter, kSetCustomInfo)) {
        setCustomInfo(toUtf16(text != nullptr ? text : "").c_str());
    }
}

CrashReporter* CrashReporter::GetActive() {
    return activeReporter;
}

void CrashReporter::SetActive(CrashReporter* reporter) {
    activeReporter = reporter;
}

void StartCrashReporter() {
    static CrashReporter startUp;
    static bool started = false;
    if (started) {
        return;
    }
    // Set before the attempt, so a failed load is not tried again.
    started = true;
    // Made active even if the load then fails.
    CrashReporter::SetActive(&startUp);
    if (startUp.Load(nullptr)) {
        startUp.Init();
    }
}

// The reporter becomes active only after both steps succeed, so a failure leaves the earlier one
// in place. A failed attempt may be repeated; after a success further calls return at once.
bool StartInstalledCrashReporter(const std::string& libraryPath) {
    static CrashReporter installed;
    if (installed.IsInitialised()) {
        return true;
    }
    if (!installed.Load(libraryPath.c_str()) || !installed.Init()) {
        return false;
    }
    CrashReporter::SetActive(&installed);
    return true;
}

const char* CrashReportLibraryName() {
    return TARNHOLD_CRASH_REPORT_LIBRARY;
}
