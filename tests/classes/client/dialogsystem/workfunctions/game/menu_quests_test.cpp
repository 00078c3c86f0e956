// The quest log, the quest giver and the premium account window on the
// sample layouts, against the scripted fake game server: what they list,
// the requests they send (221, 242, 241, 215 and the purchase's chat
// command) and the reader of update 148.

#include "classes/client/dialogsystem/workfunctions/game/menu_game.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_get_quest.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_premium_account.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_quests.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/social_windows_fixture.h"

namespace {

using social_testing::kFirstQuestServerId;
using testing_support::FakeGameServer;

FakeGameServer::Message SettingQuest(std::int32_t quest, std::uint32_t action) {
    NetBitStream stream;
    stream.WriteUInt8(221);
    stream.WriteUInt32(static_cast<std::uint32_t>(quest));
    stream.WriteUInt32(action);
    return message_bytes::Of(stream);
}

FakeGameServer::Message LookedAt(std::int32_t quest) {
    NetBitStream stream;
    stream.WriteUInt8(242);
    stream.WriteUInt32(static_cast<std::uint32_t>(quest));
    return message_bytes::Of(stream);
}

const FakeGameServer::Message kOffersRequest = {241};

class QuestWindowsTest : public social_testing::SocialWindowsTest {
protected:
    DialogList* Log() { return List(kQuestsDialog, "QuestList"); }
    std::vector<std::string> LogText() { return Rows(List(kQuestsDialog, "QuestDesc")); }
    DialogList* Offers() { return List(kGetQuestDialog, "QuestList"); }
    std::vector<std::string> OfferText() { return Rows(List(kGetQuestDialog, "QuestDesc")); }
    // Two quests: a new one ("quest_new" 1) with a setting screen that can
    // be completed, and a plain one.
    void GiveTwoQuests() {
        ASSERT_NE(GiveQuest(0, "Scout the loop", "Walk round the loop.",
                            {{static_cast<std::int32_t>(ComputeVarId("quest_new")), 1},
                             {static_cast<std::int32_t>(ComputeVarId("quest_has_setting")), 3}}),
                  nullptr);
        ASSERT_NE(GiveQuest(1, "Bring ore", "{quest_new_2}bring the ore."), nullptr);
    }
};

TEST_F(QuestWindowsTest, TheLogListsTheHerosQuestsAndShowsTheFirstOnesText) {
    GiveTwoQuests();
    ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
    EXPECT_EQ(Rows(Log()), (std::vector<std::string>{"New: Scout the loop", "Bring ore"}));
    EXPECT_EQ(Log()->GetSelected(), 0);
    EXPECT_EQ(LogText(), (std::vector<std::string>{"Walk round the loop."}));
    EXPECT_TRUE(Shown(Find(kQuestsDialog, "QuestCancel")));
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{LookedAt(kFirstQuestServerId)}));

    Select(Log(), "Bring ore");
    EXPECT_EQ(LogText(), (std::vector<std::string>{"Done: bring the ore."})) << "the text's templates expand";
    EXPECT_EQ(Requests().back(), LookedAt(kFirstQuestServerId + 1));
}

// Titles and texts of the server are shown as they stand, even where they
// read as a layout: no item is built from them, in the log or the giver.
TEST_F(QuestWindowsTest, TheServersQuestTextsAreShownAsText) {
    const std::string layout =
        R"(<?xml version="1.0"?><Item><Button Name="Injected" X="0" Y="0" W="800" H="600"/></Item>)";
    GiveQuest(0, layout, layout);
    ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
    ASSERT_TRUE(dialogs().OpenDialog(kGetQuestDialog));
    Deliver(server_messages::QuestOffers({{3, layout, layout}}));
    Offers()->SetSelected(0);
    for (const std::vector<std::string>& rows : {Rows(Log()), LogText(), Rows(Offers()), OfferText()}) {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].rfind("<?xml", 0), 0u) << rows[0];
    }
    EXPECT_EQ(Find(kQuestsDialog, "Injected"), nullptr);
    EXPECT_EQ(Find(kGetQuestDialog, "Injected"), nullptr);
}

