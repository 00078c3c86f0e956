// The action button's choice and the weapon panels' numbers, without a
// window.

#include "classes/client/dialogsystem/workfunctions/game/hud_action.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_weapons.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hud::ActionSituation;
using hud::SelectedRobot;

// Sets the three conditions that restoring needs; the cases below clear one of them at a time to
// show that each is required.
SelectedRobot DeadRestorableNear() {
    SelectedRobot robot;
    robot.dead = true;
    robot.restorable = true;
    robot.withinReach = true;
    return robot;
}

// The same idea for unmounting: this robot passes as it is, and a case then adds the refusal that
// blocks it.
SelectedRobot MountableNear() {
    SelectedRobot robot;
    robot.mountable = true;
    robot.withinReach = true;
    return robot;
}

// Each case sets only the fields it names and leaves the rest at their defaults. Where two rules
// could apply, the expected kind shows which is asked first, so reordering the rules in
// ChooseAction shows up here under the case's name.
TEST(HudActionTest, TheFirstRuleThatAppliesChoosesTheAction) {
    // Builds a situation from the defaults and lets the passed function change it, which lets a
    // table row hold a whole situation as one expression.
    const auto with = [](auto change) {
        ActionSituation s;
        change(s);
        return s;
    };
    const struct {
        const char* name;
        ActionSituation situation;
        std::int32_t kind;
    } cases[] = {
        {"nothing around", {}, hud::kActionNone},
        {"held inside a location", with([](ActionSituation& s) { s.held = true; }), hud::kActionLeaveLocation},
        {"extracting beats a nearby location", with([](ActionSituation& s) {
             s.runningAction = hud::kRunningExtraction;
             // The location alone would give kActionEnterLocation, as a later case shows; the
             // running extraction is asked about before it.
             s.locationKind = hud::kEnterableLocationKind;
         }),
         hud::kActionExtractCancel},
        {"teleporting", with([](ActionSituation& s) { s.runningAction = hud::kRunningTeleport; }),
         hud::kActionTeleportCancel},
        {"a dead robot near beats a repair place", with([](ActionSituation& s) {
             s.selected = DeadRestorableNear();
             s.friendlyWorld = true;
             // A friendly world with the repair bit gives kActionRepair by itself, so this row
             // proves that the dead robot is asked about first.
             s.cellFlags = hud::kRepairCellBit;
         }),
         hud::kActionRestore},
        {"the restore window open", with([](ActionSituation& s) {
             s.selected = DeadRestorableNear();
             // The same robot with its window already open turns the button into the cancel
             // action.
             s.restoreOpen = true;
         }),
         hud::kActionRestoreCancel},
        {"a dead robot out of reach", with([](ActionSituation& s) {
             s.selected = DeadRestorableNear();
             // With the reach gone the robot no longer offers restoring, and no other rule
             // applies.
             s.selected->withinReach = false;
         }),
         hud::kActionNone},
        {"a dead robot that cannot be restored", with([](ActionSituation& s) {
             s.selected = DeadRestorableNear();
             s.selected->restorable = false;
         }),
         hud::kActionNone},
        {"a mountable robot near", with([](ActionSituation& s) { s.selected = MountableNear(); }), hud::kActionUnmount},
        {"a robot that refuses unmounting", with([](ActionSituation& s) {
             s.selected = MountableNear();
             // The refusal wins although the robot is mountable and within reach.
             s.selected->refusesUnmount = true;
         }),
         hud::kActionNone},
        {"free unmounting takes any robot", with([](ActionSituation& s) {
             // Neither mountable nor withinReach is set here, so freeUnmount stands in for both.
             // The next row shows that a robot must still be selected.
             s.selected = SelectedRobot{};
             s.freeUnmount = true;
         }),
         hud::kActionUnmount},
        {"free unmounting without a selected robot", with([](ActionSituation& s) { s.freeUnmount = true; }),
         hud::kActionNone},
        {"a repair place of a friendly world", with([](ActionSituation& s) {
             s.friendlyWorld = true;
             // Both bits are set and repair is expected, so the repair place comes before the
             // upgrade place. The hostile world row below has the repair bit but not
             // friendlyWorld, and gets nothing.
             s.cellFlags = hud::kRepairCellBit | hud::kUpgradeCellBit;
         }),
         hud::kActionRepair},
        {"the repair window open", with([](ActionSituation& s) {
             s.friendlyWorld = true;
             s.cellFlags = hud::kRepairCellBit;
             s.repairOpen = true;
         }),
         hud::kActionRepairCancel},
        {"a repair place of a hostile world", with([](ActionSituation& s) { s.cellFlags = hud::kRepairCellBit; }),
         hud::kActionNone},
        {"an upgrade place, its window open", with([](ActionSituation& s) {
             s.friendlyWorld = true;
             s.cellFlags = hud::kUpgradeCellBit;
             // An open window turns the upgrade place's action into its cancel, as with repairing.
             s.upgradeOpen = true;
         }),
         hud::kActionUpgradeCancel},
        {"an enterable location", with([](ActionSituation& s) { s.locationKind = hud::kEnterableLocationKind; }),
         hud::kActionEnterLocation},
        {"a teleport location", with([](ActionSituation& s) { s.locationKind = hud::kTeleportLocationKind; }),
         hud::kActionTeleport},
        {"a location of another kind ends the search", with([](ActionSituation& s) {
             s.locationKind = 2;
             // Held alone gives kActionLeaveLocation, but a present location of an unhandled kind
             // stops the search before that rule is reached.
             s.held = true;
         }),
         hud::kActionNone},
        {"a deposit with something left", with([](ActionSituation& s) {
             s.canExtract = true;
             s.depositRemaining = 5.0f;
         }),
         hud::kActionExtract},
        {"an empty deposit gives nothing even when held", with([](ActionSituation& s) {
             s.canExtract = true;
             // The deposit rule also ends the search: a robot that can extract gets no action from
             // an empty deposit, and held is not looked at.
             s.depositRemaining = 0.0f;
             s.held = true;
         }),
         hud::kActionNone},
        {"a robot that cannot extract ignores the deposit", with([](ActionSituation& s) {
             s.depositRemaining = 5.0f;
             // Without canExtract the deposit is passed over, so the search reaches the held rule
             // at the end.
             s.held = true;
         }),
         hud::kActionLeaveLocation},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hud::ChooseAction(c.situation), c.kind) << c.name;
    }
}

