/*
 * Puts a Yes/No question to the user and blocks until there is an answer or no way to ask is left.
 * askQuestion copies the installed handler out of a mutex-guarded slot and calls it, or runs the
 * desktop chain when the slot is empty. In that chain Unavailable means "try the next way", and a
 * Yes or No ends it. The helper programs answer by exit status, the X window by its events and the
 * terminal by a typed line.
 */
#include "os/question_box.h"

#include "os/process.h"
#include "os/question_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace os {

namespace {

// zenity --question ends with 0 for Yes, 1 for No or a closed box.
constexpr int kHelperAnsweredYes = 0;
constexpr int kHelperAnsweredNo = 1;
constexpr const char* kTerminalPrompt = "[y/N] ";
// A longer answer line is read no further: it is no "yes".
constexpr std::size_t kMaxAnswerBytes = 256;
// spawnAndWait's status for a helper that could not be started or was
// killed: no answer was given.
constexpr int kHelperNotStarted = -1;

struct HandlerSlot {
    std::mutex mutex;
    QuestionBoxHandler handler;
};

HandlerSlot& handlerSlot() {
    static HandlerSlot slot;
    return slot;
}

// Returns a copy so that the lock is gone before the handler runs: a question may block for long,
// and a handler that calls setQuestionBoxHandler would otherwise lock the same mutex twice.
QuestionBoxHandler currentHandler() {
    HandlerSlot& slot = handlerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.handler;
}

bool xDisplaySet() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

// Each way in turn until one could ask.
QuestionAnswer askOnDesktop(const MessageBoxRequest& request) {
    // Comes first, so log-only mode skips the terminal as well as the boxes.
    if (messageBoxIsLogOnly()) {
        return QuestionAnswer::Unavailable;
    }
    QuestionAnswer answer = QuestionAnswer::Unavailable;
    if (desktopDisplayAvailable()) {
        if (std::string zenity = findExecutable("zenity"); !zenity.empty()) {
            answer = askWithHelper(zenity, request);
        }
        // The answer is still open here only when zenity is absent or did not start, since
        // askWithHelper turns the other statuses into Yes or No.
        if (std::string kdialog = findExecutable("kdialog");
            answer == QuestionAnswer::Unavailable && !kdialog.empty()) {
            answer = askWithKdialog(kdialog, request);
        }
    }
    if (answer == QuestionAnswer::Unavailable && xDisplaySet()) {
        answer = askInQuestionWindow(request);
    }
    if (answer == QuestionAnswer::Unavailable) {
        answer = askOnControllingTerminal(request);
    }
    return answer;
}

// "<", "&" and ">" as character references, line breaks as breaks.
std::string richTextOf(const std::string& text) {
    std::string out = "<qt>";
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\n':
            out += "<br/>";
            break;
        default:
            out += c;
        }
    }
    return out + "</qt>";
}

// Bytes from 0x80 up stay, because UTF-8 characters are made of them. The sequence ESC "[2J" comes
// out as the text "?[2J".
std::string terminalText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
            c = '?';
        }
    }
    return out;
}

// write may take only a part: after 10 of 25 bytes the next turn starts at byte 10 with 15 left.
// An interrupted call is repeated; another error, or a write of nothing, gives up.
bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t wrote = write(fd, text.data() + written, text.size() - written);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Trailing blanks and carriage returns go first, then leading blanks: " YES \r" becomes "yes". A
// line of blanks ends up empty and is no yes.
bool isYes(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
    }
    line.erase(0, line.find_first_not_of(" \t"));
    for (char& c : line) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return line == "y" || line == "yes";
}

} // namespace

QuestionAnswer askQuestion(const MessageBoxRequest& request) {
    QuestionBoxHandler handler = currentHandler();
    return handler ? handler(request) : askOnDesktop(request);
}

QuestionBoxHandler setQuestionBoxHandler(QuestionBoxHandler handler) {
    HandlerSlot& slot = handlerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return std::exchange(slot.handler, std::move(handler));
}

// The first element is the program's own name, as argv expects. With --no-markup the message is
// shown literally, so it needs no escaping like that of richTextOf.
std::vector<std::string> zenityQuestionArguments(const MessageBoxRequest& request) {
    // As with the message box, "--name=value" keeps a text that starts with
    // "-" from being read as an option.
    std::vector<std::string> arguments{"zenity", "--question", "--no-markup", "--title=" + request.title,
                                       "--text=" + request.message};
    if (request.ownerWindow != 0) {
        arguments.push_back("--modal");
        arguments.push_back("--attach=" + std::to_string(request.ownerWindow));
    }
    return arguments;
}

std::vector<std::string> kdialogQuestionArguments(const MessageBoxRequest& request) {
    std::vector<std::string> arguments{"kdialog", "--title=" + request.title,
                                       "--warningyesno=" + richTextOf(request.message)};
    if (request.ownerWindow != 0) {
        arguments.push_back("--attach=" + std::to_string(request.ownerWindow));
    }
    return arguments;
}

QuestionAnswer askWithKdialog(const std::string& helperPath, const MessageBoxRequest& request) {
    // kdialog ends with 0 for Yes and 1 for No; anything else (it could not
    // reach the display) asked nobody.
    int status = spawnAndWait(helperPath, kdialogQuestionArguments(request), ChildOutput::Discard);
    if (status == kHelperAnsweredYes) {
        return QuestionAnswer::Yes;
    }
    return status == kHelperAnsweredNo ? QuestionAnswer::No : QuestionAnswer::Unavailable;
}

QuestionAnswer askOnTerminal(int input, int output, const MessageBoxRequest& request) {
    const std::string question =
        "\n" + terminalText(request.title) + "\n" + terminalText(request.message) + "\n" + kTerminalPrompt;
    if (!writeAll(output, question)) {
        return QuestionAnswer::Unavailable;
    }
    std::string line;
    // Reads one byte at a time, so that nothing after the line break is taken from the input.
    while (line.size() < kMaxAnswerBytes) {
        char c = 0;
        ssize_t got = read(input, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return QuestionAnswer::Unavailable;
        }
        // The end of input closes the line as a line break does: "y" without a break still counts.
        if (got == 0 || c == '\n') {
            break;
        }
        line += c;
    }
    return isYes(line) ? QuestionAnswer::Yes : QuestionAnswer::No;
}

QuestionAnswer askOnControllingTerminal(const MessageBoxRequest& request) {
    // /dev/tty reaches the terminal even when standard input or output is redirected. O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        return QuestionAnswer::Unavailable;
    }
    QuestionAnswer answer = askOnTerminal(terminal, terminal, request);
    close(terminal);
    return answer;
}

// Only kHelperNotStarted counts as not asked, and every other status but 0 is No. askWithKdialog
// differs: there only 1 is No.
QuestionAnswer askWithHelper(const std::string& helperPath, const MessageBoxRequest& request) {
    int status = spawnAndWait(helperPath, zenityQuestionArguments(request), ChildOutput::Discard);
    if (status == kHelperNotStarted) {
        return QuestionAnswer::Unavailable;
    }
    return status == kHelperAnsweredYes ? QuestionAnswer::Yes : QuestionAnswer::No;
}

} // namespace os
