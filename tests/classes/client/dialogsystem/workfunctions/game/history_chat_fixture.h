/*
 * Starts a client on the sample layouts and points its chat history at a folder inside the test's
 * temporary directory. The history's clock is replaced by a counter, so message times come out the
 * same in each run. Helpers look items up by path and turn the list's rows back into messages
 * through the history. Tests add messages, open the window, then read or select rows; the teardown
 * closes the dialogs before it empties the history.
 */
#pragma once

// The chat history window's fixture: a client with the sample layouts and a
// chat history of its own.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_history_chat.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace history_chat_testing {

// The year is stored as an offset from kBaseYear, and the other parts are narrowed to bytes
// without a range check.
inline ChatTime At(std::int32_t day, std::int32_t hour, std::int32_t minute, std::int32_t second) {
    ChatTime time;
    time.year = 2020 - ChatTime::kBaseYear;
    time.month = 1;
    time.day = static_cast<std::uint8_t>(day);
    time.hour = static_cast<std::uint8_t>(hour);
    time.minute = static_cast<std::uint8_t>(minute);
    time.second = static_cast<std::uint8_t>(second);
    return time;
}

// The window on the sample layouts with a client whose interface keeps its
// chat history in the test's folder; the clock gives each message the next
// second of 5 January 2020.
class MenuHistoryChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start fills in client, so a failure here must end SetUp before history() dereferences
        // the pointer.
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {temp.path() + "/", TARNHOLD_DATA_DIR "/game/"}));
        history().SetFolder(temp.path() + "/chat");
        // Each reading advances the counter and nothing carries into the minutes: the first gives
        // 12:00:00, the second 12:00:01, and a sixty-first would give second 60.
        history().clock = [this] { return At(5, 12, 0, seconds++); };
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp failed, when client may still be null.
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
            client->dialogSystem->RemoveDeletedItems();
            history().Clear();
        }
        layout.Finish(client);
    }

    ChatHistory& history() { return client->GetInterface().chatHistory; }
    DialogSystem& dialogs() { return *client->dialogSystem; }
    DialogItem* Find(const std::string& path) { return dialogs().FindItemByPath(path); }
    DialogButton* Button(const std::string& path) {
        DialogItem* item = Find(path);
        return item != nullptr ? item->AsButton() : nullptr;
    }
    DialogButton* Channel(std::int32_t channel) {
        return Button("HistoryChat::FlagsChannel::Ch" + std::to_string(channel));
    }
    // Call this only while the HistoryChat window is open, because the found item is dereferenced
    // at once.
    DialogList& List() { return *static_cast<DialogList*>(Find("HistoryChat::MessageList")); }
    void Click(DialogButton* button) {
        // A fatal assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(button, nullptr);
        button->Click(false);
    }
    // The texts of the list's message rows (date rows left out).
    std::vector<std::string> Listed() {
        std::vector<std::string> texts;
        for (const DialogList::Row& row : List().GetRows()) {
            if (const ChatHistoryMessage* message = history().GetListedMessage(row.Data)) {
                texts.push_back(message->text);
            }
        }
        return texts;
    }
    // Selects the row of a listed message.
    void SelectRowOf(const std::string& text) {
        const std::vector<DialogList::Row>& rows = List().GetRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ChatHistoryMessage* message = history().GetListedMessage(rows[i].Data);
            if (message != nullptr && message->text == text) {
                // The index counts date rows too, as it is the row's place in the whole list. With
                // equal texts the first row wins.
                List().SetSelected(static_cast<std::int32_t>(i));
                return;
            }
        }
        ADD_FAILURE() << "no row of " << text;
    }
    void AddMessages() {
        history().Append(2, "general one");
        history().Append(4, "private one");
        history().Append(9, "system one");
    }

    // Members are destroyed in reverse order, so the folder outlives the layout helper that uses
    // it.
    testing_support::TempDir temp;
    client_testing::SampleLayoutClient layout;
    Client* client = nullptr;
    std::int32_t seconds = 0;
};

} // namespace history_chat_testing
