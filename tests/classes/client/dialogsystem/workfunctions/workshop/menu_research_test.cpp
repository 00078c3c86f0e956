// The research window driven as the player does: an item dragged from the
// cargo onto the design slot lists its upgrade lines, a chosen line asks for
// its price (224), the server's answer (update 126) shows it, a bonus item
// pays for a skill level, and "Research" asks for the upgrade (223).

#include "tests/classes/client/dialogsystem/workfunctions/workshop/research_fixture.h"

#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using research_testing::Message;
using research_testing::ResearchTest;

// Prototype ids made up for these tests. They have to differ from each other, and from the ids the
// money test counts up from ten above the gun's, because prototypes are looked up by id.
constexpr std::int32_t kGunPrototype = 3101;
constexpr std::int32_t kArmourPrototype = 3102;
constexpr std::int32_t kRepairUnitPrototype = 3103;
constexpr std::int32_t kComponentPrototype = 3104;
constexpr std::int32_t kArmourSkillModifiers = 4000; // 4000.. each a level of the armour skill
constexpr std::int32_t kResultModifier = 4100;
constexpr std::int32_t kPlainWorkshop = 0x10;
// The plain workshop's 0x10 together with a further bit, 0x1000. With it the window lists skill
// lines in place of the prototype's limits and opens the bonus slot.
constexpr std::int32_t kSkillLaboratory = 0x1010;
// The armour skill's line and the stat its modifiers raise.
constexpr std::int32_t kArmourSkillType = 30;
constexpr std::int32_t kArmourSkillStat = 14;

// Builds the items the tests drop on the research window and reads back what the window shows and
// sends. The prototypes and modifiers are made in code, so limits, prices and skill levels are
// known numbers.
class MenuResearchTest : public ResearchTest {
public:
    // A gun whose impact damage is 20 and energy damage 0, upgradable in
    // impact (5), range (4), fire time (3) and weight (2), not in cost.
    ItemPrototype& StoreGun() {
        ItemPrototype& gun = StoreItemPrototype(kGunPrototype, item_class::kWeapon, 1000);
        gun.block.impactMax = 20;
        // Each pair is a line's type and its highest level. Type 0, the energy line, gets a limit
        // of 6 on purpose: it still has to stay off the list because the gun does no energy
        // damage.
        for (auto [type, limit] : {std::pair{0, 6}, {1, 5}, {3, 4}, {4, 3}, {13, 2}}) {
            SetLimit(gun, type, limit);
        }
        return gun;
    }
    // Gives the item `levels` levels of the armour skill.
    void AddArmourSkill(Item& item, std::int32_t levels) {
        // Each level is a modifier with its own id, so 8 levels use 4000 to 4007. A test that adds
        // one more level later has to go on from the next free id.
        for (std::int32_t i = 0; i < levels; ++i) {
            StoreModifier(kArmourSkillModifiers + i, kArmourSkillStat);
            item.AddModifier(kArmourSkillModifiers + i, 1);
        }
    }
    // A gun in cargo place 0 dropped on the design slot of the open window.
    Item& DropGun(std::int32_t skillLevels = 0) {
        Item& gun = MakeCargoItem(StoreGun(), 0);
        // The levels go on before the drop, so the first list the window builds already counts
        // them.
        AddArmourSkill(gun, skillLevels);
        OpenWindows();
        DropCargoItem(0, DesignImage());
        return gun;
    }
    std::int32_t ServerIdOf(const Entity& entity) { return entity.GetServerId(); }
    std::size_t RowOf(std::int32_t type) {
        const std::vector<std::int32_t> types = RowTypes();
        // A type that is not listed gives the number of rows, one past the last, so a caller has
        // to be sure that the line is there.
        return static_cast<std::size_t>(std::find(types.begin(), types.end(), type) - types.begin());
    }
    bool IsShown(const char* name) {
        DialogItem* item = Named(name);
        return item != nullptr && item->HasFlag(DialogItemFlag::Visible);
    }
    bool IsRed(const char* name) {
        const DialogText* text = Named(name)->AsText();
        // Red is recognised by its green part being 0; a text with no colour of its own counts as
        // not red.
        return text->GetColor() != nullptr && text->GetColor()->green == 0.0f;
    }
    bool ResearchEnabled() { return Named("Research")->HasFlag(DialogItemFlag::Enabled); }
    std::vector<Message> Sent(std::uint8_t id) {
        std::vector<Message> found;
        for (Message& message : Requests()) {
            // The first byte of a message is its number, such as 223 for the upgrade request.
            if (message[0] == id) {
                found.push_back(std::move(message));
            }
        }
        return found;
    }
};

