#pragma once

#include "os/message_box.h"

#include <functional>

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
// handler and blocks until it returns. The message-box switch applies: in
// log-only mode, without a display or without zenity the answer is
// Unavailable, so the caller can tell the user was never asked.
QuestionAnswer askQuestion(const MessageBoxRequest& request);

// Replaces the handler so that tests can answer; an empty handler puts the
// desktop one back. Returns the previous one.
QuestionBoxHandler setQuestionBoxHandler(QuestionBoxHandler handler);

// Steps of the desktop handler.
std::vector<std::string> zenityQuestionArguments(const MessageBoxRequest& request);
QuestionAnswer askWithHelper(const std::string& helperPath, const MessageBoxRequest& request);

} // namespace os
