// The world view's generated scene loads as a world like any other: flat
// ground of the scene's size, open passability, and the three boxes where
// the scene puts them, each of its own prototype.

#include "classes/common/world_services.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"
#include "tools/world_fixtures/world_view_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using world_fixtures::WorldViewBox;
using Scene = world_fixtures::WorldViewScene;

// Writes the generated game into a temporary directory and loads it through a real WorldManager,
// so these tests cover both the written data and its loading.
class WorldViewWorldTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        SetEntityServices({});
        ASSERT_TRUE(world_fixtures::WriteWorldViewGame(temp.path()));
        // The search path must point at the written game before the prototypes are loaded, because
        // their path is relative.
        engine::FileUtils::getInstance()->setSearchPaths({temp.path()});
        manager = std::make_unique<WorldManager>();
        ASSERT_TRUE(manager->LoadPrototypes("worlds/EntityPrototypes.bin").Ok());
        WorldLoadTasks tasks;
        // Runs each task and its completion at once on the calling thread, so a load has finished
        // by the time LoadWorld returns.
        tasks.enqueue = [](auto, auto task, auto completion, void* parameter) {
            task();
            completion(parameter);
        };
        manager->SetLoadTasks(tasks);
    }
    // The manager goes before the registry and the shared services it was used with. Destroying
    // the file utilities drops the search path, which would otherwise still name this test's
    // directory.
    void TearDown() override {
        manager.reset();
        PrototypesManager::Instance().Clear();
        PublishWorldFileOverrides(nullptr);
        SetEntityServices({});
        engine::FileUtils::destroyInstance();
    }

    // Can return the current world straight away only because the tasks set in SetUp run inline.
    World& Load() {
        manager->LoadWorld({Scene::kWorldName, 7, WorldLoadSettings{}});
        return *manager->GetCurrentWorld();
    }

    std::unique_ptr<WorldManager> manager;
};

TEST_F(WorldViewWorldTest, TheSceneLoadsWithFlatOpenGroundAndItsThreeBoxes) {
    World& world = Load();
    EXPECT_EQ(world.worldName, Scene::kWorldName);
    ASSERT_TRUE(world.terrain.enabled);
    EXPECT_EQ(world.terrain.sizeX, Scene::kSide);
    // Samples both signs and the middle on each axis, so a slope or a shifted origin would show.
    for (const float x : {-1500.0f, 0.0f, 900.0f}) {
        for (const float y : {-1200.0f, 0.0f, 1500.0f}) {
            EXPECT_FLOAT_EQ(world.terrain.GetHeight(x, y), 0.0f) << x << ", " << y;
        }
    }
    // One column fewer than the terrain's sizeX.
    EXPECT_EQ(world.passability.columns, Scene::kSide - 1);

    const std::vector<WorldViewBox> boxes = world_fixtures::WorldViewBoxes();
    ASSERT_EQ(world.entities.Size(), boxes.size());
    EXPECT_EQ(world.shadowPassives.size(), boxes.size()) << "every box casts a shadow";
    // Entity ids start at 1 and follow the order of the boxes, so id 1 belongs to boxes[0].
    for (std::uint32_t id = 1; id <= boxes.size(); ++id) {
        const WorldViewBox& box = boxes[id - 1];
        auto* object = static_cast<Object*>(world.entities.Find(id));
        ASSERT_NE(object, nullptr) << box.name;
        ASSERT_NE(object->GetPrototype(), nullptr) << box.name;
        EXPECT_EQ(object->GetPrototype()->GetName(), box.name);
        EXPECT_FLOAT_EQ(object->GetPosition().x, box.x) << box.name;
        EXPECT_FLOAT_EQ(object->GetPosition().y, box.y) << box.name;
    }
}

TEST_F(WorldViewWorldTest, TheRobotPrototypeMakesARobot) {
    World& world = Load();
    EntityPrototype* prototype = manager->GetPrototypeByIndex(Scene::kRobotPrototype);
    ASSERT_NE(prototype, nullptr);
    Entity* robot = world.CreateEntity(*prototype, 0);
    ASSERT_NE(robot, nullptr);
    // Asks for the kind instead of an exact code, so a more specific robot class passes too.
    EXPECT_TRUE(class_code::IsKindOf(robot->GetType(), class_code::kRobot));
    // The new entity must also lead back to the prototype it was made from.
    EXPECT_EQ(robot->GetPrototype()->GetName(), world_fixtures::WorldViewRobot().name);
}

} // namespace
