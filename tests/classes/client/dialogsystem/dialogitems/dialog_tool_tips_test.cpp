/*
 * Drives two kinds of tooltip, the default text box and the robot card, by sending hover messages
 * straight to their Worker and reading what their child items then hold. The hovered items share
 * one worker that replies from a global set of answers, which a test fills before it reports the
 * hover. Robots come from a lookup that hands out copies of a fake. Each setup resets the answers
 * and registers the workers before it opens the layout that names them. The last test reads a real
 * robot entity through the same source interface.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_tool_tips.h"

#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/robot_card_source.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/robot.h"
#include "tests/classes/client/dialogsystem/dialogitems/layout_test_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace {

// What the hovered items of the tests answer.
struct Answers {
    // With 0 the tooltip keeps its content for an item it already shows; with 1 it builds the
    // content again.
    std::int32_t refresh = 0;
    // Refuses by default, so an item falls back to its own tooltip text.
    std::int32_t request = -1;
    std::string requestText;
    // 1 means the item answers with robotId, -1 that it is not a robot's item. With 1 and the id 0
    // the card is hidden.
    std::int32_t robotRequest = 1;
    std::int32_t robotId = 0;
};

// The worker is a plain function without state of its own, so its answers live in a static that
// outlasts the tests.
Answers& answers() {
    static Answers value;
    return value;
}

// param1 carries a pointer whose type depends on the message, so each case must cast to what that
// message sends.
std::int32_t hoveredWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    switch (message) {
    case DialogMessage::ToolTipsRefresh:
        return answers().refresh;
    case DialogMessage::ToolTipsRequest:
        // The text is written even when the request is then refused, so a tooltip that ignored the
        // refusal would show it.
        reinterpret_cast<DialogText*>(param1)->SetText(answers().requestText.c_str());
        return answers().request;
    case DialogMessage::RobotToolTipsRequest:
        reinterpret_cast<RobotToolTipRequest*>(param1)->entityId = answers().robotId;
        return answers().robotRequest;
    default:
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
}

// --- the default tooltip

// "Tips" (3300) at scale 1: the tooltip Tip (3301) with its background Back
// and text Words; Plain (3310) with the tooltip text "abc", Asker (3311)
// that writes its text on request, Silent (3312) with neither.
constexpr const char* kTips = R"(<Tips Id="3300" Name="Tips" W="800" H="600">
    <ToolTips Id="1" Name="Tip">
        <Image Id="2" Name="Back"/>
        <Text Id="3" Name="Words"/>
    </ToolTips>
    <Image Id="10" Name="Plain" X="100" Y="300" W="50" H="50" Info="abc" Worker="Test_Hovered"/>
    <Image Id="11" Name="Asker" X="200" Y="300" W="50" H="50" Worker="Test_Hovered"/>
    <Image Id="12" Name="Silent" X="300" Y="300" W="50" H="50"/>
</Tips>)";

// Item ids are the dialog's id plus the element's own: 3300 + 10.
constexpr std::int32_t kPlainId = 3310;
constexpr std::int32_t kAskerId = 3311;
constexpr std::int32_t kSilentId = 3312;

class DialogToolTipsTest : public LayoutDialogTest {
protected:
    void SetUp() override {
        // Must come first, since the static still holds what the previous test left.
        answers() = Answers{};
        dialogs.AddWorkFunction("Test_Hovered", &hoveredWorker);
        Open("Tips", 3300, kTips);
    }

    DialogToolTips& Tip() { return *Item("Tips::Tip").AsToolTips(); }
    DialogItem& Back() { return Item("Tips::Tip::Back"); }
    DialogText& Words() { return *Item("Tips::Tip::Words").AsText(); }

    // The cursor at (x, y), then the hover of `id` reported to the tooltip.
    void Enter(std::int32_t id, std::int32_t x, std::int32_t y) {
        // The box is placed from the cursor, so the cursor has to be moved before the hover is
        // reported.
        MouseTo(x, y);
        Tip().Worker(&Tip(), DialogMessage::ChildNotify, DialogMessage::MouseEnter, id);
    }
    void Leave(std::int32_t id) { Tip().Worker(&Tip(), DialogMessage::ChildNotify, DialogMessage::MouseLeave, id); }
    bool Shown() { return Tip().HasFlag(DialogItemFlag::Visible); }
};

// Without fonts the text lays out as 0 x 0: the box is the padding alone,
// its bottom 10 above the cursor, pushed inside the visible area.
TEST_F(DialogToolTipsTest, BoxSitsAboveTheCursorInsideTheVisibleArea) {
    struct Case {
        std::int32_t cursorX, cursorY;
        DialogVisibleArea area;
        std::int32_t boxX, boxY;
    };
    // The area is left, right, top, bottom. At (400, 300) the bottom is 300 - 10 = 290 and the box
    // is 8 high, so y is 282. At y = 5 the result would be -13 and is pushed to 0. At x = 796 the
    // box would end at 804, so it moves to 800 - 8 = 792. With the right edge at 700, x = 695
    // moves to 692, while 690 ends at 698 and stays.
    const Case cases[] = {
        {400, 300, {0, 800, 0, 600}, 400, 282}, {400, 5, {0, 800, 0, 600}, 400, 0},
        {796, 300, {0, 800, 0, 600}, 792, 282}, {10, 300, {50, 700, 20, 500}, 50, 282},
        {695, 30, {50, 700, 20, 500}, 692, 20}, {690, 30, {50, 700, 20, 500}, 690, 20},
        {400, 560, {0, 800, 0, 550}, 400, 542},
    };
    for (const Case& c : cases) {
        dialogs.visibleArea = c.area;
        // The same item is entered in every round and the refresh answer stays 0, so the later
        // rounds show that the box is placed again even when its content is kept.
        Enter(kPlainId, c.cursorX, c.cursorY);
        ASSERT_TRUE(Shown());
        EXPECT_EQ(Back().W, 8);
        EXPECT_EQ(Back().H, 8);
        EXPECT_EQ(Back().X, c.boxX) << c.cursorX << "," << c.cursorY;
        EXPECT_EQ(Back().Y, c.boxY) << c.cursorX << "," << c.cursorY;
        EXPECT_EQ(Words().X, Back().X + 4);
        EXPECT_EQ(Words().Y, Back().Y + 4);
        EXPECT_FALSE(Back().HasFlag(DialogItemFlag::Enabled)) << "the box never takes the mouse";
        EXPECT_FALSE(Words().HasFlag(DialogItemFlag::Enabled));
    }
}

TEST_F(DialogToolTipsTest, EnteringTheShownItemAgainAsksWhetherToRebuild) {
    Enter(kPlainId, 120, 320);
    EXPECT_EQ(Tip().GetShownItem(), kPlainId);
    EXPECT_EQ(Words().GetText(), "abc");
    Leave(kPlainId);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Tip().GetShownItem(), kPlainId) << "kept after leaving";

    // Changes the source text while the tooltip still holds "abc", so old and rebuilt content can
    // be told apart.
    Item("Tips::Plain").SetToolTips("xyz");
    answers().refresh = 0;
    Enter(kPlainId, 130, 330);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Words().GetText(), "abc") << "the old content at the new place";
    EXPECT_EQ(Back().X, 130);

    answers().refresh = 1;
    Enter(kPlainId, 130, 330);
    EXPECT_EQ(Words().GetText(), "xyz");
}

TEST_F(DialogToolTipsTest, TextComesFromTheItemItsRequestOrTheItemUnderTheCursor) {
    struct Case {
        const char* what;
        std::int32_t hovered;
        std::int32_t request;
        const char* requestText;
        std::int32_t cursorX;
        bool shown;
        // The item whose text was used, not always the hovered one: when the asker gives nothing
        // at x = 120, the text and the id are those of Plain under the cursor. It is 0 when no
        // text was found.
        std::int32_t shownItem;
        const char* text;
    };
    // The cursor decides the fallback: 120 lies over Plain, 210 over Asker, 310 over Silent and
    // 700 over none of the three.
    const Case cases[] = {
        {"written on request", kAskerId, 1, "from the asker", 210, true, kAskerId, "from the asker"},
        {"request left it empty", kAskerId, 1, "", 120, true, kPlainId, "abc"},
        {"request refused", kAskerId, -1, "ignored", 120, true, kPlainId, "abc"},
        {"nothing anywhere", kAskerId, 1, "", 700, false, 0, ""},
        {"no text at all", kSilentId, 1, "", 310, false, 0, ""},
    };
    // Every entry builds the text anew, also for the item shown last.
    answers().refresh = 1;
    for (const Case& c : cases) {
        answers().request = c.request;
        answers().requestText = c.requestText;
        Enter(c.hovered, c.cursorX, 320);
        EXPECT_EQ(Shown(), c.shown) << c.what;
        EXPECT_EQ(Tip().GetShownItem(), c.shownItem) << c.what;
        // A hidden tooltip makes no promise about its text, so it is compared only when shown.
        if (c.shown) {
            EXPECT_EQ(Words().GetText(), c.text) << c.what;
        }
    }
}

TEST_F(DialogToolTipsTest, UnexpectedChildrenOrAGoneItemChangeNothing) {
    Enter(kPlainId, 120, 320);
    Leave(kPlainId);
    // No item has this id, so the tooltip stays hidden.
    Enter(99999, 120, 320);
    EXPECT_FALSE(Shown());
    // A third child: the layout is not a tooltip's.
    auto* extra = dialogs.GetNewItem(DialogClass::Image);
    extra->Id = dialogs.NewItemId(3399);
    // The parent id is what makes this a third child of the tooltip, so it is set before
    // registering.
    extra->ParentId = Tip().Id;
    dialogs.RegisterItem(extra, 0, 0, false);
    Enter(kPlainId, 300, 320);
    EXPECT_FALSE(Shown());
    // Still at the cursor of the first hover: the box was not moved to 300 before the layout was
    // rejected.
    EXPECT_EQ(Back().X, 120);
}

// --- the robot card

// A robot as the card reads it.
struct FakeRobot : RobotCardSource {
    std::string GetPrototypeName() override { return name; }
    std::uint32_t GetPrototypeFlags() override { return flags; }
    std::int32_t GetRobotKind() override { return kind; }
    std::int32_t GetLevel() override { return level; }
    // Reading a key that is not in the map inserts it as 0, so a stat that is not set up counts as
    // 0.
    float GetStat(std::int32_t key, bool withEffects) override { return withEffects ? stats[key] : bases[key]; }
    void AppendEffectTexts(std::string& text, std::int32_t key) override { text += effects[key]; }
    // These appearance values differ from one another, so a mix-up between fields of the model
    // would show.
    std::int32_t GetModelIndex() override { return 3; }
    std::int32_t GetShaderIndex() override { return 4; }
    std::intptr_t GetPaintedTexture() override { return 77; }
    // The lookup gives away copies, so the count goes through the shared pointer to be visible in
    // the fixture's robot.
    void ApplyColors() override { ++*colorsApplied; }
    void CopyAppearance(ModelViewInstance& out) override { out.colorSlots[0] = 0xABCDEFu; }
    engine::Vec3 GetPrototypeScale() override { return engine::Vec3(1.5f, 1.5f, 2.0f); }

    std::string name = "Strider";
    std::uint32_t flags = 0;
    std::int32_t kind = 2;
    std::int32_t level = 12;
    std::map<std::int32_t, float> stats;
    std::map<std::int32_t, float> bases;
    std::map<std::int32_t, std::string> effects;
    // Shared by the copies the lookup hands out.
    std::shared_ptr<std::int32_t> colorsApplied = std::make_shared<std::int32_t>(0);
};

constexpr std::int32_t kRobotId = 7;
// The lookup returns null for this id, as for any other than kRobotId.
constexpr std::int32_t kHeroId = 8;

// "Card" (3400): the robot card Robot (3401), 200 x 100 at (0, 0), with
// every line (wide enough not to wrap) but "Shield", and the model; Hangar (3420) and Yard (3421) answer robot
// requests.
constexpr const char* kCard = R"(<Card Id="3400" Name="Card" W="800" H="600">
    <ToolTips Id="1" Name="Robot" X="0" Y="0" W="200" H="100" Worker="ToolTipsRobotFunction">
        <Text Name="Name" X="0" Y="0" W="400" H="10"/><Text Name="Type" X="0" Y="10" W="400" H="10"/>
        <Text Name="Lvl" X="0" Y="20" W="400" H="10"/><Text Name="Health" X="0" Y="30" W="400" H="10"/>
        <Text Name="Capacity" X="0" Y="40" W="400" H="10"/><Text Name="Speed" X="0" Y="50" W="400" H="10"/>
        <Text Name="Power" X="0" Y="60" W="400" H="10"/><Text Name="Energy" X="0" Y="70" W="400" H="10"/>
        <Text Name="Armour" X="0" Y="80" W="400" H="10"/>
        <Model Name="Model" X="100" Y="0" W="100" H="100"/>
    </ToolTips>
    <Image Id="20" Name="Hangar" X="300" Y="300" W="50" H="50" Worker="Test_Hovered"/>
    <Image Id="21" Name="Yard" X="400" Y="300" W="50" H="50" Worker="Test_Hovered"/>
</Card>)";

constexpr std::int32_t kHangarId = 3420;
constexpr std::int32_t kYardId = 3421;

class RobotCardTest : public LayoutDialogTest {
protected:
    void SetUp() override {
        answers() = Answers{};
        // Keys match the card's lines by value: 34 is Health, 29 and 30 are the two numbers of
        // Capacity, 2 is Speed, 32 Power, 33 Energy and 27 Armour.
        robot.stats = {{34, 130.0f}, {29, 12.0f}, {30, 20.0f}, {2, 6.3f}, {32, 45.9f}, {33, 300.0f}, {27, 9.0f}};
        robot.bases = {{34, 100.0f}, {29, 10.0f}, {2, 5.5f}, {27, 9.0f}};
        robot.effects = {{34, "+30"}, {2, "+0.8"}};
        SetRobotCardLookup([this](std::uint32_t id) -> std::unique_ptr<RobotCardSource> {
            if (id != kRobotId) {
                return nullptr; // the hero, or nothing
            }
            // Copies the robot as it is at the moment of the lookup, so a change made to it by a
            // test appears with the next fill and not before.
            return std::make_unique<FakeRobot>(robot);
        });
        dialogs.AddWorkFunction("Test_Hovered", &hoveredWorker);
        dialogs.AddWorkFunction("ToolTipsRobotFunction", &DialogToolTips::RobotWorker);
        Open("Card", 3400, kCard);
    }

    void TearDown() override {
        // The lookup captures this fixture, so it must be removed before the fixture is destroyed.
        SetRobotCardLookup(nullptr);
        LayoutDialogTest::TearDown();
    }

    DialogToolTips& Card() { return *Item("Card::Robot").AsToolTips(); }
    std::string Line(const char* name) { return Item(std::string("Card::Robot::") + name).AsText()->GetText(); }
    // The cast is unchecked and relies on the layout declaring this child as a Model.
    DialogModel& Model() { return static_cast<DialogModel&>(Item("Card::Robot::Model")); }

    void Enter(std::int32_t hovered, std::int32_t robotId) {
        answers().robotId = robotId;
        // The cursor is fixed, whatever item is named: the message alone tells the card which item
        // is hovered.
        MouseTo(300, 300);
        Card().Worker(&Card(), DialogMessage::ChildNotify, DialogMessage::MouseEnter, hovered);
    }
    bool Shown() { return Card().HasFlag(DialogItemFlag::Visible); }

    FakeRobot robot;
};

TEST_F(RobotCardTest, LinesShowBaseBonusAndTotalInTheirColours) {
    Enter(kHangarId, kRobotId);
    ASSERT_TRUE(Shown());
    // A line with a bonus shows the base, the effect text and the total: 100, +30 and 130.
    // Capacity shows just the totals, 12 and not its base of 10. Power drops the fraction of 45.9,
    // and Speed keeps one decimal.
    const std::map<std::string, std::string> golden = {
        {"Name", "Strider"},    {"Type", "robot_case_trader"},
        {"Lvl", "12"},          {"Health", "100\\c<50 200 255>+30\\b =\\c<100 250 100> 130"},
        {"Capacity", " 12/20"}, {"Speed", "5.5\\c<50 200 255>+0.8\\b =\\c<100 250 100> 6.3"},
        {"Power", "45"},        {"Energy", "300"},
        {"Armour", " 9"},
    };
    for (const auto& [name, text] : golden) {
        EXPECT_EQ(Line(name.c_str()), text) << name;
    }
    DialogModel& model = Model();
    EXPECT_EQ(model.Model, 3);
    EXPECT_EQ(model.Shader, 4);
    EXPECT_EQ(model.renderValue, 77);
    EXPECT_EQ(model.instance.colorSlots[0], 0xABCDEFu);
    EXPECT_FLOAT_EQ(model.scaleVector.z, 2.0f);
    // Read through the counter shared with the copy the card received; the colours must be applied
    // exactly once per fill.
    EXPECT_EQ(*robot.colorsApplied, 1);
}

TEST_F(RobotCardTest, HiddenNameOtherKindsAndAnEmptyCapacityLimit) {
    struct Case {
        std::uint32_t flags;
        std::int32_t kind;
        float limit;
        const char* name;
        const char* type;
        const char* capacity;
    };
    // Bit 0x400 hides the name, alone or with other bits, while 0x200 does not. A limit of 0.4
    // becomes 0 as a whole number, so the slash and the limit are left out just as for 0. Kinds 4
    // and -1 both give the type "empty".
    const Case cases[] = {
        {0x400, 0, 0.0f, "", "robot_case_fighter", " 12"},
        {0x401, 3, 0.4f, "", "robot_case_miner", " 12"},
        {0x200, 4, 5.0f, "Strider", "empty", " 12/5"},
        {0, -1, 20.0f, "Strider", "empty", " 12/20"},
    };
    for (const Case& c : cases) {
        robot.flags = c.flags;
        robot.kind = c.kind;
        robot.stats[30] = c.limit;
        Enter(c.kind == 4 ? kYardId : kHangarId, kRobotId);
        // Makes the card forget its item. Without this the second round, which hovers the same
        // item as the first, would keep the first round's lines.
        Card().Worker(&Card(), DialogMessage::ChildNotify, DialogMessage::MouseLeave, 0);
        EXPECT_EQ(Line("Name"), c.name) << c.flags;
        EXPECT_EQ(Line("Type"), c.type) << c.kind;
        EXPECT_EQ(Line("Capacity"), c.capacity) << c.limit;
    }
}

TEST_F(RobotCardTest, CardMovesBesideTheCursorAndAnswersDecideWhatShows) {
    Enter(kHangarId, kRobotId);
    // (300 + 10, 300 - 100 / 2 - 10), the children with it.
    EXPECT_EQ(Card().X, 310);
    EXPECT_EQ(Card().Y, 240);
    // The line sits 30 below the card's top in the layout, so it follows to 240 + 30.
    EXPECT_EQ(Item("Card::Robot::Health").Y, 270);
    EXPECT_EQ(Card().GetShownItem(), kHangarId);

    // A hero changes nothing; an answer of 0 hides the card.
    robot.name = "Other";
    // The lookup finds no robot for this id, so the card keeps both its lines and its shown item.
    Enter(kYardId, kHeroId);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Card().GetShownItem(), kHangarId);
    EXPECT_EQ(Line("Name"), "Strider");
    answers().robotRequest = -1;
    Enter(kYardId, kRobotId);
    EXPECT_EQ(Line("Name"), "Strider") << "an item that does not answer is no robot's";
    answers().robotRequest = 1;
    Enter(kYardId, 0);
    EXPECT_FALSE(Shown());

    // The shown item is not filled again while it stays the shown one;
    // leaving forgets it, so the same item fills the card again.
    Enter(kHangarId, kRobotId);
    EXPECT_FALSE(Shown());
    Enter(kYardId, kRobotId);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Card().GetShownItem(), kYardId);
    Card().Worker(&Card(), DialogMessage::ChildNotify, DialogMessage::MouseLeave, kYardId);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Card().GetShownItem(), 0);
    // A new name makes a fresh fill visible; a card that was merely shown again would still read
    // "Other".
    robot.name = "Third";
    Enter(kYardId, kRobotId);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Line("Name"), "Third");
}

// 0.0091385 radians a step about the model's own z axis: 100 steps turn
// its x axis by 0.91385 radians towards y.
TEST_F(RobotCardTest, EachUpdateStepTurnsTheModel) {
    for (int step = 0; step < 100; ++step) {
        // No robot has been hovered: the turning depends on the update message alone.
        Card().Worker(&Card(), DialogMessage::Update, 0, 0);
    }
    const DialogModel& model = Model();
    // Row 0 is the model's x axis and row 1 its y axis. After the turn x points to (cos, sin) and
    // y to (-sin, cos), while z, the axis of the turn, stays at 1. The tolerance leaves room for
    // rounding summed over 100 steps.
    EXPECT_NEAR(model.orientation[0].x, std::cos(0.91385f), 1e-4f);
    EXPECT_NEAR(model.orientation[0].y, std::sin(0.91385f), 1e-4f);
    EXPECT_NEAR(model.orientation[1].x, -std::sin(0.91385f), 1e-4f);
    EXPECT_NEAR(model.orientation[2].z, 1.0f, 1e-6f);
}

// A live robot hands the card its whole model instance, shader colours and
// matrices included, not only its tint and colour slots.
TEST(RobotCardSourceTest, ALiveRobotGivesItsWholeModelInstance) {
    Robot robot;
    RenderInstance own;
    // Every field gets its own value, so a field that is skipped or swapped in the copy is
    // noticed.
    own.mainColour = 0x11223344u;
    own.emissionColour = 0x55667788u;
    own.objectColours[2] = 0x99AABBCCu;
    own.transform.translate(5.0f, 6.0f, 7.0f);
    own.occlusionBox.scale(3.0f, 3.0f, 3.0f);
    robot.GetRenderEntity().color = 0xFF0000FFu;
    // The entity holds a pointer to the local instance, which therefore has to outlive the copy
    // made below.
    robot.GetRenderEntity().instances = {&own};
    EntityServices services;
    services.getEntityById = [&robot](std::uint32_t id) -> Entity* { return id == 42 ? &robot : nullptr; };
    SetEntityServices(services);
    const std::unique_ptr<RobotCardSource> source = FindRobotCardSource(42);
    ASSERT_NE(source, nullptr);
    ModelViewInstance copied;
    source->CopyAppearance(copied);
    EXPECT_EQ(copied.color, 0xFF0000FFu);
    EXPECT_EQ(copied.model.mainColour, own.mainColour);
    EXPECT_EQ(copied.model.emissionColour, own.emissionColour);
    EXPECT_EQ(copied.model.objectColours[2], own.objectColours[2]);
    // Row 1 of column 3 holds the y part of the translation, 6 of (5, 6, 7).
    EXPECT_EQ(copied.model.transform.at(1, 3), 6.0f);
    EXPECT_EQ(copied.model.occlusionBox.at(2, 2), 3.0f);
    // Without an instance of its own the card gets a fresh one.
    robot.GetRenderEntity().instances.clear();
    // Reuses the filled object on purpose: its main colour is still the old one, so 0 proves that
    // it was overwritten.
    source->CopyAppearance(copied);
    EXPECT_EQ(copied.model.mainColour, 0u);
    // The callback refers to the local robot and must not stay registered after this test.
    SetEntityServices({});
}

} // namespace
