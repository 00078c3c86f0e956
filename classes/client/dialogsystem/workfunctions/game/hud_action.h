#pragma once

// The game screen's context action button (ActionGroup with ActionText,
// ActionImage and the button Action): each frame the one action that fits
// the player's situation is chosen, the group slides in while there is one
// and out when there is none, and a click (or the Action key) performs it.
// Sections: the action kinds and their look; the choice; the game screen's
// calls.

#include <cstdint>
#include <optional>

class Robot;
class World;

namespace hud {

// --- The action kinds and their look -----------------------------------

enum ActionKind : std::int32_t {
    kActionNone = 0,
    kActionEnterLocation = 1,
    kActionLeaveLocation = 2,
    kActionExtract = 3,
    kActionExtractCancel = 4,
    kActionTeleport = 5,
    kActionTeleportCancel = 6,
    kActionRepair = 7,
    kActionRepairCancel = 8,
    kActionUpgrade = 9,
    kActionUpgradeCancel = 10,
    kActionUnmount = 11,
    kActionRestore = 12,
    kActionRestoreCancel = 13,
};
inline constexpr std::int32_t kLastActionKind = kActionRestoreCancel;

// The pairs of the client's action images (hovered, normal), in its table's
// order after the default image.
enum class ActionImagePair : std::int32_t { EnterLeave = 0, Teleport, Extract, RepairRestore, UpgradeUnmount };

struct ActionLook {
    const char* textKey = nullptr;
    const char* toolTipKey = nullptr;
    ActionImagePair images = ActionImagePair::EnterLeave;
};

// The look of kinds 1 to 13; null for kind 0 or an unknown kind.
const ActionLook* LookOfAction(std::int32_t kind);

// --- The choice ----------------------------------------------------------

// Robots farther than this (ground plane) are out of reach of restore and
// unmount.
inline constexpr float kActionReach = 330.0f;
// Half the side of the square searched for a resource deposit.
inline constexpr float kDepositSearchHalfSide = 50.0f;
// Extraction capacities up to this count as none.
inline constexpr float kMinExtractionCapacity = 0.01f;
// Passability cell bits of a repair and an upgrade place.
inline constexpr std::uint16_t kRepairCellBit = 0x4;
inline constexpr std::uint16_t kUpgradeCellBit = 0x100;
// The robot's running actions (its head state).
inline constexpr std::int32_t kRunningTeleport = 1;
inline constexpr std::int32_t kRunningExtraction = 2;
// Location kinds that offer an action.
inline constexpr std::int32_t kEnterableLocationKind = 1;
inline constexpr std::int32_t kTeleportLocationKind = 6;

// The selected object when it is a robot.
struct SelectedRobot {
    bool dead = false;
    bool restorable = false;     // its prototype names a restore group
    bool refusesUnmount = false; // prototype flag 0x200
    bool mountable = false;      // the robot's own mountable flag
    bool withinReach = false;    // closer than kActionReach
};

// What the choice reads of the player's situation.
struct ActionSituation {
    std::int32_t runningAction = 0;
    std::optional<SelectedRobot> selected;
    bool freeUnmount = false;
    // The robot's nation is a friend of the world's nation.
    bool friendlyWorld = false;
    std::uint16_t cellFlags = 0;
    // The kind of the nearby location; none without one.
    std::optional<std::int32_t> locationKind;
    // The robot can extract (capacity above the minimum, not watched).
    bool canExtract = false;
    // The remaining amount of the first deposit found near the robot; none
    // when no deposit was found (or the robot cannot extract).
    std::optional<float> depositRemaining;
    bool held = false;
    bool repairOpen = false;
    bool upgradeOpen = false;
    bool restoreOpen = false;
};

// The passability cell flags under the robot; 0 outside the world's grid.
// The repair and upgrade windows close when their bit goes.
std::uint16_t CellFlagsUnder(Robot& robot, const World& world);

// The one action that fits; the first rule that applies wins.
std::int32_t ChooseAction(const ActionSituation& situation);

// What a change of kind starts on the group's slide.
enum class ActionSlide { None, Begin, End };
ActionSlide SlideForChange(std::int32_t oldKind, std::int32_t newKind);

} // namespace hud

// --- The game screen's calls ----------------------------------------------

// Chooses the action now offered for the player's robot (null: none) and,
// on a change, slides the group and refreshes its text and image.
void SelectHudAction(Robot* robot);
// The button's click: the current kind's request or window.
void PerformHudAction();
// The text and image of the current action; hovered shows the first image.
void RefreshHudAction(bool hovered);
// The tooltip key of the current action; null for kind 0.
const char* HudActionToolTipKey();
