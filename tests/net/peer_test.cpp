/*
 * Runs peers against each other over loopback and checks what their callers can see: results of
 * calls, packets received, connection states and statistics. Connecting only starts an attempt;
 * its outcome comes later as a packet in the same queue as the game's messages, told apart by the
 * first byte. Tests therefore take the handshake packets off both queues before they look at their
 * own traffic. Where silence or loss is needed, a hook on the server drops the datagrams that
 * reach it, and removing the hook or letting it deliver again brings the link back.
 */
#include "net/peer.h"

#include "net/limits.h"
#include "net/message_ids.h"
#include "net/plugin.h"
#include "tests/net/peer_test_support.h"
#include "tools/scripted_world/fake_game_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace peer_testing;
using net::ConnectionState;
using net::ConnectResult;
using net::StartupResult;

// The server has room for four systems but lets in two, while the client has room for one
// connection. Tests that need a full server lower the limit further.
class PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server.Startup(4, Loopback(), 0), StartupResult::Started);
        server.SetMaximumIncomingConnections(2);
        server.SetIncomingPassword(kPassword);
        ASSERT_EQ(client.Startup(1, Loopback(), 0), StartupResult::Started);
        // The port can be read only once the server runs: a peer that is not active reports 0.
        serverAddress = {kLoopbackIp, server.GetLocalPort()};
    }

    // The result only says whether an attempt began. Whether the server accepted it must be read
    // from the peer's next packet.
    ConnectResult Connect(net::Peer& peer, std::string_view password = kPassword) {
        return peer.Connect("127.0.0.1", server.GetLocalPort(), password, 12, 500, 0);
    }

    // Connects the client and returns the client's address as the server sees it.
    net::SystemAddress ConnectClient() {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns an address.
        EXPECT_EQ(Connect(client), ConnectResult::Started);
        const net::PacketPtr accepted = Next(client);
        EXPECT_EQ(IdOf(accepted), net::kConnectionRequestAccepted);
        const net::PacketPtr incoming = Next(server);
        EXPECT_EQ(IdOf(incoming), net::kNewIncomingConnection);
        // A failed expectation above does not stop the function, so `incoming` may be null here.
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
    // The acceptance handed to the caller is its id byte alone.
    EXPECT_EQ(accepted->bitSize, 8u);
    const net::PacketPtr incoming = Next(server);
    ASSERT_EQ(IdOf(incoming), net::kNewIncomingConnection);

    EXPECT_EQ(client.GetConnectionState(serverAddress), ConnectionState::Connected);
    EXPECT_EQ(server.GetConnectionState(incoming->systemAddress), ConnectionState::Connected);
    EXPECT_EQ(client.GetSystemAddressFromIndex(0), serverAddress);
    // The client was started for one connection, so index 1 lies beyond its last slot and gives an
    // unassigned address.
    EXPECT_FALSE(client.GetSystemAddressFromIndex(1).IsAssigned());
    EXPECT_GE(client.GetAveragePing(serverAddress), 0);
    // A second attempt to the same endpoint is turned down at once by the return value.
    EXPECT_EQ(Connect(client), ConnectResult::AlreadyConnectedToEndpoint);
}

TEST_F(PeerTest, WrongPasswordIsRefused) {
    // The attempt still starts: the password is judged by the server, and the refusal comes back
    // as a packet.
    EXPECT_EQ(Connect(client, "not-the-password!"), ConnectResult::Started);
    EXPECT_EQ(IdOf(Next(client)), net::kConnectionAttemptFailed);
    // -1 stands for no ping, as there is no connection to measure.
    EXPECT_EQ(client.GetLastPing(serverAddress), -1);
    const std::vector<std::uint8_t> message = {100};
    EXPECT_EQ(SendReliable(client, message, serverAddress), 0u);
    // The server never saw a connection of its own.
    EXPECT_EQ(server.Receive(), nullptr);
}

TEST_F(PeerTest, AttemptWithoutAnswerFails) {
    net::Peer silent;
    ASSERT_EQ(silent.Startup(1, Loopback(), 0), StartupResult::Started);
    // A port that was in use a moment ago and is free after the shutdown, so that no peer answers
    // there.
    const std::uint16_t deadPort = silent.GetLocalPort();
    silent.Shutdown(0);

    EXPECT_EQ(client.Connect("127.0.0.1", deadPort, kPassword, 4, 50, 0), ConnectResult::Started);
    EXPECT_EQ(IdOf(Next(client)), net::kConnectionAttemptFailed);
}

