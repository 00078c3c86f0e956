// The repair window drawn in a window on the sample layout and read back:
// it opens over the world with its panel and its slots, and a slot's health
// bar takes the sample settings' picture for how worn the item is (their
// "IndicatorWeaponData" health pictures, entries of ui/ui.xml: green, yellow
// and red, written out here).

#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/client/visible_system.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_window_gl_fixture.h"
#include "tests/classes/client/dialogsystem/workfunctions/workshop/repair_fixture.h"

#include <array>
#include <cstdlib>

namespace {

using window_picture::kBackground;
using window_picture::kHeight;
using window_picture::kTolerance;
using window_picture::kWidth;
using window_picture::Rgb;

// The window's back and the slots' back (repair.xml).
constexpr Rgb kPanelColour{28, 32, 40};
constexpr Rgb kSlotsBackColour{50, 56, 66};
// The health pictures: well kept, worn, nearly wrecked.
constexpr Rgb kHighColour{80, 200, 90};
constexpr Rgb kMidColour{235, 200, 60};
constexpr Rgb kLowColour{220, 50, 40};

// Adds to the window fixture what the repair test needs: a switch for the repair area under the
// robot, an item of chosen health, and a drawn picture that can be asked for single pixels.
class RepairWindowGlTest : public inventory_testing::InventoryWindowGlTest {
public:
    RepairWindowGlTest() : InventoryWindowGlTest("repair window test") {}

    void SetUp() override {
        InventoryWindowGlTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone, so it has
        // to be asked for here before the world and the robot are used.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        SetRepairArea(true);
    }

    // The repair fixture's steps on this client.
    void SetRepairArea(bool on) {
        const engine::Vec3 at = robot().GetPosition();
        std::uint16_t* cell = world->passability.GetCell(world->passability.PositionToCell(at.x, at.y));
        // The assertion leaves just this helper; the caller goes on unless it checks for a fatal
        // failure itself.
        ASSERT_NE(cell, nullptr);
        *cell = on ? (*cell | repair_testing::kRepairAreaBit) : (*cell & ~repair_testing::kRepairAreaBit);
    }
    Item& MakeWorn(float health) {
        Item& item = MakeItem({repair_testing::kWeaponClass, 0, 100, 0, "Worn"}, 1);
        // With 100 hit points at most, the health set next is also the percentage that the bar's
        // expected width is worked out from.
        item.GetItemPrototype()->maxHitPoints = 100;
        item.SetParam(repair_testing::kParamHealth, health, 0);
        return item;
    }

    void DrawAndRead() {
        // The background is kept as 0 to 255 colour parts, while the drawing call is given them as
        // fractions of 1.
        window_picture::DrawDialogs(dialogs(), kBackground[0] / 255.0f, kBackground[1] / 255.0f,
                                    kBackground[2] / 255.0f);
        window_picture::ReadWindow(kWidth, kHeight, pixels);
    }
    ::testing::AssertionResult Shows(int x, int y, const Rgb& colour) const {
        return window_picture::PixelNear(pixels, kWidth, x, y, colour, kTolerance);
    }

    // Holds the last picture read back. Shows looks at this copy, so DrawAndRead has to run again
    // after a change before the next pixel check.
    std::vector<std::uint8_t> pixels;
};

TEST_F(RepairWindowGlTest, OpensWithItsPanelAndItsSlotsHealthBarsTakeTheirPictures) {
    ASSERT_TRUE(dialogs().OpenDialog("Repair"));
    Frame();
    ASSERT_TRUE(dialogs().IsDialogOpen("Repair")) << "the robot stands in a repair area";
    const auto panel = window_picture::LayoutRectOf("repair.xml", "Back");
    const auto slotsBack = window_picture::LayoutRectOf("repair.xml", "SlotsBack");
    DrawAndRead();
    // Four pixels inside the right edge at half height; the same point is read again at the end,
    // when it has to show the background.
    EXPECT_TRUE(Shows(panel.x + panel.w - 4, panel.y + panel.h / 2, kPanelColour));
    EXPECT_TRUE(Shows(slotsBack.x + 2, slotsBack.y + 2, kSlotsBackColour));
    EXPECT_TRUE(Shows(panel.x + panel.w + 4, panel.y + 4, kBackground)) << "beside the window";

    const struct {
        float health;
        Rgb colour;
    } cases[] = {{90.0f, kHighColour}, {30.0f, kMidColour}, {10.0f, kLowColour}};
    DialogItem* slot = Find("Repair", "Slot0");
    ASSERT_NE(slot, nullptr);
    const auto bar = window_picture::LayoutRectOf("repair.xml", "Health", "Repair");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        // Puts the item into the slot by its entity id, without a drag, and so replaces the item
        // of the case before.
        dialogs().CallWorker(slot->Id, DialogMessage::Command, inventory_command::kShowItem,
                             MakeWorn(c.health).GetId());
        Frame();
        DrawAndRead();
        const int middle = bar.y + bar.h / 2;
        // One pixel in from the left end lies in the filled part even at health 10, so it shows
        // which picture was chosen.
        EXPECT_TRUE(Shows(bar.x + 1, middle, c.colour));
        // The fill ends at the health's share of the bar's width: a bar 40 pixels wide would end
        // 12 pixels in at health 30. The pixel after that has to show the slots' back, which
        // proves the length as well as the colour.
        const int filledEnd = bar.x + static_cast<int>(c.health / 100.0f * static_cast<float>(bar.w));
        EXPECT_TRUE(Shows(filledEnd + 1, middle, kSlotsBackColour)) << "beyond the item's health";
    }

    SetRepairArea(false);
    Frame();
    dialogs().RemoveDeletedItems();
    DrawAndRead();
    EXPECT_FALSE(dialogs().IsDialogOpen("Repair"));
    EXPECT_TRUE(Shows(panel.x + panel.w - 4, panel.y + panel.h / 2, kBackground)) << "gone once the robot left";
}

} // namespace
