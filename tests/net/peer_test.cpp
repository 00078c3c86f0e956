#include "net/peer.h"

#include "net/limits.h"
#include "net/message_ids.h"
#include "tests/net/peer_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace peer_testing;
using net::ConnectionState;
using net::ConnectResult;
using net::StartupResult;

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server.Startup(4, Loopback(), 0), StartupResult::Started);
        server.SetMaximumIncomingConnections(2);
        server.SetIncomingPassword(kPassword);
        ASSERT_EQ(client.Startup(1, Loopback(), 0), StartupResult::Started);
        serverAddress = {kLoopbackIp, server.GetLocalPort()};
    }

    ConnectResult Connect(net::Peer& peer, std::string_view password = kPassword) {
        return peer.Connect("127.0.0.1", server.GetLocalPort(), password, 12, 500, 0);
    }

    // Connects the client and returns the client's address as the server sees it.
    net::SystemAddress ConnectClient() {
        EXPECT_EQ(Connect(client), ConnectResult::Started);
        const net::PacketPtr accepted = Next(client);
        EXPECT_EQ(IdOf(accepted), net::kConnectionRequestAccepted);
        const net::PacketPtr incoming = Next(server);
        EXPECT_EQ(IdOf(incoming), net::kNewIncomingConnection);
        return incoming ? incoming->systemAddress : net::kUnassignedSystemAddress;
    }

    net::Peer server;
    net::Peer client;
    net::SystemAddress serverAddress;
};

TEST_F(PeerTest, ConnectsWithTheRightPassword) {
    EXPECT_EQ(Connect(client), ConnectResult::Started);
    const net::PacketPtr accepted = Next(client);
    ASSERT_EQ(IdOf(accepted), net::kConnectionRequestAccepted);
    EXPECT_EQ(accepted->systemAddress, serverAddress);
    EXPECT_EQ(accepted->bitSize, 8u);
    const net::PacketPtr incoming = Next(server);
    ASSERT_EQ(IdOf(incoming), net::kNewIncomingConnection);

    EXPECT_EQ(client.GetConnectionState(serverAddress), ConnectionState::Connected);
    EXPECT_EQ(server.GetConnectionState(incoming->systemAddress), ConnectionState::Connected);
    EXPECT_EQ(client.GetSystemAddressFromIndex(0), serverAddress);
    EXPECT_FALSE(client.GetSystemAddressFromIndex(1).IsAssigned());
    EXPECT_GE(client.GetAveragePing(serverAddress), 0);
    EXPECT_EQ(Connect(client), ConnectResult::AlreadyConnectedToEndpoint);
}

TEST_F(PeerTest, WrongPasswordIsRefused) {
    EXPECT_EQ(Connect(client, "not-the-password!"), ConnectResult::Started);
    EXPECT_EQ(IdOf(Next(client)), net::kConnectionAttemptFailed);
    EXPECT_EQ(client.GetLastPing(serverAddress), -1);
    const std::vector<std::uint8_t> message = {100};
    EXPECT_EQ(SendReliable(client, message, serverAddress), 0u);
    // The server never saw a connection of its own.
    EXPECT_EQ(server.Receive(), nullptr);
}

TEST_F(PeerTest, AttemptWithoutAnswerFails) {
    net::Peer silent;
    ASSERT_EQ(silent.Startup(1, Loopback(), 0), StartupResult::Started);
    const std::uint16_t deadPort = silent.GetLocalPort();
    silent.Shutdown(0);

    EXPECT_EQ(client.Connect("127.0.0.1", deadPort, kPassword, 4, 50, 0), ConnectResult::Started);
    EXPECT_EQ(IdOf(Next(client)), net::kConnectionAttemptFailed);
}

TEST_F(PeerTest, FullServerSaysSo) {
    server.SetMaximumIncomingConnections(1);
    ConnectClient();
    net::Peer second;
    ASSERT_EQ(second.Startup(1, Loopback(), 0), StartupResult::Started);
    EXPECT_EQ(Connect(second), ConnectResult::Started);
    EXPECT_EQ(IdOf(Next(second)), net::kNoFreeIncomingConnections);
}

