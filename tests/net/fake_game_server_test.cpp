/*
 * Drives the scripted FakeGameServer through a real net::Peer over loopback, to show that its
 * greetings, replies, delays, drops and disconnects behave as scripted. Each test scripts the
 * server first, then connects and takes packets from the client in order. The connection result
 * comes first and has to be consumed before later replies can be matched.
 */
#include "tools/scripted_world/fake_game_server.h"

#include "net/message_ids.h"
#include "tests/net/peer_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace peer_testing;
using testing_support::FakeGameServer;
using Message = FakeGameServer::Message;

class FakeGameServerTest : public ::testing::Test {
protected:
    // The server starts first because its port is read afterwards for the client to aim at.
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        ASSERT_EQ(client.Startup(1, Loopback(), 0), net::StartupResult::Started);
        serverAddress = {kLoopbackIp, server.Port()};
    }

    // Only begins the attempt; its outcome arrives later as a packet that the test must take with
    // Next.
    void Connect(std::string_view password = FakeGameServer::kDefaultPassword) {
        ASSERT_EQ(client.Connect("127.0.0.1", server.Port(), password, 12, 500, 0), net::ConnectResult::Started);
    }

    void Send(const Message& message) { ASSERT_NE(SendReliable(client, message, serverAddress), 0u); }

    FakeGameServer server;
    net::Peer client;
    net::SystemAddress serverAddress;
};

TEST_F(FakeGameServerTest, GreetsAnswersAndRecords) {
    // Set before connecting, since the greeting goes out when a client joins.
    server.OnConnect({{51, 'h', 'i'}});
    server.OnMessage(152, std::vector<Message>{{50, 1}, {48, 13}});
    server.OnMessage(203, [](const Message& request) { return std::vector<Message>{{106, request[1]}}; });
    Connect();
    EXPECT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
    EXPECT_EQ(Next(client)->data, (Message{51, 'h', 'i'}));
    ASSERT_TRUE(server.WaitForClients(1));

    Send({152, 7});
    Send({203, 42});
    EXPECT_EQ(Next(client)->data, (Message{50, 1}));
    EXPECT_EQ(Next(client)->data, (Message{48, 13}));
    EXPECT_EQ(Next(client)->data, (Message{106, 42}));
    EXPECT_EQ(server.WaitForMessage(152), (Message{152, 7}));
    EXPECT_EQ(server.Received(), (std::vector<Message>{{152, 7}, {203, 42}}));
}

TEST_F(FakeGameServerTest, RefusesAWrongPassword) {
    Connect("guess");
    EXPECT_EQ(IdOf(Next(client)), net::kConnectionAttemptFailed);
    EXPECT_EQ(server.ClientCount(), 0u);
}

TEST_F(FakeGameServerTest, HoldsRepliesBackByTheDelay) {
    constexpr std::chrono::milliseconds kDelay{200};
    server.SetReplyDelay(kDelay);
    server.OnMessage(150, std::vector<Message>{{48, 13}});
    Connect();
    ASSERT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
    // Taken before the send, so the measured span cannot come out shorter than the server's delay.
    const auto sent = std::chrono::steady_clock::now();
    Send({150});
    EXPECT_EQ(IdOf(Next(client)), 48);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, kDelay);
}

TEST_F(FakeGameServerTest, DroppedMessagesGoUnrecordedAndUnanswered) {
    server.OnMessage(150, std::vector<Message>{{48, 13}});
    Connect();
    ASSERT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
    // Switched on only after the connection is accepted, which keeps the handshake out of it.
    server.SetDropIncoming(true);
    Send({150});
    // Without this wait the checks below could pass merely because the message had not arrived
    // yet.
    ASSERT_TRUE(server.WaitForDropped(1));
    EXPECT_TRUE(server.Received().empty());
    EXPECT_EQ(client.Receive(), nullptr);
}

TEST_F(FakeGameServerTest, DisconnectsWithAReasonOrVanishes) {
    Connect();
    ASSERT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
    ASSERT_TRUE(server.WaitForClients(1));
    server.Disconnect(2);
    EXPECT_EQ(Next(client)->data, (Message{net::kDisconnectionNotification, 2}));
    // Waits until the old client is gone, so that the second connection starts from an empty
    // server.
    ASSERT_TRUE(server.WaitForClients(0));

    // A short timeout lets the client notice soon that the killed server, which sends no farewell,
    // has gone silent.
    client.SetTimeoutTime(300, net::kUnassignedSystemAddress);
    Connect();
    ASSERT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
    server.Kill();
    EXPECT_EQ(IdOf(Next(client)), net::kConnectionLost);
}

} // namespace
