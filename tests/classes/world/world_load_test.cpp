/*
 * Checks a world load that runs in two halves: a task that reads the files on a worker thread, and
 * a completion that publishes the results on the main thread. The fixture catches both halves
 * instead of letting them run, so a test can inspect the world between them, unload it or destroy
 * its manager. What leaves the world, such as the entity count or a damage report, arrives through
 * service callbacks that append to vectors of the fixture. Later tests poll the prototypes a
 * loaded world still waits for and resolve overridden file names from a second thread. The order
 * of calls is fixed: write the world, queue the load, run the task, then complete it.
 */
#include "classes/common/world_services.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A prototype whose models and textures are ready when the test says so.
class PendingPrototype : public ObjectPrototype {
public:
    explicit PendingPrototype(std::int32_t id) { SetId(id); }
    // Records each shader index before answering, so a test can tell how often a poll reached this
    // prototype and with which shader. The answer ignores the index: one flag releases every
    // shader at once.
    bool IsReady(std::int32_t shaderIndex) override {
        asked.push_back(shaderIndex);
        return ready;
    }

    bool ready = false;
    std::vector<std::int32_t> asked;
};

// The arguments of one enqueue call, kept so that the test decides when, and on which thread, each
// half runs.
struct QueuedLoad {
    engine::WorkerTaskPool::TaskKind kind;
    engine::WorkerTaskPool::Task task;
    engine::WorkerTaskPool::Completion completion;
    void* parameter;
};

// Generated world folders under "worlds/" of a search path of the test's
// own, the sample prototype table, and a world manager whose load task the
// test runs: the task on a thread of its own, the completion on this one.
class WorldLoadTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        SetEntityServices({});
        // The search path has to be set before LoadPrototypes below, which gets a path relative to
        // it.
        engine::FileUtils::getInstance()->setSearchPaths({temp.path()});
        ASSERT_TRUE(entity_fixtures::WriteFileBytes(
            temp.file("worlds/EntityPrototypes.bin"),
            entity_fixtures::PrototypeTableFile(entity_fixtures::SamplePrototypes(), true)));
        manager = std::make_unique<WorldManager>();
        ASSERT_TRUE(manager->LoadPrototypes("worlds/EntityPrototypes.bin").Ok());
        WorldLoadTasks tasks;
        // Only stores the load. Nothing runs until a test calls runQueuedTask and complete, which
        // is what makes the state between the two observable.
        tasks.enqueue = [this](auto kind, auto task, auto completion, void* parameter) {
            queued.push_back({kind, std::move(task), std::move(completion), parameter});
        };
        manager->SetLoadTasks(tasks);
        WorldServices services;
        services.setWorldEntityCount = [this](std::int32_t count) { publishedCounts.push_back(count); };
        services.openChatHistory = [this](const std::string& name) { chatHistories.push_back(name); };
        services.reportDamagedEntityFile = [this](const std::string& path, const EntityFileResult& result) {
            damaged.push_back(path);
            damagedCodes.push_back(result.classCode);
        };
        SetWorldServices(services);
    }
    void TearDown() override {
        // The manager goes first, while the services it was used with are still installed. Those
        // callbacks capture the fixture, so they are then replaced by empty ones before it is
        // destroyed. A test may already have reset the manager; a second reset does nothing.
        manager.reset();
        SetWorldServices({});
        PublishWorldFileOverrides(nullptr);
        SetEntityServices({});
        // Drops the instance with its search path, so the next test does not look into this test's
        // folder.
        engine::FileUtils::destroyInstance();
    }

    void writeWorld(const world_fixtures::WorldOptions& options) {
        ASSERT_TRUE(world_fixtures::WriteWorld(temp.file("worlds/" + options.name), options));
    }

    // Queues the load and runs its task on another thread.
    World& loadUntilCompletion(const std::string& name, const WorldLoadSettings& settings = {}) {
        manager->LoadWorld({name, 7, settings});
        runQueuedTask();
        return *manager->GetCurrentWorld();
    }
    // Works on the newest entry, so a load must have been queued. The thread gets a copy of the
    // task, which leaves the entry intact for complete(). Joining before the return means the test
    // can read what the task wrote without a race.
    void runQueuedTask() {
        std::thread worker([task = queued.back().task] { task(); });
        worker.join();
    }
    // Runs the newest completion on the calling thread, so it belongs after runQueuedTask. The
    // entry is not removed: calling this twice without a new load would run the same completion
    // again.
    void complete() { queued.back().completion(queued.back().parameter); }

    World& load(const std::string& name, const WorldLoadSettings& settings = {}) {
        World& world = loadUntilCompletion(name, settings);
        complete();
        return world;
    }

    // Hands the prototype to the manager of prototypes and returns a reference for the test to
    // steer it with. The reference is taken before the move, since the unique_ptr is empty
    // afterwards.
    PendingPrototype& pending(std::int32_t id) {
        auto prototype = std::make_unique<PendingPrototype>(id);
        PendingPrototype& stored = *prototype;
        PrototypesManager::Instance().Store(std::move(prototype));
        return stored;
    }

    // Lists the ids in the map's own iteration order. The expected lists in the tests are written
    // in ascending order to match.
    static std::vector<std::int32_t> keys(const World& world) {
        std::vector<std::int32_t> ids;
        for (const auto& [id, shaders] : world.pendingResources)
            ids.push_back(id);
        return ids;
    }

    // Held by pointer so that a test can destroy it before a completion has run.
    std::unique_ptr<WorldManager> manager;
    // Grows by one entry per load and is never emptied; the helpers use the last entry.
    std::vector<QueuedLoad> queued;
    std::vector<std::int32_t> publishedCounts;
    std::vector<std::string> chatHistories;
    std::vector<std::string> damaged;
    // Filled together with damaged, so the same index in both describes one report.
    std::vector<std::uint32_t> damagedCodes;
};

