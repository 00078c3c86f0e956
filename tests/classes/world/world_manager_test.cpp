/*
 * Tests WorldManager without real worker threads: entity lookups, the choice of entities a step
 * ticks, purging, world loading, and the reading of prototypes and nations. The fixture swaps the
 * load tasks for recorders, so a load goes on only when a test runs the queued task or completion
 * by hand. Entities get into the manager's storage either directly or through a loaded world, and
 * Step walks that one storage for both. The entity services are process-wide, so the fixture
 * clears them before and after its tests.
 */
#include "classes/world/world_manager.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/environment.h"
#include "tests/classes/world/world_test_support.h"
#include "tests/support/temp_dir.h"

#include "engine/platform/file_utils.h"
#include "tools/entity_fixtures/entity_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>

namespace {

// A queued world-load job, run when the test says.
struct QueuedJob {
    engine::WorkerTaskPool::TaskKind kind;
    engine::WorkerTaskPool::Task task;
    engine::WorkerTaskPool::Completion completion;
    // Belongs to this job's completion and must be passed to it unchanged.
    void* parameter;
};

class WorldManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager already exists here, built with the fixture's members. With the services
        // empty, the entity_services lookups find nothing until a test calls Init.
        SetEntityServices({});
        WorldLoadTasks tasks;
        // Keeps the job instead of running it, so a test can look at the state between LoadWorld
        // and the end of the load, or end a load after its world has gone.
        tasks.enqueue = [this](auto kind, auto task, auto completion, void* parameter) {
            jobs.push_back({kind, std::move(task), std::move(completion), parameter});
        };
        tasks.loadAsync = [this](const std::string& name, World& world) { loaded.emplace_back(&world, name); };
        tasks.finishLoad = [this](World& world) { finished.push_back(&world); };
        manager->SetLoadTasks(tasks);
    }
    void TearDown() override {
        // Done here rather than left to the destructor: the load tasks capture the fixture, and
        // the entities point at its prototypes, so the manager goes while all of these still
        // exist.
        manager.reset();
        SetEntityServices({});
    }

    // Ids count up from 1 in each test. A list never moves its elements, so the reference, and the
    // pointers entities hold to it, survive later additions.
    TestPrototype& Prototype(std::uint32_t type, std::uint32_t flags = prototype_flag::kGlobal) {
        prototypes.emplace_back(static_cast<std::int32_t>(prototypes.size() + 1), flags, type);
        return prototypes.back();
    }
    // An active entity in the manager's storage.
    TestObject& AddActive(std::uint32_t type, std::uint32_t flags = prototype_flag::kGlobal) {
        auto object = std::make_unique<TestObject>(type);
        // The storage takes ownership in Add, so the plain pointer has to be taken before the
        // move. World::CreateEntity is bypassed, which lets a test have active entities with no
        // world loaded.
        TestObject* raw = object.get();
        raw->SetPrototype(&Prototype(type, flags));
        raw->SetId(manager->entities.Add(std::move(object)) | World::kActiveIdBit);
        return *raw;
    }
    // The world is current as soon as LoadWorld returns. Its load job stays in jobs and is not
    // run.
    World& LoadedWorld(std::int32_t id = 3) {
        manager->LoadWorld({"Isle", id});
        return *manager->GetCurrentWorld();
    }

    std::list<TestPrototype> prototypes;
    std::unique_ptr<WorldManager> manager = std::make_unique<WorldManager>();
    std::vector<QueuedJob> jobs;
    std::vector<std::pair<World*, std::string>> loaded;
    std::vector<World*> finished;
};

TEST_F(WorldManagerTest, IsTheCurrentOneWithItsDefaults) {
    EXPECT_EQ(WorldManager::Current(), manager.get());
    // The order is relied on: StepLetsTheEnvironmentsActFirst takes the sky box from index 1.
    ASSERT_EQ(manager->environments.size(), 2u);
    EXPECT_EQ(manager->environments[0]->GetType(), Environment::kNight);
    EXPECT_EQ(manager->environments[1]->GetType(), Environment::kSkyBox);
    EXPECT_EQ(manager->rules.attachRadius, 100);
    EXPECT_FLOAT_EQ(manager->cameraRangeMax, 3000.0f);
    EXPECT_EQ(manager->prototypes, &PrototypesManager::Instance());
    manager.reset();
    EXPECT_EQ(WorldManager::Current(), nullptr);
}

