/*
 * Drives a Client over a loopback connection to a fake game server, after checking the two pieces
 * below it: the split of the server address and the queued copy of a packet. Packets travel from
 * the server into the client's net::Peer, ReceivePackets moves them into client.packetQueue, and
 * the tests read that queue directly or let DispatchPackets hand its records to a handler. Most
 * tests never dispatch, so they set connectionState by hand where a handled message would have
 * changed it. Waits are bounded by kPacketWaitLimit or end on a condition, because packets arrive
 * from another thread of work.
 */
#include "classes/client/client.h"

#include "classes/common/net_bit_stream.h"
#include "net/message_ids.h"
#include "net/peer.h"
#include "tests/classes/client/loopback_timing.h"
#include "tests/support/temp_dir.h"
#include "tools/scripted_world/fake_game_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::FakeGameServer;
using Message = FakeGameServer::Message;

// --- the server address

struct EndpointCase {
    const char* address;
    const char* host;
    // 60000 is the port expected wherever the text gives none, gives no number, or gives one that
    // comes to 0.
    std::uint16_t port;
};

// GoogleTest finds this overload by argument lookup and prints the address for a failed case
// instead of the raw bytes of the struct.
void PrintTo(const EndpointCase& c, std::ostream* os) {
    *os << '"' << c.address << '"';
}

class ServerEndpointTest : public ::testing::TestWithParam<EndpointCase> {};

// The host ends at the first colon and the number after it is read up to the first character that
// is no digit, so "h:1:2" gives host "h" and port 1, and "h:7000x" gives 7000.
TEST_P(ServerEndpointTest, SplitsAtTheFirstColon) {
    const EndpointCase& c = GetParam();
    const ServerEndpoint endpoint = ParseServerEndpoint(c.address);
    EXPECT_EQ(endpoint.host, c.host);
    EXPECT_EQ(endpoint.port, c.port);
}

// The port keeps the low 16 bits: 70000 - 65536 = 4464, while 65536 leaves 0 and so falls back to
// 60000. The twenty-digit number is too large for the integer it is read into and ends as 65535,
// all 16 bits set.
INSTANTIATE_TEST_SUITE_P(Addresses, ServerEndpointTest,
                         ::testing::Values(EndpointCase{"game.example", "game.example", 60000},
                                           EndpointCase{"game.example:7000", "game.example", 7000},
                                           EndpointCase{"game.example:0", "game.example", 60000},
                                           EndpointCase{"game.example:port", "game.example", 60000},
                                           EndpointCase{"game.example:", "game.example", 60000},
                                           // Truncated to 16 bits, as the number it reads.
                                           EndpointCase{"game.example:70000", "game.example", 4464},
                                           EndpointCase{"game.example:65536", "game.example", 60000},
                                           EndpointCase{"game.example:99999999999999999999", "game.example", 65535},
                                           EndpointCase{"h:7000x", "h", 7000}, EndpointCase{"h:1:2", "h", 1},
                                           EndpointCase{"", "", 60000}));

// --- the queued copy of a packet

struct CopyCase {
    std::size_t length;
    bool inlineCopy;
    // Inline records report 2048 bits (256 bytes) whatever their length, even for an empty packet;
    // longer ones report exactly length * 8.
    std::size_t bitsAllocated;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.length << " bytes";
}

class QueuedPacketTest : public ::testing::TestWithParam<CopyCase> {};

