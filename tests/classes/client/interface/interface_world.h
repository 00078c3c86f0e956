/*
 * Puts a ready world straight into a client's world manager and takes it out again on destruction.
 * The constructor lays the grid and stores the prototypes, after which the Add methods create
 * entities from them. They all go through Make, which registers an entity, and those that stand on
 * the ground also through Place, which gives them a position and enters them in the active grid.
 * The prototype table and the entity services are process-wide and are cleared at both ends, so
 * two of these worlds must not exist at once. The client has to outlive the object.
 */
#pragma once

// A small flat world the client's interface plays in, built in memory: a
// grid of 200-unit cells from (0, 0), every cell passable, ground at height
// 0, the marker prototypes (131, 132, 1644), robots, the player's hero in
// its robot and crates. The fixture owns every entity and prototype it
// makes and clears the process-wide prototype table when it goes.

#include "classes/client/client.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include <memory>

class InterfaceWorld {
public:
    static constexpr std::int32_t kCellSize = 200;
    static constexpr std::int32_t kSideCells = 40;
    static constexpr std::int32_t kHeroPrototype = 10;
    static constexpr std::int32_t kRobotPrototype = 20;
    static constexpr std::int32_t kCratePrototype = 30;
    static constexpr std::int32_t kWeaponPrototype = 40;
    static constexpr std::int32_t kMarkerPrototypes[] = {131, 132, 1644};
    static constexpr std::uint32_t kContainerFlag = 0x100;
    static constexpr std::uint16_t kOpenCell = 0x1201;

    // Leftovers in the shared tables are cleared first, and the manager is initialised before the
    // world is built on its entity list. The grid is attached before any entity can be placed in
    // it.
    explicit InterfaceWorld(Client& client) : client_(client) {
        SetEntityServices({});
        PrototypesManager::Instance().Clear();
        client_.worldManager->Init();
        world_ = std::make_shared<World>(1, client_.worldManager->entities);
        BuildGrid();
        world_->terrain.cell = 64.0f;
        world_->terrain.deltaHeight = 30000;
        client_.worldManager->worlds.push_back(WorldListEntry{"interface", world_});
        AddPrototypes();
    }
    // Goes from users to used: the interface drops its links to entities, the manager releases the
    // entities, both owners let go of the world, and only then are the prototypes cleared.
    ~InterfaceWorld() {
        client_.GetInterface().Reset();
        client_.worldManager->Release();
        client_.worldManager->worlds.clear();
        world_.reset();
        PrototypesManager::Instance().Clear();
        SetEntityServices({});
    }
    // A copy would clear the shared tables and the client's worlds a second time.
    InterfaceWorld(const InterfaceWorld&) = delete;
    InterfaceWorld& operator=(const InterfaceWorld&) = delete;

    World& GetWorld() { return *world_; }

    // The point at the centre of a cell.
    static engine::Vec3 CellCentre(std::int32_t column, std::int32_t row) {
        return engine::Vec3(static_cast<float>(column * kCellSize + kCellSize / 2),
                            static_cast<float>(row * kCellSize + kCellSize / 2), 0.0f);
    }

