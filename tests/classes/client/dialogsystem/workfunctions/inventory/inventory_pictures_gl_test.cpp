// The item windows' pictures on the sample layouts, drawn in a window and
// read back: the cargo's capacity bar takes the client's picture for how
// full the hold is, and an item's icon in a slot, while it is dragged and in
// the amount picker carries the outline of its unique modifiers and, for a
// design, the picture of what it makes. The colours are those the sample
// settings give (ui/ui.xml, ClientRenderSettings.xml), written out here.

#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/visible_system.h"
#include "classes/common/sprite_sheet_manager.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_window_gl_fixture.h"
#include "tests/classes/entities/item_test_support.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

#include <GL/glew.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

using inventory_testing::ItemKind;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
using Rgb = std::array<int, 3>;
// The sample interface's capacity pictures: room to spare, nearly full,
// overloaded.
constexpr Rgb kRoomColour{80, 200, 90};
constexpr Rgb kNearlyFullColour{235, 200, 60};
constexpr Rgb kOverColour{220, 50, 40};
// The sample outline of one unique modifier (its "ItemUniqueModifier" ids
// are 1201 and 1202): a copy of the icon 1.1 times its size in this colour
// over a black one 1.2 times its size.
constexpr std::int32_t kUniqueModifier = 1201;
constexpr Rgb kOutlineColour{120, 200, 255};
// The background the test clears to, so that black shows.
constexpr Rgb kBackground{128, 128, 128};
// The cargo window's panel, behind its slots and its capacity bar.
constexpr Rgb kCargoPanel{28, 32, 40};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
// A design's picture of its item in this colour (the variable's bytes are
// red, green, blue, alpha from the lowest).
constexpr Rgb kDesignColour{255, 0, 0};
constexpr std::int32_t kDesignColourVariable = static_cast<std::int32_t>(0xFF0000FFu);
constexpr std::int32_t kDesignClass = 20;
constexpr std::int32_t kViewedPrototypeId = 990;
// Per channel: the picture's edges are filtered against its neighbours in
// the sheet, and Mesa rounds blended colours by one.
constexpr int kTolerance = 8;

// The icons are the sample sheet's plain white picture, as an entry of the
// client's icon list.
constexpr const char* kIconList = R"(<Shaders><Resource Name="interface/white"/></Shaders>)";

class InventoryPicturesTest : public inventory_testing::InventoryWindowGlTest {
public:
    InventoryPicturesTest() : InventoryWindowGlTest("inventory pictures test") {}

    void SetUp() override {
        InventoryWindowGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        ASSERT_EQ(iconList.Parse(kIconList), tinyxml2::XML_SUCCESS);
        client->GetResourceLists().shaders.LoadXml(iconList.RootElement());
        icon = client->GetResourceLists().shaders.Count();
    }

    // An item of the kind that shows the white icon.
    Item& MakeIconItem(ItemKind kind, std::int32_t amount, Active* holder, std::int32_t index) {
        Item& item = MakeItem(kind, amount, holder, 0, index);
        item.GetItemPrototype()->icon = icon;
        return item;
    }

    // Draws the dialogs as the client's frame does, over a cleared window,
    // and reads the window back, top row first.
    void DrawAndRead() {
        window_picture::DrawDialogs(dialogs(), kBackground[0] / 255.0f, kBackground[1] / 255.0f,
                                    kBackground[2] / 255.0f);
        window_picture::ReadWindow(kWidth, kHeight, pixels);
    }
    // Interface coordinates (one unit a pixel here): origin top-left.
    ::testing::AssertionResult Shows(int x, int y, const Rgb& colour) const {
        return window_picture::PixelNear(pixels, kWidth, x, y, colour, kTolerance);
    }
    // The ring around an icon of the item's rectangle: the coloured copy
    // just outside its edge, the black one beyond (the outline scales 1.1
    // and 1.2 around the centre: a 40-unit icon gains 2 and 4 on each side).
    void ExpectOutline(const DialogItem* icon, const Rgb& ring, const Rgb& beyond, const char* what) {
        const int middle = icon->Y + icon->H / 2;
        EXPECT_TRUE(Shows(icon->X + icon->W / 2, middle, kWhite)) << what << ": the icon stays in front";
        EXPECT_TRUE(Shows(icon->X - 1, middle, ring)) << what;
        EXPECT_TRUE(Shows(icon->X + icon->W, middle, ring)) << what;
        EXPECT_TRUE(Shows(icon->X - 3, middle, beyond)) << what;
    }

    tinyxml2::XMLDocument iconList;
    std::int32_t icon = 0;
    std::vector<std::uint8_t> pixels;
};

