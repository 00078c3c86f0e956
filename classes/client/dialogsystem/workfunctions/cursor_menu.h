#pragma once

// The menus built at the cursor from a list of commands (the chat option
// menu, a robot's context menu): one button per command, each the size of
// the layout's invisible "Prototype" item and 2 units below the one before,
// inside an item "DynamicMenu" under the dialog's root. The menu is centred
// on the cursor, lifted onto an entry when the count is even, and kept
// inside the visible area. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class DialogItem;
class DialogSystem;

struct CursorMenuEntry {
    std::string name;  // what the entry's command runs
    std::string title; // what the entry shows
};

// How the entries look and what they run: the button style, and the
// command text with one "%s" for the entry's name.
struct CursorMenuKind {
    const char* style;
    const char* commandFormat;
};

// Builds the entries under `root` and places the menu; answers the number
// of entries. A missing prototype makes the entries zero-sized.
std::int32_t BuildCursorMenu(DialogSystem& system, DialogItem& root, const DialogItem* prototype,
                             const std::vector<CursorMenuEntry>& entries, const CursorMenuKind& kind);
