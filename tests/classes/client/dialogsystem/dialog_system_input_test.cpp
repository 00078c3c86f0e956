/*
 * Feeds mouse, wheel and key events to a DialogSystem and checks which items receive which
 * messages, in what order and with what values. The fixture writes five small dialogs to a
 * temporary folder, opens the HUD and the panel, and gives their items one worker that logs each
 * message in inputJournal before it answers. The set `answering` decides which items accept a
 * message instead of leaving it to the default worker, and nowMs is the clock, which moves only
 * when a test moves it. Placing the cursor or the focus sends messages too, so tests usually do
 * that first, clear the journal, send the event and then read the journal back by message.
 */
#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/command_buffer.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/dialogsystem/item_names.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// --- what reaches the items

struct ReceivedInput {
    std::string name;
    std::uint32_t message;
    std::intptr_t param1;
    std::intptr_t param2;
    // The input record of a dispatched mouse message.
    std::optional<DialogInputRecord> record;
    // The test clock at arrival, from which the long press test tells in which update step the
    // message came.
    std::int64_t atMs;
};

// Kept at file level, like the set and the clock below, because the worker is a plain function and
// has no fixture to reach; SetUp resets all three.
std::vector<ReceivedInput> inputJournal;
// Items (by name) whose worker answers 1 to everything but Create.
std::set<std::string> answering;
std::int64_t nowMs = 0;

// Relies on the numeric order of the message constants: whatever lies between LeftDown and RightUp
// has its param1 read as a pointer. The wheel messages carry the plain number 1 there, so they
// have to stay outside the range.
bool carriesRecord(std::uint32_t message) {
    return (message >= DialogMessage::LeftDown && message <= DialogMessage::RightUp) ||
           message == DialogMessage::MouseMove;
}

std::int32_t recordInputWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    ReceivedInput received{item->GetName(), message, param1, param2, std::nullopt, nowMs};
    if (carriesRecord(message) && param1 != 0) {
        // Copies the record, so the journal does not depend on how long the sender keeps it.
        received.record = *reinterpret_cast<const DialogInputRecord*>(param1);
    }
    inputJournal.push_back(received);
    if (message != DialogMessage::Create && answering.count(item->GetName()) != 0) {
        return kWorkHandled;
    }
    // An item that does not answer leaves the message to the default handling, which may pass it
    // on: a refused wheel turn over A is logged for A and then for Panel.
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// Who received `message`, in order.
std::vector<std::string> receiversOf(std::uint32_t message) {
    std::vector<std::string> names;
    for (const ReceivedInput& received : inputJournal) {
        if (received.message == message) {
            names.push_back(received.name);
        }
    }
    return names;
}

// Returns null when no such message came. The pointer goes into the journal's own storage, so it
// must be used before the next event or clear.
const ReceivedInput* firstOf(std::uint32_t message) {
    for (const ReceivedInput& received : inputJournal) {
        if (received.message == message) {
            return &received;
        }
    }
    return nullptr;
}

using dialog_system_testing::Names;

// The screen, in interface units at scale 1 (an 800 x 600 window):
//   HUD "Game" (id 1000) at (0, 0) 20 x 20, its world view (1001) on it;
//   "Panel" (2000) at (100, 100) 200 x 200 with "A" (100, 100) and "B"
//   (200, 100), both 50 x 50, and "Always" (100, 200) 50 x 50 that takes the
//   hover even during a drag; "Help" (3000) at (600, 0) 10 x 10;
//   "InGame" (4000) and "InGameClip" (5000) at (700, 0) 10 x 10.
// Nothing lies at (700, 500).
constexpr const char* kDialogs = R"(<DialogsInfo>
    <Game Id="1000"><NameFileDialog Value="game.xml"/></Game>
    <Panel Id="2000"><NameFileDialog Value="panel.xml"/></Panel>
    <Help Id="3000"><NameFileDialog Value="help.xml"/></Help>
    <InGame Id="4000"><NameFileDialog Value="ingame.xml"/></InGame>
    <InGameClip Id="5000"><NameFileDialog Value="ingameclip.xml"/></InGameClip>
</DialogsInfo>)";
// The root is named Hud while the dialog is called Game: the journal shows the first, and
// OpenDialog takes the second. InGameClip and its root Clip differ in the same way.
constexpr const char* kGame = R"(<Game Id="1000" Name="Hud" X="0" Y="0" W="20" H="20" Worker="Test_Record">
    <Item Id="1" Name="World" X="0" Y="0" W="20" H="20" Worker="Test_Record"/>
