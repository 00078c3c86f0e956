#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace os {

// A modal box with one OK button. Texts are UTF-8.
struct MessageBoxRequest {
    std::string message;
    std::string title;
    std::uint64_t ownerWindow = 0; // X11 window the box belongs to; 0 for none
};

enum class MessageBoxOutcome {
    Shown,    // a desktop helper showed the box and the user has closed it
    NotShown, // no box: log-only mode, no display, no helper or the helper failed
};

using MessageBoxHandler = std::function<MessageBoxOutcome(const MessageBoxRequest&)>;

// Name of the environment switch and the value that makes every box log-only,
// so that tests and CI never wait for a click.
inline constexpr const char* kMessageBoxModeVariable = "TARNHOLD_MESSAGEBOX";
inline constexpr const char* kMessageBoxLogOnly = "log";

// The one road of every message box in the program: hands the request to the
// current handler and blocks until it returns.
MessageBoxOutcome showMessageBox(const MessageBoxRequest& request);

// Replaces the handler, so that tests can record the boxes instead of showing
// them; an empty handler puts the desktop one back. Returns the previous one.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// The desktop handler: zenity when the switch allows it, a display exists and
// zenity is installed; otherwise NotShown at once.
MessageBoxOutcome showDesktopMessageBox(const MessageBoxRequest& request);

// Steps of the desktop handler.
bool messageBoxIsLogOnly();
bool desktopDisplayAvailable();
std::vector<std::string> zenityArguments(const MessageBoxRequest& request);
// Runs a zenity-compatible helper at `helperPath` and waits for it to end.
MessageBoxOutcome showWithHelper(const std::string& helperPath, const MessageBoxRequest& request);

} // namespace os
