#include "net/peer_impl.h"

#include "net/message_ids.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace net {

namespace {

// The peer whose transport this thread is servicing (on its network thread
// or while waiting for packets); ENet's intercept callback carries no user
// pointer.
thread_local PeerImpl* tServicingPeer = nullptr;

SystemAddress ToSystemAddress(const ENetAddress& address) {
    return SystemAddress{ENET_NET_TO_HOST_32(address.host), address.port};
}

Reliability ReliabilityOf(const ENetPacket& packet) {
    if ((packet.flags & ENET_PACKET_FLAG_RELIABLE) != 0) {
        return Reliability::ReliableOrdered;
    }
    return (packet.flags & ENET_PACKET_FLAG_UNSEQUENCED) != 0 ? Reliability::Unreliable
                                                              : Reliability::UnreliableSequenced;
}

// Compares without an early exit, so that the time taken does not tell how
// much of a guessed password was right.
bool PasswordsMatch(std::string_view given, std::string_view expected) {
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    const std::size_t length = std::max(given.size(), expected.size());
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        difference |= static_cast<unsigned char>(a ^ b);
    }
    return difference == 0;
}

void ApplyThreadPriority(int priority) {
    if (priority == 0) {
        return;
    }
    // Linux schedules threads by niceness: a higher priority is a lower
    // niceness. Raising it needs privileges; without them it stays.
    const int niceness = std::clamp(-priority, -20, 19);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
}

} // namespace

PeerImpl::PeerImpl(Peer& owner) : owner_(owner), timeoutMs_(kDefaultTimeoutMs) {}

PeerImpl::~PeerImpl() {
    Shutdown(0);
}

// ---- lifecycle ----

StartupResult PeerImpl::Startup(unsigned maxConnections, const SocketDescriptor& socket, int threadPriority) {
    std::lock_guard lock(mutex_);
    if (host_ != nullptr) {
        return StartupResult::AlreadyStarted;
    }
    if (maxConnections == 0 || maxConnections > kMaxConnections) {
        return StartupResult::InvalidMaxConnections;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = socket.port;
    if (!socket.host.empty() && enet_address_set_host_ip(&address, socket.host.c_str()) != 0) {
        return StartupResult::InvalidSocketAddress;
    }
    if (enet_initialize() != 0) {
        return StartupResult::SocketFailedToBind;
    }
    host_ = enet_host_create(&address, maxConnections + kRefusalSlots, kChannelCount, 0, 0);
    if (host_ == nullptr) {
        enet_deinitialize();
        return StartupResult::SocketFailedToBind;
    }
    // Every datagram carries a CRC: one damaged on the way is dropped and
    // sent again instead of being read.
    host_->checksum = enet_crc32;
    host_->maximumPacketSize = kMaxMessageBytes;
    host_->maximumWaitingData = kMaxWaitingBytes;
    host_->intercept = &PeerImpl::InterceptDatagram;
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    localAddress_ = ToSystemAddress(bound);
    connections_.assign(host_->peerCount, Connection{});
    {
        std::lock_guard routes(sendMutex_);
        routes_.assign(host_->peerCount, kUnassignedSystemAddress);
    }
    maxConnections_ = maxConnections;
    startTime_ = Clock::now();
    stopRequested_ = false;
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    try {
        thread_ = std::thread(&PeerImpl::Run, this, threadPriority);
    } catch (const std::system_error&) {
        enet_host_destroy(host_);
        host_ = nullptr;
        close(wakeFd_);
        wakeFd_ = -1;
        enet_deinitialize();
        return StartupResult::ThreadFailedToStart;
    }
    return StartupResult::Started;
}

void PeerImpl::Shutdown(std::uint32_t graceMs) {
    {
        std::unique_lock lock(mutex_);
        if (host_ == nullptr) {
            return;
        }
        // Messages sent before the shutdown go out ahead of the notices.
        HandOverOutgoing();
        for (Connection& connection : connections_) {
            ENetPeer* enetPeer = EnetPeerOf(connection);
            if (graceMs > 0 && connection.phase == Connection::Phase::Accepted) {
                enet_peer_disconnect_later(enetPeer, EncodeDisconnectNotice(0));
                connection.phase = Connection::Phase::Closing;
            } else if (connection.phase != Connection::Phase::Unused) {
                enet_peer_reset(enetPeer);
                connection = Connection{};
            }
            SyncRoute(connection);
        }
        if (graceMs > 0) {
            enet_host_flush(host_);
            stateChanged_.wait_for(lock, std::chrono::milliseconds(graceMs), [&] { return !AnyClosing(); });
        }
    }
    StopThread();
    std::lock_guard service(serviceMutex_); // a waiting reader ends its slice first
    std::lock_guard lock(mutex_);
    {
        // Sends that came after the last hand-over are dropped with the
        // connections.
        std::lock_guard routes(sendMutex_);
        for (const Outgoing& message : outgoing_) {
            enet_packet_destroy(message.packet);
        }
        outgoing_.clear();
        routes_.clear();
    }
    enet_host_destroy(host_); // resets what is left without telling anyone
    host_ = nullptr;
    connections_.clear();
    close(wakeFd_);
    wakeFd_ = -1;
    enet_deinitialize();
    delivered_.clear();
    queue_.Clear();
}

void PeerImpl::StopThread() {
    stopRequested_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool PeerImpl::IsActive() const {
    std::lock_guard lock(mutex_);
    return host_ != nullptr;
}

std::uint16_t PeerImpl::GetLocalPort() const {
    std::lock_guard lock(mutex_);
    return host_ != nullptr ? localAddress_.port : 0;
}

// ---- network thread ----

void PeerImpl::Run(int threadPriority) {
    ApplyThreadPriority(threadPriority);
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {host_->socket, POLLIN, 0}};
    while (!stopRequested_) {
        // While a reader watches the socket, the datagrams and the periodic
        // checks are its to do; this thread only looks now and then whether
        // it has gone, and passes nothing meanwhile, which would contend
        // with the reader's own sends between its waits.
        const bool standingBy = readerServicing_;
        poll(fds, standingBy ? 1 : 2, standingBy ? kStandByIntervalMs : kServiceIntervalMs);
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
        }
        if (standingBy) {
            continue;
        }
        // A reader that began to service meanwhile does this pass's work.
        std::unique_lock service(serviceMutex_, std::try_to_lock);
        if (service.owns_lock()) {
            ServiceAndDeliver(false);
        }
    }
}

