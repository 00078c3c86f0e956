/*
 * Tests the life of a World and its entities: the default grid, creation, entering, removal, the
 * spatial indexes, variables, group masks and zones. The prototype's flags decide whether a
 * created entity goes to the world's own storage or to the storage of actives shared with the
 * outside. Removal takes an entity out of its index and queues its slot, and the storage deletes
 * it later. Tests watch this through event recorders and WorldServices callbacks. Services and
 * prototypes are process-wide, so the fixture clears them at both ends.
 */
#include "classes/world/world.h"

#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"
#include "tests/classes/world/world_test_support.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <list>

namespace {

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrototypesManager::Instance().Clear();
        SetWorldServices({});
    }
    void TearDown() override {
        // The world goes first, while the prototypes its entities were made from still exist, both
        // those of the fixture and those in the shared manager.
        world.reset();
        SetWorldServices({});
        PrototypesManager::Instance().Clear();
    }

    // The caller chooses the id. The side is that of the object's box, which matters only to tests
    // that use the spatial index.
    TestPrototype& Prototype(std::int32_t id, std::uint32_t flags, std::uint32_t type = class_code::kObject,
                             float side = 10.0f) {
        prototypes.emplace_back(id, flags, type, side);
        return prototypes.back();
    }
    TestObject& Create(TestPrototype& prototype) {
        Entity* entity = world->CreateEntity(prototype, 0);
        EXPECT_NE(entity, nullptr);
        return *static_cast<TestObject*>(entity);
    }

    // Declared before the world so that they outlive it: a world takes its active entities out of
    // the shared storage when it is destroyed.
    std::list<TestPrototype> prototypes;
    EntityStorage actives;
    std::unique_ptr<World> world = std::make_unique<World>(7, actives);
};

TEST_F(WorldTest, ANewWorldHasTheDefaultGridAndValues) {
    EXPECT_EQ(world->worldId, 7);
    const PassabilityGrid& grid = world->passability;
    EXPECT_EQ(grid.originX, -65400);
    EXPECT_EQ(grid.originY, -65400);
    EXPECT_EQ(grid.cellSize, 200u);
    EXPECT_EQ(grid.columns, 655);
    EXPECT_EQ(grid.rows, 655);
    // 655 * 655 = 429025. At 200 units a cell, each side is 131000 long and runs from -65400 to
    // 65600.
    ASSERT_EQ(grid.cells.size(), 429025u);
    EXPECT_TRUE(std::all_of(grid.cells.begin(), grid.cells.end(), [](std::uint16_t c) { return c == 1; }));
    EXPECT_EQ(world->activeGrid.Columns(), 655);
    EXPECT_EQ(world->nation, 3);
    EXPECT_FLOAT_EQ(world->screenshotGamma, 0.7f);
    // The getter hands out the member itself and not a copy.
    EXPECT_EQ(world->GetPassabilityGrid(), &world->passability);
}

TEST_F(WorldTest, CreatedEntitiesGoToTheirStorageAndAreAnnounced) {
    int counted = 0;
    WorldServices services;
    services.countWorldEntity = [&] { ++counted; };
    SetWorldServices(services);
    EventRecorder events(world.get());
    TestObject& own = Create(Prototype(10, 0));
    TestObject& active = Create(Prototype(11, prototype_flag::kGlobal, class_code::kActive));
    EXPECT_EQ(own.GetId(), 1u);
    // Each storage numbers its entities from 1, so both are number 1 and only bit 31 tells the ids
    // apart. Find takes the number without that bit.
    EXPECT_EQ(active.GetId(), 0x80000001u);
    EXPECT_EQ(world->entities.Find(1), &own);
    EXPECT_EQ(actives.Find(1), &active);
    EXPECT_EQ(own.GetWorld(), world.get());
    EXPECT_EQ(active.GetWorld(), world.get());
    // Two creations but one call: not every created entity is counted, though both are announced.
    EXPECT_EQ(counted, 1);
    ASSERT_EQ(events.events.size(), 2u);
    EXPECT_EQ(events.events[0].id, kEventEntityCreated);
    // The cast matters, because the address of the Entity part may differ from that of the whole
    // TestObject.
    EXPECT_EQ(events.events[0].object, ToNotifyWord(static_cast<Entity*>(&own)));
}

