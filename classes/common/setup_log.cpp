/*
 * Keeps the setup log, a file of HTML lines appended to from run to run, and writes the crash
 * report. The first line opens the file and installs the crash handler; lines go through
 * writeLineLocked with the state's mutex held and are flushed at once. After an opened log is
 * closed, further lines are dropped until ResetForNewProcess. On a crash, SetupExceptionFilter
 * builds the stack text, adds it to the open log if the mutex is free, then writes it to a file of
 * its own and shows it in a box.
 */
#include "classes/common/setup_log.h"

#include "classes/common/launcher_state.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/message_box.h"
#include "os/fatal_signal.h"
#include "os/shell.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

constexpr const char* kOkSuffix = " - <span style='color:#006400'>OK</span>";
constexpr const char* kFailSuffix = " - <span style='color:#FF0000'>FAIL</span>";
constexpr const char* kLineEnd = "\n<br/>";
constexpr const char* kRunHeaderFormat = "<hr style='color:#006400'/><span style='color:#006400'>%4d-%02d-%02d</span>";
constexpr const char* kTimePrefixFormat = "<span style='color:#8FBC8F'>%02d:%02d:%02d</span> ";
constexpr const char* kGreySpanOpen = "<span style='color:#696969'>";
constexpr const char* kGreySpanClose = "</span>";
constexpr const char* kCrashFileName = "logs/setup-crash.txt";
constexpr std::size_t kMaxCrashTextChars = 4095;
constexpr int kTmYearBase = 1900;

// The mutex guards the other fields. mayOpen falls with the first attempt to open, successful or
// not, so a log that cannot be opened is tried once and not again for each line. The path outlives
// closing, because GetPath and the crash handler still need it then.
struct LogState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool mayOpen = true;
    bool handlerInstalled = false;
    std::string path;
    SetupLog::LocalTimeSource localTime;
};

LogState& logState() {
    static LogState state;
    return state;
}

std::tm currentLocalTime(const LogState& state) {
    if (state.localTime) {
        return state.localTime();
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

bool fileExists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        std::fclose(file);
    }
    return file != nullptr;
}

// Opens the log for this process; the text that must go before the first
// line (page header for a new file, run header always), or nothing when the
// log cannot be opened. Call with the state's mutex held.
bool openLog(LogState& state, std::string& preamble) {
    state.mayOpen = false;
    // Installed before the file is opened and kept even if that fails; closeLog removes it in
    // either case.
    state.handlerInstalled = os::installFatalSignalHandler(SetupExceptionFilter);
    state.path = GetLauncherPaths().writableFolder + SetupLog::kFileName;
    // Has to be tested before the fopen below, which creates the file and would hide that the page
    // header is still due.
    if (!fileExists(state.path)) {
        preamble = std::string(GetSetupText(kSetupTextPageHeader)) + kLineEnd;
    }
    state.file = std::fopen(state.path.c_str(), "ab");
    if (state.file == nullptr) {
        os::recordErrno();
        return false;
    }
    std::tm local = currentLocalTime(state);
    // A tm counts years from 1900 and months from 0: 124, 0 and 5 give 2024-01-05.
    preamble += FormatSetupText(kRunHeaderFormat, local.tm_year + kTmYearBase, local.tm_mon + 1, local.tm_mday);
    preamble += kLineEnd;
    return true;
}

void closeLog(LogState& state) {
    if (state.handlerInstalled) {
        os::restoreFatalSignalHandlers();
        state.handlerInstalled = false;
    }
    if (state.file != nullptr) {
        std::fclose(state.file);
        state.file = nullptr;
    }
}

void writeLineLocked(LogState& state, const std::string& line) {
    std::string output;
    // On the first line openLog puts the headers into output, so they go out together with the
    // line in one write.
    if (state.file == nullptr && (!state.mayOpen || !openLog(state, output))) {
        return;
    }
    std::tm local = currentLocalTime(state);
    output += FormatSetupText(kTimePrefixFormat, local.tm_hour, local.tm_min, local.tm_sec) + line + kLineEnd;
    std::fwrite(output.data(), 1, output.size(), state.file);
    std::fflush(state.file);
}

std::string suffixFor(std::int32_t level, int pendingError) {
    // A pending error turns a neutral level into a failure but does not override kSetupLevelOk.
    // kSetupLevelFail with error 0 gives the mark without a system message.
    bool fail = level == kSetupLevelFail || (level != kSetupLevelOk && pendingError != 0);
    if (!fail) {
        return level == kSetupLevelOk ? kOkSuffix : "";
    }
    std::string suffix = kFailSuffix;
    if (pendingError != 0) {
        std::string message = HtmlEscape(SetupLogSystemMessage(pendingError));
        suffix +=
            FormatSetupText(GetSetupText(kSetupTextErrorSuffix), message.c_str(), static_cast<unsigned>(pendingError));
    }
    return suffix;
}

