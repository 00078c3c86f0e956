/*
 * Checks how the menu data objects of the dialog system are created, published and destroyed, and
 * how the game menu loads its animations. Creating the objects fills both a MenuChild and the
 * process-wide instance pointers, and the first tests compare the two lists position by position,
 * then see them cleared. The later tests load the Game dialog from fixture files and follow Load:
 * its callback is registered first, then the frames are read, and a second call leaves everything
 * as it is. Because the instance pointers and the file search paths are shared by the process, the
 * tests take care of what is left behind.
 */
#include "classes/client/dialogsystem/workfunctions/menu_data.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "engine/platform/file_utils.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <set>
#include <string>
#include <vector>

namespace {

using DlgWrk::MenuDataChatOptionMain;
using DlgWrk::MenuDataColorMain;
using DlgWrk::MenuDataCraftMain;
using DlgWrk::MenuDataEntityOptionMain;
using DlgWrk::MenuDataGameMain;
using DlgWrk::MenuDataGetQuestMain;
using DlgWrk::MenuDataHistoryChatMain;
using DlgWrk::MenuDataInvCargoMain;
using DlgWrk::MenuDataInvContainerMain;
using DlgWrk::MenuDataInvInstMain;
using DlgWrk::MenuDataLocationMain;
using DlgWrk::MenuDataLogin;
using DlgWrk::MenuDataParamsHeroMain;
using DlgWrk::MenuDataParamsRobotMain;
using DlgWrk::MenuDataPollMain;
using DlgWrk::MenuDataPremiumAccountMain;
using DlgWrk::MenuDataQuestsMain;
using DlgWrk::MenuDataRepairMain;
using DlgWrk::MenuDataResearchMain;
using DlgWrk::MenuDataRestoreMain;
using DlgWrk::MenuDataUpgradeRobotMain;

// The process-wide pointers of the nineteen singletons, in their order of
// creation.
std::vector<const void*> singletonPointers() {
    return {
        MenuDataParamsRobotMain::instance,  MenuDataParamsHeroMain::instance,     MenuDataQuestsMain::instance,
        MenuDataGetQuestMain::instance,     MenuDataCraftMain::instance,          MenuDataResearchMain::instance,
        MenuDataColorMain::instance,        MenuDataLocationMain::instance,       MenuDataHistoryChatMain::instance,
        MenuDataInvContainerMain::instance, MenuDataInvCargoMain::instance,       MenuDataInvInstMain::instance,
        MenuDataRepairMain::instance,       MenuDataRestoreMain::instance,        MenuDataUpgradeRobotMain::instance,
        MenuDataPollMain::instance,         MenuDataPremiumAccountMain::instance, MenuDataEntityOptionMain::instance,
        MenuDataChatOptionMain::instance};
}

// Has to list the members in the same order as singletonPointers, because the tests compare the
// two vectors element by element. A new menu object needs a line at the same position in both.
std::vector<const void*> childPointers(const MenuDataGameMain::MenuChild& child) {
    return {child.paramsRobot, child.paramsHero,     child.quests,       child.getQuest,    child.craft,
            child.research,    child.color,          child.location,     child.historyChat, child.invContainer,
            child.invCargo,    child.invInst,        child.repair,       child.restore,     child.upgradeRobot,
            child.poll,        child.premiumAccount, child.entityOption, child.chatOption};
}

TEST(MenuDataTest, TheDialogSystemMakesEverySingletonAndItsDestructionClearsEveryPointer) {
    {
        DialogSystem dialogs;
        const std::vector<const void*> made = singletonPointers();
        EXPECT_EQ(made, childPointers(dialogs.GetGameMenuData().menuChild));
        // A set drops duplicates, so equal sizes prove that no two pointers share an object. Null
        // could still be one of them, which the count below rules out.
        EXPECT_EQ(std::set<const void*>(made.begin(), made.end()).size(), made.size());
        EXPECT_EQ(std::count(made.begin(), made.end(), nullptr), 0);
        EXPECT_EQ(dialogs.GetGameMenuData().dialogSystem, &dialogs);
        EXPECT_EQ(MenuDataLogin::instance, &dialogs.GetLoginMenuData().data);
        EXPECT_EQ(MenuDataLogin::instance->dialogSystem, &dialogs);
    }
    EXPECT_EQ(singletonPointers(), std::vector<const void*>(19, nullptr));
    EXPECT_EQ(MenuDataLogin::instance, nullptr);
}

TEST(MenuDataTest, DestroyObjectsMenuClearsThePointersAndASecondCallChangesNothing) {
    // Used without a dialog system, so creation and destruction can be called directly and the
    // state looked at between them.
    MenuDataGameMain::MenuChild child;
    child.CreateObjectsMenu();
    EXPECT_EQ(singletonPointers(), childPointers(child));
    child.DestroyObjectsMenu();
    EXPECT_EQ(singletonPointers(), std::vector<const void*>(19, nullptr));
    EXPECT_EQ(childPointers(child), std::vector<const void*>(19, nullptr));
    // The members are already null here, so the second call must cope with having nothing left to
    // destroy.
    child.DestroyObjectsMenu();
    EXPECT_EQ(singletonPointers(), std::vector<const void*>(19, nullptr));
}

TEST(MenuDataTest, TheBaseLoadOnlySetsTheFlag) {
    DialogSystem dialogs;
    // A separate object, not the one behind the singleton, so its flag starts out false whatever
    // the dialog system has loaded.
    MenuDataCraftMain::Data data;
    EXPECT_FALSE(data.loaded);
    EXPECT_TRUE(data.Load(dialogs));
    EXPECT_TRUE(data.loaded);
}

// --- the game data

std::vector<std::string> started;

void recordStart(const std::string& first, const void* second) {
    // The second argument is untyped and is a MenuAnimationStart only for this event, so the name
    // has to be checked before the cast. The frame name is copied into the list above, which SetUp
    // empties for each test.
    if (first == "StartFrame") {
        started.push_back(*static_cast<const MenuAnimationStart*>(second)->frameName);
    }
}

// A dialog system that knows the Game dialog of tests/fixtures/ui/menu_data.
class GameDataTest : public testing::Test {
protected:
    void SetUp() override {
        started.clear();
        // The file utilities are shared by the process: their paths are saved before being
        // replaced, and TearDown puts them back.
        savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths({TARNHOLD_FIXTURES_DIR "/"});
        dialogs.SetDialogsRootDir("ui/menu_data/");
        tinyxml2::XMLDocument group;
        ASSERT_EQ(group.LoadFile(TARNHOLD_FIXTURES_DIR "/ui/menu_data/dialogs.xml"), tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(group.FirstChildElement("DialogsInfo"), 0);
    }
    void TearDown() override { engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths); }

