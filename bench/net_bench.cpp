// Reliable ordered messages of 64 and 512 bytes over loopback: how many per
// second one side can push to the other, and how long one takes there and
// back. The network library runs beside raw ENet threaded as the library is
// (a thread servicing each host with a time-out, checksums on and a flush
// per message, as in the library) so that the cost of the library's own
// layer shows.

#include "net/message_ids.h"
#include "net/peer.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPassword = "bench-password-17";
constexpr std::chrono::milliseconds kWait{10000};
constexpr int kBatch = 1000;
constexpr std::uint8_t kMessageId = 200;

std::vector<std::uint8_t> MessageOf(std::int64_t size) {
    std::vector<std::uint8_t> message(static_cast<std::size_t>(size), 0xAB);
    message[0] = kMessageId;
    return message;
}

// A connected client and server of the library; the server may echo.
class LibraryPair {
public:
    ~LibraryPair() {
        stopEcho_ = true;
        if (echo_.joinable()) {
            echo_.join();
        }
    }

    bool Connect() {
        if (server.Startup(1, {"127.0.0.1", 0}, 0) != net::StartupResult::Started ||
            client.Startup(1, {"127.0.0.1", 0}, 0) != net::StartupResult::Started) {
            return false;
        }
        server.SetMaximumIncomingConnections(1);
        server.SetIncomingPassword(kPassword);
        serverAddress = {0x7F000001, server.GetLocalPort()};
        if (client.Connect("127.0.0.1", serverAddress.port, kPassword, 12, 500, 0) != net::ConnectResult::Started) {
            return false;
        }
        return Expect(client, net::kConnectionRequestAccepted) && Expect(server, net::kNewIncomingConnection) &&
               WarmUp();
    }

    void StartEcho() {
        echo_ = std::thread([this] {
            while (!stopEcho_) {
                server.WaitForPackets(1, std::chrono::milliseconds(20));
                while (net::PacketPtr packet = server.Receive()) {
                    server.Send(packet->data, net::Priority::High, net::Reliability::ReliableOrdered, 0,
                                packet->systemAddress, false);
                }
            }
        });
    }

    // Waits for `count` messages at `peer` and takes them.
    static bool Drain(net::Peer& peer, int count) {
        while (count > 0) {
            if (!peer.WaitForPackets(1, kWait)) {
                return false;
            }
            while (count > 0 && peer.Receive()) {
                --count;
            }
        }
        return true;
    }

    net::Peer server;
    net::Peer client;
    net::SystemAddress serverAddress;

private:
    // One batch first, so that the transport's round-trip estimate and
    // window have settled before anything is timed.
    bool WarmUp() {
        const std::vector<std::uint8_t> message = MessageOf(64);
        for (int i = 0; i < kBatch; ++i) {
            client.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0, serverAddress, false);
        }
        return Drain(server, kBatch);
    }

    static bool Expect(net::Peer& peer, int id) {
        if (!peer.WaitForPackets(1, kWait)) {
            return false;
        }
        const net::PacketPtr packet = peer.Receive();
        return packet && packet->data[0] == id;
    }

    std::thread echo_;
    std::atomic<bool> stopEcho_{false};
};

// A raw ENet client and server, each host serviced by a thread of its own
// as the library's are: the server's thread waits in enet_host_service with
// a time-out and (when echoing) sends each message straight back; the
// client's host is serviced by the benchmark's thread, which also sends.
// Checksums on and a flush after every message, as in the library.
class EnetPair {
public:
    EnetPair() {
        enet_initialize();
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        server_ = enet_host_create(&address, 1, 1, 0, 0);
        client_ = enet_host_create(nullptr, 1, 1, 0, 0);
        if (server_ != nullptr && client_ != nullptr) {
            server_->checksum = enet_crc32;
            client_->checksum = enet_crc32;
            enet_socket_get_address(server_->socket, &address);
            serverPeer_ = enet_host_connect(client_, &address, 1, 0);
        }
    }

    ~EnetPair() {
        stop_ = true;
        if (serverThread_.joinable()) {
            serverThread_.join();
        }
        if (client_ != nullptr) {
            enet_host_destroy(client_);
        }
        if (server_ != nullptr) {
            enet_host_destroy(server_);
        }
        enet_deinitialize();
    }

    bool Connect(bool echo) {
        if (serverPeer_ == nullptr) {
            return false;
        }
        echo_ = echo;
        serverThread_ = std::thread([this] { ServeUntilStopped(); });
        const auto end = std::chrono::steady_clock::now() + kWait;
        bool clientUp = false;
        while (!clientUp && std::chrono::steady_clock::now() < end) {
            ENetEvent event;
            if (enet_host_service(client_, &event, kServiceTimeoutMs) > 0) {
                clientUp = event.type == ENET_EVENT_TYPE_CONNECT;
            }
        }
        return clientUp && WarmUp();
    }

    void Send(const std::vector<std::uint8_t>& message) {
        enet_peer_send(serverPeer_, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client_);
    }

