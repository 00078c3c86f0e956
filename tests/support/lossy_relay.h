#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace testing_support {

// A UDP relay on 127.0.0.1 that stands for a poor network between one client
// and one server: it drops a set share of the datagrams and holds every other
// one for a set time, in each direction. Drops follow a seeded generator, so
// a run that fails can be repeated with the same decisions in the same order.
//
// The client sends to Port(); the relay passes that on to the server from a
// port of its own, and the server's answers back to the last client address
// it heard from. It runs its own thread on real time; datagrams leave in the
// order they arrived in each direction.
class LossyRelay {
public:
    struct Options {
        double lossShare = 0.0;             // 0..1 of the datagrams dropped, each way
        std::chrono::milliseconds delay{0}; // added to every datagram, each way
        std::uint32_t seed = 1;
    };

    struct Counts {
        std::uint64_t forwarded = 0;
        std::uint64_t dropped = 0; // by the loss share, or when too many are held
    };

    explicit LossyRelay(Options options);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    // Binds both sockets on 127.0.0.1 and starts passing datagrams to the
    // server at `serverPort` (on 127.0.0.1).
    bool Start(std::uint16_t serverPort);
    void Stop();
    // The port the client sends to (0 when not started).
    std::uint16_t Port() const;

    Counts ToServer() const;
    Counts ToClient() const;

private:
    using Clock = std::chrono::steady_clock;

    struct Held {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    // One way through the relay: what it reads from `from` it sends on `to`.
    struct Direction {
        int from = -1;
        int to = -1;
        std::mt19937 random;
        std::deque<Held> held;
        std::atomic<std::uint64_t> forwarded{0};
        std::atomic<std::uint64_t> dropped{0};
    };

    void Run();
    void ReadAll(Direction& direction, bool fromClient);
    void SendDue(Direction& direction, bool toClient);
    int MillisecondsToNextDue() const;
    void CloseSockets();

    Options options_;
    std::uniform_real_distribution<double> chance_{0.0, 1.0};
    int clientSide_ = -1; // the client's datagrams arrive here; answers leave from here
    int serverSide_ = -1; // connected to the server
    int wakeFd_ = -1;
    std::uint16_t port_ = 0;
    Direction toServer_;
    Direction toClient_;

    sockaddr_in client_{}; // the relay thread's own: where answers go
    bool clientKnown_ = false;

    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace testing_support
