/*
 * Checks that the relay loses the share of datagrams it is told to, repeats its losses for the
 * same seed, and delays traffic both ways. Two tests drive it with bare UDP sockets, so that a
 * failure there points at the relay and not at the peer library; the last one puts two peers
 * through it. A client sends to the relay's port, and the server answers to the port it saw the
 * datagram come from, which is the relay's too. The relay must be started with the server's port
 * before anything is sent.
 */
#include "tests/support/lossy_relay.h"

#include "net/message_ids.h"
#include "net/peer.h"
#include "tests/net/peer_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace peer_testing;
using testing_support::LossyRelay;
using Clock = std::chrono::steady_clock;

// A plain UDP socket on 127.0.0.1, apart from the library under test.
class UdpEnd {
public:
    UdpEnd() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the system pick a free port, so two ends never ask for the same one.
        // getsockname then overwrites `address` with the port it chose.
        sockaddr_in address = To(0);
        bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~UdpEnd() { close(fd_); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    UdpEnd(const UdpEnd&) = delete;
    UdpEnd& operator=(const UdpEnd&) = delete;

    std::uint16_t Port() const { return port_; }

    void SendTo(std::uint16_t port, std::uint32_t number) {
        const sockaddr_in address = To(port);
        // The number travels in host byte order: both ends are on this machine, so no conversion
        // is needed.
        sendto(fd_, &number, sizeof number, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }

    // The next datagram's number and where it came from, or nothing within `timeout`.
    bool Receive(std::chrono::milliseconds timeout, std::uint32_t& number, std::uint16_t& fromPort) {
        pollfd fd{fd_, POLLIN, 0};
        // poll gives 0 when the time runs out and -1 on an error. Both count as nothing received
        // and leave `number` and `fromPort` as they were.
        if (poll(&fd, 1, static_cast<int>(timeout.count())) != 1) {
            return false;
        }
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(fd_, &number, sizeof number, 0, reinterpret_cast<sockaddr*>(&from), &length);
        fromPort = ntohs(from.sin_port);
        // A datagram shorter than the four bytes of a number does not count as received.
        return got == sizeof number;
    }

private:
    static sockaddr_in To(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Sends `count` numbered datagrams from the client through the relay and
// returns the numbers the server received, in arrival order. It sends in
// small batches, so that no socket buffer overflows and loses datagrams the
// relay never saw.
std::vector<std::uint32_t> PassThrough(LossyRelay& relay, UdpEnd& client, UdpEnd& server, std::uint32_t count) {
    constexpr std::uint32_t kBatch = 32;
    constexpr std::chrono::milliseconds kPollSlice{10};
    std::vector<std::uint32_t> arrived;
    const Clock::time_point deadline = Clock::now() + 4 * kWait; // only against a hang
    for (std::uint32_t sent = 0; sent < count && Clock::now() < deadline;) {
        // The last batch may be smaller: 2000 datagrams make 62 batches of 32, then one of 16.
        const std::uint32_t batchEnd = std::min(count, sent + kBatch);
        for (; sent < batchEnd; ++sent) {
            client.SendTo(relay.Port(), sent);
        }
        // Done with the batch once the relay decided on each and the server
        // has every one it passed on.
        while (Clock::now() < deadline) {
            const LossyRelay::Counts counts = relay.ToServer();
            // The relay counts from its start, so these are totals over all batches and the relay
            // must be unused when PassThrough begins. If 8 of the first 32 are dropped, the batch
            // is done when 24 have arrived.
            if (counts.forwarded + counts.dropped == sent && arrived.size() == counts.forwarded) {
                break;
            }
            std::uint32_t number = 0;
            std::uint16_t fromPort = 0;
            // The wait is short because the rest of a batch may have been dropped: the loop must
            // come back to the counts rather than wait for a datagram that never comes.
            if (server.Receive(kPollSlice, number, fromPort)) {
                arrived.push_back(number);
            }
        }
    }
    return arrived;
}

TEST(RelayTest, DropsTheSetShareTheSameWayForTheSameSeed) {
    constexpr std::uint32_t kCount = 2000;
    std::vector<std::vector<std::uint32_t>> runs;
    // Seed 7 runs twice and must lose the same datagrams; seed 8 must lose others. Each run has
    // its own sockets and relay, so nothing carries over.
    for (const std::uint32_t seed : {7u, 7u, 8u}) {
        UdpEnd client;
        UdpEnd server;
        LossyRelay relay({0.25, std::chrono::milliseconds(0), seed});
        ASSERT_TRUE(relay.Start(server.Port()));
        runs.push_back(PassThrough(relay, client, server, kCount));
        EXPECT_EQ(relay.ToServer().forwarded, runs.back().size());
        EXPECT_EQ(relay.ToServer().forwarded + relay.ToServer().dropped, kCount);
        EXPECT_TRUE(std::is_sorted(runs.back().begin(), runs.back().end())) << "seed " << seed;
        // For 2000 independent draws at a loss of 0.25 the standard deviation is about 0.0097, so
        // 0.04 allows some four of them.
        EXPECT_NEAR(static_cast<double>(runs.back().size()) / kCount, 0.75, 0.04) << "seed " << seed;
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
}

TEST(RelayTest, PassesAnswersBackAfterTheDelayEachWay) {
    constexpr std::chrono::milliseconds kDelay{80};
    UdpEnd client;
    UdpEnd server;
    LossyRelay relay({0.0, kDelay, 1});
    ASSERT_TRUE(relay.Start(server.Port()));

    // Taken before the send, so the time measured can only be longer than the relay's delay, never
    // shorter.
    const Clock::time_point sent = Clock::now();
    client.SendTo(relay.Port(), 41);
    std::uint32_t number = 0;
    std::uint16_t relayPort = 0;
    ASSERT_TRUE(server.Receive(kWait, number, relayPort));
    EXPECT_EQ(number, 41u);
    EXPECT_GE(Clock::now() - sent, kDelay);
    EXPECT_NE(relayPort, client.Port()); // the server sees the relay, not the client

    server.SendTo(relayPort, 42);
    std::uint16_t fromPort = 0;
    ASSERT_TRUE(client.Receive(kWait, number, fromPort));
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(fromPort, relay.Port());
    // The answer crossed the relay as well: two delays of 80 ms make at least 160 ms since the
    // first send.
    EXPECT_GE(Clock::now() - sent, 2 * kDelay);
    EXPECT_EQ(relay.ToClient().forwarded, 1u);
}

TEST(RelayTest, PeersConnectThroughItAndSeeItsDelayInTheirPing) {
    constexpr std::chrono::milliseconds kDelay{60};
    net::Peer server;
    net::Peer client;
    ASSERT_EQ(server.Startup(1, Loopback(), 0), net::StartupResult::Started);
    server.SetMaximumIncomingConnections(1);
    server.SetIncomingPassword(kPassword);
    LossyRelay relay({0.0, kDelay, 1});
    ASSERT_TRUE(relay.Start(server.GetLocalPort()));
    ASSERT_EQ(client.Startup(1, Loopback(), 0), net::StartupResult::Started);
    ASSERT_EQ(client.Connect("127.0.0.1", relay.Port(), kPassword, 12, 500, 0), net::ConnectResult::Started);
    ASSERT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
    // The client knows the server by the relay's address. A ping goes there and back, so it takes
    // at least 2 * 60 = 120 ms.
    EXPECT_GE(client.GetLastPing({kLoopbackIp, relay.Port()}), 2 * kDelay.count());
}

} // namespace
