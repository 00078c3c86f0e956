/*
 * Turns a fatal code into the last things the process does: log entry, message box, help page,
 * exit. RuntimeAssert and RuntimeAssertText compose a text with the caller's location and hand it
 * to FatalError, which lets one report through and goes on to OpenErrorPage, where the process
 * ends. The shown texts come from one of two language tables, picked through an atomic pointer,
 * while the error names in the page address do not depend on the language.
 */
#include "classes/common/runtime_assert.h"

#include "classes/common/launcher_state.h"
#include "classes/common/message_box_once.h"
#include "classes/common/program_version.h"
#include "classes/common/setup_log.h"
#include "classes/common/text_escape.h"
#include "engine/core/log.h"
#include "engine/platform/file_utils.h"
#include "os/shell.h"
#include "os/system_info.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_map>

namespace {

using ErrorTable = std::unordered_map<std::uint32_t, std::string>;

// Upper end of the codes that have an exit status of their own; a code added behind it needs this
// moved along, or FatalExitCode gives it the bare base.
constexpr std::uint32_t kLastKnownCode = kFatalLoadSpriteSheet;
constexpr const char* kUnknownErrorName = "unknow-error";
constexpr const char* kUnknownCodeFormat = "Runtime assert code : %d";
// Ends in an ampersand because ErrorPageAddress appends the encoded setup data directly behind it.
constexpr const char* kErrorPageQueryFormat = "?error=%s&win-ver=%d.%d(%d)&app-ver=%d.%d.%d&";
constexpr const char* kErrorNamePrefix = "runtime-";
// Our sources live below this folder; locations are given from there.
constexpr const char* kSourceFolder = "classes";

// Built on first use and not changed afterwards, so the references GetRuntimeErrorText returns
// into it stay valid after a language switch.
const ErrorTable& russianTable() {
    static const ErrorTable table = {
        {0, "Произошла фатальная ошибка"},
        {1, "Не удается выделить память."},
        {2, "Не верный указатель памяти."},
        {3, "Ресурсы игры повреждены, ClientConfig.xml не найден или поврежден."},
        {4, "Ресурсы игры повреждены, ui/ui.xml не найден или поврежден."},
        {5, "Ресурсы игры повреждены, ClientGameSettings.xml не найден или поврежден."},
        {6, "Ресурсы игры повреждены, worlds/EntityPrototypes.bin не найден или поврежден."},
        {7, "Ресурсы игры не подходят, worlds/EntityPrototypes.bin не может быть загружен, он более новой версии. "
            "Обновите игру."},
        {8, "Неизвестная ошибка."},
        {9, "Ошибка инициализации рендера.\nВозможно не установлен видео драйвер."},
        {10, "Ошибка инициализации client."},
        {11, "Ошибка загрузки текстурных атласов."},
    };
    return table;
}

const ErrorTable& englishTable() {
    static const ErrorTable table = {
        {0, "Fatal error"},
        {1, "Out of memory."},
        {2, "Bad ptr."},
        {3, "Game resource fail, ClientConfig.xml not found or bad"},
        {4, "Game resource fail, ui/ui.xml not found or bad."},
        {5, "Game resource fail, ClientGameSettings.xml not found or bad."},
        {6, "Game resource fail, worlds/EntityPrototypes.bin not found or bad."},
        {7, "Game resource unsuitable, worlds/EntityPrototypes.bin can not be loaded, it is a newer version. Update "
            "the game."},
        {8, "Unknow error."},
        {9, "Init render fail.\nPossibly not install video driver."},
        {10, "Init client fail."},
        {11, "Error load sprite sheet."},
    };
    return table;
}

const std::unordered_map<std::uint32_t, std::string>& errorNames() {
    static const std::unordered_map<std::uint32_t, std::string> names = {
        {1, "out-of-memory"},
        {2, "bad-ptr"},
        {3, "config-fail-client"},
        {4, "config-fail-ui"},
        {5, "config-fail-world-manager"},
        {6, "config-fail-prototype"},
        {7, "config-newer-version-prototype"},
        {8, kUnknownErrorName},
        {9, "fail-init-render"},
        {10, "fail-init-client"},
        {11, "load-fail-sprite-sheet"},
    };
    return names;
}

// Atomic, so that one thread can look up a text while another selects the language.
std::atomic<const ErrorTable*>& currentTable() {
    static std::atomic<const ErrorTable*> table{&englishTable()};
    return table;
}

// Code 7, a prototype file that is too new, gets no marker, though code 6 for the same file being
// missing or damaged does.
bool writesErrorMarker(std::uint32_t code) {
    return code == kFatalConfigClient || code == kFatalConfigUi || code == kFatalConfigWorldManager ||
           code == kFatalConfigPrototype || code == kFatalLoadSpriteSheet;
}

void writeErrorMarker(const std::string& text) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (files != nullptr) {
        // A marker that cannot be written costs only the repair offer.
        files->writeStringToFile(text, GetLauncherPaths().writableFolder + kErrorMarkerFileName);
    }
}

// Parks a thread whose report came second. It must not return, since FatalError promises its
// callers the same, and the winning report ends the process meanwhile.
[[noreturn]] void waitForProcessEnd() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