// 255 bytes is the last length kept inline and 256 the first that is not, so both sides of the
// limit are among the cases, as is the empty packet.
TEST_P(QueuedPacketTest, CopiesThePacketInlineUpTo255Bytes) {
    const CopyCase& c = GetParam();
    net::Packet packet;
    for (std::size_t i = 0; i < c.length; ++i) {
        // As 7 is odd, the byte pattern repeats only after 256 bytes, so a copy that is shifted or
        // cut short shows up in the comparison at the end.
        packet.data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    }
    packet.bitSize = static_cast<std::uint32_t>(c.length * 8);
    const std::unique_ptr<QueuedPacket> record = QueuedPacket::Make(packet);
    ASSERT_NE(record, nullptr);
    packet.data.assign(c.length, 0); // the record keeps its own copy
    const NetBitStream& stream = record->stream;
    EXPECT_EQ(stream.UsesInlineBuffer(), c.inlineCopy);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.length * 8);
    EXPECT_EQ(stream.GetNumberOfBitsAllocated(), c.bitsAllocated);
    // A new record must be readable from its first bit and must not look as if it had been offered
    // to a handler: offset, attempts and handlerValue all start at 0.
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    EXPECT_EQ(record->attempts, 0);
    EXPECT_EQ(record->handlerValue, 0);
    for (std::size_t i = 0; i < c.length; ++i) {
        ASSERT_EQ(stream.GetData()[i], static_cast<std::uint8_t>(i * 7 + 1)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, QueuedPacketTest,
                         ::testing::Values(CopyCase{0, true, 2048}, CopyCase{1, true, 2048}, CopyCase{255, true, 2048},
                                           CopyCase{256, false, 256 * 8}, CopyCase{4000, false, 4000 * 8}));

// --- against the fake game server

Message bytes(std::initializer_list<std::uint8_t> values) {
    return Message(values);
}

// Lists the first byte of each queued record in queue order. It looks at the data directly instead
// of reading from the stream, so the read offsets stay where they were; a record shorter than 8
// bits is listed as 0.
std::vector<std::uint8_t> queuedIds(const Client& client) {
    std::vector<std::uint8_t> ids;
    for (const std::unique_ptr<QueuedPacket>& packet : client.packetQueue) {
        ids.push_back(packet->stream.GetNumberOfBitsUsed() >= 8 ? packet->stream.GetData()[0] : 0);
    }
    return ids;
}

// Each test gets its own server and a client that knows its address but has not connected yet;
// connect() brings the pair to an accepted connection with an empty queue.
class ClientConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server has to be started first, since its port goes into the client's address in the
        // next step.
        ASSERT_TRUE(server.Start());
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
    }

    // Receives until the queue holds `count` records, within the limit.
    bool receiveUntilQueued(std::size_t count) {
        // The steady clock keeps the limit right even when the system time is changed during the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() + kPacketWaitLimit;
        while (client.packetQueue.size() < count && std::chrono::steady_clock::now() < deadline) {
            // The peer can be null here: when another thread runs Connect, this loop may start
            // before the peer exists. It then just tries again until the deadline.
            if (net::Peer* peer = client.GetPeer()) {
                peer->WaitForPackets(1, kPollSlice);
            }
            client.ReceivePackets();
        }
        // More records than asked for also count as success, and so do records that were queued
        // before the call. Tests that need an exact content compare queuedIds afterwards.
        return client.packetQueue.size() >= count;
    }

    // Connects and takes the acceptance out of the queue, as the dispatch would.
    void connect() {
        // ASSERT macros need a function returning void, and a failure in here leaves this helper,
        // not the test that called it.
        ASSERT_TRUE(client.Connect());
        ASSERT_TRUE(receiveUntilQueued(1));
        ASSERT_EQ(queuedIds(client), std::vector<std::uint8_t>{net::kConnectionRequestAccepted});
        client.packetQueue.clear();
        client.connectionState = Client::kConnectionAccepted;
        // The client may see the acceptance before the server has counted it as connected; waiting
        // here lets the tests send from the server straight away.
        ASSERT_TRUE(server.WaitForClients(1));
    }

    // Declared before the client and therefore destroyed after it, so the server still exists
    // while the client is torn down.
    FakeGameServer server;
    Client client;
};

TEST_F(ClientConnectionTest, ConnectStartsAPeerThatTheServerAccepts) {
    EXPECT_EQ(client.GetPeer(), nullptr);
    // The ready text and the pause are set to values Connect has to undo, otherwise the checks
    // below would pass on a client that touches neither.
    client.SetLoginReadyText("from the last server");
    client.receivePaused = true;
    connect();
    EXPECT_NE(client.GetPeer(), nullptr);
    EXPECT_FALSE(client.receivePaused);
    EXPECT_EQ(client.GetLoginReadyText(), "");
}