TEST_F(MenuResearchTest, AnItemListsTheLinesOfItsClassThatItsPrototypeLimits) {
    EnterLocation(kPlainWorkshop);
    // The type numbers behind the rows: 1 impact, 3 range, 4 fire time and 13 weight. Other tests
    // choose rows by position and rely on this order.
    Item& gun = DropGun();
    // No energy line (its energy damage is 0), no cost line (no limit).
    EXPECT_EQ(RowTypes(), (std::vector<std::int32_t>{1, 3, 4, 13}));
    EXPECT_EQ(RowTexts().front(), "Impact damage 0/5");
    EXPECT_TRUE(IsShown("ListWindow"));
    // An image slot keeps the client's entity id of the item it shows, and 0 when it is empty.
    EXPECT_EQ(DesignImage()->UserData, static_cast<std::int32_t>(gun.GetId()));
    EXPECT_EQ(Research().chosenType, upgrade::kNoType);

    // An armour plate lists armour and weight; a repair unit only weight.
    ItemPrototype& armour = StoreItemPrototype(kArmourPrototype, item_class::kArmour);
    SetLimit(armour, 6, 9);
    SetLimit(armour, 13, 1);
    MakeCargoItem(armour, 1);
    // The second drop replaces the gun in the design slot, and the list is built again for the new
    // item's class.
    DropCargoItem(1, DesignImage());
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Armour 0/9", "Weight 0/1"}));
    ItemPrototype& repair = StoreItemPrototype(kRepairUnitPrototype, item_class::kRepairUnit);
    SetLimit(repair, 13, 1);
    MakeCargoItem(repair, 2);
    DropCargoItem(2, DesignImage());
    EXPECT_EQ(RowTypes(), (std::vector<std::int32_t>{13}));
}

TEST_F(MenuResearchTest, ASkillLaboratoryListsSkillLinesBelowLevelEightForItsClassesOnly) {
    EnterLocation(kSkillLaboratory);
    DropGun(8);
    const std::vector<std::int32_t> types = RowTypes();
    // One line fewer than there are skills, since the armour skill has reached 8 of 8 and cannot
    // be raised further.
    EXPECT_EQ(types.size(), upgrade::SkillLines().size() - 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), kArmourSkillType), 0) << "the armour skill is at level 8";
    EXPECT_EQ(RowTexts().front(), "Shield skill 0/8");
    EXPECT_TRUE(Named("BlackFriday")->HasFlag(DialogItemFlag::Visible));

    ItemPrototype& repair = StoreItemPrototype(kRepairUnitPrototype, item_class::kRepairUnit);
    // The weight limit would give this item a line in a plain workshop. The empty list below shows
    // that a skill laboratory neither offers that line nor has skill lines for a repair unit.
    SetLimit(repair, 13, 1);
    MakeCargoItem(repair, 1);
    DropCargoItem(1, DesignImage());
    EXPECT_TRUE(RowTypes().empty());
}

