// The message boxes, the robot-death window and the disconnect notice: the
// server's question reaches the box and the box's answer reaches the server
// byte by byte, and so does the respawn request.

#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/entities/entity.h"
#include "classes/entities/observers.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/connected_hud_fixture.h"

#include <tinyxml2.h>

#include <filesystem>
#include <fstream>

namespace {

using connected_hud::kStepMs;
using message_bytes::Bytes;
using message_bytes::Hex;

constexpr std::uint8_t kScriptAnswer = 219;
constexpr std::uint8_t kRespawn = 214;
constexpr std::uint32_t kDestroyedRobotFlag = 0x400;
constexpr std::int32_t kHolderChanged = 5;
// The shared generator's seed whose next draw makes a 15000 ms countdown.
constexpr std::uint32_t kFifteenSecondSeed = 12442;

class HudMessagesTest : public connected_hud::ConnectedHudTest {
protected:
    std::string OkText() {
        DialogButton* ok = Button("RobotDeath::Ok");
        return ok != nullptr ? ok->GetText() : "(no Ok)";
    }
    // The robot-death window opened as the interface opens it, with a
    // countdown of 15 seconds; answers the world time of its opening.
    std::uint32_t DieWithFifteenSeconds() {
        Step(); // the clock off its start
        GameRandom::Shared().Seed(kFifteenSecondSeed);
        ui().ShowRobotDeath();
        return WorldMs();
    }
};

// ----- the message box

TEST_F(HudMessagesTest, AScriptQuestionIsAnsweredWithItsIntegersInTheServersOrder) {
    const struct {
        const char* button;
        const char* answer;
    } cases[] = {{"Yes", "00000001"}, {"No", "00000000"}};
    std::size_t answers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The request keeps the integers as b, c, a: first 5, second 6,
        // third 7; the answer names the third first.
        ASSERT_TRUE(AskScriptQuestion(MessageBoxRequest::kQuestion, 7, "Take the job?", "Courier", 5, 6));
        ASSERT_TRUE(Open("QuestionMsgSmall"));
        EXPECT_EQ(Find("QuestionMsgSmall::Menu::Msg")->AsText()->GetText(), "Take the job?");
        EXPECT_EQ(Find("QuestionMsgSmall::Menu::Title")->AsText()->GetText(), "Courier");
        ASSERT_NE(Button(std::string("QuestionMsgSmall::Menu::") + c.button), nullptr);
        Button(std::string("QuestionMsgSmall::Menu::") + c.button)->Click(false);
        const std::vector<Bytes> sent = Sent(kScriptAnswer);
        ASSERT_EQ(sent.size(), ++answers);
        EXPECT_EQ(sent.back(), Hex(std::string("db 00000007 00000005 00000006 ") + c.answer));
    }
}

TEST_F(HudMessagesTest, EscapeConfirmsOnlyABoxWithNothingToRefuse) {
    // A question has both buttons: Escape is taken and answers nothing.
    ASSERT_TRUE(AskScriptQuestion(MessageBoxRequest::kQuestion, 1, "Stay?", "", 2, 3));
    DialogItem* question = Find("QuestionMsgSmall");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(dialogs().CallWorker(question->Id, DialogMessage::KeyDown, DialogKey::Escape, 0), kWorkHandled);
    EXPECT_TRUE(Sent(kScriptAnswer).empty());
    dialogs().CloseDialog("QuestionMsgSmall");

    // A notice offers only "Yes": Escape clicks it, which answers yes.
    ASSERT_TRUE(AskScriptQuestion(MessageBoxRequest::kNotice, 7, "Done.", "", 5, 6));
    DialogItem* notice = Find("NotifyMsgSmall");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(dialogs().CallWorker(notice->Id, DialogMessage::KeyDown, DialogKey::Escape, 0), kWorkHandled);
    EXPECT_EQ(Sent(kScriptAnswer), std::vector<Bytes>{Hex("db 00000007 00000005 00000006 00000001")});
    // Another key is the default work's.
    EXPECT_EQ(dialogs().CallWorker(notice->Id, DialogMessage::KeyDown, DialogKey::F11, 0), kWorkNotHandled);
}