    Robot& AddRobot(const engine::Vec3& at, std::int32_t serverId) {
        return static_cast<Robot&>(Place(kRobotPrototype, at, serverId));
    }
    Active& AddCrate(const engine::Vec3& at, std::int32_t serverId) { return Place(kCratePrototype, at, serverId); }
    // A loaded weapon installed in a slot of the robot.
    Item& AddWeapon(Robot& robot, std::int32_t slot, std::int32_t serverId) {
        // Made but not placed: a weapon in a slot has no position of its own and is not in the
        // active grid.
        auto& weapon = static_cast<Item&>(Make(kWeaponPrototype, serverId));
        weapon.SetCooldown(0);
        robot.AttachToSlot(SlotRecord{kSlotKindInstalled, slot, 0, robot.GetId()}, weapon);
        return weapon;
    }
    // The player's hero inside a robot at `at`; the interface is in the game.
    Robot& AddPlayer(const engine::Vec3& at, std::int32_t heroServerId, std::int32_t robotServerId) {
        Robot& robot = AddRobot(at, robotServerId);
        Active& hero = Make(kHeroPrototype, heroServerId);
        SlotRecord slot;
        slot.holder = robot.GetId();
        hero.SetSlot(slot);
        Interface& ui = client_.GetInterface();
        ui.player.heroEntityId = hero.GetId();
        ui.player.heroServerId = heroServerId;
        ui.player.inGameState = Interface::kInGame;
        return robot;
    }
    // Takes an entity away as the server's deletion does: its observers
    // hear event 0 first.
    void Destroy(Entity& entity) {
        // Sent while the entity is neither flagged nor marked removed, so an observer can still
        // use it.
        entity.Notify(kEventDestroyed, ToNotifyWord(&entity), 0);
        entity.AddFlags(entity_flag::kDeleted);
        client_.worldManager->entities.MarkRemoved(entity.GetId());
    }

private:
    void BuildGrid() {
        PassabilityGrid& grid = world_->passability;
        grid.originX = 0;
        grid.originY = 0;
        // The extent is in world units, 40 * 200 = 8000 a side, and has to agree with the cell
        // counts below, which give 1600 cells.
        grid.extentX = kCellSize * kSideCells;
        grid.extentY = kCellSize * kSideCells;
        grid.cellSize = kCellSize;
        grid.columns = kSideCells;
        grid.rows = kSideCells;
        grid.cells.assign(static_cast<std::size_t>(kSideCells * kSideCells), kOpenCell);
        world_->activeGrid.SetGrid(&grid);
    }

    template <typename Prototype>
    Prototype& Store(std::int32_t id, std::uint32_t flags) {
        auto prototype = std::make_unique<Prototype>();
        prototype->SetId(id);
        // Added to the flags the prototype already has, so its defaults are kept.
        prototype->SetFlags(prototype->GetFlags() | flags);
        prototype->size = engine::Vec3(100.0f, 100.0f, 200.0f);
        // Taken before the move, which empties the pointer but leaves the object where it is, so
        // the returned reference stays valid.
        Prototype& stored = *prototype;
        PrototypesManager::Instance().Store(std::move(prototype));
        return stored;
    }

    void AddPrototypes() {
        Store<HeroPrototype>(kHeroPrototype, 0);
        Store<RobotPrototype>(kRobotPrototype, 0).maxHitPoints = 1000;
        Store<ActivePrototype>(kCratePrototype, kContainerFlag).maxHitPoints = 10;
        Store<ItemPrototype>(kWeaponPrototype, 0);
        for (const std::int32_t id : kMarkerPrototypes) {
            Store<ObjectPrototype>(id, 0);
        }
    }

    // The id must be one that AddPrototypes stored and must belong to an active kind, because the
    // result is used and cast without a check.
    Active& Make(std::int32_t prototypeId, std::int32_t serverId) {
        EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeByIndex(prototypeId);
        std::unique_ptr<Entity> entity(prototype->CreateEntity());
        Entity* raw = entity.get();
        raw->SetWorld(world_.get());
        prototype->InitEntity(*raw, 0);
        // The active bit is part of the id from here on, so slots, the player record and Destroy
        // all use the combined value.
        raw->SetId(client_.worldManager->entities.Add(std::move(entity)) | World::kActiveIdBit);
        raw->SetServerId(serverId);
        client_.worldManager->SetEntityNetworkId(serverId, raw);
        return static_cast<Active&>(*raw);
    }

    Active& Place(std::int32_t prototypeId, const engine::Vec3& at, std::int32_t serverId) {
        Active& active = Make(prototypeId, serverId);
        // The position is set before the grid takes the entity in, so it is entered where it
        // stands.
        active.SetPosition(at, true);
        world_->activeGrid.Add(active);
        return active;
    }

    Client& client_;
    // Shared with the manager's list of worlds, so the destructor has to release both.
    std::shared_ptr<World> world_;
};
