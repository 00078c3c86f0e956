// The game screen with the real client in the game against the scripted
// fake game server, after the whole road through the login screen. World
// time is the client's own stepped clock, driven here frame by frame
// without waiting for the network, so minutes of it pass in moments; only
// the server's messages are waited for, with bounded waits.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/workfunctions/hud_state.h"
#include "classes/client/traffic_statistics.h"
#include "classes/common/game_random.h"
#include "classes/entities/active.h"
#include "classes/entities/hero.h"
#include "classes/entities/robot.h"
#include "tests/classes/client/dialogsystem/workfunctions/login/game_entry_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::FakeGameServer;

constexpr std::uint32_t kFrameMs = 200;
constexpr std::uint32_t kSecondMs = 1000;
constexpr std::uint32_t kMinuteMs = 60 * kSecondMs;
constexpr std::uint32_t kSeed = 20261217;

class HudServerTest : public game_entry::GameEntryTest {
protected:
    void SetUp() override {
        GameEntryTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        savedSeed = GameRandom::Shared().GetSeed();
        GameRandom::Shared().Seed(kSeed);
        ASSERT_TRUE(EnterGame());
        ASSERT_TRUE(client->dialogSystem->IsDialogOpen("Game"));
    }
    void TearDown() override {
        GameRandom::Shared().Seed(savedSeed);
        GameEntryTest::TearDown();
    }

    std::uint32_t WorldMs() const { return static_cast<std::uint32_t>(client->GetWorldClock().steppedTimeMs); }
    std::uint32_t SentCount(std::uint8_t id) { return client->GetTrafficStatistics().Sent(id).messagesTotal; }
    std::uint32_t ReceivedCount(std::uint8_t id) { return client->GetTrafficStatistics().Received(id).messagesTotal; }

    // One frame of kFrameMs world time; whatever has arrived is taken, but
    // nothing is waited for.
    void WorldFrame() {
        client->Update(static_cast<float>(kFrameMs) / kSecondMs);
        client->dialogSystem->Update();
    }
    // Frames until `ms` of world time have passed; `each` runs after every
    // frame.
    void AdvanceWorld(std::uint32_t ms, const std::function<void()>& each = {}) {
        const std::uint32_t end = WorldMs() + ms;
        while (static_cast<std::int32_t>(end - WorldMs()) > 0) {
            WorldFrame();
            if (each) {
                each();
            }
        }
    }
    // The server sends the message; frames of no world time run until the
    // client has dispatched it.
    bool Deliver(const FakeGameServer::Message& message) {
        const std::uint32_t before = ReceivedCount(message[0]);
        if (!server->Send(message)) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + game_entry::kWaitLimit;
        while (ReceivedCount(message[0]) == before && std::chrono::steady_clock::now() < deadline) {
            if (net::Peer* peer = client->GetPeer()) {
                peer->WaitForPackets(1, game_entry::kPollSlice);
            }
            client->Update(0.0f);
        }
        return ReceivedCount(message[0]) > before;
    }
    // The server's count of a message, once the first has arrived (a
    // bounded wait).
    std::size_t ServerCountOnceArrived(std::uint8_t id) {
        server->WaitForMessage(id);
        return CountOf(id);
    }
    DialogItem* GameItem(const std::string& name) {
        std::vector<DialogItem*> items;
        DialogItem* root = client->dialogSystem->FindItemByPath("Game");
        if (root == nullptr) {
            return nullptr;
        }
        client->dialogSystem->GetDescendants(root->Id, items);
        for (DialogItem* item : items) {
            if (item->GetName() == name) {
                return item;
            }
        }
        return nullptr;
    }

    DlgWrk::HudState& Hud() { return client->dialogSystem->GetGameMenuData().hud; }
    // Message 102: the server deletes an entity.
    bool DeleteOnServer(std::int32_t serverId) {
        NetBitStream stream;
        stream.WriteUInt8(MsgEntityDeleted);
        stream.WriteInt32(serverId);
        return Deliver(game_entry::Bytes(stream));
    }

    std::uint32_t savedSeed = 0;
};

// The server's keep-alive every minute of world time: the client never
// needs its own heartbeat in ten minutes.
TEST_F(HudServerTest, KeepAliveEveryMinuteSendsNoHeartbeatInTenMinutes) {
    const FakeGameServer::Message keepAlive{MsgServerHeartbeat};
    for (int minute = 0; minute < 10; ++minute) {
        AdvanceWorld(kMinuteMs);
        ASSERT_TRUE(Deliver(keepAlive)) << "minute " << minute;
    }
    AdvanceWorld(kMinuteMs);
    EXPECT_EQ(SentCount(MsgClientHeartbeat), 0u);
    EXPECT_EQ(CountOf(MsgClientHeartbeat), 0u);
}