TEST_F(WorldManagerTest, IdLookupsIgnoreBit31AndRefuseWhatIsGone) {
    TestObject& first = AddActive(class_code::kRobot);
    TestObject& removed = AddActive(class_code::kRobot);
    // Only the flag is set and the entity keeps its slot, so it is the flag that makes the lookup
    // of id 2 fail.
    removed.AddFlags(entity_flag::kDeleted);
    struct Case {
        const char* what;
        std::int32_t id;
        Entity* expected;
    };
    // Ids count from 1, so the two entities answer to 1 and 2, and 3 is the first id past them.
    // Bit 31 is dropped before the lookup: 0x80000001 becomes 1 and finds the first entity, while
    // 0x80000000 becomes 0, which names nothing.
    const Case cases[] = {
        {"index 1 with bit 31", static_cast<std::int32_t>(0x80000001u), &first},
        {"index 1 without bit 31", 1, &first},
        {"index 0", static_cast<std::int32_t>(0x80000000u), nullptr},
        {"id 0", 0, nullptr},
        {"one above the slots", 3, nullptr},
        {"a removed entity", 2, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager->GetEntityById(c.id), c.expected) << c.what;
    }
    EXPECT_EQ(manager->GetPrototypeByIndex(0), nullptr);
    EXPECT_EQ(manager->GetPrototypeByIndex(10000), nullptr);
}

TEST_F(WorldManagerTest, ServerIdLookupsCheckTheEntitysOwnServerId) {
    TestObject& robot = AddActive(class_code::kRobot);
    robot.SetServerId(500);
    // A lookup needs an entry for the id and an entity that still carries the same id itself. The
    // entry for 500 is left alone below while the robot's own id and its deleted flag change.
    manager->SetEntityNetworkId(500, &robot);
    EXPECT_EQ(manager->GetEntityByNetworkId(500), &robot);
    EXPECT_EQ(manager->GetEntityByNetworkId(501), nullptr);
    // The entity's server id changed: the old entry no longer names it.
    robot.SetServerId(600);
    EXPECT_EQ(manager->GetEntityByNetworkId(500), nullptr);
    robot.SetServerId(500);
    robot.AddFlags(entity_flag::kDeleted);
    EXPECT_EQ(manager->GetEntityByNetworkId(500), nullptr);
    robot.ClearFlags(entity_flag::kDeleted);
    // Forgetting works on both sides: the entry goes and the robot's own id returns to -1, meaning
    // none. The deleted flag was cleared first, so the null result below can't be due to it.
    manager->ForgetEntityNetworkId(500);
    EXPECT_EQ(robot.GetServerId(), -1);
    EXPECT_EQ(manager->GetEntityByNetworkId(500), nullptr);
    EXPECT_TRUE(manager->serverIds.empty());
}

TEST_F(WorldManagerTest, InitInstallsTheEntityLookups) {
    TestObject& robot = AddActive(class_code::kRobot);
    robot.SetServerId(9);
    manager->SetEntityNetworkId(9, &robot);
    EXPECT_EQ(entity_services::GetEntityById(robot.GetId()), nullptr);
    manager->Init();
    EXPECT_EQ(entity_services::GetEntityById(robot.GetId()), &robot);
    EXPECT_EQ(entity_services::GetEntityByNetworkId(9), &robot);
    entity_services::ForgetEntityNetworkId(9);
    EXPECT_EQ(robot.GetServerId(), -1);
    World& world = LoadedWorld();
    EXPECT_EQ(entity_services::GetFirstWorld(), &world);
    // Release drops the world and also empties the storage, including the robot that was added
    // without a world.
    manager->Release();
    EXPECT_EQ(entity_services::GetFirstWorld(), nullptr);
    EXPECT_EQ(manager->entities.Size(), 0u);
}

TEST_F(WorldManagerTest, StepTicksExactlyTheStepClasses) {
    struct Case {
        std::uint32_t type;
        std::uint32_t flags;
        bool ticked;
    };
    // The flags column goes to the prototype. kActive is listed twice because its class alone does
    // not decide: it ticks with 0x101 and not with 1. The last code shares its leading digits with
    // the one EntityKindTest accepts as a robot, yet it is not ticked.
    const Case cases[] = {
        {class_code::kPerson, 1, true},     {class_code::kRobot, 1, true},     {class_code::kGroup, 1, true},
        {class_code::kEffect, 1, true},     {class_code::kLight, 1, true},     {class_code::kEmitter, 1, true},
        {class_code::kActive, 0x101, true}, {class_code::kActive, 1, false},   {class_code::kHero, 1, false},
        {class_code::kItem, 1, false},      {class_code::kLocation, 1, false}, {0x21112001u, 1, false},
    };
    std::vector<TestObject*> objects;
    for (const Case& c : cases) {
        objects.push_back(&AddActive(c.type, c.flags));
    }
    manager->Step();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->ticks, cases[i].ticked ? 1 : 0) << std::hex << cases[i].type;
    }
    EXPECT_EQ(manager->steps, 1u);
}

