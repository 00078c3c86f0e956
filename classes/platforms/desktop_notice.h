#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The desktop's side of the end of a first setup: a notice to the player and
// the maker's setup-complete page. Main thread only.

// Prefix of the named mutex a notice holds while it shows, so that the same
// notice from another running copy of the program is not shown twice.
constexpr const char* kNotifyUserMutexPrefix = "Tarnhold-NotifyUser-";
// How long the desktop keeps a notice, as the tray balloon did.
constexpr std::int32_t kNotifyUserTimeoutMs = 8000;

// The player's news while the game is not in front: the game window asks for
// attention and a desktop notification shows the title and the text for
// 8 seconds on a thread of its own; a click on it brings the window back.
// Nothing without a window, while the game is in front (once the client
// exists), for an empty title or text, or while a notice of the same title
// shows. Main thread; returns at once.
void NotifyUser(const std::string& title, const std::string& text);
// The desktop entry a notice names as the program's (the hint
// "desktop-entry"): the desktop ID of the game's "play" entry in the menu
// folder the installer makes, that is the folder's and the entry's launcher
// texts joined by "-".
std::string NotifyUserDesktopEntry();
// The named mutex of a title. The title comes from the server and the chat:
// the name carries its digest, never the text itself.
std::string NotifyUserMutexName(const std::string& title);

// The game window as notices see it. Every member has the real window's
// default (engine's window functions, and the restore and raise run on the
// main thread); tests replace them.
struct NotifyWindow {
    std::function<bool()> hasView;
    std::function<bool()> isInFront;
    std::function<bool()> isMinimised;
    std::function<void()> requestAttention;
    // A click on a notice brings the window back: restored when minimised,
    // else raised; both on the main thread, which a notice's thread hands
    // them to.
    std::function<void()> restore;
    std::function<void()> raise;
    std::function<void(std::function<void()> work)> runOnMainThread;
};
void SetNotifyWindow(NotifyWindow window);
// Whether the game's client exists (the game in front only counts then);
// the client installs it.
using NotifyClientPresence = std::function<bool()>;
void SetNotifyClientPresence(NotifyClientPresence presence);
const NotifyClientPresence& GetNotifyClientPresence();
// Notices whose thread still runs.
std::int32_t RunningNotifyUserThreads();

// Opens the data set-up page with the seconds the setup took and the
// installer's ".setup-data" text in its query (its "&" and "=" kept, as
// the other pages of the maker receive it), then brings
// the game window forward again.
void OpenDataSetupPage(float seconds);
// When the game window exists: waits a second, so that the browser opening a
// page has taken the front, then brings the window forward.
void BringGameWindowForwardAfterPause();
// The page's address for those seconds and that text.
std::string DataSetupPageAddress(float seconds, const std::string& setupData);

// Where notices go: tests record them instead (on the calling thread,
// without the notice's own thread). An empty handler puts the desktop one
// back; the previous handler is returned.
using DesktopNoticeHandler = std::function<void(const std::string& title, const std::string& text)>;
DesktopNoticeHandler SetDesktopNoticeHandler(DesktopNoticeHandler handler);
