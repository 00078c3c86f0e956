#include "os/question_box.h"

#include "os/process.h"

#include <mutex>
#include <utility>

namespace os {

namespace {

// zenity --question ends with 0 for Yes, 1 for No or a closed box.
constexpr int kHelperAnsweredYes = 0;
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

QuestionBoxHandler currentHandler() {
    HandlerSlot& slot = handlerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.handler;
}

QuestionAnswer askOnDesktop(const MessageBoxRequest& request) {
    if (messageBoxIsLogOnly() || !desktopDisplayAvailable()) {
        return QuestionAnswer::Unavailable;
    }
    std::string helper = findExecutable("zenity");
    return helper.empty() ? QuestionAnswer::Unavailable : askWithHelper(helper, request);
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

QuestionAnswer askWithHelper(const std::string& helperPath, const MessageBoxRequest& request) {
    int status = spawnAndWait(helperPath, zenityQuestionArguments(request), ChildOutput::Discard);
    if (status == kHelperNotStarted) {
        return QuestionAnswer::Unavailable;
    }
    return status == kHelperAnsweredYes ? QuestionAnswer::Yes : QuestionAnswer::No;
}

} // namespace os