TEST_F(WorldLoadTest, TheTaskReadsEveryFileOnTheFileWorkerAndTheCompletionFinishesOnTheMainThread) {
    writeWorld({});
    WorldLoadSettings settings;
    settings.heroServerId = 55;
    World& world = loadUntilCompletion("Sample", settings);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, engine::WorkerTaskPool::TaskKind::FILE_IO);
    EXPECT_EQ(queued[0].parameter, &world);
    // The task has run; nothing is handed over before the completion.
    EXPECT_TRUE(world.loading);
    EXPECT_TRUE(publishedCounts.empty());
    EXPECT_TRUE(chatHistories.empty());
    EXPECT_EQ(GetWorldFileOverrides(), nullptr);

    EXPECT_EQ(world.worldName, "Sample");
    EXPECT_TRUE(world.terrain.enabled);
    EXPECT_EQ(world.terrain.sizeX, world_fixtures::kSampleSide);
    EXPECT_NE(world.terrain.GetGridVertexData(), nullptr) << "the mesh data is built on the worker";
    EXPECT_EQ(world.passability.columns, 40);
    // The active grid files on the grid just read.
    EXPECT_NE(world.activeGrid.GetCell(-3900.0f, -3900.0f), nullptr);
    ASSERT_EQ(world.entities.Size(), 3u);
    // The ids run from 1 without a gap, and each entity already points back to its world before
    // the completion.
    for (std::uint32_t id = 1; id <= 3; ++id) {
        ASSERT_NE(world.entities.Find(id), nullptr) << id;
        EXPECT_EQ(world.entities.Find(id)->GetId(), id);
        EXPECT_EQ(world.entities.Find(id)->GetWorld(), &world);
    }
    EXPECT_EQ(world.groupedObjects.size(), 3u);
    EXPECT_EQ(world.shadowPassives.size(), 2u) << "the shadowless object casts none";

    complete();
    EXPECT_FALSE(world.loading);
    EXPECT_EQ(publishedCounts, std::vector<std::int32_t>{3});
    // The expected name carries the hero server id 55 set above.
    EXPECT_EQ(chatHistories, std::vector<std::string>{"-55"});
    ASSERT_NE(GetWorldFileOverrides(), nullptr);
    EXPECT_EQ(GetWorldFileOverrides()->at("textures/ground.png"), "textures/sample_ground.png");
    EXPECT_TRUE(damaged.empty());

    manager->UnloadWorld();
    EXPECT_EQ(GetWorldFileOverrides(), nullptr) << "the map is withdrawn before the world goes";
}