TEST_F(WorldManagerTest, StepSkipsRemovedEntitiesAndWhatItsTicksCreate) {
    TestObject& removed = AddActive(class_code::kRobot);
    removed.AddFlags(entity_flag::kDeleted);
    TestObject& spawner = AddActive(class_code::kRobot);
    TestObject* spawned = nullptr;
    // Adds to the storage while Step is walking it. The new robot must wait for the next step, so
    // it has 0 ticks after the first and 1 after the second. The null check keeps the second step
    // from spawning another.
    spawner.onTick = [&](TestObject&) {
        if (spawned == nullptr) {
            spawned = &AddActive(class_code::kRobot);
        }
    };
    manager->Step();
    EXPECT_EQ(removed.ticks, 0);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->ticks, 0);
    manager->Step();
    EXPECT_EQ(spawned->ticks, 1);
}

TEST_F(WorldManagerTest, StepSeesRemovalsReusedPlacesAndTickingChanges) {
    World& world = LoadedWorld();
    // Created through the world, since these entities are later removed through it and their
    // places are reused.
    auto create = [&](std::uint32_t type) { return static_cast<TestObject*>(world.CreateEntity(Prototype(type), 0)); };
    // The entity in one place, which is removed, purged and reused in turn.
    TestObject* occupant = create(class_code::kRobot);
    const std::uint32_t placeId = occupant->GetId();
    TestPrototype& activePrototype = Prototype(class_code::kActive);
    TestObject& active = static_cast<TestObject&>(*world.CreateEntity(activePrototype, 0));
    TestObject& flagged = AddActive(class_code::kPerson);
    // Removal only queues the entity. PurgeRemoved(0) then deletes it without waiting for the
    // hundred that Step waits for, and the next creation gets the freed place. The old pointer is
    // dead after the purge, so occupant has to be set again. When the occupant was already removed
    // by an earlier case, the second removal adds nothing to the queue.
    auto reuse = [&](std::uint32_t type) {
        world.RemoveEntity(*occupant);
        manager->entities.PurgeRemoved(0);
        occupant = create(type);
        // A failed ASSERT leaves only this lambda, not the test.
        ASSERT_EQ(occupant->GetId(), placeId);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool occupantTicks, activeTicks, flaggedTicks;
    };
    // The cases build on each other and must stay in this order. Each changes one thing that
    // decides ticking: the entity in a place, its class, its prototype's flags or its own deleted
    // flag. Step has to notice each change, so nothing it remembers about a place may outlive it.
    const Case cases[] = {
        {"as created", [] {}, true, false, true},
        {"the robot removed", [&] { world.RemoveEntity(*occupant); }, false, false, true},
        {"an item in its place", [&] { reuse(class_code::kItem); }, false, false, true},
        {"a person in the item's place", [&] { reuse(class_code::kPerson); }, true, false, true},
        {"the active's prototype lets it tick",
         [&] { activePrototype.SetFlags(activePrototype.GetFlags() | prototype_flag::kPlainWhileFree); }, true, true,
         true},
        {"the person flagged deleted", [&] { flagged.AddFlags(entity_flag::kDeleted); }, true, true, false},
        {"the flag cleared", [&] { flagged.ClearFlags(entity_flag::kDeleted); }, true, true, true},
    };
    for (const Case& c : cases) {
        c.change();
        // Read after the change, because reuse may have put another object in the place, whose
        // count has nothing to do with the former one's.
        const int occupantBefore = occupant->ticks;
        const int activeBefore = active.ticks;
        const int flaggedBefore = flagged.ticks;
        manager->Step();
        EXPECT_EQ(occupant->ticks - occupantBefore, c.occupantTicks ? 1 : 0) << c.what;
        EXPECT_EQ(active.ticks - activeBefore, c.activeTicks ? 1 : 0) << c.what;
        EXPECT_EQ(flagged.ticks - flaggedBefore, c.flaggedTicks ? 1 : 0) << c.what;
    }
}

