// The robot colour window on the sample "Color" layout, driven through the
// real dialog system by a client whose world holds the hero in its robot and
// decal items of a decal prototype kept here; the decal pictures are the
// build's sample pictures (a 16-texel plus sign and its scale-2 variant).

#include "classes/client/dialogsystem/workfunctions/game/menu_color.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using testing_support::GameWorldPopulation;

// Must equal the Id that the sample "Color" layout gives its root, because Root() finds the window
// by it and Drop() and the worker calls address it directly.
constexpr std::int32_t kColorRootId = 9000;
constexpr std::int32_t kDecalPrototype = 1660;
// Has weapon class, so the window has to refuse it as a decal; the slot test reuses it as the item
// that carries extra colour slots.
constexpr std::int32_t kPlainItemPrototype = 1661;
// The slot of the robot whose item may add decal slots.
constexpr std::int32_t kSlotsItemSlot = 13;
// Goes into SlotRecord::kind, where it puts an item into one of the robot's numbered slots; the
// index then names the slot, here 13.
constexpr std::int32_t kInstalled = 1;
// The sample decal's side at scale 1.
constexpr std::int32_t kDecalSide = 16;

// Runs the window inside a full client: SetUp builds client, prototypes, world and population and
// enters the game, while the tests open the window themselves. Robot decals have to be given
// before Open(), since the window takes the robot's list when it opens and again only on a decal
// change notice.
class MenuColorTest : public ::testing::Test {
protected:
    // The order matters. Start fills in `client`, which the later lines dereference, so a failure
    // there ends SetUp at once. The world manager is initialised before prototypes and world are
    // added, and the population needs both of them.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {temp.path() + "/", TARNHOLD_DATA_DIR "/game/"}));
        // The client's picture list: the decal's icon is entry 1.
        ASSERT_TRUE(client->GetResourceLists().LoadText(
            "<Resources><Shaders><Resource Name=\"textures/icons/decal_star\"/></Shaders></Resources>", false));
        SetEntityServices({});
        client->worldManager->Init();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client->worldManager, temp.path()));
        StoreItemPrototype(kDecalPrototype, item_class::kClass23);
        StoreItemPrototype(kPlainItemPrototype, item_class::kWeapon);
        world = &testing_support::AddCurrentWorld(*client->worldManager);
        population = testing_support::PopulateGameWorld(*client->worldManager, *world);
        ASSERT_NE(population.robot, nullptr);
        // Set before OnEnterGame(), so that the hero's id is in place when the game is entered.
        client->gameInterface.player.heroServerId = GameWorldPopulation::kHeroServerId;
        client->gameInterface.OnEnterGame();
    }
    // gtest runs TearDown even after a fatal failure in SetUp, so `client` may still be null here.
    // Dialogs are closed and their items removed while the client still exists, before Finish()
    // ends it.
    void TearDown() override {
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
            client->dialogSystem->RemoveDeletedItems();
        }
        layout.Finish(client);
        // The prototypes sit in the shared PrototypesManager::Instance(), which outlives the
        // fixture, and the next SetUp stores ids 1660 and 1661 again.
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }

    // The icon number 1 refers to the picture list loaded in SetUp, so both prototypes show the
    // star decal and differ in id, name and class only.
    static void StoreItemPrototype(std::int32_t id, std::int32_t itemClass) {
        auto prototype = std::make_unique<ItemPrototype>();
        prototype->SetId(id);
        prototype->SetName("sample_item_" + std::to_string(id));
        prototype->itemClass = itemClass;
        prototype->icon = 1;
        // A failure here returns from this helper alone and SetUp goes on, but gtest then skips
        // the test body because a fatal failure has been recorded.
        ASSERT_TRUE(PrototypesManager::Instance().Store(std::move(prototype)));
    }
    // Returns null when the prototype is unknown or the world creates nothing. On success the item
    // takes the next server id, so the first is 7300 and the second 7301; a failed call uses up no
    // id.
    Entity* NewItem(std::int32_t prototypeId) {
        EntityPrototype* prototype = client->worldManager->GetPrototypeByIndex(prototypeId);
        Entity* item = prototype != nullptr ? world->CreateEntity(*prototype, 0) : nullptr;
        if (item != nullptr) {
            item->SetServerId(nextServerId);
            // The id is recorded on both sides: the item knows its own number and the world
            // manager can find the item by it.
            client->worldManager->SetEntityNetworkId(nextServerId, item);
            ++nextServerId;
        }
        return item;
    }

    bool Open() { return client->dialogSystem->OpenDialog("Color"); }
    DialogItem* Root() { return client->dialogSystem->FindItem(kColorRootId); }
    // Looks each name up under the item found before it, starting at the root. Once a name is
    // missing the result stays null through the remaining names, so callers can test the end
    // result alone.
    DialogItem* Path(std::initializer_list<const char*> names) {
        DialogItem* item = Root();
        for (const char* name : names) {
            item = item != nullptr ? item->FindChild(name) : nullptr;
        }
        return item;
    }
    // The assertions leave only this helper, not the calling test. A test whose button is missing
    // therefore fails here but still runs its later lines.
    void Click(std::initializer_list<const char*> names) {
        DialogItem* item = Path(names);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->AsButton(), nullptr);
        item->AsButton()->Click(false);
    }
    // What the inventory's drag and drop asks of the window.
    std::int32_t Drop(const Entity* item) {
        // The place lives on this stack frame and is passed as an integer holding its address, so
        // it is valid only while CallWorker runs. A null item is sent as id 0.
        DlgWrk::SlotPlace place;
        place.item = item != nullptr ? static_cast<std::int32_t>(item->GetId()) : 0;
        return client->dialogSystem->CallWorker(kColorRootId, DialogMessage::Command, inventory_command::kDropPlace,
                                                reinterpret_cast<std::intptr_t>(&place));
    }
    // The key stays down until it is set again, so a modifier held before one click also applies
    // to the clicks that follow in the same test.
    void Hold(std::int32_t key, bool down) { client->dialogSystem->SetKeyDown(key, down); }
    // at() throws for an index past the list, so a missing entry fails the test with an exception
    // instead of reading outside the vector.
    static const ColorMenuEntry& Entry(std::size_t index) { return color_menu::Entries().at(index); }
    // The robot's decal list as its update would bring it.
    void GiveRobotDecals(const std::vector<TrafaretPart>& parts) { population.robot->MutableTrafaretParts() = parts; }
    // The name of the look a slot's state shows.
    std::string SlotLook(std::size_t slot) {
        // Indices count from 0 but the layout names its slots from 1, so SlotLook(0) reads
        // "Slot1". The temporary string behind c_str() lives until the end of this full
        // expression, which covers the call to Path().
        DialogItem* state = Path({"Slots", ("Slot" + std::to_string(slot + 1)).c_str(), "State"});
        return state != nullptr && state->AsImage() != nullptr ? state->AsImage()->GetShaderRecordCopy().name : "";
    }
    // Asks about the decal picture "Slot", not about "State", whose look tells the slot's
    // condition; a slot can have a red look and no picture.
    bool SlotShown(std::size_t slot) {
        DialogItem* picture = Path({"Slots", ("Slot" + std::to_string(slot + 1)).c_str(), "Slot"});
        return picture != nullptr && picture->HasFlag(DialogItemFlag::Visible);
    }

    testing_support::TempDir temp;
    client_testing::SampleLayoutClient layout;
    Client* client = nullptr;
    World* world = nullptr;
    GameWorldPopulation population;
    std::int32_t nextServerId = 7300;
};

