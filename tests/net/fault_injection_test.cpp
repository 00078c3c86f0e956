/*
 * Runs two peers over loopback while a hook on incoming datagrams loses, repeats or damages them,
 * and checks what the application still sees. One test expects complete, ordered delivery in both
 * directions under moderate faults; the other expects both ends to report a lost connection when
 * everything reaching the client is damaged. Injectors are locals of a test while the peers belong
 * to the fixture, so hooks are removed before the test returns.
 */
#include "net/peer.h"

#include "net/message_ids.h"
#include "tests/net/peer_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <vector>

namespace {

using namespace peer_testing;

// Drops, replays and damages incoming datagrams at random (seeded, so a
// failure repeats). A replay hands the library an earlier datagram again in
// place of the current one: a duplicate of the old and a loss of the new.
class FaultInjector {
public:
    // Shares of a single roll in [0, 1), laid end to end, so their sum should not exceed 1.
    struct Rates {
        double drop;
        double replay;
        double corrupt;
    };

    FaultInjector(std::uint32_t seed, Rates rates) : random_(seed), rates_(rates) {}

    // One roll picks the fate. With rates 0.10, 0.05 and 0.05, a roll of 0.07 drops, 0.12 replays,
    // 0.17 corrupts and 0.5 passes the datagram on unchanged.
    net::DatagramVerdict operator()(net::Datagram& datagram) {
        std::lock_guard lock(mutex_);
        if (!enabled_) {
            return net::DatagramVerdict::Deliver;
        }
        const double roll = chance_(random_);
        if (roll < rates_.drop) {
            ++dropped;
            return net::DatagramVerdict::Drop;
        }
        // Replaying needs a stored datagram that fits the buffer. Otherwise the roll falls through
        // and, being below the sum of the three rates, damages the current datagram instead.
        if (roll < rates_.drop + rates_.replay && !previous_.empty() && previous_.size() <= datagram.capacity) {
            ++replayed;
            std::copy(previous_.begin(), previous_.end(), datagram.data);
            datagram.length = previous_.size();
            return net::DatagramVerdict::Deliver;
        }
        // Stored before any damage, so a later replay is an intact duplicate. Dropped and replayed
        // datagrams do not get here, so the same one may be replayed more than once.
        previous_.assign(datagram.data, datagram.data + datagram.length);
        if (roll < rates_.drop + rates_.replay + rates_.corrupt) {
            ++corrupted;
            Corrupt(datagram);
        }
        return net::DatagramVerdict::Deliver;
    }

    void Enable(bool enabled) {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
    }

    // Atomic because the test reads the counters without taking the mutex.
    std::atomic<int> dropped{0};
    std::atomic<int> replayed{0};
    std::atomic<int> corrupted{0};

private:
    // Called with the mutex held, as it draws from the shared generator.
    void Corrupt(net::Datagram& datagram) {
        // For an empty datagram, length - 1 below would wrap to a huge upper bound.
        if (datagram.length == 0) {
            return;
        }
        std::uniform_int_distribution<std::size_t> position(0, datagram.length - 1);
        switch (random_() % 3) {
        case 0: // one bit flipped
            datagram.data[position(random_)] ^= static_cast<std::uint8_t>(1u << (random_() % 8));
            break;
        case 1: // a burst of garbage
            for (int i = 0; i < 8; ++i) {
                // Positions may repeat, so the burst touches at most eight bytes, fewer in a short
                // datagram.
                datagram.data[position(random_)] = static_cast<std::uint8_t>(random_());
            }
            break;
        default: // cut short
            // The new length is between 0 and the old length - 1, so at least one byte is lost and
            // the datagram may end up empty.
            datagram.length = position(random_);
            break;
        }
    }

    std::mutex mutex_;
    std::mt19937 random_;
    std::uniform_real_distribution<double> chance_{0.0, 1.0};
    Rates rates_;
    bool enabled_ = true;
    std::vector<std::uint8_t> previous_;
};

class FaultInjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server.Startup(2, Loopback(), 0), net::StartupResult::Started);
        server.SetMaximumIncomingConnections(1);
        server.SetIncomingPassword(kPassword);
        ASSERT_EQ(client.Startup(1, Loopback(), 0), net::StartupResult::Started);
        serverAddress = {kLoopbackIp, server.GetLocalPort()};
    }

    // Waits for both ends to report the connection and returns the client's address as the server
    // sees it, which the server needs for sending. It uses EXPECT because ASSERT needs a function
    // returning void.
    net::SystemAddress Connect() {
        EXPECT_EQ(client.Connect("127.0.0.1", serverAddress.port, kPassword, 12, 500, 0), net::ConnectResult::Started);
        EXPECT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
        const net::PacketPtr incoming = Next(server);
        EXPECT_EQ(IdOf(incoming), net::kNewIncomingConnection);
        return incoming ? incoming->systemAddress : net::kUnassignedSystemAddress;
    }

    net::Peer server;
    net::Peer client;
    net::SystemAddress serverAddress;
};

