/*
 * Answers a chooser request through a replaceable handler or, when the slot holds none, through
 * zenity. The slot is one process-wide object guarded by a mutex, and the handler is copied out
 * before it is called, so the lock is not held while a chooser is open. On the desktop path the
 * request becomes command-line arguments, and the helper's exit status decides whether its output
 * counts as a path.
 */
#include "os/file_chooser.h"

#include "os/message_box.h"
#include "os/process.h"
#include "os/process_output.h"

#include <mutex>

namespace os {

namespace {

constexpr int kHelperChose = 0;

struct HandlerSlot {
    std::mutex mutex;
    FileChooserHandler handler;
};

HandlerSlot& handlerSlot() {
    static HandlerSlot slot;
    return slot;
}

FileChooserHandler currentHandler() {
    HandlerSlot& slot = handlerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.handler;
}

std::string chooseOnDesktop(const FileChooserRequest& request) {
    if (messageBoxIsLogOnly() || !desktopDisplayAvailable()) {
        return {};
    }
    std::string helper = findExecutable("zenity");
    return helper.empty() ? std::string() : chooseWithHelper(helper, request);
}

// zenity separates the patterns of one filter with blanks.
std::string filterArgument(const std::pair<std::string, std::string>& filter) {
    std::string patterns = filter.second;
    for (char& c : patterns) {
        if (c == ';') {
            c = ' ';
        }
    }
    // The filter {"Images", "*.png;*.jpg"} becomes "--file-filter=Images | *.png *.jpg".
    return "--file-filter=" + filter.first + " | " + patterns;
}

} // namespace

std::string chooseFile(const FileChooserRequest& request) {
    FileChooserHandler handler = currentHandler();
    return handler ? handler(request) : chooseOnDesktop(request);
}

FileChooserHandler setFileChooserHandler(FileChooserHandler handler) {
    HandlerSlot& slot = handlerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // After the swap the parameter holds the previous handler, which goes back to the caller so
    // that it can be reinstalled later.
    std::swap(slot.handler, handler);
    return handler;
}

std::vector<std::string> zenityFileChooserArguments(const FileChooserRequest& request) {
    std::vector<std::string> arguments{"zenity", "--file-selection", "--title=" + request.title};
    if (request.kind == FileChooserRequest::Kind::Save) {
        arguments.push_back("--save");
    }
    if (request.kind == FileChooserRequest::Kind::Folder) {
        arguments.push_back("--directory");
    }
    if (!request.initialFolder.empty()) {
        // A final "/" makes zenity open the folder rather than select it.
        std::string folder = request.initialFolder;
        // back() needs a non-empty string, which the check above ensures. "/home/a" becomes
        // "/home/a/", while "/" stays as it is.
        arguments.push_back("--filename=" + (folder.back() == '/' ? folder : folder + "/"));
    }
    for (const auto& filter : request.filters) {
        arguments.push_back(filterArgument(filter));
    }
    if (request.ownerWindow != 0) {
        arguments.push_back("--modal");
        arguments.push_back("--attach=" + std::to_string(request.ownerWindow));
    }
    return arguments;
}

std::string chooseWithHelper(const std::string& helperPath, const FileChooserRequest& request) {
    std::string output;
    if (spawnAndCapture(helperPath, zenityFileChooserArguments(request), &output) != kHelperChose) {
        return {};
    }
    // Drops just the one line end that closes the output; a newline before it would belong to the
    // file name.
    if (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

} // namespace os