// The crash text: the intro, one line per frame, the outro.
std::string crashText() {
    std::string text = GetSetupText(kSetupTextCrashIntro);
    // The frames of the signal machinery and of this report are left out.
    constexpr int kReportFrames = 3;
    for (const os::StackFrame& frame : os::captureStack(kReportFrames)) {
        std::string line;
        if (!frame.symbol.empty()) {
            line = frame.symbol + (frame.displacement != 0
                                       ? FormatSetupText("%llX", static_cast<unsigned long long>(frame.displacement))
                                       : "");
        } else if (!frame.module.empty()) {
            // Without a symbol the module and offset still let a developer
            // find the place.
            line = FormatSetupText("[%s+0x%llX]", frame.module.c_str(),
                                   static_cast<unsigned long long>(frame.moduleOffset));
        }
        // The 1 is for the line feed: at 4090 characters a line of 4 still fits, one of 5 makes
        // 4096 and ends the list.
        if (text.size() + line.size() + 1 > kMaxCrashTextChars) {
            break;
        }
        text += line + "\n";
    }
    std::string outro = GetSetupText(kSetupTextCrashOutro);
    // The outro is left out whole rather than cut when it no longer fits.
    return text.size() + outro.size() <= kMaxCrashTextChars ? text + outro : text;
}

// Escaping comes first; done afterwards it would also escape the break tags put in for line feeds.
std::string asLogMarkup(const std::string& text) {
    std::string markup;
    for (char c : HtmlEscape(text)) {
        markup += c == '\n' ? std::string("<br/>") : std::string(1, c);
    }
    return markup;
}

void appendToFile(const std::string& path, const std::string& text) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::size_t folderEnd = path.rfind('/');
    if (files != nullptr && folderEnd != std::string::npos) {
        // Opening a file for appending does not create its folder, so the folder is made first.
        files->createDirectory(path.substr(0, folderEnd + 1));
    }
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file != nullptr) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

} // namespace

// Longer results are cut to kSetupLineBytes - 1 characters, since vsnprintf still terminates the
// buffer; a formatting error gives the empty string.
std::string FormatSetupText(const char* format, ...) {
    char buffer[kSetupLineBytes];
    va_list arguments;
    va_start(arguments, format);
    int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return written < 0 ? std::string() : std::string(buffer);
}

void SetupLog::WriteComposed(std::int32_t level, const std::string& text, int pendingError) {
    // Brackets are greyed before the suffix is joined on, so any brackets inside a system message
    // stay as they are.
    WriteLine(SetupLogGreyBrackets(text) + suffixFor(level, pendingError));
    // One failure marks one line only.
    os::clearLastError();
}

void SetupLog::WriteLine(const std::string& line) {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    writeLineLocked(state, line);
}

void SetupLog::Close() {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    closeLog(state);
}

// Empty before the first line and after ResetForNewProcess, but set even when the file could not
// be opened.
std::string SetupLog::GetPath() {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.path;
}

// An empty source puts the system clock back.
void SetupLog::SetLocalTimeSource(LocalTimeSource source) {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.localTime = std::move(source);
}

// Closes as Close does, then allows one more opening, so the next line writes a new run header and
// installs the handler again. The time source is kept.
void SetupLog::ResetForNewProcess() {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    closeLog(state);
    state.mayOpen = true;
    state.path.clear();
}

void SetupExceptionFilter(int) {
    std::string text = crashText();
    LogState& state = logState();
    std::string path;
    // The crash may have struck while the log was being written; then the
    // lines are given up rather than waited for.
    if (state.mutex.try_lock()) {
        // Without this test writeLineLocked could open the log for the first time, handler
        // installation included, in the middle of the crash.
        if (state.file != nullptr) {
            writeLineLocked(state, asLogMarkup(text));
        }
        closeLog(state);
        // Copied under the mutex. It stays empty when the lock was not free or no log was begun,
        // and then no log is opened on the desktop below.
        path = state.path;
        state.mutex.unlock();
    }
    appendToFile(GetLauncherPaths().writableFolder + kCrashFileName, text + "\n");
    engine::showMessageBox(text.c_str(), GetSetupText(kSetupTextCrashTitle));
    if (!path.empty()) {
        os::openWithDesktop(path);
    }
}

// Works on the first of each bracket: in "copy [a.txt] done" just "a.txt" turns grey. In "a] b [c"
// the closing one comes first, so the text is returned unchanged.
std::string SetupLogGreyBrackets(const std::string& text) {
    std::size_t open = text.find('[');
    std::size_t close = text.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return text;
    }
    return text.substr(0, open + 1) + kGreySpanOpen + text.substr(open + 1, close - open - 1) + kGreySpanClose +
           text.substr(close);
}

std::string SetupLogSystemMessage(int code) {
    std::string message = os::errorMessage(code);
    // Trailing stops, blanks and line ends go, so that the message can stand inside the suffix:
    // "Not found." becomes "Not found". A message made of nothing else gives the empty string.
    std::size_t end = message.find_last_not_of(". \r\n");
    return end == std::string::npos ? std::string() : message.substr(0, end + 1);
}
