// The location near the player's robot, on the interface's small flat world.

#include "classes/client/client.h"
#include "classes/entities/location.h"
#include "tests/classes/client/interface/interface_world.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t kLocationPrototype = 50;
// The square searched reaches the world's location radius plus 100 units.
constexpr float kDefaultReach = 800.0f + 100.0f;
constexpr std::int32_t kForeignNation = 5;
// Frame counters on which the search runs (bits 0x14 clear), and one on
// which the last result is given.
constexpr std::int32_t kSearchFrame = 0;
constexpr std::int32_t kKeptFrame = 4;

class NearbyLocationTest : public testing::Test {
protected:
    void SetUp() override {
        auto prototype = std::make_unique<LocationPrototype>();
        prototype->SetId(kLocationPrototype);
        prototype->locationKind = location_kind::kCity;
        PrototypesManager::Instance().Store(std::move(prototype));
        robot = &world.AddPlayer(kRobotAt, 5001, 5101);
        ui().frameCounter = kSearchFrame;
    }

    Interface& ui() { return client.GetInterface(); }
    // A location of a nation at an offset from the robot along x.
    Active& PlaceLocation(float offset, std::int32_t serverId, std::int32_t nation) {
        EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeByIndex(kLocationPrototype);
        std::unique_ptr<Entity> entity(prototype->CreateEntity());
        Entity* raw = entity.get();
        raw->SetWorld(&world.GetWorld());
        prototype->InitEntity(*raw, 0);
        raw->SetId(client.worldManager->entities.Add(std::move(entity)) | World::kActiveIdBit);
        raw->SetServerId(serverId);
        client.worldManager->SetEntityNetworkId(serverId, raw);
        auto& location = static_cast<Active&>(*raw);
        location.SetParam(param_id::kNation, static_cast<float>(nation), 0);
        location.SetPosition(engine::Vec3(kRobotAt.x + offset, kRobotAt.y, 0.0f), true);
        world.GetWorld().activeGrid.Add(location);
        return location;
    }

    const engine::Vec3 kRobotAt = InterfaceWorld::CellCentre(20, 20);
    Client client;
    InterfaceWorld world{client};
    Robot* robot = nullptr;
};

TEST_F(NearbyLocationTest, FindsALocationOfTheRobotsNationWithinTheSquare) {
    EXPECT_EQ(ui().FindNearbyLocation(), nullptr);
    // The grid answers whole cells: one cell past the square's edge.
    PlaceLocation(kDefaultReach + InterfaceWorld::kCellSize + 100.0f, 7002, 0);
    EXPECT_EQ(ui().FindNearbyLocation(), nullptr) << "beyond the square";
    PlaceLocation(300.0f, 7003, kForeignNation);
    EXPECT_EQ(ui().FindNearbyLocation(), nullptr) << "a nation that is no friend";
    Active& near = PlaceLocation(kDefaultReach - 50.0f, 7004, 0);
    EXPECT_EQ(ui().FindNearbyLocation(), &near);
}

TEST_F(NearbyLocationTest, SearchesOnlyOnSomeFramesAndForgetsWhileTheRobotIsHeld) {
    Active& near = PlaceLocation(200.0f, 7004, 0);
    ASSERT_EQ(ui().FindNearbyLocation(), &near);
    // Gone from the grid: the frames between searches still give it.
    world.GetWorld().activeGrid.Del(near);
    ui().frameCounter = kKeptFrame;
    EXPECT_EQ(ui().FindNearbyLocation(), &near);
    ui().frameCounter = kSearchFrame;
    EXPECT_EQ(ui().FindNearbyLocation(), nullptr);

    world.GetWorld().activeGrid.Add(near);
    ASSERT_EQ(ui().FindNearbyLocation(), &near);
    SlotRecord inside;
    inside.holder = near.GetId();
    robot->SetSlot(inside);
    ui().frameCounter = kKeptFrame;
    EXPECT_EQ(ui().FindNearbyLocation(), nullptr);
    EXPECT_EQ(ui().nearbyLocation, 0u);
}

} // namespace
