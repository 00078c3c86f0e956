/*
 * Decides which commands apply to an entity the player has picked and carries them out through the
 * client and its interface. Each command works in two steps: CheckEntity accepts or refuses an
 * entity id, and Execute then acts. Commands aimed at another robot keep its id or a prepared text
 * between the two, so Execute depends on the latest check. Execute returns true even when it found
 * nothing to do. Several commands also depend on the controlsPanelShown option, which the two
 * panel commands switch.
 */
#include "classes/client/game_commands.h"

#include "classes/client/client.h"
#include "classes/client/command_checks.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/entities/active.h"
#include "classes/entities/nation.h"
#include "classes/entities/object.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/platforms/platform.h"

#include <cmath>
#include <cstdio>

namespace {

// The chat channel the pilot-to-pilot requests go on.
constexpr std::uint8_t kRequestChannel = 2;
// Clears the low 16 bits, so that class codes differing only there compare as the same kind.
constexpr std::uint32_t kLocationCodeMask = 0xFFFF0000u;

Client* client() {
    return GetClient();
}

bool ControlsPanelShown() {
    Client* c = client();
    return c != nullptr && c->GetOptions().controlsPanelShown;
}

// The variable of the player's hero; 0 without one.
std::int32_t HeroVar(const char* name) {
    const Entity* hero = GetPlayerHero();
    return hero != nullptr ? hero->GetVar(VarId(name)) : 0;
}

// The own name of a robot, else its prototype's name as the client shows it.
std::string RobotName(const Entity& robot) {
    // Without a prototype or a client there is nothing to look up, so the robot's own name is
    // returned even if it is empty.
    if (!robot.GetName().empty() || robot.GetPrototype() == nullptr || client() == nullptr) {
        return robot.GetName();
    }
    return client()->GetPrototypeName(*robot.GetPrototype());
}

std::int32_t NationOf(const Entity& entity) {
    return static_cast<std::int32_t>(entity.GetParam(param_id::kNation));
}

bool IsNationOfficial(const Entity& robot) {
    return robot.GetVar(vars::nation_leader) > 0 || robot.GetVar(vars::nation_gov) > 0;
}

// Height is left out: points (0, 0, 50) and (3, 4, 0) are 5 apart. Both casts are unchecked, so
// the caller must pass entities that are Objects.
float GroundDistance(Entity& a, Entity& b) {
    const engine::Vec3 from = static_cast<Object&>(a).GetPosition();
    const engine::Vec3 to = static_cast<Object&>(b).GetPosition();
    return std::hypot(to.x - from.x, to.y - from.y);
}

DialogItem* ControlsPanel() {
    Client* c = client();
    if (c == nullptr || c->dialogSystem == nullptr) {
        return nullptr;
    }
    return c->dialogSystem->GetGameMenuData().hud.items.ControlsPanel;
}

} // namespace

// ----- another robot's pilot

bool RobotNameCommand::CheckEntity(std::int32_t entityId) {
    // Cleared before any test, so that a refused check leaves no text from an earlier robot.
    text_.clear();
    if (!IsOtherInteractiveRobot(entityId)) {
        return false;
    }
    const std::string name = RobotName(*GetRobotById(entityId));
    // The first call only measures and returns the length without the terminator. For 12
    // characters the string is resized to 12 and the second call may write 13 bytes, the last
    // being the null that the string already keeps at its end.
    const int size = std::snprintf(nullptr, 0, format_, name.c_str());
    text_.resize(static_cast<std::size_t>(size));
    std::snprintf(text_.data(), text_.size() + 1, format_, name.c_str());
    return true;
}

bool RobotNameCommand::Execute() {
    if (client() != nullptr) {
        client()->GetInterface().SendToChatField(DialogMessage::SetText, text_);
    }
    return true;
}

bool chat_trade::CheckEntity(std::int32_t entityId) {
    text_.clear();
    target_ = 0;
    Entity* robot = GetRobotById(entityId);
    Entity* own = GetPlayerRobot();
    // The null tests must stay ahead of the cast, because IsInteractive is called on the robot.
    if (entityId == 0 || IsPlayerRobot(entityId) || robot == nullptr || own == nullptr || own == robot ||
        !static_cast<const Active*>(robot)->IsInteractive()) {
        return false;
    }
    const Nation* nation = GetNation(NationOf(*robot));
    // The relation is read from the other robot's nation towards the player's, not the other way
    // round. A distance of exactly kMaxDistance is already too far.
    if (nation == nullptr || nation->GetRelation(NationOf(*own)) != Nation::kRelationFriend ||
        GroundDistance(*robot, *own) >= kMaxDistance) {
        return false;
    }
    text_ = "/ti";
    target_ = entityId;
    return true;
}