TEST_F(WorldLoadTest, GrassStaysOutAtTheLowestQualityTakenWhenTheLoadWasQueued) {
    writeWorld({});
    WorldLoadSettings settings;
    settings.terrain.graphicsQuality = 0;
    World& world = load("Sample", settings);
    // The sample has three entities. Without the grass two remain, their ids are still 1 and 2,
    // and the published count is the reduced one.
    ASSERT_EQ(world.entities.Size(), 2u);
    for (std::uint32_t id = 1; id <= 2; ++id)
        EXPECT_EQ(world.entities.Find(id)->GetPrototype()->GetName().find("grass"), std::string::npos);
    EXPECT_EQ(publishedCounts, std::vector<std::int32_t>{2});
}

TEST_F(WorldLoadTest, MissingOrCompressedFilesLoadAsFarAsTheyGo) {
    // The last three members are the expected results: terrain enabled, number of entities, and
    // whether the passability layer was read.
    struct Case {
        const char* name;
        world_fixtures::WorldOptions options;
        bool terrain;
        std::size_t entities;
        bool layer;
    };
    // Starts from the default options and changes one thing. Each variant has its own name and so
    // its own folder; in a shared one, a file written by an earlier case could stand in for the
    // one left out.
    auto variant = [](const char* name, auto change) {
        world_fixtures::WorldOptions options;
        options.name = name;
        change(options);
        return options;
    };
    const Case cases[] = {
        {"gz", variant("Gz", [](auto& o) { o.compressed = true; }), true, 3, true},
        {"no World.xml", variant("NoXml", [](auto& o) { o.worldXml = false; }), false, 3, true},
        {"no heights", variant("NoHeights", [](auto& o) { o.heights = false; }), true, 3, true},
        {"no Layer.kq", variant("NoLayer", [](auto& o) { o.layer = false; }), true, 3, false},
        {"no entities", variant("NoEntities", [](auto& o) { o.passiveEntities = false; }), true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWorld(c.options);
        World& world = load(c.options.name);
        EXPECT_EQ(world.terrain.enabled, c.terrain);
        EXPECT_EQ(world.entities.Size(), c.entities);
        // Without the layer file the grid must keep the column count of a default-constructed one.
        EXPECT_EQ(world.passability.columns, c.layer ? 40 : PassabilityGrid().columns);
        EXPECT_FALSE(world.loading);
        // The terrain flag also tells whether World.xml was written, because only the case without
        // it expects no terrain. There the nation stays at its default; otherwise the sample's 2
        // is read.
        EXPECT_EQ(world.nation, c.terrain ? 2 : World::kDefaultNation);
        // A file that is absent, even the entity file, does not count as damaged.
        EXPECT_TRUE(damaged.empty());
    }
}

TEST_F(WorldLoadTest, ThePreloadListHoldsTheFixedIdsAnnouncedOnesAndObjectsNearTheStart) {
    writeWorld({});
    constexpr float kFarAway = 200000.0f; // beyond range x distance + margin of the sample
    struct Case {
        const char* name;
        float start;
        std::vector<std::int32_t> announced;
        bool winter, addedLowMap, skipWait;
        std::vector<std::int32_t> expected;
    };
    // Compare the rows with the second one, which holds just the fixed ids. Starting near adds
    // 1011. Announcing 500 in winter adds 500 and 134. The added low map brings 1011 back despite
    // the distance. Skipping the wait leaves the list empty even with a near start, an announced
    // id and winter set.
    const Case cases[] = {
        {"near: every object", 0.0f, {}, false, false, false, {131, 132, 1011, 1644, 3936, 3937}},
        {"far: the fixed ids only", kFarAway, {}, false, false, false, {131, 132, 1644, 3936, 3937}},
        {"announced and winter", kFarAway, {500}, true, false, false, {131, 132, 134, 500, 1644, 3936, 3937}},
        {"added low map: every shadow caster", kFarAway, {}, false, true, false, {131, 132, 1011, 1644, 3936, 3937}},
        {"skip wait: nothing", 0.0f, {500}, true, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldLoadSettings settings;
        settings.startX = settings.startY = c.start;
        settings.announcedResources = c.announced;
        settings.winterSeason = c.winter;
        settings.useAddedLowShadowMap = c.addedLowMap;
        settings.skipWait = c.skipWait;
        // The same world is loaded again for each case, so the exact comparison also shows that no
        // id is left over from the load before.
        World& world = load("Sample", settings);
        EXPECT_EQ(keys(world), c.expected);
    }
}

TEST_F(WorldLoadTest, TheAddedLowMapPreloadsShadowlessObjectsOnlyNearTheStart) {
    writeWorld({});
    WorldLoadSettings settings;
    settings.useAddedLowShadowMap = true;
    settings.startX = settings.startY = 200000.0f;
    World& world = load("Sample", settings);
    // The tree and the grass cast shadows; the shadowless tree is far away.
    ASSERT_EQ(world.pendingResources.count(1011), 1u);
    EXPECT_EQ(world.pendingResources.at(1011), (std::set<std::int32_t>{0}));
}

TEST_F(WorldLoadTest, PollingWaitsUntilEveryPendingPrototypeIsReady) {
    writeWorld({});
    std::vector<PendingPrototype*> fixed;
    // The order matters below: fixed[2] is 1644.
    for (std::int32_t id : {131, 132, 1644, 3936})
        fixed.push_back(&pending(id));
    WorldLoadSettings settings;
    settings.startX = settings.startY = 200000.0f; // no objects: the fixed ids only
    World& world = loadUntilCompletion("Sample", settings);
    EXPECT_FALSE(world.PollPendingResources()) << "still loading";
    complete();
    // A start time other than zero marks a wait in progress; it returns to zero once the list has
    // run empty.
    EXPECT_NE(world.loadStartTime, 0);
    EXPECT_FALSE(world.PollPendingResources());
    // The sample's 3937 has no model: ready at the first poll.
    EXPECT_EQ(keys(world), (std::vector<std::int32_t>{131, 132, 1644, 3936}));
    for (PendingPrototype* prototype : fixed) {
        // One single entry after two polls: the poll made while the world was loading asked no
        // prototype, and the one after the completion asked each of them once, for shader 0.
        EXPECT_EQ(prototype->asked, std::vector<std::int32_t>{0});
        // Three become ready and 1644 does not, so the next poll must drop 131, 132 and 3936 and
        // still return false.
        prototype->ready = prototype->GetId() != 1644;
    }
    EXPECT_FALSE(world.PollPendingResources());
    EXPECT_EQ(keys(world), std::vector<std::int32_t>{1644});
    fixed[2]->ready = true;
    EXPECT_TRUE(world.PollPendingResources());
    EXPECT_EQ(world.loadStartTime, 0) << "the wait is logged once";
    // Polling with nothing left to wait for keeps returning true.
    EXPECT_TRUE(world.PollPendingResources());
}

TEST_F(WorldLoadTest, AnObjectWithItsOwnShaderWaitsUnderThatShader) {
    writeWorld({});
    PendingPrototype& tree = pending(1011);
    World& world = loadUntilCompletion("Sample");
    ASSERT_EQ(world.groupedObjects.size(), 3u);
    Object* own = world.groupedObjects[0];
    // The flag is set between the two halves, because the list of pending shaders is built by the
    // completion and has to see it.
    own->AddFlags(entity_flag::kOwnShader);
    complete();
    ASSERT_EQ(world.pendingResources.count(1011), 1u);
    // Both shaders wait under the one prototype id, so the entry leaves the list only when the
    // prototype is ready for each of them.
    const std::set<std::int32_t> expected{0, own->GetShaderIndex()};
    EXPECT_EQ(world.pendingResources.at(1011), expected);
    tree.ready = true;
    // The result is ignored, since other ids may still be pending; only the removal of 1011
    // matters here.
    world.PollPendingResources();
    EXPECT_EQ(world.pendingResources.count(1011), 0u);
}

TEST_F(WorldLoadTest, ADamagedEntityFileIsReportedByTheCompletionNotTheWorker) {
    world_fixtures::WorldOptions options;
    // Keeps the fixture from writing its own entity file, as the test puts a damaged one at that
    // path.
    options.passiveEntities = false;
    writeWorld(options);
    entity_fixtures::EntitySpec unknown;
    // A class code the loader does not know makes the file count as damaged, and the report must
    // carry this same code.
    unknown.classCode = 0x7F000000u;
    ASSERT_TRUE(entity_fixtures::WriteFileBytes(temp.file("worlds/Sample/PassiveEntities.bin"),
                                                entity_fixtures::EntityFile({unknown})));
    loadUntilCompletion("Sample");
    EXPECT_TRUE(damaged.empty());
    complete();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0], "worlds/Sample/PassiveEntities.bin");
    EXPECT_EQ(damagedCodes[0], 0x7F000000u);
}