TEST_F(MenuResearchTest, OnlyItemsFromAnotherWindowMayBeDroppedAndOnlyOnTheDesignSlotOfAPlainWorkshop) {
    EnterLocation(kPlainWorkshop);
    Item& gun = MakeCargoItem(StoreGun(), 0);
    OpenWindows();
    DropCargoItem(0, BonusImage());
    EXPECT_EQ(BonusImage()->UserData, 0) << "no bonus slot outside a skill laboratory";
    EXPECT_EQ(DesignImage()->UserData, 0);
    DropCargoItem(0, DesignImage());
    ASSERT_EQ(DesignImage()->UserData, static_cast<std::int32_t>(gun.GetId()));
    // The same gun was accepted from the cargo just above. This query names the window's own
    // result slot as the source, and that alone has to turn the drop away.
    DlgWrk::DropQuery query{static_cast<std::int32_t>(gun.GetId()), SlotPart("SlotItem", "Slot")->Id, DesignImage()->Id,
                            0};
    MouseOn(DesignImage());
    EXPECT_EQ(dialogs().CallWorker(DesignImage()->Id, DialogMessage::Command, inventory_command::kMayDrop,
                                   reinterpret_cast<std::intptr_t>(&query)),
              0)
        << "a drag inside the window itself";
}

TEST_F(MenuResearchTest, ChoosingALineAsksForItsPriceAndResearchAsksForTheUpgrade) {
    EnterLocation(kPlainWorkshop);
    Item& gun = DropGun();
    // No line is chosen yet, so this click must send nothing. The full list of requests is
    // compared further down, where an extra message would show.
    Click("Research");
    // Rows count from 0, so row 1 is the second line, type 3. Choosing it sends the price request
    // and hides the list.
    ChooseRow(1); // range
    EXPECT_FALSE(IsShown("ListWindow"));
    // The answer asks for 10 % of the price 1000, which is 100, and 5 of the second currency. The
    // hero has to be able to pay both, or the second click would not send the upgrade.
    SetHeroMoney(5000.0f, 50.0f);
    ASSERT_TRUE(Deliver(Requirements(ServerIdOf(gun), 3, 10, 5, {}, {})));
    Click("Research");
    EXPECT_EQ(Requests(),
              (std::vector<Message>{RequireUpgrade(ServerIdOf(gun), 3), UpgradeItem(ServerIdOf(gun), 3, 0)}))
        << "no upgrade request before a line is chosen";
    Click("ShowList");
    EXPECT_TRUE(IsShown("ListWindow"));
}

TEST_F(MenuResearchTest, AnAnswerShowsTheMoneyReglsComponentsAndResultAgainstWhatThePlayerHas) {
    EnterLocation(kPlainWorkshop);
    Item& gun = DropGun();
    ItemPrototype& component = StoreItemPrototype(kComponentPrototype, item_class::kCargo);
    MakeCargoItem(component, 1, 2);
    StoreModifier(kResultModifier, 40);
    ChooseRow(0);
    SetHeroMoney(1500.0f, 20.0f);
    // Another item's answer is shown against the item in the design slot.
    const research_testing::Pairs components = {{kComponentPrototype, 2}, {kComponentPrototype, 3}};
    // The arguments are the item's server id, the line's type, the share of the price in percent,
    // the second currency, the components and the result's modifiers.
    ASSERT_TRUE(Deliver(Requirements(12345, 1, 150, 30, components, {{kResultModifier, 3}})));

    EXPECT_EQ(Text("NeedMoney"), "1500") << "150 % of the price 1000";
    EXPECT_FALSE(IsRed("NeedMoney")) << "the hero has exactly that much";
    EXPECT_EQ(Text("NeedMoney1"), "30");
    // 30 are asked and the hero has 20.
    EXPECT_TRUE(IsRed("NeedMoney1"));
    EXPECT_EQ(Text("CurrentUpgrade"), "Impact damage 0/5");
    EXPECT_EQ(Research().chosenType, 1);
    ASSERT_GE(Research().components.size(), 3u);
    const auto& slots = Research().components;
    ASSERT_NE(slots[0].shown, nullptr);
    EXPECT_EQ(slots[0].shown->GetPrototype(), &component);
    // Frames are compared by the name of their picture with the window's own green and red
    // samples, so the test does not depend on what the pictures are called.
    EXPECT_EQ(slots[0].frame->GetShaderRecordCopy().name, Research().SlotGreen->GetShaderRecordCopy().name);
    EXPECT_EQ(slots[1].frame->GetShaderRecordCopy().name, Research().SlotRed->GetShaderRecordCopy().name)
        << "three asked, two carried";
    EXPECT_EQ(slots[1].amount->GetText(), "3");
    EXPECT_EQ(slots[2].shown, nullptr);
    // The result is an item of the window's own that carries the answer's modifiers, so showing it
    // must leave the player's gun untouched.
    const auto* result = static_cast<const Item*>(Research().result.shown.get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetModifiers(), (std::vector<ItemModifier>{{kResultModifier, 3}})) << "three times at level 1";
    EXPECT_TRUE(gun.GetModifiers().empty()) << "the player's item is not changed";
    EXPECT_FALSE(ResearchEnabled());

    // Now three are carried, which meets the entry of two and the entry of three, although the two
    // together ask for five. With the second currency at exactly 30, nothing holds the button back
    // any more.
    MakeCargoItem(component, 2, 1);
    SetHeroMoney(1500.0f, 30.0f);
    ASSERT_TRUE(Deliver(Requirements(ServerIdOf(gun), 1, 150, 30, components, {})));
    EXPECT_TRUE(ResearchEnabled());
}

