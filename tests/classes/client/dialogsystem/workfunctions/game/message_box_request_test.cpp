// The message box's choice of dialog: by kind, and for notices and
// questions by the height the text lays out to in the dialogs' room, with
// the sample interface's fonts. The dialogs are recording stand-ins.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/message_box_request.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kDialogs = {"NotifyMsgSmall",   "NotifyMsgMiddle",   "NotifyMsgBig",
                                           "QuestionMsgSmall", "QuestionMsgMiddle", "QuestionMsgBig",
                                           "NotifyLeftMsgBig"};

class MessageBoxRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both files and savedPaths are set before the assertion below can end SetUp, since
        // TearDown runs even then and needs them.
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({TARNHOLD_DATA_DIR "/game/"});
        ASSERT_TRUE(client_testing::LoadLayoutsOnWorker(client));
        testing_support::InstallRecordingDialogs(dialogs, temp.path(), kDialogs);
    }
    void TearDown() override {
        dialogs.CloseAllDialogs();
        dialogs.RemoveDeletedItems();
        testing_support::RestoreSearchPaths();
        // Set last, so the paths saved in SetUp are the ones left in force for later tests.
        files->setSearchPaths(savedPaths);
    }

    // The dialogs opened by one request, with the text each was given.
    std::vector<std::string> Opened(const MessageBoxRequest& request) {
        // The record outlives a single request, so without this an earlier request's dialogs would
        // be counted again.
        testing_support::RecordedDialogMessages().clear();
        MessageBoxRequest::Show(dialogs, request);
        std::vector<std::string> opened;
        for (const auto& record : testing_support::RecordedDialogMessages()) {
            if (record.message == DialogMessage::Create) {
                // A mismatch here doesn't stop the loop, so the dialogs are still closed below.
                EXPECT_EQ(record.request.text, request.text) << record.dialog;
                opened.push_back(record.dialog);
            }
        }
        dialogs.CloseAllDialogs();
        dialogs.RemoveDeletedItems();
        return opened;
    }

    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    testing_support::TempDir temp;
    Client client;
    // Bound through client, so it must stay declared after it: members are initialised in
    // declaration order.
    DialogSystem& dialogs = *client.dialogSystem;
};

// (The choice by height needs laid-out text: the GL test of the game
// screen makes it.)
TEST_F(MessageBoxRequestTest, EachKindOpensItsDialogWithTheRequest) {
    const struct {
        std::int32_t kind;
        const char* dialog;
    } cases[] = {
        {MessageBoxRequest::kNotice, "NotifyMsgSmall"},
        {MessageBoxRequest::kQuestion, "QuestionMsgSmall"},
        {MessageBoxRequest::kLeftAlignedNotice, "NotifyLeftMsgBig"},
    };
    for (const auto& c : cases) {
        MessageBoxRequest request;
        request.kind = c.kind;
        request.text = "one line";
        // Comparing the whole list also fails if a second dialog opens beside the expected one.
        EXPECT_EQ(Opened(request), std::vector<std::string>{c.dialog}) << c.kind;
    }
}

TEST_F(MessageBoxRequestTest, OtherKindsOpenNothing) {
    for (const std::int32_t kind : {2, 5, -1}) {
        MessageBoxRequest request;
        request.kind = kind;
        request.text = "hello";
        EXPECT_TRUE(Opened(request).empty()) << kind;
    }
}

TEST_F(MessageBoxRequestTest, ANamedPanelIsBuiltAnewFromTheText) {
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::kNamedDialog;
    request.dialogName = "Offer";
    request.text = R"(<Item Name="First"/>)";
    MessageBoxRequest::Show(dialogs, request);
    DialogItem* panel = dialogs.GetInfoPanelRoot()->FindChild("Offer");
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->FindChild("First"), nullptr);

    request.text = R"(<Item Name="Second"/>)";
    MessageBoxRequest::Show(dialogs, request);
    // Clears out items marked as deleted before the lookup, so that FindChild can't meet the first
    // panel.
    dialogs.RemoveDeletedItems();
    panel = dialogs.GetInfoPanelRoot()->FindChild("Offer");
    ASSERT_NE(panel, nullptr);
    // First must be gone as well as Second present, which tells a rebuilt panel from one that was
    // added to.
    EXPECT_EQ(panel->FindChild("First"), nullptr);
    EXPECT_NE(panel->FindChild("Second"), nullptr);

    // Without a name nothing is built.
    request.dialogName.clear();
    // The text still holds the Second layout, so only the empty name can keep a panel from being
    // built.
    MessageBoxRequest::Show(dialogs, request);
    EXPECT_EQ(dialogs.GetInfoPanelRoot()->FindChild(""), nullptr);
}

} // namespace
