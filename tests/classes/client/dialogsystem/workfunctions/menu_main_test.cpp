/*
 * Opens the main menu from fixture layouts and checks what its work function, Menu_Main, does on
 * creation and on notices from its children. SetUp points the file utilities at the fixtures,
 * registers Menu_Main, installs stub client services and then loads the dialog list; the fixture's
 * cases open StartMenu before they touch its items. Results are read from item texts and flags,
 * from a counter that a stub raises, and from a file-level list that a substitute worker fills.
 * The last case checks the version text without a dialog.
 */
#include "classes/client/dialogsystem/workfunctions/menu_main.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "engine/platform/file_utils.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

// Kept at file level because a plain function installed as an item's Worker cannot capture the
// fixture; SetUp empties it so that one case's messages do not leak into the next.
std::vector<std::pair<std::uint32_t, std::intptr_t>> toolTipsMessages;

std::int32_t recordToolTips(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    toolTipsMessages.emplace_back(message, param1);
    // As a plain item would: the notice goes on to the parent, the menu.
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// The main menu of tests/fixtures/ui/main_menu, with texts that echo their
// key in brackets and a server address of the case's choosing.
class MainMenuTest : public testing::Test {
protected:
    void SetUp() override {
        toolTipsMessages.clear();
        // The file utilities are shared by the whole process, so the former paths are kept here
        // for TearDown to put back.
        savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths({TARNHOLD_FIXTURES_DIR "/"});
        dialogs.SetDialogsRootDir("ui/main_menu/");
        dialogs.AddWorkFunction("Menu_Main", &Menu_Main);
        DialogClientServices client;
        client.getText = [](const std::string& key) { return "[" + key + "]"; };
        // Reads the member at call time, so a case can change the address between two openings.
        client.getServerAddress = [this] { return serverAddress; };
        client.switchOffLoadingBackground = [this] { ++backgroundSwitchedOff; };
        dialogs.SetClientServices(client);
        tinyxml2::XMLDocument group;
        ASSERT_EQ(group.LoadFile(TARNHOLD_FIXTURES_DIR "/ui/main_menu/dialogs.xml"), tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(group.FirstChildElement("DialogsInfo"), 0);
    }
    void TearDown() override {
        // Closed here, not left to the destructor: members declared after dialogs are destroyed
        // before it, and the service callbacks reach them through this.
        dialogs.CloseAllDialogs();
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    DialogItem* root() { return dialogs.GetDialogInfo("StartMenu")->rootItem; }
    DialogItem* child(const char* name) { return root()->FindChild(name); }

    DialogSystem dialogs;
    std::string serverAddress;
    std::int32_t backgroundSwitchedOff = 0;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(MainMenuTest, TheVersionLineNamesATestServerByItsPort) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"game.tarnhold.example", "[version] \\c<200 200 200><4.00.10>\\b"},
        {"127.0.0.1:60000", "[test_mode] \\c<200 200 200><4.00.10>\\b"},
        {"", "[version] \\c<200 200 200><4.00.10>\\b"},
    };
    for (const auto& [address, line] : cases) {
        serverAddress = address;
        ASSERT_TRUE(dialogs.OpenDialog("StartMenu"));
        EXPECT_EQ(child("Version")->AsText()->GetText(), line) << address;
        dialogs.CloseDialog("StartMenu");
    }
}

TEST_F(MainMenuTest, CreateHidesTheUpdateNoticeAndEndsTheLoadingBackground) {
    ASSERT_TRUE(dialogs.OpenDialog("StartMenu"));
    EXPECT_TRUE(child("NeedUpdate")->HasFlag(DialogItemFlag::Suspended));
    EXPECT_FALSE(child("Info")->HasFlag(DialogItemFlag::Suspended));
    EXPECT_EQ(backgroundSwitchedOff, 1);
    // No sounds are configured: no music was started, so none is kept.
    EXPECT_LE(root()->UserData, 0);
}

TEST_F(MainMenuTest, OnlyTheMouseEnteringOrLeavingAChildReachesTheToolTips) {
    ASSERT_TRUE(dialogs.OpenDialog("StartMenu"));
    // Swapped in after opening, so messages sent while the dialog was being created are not
    // recorded.
    child("ToolTips")->Worker = &recordToolTips;
    const std::int32_t id = child("Info")->Id;
    // For ChildNotify, param1 carries the child's own message and param2 the child's id.
    Menu_Main(root(), DialogMessage::ChildNotify, DialogMessage::MouseEnter, id);
    Menu_Main(root(), DialogMessage::ChildNotify, DialogMessage::ButtonClicked, id);
    Menu_Main(root(), DialogMessage::ChildNotify, DialogMessage::MouseLeave, id);
    const std::vector<std::pair<std::uint32_t, std::intptr_t>> expected = {
        {DialogMessage::ChildNotify, DialogMessage::MouseEnter},
        {DialogMessage::ChildNotify, DialogMessage::MouseLeave}};
    EXPECT_EQ(toolTipsMessages, expected);
    EXPECT_EQ(Menu_Main(root(), DialogMessage::ToolTipsRequest, 0, id), 0);
}

TEST(MainMenuVersionTextTest, TheVersionIsWrittenAsMajorAndTwoDigitParts) {
    EXPECT_EQ(MainMenuVersionText("v"), "v \\c<200 200 200><4.00.10>\\b");
}

} // namespace
