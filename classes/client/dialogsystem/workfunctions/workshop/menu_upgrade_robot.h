#pragma once

// The robot-upgrade window (dialog "UpgradeRobot"), which the game screen's
// action button opens while the player's robot stands on an upgrade area:
// it lists five qualities of the robot (health, armour, shield, capacity,
// speed) with their level and limit; choosing one asks the server what its
// next level costs (request 231), the answer (update 140) shows the money,
// regls and components needed and the effects that come with it, and
// "Upgrade" asks for it (request 230). It brings up the robot parameters
// window beside it and closes when the robot leaves the upgrade area. Its
// state is DlgWrk::MenuDataUpgradeRobotMain.

#include <array>
#include <cstdint>

class DialogItem;
class DialogSystem;
class Entity;
class Robot;
struct UpgradeRequirements;

inline constexpr const char* kUpgradeRobotDialog = "UpgradeRobot";
// The command code (param1 of DialogMessage::Command) that hands the window
// the upgrade requirements (param2) the server sent.
inline constexpr std::intptr_t kUpgradeRobotShowCommand = 20;
// Where the component items lie: their ids from the root's.
inline constexpr std::int32_t kUpgradeMarkerOffset = 200;
inline constexpr std::int32_t kUpgradeImageOffset = 300;
inline constexpr std::int32_t kUpgradeAmountOffset = 400;

// One upgrade line of the robot: its text key and upgrade type.
struct RobotUpgradeLine {
    const char* key;
    std::int32_t type;
};
// The lines in the order listed.
inline constexpr std::array<RobotUpgradeLine, 5> kRobotUpgradeLines = {{
    {"upgrade_type_health", 16},
    {"upgrade_type_armour", 14},
    {"upgrade_type_shield", 15},
    {"upgrade_type_capacity", 18},
    {"upgrade_type_speed", 17},
}};

// The item whose levels the robot's upgrades are: place 13 of the robot's
// list 1, or of its list 2 when that place is empty. Null when none.
Entity* RobotFrameItem(Robot& robot);
// The level and limit a line shows, each capped by the robot prototype's
// "robot_not_upgraded_up" when that is set and smaller.
struct RobotUpgradeLevel {
    std::int32_t level = 0;
    std::int32_t limit = 0;
};
RobotUpgradeLevel RobotUpgradeLevelOf(Robot& robot, Entity& frame, std::int32_t type);

std::int32_t Menu_UpgradeRobot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterUpgradeRobotWorkFunctions(DialogSystem& system);
