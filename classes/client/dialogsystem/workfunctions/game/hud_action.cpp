// The context action button. Sections: the kinds' look; the choice; reading
// the situation; the group's refresh; the click; the game screen's calls.
#include "classes/client/dialogsystem/workfunctions/game/hud_action.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_items.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/location.h"
#include "classes/entities/nation.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"

#include <array>
#include <cmath>

namespace hud {

// ----- the kinds' look

namespace {

using Pair = ActionImagePair;

// Index: kind - 1.
constexpr std::array<ActionLook, kLastActionKind> kLooks = {{
    {"game_action_enter_loc", "tooltip_enter_loc", Pair::EnterLeave},
    {"game_action_exit_loc", "tooltip_exit_loc", Pair::EnterLeave},
    {"game_action_extract", "tooltip_extract", Pair::Extract},
    {"game_action_extract_cancel", "tooltip_extract_cancel", Pair::Extract},
    {"game_action_teleport", "tooltip_teleport", Pair::Teleport},
    {"game_action_teleport_cancel", "tooltip_teleport_cancel", Pair::Teleport},
    {"game_action_repair", "tooltip_action_repair", Pair::RepairRestore},
    {"game_action_repair_cancel", "tooltip_action_repair_cancel", Pair::RepairRestore},
    {"game_action_upgrade", "tooltip_action_upgrade", Pair::UpgradeUnmount},
    {"game_action_upgrade_cancel", "tooltip_action_upgrade_cancel", Pair::UpgradeUnmount},
    {"game_action_unmount", "tooltip_action_unmount", Pair::UpgradeUnmount},
    // Restoring shows the repair texts with tooltips of its own.
    {"game_action_repair", "tooltip_action_restore", Pair::RepairRestore},
    {"game_action_repair_cancel", "tooltip_action_restore_cancel", Pair::RepairRestore},
}};

} // namespace

// The range check guards the table index. Callers take null for no action: empty text, the default
// image and no tooltip key.
const ActionLook* LookOfAction(std::int32_t kind) {
    if (kind <= kActionNone || kind > kLastActionKind) {
        return nullptr;
    }
    return &kLooks[static_cast<std::size_t>(kind - 1)];
}

// ----- the choice

namespace {

// A running teleport or extraction offers its own cancel. Other values give no answer, which lets
// ChooseAction try its next rule.
std::optional<std::int32_t> RunningActionKind(std::int32_t runningAction) {
    if (runningAction == kRunningTeleport) {
        return kActionTeleportCancel;
    }
    if (runningAction == kRunningExtraction) {
        return kActionExtractCancel;
    }
    return std::nullopt;
}

// Restoring needs a dead robot and ordinary unmounting a living one, so those two never compete.
// The free unmount option comes last and skips the tests of death, reach and mountability, but
// still needs a selected robot. A dead robot that cannot be restored therefore offers nothing
// unless that option is on.
std::optional<std::int32_t> SelectedRobotKind(const ActionSituation& s) {
    if (!s.selected) {
        return std::nullopt;
    }
    const SelectedRobot& robot = *s.selected;
    if (robot.dead && robot.restorable && robot.withinReach) {
        return s.restoreOpen ? kActionRestoreCancel : kActionRestore;
    }
    if (!robot.dead && !robot.refusesUnmount && robot.mountable && robot.withinReach) {
        return kActionUnmount;
    }
    if (s.freeUnmount) {
        return kActionUnmount;
    }
    return std::nullopt;
}

// On a cell with both bits, repair wins over upgrade. An open dialog turns the offer into its
// cancel, so the same button closes what it opened.
std::optional<std::int32_t> CellKind(const ActionSituation& s) {
    if (!s.friendlyWorld) {
        return std::nullopt;
    }
    if ((s.cellFlags & kRepairCellBit) != 0) {
        return s.repairOpen ? kActionRepairCancel : kActionRepair;
    }
    if ((s.cellFlags & kUpgradeCellBit) != 0) {
        return s.upgradeOpen ? kActionUpgradeCancel : kActionUpgrade;
    }
    return std::nullopt;
}

// A location of some other kind yields kActionNone rather than no answer, and so ends the choice.
std::int32_t LocationKind(std::int32_t locationKind) {
    if (locationKind == kEnterableLocationKind) {
        return kActionEnterLocation;
    }
    return locationKind == kTeleportLocationKind ? kActionTeleport : kActionNone;
}

} // namespace

// The first rule with an answer wins: running action, selected robot, cell, nearby location,
// deposit, and finally leaving the location that holds the robot. A robot that is teleporting on a
// repair cell is thus offered the teleport's cancel, not the repair. The three candidates in the
// loop are all computed beforehand, which is harmless because they only read the situation.
std::int32_t ChooseAction(const ActionSituation& s) {
    for (const auto& kind : {RunningActionKind(s.runningAction), SelectedRobotKind(s), CellKind(s)}) {
        if (kind) {
            return *kind;
        }
    }
    // From here a nearby location decides alone, even when its kind offers nothing; neither
    // deposit nor leaving is considered after it.
    if (s.locationKind) {
        return LocationKind(*s.locationKind);
    }
    // A deposit in range with 0 remaining gives no action, and a held robot is not offered leaving
    // in that case. With no deposit found, the last rule applies.
    if (s.canExtract && s.depositRemaining) {
        return *s.depositRemaining != 0.0f ? kActionExtract : kActionNone;
    }
    return s.held ? kActionLeaveLocation : kActionNone;
}

// The group slides only when an action appears or vanishes. Going from repair to its cancel swaps
// text and image in place.
ActionSlide SlideForChange(std::int32_t oldKind, std::int32_t newKind) {
    if (oldKind == kActionNone && newKind != kActionNone) {
        return ActionSlide::Begin;
    }
    if (oldKind != kActionNone && newKind == kActionNone) {
        return ActionSlide::End;
    }
    return ActionSlide::None;
}

// The cell is tested for being inside the map before it is fetched; a position off the map reads
// as no flags, so no cell action is offered there.
std::uint16_t CellFlagsUnder(Robot& robot, const World& world) {
    const engine::Vec3 at = robot.GetPosition();
    const GridPos cell = world.passability.PositionToCell(at.x, at.y);
    const std::uint16_t* flags = world.passability.IsInside(cell) ? world.passability.GetCell(cell) : nullptr;
    return flags != nullptr ? *flags : 0;
}

} // namespace hud

