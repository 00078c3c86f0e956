#pragma once

// A small game world for the interface's and the client's game tests: the
// sample prototype table (with the markers 131, 132 and 1644, the snow 134
// and the default object 3924), and in the world manager a hero in its
// robot, a second robot, two weapons in the robot's slots 8 and 9 and a
// crate, each with a server id. The world itself stays flat: no terrain is
// loaded.

#include <cstdint>
#include <string>

class Entity;
class Robot;
class World;
class WorldManager;

namespace testing_support {

struct GameWorldPopulation {
    static constexpr std::int32_t kHeroServerId = 5001;
    static constexpr std::int32_t kRobotServerId = 5101;
    static constexpr std::int32_t kOtherRobotServerId = 6001;
    static constexpr std::int32_t kWeapon1ServerId = 5201;
    static constexpr std::int32_t kWeapon2ServerId = 5202;
    static constexpr std::int32_t kCrateServerId = 7001;
    // Prototype ids of the sample table.
    static constexpr std::int32_t kHeroPrototype = 1652;
    static constexpr std::int32_t kRobotPrototype = 1653;
    static constexpr std::int32_t kWeaponPrototype = 1654;
    static constexpr std::int32_t kCratePrototype = 131;

    Entity* hero = nullptr;
    Robot* robot = nullptr;
    Robot* otherRobot = nullptr;
    Entity* weapon1 = nullptr;
    Entity* weapon2 = nullptr;
    Entity* crate = nullptr;
};

// What to leave out, for the failure paths.
struct GameWorldOptions {
    bool withRobot = true; // the hero sits in its robot
    float robotX = 0.0f;
    float robotY = 0.0f;
    float otherRobotX = 600.0f;
    float otherRobotY = 0.0f;
};

// Writes the sample prototype table into `folder` and loads it into the
// process-wide table through the manager; false when it cannot.
bool LoadSamplePrototypes(WorldManager& manager, const std::string& folder);
// Empties the process-wide prototype table again (tests share the process).
void UnloadSamplePrototypes();

// Makes a world of `worldId` the manager's current one, without loading
// anything (no terrain: flat at height 0).
World& AddCurrentWorld(WorldManager& manager, std::int32_t worldId = 7);

// `count` robots of the population's robot prototype scattered (a fixed
// seed) within `spread` of the origin on each axis, server ids from 10000 up,
// each registered and entered into the world.
void AddScatteredRobots(WorldManager& manager, World& world, int count, float spread);

// Creates the entities in `world` (they go to the manager's storage) and
// registers their server ids. Needs the sample prototypes.
GameWorldPopulation PopulateGameWorld(WorldManager& manager, World& world, const GameWorldOptions& options = {});

} // namespace testing_support