TEST_F(WorldManagerTest, StepSeesWhatAnEarlierTickRemovesFarAhead) {
    // Far more entities than the step looks ahead: what it learnt of a place
    // before a tick must not stand after it.
    constexpr int kEntities = 100;
    std::vector<TestObject*> entities;
    for (int i = 0; i < kEntities; ++i) {
        entities.push_back(&AddActive(i % 3 == 0 ? class_code::kItem : class_code::kRobot));
    }
    // Robot 1 flags 2, 4 and so on up to 98 during its own tick, before any of them has had its
    // turn.
    entities[1]->onTick = [&](TestObject&) {
        for (int i = 2; i < kEntities; i += 2) {
            entities[static_cast<std::size_t>(i)]->AddFlags(entity_flag::kDeleted);
        }
    };
    manager->Step();
    for (int i = 0; i < kEntities; ++i) {
        // Multiples of 3 are items and don't tick. Of the robots, 4 is flagged before its turn and
        // gets no tick, while 5 is odd and ticks.
        const bool ticks = i % 3 != 0 && (i < 2 || i % 2 != 0);
        EXPECT_EQ(entities[static_cast<std::size_t>(i)]->ticks, ticks ? 1 : 0) << i;
    }
}

TEST_F(WorldManagerTest, StepPurgesRemovedEntitiesInBatchesOfAHundred) {
    World& world = LoadedWorld();
    TestPrototype& robot = Prototype(class_code::kRobot);
    std::vector<Entity*> created;
    for (int i = 0; i < 100; ++i) {
        created.push_back(world.CreateEntity(robot, 0));
    }
    // One short of a batch: the step leaves all 99 in the queue and slot 0 still holds its entity.
    // The hundredth removal makes the next step delete the lot.
    for (int i = 0; i < 99; ++i) {
        world.RemoveEntity(*created[static_cast<std::size_t>(i)]);
    }
    manager->Step();
    EXPECT_EQ(manager->entities.GetPendingRemoval().size(), 99u);
    EXPECT_NE(manager->entities.At(0), nullptr);
    world.RemoveEntity(*created[99]);
    manager->Step();
    EXPECT_TRUE(manager->entities.GetPendingRemoval().empty());
    EXPECT_EQ(manager->entities.At(0), nullptr);
    // Purged slots stay in the storage as free places, to be handed out again.
    EXPECT_EQ(manager->entities.GetFreeIndices().size(), 100u);
}

TEST_F(WorldManagerTest, StepLetsTheEnvironmentsActFirst) {
    std::vector<std::pair<bool, std::int32_t>> skyBoxes;
    EntityServices services;
    services.setSkyBox = [&](bool on, std::int32_t entry) { skyBoxes.emplace_back(on, entry); };
    SetEntityServices(services);
    auto& sky = static_cast<SkyBoxEnvironment&>(*manager->environments[1]);
    // The first step uses up the pending change and reports entry 4 once. The second step finds
    // nothing pending, so two steps give a single call.
    sky.skyBox = 4;
    sky.pending = 1;
    manager->Step();
    manager->Step();
    EXPECT_EQ(skyBoxes, (std::vector<std::pair<bool, std::int32_t>>{{true, 4}}));
}

TEST_F(WorldManagerTest, LoadWorldQueuesAFileTaskAndAnnouncesTheWorld) {
    // Attached before LoadWorld, as the new world is announced during that call.
    EventRecorder events(manager.get());
    EXPECT_TRUE(manager->LoadWorld({"Isle", 12}));
    World* world = manager->GetCurrentWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->worldId, 12);
    EXPECT_EQ(manager->worlds.front().name, "Isle");
    EXPECT_TRUE(world->loading);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].id, WorldManager::kEventNewWorld);
    // The event carries the address of the world's entity storage, not of the world itself.
    EXPECT_EQ(events.events[0].object, ToNotifyWord(&world->entities));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].kind, engine::WorkerTaskPool::TaskKind::FILE_IO);
    // The task does the reading and the completion the finishing, so finished stays empty until
    // the completion is run with its parameter.
    jobs[0].task();
    EXPECT_EQ(loaded, (std::vector<std::pair<World*, std::string>>{{world, "Isle"}}));
    jobs[0].completion(jobs[0].parameter);
    EXPECT_EQ(finished, std::vector<World*>{world});
}

TEST_F(WorldManagerTest, ALoadThatEndsAfterItsWorldWentFinishesNothing) {
    TestObject& robot = AddActive(class_code::kRobot);
    robot.SetServerId(4);
    manager->SetEntityNetworkId(4, &robot);
    manager->LoadWorld({"Isle", 1});
    // Loading a second world replaces the first. The server ids are forgotten with it, even that
    // of a robot which belonged to no world.
    manager->LoadWorld({"Dunes", 2});
    EXPECT_EQ(manager->worlds.size(), 1u);
    EXPECT_EQ(manager->worlds.front().name, "Dunes");
    EXPECT_TRUE(manager->serverIds.empty());
    ASSERT_EQ(jobs.size(), 2u);
    // Isle's completion arrives when only Dunes is left. It has to find out that its world is gone
    // and must not call finishLoad, which would otherwise be given a destroyed world.
    jobs[0].completion(jobs[0].parameter);
    EXPECT_TRUE(finished.empty());
    manager->UnloadWorld();
    EXPECT_EQ(manager->GetCurrentWorld(), nullptr);
}