TEST_F(InventoryPicturesTest, TheCapacityBarTakesThePictureOfHowFullTheHoldIs) {
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    Frame();
    const float maximum = std::max(robot().GetStat(29, 0.0f, true), robot().GetStat(30, 0.0f, true));
    const float already = robot().GetStat(31, 0.0f, true);
    ASSERT_GE(maximum, 100.0f) << "the sample robot has room for a test's load";
    Item& load = MakeItem({}, 1, &robot(), 0, 0);
    load.GetItemPrototype()->unitWeight = 1;
    const DialogItem* bar = Find("InvCargo", "ProgressCapacity");
    ASSERT_NE(bar, nullptr);
    const int middle = bar->Y + bar->H / 2;
    const struct {
        float share;
        Rgb colour;
    } cases[] = {{0.5f, kRoomColour}, {0.8f, kNearlyFullColour}, {1.25f, kOverColour}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        load.SetParam(param_id::kAmount, std::round(c.share * maximum - already), 0);
        robot().MarkStatsStale();
        Frame();
        DrawAndRead();
        EXPECT_TRUE(Shows(bar->X + 2, middle, c.colour));
        const int filledEnd = bar->X + static_cast<int>(std::min(c.share, 1.0f) * static_cast<float>(bar->W));
        EXPECT_TRUE(Shows(filledEnd - 3, middle, c.colour));
        if (c.share < 1.0f) {
            EXPECT_TRUE(Shows(filledEnd + 3, middle, kCargoPanel)) << "beyond the load";
        }
    }
}

TEST_F(InventoryPicturesTest, AnItemsIconCarriesItsOutlineInTheSlotTheDragAndThePicker) {
    ASSERT_TRUE(PrototypesManager::Instance().Store(LoadPrototype(ModifierSpec(kUniqueModifier, {}))));
    Item& unique = MakeIconItem({}, 3, &robot(), 0);
    unique.SetModifiers({{kUniqueModifier, 1}});
    MakeIconItem({13, 0, 0, 0, "Plain"}, 1, &robot(), 1);
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    Frame();
    DrawAndRead();
    ExpectOutline(Slot("InvCargo", 0), kOutlineColour, kBlack, "an item with a unique modifier");
    ExpectOutline(Slot("InvCargo", 1), kCargoPanel, kCargoPanel, "a plain item");

    // Carried: the drag image shows the outline; dropped on a free slot,
    // the stack asks for its amount, whose picture shows it too.
    const DialogItem* from = Slot("InvCargo", 0);
    MouseOn(from);
    dialogs().OnMouseButton(inventory_testing::kLeftButton, true);
    DialogItem* drag = dialogs().FindItem(Root("InvCargo")->Id + 1);
    ASSERT_NE(drag, nullptr);
    DrawAndRead();
    ExpectOutline(drag, kOutlineColour, kBlack, "the dragged item");
    const DialogItem* to = Slot("InvCargo", 3);
    MouseOn(to);
    dialogs().OnMouseButton(inventory_testing::kLeftButton, false);
    ASSERT_TRUE(dialogs().IsDialogOpen("ItemsAmount"));
    Frame();
    DrawAndRead();
    ExpectOutline(Find("ItemsAmount", "ItemImage"), kOutlineColour, kBlack, "the amount picker");
}

TEST_F(InventoryPicturesTest, ADesignShowsThePictureOfWhatItMakesInFront) {
    auto viewed = std::make_unique<ItemPrototype>();
    viewed->SetId(kViewedPrototypeId);
    viewed->SetFlags(prototype_flag::kGlobal);
    viewed->icon = icon;
    ASSERT_TRUE(PrototypesManager::Instance().Store(std::move(viewed)));
    Item& design = MakeIconItem({kDesignClass, 0, 0, 0, "Design"}, 1, &robot(), 0);
    ItemPrototype& prototype = *design.GetItemPrototype();
    prototype.block.designedPrototype = kViewedPrototypeId;
    prototype.MutableVars().Set(vars::item_prot_design_view_item_color, kDesignColourVariable);
    MakeIconItem({13, 0, 0, 0, "Plain"}, 1, &robot(), 1);
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    Frame();
    DrawAndRead();
    const DialogItem* slot = Slot("InvCargo", 0);
    EXPECT_TRUE(Shows(slot->X + slot->W / 2, slot->Y + slot->H / 2, kDesignColour));
    const DialogItem* plain = Slot("InvCargo", 1);
    EXPECT_TRUE(Shows(plain->X + plain->W / 2, plain->Y + plain->H / 2, kWhite));
}

} // namespace