void SendNumbered(net::Peer& from, const net::SystemAddress& to, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        net::BitStream message;
        message.WriteUInt8(200);
        message.WriteUInt32(i);
        // Filler grows with the number and starts again at 300: message 299 is 5 + 299 = 304 bytes
        // long, message 300 only 5. Sizes thus vary, and the receiver can work out each one from
        // the number.
        message.WriteBytes(std::vector<std::uint8_t>(i % 300, 0x5A).data(), i % 300);
        ASSERT_NE(from.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0, to, false), 0u);
    }
}

// Every message arrives once, in order, intact; nothing else arrives. A
// datagram lost again and again waits longer each time before it is sent
// anew, so one message may take a while on a busy machine.
void ExpectNumbered(net::Peer& at, std::uint32_t count) {
    constexpr std::chrono::milliseconds kPatience{20000};
    for (std::uint32_t i = 0; i < count; ++i) {
        const net::PacketPtr packet = Next(at, kPatience);
        ASSERT_TRUE(packet) << "message " << i << " did not arrive";
        ASSERT_EQ(IdOf(packet), 200) << "message " << i;
        // A view into the packet's bytes, valid while the packet lives.
        net::BitStream stream(packet->data.data(), packet->data.size(), false);
        std::uint8_t id = 0;
        std::uint32_t sequence = 0;
        ASSERT_TRUE(stream.ReadUInt8(id) && stream.ReadUInt32(sequence));
        // Catches loss, repetition and reordering at once, since any of them puts a different
        // number here.
        ASSERT_EQ(sequence, i);
        ASSERT_EQ(packet->data.size(), 5u + i % 300);
        ASSERT_EQ(std::count(packet->data.begin() + 5, packet->data.end(), 0x5A), static_cast<long>(i % 300));
    }
}

TEST_F(FaultInjectionTest, ReliableOrderedDeliverySurvivesDropsReplaysAndDamage) {
    // Different seeds give the two directions different fault patterns.
    FaultInjector atServer(1, {0.10, 0.05, 0.05});
    FaultInjector atClient(2, {0.10, 0.05, 0.05});
    // Passed by reference because the injector's mutex and atomics make it uncopyable, and because
    // its counters are read at the end.
    server.SetDatagramHook(std::ref(atServer));
    client.SetDatagramHook(std::ref(atClient));
    // Longer than the 20 seconds that ExpectNumbered waits for one message, so a slow resend is
    // not cut off by a timeout.
    server.SetTimeoutTime(30000, net::kUnassignedSystemAddress);
    client.SetTimeoutTime(30000, net::kUnassignedSystemAddress);

    const net::SystemAddress clientAddress = Connect();
    constexpr std::uint32_t kCount = 800;
    // Both directions are queued before either is read, so the two flows share the link.
    SendNumbered(client, serverAddress, kCount);
    SendNumbered(server, clientAddress, kCount);
    ExpectNumbered(server, kCount);
    ExpectNumbered(client, kCount);

    EXPECT_EQ(client.GetConnectionState(serverAddress), net::ConnectionState::Connected);
    EXPECT_EQ(server.GetConnectionState(clientAddress), net::ConnectionState::Connected);
    for (const FaultInjector* injector : {&atServer, &atClient}) {
        // Proves that each kind of fault really occurred; otherwise the test could pass on a clean
        // link.
        EXPECT_GT(injector->dropped, 0);
        EXPECT_GT(injector->replayed, 0);
        EXPECT_GT(injector->corrupted, 0);
    }
    // Damage is caught below the application: nothing malformed came up.
    EXPECT_EQ(server.Receive(), nullptr);
    EXPECT_EQ(client.Receive(), nullptr);
    server.SetDatagramHook(nullptr);
    client.SetDatagramHook(nullptr);
}

TEST_F(FaultInjectionTest, HopelessLinkEndsAsALostConnection) {
    // A corrupt rate of 1.0 lies above any roll, so once enabled each nonempty datagram reaching
    // the client is damaged.
    FaultInjector atClient(3, {0.0, 0.0, 1.0});
    // Off during the handshake, which could not complete otherwise.
    atClient.Enable(false);
    client.SetDatagramHook(std::ref(atClient));
    client.SetTimeoutTime(300, net::kUnassignedSystemAddress);
    server.SetTimeoutTime(300, net::kUnassignedSystemAddress);
    const net::SystemAddress clientAddress = Connect();

    atClient.Enable(true);
    const std::vector<std::uint8_t> message = {200, 1};
    SendReliable(client, message, serverAddress);
    SendReliable(server, message, clientAddress);
    // The server's message may still have got through before the damage began.
    net::PacketPtr packet = Next(client);
    if (IdOf(packet) == 200) {
        packet = Next(client);
    }
    EXPECT_EQ(IdOf(packet), net::kConnectionLost);
    packet = Next(server);
    if (IdOf(packet) == 200) {
        packet = Next(server);
    }
    // Only the client's incoming side is damaged, yet the server must give up as well.
    EXPECT_EQ(IdOf(packet), net::kConnectionLost);
    client.SetDatagramHook(nullptr);
}

} // namespace
