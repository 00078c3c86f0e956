/*
 * Builds a small populated world for tests without loading a map. The expected order is
 * LoadSamplePrototypes, then AddCurrentWorld, then PopulateGameWorld or AddScatteredRobots, since
 * entities are created from prototypes looked up in the manager. Each new entity gets a server id
 * and is registered under it with the manager. A failed creation leaves a null pointer, which the
 * helpers accept, so the caller has to check the members it uses.
 */
#include "tests/support/game_world_fixture.h"

#include "classes/entities/active.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "tools/entity_fixtures/entity_fixtures.h"

#include <random>

namespace testing_support {

namespace {

// Slot kind of the robot's installed items; its weapon slots.
constexpr std::int32_t kInstalled = 1;
// Indexes of the two weapon slots, used together with kInstalled.
constexpr std::int32_t kWeaponSlot1 = 8;
constexpr std::int32_t kWeaponSlot2 = 9;

// Returns null when the prototype is unknown or the world creates nothing. The id is stored both
// on the entity and in the manager, so that either can be found from the other.
Entity* Make(WorldManager& manager, World& world, std::int32_t prototypeId, std::int32_t serverId) {
    EntityPrototype* prototype = manager.GetPrototypeByIndex(prototypeId);
    Entity* entity = prototype != nullptr ? world.CreateEntity(*prototype, 0) : nullptr;
    if (entity != nullptr) {
        entity->SetServerId(serverId);
        manager.SetEntityNetworkId(serverId, entity);
    }
    return entity;
}

// The cast is unchecked: the entity's prototype must be one that makes an Object.
void Place(Entity* entity, float x, float y) {
    if (entity != nullptr) {
        static_cast<Object*>(entity)->SetPosition(engine::Vec3(x, y, 0.0f), true);
    }
}

// The item must be an Active, as the cast does not check it. The slot record names the robot by
// GetId, not by its server id.
void Install(Robot& robot, Entity* item, std::int32_t slot) {
    if (item == nullptr) {
        return;
    }
    SlotRecord record;
    record.kind = kInstalled;
    record.index = slot;
    record.holder = robot.GetId();
    robot.AttachToSlot(record, static_cast<Active&>(*item));
}

} // namespace

// Fails if either step does: the table is written to the folder first and then loaded from there
// by the manager.
bool LoadSamplePrototypes(WorldManager& manager, const std::string& folder) {
    const std::string path = folder + "/EntityPrototypes.bin";
    if (!entity_fixtures::WriteFileBytes(
            path, entity_fixtures::PrototypeTableFile(entity_fixtures::SamplePrototypes(), true))) {
        return false;
    }
    return manager.LoadPrototypes(path).Ok();
}

void UnloadSamplePrototypes() {
    PrototypesManager::Instance().Clear();
}

// The first entry of the list is the current world, so the new one goes to the front and earlier
// worlds move back. The list entry holds the world by shared_ptr, so the returned reference stays
// good when the list shifts, as long as the world is still owned.
World& AddCurrentWorld(WorldManager& manager, std::int32_t worldId) {
    WorldListEntry entry;
    entry.name = "Flat";
    entry.world = std::make_shared<World>(worldId, manager.entities);
    manager.worlds.insert(manager.worlds.begin(), std::move(entry));
    return *manager.worlds.front().world;
}

void AddScatteredRobots(WorldManager& manager, World& world, int count, float spread) {
    EntityPrototype* prototype = manager.GetPrototypeByIndex(GameWorldPopulation::kRobotPrototype);
    // The fixed seed gives the same layout on each run, so that results can be compared.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> offset(-spread, spread);
    for (int i = 0; prototype != nullptr && i < count; ++i) {
        Entity* robot = world.CreateEntity(*prototype, 0);
        if (robot == nullptr) {
            continue;
        }
        // Derived from the loop index, so a robot that could not be created leaves a gap: if i = 1
        // fails, the ids are 10000, 10002 and so on.
        const std::int32_t serverId = 10000 + i;
        robot->SetServerId(serverId);
        manager.SetEntityNetworkId(serverId, robot);
        static_cast<Object*>(robot)->SetPosition(engine::Vec3(offset(random), offset(random), 0.0f), true);
        // Comes last, so the robot enters the world with its id and position already set.
        robot->EnterWorld();
    }
}

GameWorldPopulation PopulateGameWorld(WorldManager& manager, World& world, const GameWorldOptions& options) {
    using P = GameWorldPopulation;
    GameWorldPopulation made;
    made.hero = Make(manager, world, P::kHeroPrototype, P::kHeroServerId);
    made.robot = static_cast<Robot*>(Make(manager, world, P::kRobotPrototype, P::kRobotServerId));
    made.otherRobot = static_cast<Robot*>(Make(manager, world, P::kRobotPrototype, P::kOtherRobotServerId));
    made.weapon1 = Make(manager, world, P::kWeaponPrototype, P::kWeapon1ServerId);
    made.weapon2 = Make(manager, world, P::kWeaponPrototype, P::kWeapon2ServerId);
    made.crate = Make(manager, world, P::kCratePrototype, P::kCrateServerId);
    Place(made.robot, options.robotX, options.robotY);
    Place(made.otherRobot, options.otherRobotX, options.otherRobotY);
    // Placed from the options and not from the robot, so the crate is there without a robot too:
    // at (100, 0) by default.
    Place(made.crate, options.robotX + 100.0f, options.robotY);
    if (made.robot != nullptr) {
        Install(*made.robot, made.weapon1, kWeaponSlot1);
        Install(*made.robot, made.weapon2, kWeaponSlot2);
    }
    // Seats the hero by giving it a slot whose holder is the robot; kind and index keep the
    // defaults of SlotRecord.
    if (options.withRobot && made.hero != nullptr && made.robot != nullptr) {
        SlotRecord seat;
        seat.holder = made.robot->GetId();
        static_cast<Active*>(made.hero)->SetSlot(seat);
    }
    // The robot is created in any case and taken out at the end. Its pointer is cleared so that
    // callers do not reach a removed entity; the weapon pointers in the result are left as they
    // are.
    if (!options.withRobot && made.robot != nullptr) {
        world.RemoveEntity(*made.robot);
        made.robot = nullptr;
    }
    return made;
}

} // namespace testing_support