// ----- reading the situation

namespace {

using GameMain = DlgWrk::MenuDataGameMain;

constexpr const char* kRepairDialog = "Repair";
constexpr const char* kUpgradeDialog = "UpgradeRobot";
constexpr const char* kRestoreDialog = "Restore";
constexpr const char* kTeleportBeforeLocationDialog = "LocTeleportBeforeLocation";
constexpr std::uint32_t kDestroyedRobotFlag = 0x400;
constexpr std::uint32_t kRefusesUnmountFlag = 0x200;
// The location's building flag of a teleport station in front of it.
constexpr std::int32_t kTeleportBeforeLocationFlag = 0x80;
constexpr std::int32_t kStatExtractionCapacity = 36;
constexpr std::uint32_t kParamDepositRemaining = 4;
// The robot's mountable flag travels as its ex parameter 16.
constexpr std::uint32_t kParamExMountable = 16;

// Height is ignored: offsets of 3 and 4 on the ground give 5 whatever the z values. Both entities
// must be Objects, because the casts are unchecked.
float GroundDistance(Entity& a, Entity& b) {
    const engine::Vec3 from = static_cast<Object&>(a).GetPosition();
    const engine::Vec3 to = static_cast<Object&>(b).GetPosition();
    return std::hypot(to.x - from.x, to.y - from.y);
}

// An entity without a prototype counts as not having the flag.
bool HasFlag(const Entity& entity, std::uint32_t flag) {
    return entity.GetPrototype() != nullptr && entity.GetPrototype()->HasFlag(flag);
}

// Gathers the facts SelectedRobotKind decides on. A selection that is not a robot gives an empty
// result, which also rules out the free unmount.
std::optional<hud::SelectedRobot> ReadSelectedRobot(Robot& own, Entity* selected) {
    Robot* robot = AsRobot(selected);
    if (robot == nullptr) {
        return std::nullopt;
    }
    hud::SelectedRobot read;
    read.dead = robot->IsDead();
    const RobotPrototype* prototype = robot->GetRobotPrototype();
    read.restorable = prototype != nullptr && prototype->GetRestoreGroup() != 0;
    read.refusesUnmount = HasFlag(*robot, kRefusesUnmountFlag);
    read.mountable = robot->GetParamEx(kParamExMountable) != 0.0f;
    // Strictly less: a robot exactly at the reach is out of it. Unmount uses the same comparison.
    read.withinReach = GroundDistance(own, *robot) < hud::kActionReach;
    return read;
}

// The relation is asked of the robot's nation towards the world's. A nation that cannot be found
// counts as not friendly, which withholds the cell actions.
bool FriendlyToWorld(const Robot& robot, const World& world) {
    const Nation* nation = entity_services::GetNation(robot.GetNation());
    return nation != nullptr && nation->GetRelation(world.nation) == Nation::kRelationFriend;
}

// Tells "no deposit here" (empty) from "a deposit with nothing left" (0), a difference
// ChooseAction relies on. The first deposit in the grid's order answers, not necessarily the
// nearest.
std::optional<float> DepositNear(Robot& robot, const World& world) {
    const engine::Vec3 at = robot.GetPosition();
    const float half = hud::kDepositSearchHalfSide;
    ActivePositionDispatcher::Rect square;
    // The corners are cut to whole numbers towards zero: if the half side were 5, an x of 10.7
    // would search from 5 to 15, and an x of -10.7 from -15 to -5.
    square.x0 = static_cast<float>(static_cast<std::int32_t>(at.x - half));
    square.y0 = static_cast<float>(static_cast<std::int32_t>(at.y - half));
    square.x1 = static_cast<float>(static_cast<std::int32_t>(at.x + half));
    square.y1 = static_cast<float>(static_cast<std::int32_t>(at.y + half));
    std::vector<Object*> found;
    world.activeGrid.GetDepositsInRect(square, found);
    for (Object* object : found) {
        if (object != nullptr && class_code::IsKindOf(object->GetType(), class_code::kDeposit)) {
            return object->GetParam(kParamDepositRemaining);
        }
    }
    return std::nullopt;
}

// The type is checked before the cast, so callers can hand in null or another kind of entity and
// test the result.
Location* AsLocation(Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kLocation)
               ? static_cast<Location*>(entity)
               : nullptr;
}

