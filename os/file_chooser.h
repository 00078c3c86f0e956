#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace os {

// A file or folder chooser of the desktop. Texts and paths are UTF-8 with
// "/".
struct FileChooserRequest {
    enum class Kind {
        Open,   // an existing file
        Save,   // a file name to write
        Folder, // an existing folder
    };
    Kind kind = Kind::Open;
    std::string initialFolder;
    std::string title;
    // Display name and patterns, several separated by ";" ("*.png;*.jpg").
    std::vector<std::pair<std::string, std::string>> filters;
    std::uint64_t ownerWindow = 0; // X11 window the chooser belongs to; 0 for none
};

// The chosen path; empty when the user cancelled or no chooser could be shown.
using FileChooserHandler = std::function<std::string(const FileChooserRequest&)>;

// The one road of every chooser: hands the request to the current handler and
// blocks until it returns. The desktop handler runs zenity when the message
// box switch allows it, a display exists and zenity is installed; otherwise
// it answers at once as cancelled.
std::string chooseFile(const FileChooserRequest& request);

// Replaces the handler so that tests can answer; an empty handler puts the
// desktop one back. Returns the previous one.
FileChooserHandler setFileChooserHandler(FileChooserHandler handler);

// Steps of the desktop handler.
std::vector<std::string> zenityFileChooserArguments(const FileChooserRequest& request);
std::string chooseWithHelper(const std::string& helperPath, const FileChooserRequest& request);

} // namespace os
