#pragma once

#include "classes/common/setup_texts.h"
#include "classes/common/text_escape.h"
#include "os/last_error.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>

// Levels a writer passes with a line; any level but these two marks the line
// FAIL only when a system error is pending.
constexpr std::int32_t kSetupLevelFail = 0;
constexpr std::int32_t kSetupLevelOk = 1;
constexpr std::int32_t kSetupLevelInfo = 3;

// The level of a step's outcome: OK when it succeeded, FAIL otherwise.
constexpr std::int32_t SetupResultLevel(bool succeeded) {
    return succeeded ? kSetupLevelOk : kSetupLevelFail;
}

// Room of a composed line; longer lines are cut to one byte less.
constexpr std::size_t kSetupLineBytes = 2048;

// The crash handler that stands while the log is open (in place of an
// unhandled-exception filter): writes the crashing thread's stack to the log
// and to "logs/setup-crash.txt" in the writable folder, tells the user in a
// box, opens the log, and lets the signal go on to the handler that was in
// place before.
void SetupExceptionFilter(int signalNumber);

// printf-style into a buffer of kSetupLineBytes; longer results are cut.
std::string FormatSetupText(const char* format, ...);

// The launcher's log "setup-log.html" in the writable folder: an HTML page,
// only ever appended to, that the user can open and send to support. It is
// opened by the first line of a process and at most once per process: after
// Close every later line is dropped. While it is open, a crash (a fatal
// signal) adds the stack to it, tells the user and opens the log.
//
// Only the launcher, the installer and the fatal-error path write to it.
class SetupLog {
public:
    static constexpr const char* kFileName = "setup-log.html";

    // Composes a line from setup text `id` and printf-style arguments and
    // writes it with its mark. Text arguments are HTML-escaped, so that a
    // path or a system message shows as text in the page.
    template <typename... Args>
    static void Write(std::int32_t level, std::int32_t id, const Args&... args) {
        int pendingError = os::lastError();
        auto values = std::make_tuple(Argument(args)...);
        std::string text = std::apply(
            [id](const auto&... value) { return FormatSetupText(GetSetupText(id), FormatArgument(value)...); }, values);
        WriteComposed(level, text, pendingError);
    }

    // Writes one finished line (already markup), opening the log on first use.
    static void WriteLine(const std::string& line);

    // Puts the crash handler back as it was and closes the file. Safe to call
    // when nothing is open.
    static void Close();

    // The log's full path once it was opened; empty before. Other parts open
    // the log in the browser only when it is known.
    static std::string GetPath();

    // The local time of the time stamps; tests give a fixed one.
    using LocalTimeSource = std::function<std::tm()>;
    static void SetLocalTimeSource(LocalTimeSource source);

    // Forgets everything as a new process would (for tests, which need more
    // than one "process" in one).
    static void ResetForNewProcess();

private:
    static std::string Argument(const char* value) { return HtmlEscape(value != nullptr ? value : ""); }
    static std::string Argument(const std::string& value) { return HtmlEscape(value); }
    template <typename T>
    requires std::is_arithmetic_v<T>
    static T Argument(const T& value) { return value; }
    template <typename T>
    static auto FormatArgument(const T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            return value.c_str();
        } else {
            return value;
        }
    }

    static void WriteComposed(std::int32_t level, const std::string& text, int pendingError);
};

// The steps of a line, apart for tests.
// Wraps the text between the first "[" and the first "]" after it in a grey
// span; nothing when there is no such pair.
std::string SetupLogGreyBrackets(const std::string& text);
// The system's message of an error code as a line suffix shows it: without
// the trailing period, blanks and line ends.
std::string SetupLogSystemMessage(int code);
