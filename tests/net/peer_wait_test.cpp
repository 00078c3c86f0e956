// A thread waiting for packets services the peer's transport itself while
// the network thread stands back; these cases check that nothing is lost,
// reordered or left hanging when the two take turns.

#include "net/peer.h"

#include "net/message_ids.h"
#include "tests/net/peer_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace peer_testing;
using net::StartupResult;

constexpr std::uint8_t kNumbered = 200;

std::vector<std::uint8_t> Numbered(std::uint32_t number) {
    return {kNumbered, static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
}

std::uint32_t NumberOf(const net::Packet& packet) {
    return (std::uint32_t{packet.data[1]} << 8) | packet.data[2];
}

// A packet taken without waiting: the network thread alone delivers it.
net::PacketPtr Poll(net::Peer& peer) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end) {
        if (net::PacketPtr packet = peer.Receive()) {
            return packet;
        }
        std::this_thread::yield();
    }
    return nullptr;
}

class PeerWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Room for the client once more after it restarts.
        ASSERT_EQ(server.Startup(2, Loopback(), 0), StartupResult::Started);
        server.SetMaximumIncomingConnections(2);
        server.SetIncomingPassword(kPassword);
        ASSERT_EQ(client.Startup(1, Loopback(), 0), StartupResult::Started);
        serverAddress = {kLoopbackIp, server.GetLocalPort()};
        ASSERT_EQ(client.Connect("127.0.0.1", serverAddress.port, kPassword, 12, 500, 0), net::ConnectResult::Started);
        ASSERT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
        const net::PacketPtr incoming = Next(server);
        ASSERT_EQ(IdOf(incoming), net::kNewIncomingConnection);
        clientAddress = incoming->systemAddress;
    }

    net::Peer server;
    net::Peer client;
    net::SystemAddress serverAddress;
    net::SystemAddress clientAddress;
};

TEST_F(PeerWaitTest, OrderHoldsWhileAWaitingReaderAndTheNetworkThreadTakeTurns) {
    constexpr std::uint32_t kCount = 3000;
    constexpr std::uint32_t kTurn = 100;
    std::thread sender([&] {
        for (std::uint32_t i = 0; i < kCount; ++i) {
            SendReliable(server, Numbered(i), clientAddress);
        }
    });
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        // Runs of packets taken by waiting (this thread services) and by
        // polling (the network thread services), so that passes of both
        // hand packets over one after the other.
        const bool waiting = (i / kTurn) % 2 == 0;
        const net::PacketPtr packet = waiting ? Next(client) : Poll(client);
        if (IdOf(packet) != kNumbered) {
            break;
        }
        numbers.push_back(NumberOf(*packet));
    }
    sender.join();
    ASSERT_EQ(numbers.size(), kCount);
    for (std::uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(numbers[i], i);
    }
}

TEST_F(PeerWaitTest, APacketPushedBackElsewhereEndsAWaitOnAQuietPeer) {
    auto waiter = std::async(std::launch::async, [&] { return client.WaitForPackets(1, kWait); });
    auto packet = std::make_unique<net::Packet>();
    packet->data = Numbered(7);
    packet->bitSize = 24;
    client.PushBackPacket(std::move(packet), false);
    // Nothing arrives on the socket: only the queue can end the wait.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
    const net::PacketPtr taken = client.Receive();
    ASSERT_TRUE(taken);
    EXPECT_EQ(NumberOf(*taken), 7u);
}

TEST_F(PeerWaitTest, TwoReadersWaitingAtOnceBothSeeTheMessage) {
    auto first = std::async(std::launch::async, [&] { return client.WaitForPackets(1, kWait); });
    auto second = std::async(std::launch::async, [&] { return client.WaitForPackets(1, kWait); });
    ASSERT_NE(SendReliable(server, Numbered(1), clientAddress), 0u);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    const net::PacketPtr packet = client.Receive();
    ASSERT_TRUE(packet);
    EXPECT_EQ(NumberOf(*packet), 1u);
    EXPECT_EQ(client.Receive(), nullptr);
}

TEST_F(PeerWaitTest, ShutdownEndsAWaitOnAnotherThreadAndTheWaitServesAgainAfterARestart) {
    auto waiter =
        std::async(std::launch::async, [&] { return client.WaitForPackets(1, std::chrono::milliseconds(500)); });
    client.Shutdown(0);
    // The wait goes on until its time is up; it must not hang or touch
    // the transport that is gone.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(waiter.get());

    ASSERT_EQ(client.Startup(1, Loopback(), 0), StartupResult::Started);
    ASSERT_EQ(client.Connect("127.0.0.1", serverAddress.port, kPassword, 12, 500, 0), net::ConnectResult::Started);
    EXPECT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
}

} // namespace