const char* const kEmptyLook = "textures/interface/slot_empty";
const char* const kGreenLook = "textures/interface/slot_green";
const char* const kRedLook = "textures/interface/slot_red";

TEST_F(MenuColorTest, OpensOnTheRobotsDecalsWithTheFirstSelectedAndSlotsBeyondTheCountRed) {
    // The values run prototype, red, green, blue, x, y, rotation, scale. The first decal is thus
    // tinted 10, 20, 30, lies at 40, 50, is turned once and has scale 1.
    GiveRobotDecals({{kDecalPrototype, 10, 20, 30, 40, 50, 1, 1}, {kDecalPrototype, 1, 2, 3, 4, 5, 0, 1}});
    ASSERT_TRUE(Open());
    ASSERT_EQ(color_menu::Entries().size(), 2u);
    EXPECT_EQ(Entry(0).red, 10);
    EXPECT_EQ(Entry(0).x, 40);
    EXPECT_EQ(Entry(0).rotation, 1);
    // Zero marks an entry that came from the robot. A dropped entry holds the id of its item here,
    // and Delete treats the two kinds differently.
    EXPECT_EQ(Entry(1).sourceItem, 0);
    EXPECT_EQ(color_menu::SelectedIndex(), 0);
    // Without an item in slot 13 there are five slots, indices 0 to 4, which is why index 5 is the
    // first red one below.
    EXPECT_EQ(color_menu::SlotCount(), 5);
    EXPECT_EQ(SlotLook(0), kGreenLook) << "the selected entry";
    EXPECT_EQ(SlotLook(1), kEmptyLook) << "an entry of the robot keeps the empty look";
    EXPECT_EQ(SlotLook(2), kEmptyLook);
    EXPECT_EQ(SlotLook(5), kRedLook) << "beyond the slot count";
    EXPECT_TRUE(SlotShown(0));
    EXPECT_TRUE(SlotShown(1));
    EXPECT_FALSE(SlotShown(2));
    EXPECT_FALSE(Path({"ChangeWindow"})->HasFlag(DialogItemFlag::Visible));
    EXPECT_TRUE(color_menu::IsTurning());

    // The frame sits over the selected decal, 4 units around it (the picture
    // area is 256 units for 256 texels).
    DialogItem* frame = Path({"ModelCurrentBlendLight"});
    const DialogItem* area = Path({"ModelTexture"});
    EXPECT_TRUE(frame->HasFlag(DialogItemFlag::Visible));
    // With the decal at 40, 50 the frame starts 36 right of and 46 below the area's corner. Its
    // width is 16 + 8 = 24, the margin of 4 on both sides.
    EXPECT_EQ(frame->X, area->X + 40 - 4);
    EXPECT_EQ(frame->Y, area->Y + 50 - 4);
    EXPECT_EQ(frame->W, kDecalSide + 8);
}

