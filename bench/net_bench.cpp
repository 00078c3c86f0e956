// Reliable ordered messages of 64 and 512 bytes over loopback: how many per
// second one side can push to the other, and how long one takes there and
// back. The network library runs beside raw ENet (one thread servicing both
// hosts, checksums on as in the library) so that the cost of the library's
// own layer shows.

#include "net/message_ids.h"
#include "net/peer.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <atomic>
#include <chrono>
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

// A raw ENet client and server in one thread.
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
        if (client_ != nullptr) {
            enet_host_destroy(client_);
        }
        if (server_ != nullptr) {
            enet_host_destroy(server_);
        }
        enet_deinitialize();
    }

    bool Connect() {
        if (serverPeer_ == nullptr) {
            return false;
        }
        bool clientUp = false;
        const auto end = std::chrono::steady_clock::now() + kWait;
        while ((!clientUp || clientPeer_ == nullptr) && std::chrono::steady_clock::now() < end) {
            ENetEvent event;
            while (enet_host_service(client_, &event, 0) > 0) {
                clientUp |= event.type == ENET_EVENT_TYPE_CONNECT;
            }
            while (enet_host_service(server_, &event, 1) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) {
                    clientPeer_ = event.peer;
                }
            }
        }
        return clientUp && clientPeer_ != nullptr && WarmUp();
    }

    static void Send(ENetHost* host, ENetPeer* to, const std::vector<std::uint8_t>& message) {
        enet_peer_send(to, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }

    // Services both hosts until `count` messages have arrived at `at`; the
    // other host is serviced too, so that acknowledgements flow. With
    // `echo` the server sends each message back.
    bool Pump(ENetHost* at, int count, bool echo) {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (count > 0 && std::chrono::steady_clock::now() < end) {
            for (ENetHost* host : {server_, client_}) {
                ENetEvent event;
                while (enet_host_service(host, &event, 0) > 0) {
                    if (event.type != ENET_EVENT_TYPE_RECEIVE) {
                        continue;
                    }
                    if (echo && host == server_) {
                        enet_peer_send(event.peer, 0, event.packet);
                        enet_host_flush(server_);
                    } else {
                        enet_packet_destroy(event.packet);
                    }
                    count -= host == at ? 1 : 0;
                }
            }
        }
        return count == 0;
    }

    // As the library's warm-up.
    bool WarmUp() {
        const std::vector<std::uint8_t> message = MessageOf(64);
        for (int i = 0; i < kBatch; ++i) {
            Send(client_, serverPeer_, message);
        }
        return Pump(server_, kBatch, false);
    }

    ENetHost* server_ = nullptr;
    ENetHost* client_ = nullptr;
    ENetPeer* serverPeer_ = nullptr; // the server, as the client sees it
    ENetPeer* clientPeer_ = nullptr; // the client, as the server sees it
};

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
        for (int i = 0; i < kBatch; ++i) {
            pair.client.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0, pair.serverAddress,
                             false);
        }
        if (!LibraryPair::Drain(pair.server, kBatch)) {
            state.SkipWithError("messages went missing");
            return;
        }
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
    if (!pair.Connect()) {
        state.SkipWithError("ENet did not connect");
        return;
    }
    const std::vector<std::uint8_t> message = MessageOf(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            EnetPair::Send(pair.client_, pair.serverPeer_, message);
        }
        if (!pair.Pump(pair.server_, kBatch, false)) {
            state.SkipWithError("messages went missing");
            return;
        }
    }
    ReportRate(state, state.iterations() * kBatch);
}

void BM_EnetRoundTrip(benchmark::State& state) {
    EnetPair pair;
    if (!pair.Connect()) {
        state.SkipWithError("ENet did not connect");
        return;
    }
    const std::vector<std::uint8_t> message = MessageOf(state.range(0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        EnetPair::Send(pair.client_, pair.serverPeer_, message);
        if (!pair.Pump(pair.client_, 1, true)) {
            state.SkipWithError("the echo did not come back");
            return;
        }
    }
    ReportRoundTrip(state, std::chrono::steady_clock::now() - start);
}

BENCHMARK(BM_LibraryThroughput)->Arg(64)->Arg(512)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnetThroughput)->Arg(64)->Arg(512)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryRoundTrip)->Arg(64)->Arg(512)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnetRoundTrip)->Arg(64)->Arg(512)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