void PeerImpl::ServiceAndDeliver(bool readOnce) {
    PeerImpl* const outer = std::exchange(tServicingPeer, this);
    servicing_ = true;
    std::vector<PacketPtr> packets = ServicePass(readOnce);
    servicing_ = false;
    // A sender that saw the flag set after the pass's last hand-over left
    // its message for this one.
    if (HasOutgoing()) {
        std::lock_guard lock(mutex_);
        HandOverOutgoing();
    }
    tServicingPeer = outer;
    queue_.PushBackAll(packets);
    stateChanged_.notify_all();
}

// A reader waiting for packets watches the socket and services the
// transport itself: a datagram then reaches it with one thread woken, as
// with the bare transport, instead of waking the network thread, which
// would wake the reader in turn.
bool PeerImpl::WaitForPackets(std::size_t count, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    bool firstSlice = true;
    for (;;) {
        if (queue_.Size() >= count) {
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        // Slices no longer than the network thread's, so that a shutdown
        // waits for one at most and a packet pushed back meanwhile is seen.
        const auto slice = std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now),
                                    std::chrono::milliseconds(kServiceIntervalMs));
        // Later slices follow a pass that has just read the socket: they go
        // straight to watching it.
        if (!ServiceWhileWaiting(count, slice, std::exchange(firstSlice, false))) {
            queue_.WaitFor(count, slice);
        }
    }
}

bool PeerImpl::ServiceWhileWaiting(std::size_t count, std::chrono::milliseconds slice, bool takeArrivedFirst) {
    // The transport stays while this is held: Shutdown takes it before
    // destroying the host.
    std::lock_guard service(serviceMutex_);
    // The network thread's pass that held it may have brought them.
    if (queue_.Size() >= count) {
        return true;
    }
    int socket = -1;
    {
        std::lock_guard lock(mutex_);
        if (host_ == nullptr || stopRequested_) {
            return false;
        }
        socket = host_->socket;
    }
    readerServicing_ = true;
    // An answer often arrives while the reader is still sending: it is
    // taken at once, as the bare transport's service call does, rather
    // than after a poll that would only report it there.
    if (takeArrivedFirst) {
        ServiceAndDeliver(true);
    }
    if (queue_.Size() < count) {
        pollfd fd{socket, POLLIN, 0};
        poll(&fd, 1, static_cast<int>(slice.count()));
        ServiceAndDeliver(true);
    }
    // Not woken for this: the network thread watches the socket again
    // after its current short sleep, and waking it at the end of every
    // wait would put it back on the round trip.
    readerServicing_ = false;
    return true;
}