// Silence from the server after its last keep-alive: exactly one
// heartbeat, between 73 and 90 seconds of world time later.
TEST_F(HudServerTest, SilenceSendsExactlyOneHeartbeatBetween73And90Seconds) {
    ASSERT_TRUE(Deliver(FakeGameServer::Message{MsgServerHeartbeat}));
    const std::uint32_t start = WorldMs();
    std::vector<std::uint32_t> sentAt;
    AdvanceWorld(90 * kSecondMs, [&] {
        while (sentAt.size() < SentCount(MsgClientHeartbeat)) {
            sentAt.push_back(WorldMs() - start);
        }
    });
    ASSERT_EQ(sentAt.size(), 1u);
    EXPECT_GT(sentAt[0], 73 * kSecondMs);
    EXPECT_LE(sentAt[0], 90 * kSecondMs + kFrameMs);
    EXPECT_EQ(ServerCountOnceArrived(MsgClientHeartbeat), 1u);
}

// A level-95 hero insured below the world's minimum (80 in the rules of
// message 100): the Insure mark is set, and its flashing starts at once and
// then no more than once per 120 seconds of world time.
TEST_F(HudServerTest, InsuranceBelowTheMinimumFlashesAtMostOncePer120Seconds) {
    constexpr std::uint32_t kIntervalMs = 120 * kSecondMs;
    ASSERT_NE(population.hero, nullptr);
    DialogItem* item = GameItem("Insure");
    ASSERT_NE(item, nullptr);
    DialogButton* insure = item->AsButton();
    ASSERT_NE(insure, nullptr);
    population.hero->SetParam(hero_param::kLevel, 95.0f, 0);
    population.hero->SetParam(hero_param::kPercent, 10.0f, 0);

    // A start is a flashing that was off before, or one whose lit count
    // began again.
    std::vector<std::uint32_t> starts;
    bool wasFlashing = false;
    std::int32_t lastCount = 0;
    AdvanceWorld(7 * kMinuteMs, [&] {
        const bool flashing = insure->IsFlashing();
        if (flashing && (!wasFlashing || insure->GetFlashCount() < lastCount)) {
            starts.push_back(WorldMs());
        }
        wasFlashing = flashing;
        lastCount = insure->GetFlashCount();
    });
    ASSERT_GE(starts.size(), 3u);
    EXPECT_LE(starts.size(), 4u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GT(starts[i] - starts[i - 1], kIntervalMs) << "start " << i;
        EXPECT_LE(starts[i] - starts[i - 1], kIntervalMs + kFrameMs) << "start " << i;
    }
    EXPECT_EQ(insure->GetState(), DialogButton::kStateChecked);
}

// The player's robot is destroyed while the screen watches it, after the
// hero has taken another robot: the screen watches the new one at once. When
// that one is destroyed too (the hero still in it), nothing is left to
// watch. Under AddressSanitizer neither deletion may touch freed memory.
TEST_F(HudServerTest, ADestroyedObservedRobotIsFollowedByAnObserverOfTheNewOne) {
    using Population = testing_support::GameWorldPopulation;
    ASSERT_NE(population.robot, nullptr);
    ASSERT_NE(population.otherRobot, nullptr);
    ASSERT_NE(Hud().robotObserver, nullptr);
    EXPECT_EQ(Hud().robotObserver->GetSubject(), static_cast<Observers*>(population.robot));

    SlotRecord seat;
    seat.holder = population.otherRobot->GetId();
    static_cast<Active*>(population.hero)->SetSlot(seat);
    ASSERT_TRUE(DeleteOnServer(Population::kRobotServerId));
    AdvanceWorld(kSecondMs);
    ASSERT_NE(Hud().robotObserver, nullptr);
    EXPECT_EQ(Hud().robotObserver->GetSubject(), static_cast<Observers*>(population.otherRobot));
    EXPECT_EQ(client->gameInterface.GetHolder(), population.otherRobot);

    ASSERT_TRUE(DeleteOnServer(Population::kOtherRobotServerId));
    AdvanceWorld(kSecondMs);
    EXPECT_EQ(Hud().robotObserver, nullptr);
}

} // namespace
