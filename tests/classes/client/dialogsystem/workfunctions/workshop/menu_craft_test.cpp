// The craft window on the sample layout: which items a workshop takes by
// its building flags, the requests a drop and the "Craft" button send (read
// back byte for byte at the fake server), the answers' display against the
// hero's values and the robot's cargo, and the temporary items it makes for
// display, which go with the window.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/game_messages.h"
#include "tests/classes/client/dialogsystem/workfunctions/workshop/menu_craft_fixture.h"

#include <gtest/gtest.h>

namespace {

using craft_testing::Bytes;
using craft_testing::Craft;
using craft_testing::CraftTest;
using craft_testing::kDesign;
using craft_testing::kPlate;
using craft_testing::kScrap;
using craft_testing::kWeaponPrototype;
using craft_testing::kWire;
using craft_testing::LookOf;
using craft_testing::ShownPrototype;
using craft_testing::TextOf;

constexpr std::uint32_t kCraft = craft_building::kCraft;
constexpr std::uint32_t kUncraft = craft_building::kUncraft;
constexpr std::uint32_t kBoth = kCraft | kUncraft;
// A flag word with neither workshop bit in it: the acceptance table expects a refusal for all
// seven of its items under it.
constexpr std::uint32_t kNoWorkshop = 0x400;
// The four numbers read as alpha, red, green, blue: 1, 1, 1, 0 is opaque yellow and 1, 1, 0, 0
// opaque red. The tests expect yellow for a value the hero can meet, an exact match included, and
// red for one above it.
constexpr TextColor kYellow{1.0f, 1.0f, 1.0f, 0.0f};
constexpr TextColor kRed{1.0f, 1.0f, 0.0f, 0.0f};

// The id that goes over the wire: requests name an item by its server id, written as an unsigned
// 32-bit field, so the cast makes it fit the list that Request() takes.
std::uint32_t ServerIdOf(const Entity& entity) {
    return static_cast<std::uint32_t>(entity.GetServerId());
}

// The client's own id of the entity, which CraftShowUpgrade and CraftShowUncraft compare with the
// item in the design slot. It is not interchangeable with the server id, which MakeTableItem
// assigns separately from 8600 upwards.
std::uint32_t LocalId(const Entity& entity) {
    return entity.GetId();
}

// A missing text and a text without a colour both give the default colour, so a comparison fails
// as an ordinary expectation instead of reading through a null pointer.
TextColor ColorOf(const DialogText* text) {
    return text != nullptr && text->GetColor() != nullptr ? *text->GetColor() : TextColor{};
}

// Null counts as not visible. An EXPECT_FALSE on this therefore also passes when the item does not
// exist, so a test that depends on the item being there has to check that separately.
bool Visible(const DialogItem* item) {
    return item != nullptr && item->HasFlag(DialogItemFlag::Visible);
}

// ----- acceptance

TEST_F(CraftTest, AWorkshopTakesWhatItsFlagsAllow) {
    // Made without a cargo place, so nobody holds it: acceptance is asked of the item and the
    // flags alone, with no window open.
    Item& design = MakeTableItem(kDesign, 1);
    Item& upgradable = MakeUpgradable(-1);
    Item& deadEnd = MakeItem({}, 1);
    deadEnd.GetItemPrototype()->craftPrototype = 9990; // no such prototype
    // This item and the next differ in the destroyed flag alone. The prototype's
    // craftWhenDestroyed is not enough by itself: the wreck is taken by the craft workshop, the
    // whole one by none.
    Item& wreck = MakeItem({}, 1);
    wreck.GetItemPrototype()->craftWhenDestroyed = 1;
    wreck.AddFlags(entity_flag::kDestroyed);
    Item& whole = MakeItem({}, 1);
    whole.GetItemPrototype()->craftWhenDestroyed = 1;
    Item& scrap = MakeTableItem(kScrap, 1);
    Item& plate = MakeTableItem(kPlate, 1);
    using A = CraftAcceptance;
    // The four answers stand in the order of the flag words kCraft, kUncraft, kBoth and
    // kNoWorkshop. No item here is taken by both workshops, so the third answer is that of
    // whichever single workshop takes it, or a refusal.
    const struct {
        const char* name;
        const Item& item;
        A craft;
        A uncraft;
        A both;
        A none;
    } cases[] = {
        {"design", design, A::Craft, A::Refused, A::Craft, A::Refused},
        {"upgradable", upgradable, A::Craft, A::Refused, A::Craft, A::Refused},
        {"upgrade to nothing", deadEnd, A::Refused, A::Refused, A::Refused, A::Refused},
        {"destroyed rebuildable", wreck, A::Craft, A::Refused, A::Craft, A::Refused},
        {"whole rebuildable", whole, A::Refused, A::Refused, A::Refused, A::Refused},
        {"uncraft group", scrap, A::Refused, A::Uncraft, A::Uncraft, A::Refused},
        {"plain", plate, A::Refused, A::Refused, A::Refused, A::Refused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AcceptCraftItem(c.item, kCraft), c.craft) << c.name;
        EXPECT_EQ(AcceptCraftItem(c.item, kUncraft), c.uncraft) << c.name;
        EXPECT_EQ(AcceptCraftItem(c.item, kBoth), c.both) << c.name;
        EXPECT_EQ(AcceptCraftItem(c.item, kNoWorkshop), c.none) << c.name;
    }
}

// ----- the drop and its requests

TEST_F(CraftTest, DropsAskTheServerAsTheWorkshopTakesThem) {
    // The cargo places 0 to 3 hold the design, the upgradable item, the scrap and the plate; the
    // index in the cases below refers to this order.
    MakeTableItem(kDesign, 1, 0);
    Item& upgradable = MakeUpgradable(1);
    Item& scrap = MakeTableItem(kScrap, 1, 2);
    MakeTableItem(kPlate, 1, 3);
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    ASSERT_NO_FATAL_FAILURE(OpenCargo());
    const struct {
        std::uint32_t flags;
        std::int32_t index;
        std::vector<Bytes> sent; // nothing when the drop is refused
    } cases[] = {
        {kCraft, 0, {Request(MsgRequestCraftComponentList, {static_cast<std::uint32_t>(kDesign)})}},
        {kCraft, 1, {Request(MsgRequestUpgradeRequirements, {ServerIdOf(upgradable), craft_kind::kCraft})}},
        {kUncraft, 2, {Request(MsgRequestUpgradeRequirements, {ServerIdOf(scrap), craft_kind::kUncraft})}},
        // Both workshops: asked as the craft row asks, whichever row took it.
        {kBoth, 2, {Request(MsgRequestUpgradeRequirements, {ServerIdOf(scrap), craft_kind::kCraft})}},
        {kCraft, 3, {}},
        {kUncraft, 0, {}},
    };
    // Requests() gives the whole list sent so far, so the expectation grows with it: 1, 2, 3 and 4
    // messages, then 4 and 4 again for the two refused drops. A refused drop that sent something
    // would show as an extra message.
    std::vector<Bytes> expected;
    for (const auto& c : cases) {
        // The flags change while the window stays open, so a drop has to be judged by the flags
        // the location has at that moment, not by those it had when the window opened.
        ASSERT_NO_FATAL_FAILURE(SetBuildingFlags(c.flags));
        DropOnDesign(c.index);
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(Requests(), expected) << "flags " << c.flags << ", cargo place " << c.index;
    }
    // The last item taken stays in the design slot; the refused ones left it.
    EXPECT_EQ(Craft().design.image->ShownEntity, &scrap);
    // The frame is compared with the window's own green template instead of a fixed picture name,
    // so the check holds if the layout gives that template another picture.
    EXPECT_EQ(LookOf(Craft().design.frame), LookOf(Craft().SlotGreen));
}

TEST_F(CraftTest, AnItemFromTheWindowItselfIsNotTaken) {
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    ASSERT_NO_FATAL_FAILURE(OpenCargo());
    DlgWrk::MenuDataCraftMain& craft = Craft();
    // The answer depends on the mouse position as well as on the query, so the cursor has to be
    // over the design image before the first two questions.
    MouseOn(craft.design.image);
    // The two queries share their target and differ in the source alone: a component slot of the
    // craft window against a cargo place. The test puts nothing in the cargo, so the yes below
    // does not come from an item that the workshop would take.
    DlgWrk::DropQuery fromItself{0, craft.components[0].image->Id, craft.design.image->Id, 0};
    DlgWrk::DropQuery fromCargo{0, Slot("InvCargo", 0)->Id, craft.design.image->Id, 0};
    // The query travels as a pointer inside an integer parameter. It has to stay alive until the
    // worker returns, which holds here because both queries are locals of the test.
    const auto mayDrop = [&](const DlgWrk::DropQuery& query) {
        return dialogs().CallWorker(craft.design.image->Id, DialogMessage::Command, inventory_command::kMayDrop,
                                    reinterpret_cast<std::intptr_t>(&query));
    };
    EXPECT_EQ(mayDrop(fromItself), 0);
    EXPECT_EQ(mayDrop(fromCargo), 1);
    // Anywhere but on the design slot's image.
    MouseOn(craft.result.frame);
    EXPECT_EQ(mayDrop(fromCargo), 0);
}

// ----- the answers

TEST_F(CraftTest, TheScriptedDesignShowsItsPriceAgainstTheHeroAndTheCargo) {
    MakeTableItem(kDesign, 1, 0);
    MakeTableItem(kPlate, 3, 1); // all the plates it needs, no wire
    // Replaces the fixture's 1000 with exactly the price, the edge case where the money still
    // suffices. Engineering is at its edge too, since the fixture sets the hero's skill to the
    // design's requirement.
    Hero().SetParam(hero_param::kMoney, static_cast<float>(scripted_world::kCraftMoney), 0);
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    ASSERT_NO_FATAL_FAILURE(OpenCargo());
    DropOnDesign(0);
    DlgWrk::MenuDataCraftMain& craft = Craft();
    // The price comes from the scripted server, so the client has to run until it arrives. The
    // result image is a fit sign to wait for, because the result is shown after the components.
    ASSERT_TRUE(RunUntil([&] { return Visible(craft.result.image); }));

    EXPECT_EQ(TextOf(craft.NeedMoney), std::to_string(scripted_world::kCraftMoney));
    EXPECT_EQ(ColorOf(craft.NeedMoney), kYellow); // exactly what the hero has
    EXPECT_EQ(TextOf(craft.NeedMoney1), "");      // no regls asked
    EXPECT_EQ(TextOf(craft.NeedEngineering), std::to_string(scripted_world::kCraftEngineering));
    EXPECT_EQ(ColorOf(craft.NeedEngineering), kYellow);
    // Stops the test here if the layout has fewer than three component slots, since the lines
    // below index up to the third.
    ASSERT_GE(craft.components.size(), 3u);
    EXPECT_EQ(ShownPrototype(craft.components[0].image), kPlate);
    EXPECT_EQ(TextOf(craft.components[0].amount), "3");
    EXPECT_TRUE(Visible(craft.components[0].amount));
    // The count is on the item made for the slot as well as in the text beside it.
    EXPECT_EQ(craft.components[0].image->ShownEntity->GetParam(param_id::kAmount), 3.0f);
    EXPECT_EQ(LookOf(craft.components[0].frame), LookOf(craft.SlotGreen));
    EXPECT_EQ(ShownPrototype(craft.components[1].image), kWire);
    EXPECT_FALSE(Visible(craft.components[1].amount)); // one wire: no count
    EXPECT_EQ(LookOf(craft.components[1].frame), LookOf(craft.SlotRed));
    EXPECT_FALSE(Visible(craft.components[2].image));
    EXPECT_EQ(LookOf(craft.components[2].frame), LookOf(craft.SlotEmpty));
    // The weapon it makes, at full health; red, for the wire is missing.
    EXPECT_EQ(ShownPrototype(craft.result.image), kWeaponPrototype);
    Entity& made = *craft.result.image->ShownEntity;
    EXPECT_EQ(made.GetParam(param_id::kHitPoints), made.GetStat(kStatMaxHitPoints, 0.0f, true));
    EXPECT_EQ(TextOf(craft.result.amount), std::to_string(scripted_world::kCraftProduced));
    EXPECT_EQ(LookOf(craft.result.frame), LookOf(craft.SlotRed));

    // The tooltip describes what a slot shows, and nothing for an empty one.
    DialogText* tip = Find(kCraftDialog, "Title")->AsText();
    const auto describe = [&](const DialogItem* hovered) {
        tip->SetText("");
        return dialogs().CallWorker(craft.root->Id, DialogMessage::ToolTipsRequest,
                                    reinterpret_cast<std::intptr_t>(tip), hovered->Id);
    };
    EXPECT_EQ(describe(craft.components[1].image), kWorkHandled);
    EXPECT_FALSE(tip->GetText().empty());
    EXPECT_EQ(describe(craft.components[2].image), 0);
    EXPECT_EQ(describe(craft.NeedMoney), 0);
}

TEST_F(CraftTest, MoneyIsShownOnlyWhenAskedAndRedAboveTheHerosMoney) {
    // No design is dropped in this test: CraftReceiveComponents is called directly and shows its
    // answer with the design slot empty.
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    const struct {
        std::int32_t money;
        const char* text;
        TextColor color;
    } cases[] = {{0, "", TextColor{}}, {1000, "1000", kYellow}, {1001, "1001", kRed}};
    for (const auto& c : cases) {
        CraftReceiveComponents(kDesign, c.money, 0, {});
        EXPECT_EQ(TextOf(Craft().NeedMoney), c.text) << c.money;
        if (c.money > 0) {
            EXPECT_EQ(ColorOf(Craft().NeedMoney), c.color) << c.money;
            EXPECT_TRUE(Craft().NeedMoney->HasFlag(DialogItemFlag::Enabled));
        }
    }
}

TEST_F(CraftTest, PairsBeyondTheLastSlotAreNeitherShownNorTested) {
    MakeTableItem(kPlate, 1, 0);
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    DlgWrk::MenuDataCraftMain& craft = Craft();
    const std::size_t slots = craft.components.size();
    ASSERT_GT(slots, 0u);
    // A plate in every slot (the robot has one), then wires it lacks.
    CraftPairs pairs(slots, {kPlate, 1});
    pairs.push_back({kWire, 99});
    CraftReceiveComponents(kDesign, 0, 0, pairs);
    for (std::size_t i = 0; i < slots; ++i) {
        EXPECT_EQ(ShownPrototype(craft.components[i].image), kPlate) << i;
    }
    // Green for two reasons: the 99 wires past the last slot are not tested, and the pairs are
    // tested one by one without being added up, so the single plate in the cargo satisfies all the
    // slots.
    EXPECT_EQ(LookOf(craft.result.frame), LookOf(craft.SlotGreen));
    // A missing or unknown prototype leaves its slot empty, and a design
    // that is none stops after the components.
    CraftReceiveComponents(kPlate, 0, 0, {{9990, 1}, {kWire, 1}});
    EXPECT_FALSE(Visible(craft.components[0].image));
    // The unknown prototype still uses up its slot: the wire stays in the second one and does not
    // move up.
    EXPECT_EQ(ShownPrototype(craft.components[1].image), kWire);
    EXPECT_FALSE(Visible(craft.result.image));
    EXPECT_EQ(TextOf(craft.NeedEngineering), "");
}

TEST_F(CraftTest, AnUpgradeAnswerShowsTheUpgradedItem) {
    Item& upgradable = MakeUpgradable(0);
    MakeTableItem(kPlate, 2, 1);
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    ASSERT_NO_FATAL_FAILURE(OpenCargo());
    DropOnDesign(0);
    DlgWrk::MenuDataCraftMain& craft = Craft();
    const GameEntrySettings& rules = client->worldManager->rules;
    // The pair list marks money by this index, and an entry with key 0 is skipped. If the index
    // were 0, the money pair could not be told from an entry to skip.
    ASSERT_NE(rules.heroMoney1Index, 0);
    constexpr std::int32_t kModifier = 1655; // the sample weapon's
    // The first list mixes hero values and items, told apart by key. {0, 7} is shown nowhere, 300
    // goes to the money text, 5 to the engineering text, and the plates land in component slot 0
    // although they are third in the list: the other entries take no slot. The second list holds
    // the result's modifiers.
    CraftShowUpgrade(static_cast<std::int32_t>(LocalId(upgradable)),
                     {{0, 7}, {rules.heroMoney1Index, 300}, {kPlate, 2}, {rules.heroSkillEngineeringIndex, 5}},
                     {{kModifier, 2}});
    EXPECT_EQ(TextOf(craft.NeedMoney), "300");
    EXPECT_EQ(TextOf(craft.NeedMoney1), "");
    EXPECT_EQ(TextOf(craft.NeedEngineering), "5");
    EXPECT_EQ(ColorOf(craft.NeedEngineering), kRed); // the hero has 2
    EXPECT_EQ(ShownPrototype(craft.components[0].image), kPlate);
    EXPECT_EQ(LookOf(craft.components[0].frame), LookOf(craft.SlotGreen));
    ASSERT_EQ(ShownPrototype(craft.result.image), kWeaponPrototype);
    auto* result = static_cast<Item*>(craft.result.image->ShownEntity);
    // The result is an item of its own made for display; the player's item is neither changed nor
    // shown in its place.
    EXPECT_NE(result, &upgradable);
    EXPECT_EQ(result->GetModifiers(), (std::vector<ItemModifier>{{kModifier, 2}}));
    // Engineering alone makes this red: the hero has 1000 of the 300 money and both plates, but 2
    // of the 5 engineering.
    EXPECT_EQ(LookOf(craft.result.frame), LookOf(craft.SlotRed));

    // A refresh empties the display and keeps the item in the design slot.
    dialogs().CallWorker(craft.root->Id, DialogMessage::Refresh, 0, 0);
    EXPECT_FALSE(Visible(craft.result.image));
    EXPECT_EQ(craft.result.image->ShownEntity, nullptr);
    EXPECT_EQ(TextOf(craft.NeedMoney), "");
    EXPECT_EQ(craft.design.image->ShownEntity, &upgradable);

    // A list that fills every component slot before its money names no
    // money; an answer about another item leaves the display empty.
    CraftPairs full(craft.components.size(), {kPlate, 1});
    full.push_back({rules.heroMoney1Index, 300});
    CraftShowUpgrade(static_cast<std::int32_t>(LocalId(upgradable)), full, {});
    EXPECT_EQ(TextOf(craft.NeedMoney), "");
    EXPECT_EQ(ShownPrototype(craft.components.back().image), kPlate);
    // This item lies in the cargo but was never dropped, so the design slot still holds the first
    // one and the ids differ. The display was full from the answer before, so the mismatched
    // answer must clear it and not merely be ignored.
    Item& other = MakeUpgradable(2);
    CraftShowUpgrade(static_cast<std::int32_t>(LocalId(other)), {{kPlate, 1}}, {});
    EXPECT_FALSE(Visible(craft.result.image));
    EXPECT_FALSE(Visible(craft.components[0].image));
}

TEST_F(CraftTest, ADestroyedRebuildableItemShowsItselfWholeAndUncraftShowsItsEngineering) {
    Item& wreck = MakeItem({}, 1, &robot(), 0, 0);
    wreck.GetItemPrototype()->craftWhenDestroyed = 1;
    wreck.AddFlags(entity_flag::kDestroyed);
    // The wreck is left with a single hit point, so the full health expected of the shown item
    // cannot have been copied from it.
    wreck.SetParam(param_id::kHitPoints, 1.0f, 0);
    Item& scrap = MakeTableItem(kScrap, 1, 1);
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    ASSERT_NO_FATAL_FAILURE(OpenCargo());
    // The drop has to come before the answer: CraftShowUpgrade shows a result only for the item in
    // the design slot.
    DropOnDesign(0);
    DlgWrk::MenuDataCraftMain& craft = Craft();
    CraftShowUpgrade(static_cast<std::int32_t>(LocalId(wreck)), {}, {});
    ASSERT_NE(craft.result.image->ShownEntity, nullptr);
    Entity& rebuilt = *craft.result.image->ShownEntity;
    // No craftPrototype is set on this item, so the result is built from the wreck's own
    // prototype.
    EXPECT_EQ(rebuilt.GetPrototype(), wreck.GetPrototype());
    EXPECT_EQ(rebuilt.GetParam(param_id::kHitPoints), rebuilt.GetStat(kStatMaxHitPoints, 0.0f, true));
    // Unlike money, which stays empty when none is asked, engineering is written out as 0 when the
    // answer does not mention it.
    EXPECT_EQ(TextOf(craft.NeedEngineering), "0");

    // Under the craft flag the scrap would be refused and the wreck would stay in the slot, so the
    // uncraft answer below would be about another item.
    ASSERT_NO_FATAL_FAILURE(SetBuildingFlags(kUncraft));
    DropOnDesign(1);
    CraftShowUncraft(static_cast<std::int32_t>(LocalId(scrap)), {{kPlate, 4}}, {});
    // For uncrafting, the result slot shows the item to be taken apart, and the component slots
    // show the pairs of the answer.
    EXPECT_EQ(ShownPrototype(craft.result.image), kScrap);
    EXPECT_EQ(ShownPrototype(craft.components[0].image), kPlate);
    EXPECT_EQ(TextOf(craft.NeedEngineering), "0");
    EXPECT_EQ(LookOf(craft.result.frame), LookOf(craft.SlotRed)); // no plates
}

// ----- the craft button

TEST_F(CraftTest, TheCraftButtonAsksAsTheWorkshopTakesTheItem) {
    Item& designs = MakeTableItem(kDesign, 2, 0);
    Item& upgradable = MakeUpgradable(1);
    Item& scrap = MakeTableItem(kScrap, 1, 2);
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    ASSERT_NO_FATAL_FAILURE(OpenCargo());
    const auto click = [&] { Craft().Craft->Click(false); };
    // With an empty design slot the click must send nothing, so the list of requests is still
    // empty after it.
    click(); // nothing in the design slot
    std::vector<Bytes> expected;
    EXPECT_EQ(Requests(), expected);
    // With both workshops the button sends the scrap as uncraft, while the drop in that same state
    // asks for its requirements as craft. The two requests choose their kind separately, so a
    // change to one must not be carried over to the other unthinkingly.
    const struct {
        std::uint32_t flags;
        std::int32_t index;
        Bytes sent;
    } cases[] = {
        // A stack of two designs makes one at once, without the picker.
        {kCraft, 0, Request(MsgRequestCraft, {ServerIdOf(designs), 1})},
        {kCraft, 1, Request(MsgRequestUpgradeItem, {ServerIdOf(upgradable), craft_kind::kCraft, 0})},
        {kUncraft, 2, Request(MsgRequestUpgradeItem, {ServerIdOf(scrap), craft_kind::kUncraft, 0})},
        {kBoth, 2, Request(MsgRequestUpgradeItem, {ServerIdOf(scrap), craft_kind::kUncraft, 0})},
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(SetBuildingFlags(c.flags));
        DropOnDesign(c.index);
        // Taken after the drop, which sends a request of its own. Exactly one more message may
        // then come from the click.
        std::vector<Bytes> asked = Requests();
        click();
        expected = Requests();
        ASSERT_EQ(expected.size(), asked.size() + 1) << c.index;
        EXPECT_EQ(expected.back(), c.sent) << "flags " << c.flags << ", cargo place " << c.index;
    }
    EXPECT_FALSE(dialogs().IsDialogOpen("ItemsAmount"));
}

// ----- the location screen's button

TEST_F(CraftTest, TheLocationScreensCraftButtonOpensTheWindowAndStaysCheckedWhileItIsOpen) {
    ASSERT_TRUE(dialogs().OpenDialog("Location"));
    // The button is looked up anew through the window's instance on each call, so no pointer is
    // held across the opening and closing below.
    const auto button = [] {
        return DlgWrk::MenuDataLocationMain::instance
            ->buildingButtons[static_cast<std::size_t>(DlgWrk::LocationBuilding::Craft)];
    };
    ASSERT_NE(button(), nullptr);
    button()->Click(false);
    Frame();
    ASSERT_TRUE(dialogs().IsDialogOpen(kCraftDialog));
    EXPECT_TRUE(button()->IsChecked());
    ASSERT_TRUE(dialogs().CloseDialog(kCraftDialog));
    // No frame runs between the closing and this check, so closing the window has to uncheck the
    // button itself.
    EXPECT_FALSE(button()->IsChecked());
}

// ----- the temporary items

TEST_F(CraftTest, ItemsMadeForDisplayGoWithTheWindow) {
    Item& upgradable = MakeUpgradable(0);
    // The counts are taken after the player's item is made, so it belongs to the baseline and
    // whatever is added later is something the window left behind.
    const std::size_t entities = client->worldManager->entities.Size();
    const std::size_t inWorld = world->entities.Size();
    // A copy of the child list, not a reference to it; otherwise the comparisons below would set
    // the live list against itself.
    const std::vector<std::uint32_t> cargo = *robot().GetChildList(0, 0);
    // The second round shows that the window can make its items again after a closing, and that
    // nothing has piled up from the first.
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_NO_FATAL_FAILURE(OpenCraft());
        ASSERT_NO_FATAL_FAILURE(OpenCargo());
        DropOnDesign(0);
        // Two answers follow one another in the same opening, so the items made for the first are
        // replaced while the window is open. Those have to disappear too, not just the ones on
        // display at the closing.
        CraftReceiveComponents(kDesign, 10, 10, {{kPlate, 1}, {kWire, 2}});
        CraftShowUpgrade(static_cast<std::int32_t>(LocalId(upgradable)), {{kPlate, 1}, {kWire, 1}}, {});
        ASSERT_NE(Craft().result.image->ShownEntity, nullptr);
        // Neither in the world's tables nor in the cargo while shown.
        EXPECT_EQ(client->worldManager->entities.Size(), entities);
        EXPECT_EQ(world->entities.Size(), inWorld);
        EXPECT_EQ(*robot().GetChildList(0, 0), cargo);
        ASSERT_TRUE(dialogs().CloseDialog(kCraftDialog));
        dialogs().RemoveDeletedItems();
    }
    EXPECT_EQ(client->worldManager->entities.Size(), entities);
    EXPECT_EQ(world->entities.Size(), inWorld);
    EXPECT_EQ(*robot().GetChildList(0, 0), cargo);
    // The player's own item stays whatever showed it.
    EXPECT_EQ(FindEntity(static_cast<std::int32_t>(LocalId(upgradable))), &upgradable);
}

