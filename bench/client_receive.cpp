// What a busy frame costs the client's network side: a frame's server
// messages taken from the network library into the packet queue and
// dispatched, and messages that their handler keeps and that are offered
// again every frame. Beside each, the raw network library doing the same
// work by hand: the same packets received from the same peer, a copy of each
// message kept until its pass (as the client keeps one), a switch on the id,
// the entity change's lookup of its server id, and the received messages and
// bits counted per id.
//
// The packets are handed to the peers with PushBackPacket, so that the
// socket's speed (net_bench measures it) does not blur the client's own cost.
// Sizes are messages a frame; "per_message" is the CPU time of one message.

#include "classes/client/client.h"
#include "net/peer.h"
#include "tools/scripted_world/fake_game_server.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr auto kWait = std::chrono::seconds(10);
// An id without a handler, and an entity change for an entity nobody knows:
// both are consumed.
constexpr std::uint8_t kUnhandledId = 125;
constexpr std::uint8_t kEntityChangedId = 103;
// An erased modifier of an unknown item waits for the item: kept.
constexpr std::uint8_t kModifierErasedId = 130;
constexpr std::size_t kIdCount = 256;
// The raw side's stand-in for the client's time limit of a kept message.
constexpr std::int64_t kKeptFrameLimit = 1 << 30;
constexpr std::size_t kBitsPerByte = 8;

net::PacketPtr makePacket(std::vector<std::uint8_t> bytes) {
    auto packet = std::make_unique<net::Packet>();
    packet->bitSize = static_cast<std::uint32_t>(bytes.size() * kBitsPerByte);
    packet->data = std::move(bytes);
    return packet;
}

std::vector<std::uint8_t> frameMessage(std::int64_t index) {
    if (index % 2 == 0) {
        return {kUnhandledId, 1, 2, 3};
    }
    return {kEntityChangedId, 0x7F, 0x00, 0x00, static_cast<std::uint8_t>(index)};
}

std::vector<std::uint8_t> keptMessage() {
    return {kModifierErasedId, 0, 1, 1, 0x7F, 0, 0, 1};
}

void pushFrame(net::Peer& peer, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        peer.PushBackPacket(makePacket(frameMessage(i)), false);
    }
}

void countPerMessage(benchmark::State& state, std::int64_t messages) {
    state.SetItemsProcessed(state.iterations() * messages);
    state.counters["per_message"] = benchmark::Counter(
        static_cast<double>(messages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
    const std::int64_t messages = state.range(0);
    ConnectedClient connected;
    if (!connected.Connect()) {
        state.SkipWithError("no connection to the fake game server");
        return;
    }
    Client& client = connected.client;
    for (auto _ : state) {
        state.PauseTiming();
        pushFrame(*client.GetPeer(), messages);
        state.ResumeTiming();
        client.ReceivePackets();
        client.DispatchPackets();
    }
    countPerMessage(state, messages);
}
BENCHMARK(BM_ClientReceiveAndDispatch)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ClientKeptMessages(benchmark::State& state) {
    const std::int64_t messages = state.range(0);
    ConnectedClient connected;
    if (!connected.Connect()) {
        state.SkipWithError("no connection to the fake game server");
        return;
    }
    Client& client = connected.client;
    for (std::int64_t i = 0; i < messages; ++i) {
        client.GetPeer()->PushBackPacket(makePacket(keptMessage()), false);
    }
    client.ReceivePackets();
    for (auto _ : state) {
        client.DispatchPackets();
    }
    state.counters["kept"] = static_cast<double>(client.packetQueue.size());
    countPerMessage(state, messages);
}
BENCHMARK(BM_ClientKeptMessages)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ----- the raw side

// What the raw receipt keeps of a message until its pass: a copy of its
// bytes, its attempts and when it arrived. Records are reused frame to frame,
// as a hand-written loop would.
struct RawRecord {
    std::vector<std::uint8_t> bytes;
    std::int32_t attempts = 0;
    std::int64_t queuedAt = 0;
};

struct RawDispatch {
    std::vector<RawRecord> records;
    std::size_t used = 0;
    // Server ids of the known entities: none, as in the client's world.
    std::unordered_map<std::int32_t, void*> serverIds;
    std::array<std::uint64_t, kIdCount> messagesPerId{};
    std::array<std::uint64_t, kIdCount> bitsPerId{};
    std::uint64_t knownChanges = 0;
    std::int64_t frame = 0;

    void Receive(net::Peer& peer) {
        ++frame;
        while (net::PacketPtr packet = peer.Receive()) {
            if (used == records.size()) {
                records.emplace_back();
            }
            RawRecord& record = records[used++];
            record.bytes.assign(packet->data.begin(), packet->data.end());
            record.attempts = 0;
            record.queuedAt = frame;
            peer.DeallocatePacket(std::move(packet));
        }
    }

    static std::int32_t ReadInt32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3]);
    }

    bool Known(std::int32_t serverId) const { return serverIds.find(serverId) != serverIds.end(); }

    // True when the message is done with; false keeps it.
    bool Handle(const RawRecord& record) {
        const std::vector<std::uint8_t>& bytes = record.bytes;
        switch (bytes[0]) {
        case kEntityChangedId:
            if (bytes.size() >= 5 && Known(ReadInt32(bytes, 1))) {
                ++knownChanges;
            }
            return true;
        case kModifierErasedId:
            return bytes.size() >= 8 && Known(ReadInt32(bytes, 4));
        default:
            return true;
        }
    }

    // One pass in arrival order; kept records move to the front.
    void Dispatch() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < used; ++i) {
            RawRecord& record = records[i];
            ++record.attempts;
            if (Handle(record) || frame - record.queuedAt >= kKeptFrameLimit) {
                const std::uint8_t id = record.bytes[0];
                ++messagesPerId[id];
                bitsPerId[id] += record.bytes.size() * kBitsPerByte;
            } else if (kept != i) {
                std::swap(records[kept++], record);
            } else {
                ++kept;
            }
        }
        used = kept;
    }
};

bool startRawPeer(net::Peer& peer) {
    return peer.Startup(1, net::SocketDescriptor{"127.0.0.1", 0}, 0) == net::StartupResult::Started;
}

void BM_RawPeerReceiveCopyAndSwitch(benchmark::State& state) {
    const std::int64_t messages = state.range(0);
    net::Peer peer;
    if (!startRawPeer(peer)) {
        state.SkipWithError("the peer did not start");
        return;
    }
    RawDispatch raw;
    for (auto _ : state) {
        state.PauseTiming();
        pushFrame(peer, messages);
        state.ResumeTiming();
        raw.Receive(peer);
        raw.Dispatch();
    }
    benchmark::DoNotOptimize(raw.messagesPerId);
    benchmark::DoNotOptimize(raw.knownChanges);
    countPerMessage(state, messages);
}
BENCHMARK(BM_RawPeerReceiveCopyAndSwitch)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RawKeptSwitch(benchmark::State& state) {
    const std::int64_t messages = state.range(0);
    net::Peer peer;
    if (!startRawPeer(peer)) {
        state.SkipWithError("the peer did not start");
        return;
    }
    for (std::int64_t i = 0; i < messages; ++i) {
        peer.PushBackPacket(makePacket(keptMessage()), false);
    }
    RawDispatch raw;
    raw.Receive(peer);
    for (auto _ : state) {
        raw.Dispatch();
    }
    state.counters["kept"] = static_cast<double>(raw.used);
    countPerMessage(state, messages);
}
BENCHMARK(BM_RawKeptSwitch)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