TEST_F(HudMessagesTest, AnEmptyTitleHidesTheTitleAndTheBoxComesToTheFront) {
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::kLeftAlignedNotice;
    request.text = "Read this.";
    ASSERT_TRUE(dialogs().OpenDialog("InGame"));
    MessageBoxRequest::Show(dialogs(), request);
    DialogItem* title = Find("NotifyLeftMsgBig::Menu::Title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->HasFlag(DialogItemFlag::Suspended));
    EXPECT_FALSE(title->HasFlag(DialogItemFlag::Visible));
    EXPECT_EQ(Find("NotifyLeftMsgBig::Menu::Msg")->AsText()->GetText(), "Read this.");
    // Drawn last, so hit first.
    const auto& items = dialogs().GetItems();
    std::size_t last = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]->HasFlag(DialogItemFlag::Deleted)) {
            last = i;
        }
    }
    EXPECT_EQ(dialogs().GetRootId(items[last]->Id), Find("NotifyLeftMsgBig")->Id);
}

// A box that shows its text as a list's row and offers only "Yes"; and one
// without its "Menu", which shows nothing and answers nothing.
TEST_F(HudMessagesTest, AListBoxShowsTheTextAsItsRowAndABoxWithoutMenuTakesEscapeOnly) {
    const std::string folder = temp.path() + "/" + dialogs().GetDialogsRootDir();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "list_box.xml")
        << R"(<ListBox Id="62000" X="0" Y="0" W="400" H="300" Worker="Menu_QuestionMsg">
    <Item Name="Menu" X="0" Y="0" W="400" H="300">
        <List Name="MsgList" X="10" Y="10" W="380" H="200">
            <Button Name="Prototype" X="10" Y="10" W="380" H="20" FlagVisible="OFF"/>
        </List>
        <Button Name="Yes" X="150" Y="250" W="100" H="30"/>
    </Item>
</ListBox>)";
    std::ofstream(folder + "bare_box.xml")
        << R"(<BareBox Id="63000" X="0" Y="0" W="400" H="300" Worker="Menu_QuestionMsg">
    <Button Name="Yes" X="150" Y="250" W="100" H="30"/>