TEST_F(WorldTest, IndexZeroCreatesTheDefaultPrototype) {
    auto prototype = std::make_unique<TestPrototype>(EntityPrototype::kDefaultPrototypeIndex, 0);
    // Stored under its own index, 3924, which is what index 0 is turned into. An index that has no
    // prototype, such as 55, creates nothing and returns null.
    PrototypesManager::Instance().Store(std::move(prototype));
    Entity* entity = world->CreateEntityFromPrototypeIndex(0);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetPrototype(), PrototypesManager::Instance().GetPrototypeByIndex(3924));
    EXPECT_EQ(world->CreateEntityFromPrototypeIndex(55), nullptr);
}

TEST_F(WorldTest, RemovalTakesOutAnnouncesAndQueues) {
    TestObject& own = Create(Prototype(10, 0));
    own.SetPosition({100.0f, 100.0f, 0.0f}, true);
    // Entering files the entity by its position, so the position is set first. The plain object
    // goes to the quad tree and the robot to the grid of actives.
    own.EnterWorld();
    TestObject& active = Create(Prototype(11, prototype_flag::kGlobal, class_code::kRobot));
    active.SetPosition({100.0f, 100.0f, 0.0f}, true);
    active.EnterWorld();
    ASSERT_EQ(world->quadTree.Root().FindHolding(&own) != nullptr, true);
    EventRecorder worldEvents(world.get());
    EventRecorder ownEvents(&own);

    world->RemoveEntity(own);
    world->RemoveEntity(active);

    // The object's own listeners hear of its destruction at removal, although the object itself is
    // deleted only later.
    EXPECT_EQ(ownEvents.Ids(), std::vector<std::int32_t>{kEventDestroyed});
    EXPECT_EQ(worldEvents.Ids(), (std::vector<std::int32_t>{kEventEntityRemoved, kEventEntityRemoved}));
    EXPECT_TRUE(own.IsDeleted());
    EXPECT_EQ(world->quadTree.Root().FindHolding(&own), nullptr);
    EXPECT_EQ(world->activeGrid.LiveCellCount(), 0u);
    // The queue holds slots counted from 0, while ids count from 1: the entity with id 1 waits as
    // slot 0. Each storage has its own queue.
    EXPECT_EQ(world->entities.GetPendingRemoval(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(actives.GetPendingRemoval(), std::vector<std::uint32_t>{0});
    // Deleted later, by the storage.
    EXPECT_EQ(world->entities.At(0), &own);
}

TEST_F(WorldTest, RemovingTwiceQueuesOnceSoNoPlaceIsHandedOutTwice) {
    TestPrototype& prototype = Prototype(11, prototype_flag::kGlobal, class_code::kRobot);
    TestObject& first = Create(prototype);
    first.EnterWorld();
    EventRecorder worldEvents(world.get());
    world->RemoveEntity(first);
    // If the slot were queued twice, the purge would free it twice, and the two robots created
    // next would get the same id and the same place. The second call must also stay silent, so
    // only one event is recorded.
    world->RemoveEntity(first);
    EXPECT_EQ(worldEvents.Ids(), std::vector<std::int32_t>{kEventEntityRemoved});
    actives.PurgeRemoved(0);
    TestObject& second = Create(prototype);
    TestObject& third = Create(prototype);
    EXPECT_NE(second.GetId(), third.GetId());
    EXPECT_EQ(actives.Find(second.GetId()), &second);
    EXPECT_EQ(actives.Find(third.GetId()), &third);
}

TEST_F(WorldTest, InteractiveRobotsAreKeptApart) {
    TestObject& pilotable =
        Create(Prototype(12, prototype_flag::kGlobal | prototype_flag::kPilotable, class_code::kRobot));
    TestObject& plain = Create(Prototype(13, prototype_flag::kGlobal, class_code::kRobot));
    pilotable.EnterWorld();
    plain.EnterWorld();
    // Entering sorts by the prototype: only the robot with kPilotable is put in this set. Neither
    // robot goes to listedRobots.
    EXPECT_EQ(world->interactiveRobots, std::set<Entity*>{&pilotable});
    EXPECT_TRUE(world->listedRobots.empty());
    pilotable.LeaveWorld();
    EXPECT_TRUE(world->interactiveRobots.empty());
}

TEST_F(WorldTest, APlaceTheIndexCannotTakeIsRefused) {
    TestObject& own = Create(Prototype(10, 0, class_code::kObject, 1000.0f));
    ASSERT_TRUE(own.SetPosition({0.0f, 100.0f, 0.0f}, true));
    ASSERT_TRUE(world->AddToSpatialIndex(own));
    // The box would reach past the world's edge: the object stays put.
    EXPECT_FALSE(own.SetPosition({65100.0f, 100.0f, 0.0f}, false));
    EXPECT_FLOAT_EQ(own.GetStoredPosition().x, 0.0f);
    std::vector<Object*> found;
    world->quadTree.QueryRect({-1.0f, 99.0f, 0.0f}, {1.0f, 101.0f, 0.0f}, found);
    EXPECT_EQ(found, std::vector<Object*>{&own});

    TestObject& active = Create(Prototype(11, prototype_flag::kGlobal, class_code::kRobot));
    ASSERT_TRUE(active.SetPosition({0.0f, 0.0f, 0.0f}, true));
    ASSERT_TRUE(world->AddToSpatialIndex(active));
    // Left of the grid's origin.
    TestObject& outside = Create(Prototype(14, prototype_flag::kGlobal, class_code::kRobot));
    // The grid starts at -65400, so this is one unit outside it.
    outside.PlaceAt(-65401.0f, 0.0f);
    EXPECT_FALSE(world->AddToSpatialIndex(outside));
}

TEST_F(WorldTest, VariablesAreStoredAndTheirReadersTold) {
    std::vector<std::uint32_t> refreshed;
    std::vector<std::uint32_t> invalidated;
    WorldServices services;
    services.refreshDialogTexts = [&](std::uint32_t id) { refreshed.push_back(id); };
    services.invalidateWorldVariable = [&](std::uint32_t id) { invalidated.push_back(id); };
    SetWorldServices(services);
    // Both callbacks are told at each store, also when the value is 0, and they receive the
    // variable's id, not its value.
    world->SetVariable(77, 5);
    EXPECT_EQ(world->variables.Get(77), 5);
    world->SetVariable(77, 0);
    EXPECT_EQ(world->variables.Get(77), 0);
    EXPECT_EQ(refreshed, (std::vector<std::uint32_t>{77, 77}));
    EXPECT_EQ(invalidated, refreshed);
    // The group mask is applied, not stored, and tells nobody.
    world->SetVariable(vars::object_group_show, 3);
    EXPECT_EQ(world->variables.Get(vars::object_group_show), 0);
    EXPECT_EQ(refreshed.size(), 2u);
}

TEST_F(WorldTest, TheGroupMaskShowsAndHidesGroupedObjects) {
    TestPrototype& ungrouped = Prototype(20, 0);
    TestPrototype& groupTwo = Prototype(21, 0);
    groupTwo.MutableVars().Set(vars::object_group, 2);
    TestPrototype& effectGroupThirtyFour = Prototype(22, 0, class_code::kEffect);
    effectGroupThirtyFour.MutableVars().Set(vars::object_group, 34); // bit 34 & 31 = 2
    TestObject& plain = Create(ungrouped);
    TestObject& grouped = Create(groupTwo);
    TestObject& effect = Create(effectGroupThirtyFour);
    TestObject& ownGroup = Create(ungrouped);
    // The group can also be set on the object itself. This one shares its prototype with plain, so
    // its own value, 5, is the only difference between them.
    ownGroup.MutableOwnVars().Set(vars::object_group, 5);
    for (TestObject* object : {&plain, &grouped, &effect, &ownGroup}) {
        // Listed by hand, since none of these objects enters the world and the mask is applied to
        // this list.
        world->groupedObjects.push_back(object);
    }
    std::vector<Object*> freed;
    WorldServices services;
    services.freeParticleSystem = [&](Object& object) { freed.push_back(&object); };
    SetWorldServices(services);
    // Reading the flag also resets it, and it is shared by all worlds. Taking it here discards
    // changes made before the first mask.
    World::TakeStaticSceneryChanged();

    // An object in a group is shown only if the mask has the bit for that group, so 0 hides every
    // group. An object without a group stays visible. Hiding the effect also frees its particle
    // system.
    EXPECT_TRUE(world->ApplyObjectGroupMask(0));
    EXPECT_EQ(plain.GetRenderEntity().visible, 1);
    EXPECT_EQ(grouped.GetRenderEntity().visible, 0);
    EXPECT_EQ(effect.GetRenderEntity().visible, 0);
    EXPECT_EQ(ownGroup.GetRenderEntity().visible, 0);
    EXPECT_EQ(freed, std::vector<Object*>{&effect});
    EXPECT_TRUE(World::TakeStaticSceneryChanged());

    // The same mask again changes nothing.
    world->ApplyObjectGroupMask(0);
    EXPECT_FALSE(World::TakeStaticSceneryChanged());
    EXPECT_EQ(freed.size(), 1u);

    // Bit 2 shows group 2 and the effect, which runs a tick at once.
    world->ApplyObjectGroupMask(1u << 2);
    EXPECT_EQ(grouped.GetRenderEntity().visible, 1);
    EXPECT_EQ(effect.GetRenderEntity().visible, 1);
    EXPECT_EQ(effect.ticks, 1);
    EXPECT_EQ(ownGroup.GetRenderEntity().visible, 0);
    EXPECT_TRUE(World::TakeStaticSceneryChanged());
}

TEST_F(WorldTest, TheActiveEntitiesDieWithTheWorld) {
    TestObject& active = Create(Prototype(11, prototype_flag::kGlobal, class_code::kRobot));
    active.EnterWorld();
    EventRecorder worldEvents(world.get());
    // The world removes its active entities while its listeners are still attached, so the removal
    // is announced before the world's own end. The storage outlives the world, so these entities
    // must be deleted from it at once and not just queued.
    world.reset();
    EXPECT_EQ(worldEvents.GetSubject(), nullptr);
    EXPECT_EQ(worldEvents.Ids(), (std::vector<std::int32_t>{kEventEntityRemoved, kEventDestroyed}));
    EXPECT_EQ(actives.Size(), 0u);
}

} // namespace

namespace {

TEST_F(WorldTest, APointInAnEnabledZoneOfTheWorldIsInAZone) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<Zones><Zone Type="None" X1="0" Y1="0" X2="100" Y2="100"/>
        <Zone Type="Influence" X1="200" Y1="0" X2="300" Y2="100"/>
        <Zone Type="None" Enable="0" X1="400" Y1="0" X2="500" Y2="100"/></Zones>)"),
              tinyxml2::XML_SUCCESS);
    world->zones.Load(document.FirstChildElement("Zones"));
    // The zone's type makes no difference, but a disabled zone does not count. The upper edge is
    // outside: with X2 at 100, a point at x 100 is in no zone, while y 99.5 is still inside a zone
    // that ends at 100.
    const std::pair<engine::Vec3, bool> cases[] = {{{50.0f, 50.0f, 0.0f}, true},
                                                   {{250.0f, 99.5f, 0.0f}, true},
                                                   {{450.0f, 50.0f, 0.0f}, false},
                                                   {{150.0f, 50.0f, 0.0f}, false},
                                                   {{100.0f, 50.0f, 0.0f}, false}};
    for (const auto& [point, inside] : cases) {
        EXPECT_EQ(world->IsInEnabledZone(point), inside) << point.x << "," << point.y;
    }
}

} // namespace