// The sum shown is cut to a whole number, but the comparison uses the exact need: 1 % of 1050 is
// 10.5, shown as 10, so a hero with 10 still sees it in red and one with 11 does not.
TEST_F(MenuResearchTest, TheMoneyIsTheShareOfTheItemsValueComparedWhole) {
    EnterLocation(kPlainWorkshop);
    OpenWindows();
    const struct {
        std::int32_t price;
        std::uint16_t share;
        float money;
        const char* shown;
        bool red;
    } cases[] = {{1000, 150, 1500.0f, "1500", false},
                 {1000, 150, 1499.0f, "1500", true},
                 {1050, 1, 10.0f, "10", true}, // 10.5 needed
                 {1050, 1, 11.0f, "10", false},
                 // Twice the largest price: shown held to the 32-bit range.
                 {INT32_MAX, 200, 0.0f, "2147483647", true}};
    std::int32_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        // Each case gets its own prototype id and cargo place, so the price of the case before
        // cannot be picked up again.
        ItemPrototype& prototype = StoreItemPrototype(kGunPrototype + 10 + index, item_class::kArmour, c.price);
        SetLimit(prototype, 6, 1);
        // The index is raised in this call, which is why the drop below goes back by one to reach
        // the place just filled.
        Item& item = MakeCargoItem(prototype, index++);
        DropCargoItem(index - 1, DesignImage());
        SetHeroMoney(c.money, 0.0f);
        ASSERT_TRUE(Deliver(Requirements(ServerIdOf(item), 6, c.share, 0, {}, {})));
        EXPECT_EQ(Text("NeedMoney"), c.shown);
        EXPECT_EQ(IsRed("NeedMoney"), c.red);
    }
}

