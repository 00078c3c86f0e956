// Entity updates in the game, sent by the scripted fake game server: the
// client's frames receive, dispatch, keep and drop them as the game does.

#include "classes/client/client.h"
#include "classes/entities/robot.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/entity_update_fixture.h"
#include "tests/classes/client/loopback_timing.h"
#include "tools/scripted_world/fake_game_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using message_bytes::Bytes;
using message_bytes::Of;
using testing_support::FakeGameServer;
using update_messages::Changed;
using update_messages::Created;
using update_messages::RobotWalk;
using update_messages::Teleportation;

namespace {

using entity_update_testing::EntityUpdateTest;
using testing_support::GameWorldPopulation;

constexpr std::int32_t kNewRobot = 9500;

class UpdatesConversationTest : public EntityUpdateTest {
protected:
    void SetUp() override {
        EntityUpdateTest::SetUp();
        WorldLoadTasks tasks;
        tasks.enqueue = [this](auto, auto, auto, void*) { loads.push_back(client.worldManager->worlds.front().name); };
        client.worldManager->SetLoadTasks(std::move(tasks));
        ASSERT_TRUE(server.Start());
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        std::atomic<bool> connected{false};
        std::thread login([&] { connected = client.Connect(); });
        const bool accepted = RunUntil([&] { return client.GetConnectionState() == Client::kConnectionAccepted; });
        login.join();
        ASSERT_TRUE(connected && accepted);
        // The client hears of its acceptance before the server has counted
        // the connection: a send to every client before then reaches none.
        ASSERT_TRUE(server.WaitForClients(1));
        // In the game as the population's hero.
        client.connectionState = Client::kInGame;
        EnterAsPlayer();
    }
    void TearDown() override {
        client.Disconnect();
        server.Stop();
        EntityUpdateTest::TearDown();
    }

    bool RunUntil(const std::function<bool()>& done) {
        return client_testing::RunClientUntil(client, done, kPollSlice, kFrameSeconds, kConversationWaitLimit);
    }
    bool QueueHolds(std::uint8_t id) const {
        for (const auto& packet : client.packetQueue) {
            if (packet->stream.GetData()[0] == id) {
                return true;
            }
        }
        return false;
    }

    FakeGameServer server;
    std::vector<std::string> loads;
};

TEST_F(UpdatesConversationTest, ACreatedRobotWalksAChangeOvertakesItsNextWalkAndATeleportDropsTheRest) {
    NetBitStream change = Changed(kNewRobot, 0x04 | 0x08);
    change.WriteUInt16(42);
    for (const Bytes& message : {Created(kNewRobot, GameWorldPopulation::kRobotPrototype),
                                 RobotWalk(kNewRobot, 2, 1, 0), RobotWalk(kNewRobot, 0, 1, 0), Of(change)}) {
        ASSERT_TRUE(server.Send(message));
    }
    Robot* robot = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        robot = AsRobot(client.worldManager->GetEntityByNetworkId(kNewRobot));
        return robot != nullptr && robot->GetHitPoints() == 42;
    }));
    // The first walk runs (one cell toward +x); the second waits for it.
    EXPECT_EQ(robot->GetReflex().Kind(), kReflexMove);
    EXPECT_FLOAT_EQ(robot->GetReflex().Float(Reflex::kTargetX), 300.0f);
    EXPECT_FLOAT_EQ(robot->GetReflex().Float(Reflex::kTargetY), 100.0f);
    EXPECT_TRUE(QueueHolds(MsgRobotWalk));

    // The teleportation and what the server sends behind it reach the
    // client's network library before its next frame.
    ASSERT_TRUE(server.Send(
        Teleportation("Next", 8, GameWorldPopulation::kHeroServerId, GameWorldPopulation::kRobotServerId, 0.0f, 0.0f)));
    ASSERT_TRUE(server.Send(Created(9600, 0)));
    ASSERT_TRUE(client.GetPeer()->WaitForPackets(2, std::chrono::milliseconds(5000)));
    client.Update(kFrameSeconds);
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(client.worldManager->GetEntityByNetworkId(9600), nullptr);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(client.GetConnectionState(), Client::kLoggedIn);
    // The teleportation screen's last step loads the world the update named.
    EXPECT_TRUE(client.LoadPlayerWorld());
    EXPECT_EQ(loads, std::vector<std::string>{"Next"});
    // Reception goes on in the next frame.
    ASSERT_TRUE(server.Send(Created(9700, 0)));
    EXPECT_TRUE(RunUntil([&] { return client.worldManager->GetEntityByNetworkId(9700) != nullptr; }));
}

} // namespace
