// A client and a server talking both ways for a while through a relay that
// loses a fifth of the datagrams and delays every one by 100 ms, each way:
// the connection must hold, and every reliable message must arrive once,
// whole and in its channel's order.
//
// The test command runs it for kDefaultSoakSeconds, alone on the machine like
// every network test (RUN_SERIAL); `ctest --preset dev -R '^SoakTest'` runs
// just this one. For a longer run by hand
// set TARNHOLD_SOAK_SECONDS, for example five minutes:
//   TARNHOLD_SOAK_SECONDS=300 build/dev/tests/net/net_tests --gtest_filter='SoakTest.*'
// TARNHOLD_SOAK_SEED changes the relay's drop decisions (default 1).

#include "net/message_ids.h"
#include "net/peer.h"
#include "tests/net/peer_test_support.h"
#include "tests/support/lossy_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace peer_testing;
using Clock = std::chrono::steady_clock;

constexpr double kLossShare = 0.2;
constexpr std::chrono::milliseconds kLinkDelay{100};
constexpr int kDefaultSoakSeconds = 20;
// The silence after which a connection counts as lost, as the game client sets it.
constexpr std::uint32_t kClientTimeoutMs = 35000;
// One message each way per tick: 50 a second, about what the game sends in play.
constexpr std::chrono::milliseconds kTick{20};
// Reliable ordering channels in use; the next one carries sequenced unreliable messages.
constexpr std::uint8_t kReliableChannels = 3;
constexpr std::uint8_t kUnreliableChannel = kReliableChannels;
// Every few messages is longer than a datagram and travels in fragments.
constexpr std::size_t kLongMessageBytes = 3000;
constexpr std::uint32_t kLongMessageEvery = 16;
// The sender holds back while this many of its messages wait to go out.
constexpr std::uint64_t kMaxWaitingMessages = 64;
// After the traffic stops, what is still under way must arrive within this.
constexpr std::chrono::milliseconds kDrainCeiling{std::chrono::milliseconds{kClientTimeoutMs} + kTick * 100};
// A message may wait for resends, and those behind it on its channel with
// it, but not for long: a resend comes at least every second, so only some
// fifteen losses in a row (odds of 1 in 5 million) would take this long.
constexpr std::chrono::seconds kLongestTransit{15};
constexpr std::uint8_t kSoakMessageId = 160;

int EnvironmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    return *end == '\0' && number > 0 && number < 1'000'000 ? static_cast<int>(number) : fallback;
}