TEST_F(MenuResearchTest, ABonusItemOfTheLevelPaysForASkillLevel) {
    EnterLocation(kSkillLaboratory);
    Item& gun = DropGun(3);
    ItemPrototype& wrongBonus = StoreItemPrototype(BonusPrototypeForLevel(0), item_class::kCargo);
    ItemPrototype& bonus = StoreItemPrototype(BonusPrototypeForLevel(3), item_class::kCargo);
    // Pins the mapping from a level to its bonus prototype to one known number; the drops below
    // would prove little if both bonuses came out the same.
    ASSERT_EQ(bonus.GetId(), 3715);
    StoreItemPrototype(kComponentPrototype, item_class::kCargo);
    const Item& wrong = MakeCargoItem(wrongBonus, 1);
    const Item& right = MakeCargoItem(bonus, 2);
    DropCargoItem(2, BonusImage());
    EXPECT_EQ(BonusImage()->UserData, 0) << "no line chosen yet";
    // The row is found by its type, because its position depends on which skills are still below
    // level 8.
    ChooseRow(RowOf(kArmourSkillType));
    // With no money at all, and the component not carried either, the bonus is the one way left to
    // pay.
    SetHeroMoney(0.0f, 0.0f);
    ASSERT_TRUE(Deliver(Requirements(ServerIdOf(gun), kArmourSkillType, 100, 40, {{kComponentPrototype, 1}}, {})));
    EXPECT_EQ(Text("NeedMoney"), "1000");
    EXPECT_FALSE(ResearchEnabled());

    // The gun's armour skill is at level 3, and the bonus has to be the one for that level; the
    // one for level 0 is refused even with a line chosen.
    DropCargoItem(1, BonusImage());
    EXPECT_EQ(BonusImage()->UserData, 0) << "the bonus of level 0 does not pay for level 3";
    DropCargoItem(2, BonusImage());
    EXPECT_EQ(BonusImage()->UserData, static_cast<std::int32_t>(right.GetId()));
    // The accepted bonus takes the place of the whole price: both sums fall to 0, the component
    // disappears and the button is enabled.
    EXPECT_EQ(Text("NeedMoney"), "0");
    EXPECT_EQ(Text("NeedMoney1"), "0");
    EXPECT_EQ(Research().components.front().shown, nullptr);
    EXPECT_TRUE(ResearchEnabled());
    Click("Research");
    EXPECT_EQ(Sent(223), std::vector<Message>{UpgradeItem(ServerIdOf(gun), kArmourSkillType, ServerIdOf(right))});
    // Were the two server ids equal, the request checked above could not tell which of the bonuses
    // it named.
    EXPECT_NE(ServerIdOf(wrong), ServerIdOf(right));
}

TEST_F(MenuResearchTest, ResearchWithoutTheBonusTheRobotCarriesWarnsAndSendsNothing) {
    EnterLocation(kSkillLaboratory);
    Item& gun = DropGun();
    // The bonus for the gun's level 0 lies in the cargo but is not put into the bonus slot, which
    // is what the warning is about.
    MakeCargoItem(StoreItemPrototype(BonusPrototypeForLevel(0), item_class::kCargo), 1);
    ChooseRow(RowOf(kArmourSkillType));
    SetHeroMoney(100.0f, 100.0f);
    // The price is 1 % of 1000, so 10, and 1 of the second currency. The hero can pay it, so a
    // lack of money cannot be what stops the request.
    ASSERT_TRUE(Deliver(Requirements(ServerIdOf(gun), kArmourSkillType, 1, 1, {}, {})));
    ASSERT_TRUE(ResearchEnabled());
    Click("Research");
    EXPECT_TRUE(Sent(223).empty());
    const char* notice = nullptr;
    // The notice can open in one of three window sizes, so the test takes whichever is open.
    for (const char* name : {"NotifyMsgSmall", "NotifyMsgMiddle", "NotifyMsgBig"}) {
        notice = dialogs().IsDialogOpen(name) ? name : notice;
    }
    ASSERT_NE(notice, nullptr);
    DialogItem* title = Find(notice, "Title");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->AsText(), nullptr);
    EXPECT_EQ(title->AsText()->GetText(), client->GetText("research_warning_exist_bonus_title"));
    EXPECT_TRUE(title->HasFlag(DialogItemFlag::Visible));
}

