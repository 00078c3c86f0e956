// What a busy frame costs the client's network side: 5,000 server messages
// taken from the network library into the packet queue and dispatched, and
// 1,000 messages that their handler keeps and that are offered again every
// frame. Beside them, the raw network library: the same packets received and
// switched on their first byte.
//
// The packets are handed to the peers with PushBackPacket, so that the
// socket's speed (net_bench measures it) does not blur the client's own cost.

#include "classes/client/client.h"
#include "net/peer.h"
#include "tools/scripted_world/fake_game_server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kMessagesPerFrame = 5000;
constexpr int kKeptPerFrame = 1000;
constexpr auto kWait = std::chrono::seconds(10);
// An id without a handler, and an entity change for an entity nobody knows:
// both are consumed.
constexpr std::uint8_t kUnhandledId = 125;
constexpr std::uint8_t kEntityChangedId = 103;
// An erased modifier of an unknown item waits for the item: kept.
constexpr std::uint8_t kModifierErasedId = 130;

net::PacketPtr makePacket(std::vector<std::uint8_t> bytes) {
    auto packet = std::make_unique<net::Packet>();
    packet->bitSize = static_cast<std::uint32_t>(bytes.size() * 8);
    packet->data = std::move(bytes);
    return packet;
}

std::vector<std::uint8_t> frameMessage(int index) {
    if (index % 2 == 0) {
        return {kUnhandledId, 1, 2, 3};
    }
    return {kEntityChangedId, 0x7F, 0x00, 0x00, static_cast<std::uint8_t>(index)};
}

void pushFrame(net::Peer& peer) {
    for (int i = 0; i < kMessagesPerFrame; ++i) {
        peer.PushBackPacket(makePacket(frameMessage(i)), false);
    }
}

// A client connected to the fake game server on loopback.
class ConnectedClient {
public:
    bool Connect() {
        if (!server.Start()) {
            return false;
        }
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        if (!client.Connect() || !client.GetPeer()->WaitForPackets(1, kWait)) {
            return false;
        }
        client.ReceivePackets();
        client.DispatchPackets();
        client.connectionState = Client::kConnectionAccepted;
        return true;
    }

    testing_support::FakeGameServer server;
    Client client;
};

void BM_ClientReceiveAndDispatch(benchmark::State& state) {
    ConnectedClient connected;
    if (!connected.Connect()) {
        state.SkipWithError("no connection to the fake game server");
        return;
    }
    Client& client = connected.client;
    for (auto _ : state) {
        state.PauseTiming();
        pushFrame(*client.GetPeer());
        state.ResumeTiming();
        client.ReceivePackets();
        client.DispatchPackets();
    }
    state.SetItemsProcessed(state.iterations() * kMessagesPerFrame);
}
BENCHMARK(BM_ClientReceiveAndDispatch)->Unit(benchmark::kMillisecond);

void BM_ClientKeptMessages(benchmark::State& state) {
    ConnectedClient connected;
    if (!connected.Connect()) {
        state.SkipWithError("no connection to the fake game server");
        return;
    }
    Client& client = connected.client;
    for (int i = 0; i < kKeptPerFrame; ++i) {
        client.GetPeer()->PushBackPacket(makePacket({kModifierErasedId, 0, 1, 1, 0x7F, 0, 0, 1}), false);
    }
    client.ReceivePackets();
    for (auto _ : state) {
        client.DispatchPackets();
    }
    state.counters["kept"] = static_cast<double>(client.packetQueue.size());
    state.SetItemsProcessed(state.iterations() * kKeptPerFrame);
}
BENCHMARK(BM_ClientKeptMessages)->Unit(benchmark::kMillisecond);

void BM_RawPeerReceiveAndSwitch(benchmark::State& state) {
    net::Peer peer;
    if (peer.Startup(1, net::SocketDescriptor{"127.0.0.1", 0}, 0) != net::StartupResult::Started) {
        state.SkipWithError("the peer did not start");
        return;
    }
    std::uint64_t unhandled = 0;
    std::uint64_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pushFrame(peer);
        state.ResumeTiming();
        while (net::PacketPtr packet = peer.Receive()) {
            switch (packet->data[0]) {
            case kUnhandledId:
                ++unhandled;
                break;
            case kEntityChangedId:
                ++changed;
                break;
            default:
                break;
            }
            peer.DeallocatePacket(std::move(packet));
        }
    }
    benchmark::DoNotOptimize(unhandled + changed);
    state.SetItemsProcessed(state.iterations() * kMessagesPerFrame);
}
BENCHMARK(BM_RawPeerReceiveAndSwitch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