TEST_F(PeerTest, SendBeforeAcceptanceSendsNothing) {
    const std::vector<std::uint8_t> early = {150, 1};
    const std::vector<std::uint8_t> marker = {151, 2};
    net::Peer unstarted;
    EXPECT_EQ(SendReliable(unstarted, early, serverAddress), 0u);

    EXPECT_EQ(Connect(client), ConnectResult::Started);
    EXPECT_EQ(SendReliable(client, early, serverAddress), 0u);
    EXPECT_EQ(client.GetConnectionState(serverAddress), ConnectionState::Connecting);
    ASSERT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
    ASSERT_EQ(IdOf(Next(server)), net::kNewIncomingConnection);
    EXPECT_NE(SendReliable(client, marker, serverAddress), 0u);
    const net::PacketPtr first = Next(server);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, marker);
}

TEST_F(PeerTest, RefusesMessagesTheProtocolCannotCarry) {
    ConnectClient();
    const std::vector<std::uint8_t> empty;
    const std::vector<std::uint8_t> tooLong(net::kMaxMessageBytes + 1, 7);
    const std::vector<std::uint8_t> fine = {200};
    EXPECT_EQ(SendReliable(client, empty, serverAddress), 0u);
    EXPECT_EQ(SendReliable(client, tooLong, serverAddress), 0u);
    EXPECT_EQ(client.Send(fine, net::Priority::High, net::Reliability::ReliableOrdered, net::kOrderingChannelCount,
                          serverAddress, false),
              0u);
    net::BitStream failed;
    failed.SetFailed();
    failed.WriteUInt8(200);
    EXPECT_EQ(client.Send(failed, net::Priority::High, net::Reliability::ReliableOrdered, 0, serverAddress, false), 0u);
}

TEST_F(PeerTest, DeliversMessagesIntactUpToTheLimit) {
    ConnectClient();
    for (const std::size_t length : {std::size_t{1}, std::size_t{255}, std::size_t{256}, net::kMaxMessageBytes}) {
        std::vector<std::uint8_t> message(length);
        for (std::size_t i = 0; i < length; ++i) {
            message[i] = static_cast<std::uint8_t>(i * 7 + length);
        }
        message[0] = 104;
        ASSERT_NE(SendReliable(client, message, serverAddress), 0u);
        const net::PacketPtr packet = Next(server);
        ASSERT_TRUE(packet) << length;
        EXPECT_EQ(packet->data, message) << length;
        EXPECT_EQ(packet->bitSize, length * 8);
    }
}

TEST_F(PeerTest, DeliversTenThousandReliableMessagesInOrder) {
    ConnectClient();
    constexpr std::uint32_t kCount = 10000;
    net::BitStream message;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        message.Reset();
        message.WriteUInt8(201);
        message.WriteUInt32(i);
        ASSERT_NE(client.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0, serverAddress, false),
                  0u);
    }
    for (std::uint32_t i = 0; i < kCount; ++i) {
        const net::PacketPtr packet = Next(server);
        ASSERT_TRUE(packet) << "message " << i << " did not arrive";
        net::BitStream stream(packet->data.data(), packet->data.size(), false);
        std::uint8_t id = 0;
        std::uint32_t sequence = 0;
        ASSERT_TRUE(stream.ReadUInt8(id) && stream.ReadUInt32(sequence));
        ASSERT_EQ(sequence, i);
    }
    EXPECT_EQ(server.Receive(), nullptr);
    const auto statistics = client.GetStatistics(serverAddress);
    ASSERT_TRUE(statistics);
    EXPECT_EQ(statistics->messagesSent, kCount);
    EXPECT_EQ(statistics->bytesSent, kCount * 5u);
}

TEST_F(PeerTest, PushedBackPacketsComeAfterThoseStillHeld) {
    const net::SystemAddress clientAddress = ConnectClient();
    for (const std::uint8_t id : {103, 48, 104}) {
        const std::vector<std::uint8_t> message = {id};
        ASSERT_NE(SendReliable(server, message, clientAddress), 0u);
    }
    ASSERT_TRUE(client.WaitForPackets(3, kWait));

    // Waiting for 48: 103 is kept aside, 48 taken, 104 still held.
    net::PacketPtr kept = client.Receive();
    ASSERT_EQ(IdOf(kept), 103);
    ASSERT_EQ(IdOf(client.Receive()), 48);
    client.PushBackPacket(std::move(kept), false);

    EXPECT_EQ(IdOf(client.Receive()), 104);
    net::PacketPtr last = client.Receive();
    EXPECT_EQ(IdOf(last), 103);
    client.PushBackPacket(std::move(last), true);
    EXPECT_EQ(IdOf(client.Receive()), 103);
    EXPECT_EQ(client.Receive(), nullptr);
}