TEST_F(MenuResearchTest, AModifierOnTheItemRefreshesTheLinesAndDropsTheShownPrice) {
    EnterLocation(kSkillLaboratory);
    Item& gun = DropGun(2);
    // The armour skill is the first line as long as it is below level 8; the price delivered next
    // is for its type, 30.
    ChooseRow(0);
    ASSERT_TRUE(Deliver(Requirements(ServerIdOf(gun), 30, 10, 1, {}, {})));
    ASSERT_EQ(Research().chosenType, 30);
    StoreModifier(kArmourSkillModifiers + 2, kArmourSkillStat);
    // Raises the skill from level 2 to 3 while the window is open. The lines have to follow
    // without a new drop, and the price shown was for the old level, so the choice, the sum and
    // the result are cleared.
    gun.AddModifier(kArmourSkillModifiers + 2, 1);
    EXPECT_EQ(RowTexts().front(), "Armour skill 3/8");
    EXPECT_EQ(Research().chosenType, upgrade::kNoType);
    EXPECT_EQ(Text("NeedMoney"), "");
    EXPECT_EQ(Research().result.shown, nullptr);
}

TEST_F(MenuResearchTest, TheWheelOverTheListMovesItsSliderOneRowOn) {
    // Fifteen skill lines are more than the list shows at once.
    EnterLocation(kSkillLaboratory);
    DropGun();
    ASSERT_EQ(List().GetRows().size(), 15u);
    const DialogSlider* slider = Research().Slider;
    ASSERT_NE(slider, nullptr);
    // The list window's margin, round the list.
    const DialogItem* window = Named("ListWindow");
    // Two pixels in from the corner is inside the list window but outside the list itself, so the
    // wheel has to work over the margin too.
    MouseAt(static_cast<float>(window->X) + 2.0f, static_cast<float>(window->Y) + 2.0f);
    ASSERT_EQ(dialogs().FindItemAtCursor(), window);
    const std::int32_t root = Research().root->Id;
    EXPECT_EQ(dialogs().CallWorker(root, DialogMessage::WheelUp, 0, 0), 1);
    // One row of fifteen is 1/15 of the slider's way.
    EXPECT_FLOAT_EQ(slider->GetPosition(), 1.0f / 15.0f);
    MouseOn(Named("Title"));
    const float before = slider->GetPosition();
    // The wheel message is answered with 1 here as well, so the return value does not tell whether
    // the slider moved; its position has to be compared.
    EXPECT_EQ(dialogs().CallWorker(root, DialogMessage::WheelUp, 0, 0), 1);
    EXPECT_FLOAT_EQ(slider->GetPosition(), before) << "not over the list";
}

TEST_F(MenuResearchTest, TheWindowLeavesNoItemOfItsOwnAndUnchecksNothingItDidNotCheck) {
    EnterLocation(kPlainWorkshop);
    // Counted before the gun is made, which is why the end of the test expects exactly one entity
    // more.
    const std::size_t before = client->worldManager->entities.Size();
    Item& gun = DropGun();
    ItemPrototype& component = StoreItemPrototype(kComponentPrototype, item_class::kCargo);
    ChooseRow(0);
    ASSERT_TRUE(Deliver(Requirements(ServerIdOf(gun), 1, 10, 1, {{kComponentPrototype, 4}}, {})));
    ASSERT_NE(Research().components.front().shown, nullptr);
    // The component is in the window just to be looked at. If it counted as carried, the window
    // would meet its own demand.
    EXPECT_EQ(robot().HasItemAmount(component.GetId(), 1), false) << "shown components are not the robot's";
    dialogs().CloseDialog(kResearchDialog);
    dialogs().RemoveDeletedItems();
    EXPECT_EQ(Research().root, nullptr);
    EXPECT_TRUE(Research().components.empty());
    // A component or result that outlived the window would raise this count.
    EXPECT_EQ(client->worldManager->entities.Size(), before + 1) << "only the gun the test made";
    // An answer for the closed window only updates the record.
    ASSERT_TRUE(Deliver(Requirements(ServerIdOf(gun), 4, 20, 2, {}, {})));
    // The answer is still stored with no window open, and type 4 replaces the earlier type 1.
    // Handling it must not rely on the window's items, whose root is null by now.
    EXPECT_EQ(ui().upgradeRequirements.kind, 4);
}

} // namespace