// "quest_has_setting": bit 0 shows the setting button, bit 1 the complete
// button.
TEST_F(QuestWindowsTest, TheSettingBitsShowTheSettingAndCompleteButtons) {
    const struct {
        std::int32_t bits;
        bool setting;
        bool complete;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (std::int32_t i = 0; i < 4; ++i) {
        GiveQuest(i, "Quest " + std::to_string(i), "Text",
                  {{static_cast<std::int32_t>(ComputeVarId("quest_has_setting")), cases[i].bits}});
    }
    ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        Select(Log(), "Quest " + std::to_string(c.bits));
        EXPECT_EQ(Shown(Find(kQuestsDialog, "QuestSetting")), c.setting);
        EXPECT_EQ(Shown(Find(kQuestsDialog, "QuestComplete")), c.complete);
    }
}

// Cancel (0) closes the log; setting (1) and complete (2) leave it open.
TEST_F(QuestWindowsTest, TheButtonsSendTheirActionAndOnlyCancelCloses) {
    GiveTwoQuests();
    const struct {
        const char* button;
        std::uint32_t action;
        bool closes;
    } cases[] = {{"QuestSetting", 1, false}, {"QuestComplete", 2, false}, {"QuestCancel", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
        Click(Button(kQuestsDialog, c.button));
        EXPECT_EQ(Requests().back(), SettingQuest(kFirstQuestServerId, c.action));
        EXPECT_EQ(dialogs().IsDialogOpen(kQuestsDialog), !c.closes);
        dialogs().CloseDialog(kQuestsDialog);
        dialogs().RemoveDeletedItems();
    }
}

TEST_F(QuestWindowsTest, AHeroWithoutQuestsShowsNothingAndSendsNothing) {
    ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
    EXPECT_TRUE(Rows(Log()).empty());
    EXPECT_TRUE(LogText().empty());
    EXPECT_FALSE(Find(kQuestsDialog, "QuestCancel")->HasFlag(DialogItemFlag::Enabled));
    Click(Button(kQuestsDialog, "QuestCancel"));
    EXPECT_TRUE(Requests().empty());
}

// The log follows its quests: a changed variable renames the row, a quest
// that goes leaves the list.
TEST_F(QuestWindowsTest, TheLogFollowsItsQuestsChanges) {
    GiveTwoQuests();
    ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
    Quest* second = dynamic_cast<Quest*>(client->worldManager->GetEntityByNetworkId(kFirstQuestServerId + 1));
    ASSERT_NE(second, nullptr);
    second->SetServerVar(ComputeVarId("quest_new"), 2, true);
    EXPECT_EQ(Rows(Log())[1], "Bring ore") << "the row shows the title without the mark";
    world->RemoveEntity(*second);
    EXPECT_EQ(Rows(Log()), (std::vector<std::string>{"New: Scout the loop"}));
}

// A rename of the selected quest keeps it selected, with its text shown
// (the row's new width is drawn in social_windows_gl_test.cpp).
TEST_F(QuestWindowsTest, ARenamedRowKeepsTheSelectionAndTheQuestsText) {
    GiveTwoQuests();
    ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
    Quest* first = dynamic_cast<Quest*>(client->worldManager->GetEntityByNetworkId(kFirstQuestServerId));
    ASSERT_NE(first, nullptr);
    first->SetServerVar(ComputeVarId("quest_new"), 0, true);
    EXPECT_EQ(Rows(Log())[0], "Scout the loop");
    EXPECT_EQ(Log()->GetSelected(), 0);
    EXPECT_EQ(LogText(), (std::vector<std::string>{"Walk round the loop."}));
}

// The quests button flashes for a new quest until the log opens.
TEST_F(QuestWindowsTest, OpeningTheLogStopsTheQuestsButtonsFlashing) {
    DialogButton* quests = Button("Game", "Quests");
    ASSERT_NE(quests, nullptr);
    MenuGameFlashQuests(*client);
    EXPECT_TRUE(quests->IsFlashing());
    ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
    EXPECT_FALSE(quests->IsFlashing());
    EXPECT_TRUE(quests->IsChecked());
    dialogs().CloseDialog(kQuestsDialog);
    EXPECT_FALSE(quests->IsChecked());
}

TEST_F(QuestWindowsTest, TheQuestGiverAsksForItsOffersAndTakesTheSelectedOne) {
    ASSERT_TRUE(dialogs().OpenDialog("InvInst"));
    ASSERT_TRUE(dialogs().OpenDialog(kGetQuestDialog));
    EXPECT_FALSE(dialogs().IsDialogOpen("InvInst")) << "the quest giver takes the installed items' place";
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{kOffersRequest}));
    Deliver(server_messages::QuestOffers({{31, "Guard the gate", "Stand at the gate."},
                                          {32, "Fetch water", "Bring a barrel."},
                                          {31, "Guard again", "Never shown."}}));
    EXPECT_EQ(Rows(Offers()), (std::vector<std::string>{"Guard the gate", "Fetch water", "Guard again"}));

    Click(Button(kGetQuestDialog, "GetQuest"));
    EXPECT_TRUE(dialogs().IsDialogOpen(kGetQuestDialog)) << "nothing is taken without a selection";
    EXPECT_EQ(Requests().size(), 1u);

    Select(Offers(), "Guard again");
    EXPECT_EQ(OfferText(), (std::vector<std::string>{"Stand at the gate."})) << "the first offer of the id";
    Select(Offers(), "Fetch water");
    EXPECT_EQ(OfferText(), (std::vector<std::string>{"Bring a barrel."}));
    Click(Button(kGetQuestDialog, "GetQuest"));
    EXPECT_EQ(Requests().back(), message_bytes::Hex("D7 00 00 00 20"));
    EXPECT_FALSE(dialogs().IsDialogOpen(kGetQuestDialog));
}