TEST_F(CraftTest, TheDesignSlotLetsGoOfAnItemThatIsDestroyed) {
    Item& upgradable = MakeUpgradable(0);
    MakeTableItem(kPlate, 1, 1);
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    ASSERT_NO_FATAL_FAILURE(OpenCargo());
    DropOnDesign(0);
    DlgWrk::MenuDataCraftMain& craft = Craft();
    // Fills the display first, so that the checks after the removal see it being emptied and not
    // merely still empty.
    CraftShowUpgrade(static_cast<std::int32_t>(LocalId(upgradable)), {{kPlate, 1}}, {});
    ASSERT_TRUE(Visible(craft.result.image));
    // The reference must not be used after this call. No frame runs before the checks, so the
    // slot, its observer and the display all have to let go during the removal itself.
    world->RemoveEntity(upgradable);
    EXPECT_EQ(craft.design.image->ShownEntity, nullptr);
    EXPECT_EQ(craft.designObserver, nullptr);
    EXPECT_FALSE(Visible(craft.result.image));
    EXPECT_FALSE(Visible(craft.components[0].image));
    // The button has nothing to ask about now.
    const std::size_t asked = Requests().size();
    // The count is compared instead of expecting an empty list, because the earlier drop has
    // already sent its request.
    craft.Craft->Click(false);
    EXPECT_EQ(Requests().size(), asked);
}

TEST_F(CraftTest, AnswersWhileTheWindowIsClosedChangeNothing) {
    MakeTableItem(kPlate, 1, 0);
    // The three answer functions are called before the window has ever been opened in this test,
    // so they have to return without relying on its state.
    CraftReceiveComponents(kDesign, 10, 0, {{kPlate, 1}});
    CraftShowUpgrade(1, {{kPlate, 1}}, {});
    CraftShowUncraft(1, {{kPlate, 1}}, {});
    // Opening the window afterwards shows that the answers were dropped and not kept for later:
    // the price of 10 and the plate do not appear.
    ASSERT_NO_FATAL_FAILURE(OpenCraft());
    EXPECT_EQ(TextOf(Craft().NeedMoney), "");
    EXPECT_FALSE(Visible(Craft().components[0].image));
}

} // namespace