// Needs an accepted check first: text and target are sent as they stand, and a refused check
// leaves them empty and 0.
bool chat_trade::Execute() {
    if (client() != nullptr) {
        client()->SendChatMessage(text_, kRequestChannel, target_, false);
    }
    return true;
}

bool nation_invite::CheckEntity(std::int32_t entityId) {
    target_ = 0;
    const Entity* own = GetPlayerRobot();
    const Entity* robot = GetRobotById(entityId);
    // The player's robot must hold a nation office, while the invited one must hold none and
    // belong to a different nation.
    if (own == nullptr || !IsNationOfficial(*own) || robot == nullptr || robot == own ||
        !static_cast<const Active*>(robot)->IsInteractive() || IsNationOfficial(*robot) ||
        NationOf(*robot) == NationOf(*own)) {
        return false;
    }
    target_ = entityId;
    return true;
}

bool nation_invite::Execute() {
    // A target of 0 marks a refused check, and then no message is sent.
    if (target_ != 0 && client() != nullptr) {
        client()->SendChatMessage("/ni", kRequestChannel, target_, false);
    }
    return true;
}

// ----- the player's own robot

const std::array<AutoModeCommand::Mode, 10> AutoModeCommand::kModes = {{
    {"auto_aim_enable", "auto_aim", kAim, true, false},
    {"auto_aim_disable", "auto_aim", kAim, false, false},
    {"auto_fire_enable", "auto_fire", kFire, true, false},
    {"auto_fire_disable", "auto_fire", kFire, false, false},
    {"auto_collect_enable", "auto_collect", kCollect, true, false},
    {"auto_collect_disable", "auto_collect", kCollect, false, false},
    {"auto_energy_enable", "auto_energy", kEnergy, true, true},
    {"auto_energy_disable", "auto_energy", kEnergy, false, true},
    {"auto_repair_enable", "auto_repair", kRepair, true, true},
    {"auto_repair_disable", "auto_repair", kRepair, false, true},
}};

bool AutoModeCommand::CheckEntity(std::int32_t entityId) {
    if (!IsPlayerRobot(entityId) || ControlsPanelShown() || (mode_.needsPremium && !HasPremium())) {
        return false;
    }
    // Accepts only the command that would change the setting. With auto_aim at 1, auto_aim_enable
    // is refused and auto_aim_disable accepted. Without a hero the variable reads 0, so only the
    // enabling commands can pass.
    const bool on = HeroVar(mode_.variable) != 0;
    return on != mode_.enable;
}

bool AutoModeCommand::Execute() {
    if (client() != nullptr) {
        client()->SendSetAuto(mode_.kind, mode_.enable ? 1 : 0);
    }
    return true;
}

bool attach_container::CheckEntity(std::int32_t entityId) {
    if (!IsPlayerRobot(entityId) || client() == nullptr) {
        return false;
    }
    Interface& ui = client()->GetInterface();
    Entity* container = ui.FindNearestContainer(false);
    // A container whose masked class code is that of a location is refused, even within reach.
    return container != nullptr && (container->GetType() & kLocationCodeMask) != class_code::kLocation &&
           ui.IsInReach(container);
}

bool attach_container::Execute() {
    if (client() != nullptr) {
        // Nothing is carried over from the check: the container is looked up again, this time with
        // true.
        client()->GetInterface().FindNearestContainer(true);
    }
    return true;
}

bool stop_move::CheckEntity(std::int32_t entityId) {
    if (!IsPlayerRobot(entityId) || ControlsPanelShown()) {
        return false;
    }
    const Interface& ui = client()->GetInterface();
    // One of the three is enough: route state 1, a followed object or an attack target.
    return ui.routeState == 1 || ui.followedObjectId != 0 || ui.attackTargetId != 0;
}