// A taken quest joins the hero: the offers are asked for again.
TEST_F(QuestWindowsTest, TheQuestGiverAsksAgainWhenTheHerosQuestsChange) {
    ASSERT_TRUE(dialogs().OpenDialog(kGetQuestDialog));
    GiveQuest(0, "Guard the gate", "Stand at the gate.");
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{kOffersRequest, kOffersRequest}));
}

// Update 148 replaces the kept offers up to the id 0; one cut short
// changes nothing.
TEST_F(QuestWindowsTest, TheOffersReaderReplacesThemAndKeepsThemWhenCutShort) {
    DlgWrk::MenuDataGetQuestMain& data = *DlgWrk::MenuDataGetQuestMain::instance;
    Deliver(server_messages::QuestOffers({{5, "A", "a"}, {6, "B", "b"}}));
    ASSERT_EQ(data.offers.size(), 2u);
    std::vector<std::uint8_t> cut = server_messages::QuestOffers({{7, "C", "c"}});
    cut.pop_back();
    Deliver(cut);
    EXPECT_EQ(data.offers.size(), 2u);
    Deliver(server_messages::QuestOffers({}));
    EXPECT_TRUE(data.offers.empty());
}

// Six periods, Ok only with one selected, and the purchase as a chat
// command on channel 2 carrying the period's days.
TEST_F(QuestWindowsTest, ThePremiumWindowBuysTheSelectedPeriod) {
    ASSERT_TRUE(dialogs().OpenDialog(kPremiumAccountDialog));
    DialogList* periods = List(kPremiumAccountDialog, "List");
    EXPECT_EQ(Rows(periods),
              (std::vector<std::string>{"1 day", "3 days", "7 days", "30 days", "180 days", "360 days"}));
    EXPECT_EQ(Rows(List(kPremiumAccountDialog, "ListPrice")).size(), 6u);
    DialogButton* ok = Button(kPremiumAccountDialog, "Ok");
    EXPECT_FALSE(ok->HasFlag(DialogItemFlag::Enabled));
    Click(ok);
    periods->SetSelected(3);
    EXPECT_TRUE(ok->HasFlag(DialogItemFlag::Enabled));
    Click(ok);
    NetBitStream command;
    command.WriteUInt8(203);
    command.WriteString("/buypremium 30");
    command.WriteUInt8(2);
    command.WriteBit(false);
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{message_bytes::Of(command)}));
}

} // namespace