TEST_F(ClientConnectionTest, ConnectMakesNoSecondPeerWhileOneExists) {
    // An attempt under way: the state is still 0 until the acceptance.
    server.HoldAcceptance();
    ASSERT_TRUE(client.Connect());
    net::Peer* first = client.GetPeer();
    ASSERT_NE(first, nullptr);
    // Once the server holds a datagram back, the attempt is known to be under way and unanswered,
    // which is the state the second Connect has to meet.
    ASSERT_TRUE(server.WaitForHeldDatagrams(1));
    EXPECT_TRUE(client.Connect());
    EXPECT_EQ(client.GetPeer(), first);
    server.ReleaseAcceptance();
    ASSERT_TRUE(receiveUntilQueued(1));
    EXPECT_EQ(queuedIds(client), std::vector<std::uint8_t>{net::kConnectionRequestAccepted});
    // Connected: true at once, the same peer, the queue untouched.
    client.connectionState = Client::kConnectionAccepted;
    EXPECT_TRUE(client.Connect());
    EXPECT_EQ(client.GetPeer(), first);
    EXPECT_EQ(client.packetQueue.size(), 1u);
}

TEST_F(ClientConnectionTest, ConnectAgainAfterTheConnectionWasLostReusesThePeer) {
    connect();
    net::Peer* first = client.GetPeer();
    // The 4 is the reason; it travels as the byte after the message id, as the test on the
    // connection's end checks.
    server.Disconnect(4);
    ASSERT_TRUE(receiveUntilQueued(1));
    ASSERT_EQ(queuedIds(client), std::vector<std::uint8_t>{net::kDisconnectionNotification});
    // What the last connection left (say a message kept for an entity)
    // does not reach the new one.
    client.connectionState = Client::kNotConnected; // as the dispatch of 21 leaves it
    ASSERT_TRUE(client.Connect());
    EXPECT_EQ(client.GetPeer(), first);
    // The disconnection record was still queued when Connect ran. One receive must now leave the
    // acceptance alone in the queue, so the old record has to be gone.
    ASSERT_TRUE(first->WaitForPackets(1, kPacketWaitLimit));
    client.ReceivePackets();
    EXPECT_EQ(queuedIds(client), std::vector<std::uint8_t>{net::kConnectionRequestAccepted});
}

// The login menu connects on a thread of its own while the main thread goes
// on receiving every frame (the tsan preset checks the hand-over).
TEST_F(ClientConnectionTest, ConnectFromASecondThreadWhileTheMainThreadReceives) {
    bool connected = false;
    // The flag is a plain bool: the thread writes it and the main thread reads it only after
    // join(), which orders the two accesses.
    std::thread login([&] { connected = client.Connect(); });
    const bool accepted = receiveUntilQueued(1);
    login.join();
    EXPECT_TRUE(connected);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(queuedIds(client), std::vector<std::uint8_t>{net::kConnectionRequestAccepted});
}

TEST_F(ClientConnectionTest, AConnectionRefusedByTheLibraryReportsFalse) {
    client.SetServerAddress(":7000"); // no host: the library refuses at once
    EXPECT_FALSE(client.Connect());
}

TEST_F(ClientConnectionTest, ReceiveModeOneTakesEveryPacketInOrder) {
    connect();
    for (std::uint8_t id : {103, 104, 106}) {
        ASSERT_TRUE(server.Send(bytes({id, 1, 2})));
    }
    ASSERT_TRUE(receiveUntilQueued(3));
    EXPECT_EQ(queuedIds(client), (std::vector<std::uint8_t>{103, 104, 106}));
}

