// The amount picker on its sample layout, in a window (its amount field is
// a text field of the engine's): the amount it starts with, its keys and
// field, and what OK sends.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

#include <functional>

namespace {

using inventory_testing::InventoryTest;
using inventory_testing::kRobotServerId;
using inventory_testing::Message;

constexpr std::intptr_t kKeyLeft = 26;
constexpr std::intptr_t kKeyRight = 27;
// The children by their offset from the root's id.
constexpr std::int32_t kOk = 4;
constexpr std::int32_t kSlider = 9;
constexpr std::int32_t kAmountField = 12;

class ItemsAmountTest : public InventoryTest {
public:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "items amount test"));
        InventoryTest::SetUp();
    }
    void TearDown() override {
        InventoryTest::TearDown();
        testing_support::CloseDesktopView(view);
    }
    void Open(Item& item, bool drop) {
        DlgWrk::MenuItemsAmountData data;
        data.item = static_cast<std::int32_t>(item.GetId());
        data.source = {0, 0, 0, static_cast<std::int32_t>(robot().GetId())};
        data.target = {1, 0, 0, static_cast<std::int32_t>(robot().GetId())};
        data.maximum = 0;
        data.drop = drop;
        ASSERT_TRUE(dialogs().OpenDialogWith("ItemsAmount", data));
        root = Root("ItemsAmount");
    }
    std::string Field() { return dialogs().FindItem(root->Id + kAmountField)->AsTextField()->GetText(); }
    void Type(const char* text) {
        dialogs().FindItem(root->Id + kAmountField)->AsTextField()->SetTextFormat("%s", text);
    }
    void Key(std::intptr_t key, std::int32_t modifier = 0) {
        if (modifier != 0) {
            dialogs().SetKeyDown(modifier, true);
        }
        dialogs().CallWorker(root->Id, DialogMessage::KeyDown, key, 0);
        if (modifier != 0) {
            dialogs().SetKeyDown(modifier, false);
        }
    }
    void Enter() {
        dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, DialogMessage::TextFieldEnter,
                             root->Id + kAmountField);
    }
    void Ok() { dialogs().FindItem(root->Id + kOk)->AsButton()->Click(false); }

    DialogItem* root = nullptr;
    engine::GLViewImpl* view = nullptr;
};

TEST_F(ItemsAmountTest, KeysAndFieldChooseTheAmount) {
    Item& stack = MakeItem({}, 40, &robot(), 0, 0);
    Open(stack, false);
    EXPECT_EQ(Field(), "40") << "the whole stack is chosen at first";
    const struct {
        const char* what;
        std::function<void(ItemsAmountTest&)> act;
        const char* shown;
    } steps[] = {
        {"Shift+Left goes five down", [](ItemsAmountTest& t) { t.Key(kKeyLeft, DialogKey::LeftShift); }, "35"},
        {"Right goes one up", [](ItemsAmountTest& t) { t.Key(kKeyRight); }, "36"},
        {"Ctrl+Left gives 1", [](ItemsAmountTest& t) { t.Key(kKeyLeft, DialogKey::LeftCtrl); }, "1"},
        {"Left stops at 1", [](ItemsAmountTest& t) { t.Key(kKeyLeft); }, "1"},
        {"Ctrl+Right gives the maximum", [](ItemsAmountTest& t) { t.Key(kKeyRight, DialogKey::LeftCtrl); }, "40"},
        {"a typed number above the maximum shows the maximum",
         [](ItemsAmountTest& t) {
             t.Type("999");
             t.Enter();
         },
         "40"},
        {"a typed number within",
         [](ItemsAmountTest& t) {
             t.Type("12");
             t.Enter();
         },
         "12"},
    };
    for (const auto& step : steps) {
        step.act(*this);
        EXPECT_EQ(Field(), step.shown) << step.what;
    }
}

TEST_F(ItemsAmountTest, AnAmountOutsideTheIntegerRangeIsHeldToIt) {
    // The server's numbers: a stack past 2^31 offers the largest amount; a
    // caller's negative maximum (the craft window passes a design's hit
    // points) counts as none given, the stack's. Neither the field nor the
    // slider goes past it.
    const struct {
        float stack;
        std::int32_t maximum;
        const char* shown;
    } cases[] = {
        {3.0e10f, 0, "2147483647"},
        {1.0f, -5, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximum);
        Item& stack = MakeItem({}, 1, &robot(), 0, 0);
        stack.SetParam(param_id::kAmount, c.stack, 0);
        DlgWrk::MenuItemsAmountData data;
        data.item = static_cast<std::int32_t>(stack.GetId());
        data.maximum = c.maximum;
        ASSERT_TRUE(dialogs().OpenDialogWith("ItemsAmount", data));
        root = Root("ItemsAmount");
        EXPECT_EQ(Field(), c.shown);
        Type("99999999999");
        Enter();
        EXPECT_EQ(Field(), c.shown);
        // The slider moved by hand to its end (the first notice is the
        // picker's own move of it).
        Key(kKeyRight, DialogKey::LeftCtrl);
        for (int notice = 0; notice < 2; ++notice) {
            dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, DialogMessage::PositionChanged,
                                 root->Id + kSlider);
        }
        EXPECT_EQ(Field(), c.shown);
        dialogs().CloseDialog("ItemsAmount");
        dialogs().RemoveDeletedItems();
    }
}

TEST_F(ItemsAmountTest, OkSendsTheChosenAmountAndNothingForZero) {
    Item& stack = MakeItem({}, 40, &robot(), 0, 0);
    Open(stack, false);
    Type("0");
    Ok();
    EXPECT_EQ(Requests(), std::vector<Message>{}) << "0 sends nothing";
    Type("7");
    Ok();
    Open(stack, true);
    Type("3");
    Ok();
    EXPECT_EQ(Requests(), (std::vector<Message>{ReplaceItem(kRobotServerId, 1, 1, stack.GetServerId(), 7),
                                                DropItem(stack.GetServerId(), 3)}));
}

} // namespace

namespace {

// The picker that a dropped stack opens while the item windows are open
// beside it: its OK, clicked with the mouse, moves the whole stack. Each
// window's items must keep ids of their own, or the click lands on an item
// of another window and nothing is sent.
TEST_F(ItemsAmountTest, OkOfThePickerThatADropOpensBesideTheItemWindowsMovesTheWholeStack) {
    constexpr std::int32_t kShieldCategory = 4; // the category of installed slot 0
    Item& plates = MakeItem({13, kShieldCategory}, 3, &robot(), 0, 0);
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    ASSERT_TRUE(dialogs().OpenDialog("InvInst"));
    Drag(Slot("InvCargo", 0), Find("InvInst", "Slot0"));
    ASSERT_TRUE(dialogs().IsDialogOpen("ItemsAmount"));
    Frame();
    DialogItem* ok = Find("ItemsAmount", "Ok");
    ASSERT_NE(ok, nullptr);
    const std::size_t before = Requests().size();
    MouseOn(ok);
    dialogs().OnMouseButton(inventory_testing::kLeftButton, true);
    dialogs().OnMouseButton(inventory_testing::kLeftButton, false);
    std::vector<Message> sent = Requests();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(sent, (std::vector<Message>{ReplaceItem(kRobotServerId, 1, 0 + 1, plates.GetServerId(), 3)}));
}

} // namespace