// The group slides in when an action appears and out when it goes. A swap between two actions, or
// no change at all, leaves it in place.
TEST(HudActionTest, OnlyChangesToAndFromNoActionSlideTheGroup) {
    EXPECT_EQ(hud::SlideForChange(hud::kActionNone, hud::kActionExtract), hud::ActionSlide::Begin);
    EXPECT_EQ(hud::SlideForChange(hud::kActionExtract, hud::kActionNone), hud::ActionSlide::End);
    EXPECT_EQ(hud::SlideForChange(hud::kActionExtract, hud::kActionRepair), hud::ActionSlide::None);
    EXPECT_EQ(hud::SlideForChange(hud::kActionNone, hud::kActionNone), hud::ActionSlide::None);
}

// Restoring shares its caption and image pair with repairing, so only the tooltip keys tell the
// player which of the two is meant.
TEST(HudActionTest, RestoringShowsTheRepairTextWithItsOwnTooltip) {
    const hud::ActionLook* restore = hud::LookOfAction(hud::kActionRestore);
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(std::string(restore->textKey), "game_action_repair");
    EXPECT_EQ(std::string(restore->toolTipKey), "tooltip_action_restore");
    EXPECT_EQ(restore->images, hud::ActionImagePair::RepairRestore);
    EXPECT_EQ(std::string(hud::LookOfAction(hud::kActionRestoreCancel)->toolTipKey), "tooltip_action_restore_cancel");
    // No action has no look, and neither has a kind past the last one, so callers must check for
    // null before they read a key.
    EXPECT_EQ(hud::LookOfAction(hud::kActionNone), nullptr);
    EXPECT_EQ(hud::LookOfAction(hud::kLastActionKind + 1), nullptr);
}

// ----- the weapon panels' numbers

TEST(HudWeaponsTest, TheReloadBarCountsWorldStepsOfTheReloadTime) {
    // The rows fix a step at 40 ms, since 1000 ms make 25 steps. The time is divided in whole
    // steps, at least one: 79 / 40 gives 1, and 30 / 40 gives 0, raised to 1. The bar is 1 -
    // counter / steps, held at 0 from below, so a counter of 10 gives 1 - 10 / 25 = 0.6.
    const struct {
        std::uint32_t reloadMs;
        std::uint16_t counter;
        float value;
    } cases[] = {
        {1000, 0, 1.0f},  // loaded
        {1000, 25, 0.0f}, // 25 steps of 25 to go
        {1000, 10, 0.6f}, // 15 of 25 steps done
        {1000, 40, 0.0f}, // a counter beyond the time stays at 0
        {30, 1, 0.0f},    // shorter than a step: one step
        {0, 7, 1.0f},     // no reload time: always ready
        {79, 1, 0.0f},    // 79 ms are one whole step
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(hud::ReloadBarValue(c.reloadMs, c.counter), c.value) << c.reloadMs << " ms, " << c.counter;
    }
}