// The records of one frame's messages serve the next frame's: each message
// still reaches its handler as received, never offered before.
TEST_F(ClientConnectionTest, MessagesOfALaterFrameArriveAsNewInReusedRecords) {
    constexpr std::uint8_t kTestId = 125;
    struct Seen {
        std::uint8_t payload;
        std::int32_t attempts;
        std::int32_t handlerValue;
        std::size_t bits;
    };
    std::vector<Seen> seen;
    client.SetMessageHandler(kTestId, [&seen](Client&, QueuedPacket& packet) {
        Seen entry{0, packet.attempts, packet.handlerValue, packet.stream.GetNumberOfBitsUsed()};
        packet.stream.ReadByte(entry.payload);
        seen.push_back(entry);
        // The handler soils the record on purpose, with a read offset, a handler value and a
        // failed stream. If a reused record kept any of it, the payloads or the handlerValue of
        // the second frame would differ.
        packet.handlerValue = 99;
        packet.stream.SetFailed();
        // Returning true reports the message as handled, so its record leaves the queue; the check
        // for an empty queue at the end relies on it.
        return true;
    });
    connect();
    // Payloads run from 1 to 5 across both frames, so record i must carry i + 1. The fourth
    // message alone has three bytes, 24 bits against 16, which shows that a reused record takes
    // the new length.
    const std::vector<std::vector<std::uint8_t>> frames[] = {{{kTestId, 1}, {kTestId, 2}, {kTestId, 3}},
                                                             {{kTestId, 4, 0xEE}, {kTestId, 5}}};
    for (const std::vector<std::vector<std::uint8_t>>& frame : frames) {
        for (const std::vector<std::uint8_t>& message : frame) {
            auto packet = std::make_unique<net::Packet>();
            packet->data = message;
            packet->bitSize = static_cast<std::uint32_t>(message.size() * 8);
            // With false the packet goes behind those already waiting, so the payloads come out in
            // the order in which they were pushed.
            client.GetPeer()->PushBackPacket(std::move(packet), false);
        }
        client.ReceivePackets();
        client.DispatchPackets();
    }
    ASSERT_EQ(seen.size(), 5u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].payload, i + 1) << i;
        // The attempt is counted before the handler is called, so a first offer already shows 1.
        EXPECT_EQ(seen[i].attempts, 1) << i;
        EXPECT_EQ(seen[i].handlerValue, 0) << i;
        EXPECT_EQ(seen[i].bits, i == 3 ? 24u : 16u) << i;
    }
    EXPECT_TRUE(client.packetQueue.empty());
}

TEST_F(ClientConnectionTest, AwaitingALoginAnswerLetsItThroughAndPushesTheOthersBack) {
    connect();
    client.AwaitMessage(48);
    for (std::uint8_t id : {103, 48, 104}) {
        ASSERT_TRUE(server.Send(bytes({id})));
    }
    // All three packets have to be in the peer before the one ReceivePackets call, or the order
    // found after the push-back would depend on timing.
    ASSERT_TRUE(client.GetPeer()->WaitForPackets(3, kPacketWaitLimit));
    client.ReceivePackets();
    EXPECT_EQ(queuedIds(client), std::vector<std::uint8_t>{48});
    // The awaited message ends the wait by itself: the mode returns to receiving all and the id is
    // cleared, without a second call from the login code.
    EXPECT_EQ(client.GetReceiveMode(), Client::kReceiveAll);
    EXPECT_EQ(client.GetAwaitedMessageId(), Client::kNoAwaitedMessage);
    client.packetQueue.clear();
    // 103 went back behind 104, which the library still held.
    client.ReceivePackets();
    EXPECT_EQ(queuedIds(client), (std::vector<std::uint8_t>{104, 103}));
}

TEST_F(ClientConnectionTest, AwaitingALoginAnswerStillTakesTheConnectionsEnd) {
    connect();
    client.AwaitMessage(50);
    ASSERT_TRUE(server.Send(bytes({103})));
    ASSERT_TRUE(client.GetPeer()->WaitForPackets(1, kPacketWaitLimit));
    server.Disconnect(4);
    // The count covers what the peer holds, and 103 has not been received yet, so the notification
    // makes it two.
    ASSERT_TRUE(client.GetPeer()->WaitForPackets(2, kPacketWaitLimit));
    client.ReceivePackets();
    ASSERT_EQ(queuedIds(client), std::vector<std::uint8_t>{net::kDisconnectionNotification});
    EXPECT_EQ(client.packetQueue[0]->stream.GetNumberOfBitsUsed(), 16u); // the reason byte came along
    EXPECT_EQ(client.packetQueue[0]->stream.GetData()[1], 4);
    // The end of the connection is let through but is not the answer, so the client goes on
    // awaiting 50.
    EXPECT_EQ(client.GetReceiveMode(), Client::kReceiveAwaited);
    EXPECT_EQ(client.GetAwaitedMessageId(), 50);
}

