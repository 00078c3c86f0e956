// The craft window on its sample layout in a window: a design dropped from
// the cargo is priced by the scripted world (update 141), and the frames of
// the slots read back in the sample looks' colours (tools/sample_data): met
// green, missing red, unused grey. A single design's "Craft" opens the
// amount picker (whose field is an engine text field), bounded by the
// design's uses left.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/game_messages.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_window_gl_fixture.h"
#include "tests/classes/client/dialogsystem/workfunctions/workshop/menu_craft_fixture.h"
#include "tools/sample_data/sample_data.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

using craft_testing::Bytes;
using craft_testing::Craft;
using craft_testing::kDesign;
using craft_testing::kPlate;
using window_picture::kHeight;
using window_picture::kTolerance;
using window_picture::kWidth;
using window_picture::Rgb;

// A frame's point that no image covers: inside its edge.
constexpr int kFrameInset = 3;
// Where the amount picker's field is, by its offset from the picker's root.
constexpr std::int32_t kAmountField = 12;
constexpr std::int32_t kOk = 4;

constexpr Rgb RgbOf(const sample_data::Rgba& colour) {
    return {colour[0], colour[1], colour[2]};
}

class CraftGlTest : public craft_testing::CraftFixture<inventory_testing::InventoryWindowGlTest> {
public:
    CraftGlTest() : CraftFixture("craft window test") {}

    ::testing::AssertionResult FrameShows(const DialogItem* frame, const Rgb& colour) {
        const int x = frame->X + kFrameInset;
        const int y = frame->Y + kFrameInset;
        return window_picture::PixelNear(pixels, kWidth, x, y, colour, kTolerance);
    }
    void DrawAndRead() {
        Frame();
        window_picture::DrawDialogs(dialogs(), 0.0f, 0.0f, 0.0f);
        window_picture::ReadWindow(kWidth, kHeight, pixels);
    }
    DialogItem* Picker(std::int32_t offset) {
        DialogItem* root = Root("ItemsAmount");
        return root != nullptr ? dialogs().FindItem(root->Id + offset) : nullptr;
    }

    std::vector<std::uint8_t> pixels;
};

TEST_F(CraftGlTest, TheScriptedDesignsPriceShowsInTheSlotsColours) {
    MakeTableItem(kDesign, 1, 0);
    MakeTableItem(kPlate, 3, 1); // the plates, but no wire
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    ASSERT_NO_FATAL_FAILURE(OpenCargo());
    DropOnDesign(0);
    dialogs().CloseDialog("InvCargo"); // it would cover the result slot
    DlgWrk::MenuDataCraftMain& craft = Craft();
    ASSERT_TRUE(RunUntil([&] { return craft.result.image->HasFlag(DialogItemFlag::Visible); }));
    DrawAndRead();
    const Rgb green = RgbOf(sample_data::kSlotGreen);
    const Rgb red = RgbOf(sample_data::kSlotRed);
    const Rgb empty = RgbOf(sample_data::kSlotEmpty);
    EXPECT_TRUE(FrameShows(craft.design.frame, green)) << "the design was taken";
    ASSERT_GE(craft.components.size(), 3u);
    EXPECT_TRUE(FrameShows(craft.components[0].frame, green)) << "the plates are there";
    EXPECT_TRUE(FrameShows(craft.components[1].frame, red)) << "the wire is missing";
    EXPECT_TRUE(FrameShows(craft.components[2].frame, empty)) << "no third component";
    EXPECT_TRUE(FrameShows(craft.result.frame, red)) << "not everything is there";
}

TEST_F(CraftGlTest, ASingleDesignAsksHowManyUpToItsUsesLeft) {
    constexpr std::int32_t kUses = 4;
    Item& design = MakeTableItem(kDesign, 1, 0);
    design.SetParam(param_id::kHitPoints, static_cast<float>(kUses), 0);
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    ASSERT_NO_FATAL_FAILURE(OpenCargo());
    DropOnDesign(0);
    const std::size_t asked = Requests().size(); // the price, 234
    const auto pick = [&](const char* typed) {
        Craft().Craft->Click(false);
        ASSERT_TRUE(dialogs().IsDialogOpen("ItemsAmount"));
        ASSERT_NE(Picker(kAmountField), nullptr);
        Picker(kAmountField)->AsTextField()->SetTextFormat("%s", typed);
        Picker(kOk)->AsButton()->Click(false);
    };
    ASSERT_NO_FATAL_FAILURE(pick("0"));
    EXPECT_EQ(Requests().size(), asked) << "none asked for: nothing sent";
    ASSERT_NO_FATAL_FAILURE(pick("9"));
    const std::vector<Bytes> sent = Requests();
    ASSERT_EQ(sent.size(), asked + 1);
    EXPECT_EQ(sent.back(), Request(MsgRequestCraft, {static_cast<std::uint32_t>(design.GetServerId()), kUses}));
}

} // namespace