TEST_F(MenuColorTest, DropsTakeDecalItemsUpToTheSlotCountAndTheFirstDropIsSelected) {
    ASSERT_TRUE(Open());
    // The robot has no decals here, so the list is empty and -1 stands for no selection.
    EXPECT_EQ(color_menu::SelectedIndex(), -1);
    Entity* plain = NewItem(kPlainItemPrototype);
    // A refused and an accepted drop both answer 0, so the entry list, not the answer, shows
    // whether the window took the item.
    EXPECT_EQ(Drop(plain), 0);
    EXPECT_EQ(Drop(population.crate), 0) << "not an item";
    EXPECT_TRUE(color_menu::Entries().empty());

    Entity* first = NewItem(kDecalPrototype);
    EXPECT_EQ(Drop(first), 0) << "the dragged item stays where it was";
    ASSERT_EQ(color_menu::Entries().size(), 1u);
    EXPECT_EQ(Entry(0).prototypeId, kDecalPrototype);
    EXPECT_EQ(Entry(0).sourceItem, static_cast<std::int32_t>(first->GetId()));
    EXPECT_EQ(Entry(0).scale, 1);
    EXPECT_EQ(color_menu::SelectedIndex(), 0);
    Drop(NewItem(kDecalPrototype));
    EXPECT_EQ(color_menu::SelectedIndex(), 0) << "a second drop leaves the selection";
    EXPECT_EQ(SlotLook(1), kRedLook) << "a dropped entry not yet sent";

    // Two entries are already in the list, so these five drops make seven attempts; the last two
    // have to be ignored.
    for (int i = 0; i < 5; ++i) {
        Drop(NewItem(kDecalPrototype));
    }
    EXPECT_EQ(color_menu::Entries().size(), 5u) << "five slots";
}