    // Services the client's host (its acknowledgements and echoes) until
    // the server's thread has counted `total` messages in all, and answers
    // when the server's thread took the last of them. The service call
    // returns only on an event or its time-out, so this thread may see the
    // count up to a time-out late; the server's own time is what counts.
    std::optional<std::chrono::steady_clock::time_point> AwaitServerCount(std::int64_t total) {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (serverReceived_.load(std::memory_order_acquire) < total) {
            if (std::chrono::steady_clock::now() >= end) {
                return std::nullopt;
            }
            ENetEvent event;
            if (enet_host_service(client_, &event, kServiceTimeoutMs) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            }
        }
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(lastReceivedAt_.load(std::memory_order_relaxed)));
    }

    // Services the client's host until one message comes back.
    bool AwaitEcho() {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < end) {
            ENetEvent event;
            if (enet_host_service(client_, &event, kServiceTimeoutMs) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
                return true;
            }
        }
        return false;
    }

    std::int64_t ServerReceived() const { return serverReceived_.load(std::memory_order_acquire); }

private:
    // The library's network thread sleeps at most this long between passes.
    static constexpr enet_uint32 kServiceTimeoutMs = 5;

    void ServeUntilStopped() {
        while (!stop_) {
            ENetEvent event;
            if (enet_host_service(server_, &event, kServiceTimeoutMs) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE) {
                continue;
            }
            if (echo_) {
                enet_peer_send(event.peer, 0, event.packet);
                enet_host_flush(server_);
            } else {
                enet_packet_destroy(event.packet);
            }
            lastReceivedAt_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                  std::memory_order_relaxed);
            serverReceived_.fetch_add(1, std::memory_order_release);
        }
    }

    // As the library's warm-up.
    bool WarmUp() {
        const std::vector<std::uint8_t> message = MessageOf(64);
        for (int i = 0; i < kBatch; ++i) {
            Send(message);
        }
        if (echo_) {
            for (int i = 0; i < kBatch; ++i) {
                if (!AwaitEcho()) {
                    return false;
                }
            }
            return true;
        }
        return AwaitServerCount(kBatch).has_value();
    }

    ENetHost* server_ = nullptr;
    ENetHost* client_ = nullptr;
    ENetPeer* serverPeer_ = nullptr; // the server, as the client sees it
    std::thread serverThread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> serverReceived_{0};
    std::atomic<std::chrono::steady_clock::rep> lastReceivedAt_{0};
    bool echo_ = false;
};

// A batch lasts from its first send until the receiving side holds its
// last message.
void SetBatchTime(benchmark::State& state, std::chrono::steady_clock::duration batch) {
    state.SetIterationTime(std::chrono::duration<double>(batch).count());
}

void ReportRate(benchmark::State& state, std::int64_t messages) {
    state.SetItemsProcessed(messages);
    state.SetBytesProcessed(messages * state.range(0));
    state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}

void ReportRoundTrip(benchmark::State& state, std::chrono::steady_clock::duration total) {
    const double micros = std::chrono::duration<double, std::micro>(total).count();
    state.counters["rtt_us"] = micros / static_cast<double>(state.iterations());
}

void BM_LibraryThroughput(benchmark::State& state) {
    LibraryPair pair;
    if (!pair.Connect()) {
        state.SkipWithError("the library did not connect");
        return;
    }
    const std::vector<std::uint8_t> message = MessageOf(state.range(0));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            pair.client.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0, pair.serverAddress,
                             false);
        }
        if (!LibraryPair::Drain(pair.server, kBatch)) {
            state.SkipWithError("messages went missing");
            return;
        }
        SetBatchTime(state, std::chrono::steady_clock::now() - start);
    }
    ReportRate(state, state.iterations() * kBatch);
}

void BM_LibraryRoundTrip(benchmark::State& state) {
    LibraryPair pair;
    if (!pair.Connect()) {
        state.SkipWithError("the library did not connect");
        return;
    }
    pair.StartEcho();
    const std::vector<std::uint8_t> message = MessageOf(state.range(0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pair.client.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0, pair.serverAddress, false);
        if (!LibraryPair::Drain(pair.client, 1)) {
            state.SkipWithError("the echo did not come back");
            return;
        }
    }
    ReportRoundTrip(state, std::chrono::steady_clock::now() - start);
}

void BM_EnetThroughput(benchmark::State& state) {
    EnetPair pair;
    if (!pair.Connect(false)) {
        state.SkipWithError("ENet did not connect");
        return;
    }
    const std::vector<std::uint8_t> message = MessageOf(state.range(0));
    for (auto _ : state) {
        const std::int64_t target = pair.ServerReceived() + kBatch;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            pair.Send(message);
        }
        const std::optional<std::chrono::steady_clock::time_point> last = pair.AwaitServerCount(target);
        if (!last) {
            state.SkipWithError("messages went missing");
            return;
        }
        SetBatchTime(state, *last - start);
    }
    ReportRate(state, state.iterations() * kBatch);
}

void BM_EnetRoundTrip(benchmark::State& state) {
    EnetPair pair;
    if (!pair.Connect(true)) {
        state.SkipWithError("ENet did not connect");
        return;
    }
    const std::vector<std::uint8_t> message = MessageOf(state.range(0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pair.Send(message);
        if (!pair.AwaitEcho()) {
            state.SkipWithError("the echo did not come back");
            return;
        }
    }
    ReportRoundTrip(state, std::chrono::steady_clock::now() - start);
}

BENCHMARK(BM_LibraryThroughput)->Arg(64)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnetThroughput)->Arg(64)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryRoundTrip)->Arg(64)->Arg(512)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnetRoundTrip)->Arg(64)->Arg(512)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