TEST_F(PeerTest, FullServerSaysSo) {
    // ConnectClient takes the only place left, so the second client must be told that the server
    // is full, not merely that its attempt failed.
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

    // On loopback the handshake takes a few milliseconds: the server holds
    // its acceptance so that the client is sure to be connecting when it sends.
    testing_support::FakeGameServer gameServer;
    ASSERT_TRUE(gameServer.Start());
    gameServer.HoldAcceptance();
    const net::SystemAddress gameAddress{kLoopbackIp, gameServer.Port()};
    ASSERT_EQ(
        client.Connect("127.0.0.1", gameServer.Port(), testing_support::FakeGameServer::kDefaultPassword, 12, 500, 0),
        ConnectResult::Started);
    // Once a datagram is held, the client's attempt is known to have reached the server and cannot
    // complete. The state checked next is then certain rather than a race.
    ASSERT_TRUE(gameServer.WaitForHeldDatagrams(1));
    EXPECT_EQ(client.GetConnectionState(gameAddress), ConnectionState::Connecting);
    EXPECT_EQ(SendReliable(client, early, gameAddress), 0u);
    // From here on the handshake can finish. Had the early message been queued instead of refused,
    // it would go out now.
    gameServer.ReleaseAcceptance();

    ASSERT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
    ASSERT_TRUE(gameServer.WaitForClients(1));
    EXPECT_NE(SendReliable(client, marker, gameAddress), 0u);
    ASSERT_TRUE(gameServer.WaitForMessage(151).has_value());
    // The marker was sent after the early message, so with the marker in, the list shows that the
    // early one was dropped for good and not merely delayed.
    EXPECT_EQ(gameServer.Received(), (std::vector<std::vector<std::uint8_t>>{marker}));
}

TEST_F(PeerTest, RefusesMessagesTheProtocolCannotCarry) {
    ConnectClient();
    const std::vector<std::uint8_t> empty;
    // One byte over the limit. The longest message that must still pass is covered by the delivery
    // test below.
    const std::vector<std::uint8_t> tooLong(net::kMaxMessageBytes + 1, 7);
    const std::vector<std::uint8_t> fine = {200};
    EXPECT_EQ(SendReliable(client, empty, serverAddress), 0u);
    EXPECT_EQ(SendReliable(client, tooLong, serverAddress), 0u);
    // Channels count from 0, so the channel count itself is the first number that is not a
    // channel.
    EXPECT_EQ(client.Send(fine, net::Priority::High, net::Reliability::ReliableOrdered, net::kOrderingChannelCount,
                          serverAddress, false),
              0u);
    // A stream marked as failed must be refused, even though a valid id is written to it after the
    // mark.
    net::BitStream failed;
    failed.SetFailed();
    failed.WriteUInt8(200);
    EXPECT_EQ(client.Send(failed, net::Priority::High, net::Reliability::ReliableOrdered, 0, serverAddress, false), 0u);
}

