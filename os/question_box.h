#pragma once

#include "os/message_box.h"

#include <functional>
#include <string>
#include <vector>

namespace os {

// A modal warning with the buttons Yes and No. Texts are UTF-8.
// Nothing is done without a Yes.
enum class QuestionAnswer {
    Yes,
    No,          // No or closed
    Unavailable, // no box could be shown: log-only mode, no display, no helper
};

using QuestionBoxHandler = std::function<QuestionAnswer(const MessageBoxRequest&)>;

// The one road of every Yes/No question: hands the request to the current
// handler and blocks until it returns. The desktop handler asks through the
// first way that exists: zenity, then kdialog (both on a display), then a
// plain X window of our own (on an X display), then the terminal the program
// runs in (when it has one). In log-only mode, or when none of these can ask,
// the answer is Unavailable, so the caller can tell the user was never asked.
QuestionAnswer askQuestion(const MessageBoxRequest& request);

// Replaces the handler so that tests can answer; an empty handler puts the
// desktop one back. Returns the previous one.
QuestionBoxHandler setQuestionBoxHandler(QuestionBoxHandler handler);

// Steps of the desktop handler.
std::vector<std::string> zenityQuestionArguments(const MessageBoxRequest& request);
QuestionAnswer askWithHelper(const std::string& helperPath, const MessageBoxRequest& request);
// kdialog reads its text as rich text when it looks like some: the text goes
// escaped, so that it shows as it is.
std::vector<std::string> kdialogQuestionArguments(const MessageBoxRequest& request);
QuestionAnswer askWithKdialog(const std::string& helperPath, const MessageBoxRequest& request);
// The question as lines on `output` and the answer as one line from
// `input`: "y" or "yes" in any case is Yes, anything else (an empty line, the
// end of input) No; Unavailable when it cannot be written or read. Control
// characters of the texts are shown as "?", so they cannot steer the
// terminal.
QuestionAnswer askOnTerminal(int input, int output, const MessageBoxRequest& request);
// askOnTerminal on the process's controlling terminal; Unavailable without one.
QuestionAnswer askOnControllingTerminal(const MessageBoxRequest& request);

} // namespace os