// id, channel, sequence on that channel, then a filler that follows from them.
std::vector<std::uint8_t> MakeMessage(std::uint8_t channel, std::uint32_t sequence) {
    const std::size_t length =
        sequence % kLongMessageEvery == kLongMessageEvery - 1 ? kLongMessageBytes : 6 + sequence % 200;
    std::vector<std::uint8_t> message(std::max<std::size_t>(length, 6));
    message[0] = kSoakMessageId;
    message[1] = channel;
    for (int i = 0; i < 4; ++i) {
        message[2 + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
    }
    for (std::size_t i = 6; i < message.size(); ++i) {
        message[i] = static_cast<std::uint8_t>(i * 31 + sequence + channel);
    }
    return message;
}

// One direction of the traffic: what was sent and what was checked at the far end.
struct Stream {
    std::array<std::uint32_t, kReliableChannels + 1> sent{};
    std::array<std::uint32_t, kReliableChannels + 1> received{};
    std::uint64_t unreliableArrived = 0;
    std::array<std::vector<Clock::time_point>, kReliableChannels> sentAt;
    Clock::duration longestTransit{0};
    std::uint64_t maxWaiting = 0;
    std::uint64_t heldBack = 0;
    std::vector<std::string> faults;

    std::uint64_t ReliableSent() const { return Sum(sent, kReliableChannels); }
    std::uint64_t ReliableReceived() const { return Sum(received, kReliableChannels); }

    static std::uint64_t Sum(const std::array<std::uint32_t, kReliableChannels + 1>& counts, std::size_t n) {
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            total += counts[i];
        }
        return total;
    }
};

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testing_support::LossyRelay::Options options{
            kLossShare, kLinkDelay, static_cast<std::uint32_t>(EnvironmentNumber("TARNHOLD_SOAK_SEED", 1))};
        relay = std::make_unique<testing_support::LossyRelay>(options);
        ASSERT_EQ(server.Startup(2, Loopback(), 0), net::StartupResult::Started);
        server.SetMaximumIncomingConnections(1);
        server.SetIncomingPassword(kPassword);
        server.SetTimeoutTime(kClientTimeoutMs, net::kUnassignedSystemAddress);
        ASSERT_TRUE(relay->Start(server.GetLocalPort()));
        ASSERT_EQ(client.Startup(1, Loopback(), 0), net::StartupResult::Started);
        client.SetTimeoutTime(kClientTimeoutMs, net::kUnassignedSystemAddress);
        serverAddress = {kLoopbackIp, relay->Port()};
    }

    void Connect() {
        // Enough attempts that a lossy handshake still gets through.
        ASSERT_EQ(client.Connect("127.0.0.1", relay->Port(), kPassword, 30, 1000, 0), net::ConnectResult::Started);
        const net::PacketPtr accepted = Next(client, std::chrono::seconds(30));
        ASSERT_EQ(IdOf(accepted), net::kConnectionRequestAccepted);
        const net::PacketPtr incoming = Next(server, std::chrono::seconds(30));
        ASSERT_EQ(IdOf(incoming), net::kNewIncomingConnection);
        clientAddress = incoming->systemAddress;
    }

    // Sends the next message of each channel in turn, unless the sender's
    // queue is long: then it waits, as the game does when it falls behind.
    static void SendNext(net::Peer& from, const net::SystemAddress& to, Stream& stream, std::uint32_t tick) {
        const auto statistics = from.GetStatistics(to);
        if (!statistics) {
            stream.faults.push_back("no statistics: the connection is gone");
            return;
        }
        stream.maxWaiting = std::max(stream.maxWaiting, statistics->messagesWaiting);
        if (statistics->messagesWaiting >= kMaxWaitingMessages) {
            ++stream.heldBack;
            return;
        }
        const auto channel = static_cast<std::uint8_t>(tick % kReliableChannels);
        const std::vector<std::uint8_t> reliable = MakeMessage(channel, stream.sent[channel]);
        if (from.Send(reliable, net::Priority::Medium, net::Reliability::ReliableOrdered, channel, to, false) != 0) {
            ++stream.sent[channel];
            stream.sentAt[channel].push_back(Clock::now());
        } else {
            stream.faults.push_back("a reliable send was refused");
        }
        const std::vector<std::uint8_t> unreliable = MakeMessage(kUnreliableChannel, stream.sent[kUnreliableChannel]);
        if (from.Send(unreliable, net::Priority::Medium, net::Reliability::UnreliableSequenced, kUnreliableChannel, to,
                      false) != 0) {
            ++stream.sent[kUnreliableChannel];
        }
    }

    // Checks everything the peer holds against what its sender sent.
    static void ReceiveAll(net::Peer& at, Stream& stream) {
        // Bounded: the queue cannot hold more than was sent.
        for (std::uint64_t i = 0; i < stream.ReliableSent() + stream.sent[kUnreliableChannel] + 16; ++i) {
            const net::PacketPtr packet = at.Receive();
            if (!packet) {
                return;
            }
            Check(packet->data, stream);
        }
    }

    static void Check(const std::vector<std::uint8_t>& data, Stream& stream) {
        if (data.empty() || data[0] != kSoakMessageId || data.size() < 6 || data[1] > kUnreliableChannel) {
            stream.faults.push_back("unexpected packet with id " + std::to_string(data.empty() ? -1 : data[0]));
            return;
        }
        const std::uint8_t channel = data[1];
        const std::uint32_t sequence = static_cast<std::uint32_t>(data[2]) | static_cast<std::uint32_t>(data[3]) << 8 |
                                       static_cast<std::uint32_t>(data[4]) << 16 |
                                       static_cast<std::uint32_t>(data[5]) << 24;
        if (data != MakeMessage(channel, sequence)) {
            stream.faults.push_back("message " + std::to_string(sequence) + " on channel " + std::to_string(channel) +
                                    " arrived damaged");
            return;
        }
        if (channel == kUnreliableChannel) {
            // Sequenced: some may be lost, none may come twice or late.
            if (stream.unreliableArrived > 0 && sequence < stream.received[channel]) {
                stream.faults.push_back("unreliable message " + std::to_string(sequence) + " came after a later one");
            }
            stream.received[channel] = sequence + 1;
            ++stream.unreliableArrived;
            return;
        }
        if (sequence != stream.received[channel] || sequence >= stream.sentAt[channel].size()) {
            stream.faults.push_back("channel " + std::to_string(channel) + " expected " +
                                    std::to_string(stream.received[channel]) + ", got " + std::to_string(sequence));
            return;
        }
        stream.received[channel] = sequence + 1;
        stream.longestTransit = std::max(stream.longestTransit, Clock::now() - stream.sentAt[channel][sequence]);
    }

    std::unique_ptr<testing_support::LossyRelay> relay;
    net::Peer server;
    net::Peer client;
    net::SystemAddress serverAddress;
    net::SystemAddress clientAddress;
};

