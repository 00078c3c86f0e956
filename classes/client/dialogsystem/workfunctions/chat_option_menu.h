#pragma once

// The chat option menu (dialog "ChatOption"): a long press on a run of a
// text opens it at the cursor with one entry per chat command that accepts
// the run. Its layout gives the root (worker "Menu_ChatOption") and a child
// "Prototype" whose size each entry takes; the entries are built as layout
// text each time it opens. An entry's command closes the menu and runs the
// chat command by its name; any other left press or release inside closes
// it. Main thread only.

#include <cstdint>

class DialogItem;
class DialogText;

// The Name of the quest window's description item: the search in the chat
// history also accepts runs of its texts.
inline constexpr const char* kQuestDescName = "QuestDesc";

std::int32_t Menu_ChatOption(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Fills the open "ChatOption" dialog with the chat commands that accept the
// text's run `runIndex`, centred on the cursor and kept inside the visible
// area; true when it added at least one entry.
bool OpenChatOptionMenu(DialogText* text, std::int32_t runIndex);