TEST_F(PeerTest, DeliversMessagesIntactUpToTheLimit) {
    ConnectClient();
    // The shortest message, the two lengths on either side of what one byte can count, and the
    // longest one allowed.
    for (const std::size_t length : {std::size_t{1}, std::size_t{255}, std::size_t{256}, net::kMaxMessageBytes}) {
        std::vector<std::uint8_t> message(length);
        for (std::size_t i = 0; i < length; ++i) {
            // The filler depends on position and length, so bytes swapped or left over from
            // another message show up. With length 255, byte 1 is 7 + 255 = 262, stored as 6.
            message[i] = static_cast<std::uint8_t>(i * 7 + length);
        }
        // Set after the filler, because the first byte is the message id and must not happen to be
        // one of the library's own.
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
    // All messages are sent before the first is read, so the peers must hold the backlog without
    // losing or reordering any of it.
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
    // An empty queue after the last number shows that no message came twice.
    EXPECT_EQ(server.Receive(), nullptr);
    const auto statistics = client.GetStatistics(serverAddress);
    ASSERT_TRUE(statistics);
    // The counters leave out the handshake. Each message is one id byte and a four-byte number, so
    // 10000 of them make 50000 bytes.
    EXPECT_EQ(statistics->messagesSent, kCount);
    EXPECT_EQ(statistics->bytesSent, kCount * 5u);
}

// Sends made while the network thread is busy with the transport are left
// for it to hand over; from several threads at once and at priorities that
// flush or wait for a pass, every message still arrives once, each thread's
// in its order, under a number of its own.
TEST_F(PeerTest, SendersOnSeveralThreadsLoseNothingWhileTheTransportIsBusy) {
    ConnectClient();
    constexpr int kThreads = 4;
    constexpr std::uint32_t kEach = 1500;
    // Sized before the threads start: each thread then appends only to its own entry, and no lock
    // is needed.
    std::vector<std::vector<std::uint32_t>> numbers(kThreads);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, as they are joined below.
        senders.emplace_back([&, t] {
            for (std::uint32_t i = 0; i < kEach; ++i) {
                // The id, the thread, then the number with its high byte first: 1499 is sent as 5
                // and 219, since 5 * 256 + 219 = 1499.
                const std::vector<std::uint8_t> message = {
                    201, static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
                const auto priority = i % 3 == 0 ? net::Priority::Medium : net::Priority::High;
                numbers[t].push_back(
                    client.Send(message, priority, net::Reliability::ReliableOrdered, 0, serverAddress, false));
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    std::set<std::uint32_t> distinct;
    for (const std::vector<std::uint32_t>& ofThread : numbers) {
        distinct.insert(ofThread.begin(), ofThread.end());
    }
    // Send returns 0 when it refuses a message. That there are 6000 different numbers, none of
    // them 0, shows that each send was taken and numbered once.
    EXPECT_EQ(distinct.size(), kThreads * kEach);
    EXPECT_EQ(distinct.count(0), 0u);

    // The threads' messages may mix in any way, so the next number is tracked for each thread and
    // not for the whole stream.
    std::vector<std::uint32_t> nextOf(kThreads, 0);
    for (std::uint32_t received = 0; received < kThreads * kEach; ++received) {
        const net::PacketPtr packet = Next(server);
        ASSERT_EQ(IdOf(packet), 201) << "after " << received << " messages";
        ASSERT_EQ(packet->data.size(), 4u);
        const int t = packet->data[1];
        ASSERT_LT(t, kThreads);
        ASSERT_EQ((std::uint32_t{packet->data[2]} << 8) | packet->data[3], nextOf[t]) << "thread " << t;
        ++nextOf[t];
    }
    EXPECT_EQ(server.Receive(), nullptr);
    const auto statistics = client.GetStatistics(serverAddress);
    ASSERT_TRUE(statistics);
    EXPECT_EQ(statistics->messagesSent, kThreads * kEach);
}

// Records the numbers of the messages it is told of; the network thread and
// the sending thread both call it.
class NumberRecorder : public net::Plugin {
public:
    // The defaulted comparison lets a test compare whole lists of these with EXPECT_EQ.
    struct Numbers {
        std::uint32_t messageNumber, sequence, orderingIndex;
        std::uint8_t channel;
        bool operator==(const Numbers&) const = default;
    };

    void OnMessageSent(const net::MessageEvent& event) override { Record(sent, event); }
    void OnMessageReceived(const net::MessageEvent& event) override { Record(received, event); }

    std::vector<Numbers> Sent() {
        std::lock_guard lock(mutex);
        return sent;
    }
    std::vector<Numbers> Received() {
        std::lock_guard lock(mutex);
        return received;
    }

private:
    // The callbacks pass one of the two lists by reference, but its contents are touched only here
    // and in the getters, under the same lock.
    void Record(std::vector<Numbers>& into, const net::MessageEvent& event) {
        std::lock_guard lock(mutex);
        into.push_back({event.messageNumber, event.sequence, event.orderingIndex, event.channel});
    }

    std::mutex mutex;
    std::vector<Numbers> sent;
    std::vector<Numbers> received;
};

// Messages that went both ways before any plug-in listened still count: a
// plug-in attached later sees the connection's true numbers on both sides.
TEST_F(PeerTest, APlugInAttachedLaterSeesTheConnectionsTrueNumbers) {
    ConnectClient();
    constexpr std::uint8_t kChannel = 2;
    constexpr std::uint32_t kEarlier = 5;
    const std::vector<std::uint8_t> message = {201, 7};
    const auto send = [&] {
        return client.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, kChannel, serverAddress,
                           false);
    };
    for (std::uint32_t i = 0; i < kEarlier; ++i) {
        ASSERT_NE(send(), 0u);
        // Each message is received before the next is sent, so all five have been through both
        // peers before a plug-in is attached.
        ASSERT_TRUE(Next(server)) << "message " << i;
    }
    NumberRecorder clientSide;
    NumberRecorder serverSide;
    client.AttachPlugin(&clientSide);
    server.AttachPlugin(&serverSide);
    ASSERT_NE(send(), 0u);
    // The server must have the message before the plug-ins are detached, or its recorder could
    // miss it.
    ASSERT_TRUE(Next(server));
    // The peers belong to the fixture and outlive the recorders, so both must be detached before
    // this test returns.
    client.DetachPlugin(&clientSide);
    server.DetachPlugin(&serverSide);

    // After five earlier messages this is number 6 and sequence 6, which count from 1, but
    // ordering index 5, which counts from 0.
    const NumberRecorder::Numbers expected{kEarlier + 1, kEarlier + 1, kEarlier, kChannel};
    EXPECT_EQ(clientSide.Sent(), std::vector<NumberRecorder::Numbers>{expected});
    EXPECT_EQ(serverSide.Received(), std::vector<NumberRecorder::Numbers>{expected});
}

TEST_F(PeerTest, PushedBackPacketsComeAfterThoseStillHeld) {
    const net::SystemAddress clientAddress = ConnectClient();
    for (const std::uint8_t id : {103, 48, 104}) {
        const std::vector<std::uint8_t> message = {id};
        ASSERT_NE(SendReliable(server, message, clientAddress), 0u);
    }
    // All three must be in the queue first. Otherwise Receive could return null, or 103 could be
    // pushed back before 104 had come.
    ASSERT_TRUE(client.WaitForPackets(3, kWait));

    // Waiting for 48: 103 is kept aside, 48 taken, 104 still held.
    net::PacketPtr kept = client.Receive();
    ASSERT_EQ(IdOf(kept), 103);
    ASSERT_EQ(IdOf(client.Receive()), 48);
    // With false the packet goes behind those still held, so 104 comes out before it.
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
    // The reason, 4, reaches the client as the second byte of the notice.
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
    // Called straight after the send, without waiting for delivery: the close must let queued
    // messages go out ahead of its notice.
    client.CloseConnection(serverAddress, true, 0);
    EXPECT_EQ(Next(server)->data, last);
    EXPECT_EQ(Next(server)->data, (std::vector<std::uint8_t>{net::kDisconnectionNotification, 0}));
}

TEST_F(PeerTest, ShutdownWithGraceNotifiesAndWithoutIsLost) {
    ConnectClient();
    // The grace period leaves time for the notice, which carries reason 0.
    server.Shutdown(500);
    EXPECT_EQ(Next(client)->data, (std::vector<std::uint8_t>{net::kDisconnectionNotification, 0}));

    // The same port as before, so that `serverAddress` still fits. The limit and the password are
    // set again for the restarted server.
    ASSERT_EQ(server.Startup(4, {"127.0.0.1", serverAddress.port}, 0), StartupResult::Started);
    server.SetMaximumIncomingConnections(2);
    server.SetIncomingPassword(kPassword);
    // Without a notice only silence tells the client, so the time-out is cut to 300 ms. It must be
    // set before connecting, as the unassigned address stands for connections made later.
    client.SetTimeoutTime(300, net::kUnassignedSystemAddress);
    ConnectClient();
    server.Shutdown(0);
    // The loss is reported by the client itself, so the packet is the id alone, with no reason
    // byte.
    EXPECT_EQ(Next(client)->data, (std::vector<std::uint8_t>{net::kConnectionLost}));
}

TEST_F(PeerTest, StatisticsCountWhatWaitsToGoOut) {
    ConnectClient();
    // Atomic because the hook may read it on the server's network thread while the test changes
    // it.
    std::atomic<bool> deaf{true};
    server.SetDatagramHook(
        [&](net::Datagram&) { return deaf ? net::DatagramVerdict::Drop : net::DatagramVerdict::Deliver; });
    const auto idle = client.GetStatistics(serverAddress);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->messagesWaiting, 0u);
    EXPECT_EQ(idle->bytesWaiting, 0u);

    // Far more than the transport keeps in flight unacknowledged, then one
    // message that travels in fragments and must count once.
    constexpr std::size_t kCount = 300;
    constexpr std::size_t kBytes = 1000;
    constexpr std::size_t kLongBytes = 5000;
    for (std::size_t i = 0; i < kCount; ++i) {
        std::vector<std::uint8_t> message(kBytes, static_cast<std::uint8_t>(i));
        message[0] = 202;
        ASSERT_NE(SendReliable(client, message, serverAddress), 0u);
    }
    std::vector<std::uint8_t> longMessage(kLongBytes, 9);
    longMessage[0] = 203;
    ASSERT_NE(SendReliable(client, longMessage, serverAddress), 0u);

    const auto queued = client.GetStatistics(serverAddress);
    ASSERT_TRUE(queued);
    // Nothing is acknowledged: every byte is either in flight or waiting,
    // and the long message, sent last, waits whole behind the rest.
    EXPECT_EQ(queued->bytesInFlight + queued->bytesWaiting, kCount * kBytes + kLongBytes);
    // Must hold before the next lines subtract: the counts are unsigned and would wrap below zero.
    ASSERT_GT(queued->bytesWaiting, kLongBytes);
    EXPECT_EQ((queued->bytesWaiting - kLongBytes) % kBytes, 0u);
    // If 32000 of the 305000 bytes were in flight, 273000 would wait: 5000 of the long message and
    // 268 whole messages of 1000, which makes 269 waiting.
    EXPECT_EQ(queued->messagesWaiting, (queued->bytesWaiting - kLongBytes) / kBytes + 1);
    EXPECT_NE(net::StatisticsToString(*queued, 2).find("Messages waiting: " + std::to_string(queued->messagesWaiting)),
              std::string::npos);

    // What was dropped until now is not lost: the client resends it, so every message must still
    // arrive.
    deaf = false;
    // Runs to kCount inclusive, because the long message comes on top of the 300 short ones.
    for (std::size_t i = 0; i <= kCount; ++i) {
        ASSERT_TRUE(Next(server)) << "message " << i << " did not arrive";
    }
    // All arrived, so all went out.
    const auto drained = client.GetStatistics(serverAddress);
    ASSERT_TRUE(drained);
    EXPECT_EQ(drained->messagesWaiting, 0u);
    EXPECT_EQ(drained->bytesWaiting, 0u);
}

// The time-out set applies to connections made later and, for one address,
// to a connection already made: silence beyond it loses the connection.
TEST_F(PeerTest, SetTimeoutTimeBoundsTheSilenceAConnectionSurvives) {
    constexpr std::uint32_t kTimeoutMs = 400;
    struct Case {
        const char* name;
        bool beforeConnecting;
    };
    for (const Case& c :
         {Case{"for every connection, before connecting", true}, Case{"for one address, once connected", false}}) {
        SCOPED_TRACE(c.name);
        if (c.beforeConnecting) {
            client.SetTimeoutTime(kTimeoutMs, net::kUnassignedSystemAddress);
        }
        ConnectClient();
        if (!c.beforeConnecting) {
            // Naming the address changes the connection that is already up, which is what this
            // case is about.
            client.SetTimeoutTime(kTimeoutMs, serverAddress);
        }
        // The server now hears nothing and so acknowledges nothing, while both peers keep running.
        // No notice can reach the client.
        server.SetDatagramHook([](net::Datagram&) { return net::DatagramVerdict::Drop; });
        const auto silentSince = std::chrono::steady_clock::now();
        const std::vector<std::uint8_t> message = {153};
        // Gives the client something that goes unacknowledged.
        ASSERT_NE(SendReliable(client, message, serverAddress), 0u);
        // Far below the default time-out of ten seconds.
        EXPECT_EQ(IdOf(Next(client, std::chrono::seconds(4))), net::kConnectionLost);
        // The loss must not be reported early either: the connection has to survive the full 400
        // ms.
        EXPECT_GE(std::chrono::steady_clock::now() - silentSince, std::chrono::milliseconds(kTimeoutMs));
        // An empty hook lets datagrams through again, which the handshake of the next case needs.
        server.SetDatagramHook({});
        // The server's side goes on its own default: close it to start again.
        server.CloseConnection(server.GetSystemAddressFromIndex(0), false);
        EXPECT_EQ(server.Receive(), nullptr);
        // Back to the default, or the second case would inherit the short time-out and pass
        // without its own call having any effect.
        client.SetTimeoutTime(10000, net::kUnassignedSystemAddress);
    }
}

// However often a reliable message was lost, it goes out again within about
// a second: the wait must not double without end while the link is poor.
TEST_F(PeerTest, ResendsAnUnansweredMessageAtLeastEverySecond) {
    constexpr std::chrono::milliseconds kResendCeiling{1000};
    // What a busy machine may add to the network thread's own timing.
    constexpr std::chrono::milliseconds kSchedulingSlack{500};
    // Enough that doubling from the millisecond a loopback round trip takes
    // would pass the ceiling well before the last copy.
    constexpr std::size_t kCopies = 13;
    constexpr std::size_t kBytes = 600; // larger than any acknowledgement or ping
    ConnectClient();
    // Must outlast the wait for all copies, or the client would give up the connection before the
    // last one.
    client.SetTimeoutTime(30000, serverAddress);

    // Guards `copies` and `deaf`, which the hook and the test share.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::chrono::steady_clock::time_point> copies;
    bool deaf = true;
    server.SetDatagramHook([&](net::Datagram& datagram) {
        std::lock_guard lock(mutex);
        if (!deaf) {
            return net::DatagramVerdict::Deliver;
        }
        // A datagram with the message in it is at least as long as the message, so this counts its
        // copies and leaves out the small datagrams.
        if (datagram.length >= kBytes) {
            copies.push_back(std::chrono::steady_clock::now());
            arrived.notify_all();
        }
        return net::DatagramVerdict::Drop;
    });
    const std::vector<std::uint8_t> message(kBytes, 154);
    ASSERT_NE(SendReliable(client, message, serverAddress), 0u);
    {
        std::unique_lock lock(mutex);
        // Within the ceiling this takes under 13 s; doubling from 5 ms, the
        // last copy would come after 40 s.
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return copies.size() >= kCopies; }))
            << copies.size() << " copies";
        // Starts at the second copy, since each gap is measured from the copy before. The lock is
        // still held, so the list cannot grow meanwhile. A gap may be 1500 ms at most.
        for (std::size_t i = 1; i < copies.size(); ++i) {
            EXPECT_LE(copies[i] - copies[i - 1], kResendCeiling + kSchedulingSlack) << "before copy " << i;
        }
        // Changed under the lock that the hook takes. The block then ends and frees the lock;
        // while it was held, the hook could not let the next copy through.
        deaf = false;
    }
    const net::PacketPtr packet = Next(server);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->data, message);
    // The hook refers to local variables of this test, so it must be gone before they are.
    server.SetDatagramHook({});
}

