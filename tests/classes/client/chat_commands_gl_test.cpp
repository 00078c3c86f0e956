// The chat commands read the runs a chat text is laid out in: a sender's
// coloured name, the "> " after it and the message are runs of their own,
// and only the game screen's chat text counts as the chat.

#include "classes/client/chat_commands.h"

#include "classes/client/commands_manager.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kChatTextId = 2100;

std::vector<std::string> Names(const std::vector<ChatCommandEntry>& entries) {
    std::vector<std::string> names;
    for (const ChatCommandEntry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

class ChatCommandsGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(800, 600);
        CommandsManager::RegisterCommands();
        dialogs = std::make_unique<FontDialogs>();
        ASSERT_TRUE(dialogs->UseDejaVuSans()) << "fonts-dejavu-core is needed";
        dialogs->SetWindowSize(800.0f, 600.0f);
        auto* item = static_cast<DialogText*>(dialogs->GetNewItem(DialogClass::Text));
        item->Id = kChatTextId;
        item->X = 10;
        item->Y = 400;
        item->W = 400;
        item->H = 100;
        item->Font = 0;
        item->Size = 14;
        dialogs->RegisterItem(item, 0, 0, false);
        text = item;
    }
    void TearDown() override {
        if (dialogs != nullptr) {
            dialogs->GetGameMenuData().data.chatDisplayId = 0;
            dialogs->CloseAllDialogs();
        }
        dialogs.reset();
        FrameGlTest::TearDown();
    }

    std::unique_ptr<FontDialogs> dialogs;
    DialogText* text = nullptr;
};

TEST_F(ChatCommandsGlTest, EachRunOfAChatLineOffersItsOwnCommands) {
    text->SetText("\\c<255 200 0>Bob\\b\\c<128 128 128>> \\b\\c<255 255 255>/calc 5 + 6\\b");
    text->RebuildText(true);
    std::string run;
    ASSERT_TRUE(text->GetRenderCache().GetLineText(run, 1));
    ASSERT_EQ(run, "> ");

    dialogs->GetGameMenuData().data.chatDisplayId = kChatTextId;
    EXPECT_EQ(Names(AcceptingChatCommands(*text, 0)),
              (std::vector<std::string>{"chat_nick_enter_text_field", "chat_reply", "chat_private_message",
                                        "chat_search_in_history"}));
    EXPECT_EQ(
        Names(AcceptingChatCommands(*text, 2)),
        (std::vector<std::string>{"chat_copy", "chat_enter_text_field", "chat_execute", "chat_search_in_history"}));
    EXPECT_TRUE(AcceptingChatCommands(*text, 3).empty());
    // The titles are the localised texts of the commands' keys.
    EXPECT_EQ(AcceptingChatCommands(*text, 0).front().title, "command_chat_nick_enter_text_field");

    // The same line in any other text is no chat line.
    dialogs->GetGameMenuData().data.chatDisplayId = 0;
    EXPECT_TRUE(AcceptingChatCommands(*text, 0).empty());
    EXPECT_TRUE(AcceptingChatCommands(*text, 2).empty());
}

} // namespace