// Takes everything ChooseAction needs into plain values, so the choice itself touches no live
// object. Without a current world, the world-dependent fields keep their defaults. The client's
// dialog system must exist, as it is dereferenced at once.
hud::ActionSituation ReadSituation(Client& client, Robot& robot) {
    Interface& ui = client.gameInterface;
    DialogSystem& dialogs = *client.dialogSystem;
    hud::ActionSituation s;
    s.runningAction = robot.GetHeadState();
    s.selected = ReadSelectedRobot(robot, ui.GetSelectedObject());
    s.freeUnmount = client.GetOptions().freeUnmount;
    if (const World* world = ui.GetCurrentWorld()) {
        s.friendlyWorld = FriendlyToWorld(robot, *world);
        s.cellFlags = hud::CellFlagsUnder(robot, *world);
        s.canExtract = robot.GetStat(kStatExtractionCapacity, 0.0f, true) > hud::kMinExtractionCapacity &&
                       !robot.HasFlag(entity_flag::kWatched);
        // The grid is searched only for a robot able to extract; for others ChooseAction would
        // ignore the answer.
        if (s.canExtract) {
            s.depositRemaining = DepositNear(robot, *world);
        }
    }
    if (Location* location = AsLocation(ui.FindNearbyLocation())) {
        s.locationKind = location->GetLocationKind();
    }
    s.held = robot.IsHeld();
    s.repairOpen = dialogs.IsDialogOpen(kRepairDialog);
    s.upgradeOpen = dialogs.IsDialogOpen(kUpgradeDialog);
    s.restoreOpen = dialogs.IsDialogOpen(kRestoreDialog);
    return s;
}

// ----- the group's refresh

bool ActionHovered(const GameMain& game) {
    const DialogButton* button = hud_items::Button(game.hud.items.Action);
    return button != nullptr && button->GetState() == DialogButton::kStateActive;
}

// The look names a pair, not an image, so an action and its cancel share pictures and differ in
// text.
std::int32_t ActionImage(const ActionImageTable& table, std::int32_t kind, bool hovered) {
    const hud::ActionLook* look = hud::LookOfAction(kind);
    if (look == nullptr) {
        return table.defaultImage;
    }
    const auto& pair = table.pairs[static_cast<std::size_t>(look->images)];
    return hovered ? pair.hovered : pair.normal;
}