TEST_F(PeerTest, CloseWithNotificationCarriesTheReason) {
    const net::SystemAddress clientAddress = ConnectClient();
    server.CloseConnection(clientAddress, true, 4);
    const net::PacketPtr notice = Next(client);
    ASSERT_EQ(IdOf(notice), net::kDisconnectionNotification);
    EXPECT_EQ(notice->data, (std::vector<std::uint8_t>{net::kDisconnectionNotification, 4}));
    EXPECT_EQ(client.GetConnectionState(serverAddress), ConnectionState::NotConnected);
    // The closing side hears nothing of its own close.
    EXPECT_FALSE(server.WaitForPackets(1, std::chrono::milliseconds(100)));
}

TEST_F(PeerTest, MessagesSentBeforeTheCloseStillArrive) {
    ConnectClient();
    const std::vector<std::uint8_t> last = {152, 9};
    ASSERT_NE(SendReliable(client, last, serverAddress), 0u);
    client.CloseConnection(serverAddress, true, 0);
    EXPECT_EQ(Next(server)->data, last);
    EXPECT_EQ(Next(server)->data, (std::vector<std::uint8_t>{net::kDisconnectionNotification, 0}));
}

TEST_F(PeerTest, ShutdownWithGraceNotifiesAndWithoutIsLost) {
    ConnectClient();
    server.Shutdown(500);
    EXPECT_EQ(Next(client)->data, (std::vector<std::uint8_t>{net::kDisconnectionNotification, 0}));

    ASSERT_EQ(server.Startup(4, {"127.0.0.1", serverAddress.port}, 0), StartupResult::Started);
    server.SetMaximumIncomingConnections(2);
    server.SetIncomingPassword(kPassword);
    client.SetTimeoutTime(300, net::kUnassignedSystemAddress);
    ConnectClient();
    server.Shutdown(0);
    EXPECT_EQ(Next(client)->data, (std::vector<std::uint8_t>{net::kConnectionLost}));
}

TEST_F(PeerTest, StatisticsTextGrowsWithVerbosity) {
    ConnectClient();
    const auto statistics = client.GetStatistics(serverAddress);
    ASSERT_TRUE(statistics);
    const std::string brief = net::StatisticsToString(*statistics, 0);
    const std::string full = net::StatisticsToString(*statistics, 2);
    EXPECT_NE(brief.find("Messages sent: 0\n"), std::string::npos);
    EXPECT_NE(full.find("Average ping (ms): "), std::string::npos);
    EXPECT_GT(full.size(), brief.size());
    EXPECT_FALSE(client.GetStatistics({kLoopbackIp, 1}).has_value());
}

TEST(PeerLifecycle, StartupChecksItsArguments) {
    net::Peer peer;
    EXPECT_EQ(peer.Startup(0, Loopback(), 0), StartupResult::InvalidMaxConnections);
    EXPECT_EQ(peer.Startup(1, {"not an address", 0}, 0), StartupResult::InvalidSocketAddress);
    EXPECT_EQ(peer.Connect("127.0.0.1", 1000, kPassword, 1, 10, 0), ConnectResult::NotStarted);
    ASSERT_EQ(peer.Startup(1, Loopback(), 0), StartupResult::Started);
    EXPECT_EQ(peer.Startup(1, Loopback(), 0), StartupResult::AlreadyStarted);
    EXPECT_EQ(peer.Connect("127.0.0.1", 0, kPassword, 1, 10, 0), ConnectResult::InvalidParameter);
    EXPECT_EQ(peer.Connect("", 1000, kPassword, 1, 10, 0), ConnectResult::InvalidParameter);
    EXPECT_NE(peer.GetLocalPort(), 0);
    peer.Shutdown(0);
    EXPECT_FALSE(peer.IsActive());
    EXPECT_EQ(peer.GetLocalPort(), 0);
}

} // namespace