    DialogSystem dialogs;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(GameDataTest, LoadReadsEachAnimationFromItsElementAndStartsOnChannelTwo) {
    MenuDataGameMain::Data& data = dialogs.GetGameMenuData().data;
    // Must be set before Load, which hands it on to the animations; the started frame below is
    // recorded only because of that.
    data.gameAnimationCallback = &recordStart;
    ASSERT_TRUE(data.Load(dialogs));
    EXPECT_TRUE(data.loaded);
    EXPECT_EQ(data.chatChannel, 2);
    EXPECT_EQ(data.commands.GetFrameCount(), 2u);
    EXPECT_EQ(data.commands.DeltaXPosInit, -40);
    EXPECT_EQ(data.action.GetFrameCount(), 1u);
    for (const MenuAnimation& zone : data.zones) {
        EXPECT_EQ(zone.GetFrameCount(), 2u);
    }
    for (const MenuAnimation& info : data.infos) {
        EXPECT_EQ(info.GetFrameCount(), 3u);
    }
    // The callback was registered before the frames were read.
    data.commands.StartFrame("End");
    EXPECT_EQ(started, std::vector<std::string>{"End"});
    EXPECT_NE(data.commands.GetRunningFrame(), nullptr);
}

TEST_F(GameDataTest, ASecondLoadReadsNothingAndKeepsTheChannelTheHudSet) {
    MenuDataGameMain::Data& data = dialogs.GetGameMenuData().data;
    ASSERT_TRUE(data.Load(dialogs));
    // Both values differ from what a load produces, 2 for the channel and two frames for the
    // commands. If the second call read anything again, one of them would jump back.
    data.chatChannel = 7;
    data.commands.Clear();
    EXPECT_TRUE(data.Load(dialogs));
    EXPECT_EQ(data.chatChannel, 7);
    EXPECT_EQ(data.commands.GetFrameCount(), 0u);
}

TEST_F(GameDataTest, WithoutALayoutTheAnimationsStayEmpty) {
    // Has neither a dialogs directory nor dialog information, so there is no layout to read frames
    // from. Load still succeeds and sets the channel.
    DialogSystem bare;
    MenuDataGameMain::Data& data = bare.GetGameMenuData().data;
    EXPECT_TRUE(data.Load(bare));
    EXPECT_EQ(data.chatChannel, 2);
    EXPECT_EQ(data.commands.GetFrameCount(), 0u);
    // Starting a frame that does not exist is allowed and leaves no frame running.
    data.commands.StartFrame("Begin");
    EXPECT_EQ(data.commands.GetRunningFrame(), nullptr);
}

} // namespace