TEST_F(ClientConnectionTest, SendGoesOutOnlyWhenConnectedAndCountsWhatWent) {
    connect();
    // Two sends must vanish without being counted: this one because the client is not connected,
    // the empty one although it is.
    NetBitStream early;
    early.WriteUInt8(240);
    early.WriteUInt32(1);
    client.connectionState = Client::kNotConnected;
    client.Send(early);
    NetBitStream empty;
    client.connectionState = Client::kConnectionAccepted;
    client.Send(empty);
    EXPECT_EQ(client.GetTrafficStatistics().SentTotal().messagesTotal, 0u);
    EXPECT_FALSE(client.GetTrafficStatistics().IsChanged());

    NetBitStream message;
    // 8 + 16 + 1 = 25 bits. The 16-bit value goes out high byte first as 1, 2, and the single bit
    // lands at the top of the last byte, giving 0x80. The statistics count the 25 bits, not the 32
    // of the padded bytes.
    message.WriteUInt8(200);
    message.WriteUInt16(0x0102);
    message.WriteBit(true);
    client.Send(message);
    const std::optional<Message> received = server.WaitForMessage(200);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, bytes({200, 1, 2, 0x80}));
    // Reliable and ordered: had the early one gone out, it would be first.
    EXPECT_EQ(server.Received().size(), 1u);
    const TrafficStatistics& traffic = client.GetTrafficStatistics();
    EXPECT_TRUE(traffic.IsChanged());
    EXPECT_EQ(traffic.Sent(200).messagesTotal, 1u);
    EXPECT_EQ(traffic.Sent(200).messagesSinceDump, 1u);
    EXPECT_EQ(traffic.Sent(200).bitsTotal, 25u);
    EXPECT_EQ(traffic.Sent(200).bitsSinceDump, 25u);
    EXPECT_EQ(traffic.SentTotal().messagesTotal, 1u);
    EXPECT_EQ(traffic.SentTotal().bitsTotal, 25u);
    EXPECT_EQ(traffic.Sent(240).messagesTotal, 0u);
}

TEST_F(ClientConnectionTest, DropPacketsEmptiesTheQueueAndWhatThePeerHolds) {
    connect();
    ASSERT_TRUE(server.Send(bytes({103})));
    ASSERT_TRUE(receiveUntilQueued(1));
    // 103 is already in the client's queue while 104 is left in the peer, so the drop has to clear
    // both places.
    ASSERT_TRUE(server.Send(bytes({104})));
    ASSERT_TRUE(client.GetPeer()->WaitForPackets(1, kPacketWaitLimit));
    client.DropPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(client.GetPeer()->Receive(), nullptr);
}

TEST_F(ClientConnectionTest, DisconnectEndsThePeerAndPutsTheReceiveStateBack) {
    testing_support::TempDir temp;
    ChatHistory& history = client.GetInterface().chatHistory;
    history.SetFolder(temp.path());
    history.Open("-8");
    history.Append(3, "said before the end");
    connect();
    // The states Disconnect must put back are all set away from rest first: an awaited id, a
    // packet still in the peer and a logged-in state.
    client.AwaitMessage(48);
    ASSERT_TRUE(server.Send(bytes({103})));
    ASSERT_TRUE(client.GetPeer()->WaitForPackets(1, kPacketWaitLimit));
    client.connectionState = Client::kLoggedIn;
    client.Disconnect();
    EXPECT_EQ(client.GetPeer(), nullptr);
    EXPECT_EQ(client.GetConnectionState(), Client::kNotConnected);
    // Receiving stays paused from Disconnect until the next Connect lifts it, as the last check of
    // this test shows.
    EXPECT_TRUE(client.receivePaused);
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(client.GetReceiveMode(), Client::kReceiveAll);
    EXPECT_EQ(client.GetAwaitedMessageId(), Client::kNoAwaitedMessage);
    // The chat history was saved, then cleared.
    const ChatHistoryFileContents saved =
        ReadChatHistoryFile(testing_support::TempDir::read(temp.path() + "/-8/ch_3.log"));
    // The file lies in the folder of the owner passed to Open and carries the channel number:
    // owner "-8" and channel 3 give /-8/ch_3.log.
    ASSERT_EQ(saved.messages.size(), 1u);
    EXPECT_EQ(saved.messages[0].text, "said before the end");
    EXPECT_EQ(history.GetOwner(), "");
    EXPECT_TRUE(history.GetChannel(3).empty());
    EXPECT_TRUE(server.WaitForClients(0));
    // A later Connect starts afresh with a new peer.
    ASSERT_TRUE(client.Connect());
    EXPECT_NE(client.GetPeer(), nullptr);
    EXPECT_FALSE(client.receivePaused);
}

} // namespace
