#pragma once

#include <cstdint>
#include <string>

// Fatal errors: a failed allocation of a long-lived object, a missing or
// damaged configuration file, an impossible state. The report is logged,
// shown in a box, the maker's error-help page for the code is opened, and
// the process ends with the code's exit status.

enum FatalErrorCode : std::uint32_t {
    kFatalErrorTitle = 0, // not an error: the box's title
    kFatalOutOfMemory = 1,
    kFatalBadPointer = 2,
    kFatalConfigClient = 3,
    kFatalConfigUi = 4,
    kFatalConfigWorldManager = 5,
    kFatalConfigPrototype = 6,
    kFatalPrototypeNewerVersion = 7,
    kFatalUnknown = 8,
    kFatalInitRender = 9,
    kFatalInitClient = 10,
    kFatalLoadSpriteSheet = 11,
};

// The process exit status of a fatal code: kFatalExitCodeBase + code for the
// known codes 1 to 11, kFatalExitCodeBase for any other.
constexpr int kFatalExitCodeBase = 100;
int FatalExitCode(std::uint32_t code);

// Name of the marker file in the writable folder that tells the next start
// that the game data is missing or damaged.
constexpr const char* kErrorMarkerFileName = ".error";

// Reports code's text with the caller's location and ends the process. For
// the codes of missing or damaged data (3, 4, 5, 6, 11) it first writes the
// text to the ".error" marker.
[[noreturn]] void RuntimeAssert(std::uint32_t code, const char* sourceFile, std::int32_t line, const char* function);
// The same with a text of the caller's (an exception's message) and code 8;
// writes no marker.
[[noreturn]] void RuntimeAssertText(const char* message, const char* sourceFile, std::int32_t line,
                                    const char* function);
// The common tail. The first report of the process wins; a report from any
// thread while one is under way waits until the process has ended.
[[noreturn]] void FatalError(const char* text, std::uint32_t code);
// Opens the error-help page for an error name (which may carry further
// query text) and ends the process with `exitCode`.
[[noreturn]] void OpenErrorPage(const std::string& errorName, int exitCode = kFatalExitCodeBase);

// The text of a code in the current language (English until one is
// selected); "Runtime assert code : N" for a code without one.
const std::string& GetRuntimeErrorText(std::uint32_t code);
// The short name of a code ("config-fail-client"); "unknow-error" for a code
// without one.
std::string GetRuntimeErrorName(std::uint32_t code);
// Makes the table of a language code ("ru", "en") the current one; any other
// code changes nothing.
void SelectRuntimeErrorLanguage(const std::string& languageCode);

// Appends "function\npath : line " where path is the part of the source
// path below the game's "classes/" folder, or the whole path outside it.
void AppendAssertLocation(std::string& text, const char* sourceFile, std::int32_t line, const char* function);

// The error-help page's full address for an error name.
std::string ErrorPageAddress(const std::string& errorName);