</Game>)";
// Coordinates are those of the screen, not offsets from the parent: A has X 100 just as the panel
// does, and both start at the same point.
constexpr const char* kPanel = R"(<Panel Id="2000" Name="Panel" X="100" Y="100" W="200" H="200" Worker="Test_Record">
    <Item Name="A" X="100" Y="100" W="50" H="50" Worker="Test_Record"/>
    <Item Name="B" X="200" Y="100" W="50" H="50" Worker="Test_Record"/>
    <Item Name="Always" X="100" Y="200" W="50" H="50" HoverAlways="true" Worker="Test_Record"/>
</Panel>)";
constexpr const char* kHelp = R"(<Help Id="3000" Name="Help" X="600" Y="0" W="10" H="10" Worker="Test_Record"/>)";
constexpr const char* kInGame = R"(<InGame Id="4000" Name="InGame" X="700" Y="0" W="10" H="10" Worker="Test_Record"/>)";
constexpr const char* kInGameClip =
    R"(<InGameClip Id="5000" Name="Clip" X="700" Y="0" W="10" H="10" Worker="Test_Record"/>)";

// Handed out by getScreenshotKey in SetUp. It has to differ from the other key codes the tests
// send, such as 40 and 165.
constexpr std::int32_t kScreenshotKey = 100;
constexpr std::int32_t kFarX = 700;
constexpr std::int32_t kFarY = 500;