</BareBox>)";
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<DialogsInfo><ListBox Id="62000"><NameFileDialog Value="list_box.xml"/></ListBox>)"
                             R"(<BareBox Id="63000"><NameFileDialog Value="bare_box.xml"/></BareBox></DialogsInfo>)"),
              tinyxml2::XML_SUCCESS);
    dialogs().LoadDialogsInfo(document.FirstChildElement("DialogsInfo"), 0);

    MessageBoxRequest request;
    request.text = "Listed.";
    request.values[0] = 5;
    request.values[1] = 6;
    request.values[2] = 7;
    ASSERT_TRUE(dialogs().OpenDialogWith("ListBox", request));
    auto* list = static_cast<DialogList*>(Find("ListBox::Menu::MsgList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRows().size(), 1u);
    EXPECT_EQ(list->GetRows()[0].button->GetText(), "Listed.");
    EXPECT_EQ(dialogs().CallWorker(Find("ListBox")->Id, DialogMessage::KeyDown, DialogKey::Escape, 0), kWorkHandled);
    EXPECT_EQ(Sent(kScriptAnswer), std::vector<Bytes>{Hex("db 00000007 00000005 00000006 00000001")});

    ASSERT_TRUE(dialogs().OpenDialogWith("BareBox", request));
    EXPECT_EQ(dialogs().CallWorker(Find("BareBox")->Id, DialogMessage::KeyDown, DialogKey::Escape, 0), kWorkHandled);
    Find("BareBox::Yes")->AsButton()->Click(false);
    EXPECT_EQ(Sent(kScriptAnswer).size(), 1u);
}

// ----- the robot-death window

TEST_F(HudMessagesTest, ADeathShutsTheItemWindowsAndTheInGameMenuAndStopsTheRobot) {
    ASSERT_TRUE(Open("InvCargo")) << "the game screen opens the cargo";
    ASSERT_TRUE(dialogs().OpenDialog("InGame"));
    ASSERT_TRUE(dialogs().OpenDialog("InvInst"));
    ui().SelectObject(population.otherRobot->GetId());
    ui().SetAttackTarget(population.otherRobot);
    ASSERT_NE(ui().GetSelectedObjectId(), 0u);

    ui().ShowRobotDeath();
    EXPECT_TRUE(Open("RobotDeath"));
    for (const char* shut : {"InvCargo", "InvInst", "InGame"}) {
        EXPECT_FALSE(Open(shut)) << shut;
    }
    EXPECT_EQ(ui().GetSelectedObjectId(), 0u);
    EXPECT_EQ(ui().attackTargetId, 0u);
    EXPECT_TRUE(ui().routeCells.empty());
}

// The game screen watches the hero: a hero whose robot is a wreck sees the
// window, one in a whole robot again does not.
TEST_F(HudMessagesTest, TheScreenOpensTheWindowForAWreckAndClosesItForAWholeRobot) {
    EntityPrototype* prototype = population.robot->GetPrototype();
    ASSERT_NE(prototype, nullptr);
    const std::uint32_t whole = prototype->GetFlags();
    prototype->SetFlags(whole | kDestroyedRobotFlag);
    population.hero->Notify(kHolderChanged, ToNotifyWord(population.hero), 0);
    EXPECT_TRUE(Open("RobotDeath"));
    EXPECT_FALSE(Open("InvCargo"));

    prototype->SetFlags(whole);
    population.hero->Notify(kHolderChanged, ToNotifyWord(population.hero), 0);
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(Open("RobotDeath"));
}

TEST_F(HudMessagesTest, TheCountdownShowsTheSecondsLeftAndAsksForTheRespawnOnceItIsOver) {
    const std::uint32_t start = DieWithFifteenSeconds();
    ASSERT_TRUE(Open("RobotDeath"));
    const struct {
        std::uint32_t elapsedMs;
        const char* shown;
    } cases[] = {{480, "OK [14]"}, {14000, "OK [1]"}, {14040, "OK [0]"}, {15000, "OK [0]"}};
    for (const auto& c : cases) {
        StepUntil(start, c.elapsedMs);
        ASSERT_EQ(WorldMs() - start, c.elapsedMs);
        EXPECT_EQ(OkText(), c.shown) << c.elapsedMs;
    }
    EXPECT_TRUE(Sent(kRespawn).empty()) << "15000 ms are not over yet";
    Step();
    EXPECT_EQ(Sent(kRespawn), std::vector<Bytes>{Hex("d6")}) << "the first update after 15000 ms";
    EXPECT_FALSE(Button("RobotDeath::Ok")->HasFlag(DialogItemFlag::Enabled));
    // Neither the end of the countdown nor a click sends it again.
    StepUntil(start, 20 * 1000);
    Button("RobotDeath::Ok")->Click(false);
    EXPECT_EQ(Sent(kRespawn).size(), 1u);
}

TEST_F(HudMessagesTest, ClickingOkSendsTheRespawnAtOnceAndStopsTheCountdown) {
    const std::uint32_t start = DieWithFifteenSeconds();
    StepUntil(start, 7000 + kStepMs);
    EXPECT_EQ(OkText(), "OK [7]");
    Button("RobotDeath::Ok")->Click(false);
    EXPECT_EQ(Sent(kRespawn), std::vector<Bytes>{Hex("d6")});
    const std::string shown = OkText();
    StepUntil(start, 16000);
    EXPECT_EQ(OkText(), shown) << "the countdown stopped";
    Button("RobotDeath::Ok")->Click(false);
    EXPECT_EQ(Sent(kRespawn).size(), 1u);
}

TEST_F(HudMessagesTest, NoKeyReachesTheGameWhileTheWindowIsOpen) {
    DieWithFifteenSeconds();
    DialogItem* root = Find("RobotDeath");
    ASSERT_NE(root, nullptr);
    for (const std::int32_t key : {DialogKey::Escape, DialogKey::F11, 100}) {
        EXPECT_EQ(dialogs().CallWorker(root->Id, DialogMessage::KeyDown, key, 0), kWorkHandled) << key;
    }
}

// The teleport and the end of the game close every dialog: the countdown
// goes with its window, and nothing asks for a respawn afterwards.
TEST_F(HudMessagesTest, ClosingTheScreenMidCountdownLeavesNothingThatFiresLater) {
    const std::uint32_t start = DieWithFifteenSeconds();
    StepUntil(start, 5000);
    dialogs().CloseAllDialogs();
    dialogs().RemoveDeletedItems();
    StepUntil(start, 25000);
    EXPECT_TRUE(Sent(kRespawn).empty());
    EXPECT_FALSE(Open("RobotDeath"));
}

// ----- the disconnect notice

TEST_F(HudMessagesTest, TheDisconnectNoticeShowsTheReasonAndLeavesTheGame) {
    ui().OnDisconnect(Interface::kReasonLostConnection);
    ASSERT_TRUE(Open("Disconnect"));
    EXPECT_EQ(Find("Disconnect::Info")->AsText()->GetText(), client->GetText("DISCONNECT_REASON_LOST_CONNECTION"));
    EXPECT_FALSE(Find("Disconnect::Info")->AsText()->GetText().empty());
    EXPECT_EQ(client->GetPeer(), nullptr);
    EXPECT_EQ(client->GetConnectionState(), Client::kNotConnected);
    EXPECT_EQ(ui().IsInGame(), Interface::kNotInGame);
}

} // namespace