TEST_F(WorldManagerTest, LoadPrototypesLooksUpTheRulesPrototypes) {
    testing_support::TempDir dir;
    // The rules find these prototypes by name and keep their ids, here 40 and 41. A rule whose
    // name is not in the table keeps 0, as heroMoney1Index does.
    std::vector<entity_fixtures::PrototypeSpec> specs(2);
    specs[0].id = 40;
    specs[0].name = "nextcircle";
    specs[1].id = 41;
    specs[1].name = "Ex_HeroSkillEngineering";
    const std::string path = dir.file("EntityPrototypes.bin");
    ASSERT_TRUE(entity_fixtures::WriteFileBytes(path, entity_fixtures::PrototypeTableFile(specs, true)));
    EXPECT_TRUE(manager->LoadPrototypes(path).Ok());
    EXPECT_EQ(manager->rules.nextCircleIndex, 40);
    EXPECT_EQ(manager->rules.heroSkillEngineeringIndex, 41);
    EXPECT_EQ(manager->rules.heroMoney1Index, 0);
    EXPECT_EQ(manager->LoadPrototypes(dir.file("missing.bin")).status, PrototypeTableResult::Status::Unreadable);
    // The table sits in a process-wide instance, which the manager empties when it goes, so the
    // prototypes don't leak into the next test.
    manager.reset();
    EXPECT_EQ(PrototypesManager::Instance().GetPrototypeByIndex(40), nullptr);
}

TEST_F(WorldManagerTest, NationsAreReadOnceFromTheirListAndRetriedWhileMissing) {
    testing_support::TempDir dir;
    // Makes the relative path worlds/Nations.xml resolve inside the temporary folder.
    engine::FileUtils::getInstance()->setSearchPaths({dir.path()});
    manager->LoadNations();
    EXPECT_EQ(manager->NationCount(), 0u);
    dir.write("worlds/Nations.xml", "<NationList><Nation Id=\"1\" Name=\"A\"/><Nation Id=\"2\"/></NationList>");
    manager->LoadNations();
    // The list has been read by now, so this new content must be ignored: the count stays 2 and
    // the first name stays A. The earlier call, which found no file, did not count as a reading.
    dir.write("worlds/Nations.xml", "<NationList><Nation Id=\"7\" Name=\"B\"/></NationList>");
    manager->LoadNations();
    ASSERT_EQ(manager->NationCount(), 2u);
    EXPECT_EQ(manager->nations.GetNation(0)->name, "A");
    // GetNation takes a position, not an id: position 1 holds the nation with id 2.
    EXPECT_EQ(manager->nations.GetNation(1)->id, 2);
    // Drops the search path together with the shared instance, since the folder is deleted at the
    // end of the test.
    engine::FileUtils::destroyInstance();
}

TEST(MakeWorldPathTest, PutsTheWorldsFolderFirst) {
    EXPECT_EQ(MakeWorldPath("Isle", "World.xml"), "worlds/Isle/World.xml");
    // Without a world name the folder level is left out, which gives the path of files common to
    // all worlds.
    EXPECT_EQ(MakeWorldPath(nullptr, "Nations.xml"), "worlds/Nations.xml");
}

TEST(EntityKindTest, ServerKindsNeedAServerId) {
    TestObject item(0x21140003u);
    TestObject robot(0x21112abcu);
    TestObject hero(class_code::kHero);
    EXPECT_TRUE(IsItem(&item));
    EXPECT_FALSE(IsServerItem(&item));
    // -1 stands for no server id, so setting it is the same as never having set one.
    item.SetServerId(-1);
    EXPECT_FALSE(IsServerItem(&item));
    item.SetServerId(5);
    EXPECT_TRUE(IsServerItem(&item));
    robot.SetServerId(6);
    // The hero has a server id too, so only its class keeps it from being a server robot.
    hero.SetServerId(7);
    EXPECT_TRUE(IsServerRobot(&robot));
    EXPECT_FALSE(IsServerRobot(&hero));
    EXPECT_FALSE(IsServerRobot(nullptr));
    TestObject location(0x21150001u);
    EXPECT_TRUE(IsLocation(&location));
    EXPECT_FALSE(IsLocation(&item));
}

} // namespace