TEST_F(MenuColorTest, TheItemInSlotThirteenAddsItsColourSlots) {
    Entity* extender = NewItem(kPlainItemPrototype);
    ASSERT_NE(extender, nullptr);
    // The number of extra slots is a variable on the item itself: 5 + 2 gives 7, so index 6 is the
    // last usable slot and index 7 the first red one.
    extender->MutableOwnVars().Set(vars::color_slots, 2);
    SlotRecord record;
    record.kind = kInstalled;
    record.index = kSlotsItemSlot;
    record.holder = population.robot->GetId();
    // The cast is unchecked and relies on the created item being an Active. The item is attached
    // before the window opens, so the slot count read afterwards includes it.
    population.robot->AttachToSlot(record, static_cast<Active&>(*extender));
    ASSERT_TRUE(Open());
    EXPECT_EQ(color_menu::SlotCount(), 7);
    EXPECT_EQ(SlotLook(6), kEmptyLook);
    EXPECT_EQ(SlotLook(7), kRedLook);
}

TEST_F(MenuColorTest, DeleteMarksARobotsDecalForRemovalButTakesADroppedOneOut) {
    GiveRobotDecals({{kDecalPrototype, 10, 20, 30, 40, 50, 0, 1}});
    ASSERT_TRUE(Open());
    Drop(NewItem(kDecalPrototype));
    Click({"Delete"});
    ASSERT_EQ(color_menu::Entries().size(), 2u);
    // The robot's entry keeps its place in the list with prototype 0, so the second entry still
    // has index 1.
    EXPECT_EQ(Entry(0).prototypeId, 0);
    EXPECT_EQ(SlotLook(0), kRedLook);
    EXPECT_FALSE(SlotShown(0));

    // A left button release sent to the slot's picture is what the window takes as a click on that
    // slot.
    client->dialogSystem->CallWorker(Path({"Slots", "Slot2", "Slot"})->Id, DialogMessage::LeftUp, 0, 0);
    EXPECT_EQ(color_menu::SelectedIndex(), 1);
    Click({"Delete"});
    EXPECT_EQ(color_menu::Entries().size(), 1u);
    // Only index 0 is left, so the selection now points past the end. Code that uses
    // SelectedIndex() must compare it with the list's size first.
    EXPECT_EQ(color_menu::SelectedIndex(), 1) << "the selection is left as it is";

    // A click on the selected slot unselects it.
    Click({"Clear"});
    ASSERT_EQ(color_menu::Entries().size(), 1u);
    EXPECT_EQ(Entry(0).prototypeId, kDecalPrototype) << "Clear goes back to the robot's list";
    // This click selects slot 1. Had the selection been 0 already, the same click would have
    // cleared it, as the next one does.
    client->dialogSystem->CallWorker(Path({"Slots", "Slot1", "Slot"})->Id, DialogMessage::LeftUp, 0, 0);
    EXPECT_EQ(color_menu::SelectedIndex(), 0);
    client->dialogSystem->CallWorker(Path({"Slots", "Slot1", "Slot"})->Id, DialogMessage::LeftUp, 0, 0);
    EXPECT_EQ(color_menu::SelectedIndex(), -1);
    EXPECT_FALSE(Path({"ModelCurrentBlendLight"})->HasFlag(DialogItemFlag::Visible));
}