bool stop_move::Execute() {
    if (client() != nullptr) {
        client()->GetInterface().StopMove();
        // The attack target has its own call because the check accepts the command for an attack
        // target alone, with no movement under way.
        client()->GetInterface().SetAttackTarget(nullptr);
    }
    return true;
}

// Each row binds a command name to two slot numbers and to the Client method that Execute calls
// through the member pointer. The check and the request therefore stay matched as long as a row is
// changed as a whole.
const std::array<ChangeWeaponCommand::Pair, 3> ChangeWeaponCommand::kPairs = {{
    {"change_weapon_34", 18, 19, &Client::SendChangeWeapon34},
    {"change_weapon_56", 24, 25, &Client::SendChangeWeapon56},
    {"change_weapon_78", 40, 41, &Client::SendChangeWeapon78},
}};

bool ChangeWeaponCommand::CheckEntity(std::int32_t entityId) {
    if (!IsPlayerRobot(entityId)) {
        return false;
    }
    const Entity* own = GetPlayerRobot();
    // The class code has to be tested before the unchecked cast to Robot below.
    if (!class_code::IsKindOf(own->GetType(), class_code::kRobot)) {
        return false;
    }
    const Robot& robot = *static_cast<const Robot*>(own);
    // One filled slot is enough: with an item in slot 18 and 0 in slot 19, change_weapon_34 is
    // accepted. Only two empty slots refuse it.
    return robot.GetSlotItem(pair_.firstSlot) != 0 || robot.GetSlotItem(pair_.secondSlot) != 0;
}

bool ChangeWeaponCommand::Execute() {
    if (client() != nullptr) {
        (client()->*pair_.send)();
    }
    return true;
}

// ----- the controls panel

bool controls_panel_open::CheckEntity(std::int32_t entityId) {
    return IsPlayerRobot(entityId) && !ControlsPanelShown();
}

bool controls_panel_open::Execute() {
    if (client() == nullptr) {
        return true;
    }
    // The option is set even when the panel item does not exist, since the checks read the option
    // and not the item's state.
    client()->GetOptions().controlsPanelShown = true;
    DialogItem* panel = ControlsPanel();
    if (panel != nullptr && panel->HasFlag(DialogItemFlag::Suspended)) {
        panel->Restore();
    }
    return true;
}

bool controls_panel_close::CheckEntity(std::int32_t entityId) {
    const Entity* hero = GetPlayerHero();
    // Closing is limited to mobile platforms and to heroes strictly above kMinLevel; a hero
    // exactly at that level is refused.
    return IsPlayerRobot(entityId) &&
           (Tarnhold::Platform::getInstance()->getFlags() & Tarnhold::kMobilePlatforms) != 0 && ControlsPanelShown() &&
           hero != nullptr && static_cast<std::int32_t>(hero->GetParam(param_id::kLevel)) > kMinLevel;
}

bool controls_panel_close::Execute() {
    if (client() == nullptr) {
        return true;
    }
    client()->GetOptions().controlsPanelShown = false;
    DialogItem* panel = ControlsPanel();
    // Suspends only a panel that is not suspended yet, the mirror of the opening command.
    if (panel != nullptr && !panel->HasFlag(DialogItemFlag::Suspended)) {
        panel->Suspend();
    }
    return true;
}

// ----- attack and follow

bool attack_to::CheckEntity(std::int32_t entityId) {
    // Any id other than the player's robot is accepted without looking it up; whether such a robot
    // exists is settled in Execute.
    target_ = IsPlayerRobot(entityId) ? 0 : entityId;
    return !IsPlayerRobot(entityId);
}

bool attack_to::Execute() {
    // The id is resolved only now, so a robot that has disappeared since the check leaves the
    // attack target unchanged.
    if (Entity* robot = GetRobotById(target_)) {
        client()->GetInterface().SetAttackTarget(robot);
    }
    return true;
}

bool move_to::CheckEntity(std::int32_t entityId) {
    const bool accepted = !IsPlayerRobot(entityId) && HasPremium();
    // A refusal, for the player's own robot or for lack of premium, also resets the target, so an
    // earlier accepted id is not followed by mistake.
    target_ = accepted ? entityId : 0;
    return accepted;
}

bool move_to::Execute() {
    if (Entity* robot = GetRobotById(target_)) {
        client()->GetInterface().SetFollowTarget(robot);
    }
    return true;
}