TEST_F(WorldLoadTest, AnUnloadWhileTheFilesAreReadFreesTheWorldOnlyWithTheCompletion) {
    writeWorld({});
    // Queues the load without running its task, so the unload below comes before any file has been
    // read.
    manager->LoadWorld({"Sample", 7});
    World* first = manager->GetCurrentWorld();
    manager->entities.Add(std::make_unique<Object>());
    // The world manager's actives go at once; the task still holds the world.
    manager->UnloadWorld();
    EXPECT_EQ(manager->entities.Size(), 0u);
    EXPECT_EQ(manager->GetCurrentWorld(), nullptr);
    // The task runs after the unload and still fills the world, which therefore has to outlive
    // UnloadWorld.
    runQueuedTask();
    complete();
    EXPECT_TRUE(publishedCounts.empty()) << "an unloaded world is not finished";
    EXPECT_EQ(GetWorldFileOverrides(), nullptr);

    // A second load and a manager that goes before the completion runs.
    manager->LoadWorld({"Sample", 8});
    EXPECT_NE(manager->GetCurrentWorld(), first);
    runQueuedTask();
    // The completion now runs without a manager, so it must neither reach for it nor publish
    // anything.
    manager.reset();
    complete();
    EXPECT_TRUE(publishedCounts.empty());
}