// One button press and the shift it must cause; dx and dy are measured from the decal's start at
// 100, 100.
struct StencilCase {
    const char* button;
    std::int32_t modifier; // a key held, or 0
    std::int32_t dx;
    std::int32_t dy;
};

class MenuColorStencilTest : public MenuColorTest, public ::testing::WithParamInterface<StencilCase> {};

TEST_P(MenuColorStencilTest, MovesTheSelectedDecalByItsStep) {
    const StencilCase& c = GetParam();
    GiveRobotDecals({{kDecalPrototype, 0, 0, 0, 100, 100, 0, 1}});
    ASSERT_TRUE(Open());
    if (c.modifier != 0) {
        // The key has to be down before the click, because the step is chosen when the button is
        // pressed.
        Hold(c.modifier, true);
    }
    Click({c.button});
    EXPECT_EQ(Entry(0).x, 100 + c.dx) << c.button;
    EXPECT_EQ(Entry(0).y, 100 + c.dy) << c.button;
}

// The steps are 5 plain, 50 with Shift and 1 with Ctrl, except for Down, which moves 4 plain and
// 20 with Shift. Left and right modifier keys are both covered, so neither may be dropped from the
// check.
INSTANTIATE_TEST_SUITE_P(Steps, MenuColorStencilTest,
                         ::testing::Values(StencilCase{"ModelTrafaretRight", 0, 5, 0},
                                           StencilCase{"ModelTrafaretLeft", 0, -5, 0},
                                           StencilCase{"ModelTrafaretUp", 0, 0, -5},
                                           StencilCase{"ModelTrafaretDown", 0, 0, 4},
                                           StencilCase{"ModelTrafaretRight", DialogKey::LeftShift, 50, 0},
                                           StencilCase{"ModelTrafaretUp", DialogKey::RightShift, 0, -50},
                                           StencilCase{"ModelTrafaretDown", DialogKey::LeftShift, 0, 20},
                                           StencilCase{"ModelTrafaretLeft", DialogKey::LeftCtrl, -1, 0},
                                           StencilCase{"ModelTrafaretDown", DialogKey::RightCtrl, 0, 1}));

TEST_F(MenuColorTest, PositionsAreClampedSoThatADecalAtLeastTouchesThePicture) {
    GiveRobotDecals({{kDecalPrototype, 0, 0, 0, 300, -40, 0, 1}});
    ASSERT_TRUE(Open());
    // The window clamps the robot's values already on opening: x 300 becomes 256, the picture's
    // far edge, and y -40 becomes -16, one decal side above it.
    EXPECT_EQ(Entry(0).x, 256);
    EXPECT_EQ(Entry(0).y, -kDecalSide);
    // Far beyond the edge by the stencil buttons: clamped again.
    Hold(DialogKey::LeftShift, true);
    // The big step would lead from -16 to -66; the clamp brings it back to -16.
    Click({"ModelTrafaretUp"});
    EXPECT_EQ(Entry(0).y, -kDecalSide);
}

TEST_F(MenuColorTest, TurnsWrapAfterThreeAndSizesNeedTheirPicture) {
    GiveRobotDecals({{kDecalPrototype, 0, 0, 0, 10, 10, 3, 1}});
    ASSERT_TRUE(Open());
    Click({"ModelTrafaretRotate"});
    EXPECT_EQ(Entry(0).rotation, 0);
    Click({"ModelTrafaretMinus"});
    EXPECT_EQ(Entry(0).scale, 1) << "nothing below 1";
    Click({"ModelTrafaretPlus"});
    EXPECT_EQ(Entry(0).scale, 2) << "the build writes the x2 picture";
    // The frame follows the scale: 2 * 16 + 8 = 40.
    EXPECT_EQ(Path({"ModelCurrentBlendLight"})->W, 2 * kDecalSide + 8);
    Click({"ModelTrafaretPlus"});
    EXPECT_EQ(Entry(0).scale, 2) << "no x3 picture";
    Click({"ModelTrafaretMinus"});
    EXPECT_EQ(Entry(0).scale, 1);
}