// The lock is taken for each event rather than for the whole pass, so that
// the application's sends and requests wait for one event at most.
//
// The transport reads every datagram waiting on the socket before it hands
// out the first event. A reader's pass (`readOnce`) takes the other events of
// that read without asking the socket again, which on a round trip would
// only answer that the reply has not come yet; what did come meanwhile wakes
// its next poll at once. The network thread's pass, which no reader waits
// on, reads until the socket is dry, so that a burst is taken in one pass.
std::vector<PacketPtr> PeerImpl::ServicePass(bool readOnce) {
    int events = 0;
    while (events < kMaxEventsPerPass && ServiceOneEvent(!readOnce || events == 0)) {
        ++events;
    }
    std::lock_guard lock(mutex_);
    if (!stopRequested_) {
        if (readOnce && events > 0) {
            // What the pass handed over after its read goes out now, as
            // a last service call would have sent it.
            enet_host_flush(host_);
        }
        CapResendIntervals();
        CheckDeadlines();
    }
    std::vector<PacketPtr> packets;
    packets.swap(delivered_);
    return packets;
}

bool PeerImpl::ServiceOneEvent(bool readSocket) {
    std::lock_guard lock(mutex_);
    if (stopRequested_) {
        return false;
    }
    // What senders left to the pass goes to the transport before the
    // event, in its order.
    HandOverOutgoing();
    ENetEvent event;
    const int got = readSocket ? enet_host_service(host_, &event, 0) : enet_host_check_events(host_, &event);
    // Below 0 is a socket error; the next pass simply tries again.
    if (got <= 0) {
        return false;
    }
    HandleEvent(event);
    if (event.peer != nullptr) {
        SyncRoute(ConnectionOf(event.peer));
    }
    return true;
}