TEST_F(PeerTest, StatisticsTextGrowsWithVerbosity) {
    ConnectClient();
    const auto statistics = client.GetStatistics(serverAddress);
    ASSERT_TRUE(statistics);
    const std::string brief = net::StatisticsToString(*statistics, 0);
    const std::string full = net::StatisticsToString(*statistics, 2);
    // Nothing has been sent since the handshake, and the handshake itself does not count.
    EXPECT_NE(brief.find("Messages sent: 0\n"), std::string::npos);
    EXPECT_NE(full.find("Average ping (ms): "), std::string::npos);
    EXPECT_NE(full.find("Messages waiting: 0\n"), std::string::npos);
    EXPECT_NE(full.find("Bytes waiting: 0\n"), std::string::npos);
    EXPECT_GT(full.size(), brief.size());
    // No connection was made to this address, so there are no statistics rather than a set of
    // zeros.
    EXPECT_FALSE(client.GetStatistics({kLoopbackIp, 1}).has_value());
}

TEST(PeerLifecycle, StartupChecksItsArguments) {
    net::Peer peer;
    // A refused Startup leaves the peer stopped and usable: Connect still reports NotStarted
    // below, and the valid Startup after it succeeds.
    EXPECT_EQ(peer.Startup(0, Loopback(), 0), StartupResult::InvalidMaxConnections);
    EXPECT_EQ(peer.Startup(1, {"not an address", 0}, 0), StartupResult::InvalidSocketAddress);
    EXPECT_EQ(peer.Connect("127.0.0.1", 1000, kPassword, 1, 10, 0), ConnectResult::NotStarted);
    ASSERT_EQ(peer.Startup(1, Loopback(), 0), StartupResult::Started);
    EXPECT_EQ(peer.Startup(1, Loopback(), 0), StartupResult::AlreadyStarted);
    // Now that the peer runs, Connect gets as far as its arguments, and port 0 or an empty host is
    // refused before any attempt begins.
    EXPECT_EQ(peer.Connect("127.0.0.1", 0, kPassword, 1, 10, 0), ConnectResult::InvalidParameter);
    EXPECT_EQ(peer.Connect("", 1000, kPassword, 1, 10, 0), ConnectResult::InvalidParameter);
    EXPECT_NE(peer.GetLocalPort(), 0);
    peer.Shutdown(0);
    EXPECT_FALSE(peer.IsActive());
    EXPECT_EQ(peer.GetLocalPort(), 0);
}

} // namespace