TEST_F(MenuColorTest, TheTintWindowSetsTheSelectedDecalAndCancelRestoresIt) {
    GiveRobotDecals({{kDecalPrototype, 51, 102, 153, 10, 10, 0, 1}});
    ASSERT_TRUE(Open());
    Click({"Change"});
    DialogItem* window = Path({"ChangeWindow"});
    EXPECT_TRUE(window->HasFlag(DialogItemFlag::Visible));
    auto* red = static_cast<DialogSlider*>(Path({"ChangeWindow", "ColorRed"}));
    // The sliders run from 0 to 1 over the tint range 0 to 255, so red 51 stands at 51 / 255 =
    // 0.2.
    EXPECT_FLOAT_EQ(red->GetPosition(), 0.2f);
    // Moving the slider changes the entry at once, before Apply is pressed. Cancel therefore has
    // to put the former tint back, while Apply merely keeps what is there.
    red->SetPosition(1.0f);
    EXPECT_EQ(Entry(0).red, 255);
    EXPECT_EQ(Entry(0).green, 102);
    Click({"ChangeWindow", "Cancel"});
    EXPECT_EQ(Entry(0).red, 51);
    EXPECT_FALSE(window->HasFlag(DialogItemFlag::Visible));

    Click({"Change"});
    static_cast<DialogSlider*>(Path({"ChangeWindow", "ColorBlue"}))->SetPosition(0.0f);
    Click({"ChangeWindow", "Apply"});
    EXPECT_EQ(Entry(0).blue, 0) << "Apply keeps the tint";
    EXPECT_FALSE(window->HasFlag(DialogItemFlag::Visible));
}

TEST_F(MenuColorTest, DraggingTheFrameMovesTheSelectedDecalAndStaysOnThePicture) {
    GiveRobotDecals({{kDecalPrototype, 0, 0, 0, 40, 50, 0, 1}});
    ASSERT_TRUE(Open());
    DialogItem* frame = Path({"ModelCurrentBlendLight"});
    const DialogItem* area = Path({"ModelTexture"});
    DialogSystem& system = *client->dialogSystem;
    // Held at the frame's corner, then the cursor moves 10 right, 3 down.
    frame->Flags |= DialogItemFlag::Dragging;
    frame->DragAnchorX = frame->X;
    frame->DragAnchorY = frame->Y;
    // A non-zero press time means that the left button is held; setting it to 0 further down is
    // the release that ends the drag.
    system.leftPressTimeMs = 1;
    system.logicalX = static_cast<float>(frame->X + 10);
    system.logicalY = static_cast<float>(frame->Y + 3);
    frame->WorkerLoop(frame);
    EXPECT_EQ(Entry(0).x, 50);
    EXPECT_EQ(Entry(0).y, 53);
    EXPECT_EQ(frame->X, area->X + 50 - 4);
    // Far off to the left and above: the frame stops at the picture's edge.
    system.logicalX = -500.0f;
    system.logicalY = -500.0f;
    frame->WorkerLoop(frame);
    EXPECT_EQ(frame->X, area->X);
    EXPECT_EQ(frame->Y, area->Y);
    // The frame is held at the picture's corner and the decal lies 4 units inside it, so dragging
    // stops at 4, 4, although the stencil buttons can reach -16.
    EXPECT_EQ(Entry(0).x, 4);
    EXPECT_EQ(Entry(0).y, 4);
    // Released: the drag ends and nothing moves.
    system.leftPressTimeMs = 0;
    // The cursor moves after the release; an unchanged x shows that the drag is ended without
    // taking the new position.
    system.logicalX = 700.0f;
    frame->WorkerLoop(frame);
    EXPECT_FALSE(frame->HasFlag(DialogItemFlag::Dragging));
    EXPECT_EQ(Entry(0).x, 4);
}