class DialogInputTest : public testing::Test {
protected:
    void SetUp() override {
        inputJournal.clear();
        answering.clear();
        nowMs = 1000;
        savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
        temp.write("ui/game.xml", kGame);
        temp.write("ui/panel.xml", kPanel);
        temp.write("ui/help.xml", kHelp);
        temp.write("ui/ingame.xml", kInGame);
        temp.write("ui/ingameclip.xml", kInGameClip);
        engine::FileUtils::getInstance()->setSearchPaths({temp.path() + "/"});
        dialogs.SetDialogsRootDir("ui/");
        dialogs.AddWorkFunction("Test_Record", recordInputWorker);
        DialogClientServices client;
        client.getTimeMs = [] { return nowMs; };
        dialogs.SetClientServices(client);
        DialogInputServices input;
        input.getStatisticsLevel = [this] { return statisticsLevel; };
        input.setStatisticsLevel = [this](std::int32_t level) { statisticsLevel = level; };
        input.getScreenshotKey = [] { return kScreenshotKey; };
        // Returns the member's value at the time of the call, so a test can assign new settings
        // between two key presses.
        input.getScreenshotSettings = [this] { return screenshot; };
        input.setDebugScreenshot = [this] { debugScreenshot = true; };
        input.isScriptedClipRunning = [this] { return clipRuns; };
        dialogs.SetInputServices(input);
        tinyxml2::XMLDocument table;
        ASSERT_EQ(table.Parse(kDialogs), tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
        // Game opens before Panel, and the order matters: keys go through the open dialogs from
        // the newest, so the tests expect Panel ahead of Hud.
        ASSERT_TRUE(dialogs.OpenDialog("Game"));
        ASSERT_TRUE(dialogs.OpenDialog("Panel"));
        // Has to equal the Id of the Game dialog above.
        dialogs.GetGameMenuData().data.gameRootId = 1000;
        // Leaves the cursor over nothing, so tests start without a hovered item, and the clear
        // below drops what opening and moving have sent.
        MoveTo(kFarX, kFarY);
        inputJournal.clear();
    }

    void TearDown() override {
        dialogs.CloseAllDialogs();
        cmd_ExecuteQueued();
        // The screenshot test installs a lookup that refers to its own local variables, so it must
        // not remain for the tests that follow.
        SetConsoleCommandLookup(nullptr);
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    void MoveTo(std::int32_t x, std::int32_t y) { dialogs.OnMouseMove(x, y); }
    // The centre of a named item of the panel.
    void MoveOnto(const std::string& name) {
        // For A the centre is 100 + 50 / 2 = 125 in both directions. A failed check here leaves
        // only this helper, and the calling test goes on.
        const DialogItem* item = dialogs.FindItemByPath("Panel::" + name);
        ASSERT_NE(item, nullptr) << name;
        MoveTo(item->X + item->W / 2, item->Y + item->H / 2);
    }
    // Gives 0 for an item that does not exist, the same value that stands for no item in the focus
    // test.
    std::int32_t IdOf(const std::string& path) const {
        const DialogItem* item = dialogs.FindItemByPath(path);
        return item != nullptr ? item->Id : 0;
    }
    // Update steps of 40 ms until the clock reaches `untilMs`.
    void StepUntil(std::int64_t untilMs) {
        // Going from 1000 to 1355 updates at 1040, 1080 and so on up to 1320, since 1360 would be
        // too late. The clock is then set to 1355 without an update, so an event can fall between
        // two steps.
        while (nowMs + kDialogStepMs <= untilMs) {
            nowMs += kDialogStepMs;
            dialogs.Update();
        }
        nowMs = untilMs;
    }

    testing_support::TempDir temp;
    std::vector<std::string> savedSearchPaths;
    DialogSystem dialogs;
    std::int32_t statisticsLevel = 0;
    DialogScreenshotSettings screenshot;
    bool debugScreenshot = false;
    bool clipRuns = false;
};

// --- buttons and long presses

TEST_F(DialogInputTest, HoldMessageComesOnceInTheFirstStepAfter350Ms) {
    struct Case {
        std::int32_t button;
        std::int64_t heldMs;
        std::uint32_t down, hold, up;
        // When the hold message came (0: never).
        std::int64_t holdAtMs;
    };
    // A press at 1000 has lasted 320 ms at the step of 1320 and 360 ms at that of 1360, which is
    // the first one past 350. When the button is released at 1355, the last step was at 1320, so
    // no hold message is due.
    const Case cases[] = {
        {0, 400, DialogMessage::LeftDown, DialogMessage::LeftHold, DialogMessage::LeftUp, 1360},
        {0, 100, DialogMessage::LeftDown, DialogMessage::LeftHold, DialogMessage::LeftUp, 0},
        // 350 ms exactly is not yet a long press; the step at 1360 is.
        {0, 355, DialogMessage::LeftDown, DialogMessage::LeftHold, DialogMessage::LeftUp, 0},
        {1, 400, DialogMessage::RightDown, DialogMessage::RightHold, DialogMessage::RightUp, 1360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " held " << c.heldMs << " ms");
        // The clock goes back to 1000 for each case, because the expected times are absolute.
        nowMs = 1000;
        MoveOnto("A");
        inputJournal.clear();
        dialogs.OnMouseButton(c.button, true);
        StepUntil(1000 + c.heldMs);
        dialogs.OnMouseButton(c.button, false);
        // Another 400 ms of steps after the release would bring out a hold message that came late.
        StepUntil(1000 + c.heldMs + 400);

        EXPECT_EQ(receiversOf(c.down), Names{"A"});
        const Names holds = receiversOf(c.hold);
        if (c.holdAtMs == 0) {
            EXPECT_TRUE(holds.empty());
        } else {
            ASSERT_EQ(holds, Names{"A"});
            EXPECT_EQ(firstOf(c.hold)->atMs, c.holdAtMs);
        }
        const ReceivedInput* up = firstOf(c.up);
        ASSERT_NE(up, nullptr);
        ASSERT_TRUE(up->record.has_value());
        // The record gives the time in seconds, so 400 ms arrives as 0.4; the tolerance allows for
        // float rounding.
        EXPECT_NEAR(up->record->holdTime, static_cast<float>(c.heldMs) / 1000.0f, 1e-4);
        EXPECT_EQ(dialogs.holdTime, 0.0f) << "the hold time lasts only while the message is delivered";
    }
}

// Jumps straight to the limit with a single update instead of whole steps. At 350 ms nothing is
// sent yet, and the next step, at 390 ms, sends the message; at 351 ms it comes at once. Either
// way the three further steps end with a count of exactly one.
TEST_F(DialogInputTest, HoldNeedsMoreThan350MsAndComesOncePerPress) {
    struct Case {
        std::int64_t afterMs;
        std::size_t holds;
    };
    for (const Case& c : {Case{350, 0}, Case{351, 1}}) {
        MoveOnto("A");
        nowMs = 1000;
        dialogs.OnMouseButton(0, true);
        inputJournal.clear();
        nowMs = 1000 + c.afterMs;
        dialogs.Update();
        EXPECT_EQ(receiversOf(DialogMessage::LeftHold).size(), c.holds) << c.afterMs;
        // Later steps of the same press send no second one.
        for (int step = 0; step < 3; ++step) {
            nowMs += kDialogStepMs;
            dialogs.Update();
        }
        EXPECT_EQ(receiversOf(DialogMessage::LeftHold).size(), 1u) << c.afterMs;
        dialogs.OnMouseButton(0, false);
    }
}

TEST_F(DialogInputTest, LeftPressKeepsWhereItHappened) {
    MoveTo(130, 140);
    // Button 1 is the right one and 0 the left. The right press comes first, while leftPressX
    // still has its starting value 0.
    dialogs.OnMouseButton(1, true);
    EXPECT_EQ(dialogs.leftPressX, 0.0f) << "a right press is not a left press";
    dialogs.OnMouseButton(0, true);
    EXPECT_EQ(dialogs.leftPressX, 130.0f);
    EXPECT_EQ(dialogs.leftPressY, 140.0f);
    // Other buttons are nobody's business.
    inputJournal.clear();
    dialogs.OnMouseButton(2, true);
    dialogs.OnMouseButton(2, false);
    EXPECT_TRUE(inputJournal.empty());
}

// --- moves

TEST_F(DialogInputTest, MoveSendsWholePixelDeltasAndNothingWithoutOne) {
    struct Case {
        std::int32_t x, y;
        bool sent;
        float dx, dy;
    };
    // From (120, 120), over A.
    const Case cases[] = {{120, 120, false, 0, 0}, {121, 120, true, 1, 0}, {115, 130, true, -5, 10}};
    for (const Case& c : cases) {
        // Every case starts again from (120, 120), so the deltas do not add up: going to (115,
        // 130) gives -5 and 10. The clear drops the message of this first move.
        MoveTo(120, 120);
        inputJournal.clear();
        MoveTo(c.x, c.y);
        const ReceivedInput* move = firstOf(DialogMessage::MouseMove);
        ASSERT_EQ(move != nullptr, c.sent) << c.x << ", " << c.y;
        if (c.sent) {
            ASSERT_TRUE(move->record.has_value());
            EXPECT_EQ(move->record->value1, c.dx);
            EXPECT_EQ(move->record->value2, c.dy);
            EXPECT_EQ(move->record->x, static_cast<float>(c.x));
            EXPECT_EQ(move->record->y, static_cast<float>(c.y));
        }
    }
}

TEST_F(DialogInputTest, CursorIsKeptInInterfaceUnitsOfTheScaledCanvas) {
    // 1600 x 900: scale 1.5, the canvas centred with 200 pixels left and right.
    dialogs.SetWindowSize(1600.0f, 900.0f);
    // The 200 pixels of margin come off first: (350 - 200) / 1.5 = 100, and 300 / 1.5 = 200. That
    // is exactly the top left corner of Always, so the lookup below also shows that an item's left
    // and top edges belong to it.
    MoveTo(200 + 150, 300);
    EXPECT_FLOAT_EQ(dialogs.logicalX, 100.0f);
    EXPECT_FLOAT_EQ(dialogs.logicalY, 200.0f);
    EXPECT_EQ(dialogs.FindItemAtCursor(), dialogs.FindItemByPath("Panel::Always"));
}

// --- capture and hover

TEST_F(DialogInputTest, CapturedItemGetsEveryMouseMessageAndNothingHovers) {
    // A has to answer because of the wheel: an item that refuses a wheel turn has it passed on,
    // and the list for WheelUp would no longer be A alone.
    answering.insert("A");
    dialogs.SetCaptureId(IdOf("Panel::A"));
    MoveOnto("B");
    dialogs.OnMouseButton(0, true);
    MoveTo(kFarX, kFarY);
    dialogs.OnMouseButton(0, false);
    dialogs.OnMouseWheel(1);

    EXPECT_TRUE(receiversOf(DialogMessage::MouseEnter).empty());
    // Two moves, one onto B and one to the empty corner, and A is under the cursor in neither.
    EXPECT_EQ(receiversOf(DialogMessage::MouseMove), (Names{"A", "A"}));
    EXPECT_EQ(receiversOf(DialogMessage::LeftDown), Names{"A"});
    EXPECT_EQ(receiversOf(DialogMessage::LeftUp), Names{"A"});
    EXPECT_EQ(receiversOf(DialogMessage::WheelUp), Names{"A"});
    // A disabled captured item gets nothing: the item under the cursor does.
    dialogs.FindItemByPath("Panel::A")->Flags &= ~DialogItemFlag::Enabled;
    inputJournal.clear();
    MoveOnto("B");
    EXPECT_EQ(receiversOf(DialogMessage::MouseMove), Names{"B"});
}

// Separates the item that gets the messages from the one that counts as hovered. Dragging from A
// to B sends the moves to B while A stays hovered, with no enter or leave. Always takes the hover
// during the drag, so it is entered and A is left.
TEST_F(DialogInputTest, DragKeepsThePressedItemHoveredUnlessTheTargetTakesTheHover) {
    struct Case {
        const char* onto;
        Names hoveredDuring;
        Names entered;
        Names left;
    };
    const Case cases[] = {
        {"B", {"A"}, {}, {}},
        {"Always", {"Always"}, {"Always"}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onto);
        // Ends the drag of the previous case; otherwise the button would still count as held while
        // the cursor goes back to A.
        dialogs.OnMouseButton(0, false);
        MoveOnto("A");
        inputJournal.clear();
        dialogs.OnMouseButton(0, true);
        MoveOnto(c.onto);
        EXPECT_EQ(receiversOf(DialogMessage::MouseMove), Names{c.onto}) << "the target gets the message";
        EXPECT_EQ(receiversOf(DialogMessage::MouseEnter), c.entered);
        EXPECT_EQ(receiversOf(DialogMessage::MouseLeave), c.left);
        EXPECT_EQ(dialogs.GetHoveredId(), IdOf("Panel::" + c.hoveredDuring.front()));
        // Over nothing the drag keeps its hover and sends nothing.
        MoveTo(kFarX, kFarY);
        EXPECT_EQ(dialogs.GetHoveredId(), IdOf("Panel::" + c.hoveredDuring.front()));
        // The release hovers what is under the cursor again.
        MoveOnto(c.onto);
        inputJournal.clear();
        dialogs.OnMouseButton(0, false);
        EXPECT_EQ(receiversOf(DialogMessage::LeftUp), Names{c.onto});
        EXPECT_EQ(dialogs.GetHoveredId(), IdOf(std::string("Panel::") + c.onto));
    }
}

// Items that appear under a cursor at rest are hovered at once: opening a
// dialog and building items from text end with a move of no distance.
TEST_F(DialogInputTest, ItemsOpenedUnderAStillCursorAreHoveredAtOnce) {
    // `hovered` is the name in the journal and `path` the one used to look up the id. Help covers
    // 600 to 610 across and 0 to 10 down, so (605, 5) is inside it. Late covers 690 to 710 and 490
    // to 510 around the far point, well outside its parent Panel, which ends at 300, and is
    // hovered all the same.
    const struct {
        const char* name;
        std::int32_t x, y;
        std::function<void()> open;
        const char* hovered;
        std::string path;
    } cases[] = {
        {"a dialog", 605, 5, [this] { ASSERT_TRUE(dialogs.OpenDialog("Help")); }, "Help", "Help"},
        {"items from text", kFarX, kFarY,
         [this] {
             ASSERT_TRUE(dialogs.OpenDialogFromText(
                 dialogs.FindItemByPath("Panel"),
                 R"(<Item Name="Late" X="690" Y="490" W="20" H="20" Worker="Test_Record"/>)", true));
         },
         "Late", "Panel::Late"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTo(c.x, c.y);
        inputJournal.clear();
        c.open();
        EXPECT_EQ(receiversOf(DialogMessage::MouseEnter), Names{c.hovered});
        const ReceivedInput* move = firstOf(DialogMessage::MouseMove);
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(move->name, c.hovered);
        ASSERT_TRUE(move->record.has_value());
        // A cursor move by the user that covers no distance sends nothing, as the test of deltas
        // shows; here the message does come, with both deltas 0.
        EXPECT_EQ(std::tuple(move->record->value1, move->record->value2), std::tuple(0.0f, 0.0f));
        EXPECT_EQ(dialogs.GetHoveredId(), IdOf(c.path));
    }
}

// World covers only the first 20 x 20 units and the cursor is at (125, 125), so the press reaches
// it because the interface is hidden and not because of its position.
TEST_F(DialogInputTest, HiddenInterfaceHandsTheMouseToTheWorldView) {
    dialogs.interfaceHidden = true;
    MoveOnto("A");
    dialogs.OnMouseButton(0, true);
    EXPECT_EQ(receiversOf(DialogMessage::LeftDown), Names{"World"});
    // With the in-game menu open the items take it again.
    ASSERT_TRUE(dialogs.OpenDialog("InGame"));
    dialogs.OnMouseButton(0, false);
    inputJournal.clear();
    dialogs.OnMouseButton(0, true);
    EXPECT_EQ(receiversOf(DialogMessage::LeftDown), Names{"A"});
}

TEST_F(DialogInputTest, HeldWorldViewTakesTheMouseMessagesInsteadOfTheItems) {
    std::vector<std::pair<std::uint32_t, float>> worldView;
    // Starts from the services already set and replaces two callbacks, so the fixture's others
    // stay in use.
    DialogInputServices input = dialogs.GetInputServices();
    input.isWorldViewHoldingMouse = [] { return true; };
    input.onWorldViewInput = [&](std::uint32_t message, const DialogInputRecord& record) {
        worldView.emplace_back(message, record.x);
    };
    dialogs.SetInputServices(input);
    MoveOnto("A");
    EXPECT_EQ(dialogs.DispatchInput(DialogMessage::LeftDown, 0, 0, 0.0f), kWorkHandled);
    EXPECT_TRUE(receiversOf(DialogMessage::LeftDown).empty());
    // The first entry is the move sent by MoveOnto, the second the press dispatched directly
    // above. Its x is the centre of A, 100 + 25 = 125.
    ASSERT_EQ(worldView.size(), 2u);
    EXPECT_EQ(worldView[1], (std::pair<std::uint32_t, float>(DialogMessage::LeftDown, 125.0f)));
}

// --- wheel

TEST_F(DialogInputTest, WheelGoesToTheItemUnderTheCursorElseToTheHud) {
    struct Case {
        std::int32_t x, y;
        std::int32_t delta;
        bool aAnswers;
        Names reached;
        std::uint32_t message;
    };
    // The sign of the delta chooses the message and its size is dropped: 3 arrives as a single
    // WheelUp with param1 1. A delta of 0 sends nothing, not even to the HUD.
    const Case cases[] = {
        {kFarX, kFarY, 3, false, {"Hud"}, DialogMessage::WheelUp},
        {kFarX, kFarY, -1, false, {"Hud"}, DialogMessage::WheelDown},
        {125, 125, 1, true, {"A"}, DialogMessage::WheelUp},
        // A refuses and passes it on to its parent, then the HUD gets it.
        {125, 125, 1, false, {"A", "Panel", "Hud"}, DialogMessage::WheelUp},
        {kFarX, kFarY, 0, false, {}, DialogMessage::WheelUp},
    };
    for (const Case& c : cases) {
        answering.clear();
        if (c.aAnswers) {
            answering.insert("A");
        }
        MoveTo(c.x, c.y);
        inputJournal.clear();
        dialogs.OnMouseWheel(c.delta);
        EXPECT_EQ(receiversOf(c.message), c.reached) << c.x << " delta " << c.delta;
        // Skipped for the delta of 0, where there is no message to look at.
        if (const ReceivedInput* wheel = firstOf(c.message)) {
            EXPECT_EQ(wheel->param1, 1);
        }
    }
}

// --- keys

TEST_F(DialogInputTest, EscapeGoesToTheMessageWindowsBeforeTheFocus) {
    ASSERT_TRUE(dialogs.OpenDialog("Help"));
    ASSERT_TRUE(dialogs.FindItemByPath("Panel::B")->TakeFocus());
    struct Case {
        bool helpAnswers;
        Names reached;
    };
    // Help shows up twice when it refuses: first as a message window asked ahead of the focus,
    // then again as the newest of the open dialogs after the focused B has refused too. When it
    // answers, B never sees the key.
    const Case cases[] = {
        {true, {"Help"}},
        // The open dialogs from the newest: Help, Panel, Game.
        {false, {"Help", "B", "Help", "Panel", "Hud"}},
    };
    for (const Case& c : cases) {
        answering.clear();
        if (c.helpAnswers) {
            answering.insert("Help");
        }
        inputJournal.clear();
        dialogs.OnKey(DialogKey::Escape, 1);
        EXPECT_EQ(receiversOf(DialogMessage::KeyDown), c.reached) << c.helpAnswers;
    }
}

TEST_F(DialogInputTest, F11CyclesTheStatisticsLevelOnReleases) {
    // Starts in the middle of the range, so six rounds pass the wrap from 5 to 0 and come back to
    // 2. The press (1) and the event without a state change (-1) must not count, or a round would
    // advance by more than one level.
    statisticsLevel = 2;
    std::vector<std::int32_t> levels;
    for (int i = 0; i < 6; ++i) {
        dialogs.OnKey(DialogKey::F11, 1);
        dialogs.OnKey(DialogKey::F11, -1);
        dialogs.OnKey(DialogKey::F11, 0);
        levels.push_back(statisticsLevel);
    }
    EXPECT_EQ(levels, (std::vector<std::int32_t>{3, 4, 5, 0, 1, 2}));
}

TEST_F(DialogInputTest, F12TogglesTheHiddenInterfaceOnlyOnRelease) {
    // Steps 0 to 2 hold no release, so the interface stays visible; the release at step 3 hides it
    // and the one at step 5 shows it again. The press at step 4 changes nothing.
    const std::int32_t states[] = {1, -1, 1, 0, 1, 0};
    const bool hidden[] = {false, false, false, true, true, false};
    for (std::size_t i = 0; i < std::size(states); ++i) {
        dialogs.OnKey(DialogKey::F12, states[i]);
        EXPECT_EQ(dialogs.interfaceHidden, hidden[i]) << "after step " << i;
    }
    EXPECT_TRUE(receiversOf(DialogMessage::KeyDown).empty());
}

TEST_F(DialogInputTest, ScreenshotKeyAsksForAScreenshotOfTheRightKind) {
    struct Case {
        const char* name;
        std::int32_t modifier; // -1 none
        DialogScreenshotSettings settings;
        std::int32_t request;
        bool debug;
        bool queued;
    };
    DialogScreenshotSettings msaa4;
    msaa4.msaa4 = true;
    DialogScreenshotSettings msaa4AtLevel4 = msaa4;
    msaa4AtLevel4.antialiasingLevel = 4;
    DialogScreenshotSettings both;
    both.msaa16 = both.msaa2 = true;
    both.antialiasingLevel = 16;
    DialogScreenshotSettings scaled;
    scaled.scaled = true;
    DialogScreenshotSettings layers;
    layers.layers = true;
    DialogScreenshotSettings lightOff;
    lightOff.lightOff = true;
    // Request 2 comes when a multisampling setting differs from the current level, or for scaled,
    // layers or light off. With msaa4 set, level 4 already matches and gives 1. In `both` the
    // level is 16, so msaa16 is the setting compared; going by msaa2 would have given 2. Shift
    // keeps the request at 1 and adds the debug flag, while ctrl queues a command and leaves the
    // request at 0.
    const Case cases[] = {
        {"plain", -1, {}, 1, false, false},
        {"shift", DialogKey::RightShift, {}, 1, true, false},
        {"ctrl", DialogKey::RightCtrl, {}, 0, false, true},
        {"msaa4 over none", -1, msaa4, 2, false, false},
        {"msaa4 at level 4", -1, msaa4AtLevel4, 1, false, false},
        {"msaa16 wins over msaa2", -1, both, 1, false, false},
        {"scaled", -1, scaled, 2, false, false},
        {"layers", -1, layers, 2, false, false},
        {"light off", -1, lightOff, 2, false, false},
    };
    std::vector<std::string> commands;
    ConsoleCommandHandler record = [&] { commands.push_back(cmd_Argv(0)); };
    // Gives the same handler for every name, so whatever command runs is recorded by its first
    // word.
    SetConsoleCommandLookup([&](const std::string&) { return &record; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.screenshotRequest = 0;
        debugScreenshot = false;
        commands.clear();
        screenshot = c.settings;
        if (c.modifier >= 0) {
            // The modifier goes down before the screenshot key and comes up after it, so it is
            // held at the release that counts and does not carry over into the next case.
            dialogs.OnKey(c.modifier, 1);
        }
        dialogs.OnKey(kScreenshotKey, 1);
        EXPECT_EQ(dialogs.screenshotRequest, 0) << "a press does nothing";
        dialogs.OnKey(kScreenshotKey, 0);
        if (c.modifier >= 0) {
            dialogs.OnKey(c.modifier, 0);
        }
        // A marker behind whatever the key has queued: it shows that `screenshot` went into the
        // queue ahead of it, and that nothing else was queued in the other cases.
        cmd_QueueText("after");
        cmd_ExecuteQueued();
        EXPECT_EQ(dialogs.screenshotRequest, c.request);
        EXPECT_EQ(debugScreenshot, c.debug);
        EXPECT_EQ(commands,
                  c.queued ? (std::vector<std::string>{"screenshot", "after"}) : std::vector<std::string>{"after"});
    }
}

TEST_F(DialogInputTest, KeysOutsideTheTableAreNeitherStoredNorDelivered) {
    ASSERT_TRUE(dialogs.FindItemByPath("Panel::A")->TakeFocus());
    inputJournal.clear();
    // 166 is the first code beyond the table, as 165 is accepted below; -1 and 300 lie clearly
    // outside. Asking for the state of such a code has to answer false too, not read past the
    // table.
    for (std::int32_t code : {300, 166, -1}) {
        EXPECT_EQ(dialogs.OnKey(code, 1), 0) << code;
        EXPECT_FALSE(dialogs.IsKeyDown(code)) << code;
    }
    EXPECT_TRUE(inputJournal.empty());
    dialogs.OnKey(165, 1);
    EXPECT_TRUE(dialogs.IsKeyDown(165));
    EXPECT_EQ(receiversOf(DialogMessage::KeyDown), (Names{"A", "Panel", "Hud"}));
    // An event without a state change leaves the table alone.
    inputJournal.clear();
    // The state -1 reaches the focused item as a KeyEvent, but 165 keeps counting as pressed.
    dialogs.OnKey(165, -1);
    EXPECT_TRUE(dialogs.IsKeyDown(165));
    EXPECT_EQ(receiversOf(DialogMessage::KeyEvent).front(), "A");
}

TEST_F(DialogInputTest, KeyTableAcceptsTheRightHandModifiers) {
    struct Case {
        std::int32_t down;
        std::int32_t asked;
        bool found;
    };
    // Asking for 12, 14 or 16 also accepts the next code up, so 13 counts as 12. The reverse
    // fails: with 12 down, 13 is not found. Ordinary codes have no such partner, as 51 asked as 50
    // shows, and 300 is simply not found.
    const Case cases[] = {
        {12, 12, true},  {13, 12, true}, {15, 14, true},  {17, 16, true},   {12, 13, false},
        {14, 13, false}, {50, 50, true}, {51, 50, false}, {-1, 300, false}, {18, 17, false},
    };
    for (const Case& c : cases) {
        DialogKeyTable table{};
        // A `down` of -1 leaves the table empty.
        if (c.down >= 0) {
            table[static_cast<std::size_t>(c.down)] = 1;
        }
        EXPECT_EQ(IsKeyDownInTable(table, c.asked), c.found) << c.down << " asked as " << c.asked;
    }
    EXPECT_FALSE(dialogs.IsModifierDown());
    dialogs.OnKey(DialogKey::RightAlt, 1);
    EXPECT_TRUE(dialogs.IsModifierDown());
}

TEST_F(DialogInputTest, ClipLockLeavesOnlyEscapeAndTheScreenshotKey) {
    // The interface is hidden and A has the focus, so without the lock the mouse would go to World
    // and key 40 to A. The empty journal therefore covers both ways.
    clipRuns = true;
    dialogs.interfaceHidden = true;
    ASSERT_TRUE(dialogs.FindItemByPath("Panel::A")->TakeFocus());
    inputJournal.clear();
    MoveOnto("A");
    dialogs.OnMouseButton(0, true);
    dialogs.OnMouseButton(0, false);
    dialogs.OnMouseWheel(1);
    dialogs.OnKey(40, 1);
    dialogs.OnKey(DialogKey::Escape, 1);
    EXPECT_TRUE(inputJournal.empty());
    EXPECT_FALSE(dialogs.IsDialogOpen("InGameClip"));

    // The press above opened nothing; it is the release of Escape that opens the clip's dialog.
    dialogs.OnKey(DialogKey::Escape, 0);
    EXPECT_TRUE(dialogs.IsDialogOpen("InGameClip"));
    dialogs.OnKey(kScreenshotKey, 0);
    EXPECT_EQ(dialogs.screenshotRequest, 1);
    // With the clip's dialog open the mouse works again; a running clip
    // leaves it with the items rather than the world view.
    inputJournal.clear();
    // Clip covers 700 to 710 across and 0 to 10 down, so (705, 5) is on it.
    MoveTo(705, 5);
    EXPECT_EQ(receiversOf(DialogMessage::MouseMove), Names{"Clip"});
}

// --- focus

TEST_F(DialogInputTest, SetFocusTellsTheGainingAndTheLosingItem) {
    const std::int32_t a = IdOf("Panel::A");
    const std::int32_t b = IdOf("Panel::B");
    struct Case {
        std::int32_t to;
        std::int32_t result;
        std::int32_t focusAfter;
        std::vector<std::tuple<std::string, std::uint32_t, std::intptr_t, std::intptr_t>> sent;
    };
    // The cases build on one another, each starting from the focus the last one left, and SetFocus
    // returns the id that had it before. From A to B the gaining item hears first, with the old
    // id; then A gets its own id and the new one. Setting the same focus again sends nothing. The
    // unknown id 999999 acts like 0: B loses the focus and nobody gains it.
    const Case cases[] = {
        {a, 0, a, {{"A", DialogMessage::FocusGained, 0, 0}}},
        {a, 0, a, {}},
        {b, a, b, {{"B", DialogMessage::FocusGained, a, 0}, {"A", DialogMessage::FocusLost, a, b}}},
        {0, b, 0, {{"B", DialogMessage::FocusLost, b, 0}}},
        {b, 0, b, {{"B", DialogMessage::FocusGained, 0, 0}}},
        {999999, b, 0, {{"B", DialogMessage::FocusLost, b, 0}}},
    };
    for (const Case& c : cases) {
        inputJournal.clear();
        EXPECT_EQ(dialogs.SetFocus(c.to), c.result) << c.to;
        EXPECT_EQ(dialogs.GetFocusId(), c.focusAfter);
        std::vector<std::tuple<std::string, std::uint32_t, std::intptr_t, std::intptr_t>> sent;
        for (const ReceivedInput& received : inputJournal) {
            if (received.message == DialogMessage::FocusGained || received.message == DialogMessage::FocusLost) {
                // Keeps to the two items under test, so focus messages that reach other items,
                // such as their parent, do not affect the comparison.
                if (received.name == "A" || received.name == "B") {
                    sent.emplace_back(received.name, received.message, received.param1, received.param2);
                }
            }
        }
        EXPECT_EQ(sent, c.sent) << "focus to " << c.to;
    }
}

TEST_F(DialogInputTest, DeletedFocusItemGetsNoKeys) {
    DialogItem* a = dialogs.FindItemByPath("Panel::A");
    ASSERT_TRUE(a->TakeFocus());
    // Only the mark is set, so A still exists and still has the focus when the key arrives. The
    // key skips it and goes on to the open dialogs, newest first.
    a->Flags |= DialogItemFlag::Deleted;
    inputJournal.clear();
    dialogs.OnKey(40, 1);
    EXPECT_EQ(receiversOf(DialogMessage::KeyDown), (Names{"Panel", "Hud"}));
    // Takes the mark off again, so that TearDown closes the panel with A in its ordinary state.
    a->Flags &= ~DialogItemFlag::Deleted;
}

} // namespace
