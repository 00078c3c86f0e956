#pragma once

#include <functional>
#include <string>

// The desktop's side of the end of a first setup: a notice to the player and
// the maker's setup-complete page. Main thread only.

// Prefix of the named mutex a notice holds while it shows, so that the same
// notice from another running copy of the program is not shown twice.
constexpr const char* kNotifyUserMutexPrefix = "Tarnhold-NotifyUser-";

// A desktop notice: notify-send when it is installed and boxes are not
// log-only, else a log line. Skipped while another notice of the same title
// is showing.
void NotifyUser(const std::string& title, const std::string& text);

// Opens the setup-complete page with the seconds the setup took and the
// installer's ".setup-data" text (percent-encoded) in its query.
void OpenSetupCompletePage(float seconds);
// The page's address for those seconds and that text.
std::string SetupCompletePageAddress(float seconds, const std::string& setupData);

// Where notices go: tests record them instead. An empty handler puts the
// desktop one back; the previous handler is returned.
using DesktopNoticeHandler = std::function<void(const std::string& title, const std::string& text)>;
DesktopNoticeHandler SetDesktopNoticeHandler(DesktopNoticeHandler handler);