// The path below the last folder named "classes", or the whole path.
std::string locationPath(const std::string& path) {
    const std::string inside = std::string("/") + kSourceFolder + "/";
    // The slashes on both sides keep a folder such as "myclasses" from matching.
    // "/src/classes/common/a.cpp" gives "common/a.cpp".
    std::size_t at = path.rfind(inside);
    if (at != std::string::npos) {
        return path.substr(at + inside.size());
    }
    // A relative path that starts with the folder has no slash before it, so the search above
    // misses it and the start is compared separately.
    const std::string leading = std::string(kSourceFolder) + "/";
    return path.compare(0, leading.size(), leading) == 0 ? path.substr(leading.size()) : path;
}

// Empty when the file does not exist; the page address then ends after the version fields.
std::string setupData() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string path = GetLauncherPaths().setupDataFile;
    return files != nullptr && files->fileExists(path) ? files->getStringFromFile(path) : std::string();
}

// The system's version as the page expects it: the kernel's major, minor
// and patch numbers.
struct SystemVersion {
    int major = 0;
    int minor = 0;
    int build = 0;
};

SystemVersion systemVersion() {
    SystemVersion version;
    // Numbers that sscanf does not reach keep their 0, and text behind the third is ignored:
    // "6.8.0-45" gives 6, 8 and 0, "6.8" the same.
    std::sscanf(os::kernelVersionText().c_str(), "%d.%d.%d", &version.major, &version.minor, &version.build);
    return version;
}

} // namespace

// Code 6 gives 106; codes 0 and 12 lie outside the known range and both give 100.
int FatalExitCode(std::uint32_t code) {
    bool known = code >= kFatalOutOfMemory && code <= kLastKnownCode;
    return kFatalExitCodeBase + (known ? static_cast<int>(code) : 0);
}

// For a code without a text the reference is to this thread's buffer, which the thread's next such
// call overwrites; copy it if it has to last.
const std::string& GetRuntimeErrorText(std::uint32_t code) {
    const ErrorTable& table = *currentTable().load();
    auto found = table.find(code);
    if (found != table.end()) {
        return found->second;
    }
    // One text per thread, so that two threads never share the buffer.
    thread_local std::string unknown;
    unknown = FormatSetupText(kUnknownCodeFormat, static_cast<int>(code));
    return unknown;
}

// Code 0 has a text, being the box's title, but no name, so it too gives the unknown name.
std::string GetRuntimeErrorName(std::uint32_t code) {
    auto found = errorNames().find(code);
    return found != errorNames().end() ? found->second : kUnknownErrorName;
}

void SelectRuntimeErrorLanguage(const std::string& languageCode) {
    if (languageCode == "ru") {
        currentTable().store(&russianTable());
    } else if (languageCode == "en") {
        currentTable().store(&englishTable());
    }
}

void AppendAssertLocation(std::string& text, const char* sourceFile, std::int32_t line, const char* function) {
    text += FormatSetupText("%s\n%s : %d ", function != nullptr ? function : "",
                            locationPath(sourceFile != nullptr ? sourceFile : "").c_str(), line);
}

void RuntimeAssert(std::uint32_t code, const char* sourceFile, std::int32_t line, const char* function) {
    std::string message = GetRuntimeErrorText(code);
    // The marker gets the bare text, before the location is added, and has to be written here
    // because FatalError does not come back.
    if (writesErrorMarker(code)) {
        writeErrorMarker(message);
    }
    message += "\n";
    AppendAssertLocation(message, sourceFile, line, function);
    message += "\n";
    FatalError(message.c_str(), code);
}

void RuntimeAssertText(const char* message, const char* sourceFile, std::int32_t line, const char* function) {
    std::string text = message != nullptr ? message : "";
    text += "\n";
    AppendAssertLocation(text, sourceFile, line, function);
    text += "\n";
    FatalError(text.c_str(), kFatalUnknown);
}

void FatalError(const char* text, std::uint32_t code) {
    static std::atomic<bool> reported{false};
    // The exchange claims the report in one step, so of two threads failing together just one sees
    // false. The flag is not reset, since this path ends the process.
    if (reported.exchange(true)) {
        waitForProcessEnd();
    }
    engine::log("**** ERROR ****\n%s", text != nullptr ? text : "");
    // When another box shown through this function is still open, the call returns at once and the
    // report goes straight on to the page.
    ShowMessageBoxOnce(GetRuntimeErrorText(kFatalErrorTitle).c_str(), text);
    // Code 6 leads to the name "runtime-config-fail-prototype" and exit status 106.
    OpenErrorPage(kErrorNamePrefix + GetRuntimeErrorName(code), FatalExitCode(code));
}

// Kernel 6.8.0 gives "win-ver=6.8(0)", followed by the program's "app-ver=4.0.10". Error name and
// setup data are encoded separately, so the separators of the format stay intact.
std::string ErrorPageAddress(const std::string& errorName) {
    SystemVersion version = systemVersion();
    return std::string(GetSetupText(kWebPageErrorHelp)) +
           FormatSetupText(kErrorPageQueryFormat, EncodeQueryText(errorName).c_str(), version.major, version.minor,
                           version.build, kProgramVersionMajor, kProgramVersionMinor, kProgramVersionBuild) +
           EncodeQueryText(setupData());
}

void OpenErrorPage(const std::string& errorName, int exitCode) {
    // The result only sets the level of the log line; the process ends either way. The line
    // carries the page's base address without the query.
    bool opened = os::openWithDesktop(ErrorPageAddress(errorName));
    SetupLog::Write(SetupResultLevel(opened), kSetupTextErrorPageOpened, GetSetupText(kWebPageErrorHelp));
    EndProcess(exitCode);
}