TEST_F(SoakTest, ReliableMessagesSurviveALossySlowLink) {
    Connect();
    Stream up;   // client to server
    Stream down; // server to client
    const auto runFor = std::chrono::seconds(EnvironmentNumber("TARNHOLD_SOAK_SECONDS", kDefaultSoakSeconds));
    const Clock::time_point end = Clock::now() + runFor;
    Clock::time_point nextTick = Clock::now();
    // Bounded by the clock; the count only guards against a clock that stalls.
    const std::uint64_t maxTicks = static_cast<std::uint64_t>(runFor / kTick) * 4 + 16;
    for (std::uint32_t tick = 0; tick < maxTicks && Clock::now() < end; ++tick) {
        SendNext(client, serverAddress, up, tick);
        SendNext(server, clientAddress, down, tick);
        nextTick += kTick;
        // Waits for traffic, not for time: whatever arrives is checked at once.
        while (Clock::now() < nextTick) {
            client.WaitForPackets(1, std::chrono::ceil<std::chrono::milliseconds>(nextTick - Clock::now()));
            ReceiveAll(client, down);
            ReceiveAll(server, up);
        }
        if (!up.faults.empty() || !down.faults.empty()) {
            break;
        }
    }

    const Clock::time_point drainEnd = Clock::now() + kDrainCeiling;
    while (Clock::now() < drainEnd &&
           (up.ReliableReceived() < up.ReliableSent() || down.ReliableReceived() < down.ReliableSent()) &&
           up.faults.empty() && down.faults.empty()) {
        client.WaitForPackets(1, kTick);
        ReceiveAll(client, down);
        ReceiveAll(server, up);
    }

    const testing_support::LossyRelay::Counts toServer = relay->ToServer();
    const testing_support::LossyRelay::Counts toClient = relay->ToClient();
    RecordProperty("ReliableUp", std::to_string(up.ReliableSent()));
    RecordProperty("ReliableDown", std::to_string(down.ReliableSent()));
    RecordProperty("MaxWaitingUp", std::to_string(up.maxWaiting));
    const auto longest =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::max(up.longestTransit, down.longestTransit));
    RecordProperty("LongestTransitMs", std::to_string(longest.count()));
    RecordProperty("HeldBackTicks", std::to_string(up.heldBack + down.heldBack));

    EXPECT_TRUE(up.faults.empty()) << up.faults.front();
    EXPECT_TRUE(down.faults.empty()) << down.faults.front();
    EXPECT_LT(longest, kLongestTransit);
    EXPECT_EQ(up.ReliableReceived(), up.ReliableSent());
    EXPECT_EQ(down.ReliableReceived(), down.ReliableSent());
    EXPECT_GT(up.ReliableSent(), 0u);
    EXPECT_GT(down.ReliableSent(), 0u);
    EXPECT_EQ(client.GetConnectionState(serverAddress), net::ConnectionState::Connected);
    EXPECT_EQ(server.GetConnectionState(clientAddress), net::ConnectionState::Connected);
    // The link really was that poor.
    for (const auto& counts : {toServer, toClient}) {
        const double share =
            static_cast<double>(counts.dropped) / static_cast<double>(counts.forwarded + counts.dropped);
        EXPECT_NEAR(share, kLossShare, 0.05);
    }
}

} // namespace
