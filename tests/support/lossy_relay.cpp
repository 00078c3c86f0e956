#include "tests/support/lossy_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testing_support {

namespace {

// Larger than any datagram the network library sends (its MTU is far below).
constexpr std::size_t kMaxDatagramBytes = 65536;
// Datagrams read from one socket before the relay looks at the other one.
constexpr int kMaxReadsPerPass = 256;
// Datagrams held in one direction; beyond this the relay drops, as a full
// router queue would. At the library's window this is never reached.
constexpr std::size_t kMaxHeldDatagrams = 65536;
// The longest the thread sleeps before it looks at the stop request again.
constexpr int kMaxPollMs = 50;

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

int BoundSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in any = LoopbackAddress(0);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

} // namespace

LossyRelay::LossyRelay(Options options) : options_(options) {
    // Two generators from one seed: each direction's decisions repeat on
    // their own, however the two interleave in time.
    toServer_.random.seed(options_.seed);
    toClient_.random.seed(options_.seed ^ 0x9E3779B9u);
}

LossyRelay::~LossyRelay() {
    Stop();
}

bool LossyRelay::Start(std::uint16_t serverPort) {
    if (thread_.joinable()) {
        return false;
    }
    clientSide_ = BoundSocket();
    serverSide_ = BoundSocket();
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const sockaddr_in server = LoopbackAddress(serverPort);
    if (clientSide_ < 0 || serverSide_ < 0 || wakeFd_ < 0 ||
        connect(serverSide_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        CloseSockets();
        return false;
    }
    port_ = LocalPort(clientSide_);
    toServer_.from = clientSide_;
    toServer_.to = serverSide_;
    toClient_.from = serverSide_;
    toClient_.to = clientSide_;
    stopRequested_ = false;
    thread_ = std::thread(&LossyRelay::Run, this);
    return true;
}

void LossyRelay::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    stopRequested_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    thread_.join();
    CloseSockets();
}

void LossyRelay::CloseSockets() {
    for (int* fd : {&clientSide_, &serverSide_, &wakeFd_}) {
        if (*fd >= 0) {
            close(*fd);
        }
        *fd = -1;
    }
    port_ = 0;
}

std::uint16_t LossyRelay::Port() const {
    return port_;
}

LossyRelay::Counts LossyRelay::ToServer() const {
    return {toServer_.forwarded.load(), toServer_.dropped.load()};
}

LossyRelay::Counts LossyRelay::ToClient() const {
    return {toClient_.forwarded.load(), toClient_.dropped.load()};
}

void LossyRelay::Run() {
    pollfd fds[3] = {{clientSide_, POLLIN, 0}, {serverSide_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (!stopRequested_) {
        poll(fds, 3, MillisecondsToNextDue());
        ReadAll(toServer_, true);
        ReadAll(toClient_, false);
        SendDue(toServer_, false);
        SendDue(toClient_, true);
    }
}

void LossyRelay::ReadAll(Direction& direction, bool fromClient) {
    std::vector<std::uint8_t> buffer(kMaxDatagramBytes);
    for (int i = 0; i < kMaxReadsPerPass; ++i) {
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        const ssize_t length = recvfrom(direction.from, buffer.data(), buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (length < 0) {
            return; // nothing more for now (or the server's port refused: the datagram is lost)
        }
        if (fromClient) {
            client_ = source;
            clientKnown_ = true;
        }
        const bool lost = chance_(direction.random) < options_.lossShare;
        if (lost || direction.held.size() >= kMaxHeldDatagrams) {
            ++direction.dropped;
            continue;
        }
        direction.held.push_back({Clock::now() + options_.delay, {buffer.begin(), buffer.begin() + length}});
    }
}

void LossyRelay::SendDue(Direction& direction, bool toClient) {
    const Clock::time_point now = Clock::now();
    while (!direction.held.empty() && direction.held.front().due <= now) {
        const std::vector<std::uint8_t>& bytes = direction.held.front().bytes;
        // Counted before it leaves, so that whoever receives it sees it counted.
        ++direction.forwarded;
        if (!toClient) {
            send(direction.to, bytes.data(), bytes.size(), 0);
        } else if (clientKnown_) {
            sendto(direction.to, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&client_),
                   sizeof client_);
        }
        direction.held.pop_front();
    }
}

int LossyRelay::MillisecondsToNextDue() const {
    const Clock::time_point now = Clock::now();
    int wait = kMaxPollMs;
    for (const Direction* direction : {&toServer_, &toClient_}) {
        if (!direction->held.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(direction->held.front().due - now);
            wait = std::min(wait, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())));
        }
    }
    return wait;
}

} // namespace testing_support