void ShowActionImage(Client& client, DialogItem* item, std::int32_t image) {
    DialogImage* picture = item != nullptr ? item->AsImage() : nullptr;
    if (picture == nullptr) {
        return;
    }
    const ResourceListEntry* entry = image > 0 ? client.GetResourceLists().shaders.GetEntry(image) : nullptr;
    // A number of 0 or below, an unknown entry and an empty name all clear the picture, so the
    // previous action's image does not linger.
    if (entry == nullptr || entry->name.empty()) {
        picture->SetShader(0);
        return;
    }
    const std::vector<ShaderRecord> records{ShaderRecord{entry->name, entry->element}};
    picture->SetShader(1, &records);
}

// Draws from the kind stored in the record, so a caller changing the kind must store it first.
void RefreshGroup(GameMain& game, Client& client, bool hovered) {
    const std::int32_t kind = game.hud.actionKind;
    if (DialogText* text = hud_items::Text(game.hud.items.ActionText)) {
        const hud::ActionLook* look = hud::LookOfAction(kind);
        text->SetText(look != nullptr ? client.GetText(look->textKey).c_str() : "");
        text->RebuildText(false);
    }
    ShowActionImage(client, game.hud.items.ActionImage, ActionImage(client.actionImages, kind, hovered));
}

// The order matters: the slide is chosen while the record still holds the old kind, then the new
// kind is stored, then the refresh reads it. When the action vanishes, the text is emptied as soon
// as the closing animation has been started.
void ChangeKind(GameMain& game, Client& client, std::int32_t kind) {
    switch (hud::SlideForChange(game.hud.actionKind, kind)) {
    case hud::ActionSlide::Begin:
        DlgWrk::PlayMenuAnimation(game.data.action, "Begin");
        break;
    case hud::ActionSlide::End:
        DlgWrk::PlayMenuAnimation(game.data.action, "End");
        break;
    case hud::ActionSlide::None:
        break;
    }
    game.hud.actionKind = kind;
    RefreshGroup(game, client, ActionHovered(game));
}

// ----- the click

void SendWithServerId(Client& client, std::uint8_t id, std::uint32_t serverId) {
    NetBitStream stream;
    stream.WriteUInt8(id);
    stream.WriteUInt32(serverId);
    client.Send(stream);
}

void SendIdOnly(Client& client, std::uint8_t id) {
    NetBitStream stream;
    stream.WriteUInt8(id);
    client.Send(stream);
}

// The server id is required because the request names the location by it.
bool IsValidLocationOfKind(Location& location, std::int32_t kind) {
    return location.GetLocationKind() == kind && location.HasServerId();
}

// Serves both entering and leaving: what is nearby at the click decides, not which of the two
// kinds was shown. A nearby entity that is not an enterable location with a server id sends
// nothing.
void EnterOrLeave(Client& client) {
    Entity* nearby = client.gameInterface.FindNearbyLocation();
    if (nearby == nullptr) {
        // With no location nearby the request carries 0 in place of a location's id.
        SendWithServerId(client, MsgRequestEnterLocation, 0);
        return;
    }
    Location* location = AsLocation(nearby);
    if (location != nullptr && IsValidLocationOfKind(*location, hud::kEnterableLocationKind)) {
        SendWithServerId(client, MsgRequestEnterLocation, static_cast<std::uint32_t>(location->GetServerId()));
    }
}

void Teleport(Client& client, DialogSystem& dialogs) {
    Location* location = AsLocation(client.gameInterface.FindNearbyLocation());
    if (location == nullptr) {
        return;
    }
    // Such a location is handled by its dialog, which a second click closes again. This test comes
    // before the kind test, so no teleport request is sent from here. The dialog receives the
    // client's own id, whereas the request further down carries the server's.
    if ((location->GetLocationFlags() & kTeleportBeforeLocationFlag) != 0) {
        if (dialogs.IsDialogOpen(kTeleportBeforeLocationDialog)) {
            dialogs.CloseDialog(kTeleportBeforeLocationDialog);
        } else {
            dialogs.OpenDialog(kTeleportBeforeLocationDialog, static_cast<std::intptr_t>(location->GetId()));
        }
        return;
    }
    if (IsValidLocationOfKind(*location, hud::kTeleportLocationKind)) {
        SendWithServerId(client, MsgRequestTeleport, static_cast<std::uint32_t>(location->GetServerId()));
    }
}