// The main thread reads the nation table (markers, labels, teleports) while
// the files are read: the task reads the list into the world, and only the
// completion fills the manager's table, once.
TEST_F(WorldLoadTest, TheNationListIsHandedOverByTheCompletionNotTheWorker) {
    writeWorld({});
    temp.write("worlds/Nations.xml", R"(<NationList><Nation Id="1" Name="A"/><Nation Id="2" Name="B"/></NationList>)");
    loadUntilCompletion("Sample");
    EXPECT_EQ(manager->NationCount(), 0u) << "the worker left the manager's table alone";
    complete();
    ASSERT_EQ(manager->NationCount(), 2u);
    // The argument is a position counted from 0, not the Id attribute: 1 gives the nation with Id
    // 2.
    EXPECT_EQ(manager->nations.GetNation(1)->name, "B");

    // A known table is kept.
    temp.write("worlds/Nations.xml", R"(<NationList><Nation Id="7" Name="C"/></NationList>)");
    load("Sample");
    // Still two: replacing the table would give one nation, and appending to it three.
    ASSERT_EQ(manager->NationCount(), 2u);
    EXPECT_EQ(manager->nations.GetNation(0)->name, "A");
}

// Two loads in a row and an unload, while another thread keeps resolving
// names through the world's map: the map it holds stays alive (ThreadSanitizer
// and AddressSanitizer watch this).
TEST_F(WorldLoadTest, NamesResolveSafelyOnAnotherThreadAcrossLoadsAndAnUnload) {
    writeWorld({});
    std::atomic<bool> stop{false};
    std::atomic<int> overridden{0};
    std::thread resolver([&] {
        std::string replacement;
        while (!stop.load()) {
            // Not finding a name is fine here, as no map is published before the first load or
            // after the unload. When one is found, the replacement must be complete and correct.
            if (FindWorldFileOverride("textures/ground.png", replacement)) {
                EXPECT_EQ(replacement, "textures/sample_ground.png");
                ++overridden;
            }
        }
    });
    load("Sample");
    load("Sample");
    manager->UnloadWorld();
    // Set only after the unload, so the lookups overlap both loads and the withdrawal of the map.
    // The join has to come before the locals the thread refers to go out of scope.
    stop = true;
    resolver.join();
    std::string replacement;
    EXPECT_FALSE(FindWorldFileOverride("textures/ground.png", replacement));
}

} // namespace
