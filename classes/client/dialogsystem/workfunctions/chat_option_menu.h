#pragma once

#include <cstdint>

class DialogText;

// Fills the open "ChatOption" dialog with the chat commands that accept the
// text's run `runIndex`; true when it added at least one entry. Until the
// chat commands are there, it adds none.
bool OpenChatOptionMenu(DialogText* text, std::int32_t runIndex);