TEST(HudWeaponsTest, TheAmmunitionBarIsRoundsOverCapacity) {
    // 15 of 30 rounds fill half the bar, 45 of 30 are capped at full, and a capacity of 0 gives an
    // empty bar instead of a division by zero.
    EXPECT_FLOAT_EQ(hud::AmmunitionBarValue(15, 30), 0.5f);
    EXPECT_FLOAT_EQ(hud::AmmunitionBarValue(45, 30), 1.0f);
    EXPECT_FLOAT_EQ(hud::AmmunitionBarValue(5, 0), 0.0f);
}

TEST(HudWeaponsTest, EachWeaponSlotHasItsAmmunitionAndLampSlots) {
    // The ammunition slot lies 6 above the weapon's slot, and the three lamp slots lie 10, 16 and
    // 32 above it: 8 gives 14 and 18, 24, 40.
    EXPECT_EQ(hud::AmmunitionSlotOf(8), 14);
    EXPECT_EQ(hud::AmmunitionSlotOf(9), 15);
    EXPECT_EQ(hud::LampSlotsOf(8), (std::array<std::int32_t, 3>{18, 24, 40}));
    EXPECT_EQ(hud::LampSlotsOf(9), (std::array<std::int32_t, 3>{19, 25, 41}));
}

TEST(HudWeaponsTest, TheKindsAreTheLoadedOneAndTheFirstCarriedOnesInAscendingOrder) {
    // A loaded kind of 0 means that nothing is loaded; it adds no entry to the list.
    EXPECT_EQ(hud::CollectAmmunitionKinds(0, {}), std::vector<std::int32_t>{});
    // The second 20 is dropped as a duplicate, and the loaded 30 is sorted in among the carried
    // kinds.
    EXPECT_EQ(hud::CollectAmmunitionKinds(30, {20, 20, 40}), (std::vector<std::int32_t>{20, 30, 40}));
    // The loaded kind counts among the four; later kinds are not offered.
    EXPECT_EQ(hud::CollectAmmunitionKinds(50, {40, 30, 20, 10}), (std::vector<std::int32_t>{20, 30, 40, 50}));
    // The limit of four is applied in carrying order, before sorting: 40, 30, 20 and 10 fill it,
    // so 5 is left out although it is the smallest.
    EXPECT_EQ(hud::CollectAmmunitionKinds(0, {40, 30, 20, 10, 5}), (std::vector<std::int32_t>{10, 20, 30, 40}));
}

TEST(HudWeaponsTest, TheSelectorOpensWithTheLoadedKindChosenAndTheOthersFollowing) {
    // The entries form a ring of five filled from the chosen one at index 2 onwards, in the order
    // 2, 3, 4, 0, 1. With nothing loaded the chosen entry stays 0 and the kinds start at index 3,
    // so 1, 2, 3, 4 end up as {3, 4, 0, 1, 2}. Unused entries are 0.
    const struct {
        const char* name;
        std::int32_t loaded;
        std::vector<std::int32_t> kinds;
        hud::SelectorEntries entries;
    } cases[] = {
        {"nothing loaded, one kind", 0, {7}, {0, 0, 0, 7, 0}},
        {"nothing loaded, four kinds", 0, {1, 2, 3, 4}, {3, 4, 0, 1, 2}},
        // 20 chosen, then 30, then 10 after the wrap, in the order 2, 3, 4.
        {"the middle kind loaded wraps to the smallest", 20, {10, 20, 30}, {0, 0, 20, 30, 10}},
        {"four kinds, the largest loaded", 40, {10, 20, 30, 40}, {30, 0, 40, 10, 20}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hud::FillSelector(c.loaded, c.kinds), c.entries) << c.name;
    }
}

TEST(HudWeaponsTest, AKindOfferedAfterTheChosenEntryReachesItAfterFourPresses) {
    // With nothing loaded the 7 starts at index 3, just after the chosen entry. A press moves each
    // entry up by one and the last to the front, so 7 goes through 4, 0 and 1 and reaches index 2
    // on the fourth press.
    hud::SelectorEntries entries = hud::FillSelector(0, {7});
    for (int press = 1; press <= 4; ++press) {
        EXPECT_NE(entries[hud::kChosenEntry], 7) << "before press " << press;
        hud::RotateSelector(entries);
    }
    EXPECT_EQ(entries, (hud::SelectorEntries{0, 0, 7, 0, 0}));
    // Five different values show the direction of the turn, which the mostly empty selector above
    // would not make plain.
    hud::SelectorEntries named = {1, 2, 3, 4, 5};
    hud::RotateSelector(named);
    EXPECT_EQ(named, (hud::SelectorEntries{5, 1, 2, 3, 4}));
}

} // namespace