TEST_F(MenuColorTest, TheRobotsNewDecalListReplacesTheWorkingList) {
    ASSERT_TRUE(Open());
    Drop(NewItem(kDecalPrototype));
    ASSERT_EQ(Entry(0).sourceItem != 0, true);
    // This changes the robot's data without a notice, so the window still works on its own list
    // until the robot announces the change.
    GiveRobotDecals({{kDecalPrototype, 7, 8, 9, 1, 2, 0, 1}, {kDecalPrototype, 0, 0, 0, 3, 4, 0, 1}});
    // Another change of the robot leaves the list alone.
    population.robot->Notify(1, 0, 0x01);
    ASSERT_EQ(color_menu::Entries().size(), 1u);
    // The bit 0x20 announces the decal list. The window then takes the robot's list whole, and the
    // dropped entry that was not sent yet is lost.
    population.robot->Notify(1, 0, 0x20);
    ASSERT_EQ(color_menu::Entries().size(), 2u);
    EXPECT_EQ(Entry(0).red, 7);
    EXPECT_EQ(Entry(0).sourceItem, 0);
}

TEST_F(MenuColorTest, ADropIsOnlyOfferedFromAnotherWindow) {
    ASSERT_TRUE(Open());
    DlgWrk::DropQuery query;
    // Target and source are both slots of this window, which is answered 0; a source id that the
    // window does not hold is answered 1.
    query.targetId = Path({"Slots", "Slot1", "Slot"})->Id;
    query.sourceSlotId = Path({"Slots", "Slot2", "Slot"})->Id;
    const auto ask = [&] {
        return client->dialogSystem->CallWorker(kColorRootId, DialogMessage::Command, inventory_command::kMayDrop,
                                                reinterpret_cast<std::intptr_t>(&query));
    };
    EXPECT_EQ(ask(), 0);
    query.sourceSlotId = 123456; // no item of this window
    EXPECT_EQ(ask(), 1);
}

TEST_F(MenuColorTest, TheModelTurnsByItselfUntilATurnButtonAndItsZoomStopsAtItsBounds) {
    ASSERT_TRUE(Open());
    auto* model = static_cast<DialogModel*>(Path({"Model"}));
    const engine::Vec3 before = model->orientation[0];
    client->dialogSystem->CallWorker(kColorRootId, DialogMessage::Update, 0, 0);
    // 30 units of the window's turn: 0.5236 degrees about z.
    const float radians = 30.0f * 3.14159265f / 180.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(model->orientation[0].x, std::cos(radians), 1e-5f);
    // The absolute value leaves the direction of the turn open. The angle is 30 * pi / 180 =
    // 0.5236 degrees, about 0.00914 radians.
    EXPECT_NEAR(std::abs(model->orientation[0].y), std::sin(radians), 1e-5f);
    EXPECT_NE(model->orientation[0].y, before.y);
    Click({"ModelRotateRight"});
    EXPECT_FALSE(color_menu::IsTurning());
    // Read after the click, so the button's own turn is already included and the next update must
    // add nothing.
    const engine::Vec3 stopped = model->orientation[0];
    client->dialogSystem->CallWorker(kColorRootId, DialogMessage::Update, 0, 0);
    EXPECT_EQ(model->orientation[0].x, stopped.x);

    // The bound is tested before a step of 0.01 is made, so the scale may pass it by part of a
    // step: 3.995 becomes 4.005 and the second click does nothing. Likewise 0.005 becomes -0.005
    // and stays there.
    model->Scale = 3.995f;
    Click({"ModelScaleAdd"});
    Click({"ModelScaleAdd"});
    EXPECT_NEAR(model->Scale, 4.005f, 1e-4f);
    model->Scale = 0.005f;
    Click({"ModelScaleRemove"});
    Click({"ModelScaleRemove"});
    EXPECT_NEAR(model->Scale, -0.005f, 1e-4f);
}

} // namespace
