// A remote system that does not play by the rules, driven through raw ENet:
// the peer must turn it away or report it, never crash or accept it.

#include "net/control_message.h"
#include "net/message_ids.h"
#include "net/peer.h"
#include "tests/net/peer_test_support.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace peer_testing;

constexpr std::uint8_t kChannels = 9;
constexpr std::uint8_t kControl = 8;

class RawClient {
public:
    RawClient() {
        host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
        host_->checksum = enet_crc32;
    }
    ~RawClient() { enet_host_destroy(host_); }

    // Services the host until an event of `type` arrives or the time runs out.
    bool WaitFor(ENetEventType type, std::chrono::milliseconds timeout = kWait) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        ENetEvent event;
        while (std::chrono::steady_clock::now() < end) {
            if (enet_host_service(host_, &event, 10) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                }
                if (event.type == type) {
                    return true;
                }
            }
        }
        return false;
    }

    bool Connect(std::uint16_t port, std::uint32_t tag) {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, kChannels, tag);
        const bool connected = peer_ != nullptr && WaitFor(ENET_EVENT_TYPE_CONNECT);
        enet_host_flush(host_); // our acknowledgement completes the server's side
        return connected;
    }

    void Send(std::uint8_t channel, const std::vector<std::uint8_t>& bytes) {
        enet_peer_send(peer_, channel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }

private:
    ENetHost* host_;
    ENetPeer* peer_ = nullptr;
};

class HostilePeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server.Startup(2, Loopback(), 0), net::StartupResult::Started);
        server.SetMaximumIncomingConnections(2);
        server.SetIncomingPassword(kPassword);
    }

    net::Peer server;
    RawClient raw;
};

TEST_F(HostilePeerTest, AnotherProtocolIsTurnedAway) {
    ASSERT_TRUE(raw.Connect(server.GetLocalPort(), 0x12345678));
    EXPECT_TRUE(raw.WaitFor(ENET_EVENT_TYPE_DISCONNECT));
    EXPECT_EQ(server.Receive(), nullptr);
}

TEST_F(HostilePeerTest, MalformedHandshakeIsReportedAndNotAccepted) {
    ASSERT_TRUE(raw.Connect(server.GetLocalPort(), net::kProtocolTag));
    const std::vector<std::vector<std::uint8_t>> junk = {
        {0x07},            // no such library message
        {0x01, 0x05, 'a'}, // a request whose password is shorter than its length
        {0x02},            // "accepted", which only a server sends
        {},                // nothing at all
    };
    for (const auto& bytes : junk) {
        raw.Send(kControl, bytes);
        EXPECT_EQ(IdOf(Next(server)), net::kModifiedPacket);
    }
    raw.Send(0, {150, 1, 2}); // a game message before the password
    EXPECT_EQ(IdOf(Next(server)), net::kModifiedPacket);
    raw.Send(kControl, net::EncodeConnectionRequest(kPassword));
    EXPECT_EQ(IdOf(Next(server)), net::kNewIncomingConnection);
}

TEST_F(HostilePeerTest, ConnectionAwaitingItsPasswordHoldsASlot) {
    // Until it sends its password or its wait runs out, a transport
    // connection counts: two systems can never both pass into one slot.
    server.SetMaximumIncomingConnections(1);
    ASSERT_TRUE(raw.Connect(server.GetLocalPort(), net::kProtocolTag));
    net::Peer client;
    ASSERT_EQ(client.Startup(1, Loopback(), 0), net::StartupResult::Started);
    ASSERT_EQ(client.Connect("127.0.0.1", server.GetLocalPort(), kPassword, 12, 500, 0), net::ConnectResult::Started);
    EXPECT_EQ(IdOf(Next(client)), net::kNoFreeIncomingConnections);
}

} // namespace
