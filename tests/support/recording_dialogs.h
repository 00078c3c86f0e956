#pragma once

// Dialogs for the game's tests: each named dialog gets a one-item layout
// whose worker records every message it receives, so that a test sees which
// dialogs were opened, refreshed or told of events.

#include "classes/client/message_box_request.h"

#include <cstdint>
#include <string>
#include <vector>

class DialogSystem;

namespace testing_support {

struct RecordedDialogMessage {
    std::string dialog; // the root item's name: the dialog's name
    std::uint32_t message = 0;
    std::intptr_t param1 = 0;
    std::intptr_t param2 = 0;
    // The text handed with the opening (the "Disconnect" reason).
    std::string text;
    // A copy of the request a message-box dialog is opened with.
    MessageBoxRequest request;
};

// Writes the layouts of `names` into `folder` (ids 1000, 2000, ... in
// order), points the search paths there, and loads them into `dialogs`.
// Restore the search paths with RestoreSearchPaths.
void InstallRecordingDialogs(DialogSystem& dialogs, const std::string& folder, const std::vector<std::string>& names);
void RestoreSearchPaths();

// Every message the recording workers received since the last clear.
std::vector<RecordedDialogMessage>& RecordedDialogMessages();
// The messages `message` that `dialog` received.
std::vector<RecordedDialogMessage> MessagesOf(const std::string& dialog, std::uint32_t message);

} // namespace testing_support
