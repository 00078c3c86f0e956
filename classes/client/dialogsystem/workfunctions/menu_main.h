#pragma once

#include <cstdint>
#include <string>

class DialogItem;

// The main menu shown after start-up: the version line (grey, after the
// localized "version", or "test_mode" against a test server), the menu
// music while it is open, and the tooltips of its children.
std::int32_t Menu_Main(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Keeps the root, its dialog system and the children "ToolTips", "Version"
// and "Info"; hides a child "NeedUpdate".
void MainMenuFindItems(DialogItem* root);

// The version line's text: `label` and the program's version in grey.
std::string MainMenuVersionText(const std::string& label);
