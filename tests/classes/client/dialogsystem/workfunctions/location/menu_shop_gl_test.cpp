// The item shop's name filter, in a window (the filter field is a text
// field of the engine's): its apply and clear buttons, Enter and Escape.

#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/classes/client/dialogsystem/workfunctions/location/shop_windows_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

namespace {

using shop_testing::ShopWindowsTest;

// Two goods with different names are put in the shop, and the filter is driven through its buttons
// and through the notices of its text field, with the first two slots read after each step. The
// fixture opens a desktop view before the base setup and closes it after the base teardown. The
// goods can be compared only once the attach is answered and the first refresh has run.
constexpr const char* kShop = "LocShop";
constexpr std::int32_t kFilterField = 16;
constexpr std::int32_t kClearFilter = 17;
constexpr std::int32_t kApplyFilter = 18;

class ShopFilterTest : public ShopWindowsTest {
public:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "shop filter test"));
        ShopWindowsTest::SetUp();
    }
    void TearDown() override {
        ShopWindowsTest::TearDown();
        testing_support::CloseDesktopView(view);
    }
    std::vector<std::int32_t> FirstTwo() { return {ShownAt(kShop, 0), ShownAt(kShop, 1)}; }
    DialogTextField& Field() { return *At(kShop, kFilterField)->AsTextField(); }
    // Sends the window its field's notice directly, with no key press; the child is named by the
    // root's id plus its offset.
    void Notify(std::int32_t notice) {
        DialogItem* root = Root(kShop);
        dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, notice, root->Id + kFilterField);
    }

    engine::GLViewImpl* view = nullptr;
};

TEST_F(ShopFilterTest, TheNameFilterFollowsItsButtonsAndKeys) {
    const auto ironOre = static_cast<std::int32_t>(MakeItem({13, 0, 1, 0, "Iron ore"}, 1, shop, 0, 0).GetId());
    const auto gold = static_cast<std::int32_t>(MakeItem({13, 0, 2, 0, "Gold"}, 1, shop, 0, 1).GetId());
    ASSERT_TRUE(dialogs().OpenDialog(kShop));
    AnswerAttach(*shop);
    FrameAfterFirstRefresh();
    ASSERT_EQ(FirstTwo(), (std::vector<std::int32_t>{ironOre, gold}));

    // Writing the text filters nothing by itself here; the click applies it. "ore" sits at the end
    // of "Iron ore", so a match need not start the name.
    Field().SetTextFormat("%s", "ore");
    Click(kShop, kApplyFilter);
    EXPECT_EQ(FirstTwo(), (std::vector<std::int32_t>{ironOre, 0}));
    Click(kShop, kClearFilter);
    EXPECT_EQ(FirstTwo(), (std::vector<std::int32_t>{ironOre, gold}));
    EXPECT_EQ(Field().GetText(), "");

    // Lower-case "old" is found inside "Gold" and not in "Iron ore", which leaves one item and an
    // empty slot, read as 0.
    Field().SetTextFormat("%s", "old");
    Notify(DialogMessage::TextFieldEnter);
    EXPECT_EQ(FirstTwo(), (std::vector<std::int32_t>{gold, 0})) << "Enter applies it";
    EXPECT_EQ(dialogs().GetFocusId(), Root(kShop)->Id + kFilterField) << "the field keeps the keys";
    Notify(DialogMessage::TextFieldEscape);
    EXPECT_EQ(FirstTwo(), (std::vector<std::int32_t>{ironOre, gold})) << "Escape clears it";
    EXPECT_EQ(Field().GetText(), "");
}

} // namespace