void PeerImpl::HandleEvent(const ENetEvent& event) {
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        OnConnect(event.peer, event.data);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        OnReceive(event.peer, event.channelID, event.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        OnDisconnect(event.peer, event.data);
        break;
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

void PeerImpl::OnConnect(ENetPeer* enetPeer, std::uint32_t data) {
    Connection& connection = ConnectionOf(enetPeer);
    if (connection.outgoing && connection.phase == Connection::Phase::Connecting) {
        connection.phase = Connection::Phase::AwaitingAcceptance;
        SendControl(enetPeer, EncodeConnectionRequest(connection.password));
        return;
    }
    if (data != kProtocolTag) {
        Warn("WRN", "refused a connection that speaks another protocol");
        enet_peer_disconnect_now(enetPeer, 0);
        connection = Connection{};
        return;
    }
    connection = Connection{};
    connection.phase = Connection::Phase::AwaitingPassword;
    connection.address = ToSystemAddress(enetPeer->address);
    connection.timeoutMs = timeoutMs_;
    connection.deadline = Clock::now() + std::chrono::milliseconds(kPasswordWaitMs);
    ApplyTimeout(enetPeer, timeoutMs_);
    ApplyPingInterval(enetPeer);
    if (CountIncoming() > maxIncoming_ || CountActive() > maxConnections_) {
        SendControl(enetPeer, EncodeConnectionRefused(RefusalReason::NoFreeIncomingConnections));
        connection.phase = Connection::Phase::Closing;
        enet_peer_disconnect_later(enetPeer, 0);
    }
}

void PeerImpl::OnReceive(ENetPeer* enetPeer, std::uint8_t channel, ENetPacket* packet) {
    Connection& connection = ConnectionOf(enetPeer);
    const std::span<const std::uint8_t> bytes(packet->data, packet->dataLength);
    const Reliability reliability = ReliabilityOf(*packet);
    if (channel == kControlChannel) {
        HandleControl(connection, enetPeer, bytes);
    } else if (channel >= kOrderingChannelCount || bytes.empty()) {
        ReportModified(connection, "a message on no channel of ours, or an empty one");
    } else if (connection.phase == Connection::Phase::Accepted) {
        DeliverMessage(connection, channel, reliability, {bytes.begin(), bytes.end()});
    } else if (connection.phase == Connection::Phase::AwaitingAcceptance &&
               connection.early.size() < kMaxEarlyMessages) {
        connection.early.push_back({{bytes.begin(), bytes.end()}, channel, reliability});
    } else if (connection.phase != Connection::Phase::Closing) {
        ReportModified(connection, "a message before the connection was accepted");
    }
    enet_packet_destroy(packet);
}

void PeerImpl::OnDisconnect(ENetPeer* enetPeer, std::uint32_t data) {
    Connection& connection = ConnectionOf(enetPeer);
    if (connection.phase == Connection::Phase::Accepted) {
        if (const auto reason = DecodeDisconnectNotice(data)) {
            DeliverEvent(connection.address, {kDisconnectionNotification, *reason});
        } else {
            DeliverEvent(connection.address, {kConnectionLost});
        }
    } else if (connection.InAttempt() && !connection.outcomeReported) {
        DeliverEvent(connection.address, {kConnectionAttemptFailed});
    }
    connection = Connection{};
}

void PeerImpl::HandleControl(Connection& connection, ENetPeer* enetPeer, std::span<const std::uint8_t> bytes) {
    const std::optional<ControlMessage> message = DecodeControlMessage(bytes);
    if (!message) {
        ReportModified(connection, "a malformed library message");
        return;
    }
    const bool expected =
        (message->kind == ControlKind::ConnectionRequest && connection.phase == Connection::Phase::AwaitingPassword) ||
        (message->kind != ControlKind::ConnectionRequest && connection.phase == Connection::Phase::AwaitingAcceptance);
    if (!expected) {
        ReportModified(connection, "a library message out of turn");
        return;
    }
    switch (message->kind) {
    case ControlKind::ConnectionRequest:
        AcceptIncoming(connection, enetPeer, message->password);
        break;
    case ControlKind::ConnectionAccepted:
        OnAccepted(connection);
        break;
    case ControlKind::ConnectionRefused:
        OnRefused(connection, message->reason);
        break;
    }
}

void PeerImpl::AcceptIncoming(Connection& connection, ENetPeer* enetPeer, const std::string& password) {
    if (!PasswordsMatch(password, incomingPassword_)) {
        Warn("WRN", "refused a connection with a wrong password");
        SendControl(enetPeer, EncodeConnectionRefused(RefusalReason::InvalidPassword));
        connection.phase = Connection::Phase::Closing;
        enet_peer_disconnect_later(enetPeer, 0);
        return;
    }
    connection.phase = Connection::Phase::Accepted;
    connection.acceptedAt = Clock::now();
    SendControl(enetPeer, EncodeConnectionAccepted());
    DeliverEvent(connection.address, {kNewIncomingConnection});
}

void PeerImpl::OnAccepted(Connection& connection) {
    ENetPeer* enetPeer = EnetPeerOf(connection);
    connection.phase = Connection::Phase::Accepted;
    connection.acceptedAt = Clock::now();
    connection.outcomeReported = true;
    ApplyTimeout(enetPeer, connection.timeoutMs);
    ApplyPingInterval(enetPeer);
    DeliverEvent(connection.address, {kConnectionRequestAccepted});
    std::vector<Connection::EarlyMessage> early = std::move(connection.early);
    connection.early.clear();
    for (Connection::EarlyMessage& message : early) {
        DeliverMessage(connection, message.channel, message.reliability, std::move(message.bytes));
    }
}

void PeerImpl::OnRefused(Connection& connection, RefusalReason reason) {
    connection.outcomeReported = true;
    connection.phase = Connection::Phase::Closing;
    connection.early.clear();
    const std::uint8_t id = reason == RefusalReason::NoFreeIncomingConnections
                                ? std::uint8_t{kNoFreeIncomingConnections}
                                : std::uint8_t{kConnectionAttemptFailed};
    DeliverEvent(connection.address, {id});
}

void PeerImpl::CheckDeadlines() {
    const Clock::time_point now = Clock::now();
    for (Connection& connection : connections_) {
        const bool waiting = connection.InAttempt() || connection.phase == Connection::Phase::AwaitingPassword;
        if (!waiting || now < connection.deadline) {
            continue;
        }
        if (connection.InAttempt() && !connection.outcomeReported) {
            DeliverEvent(connection.address, {kConnectionAttemptFailed});
        }
        enet_peer_reset(EnetPeerOf(connection));
        connection = Connection{};
        SyncRoute(connection);
    }
}

void PeerImpl::CapResendIntervals() {
    for (Connection& connection : connections_) {
        if (connection.phase != Connection::Phase::Unused) {
            CapResendIntervals(EnetPeerOf(connection));
        }
    }
}

// The transport doubles a datagram's resend interval with every loss and
// sets no ceiling: on a link that loses a fifth of its datagrams, a few
// losses in a row leave a reliable message, and every later one on its
// channel, waiting half a minute for its next resend. A ceiling of about a
// second (or two round trips, on slower links) keeps that wait short; the
// time-out still counts from the first unanswered send.
void PeerImpl::CapResendIntervals(ENetPeer* enetPeer) {
    const enet_uint32 ceiling = std::max<enet_uint32>(kMaxResendIntervalMs, 2 * enetPeer->roundTripTime);
    ENetList* sent = &enetPeer->sentReliableCommands;
    for (ENetListIterator it = enet_list_begin(sent); it != enet_list_end(sent); it = enet_list_next(it)) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
        command->roundTripTimeout = std::min(command->roundTripTimeout, ceiling);
    }
    // The transport looks for overdue datagrams once the first one sent is
    // due; that moment may have come nearer.
    if (!enet_list_empty(sent)) {
        const auto* first = reinterpret_cast<const ENetOutgoingCommand*>(enet_list_begin(sent));
        const enet_uint32 due = first->sentTime + first->roundTripTimeout;
        if (ENET_TIME_LESS(due, enetPeer->nextTimeout)) {
            enetPeer->nextTimeout = due;
        }
    }
}

bool PeerImpl::AnyClosing() const {
    return std::any_of(connections_.begin(), connections_.end(),
                       [](const Connection& c) { return c.phase == Connection::Phase::Closing; });
}

int PeerImpl::InterceptDatagram(ENetHost* host, ENetEvent*) {
    PeerImpl* self = tServicingPeer;
    if (self == nullptr || !self->hook_) {
        return 0;
    }
    const std::size_t capacity =
        host->receivedData == host->packetData[0] ? sizeof host->packetData[0] : host->receivedDataLength;
    Datagram datagram{host->receivedData, host->receivedDataLength, capacity};
    if (self->hook_(datagram) == DatagramVerdict::Drop) {
        return 1;
    }
    host->receivedDataLength = std::min(datagram.length, capacity);
    return 0;
}

// ---- shared helpers ----

Connection& PeerImpl::ConnectionOf(const ENetPeer* enetPeer) {
    return connections_[static_cast<std::size_t>(enetPeer - host_->peers)];
}

ENetPeer* PeerImpl::EnetPeerOf(const Connection& connection) {
    return &host_->peers[&connection - connections_.data()];
}

Connection* PeerImpl::FindConnection(const SystemAddress& address) {
    for (Connection& connection : connections_) {
        if (connection.phase != Connection::Phase::Unused && connection.address == address) {
            return &connection;
        }
    }
    return nullptr;
}

const Connection* PeerImpl::FindConnection(const SystemAddress& address) const {
    return const_cast<PeerImpl*>(this)->FindConnection(address);
}

const ENetPeer* PeerImpl::FindAccepted(const SystemAddress& address) const {
    const Connection* connection = FindConnection(address);
    if (connection == nullptr || connection->phase != Connection::Phase::Accepted) {
        return nullptr;
    }
    return &host_->peers[connection - connections_.data()];
}

unsigned PeerImpl::CountActive() const {
    return static_cast<unsigned>(std::count_if(connections_.begin(), connections_.end(), [](const Connection& c) {
        return c.phase != Connection::Phase::Unused && c.phase != Connection::Phase::Closing;
    }));
}

unsigned PeerImpl::CountIncoming() const {
    return static_cast<unsigned>(std::count_if(connections_.begin(), connections_.end(), [](const Connection& c) {
        return !c.outgoing && c.phase != Connection::Phase::Unused && c.phase != Connection::Phase::Closing;
    }));
}

void PeerImpl::ApplyTimeout(ENetPeer* enetPeer, std::uint32_t timeoutMs) {
    // All three of the transport's limits, none left to its defaults: the
    // connection is lost once the peer has acknowledged nothing for
    // `timeoutMs` while a reliable datagram waits, however many resends
    // that took (the minimum equals the maximum, so the resend count never
    // ends it sooner). The loss is noticed at the next resend, at most
    // kMaxResendIntervalMs later.
    enet_peer_timeout(enetPeer, kTimeoutResendLimit, timeoutMs, timeoutMs);
}

void PeerImpl::ApplyPingInterval(ENetPeer* enetPeer) {
    enet_peer_ping_interval(enetPeer, occasionalPing_ ? kOccasionalPingIntervalMs : kQuietPingIntervalMs);
}

void PeerImpl::SendControl(ENetPeer* enetPeer, const std::vector<std::uint8_t>& bytes) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(enetPeer, kControlChannel, packet) != 0) {
        enet_packet_destroy(packet);
    }
    enet_host_flush(host_);
}