void CancelRunningAction(Client& client, const Robot& robot) {
    // The action may have ended since the button was last chosen; then there is nothing to cancel.
    // One message serves both teleport and extraction.
    if (robot.GetHeadState() != 0) {
        SendIdOnly(client, MsgHudRobotAction);
    }
}

// Tests the selection again, since target and distance may have changed since the button was
// chosen. Here the prototype's destroyed flag, not IsDead, excludes a robot. The free unmount
// option overrides these tests, though not the need for a selected robot.
void Unmount(Client& client, Robot& own) {
    Entity* selected = client.gameInterface.GetSelectedObject();
    Robot* robot = AsRobot(selected);
    if (robot == nullptr) {
        return;
    }
    const bool mountable = !HasFlag(*robot, kDestroyedRobotFlag) && !HasFlag(*robot, kRefusesUnmountFlag) &&
                           robot->GetParamEx(kParamExMountable) != 0.0f &&
                           GroundDistance(own, *robot) < hud::kActionReach;
    if (mountable || client.GetOptions().freeUnmount) {
        client.SendRobotInteract(static_cast<std::int32_t>(robot->GetId()));
    }
}

// Carries out the shown kind without changing it. After a dialog opens or closes, the next
// SelectHudAction sees its new state and swaps the button between action and cancel.
void Perform(Client& client, DialogSystem& dialogs, Robot& robot, std::int32_t kind) {
    switch (kind) {
    case hud::kActionEnterLocation:
    case hud::kActionLeaveLocation:
        EnterOrLeave(client);
        break;
    case hud::kActionExtract:
        SendIdOnly(client, MsgRequestExtract);
        break;
    case hud::kActionExtractCancel:
    case hud::kActionTeleportCancel:
        CancelRunningAction(client, robot);
        break;
    case hud::kActionTeleport:
        Teleport(client, dialogs);
        break;
    case hud::kActionRepair:
        dialogs.OpenDialog(kRepairDialog);
        break;
    case hud::kActionRepairCancel:
        dialogs.CloseDialog(kRepairDialog);
        break;
    case hud::kActionUpgrade:
        dialogs.OpenDialog(kUpgradeDialog);
        break;
    case hud::kActionUpgradeCancel:
        dialogs.CloseDialog(kUpgradeDialog);
        break;
    case hud::kActionUnmount:
        Unmount(client, robot);
        break;
    case hud::kActionRestore:
        dialogs.OpenDialog(kRestoreDialog);
        break;
    case hud::kActionRestoreCancel:
        dialogs.CloseDialog(kRestoreDialog);
        break;
    default:
        break;
    }
}

} // namespace

// ----- the game screen's calls

void SelectHudAction(Robot* robot) {
    GameMain* game = hud_items::OpenRecord();
    Client* client = GetClient();
    if (game == nullptr || client == nullptr) {
        return;
    }
    // Without a robot the kind becomes none, which slides a visible group out.
    const std::int32_t kind = robot != nullptr ? hud::ChooseAction(ReadSituation(*client, *robot)) : hud::kActionNone;
    // An unchanged kind does nothing, so repeated calls neither restart the animation nor rebuild
    // the text.
    if (kind != game->hud.actionKind) {
        ChangeKind(*game, *client, kind);
    }
}

void PerformHudAction() {
    GameMain* game = hud_items::OpenRecord();
    Client* client = GetClient();
    Robot* robot = client != nullptr ? client->gameInterface.GetPlayerRobot() : nullptr;
    // A robot can only have come from an existing client, so this test covers the client too.
    if (game == nullptr || robot == nullptr) {
        return;
    }
    // The stored kind is performed, not a fresh choice, so a click does what the button was
    // showing.
    Perform(*client, *game->dialogSystem, *robot, game->hud.actionKind);
}

// Redraws with the hover state the caller gives instead of reading the button's; the kind stays as
// it is and no slide plays.
void RefreshHudAction(bool hovered) {
    GameMain* game = hud_items::OpenRecord();
    Client* client = GetClient();
    if (game != nullptr && client != nullptr) {
        RefreshGroup(*game, *client, hovered);
    }
}

// The key points into the constant look table, so it stays valid after the record is gone. Null
// means no record or no action.
const char* HudActionToolTipKey() {
    const GameMain* game = hud_items::OpenRecord();
    const hud::ActionLook* look = game != nullptr ? hud::LookOfAction(game->hud.actionKind) : nullptr;
    return look != nullptr ? look->toolTipKey : nullptr;
}