// The plug-ins' event is built only when one is attached; the counts that
// number it are kept either way, so that a plug-in attached later sees the
// connection's true numbers.
void PeerImpl::DeliverMessage(Connection& connection, std::uint8_t channel, Reliability reliability,
                              std::vector<std::uint8_t> bytes) {
    ++connection.messagesReceived;
    connection.bytesReceived += bytes.size();
    const bool reliable = reliability == Reliability::ReliableOrdered || reliability == Reliability::Reliable;
    const std::uint32_t messageNumber = reliable ? ++connection.reliableReceived : 0;
    const std::uint32_t orderingIndex = connection.orderingReceived[channel]++;
    const auto bitLength = static_cast<std::uint32_t>(bytes.size() * 8);
    if (!plugins_.empty()) {
        MessageEvent event = MessageEventOf(bytes, connection.address);
        event.reliability = reliability;
        event.messageNumber = messageNumber;
        event.sequence = static_cast<std::uint32_t>(connection.messagesReceived);
        event.channel = channel;
        event.orderingIndex = orderingIndex;
        for (Plugin* plugin : plugins_) {
            plugin->OnMessageReceived(event);
        }
    }
    Deliver(connection.address, bitLength, std::move(bytes));
}

void PeerImpl::DeliverEvent(const SystemAddress& from, std::vector<std::uint8_t> bytes) {
    const auto bitLength = static_cast<std::uint32_t>(bytes.size() * 8);
    if (!plugins_.empty()) {
        const MessageEvent event = MessageEventOf(bytes, from);
        for (Plugin* plugin : plugins_) {
            plugin->OnMessageReceived(event);
        }
    }
    Deliver(from, bitLength, std::move(bytes));
}

void PeerImpl::Deliver(const SystemAddress& from, std::uint32_t bitLength, std::vector<std::uint8_t> bytes) {
    auto packet = std::make_unique<Packet>();
    packet->systemAddress = from;
    packet->bitSize = bitLength;
    packet->data = std::move(bytes);
    delivered_.push_back(std::move(packet));
}

void PeerImpl::ReportModified(const Connection& connection, const char* what) {
    Warn("WRN", what);
    DeliverEvent(connection.address, {kModifiedPacket});
}

void PeerImpl::Warn(const char* kind, const char* text) {
    for (Plugin* plugin : plugins_) {
        plugin->OnWarning(kind, text, NowMs(), localAddress_);
    }
}

MessageEvent PeerImpl::MessageEventOf(std::span<const std::uint8_t> bytes, const SystemAddress& remote) const {
    MessageEvent event;
    event.data = bytes.data();
    event.length = bytes.size();
    event.bitLength = static_cast<std::uint32_t>(bytes.size() * 8);
    event.timeMs = NowMs();
    event.local = localAddress_;
    event.remote = remote;
    return event;
}

std::uint64_t PeerImpl::NowMs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime_).count());
}

} // namespace net
