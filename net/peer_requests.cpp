/*
 * Carries out the application's requests on a peer: settings, connecting and closing, sending,
 * figures, plug-ins and packets handed back. Two locks divide the state: mutex_ covers the
 * connections and the ENet host, sendMutex_ the outgoing queue and the routes that Send consults.
 * Where both are held, mutex_ is taken first. A message goes from Send into outgoing_, then
 * through HandOverOutgoing to SendToConnections, which gives it to ENet for the accepted
 * connections it addresses. CloseConnection and GetStatistics drain that queue before they act, so
 * they take effect after earlier sends.
 */
#include "net/peer_impl.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace net {

namespace {

enet_uint32 ToEnetFlags(Reliability reliability) {
    switch (reliability) {
    case Reliability::Unreliable:
        return ENET_PACKET_FLAG_UNSEQUENCED;
    // No flag is ENet's default: unreliable but sequenced, so a late packet is dropped instead of
    // being delivered after a newer one.
    case Reliability::UnreliableSequenced:
        return 0;
    case Reliability::Reliable:
    case Reliability::ReliableOrdered:
        // The transport orders every reliable message on its channel.
        return ENET_PACKET_FLAG_RELIABLE;
    }
    // Reached only by a value outside the enumeration, which is then sent reliably.
    return ENET_PACKET_FLAG_RELIABLE;
}

// What of the application's messages the transport still has to send. A
// message longer than a datagram is queued as fragments of one packet, some
// of which may have gone out already: it counts once while any waits.
void CountWaiting(const ENetPeer& enetPeer, Statistics& statistics) {
    std::unordered_set<const ENetPacket*> fragmented;
    const ENetList* list = &enetPeer.outgoingCommands;
    for (const ENetListNode* it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
        const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
        // Commands without a packet are the protocol's own, and Send refuses the application
        // channels from kOrderingChannelCount up.
        if (command->packet == nullptr || command->command.header.channelID >= kOrderingChannelCount) {
            continue;
        }
        // Bytes add up per fragment: if 3000 bytes go as three fragments of 1000 and one has left,
        // 2000 bytes but one message are waiting.
        statistics.bytesWaiting += command->fragmentLength;
        const bool whole = command->fragmentLength == command->packet->dataLength;
        // The set remembers packets already counted through another fragment; a whole message
        // needs no entry there.
        if (whole || fragmented.insert(command->packet).second) {
            ++statistics.messagesWaiting;
        }
    }
}

std::uint32_t AttemptBudgetMs(unsigned attempts, std::uint32_t intervalMs) {
    // Multiplied in 64 bits and then capped: 12 attempts of 500 ms give 6000, while 100000
    // attempts of 100000 ms give 4294967295 instead of wrapping round to a shorter budget.
    const std::uint64_t budget = std::uint64_t{attempts} * intervalMs;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(budget, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

void PeerImpl::SetMaximumIncomingConnections(unsigned count) {
    std::lock_guard lock(mutex_);
    maxIncoming_ = count;
}

void PeerImpl::SetIncomingPassword(std::string_view password) {
    std::lock_guard lock(mutex_);
    // A longer password is cut here, whereas Connect rejects one above the same limit.
    incomingPassword_ = password.substr(0, kMaxPasswordBytes);
}

void PeerImpl::SetTimeoutTime(std::uint32_t timeoutMs, const SystemAddress& target) {
    std::lock_guard lock(mutex_);
    // Without a target the value also becomes the default that Connect uses when it is given a
    // timeout of 0.
    if (!target.IsAssigned()) {
        timeoutMs_ = timeoutMs;
    }
    for (Connection& connection : connections_) {
        const bool established =
            connection.phase == Connection::Phase::Accepted || connection.phase == Connection::Phase::AwaitingPassword;
        if (connection.phase == Connection::Phase::Unused || (target.IsAssigned() && connection.address != target)) {
            continue;
        }
        connection.timeoutMs = timeoutMs;
        // In other phases the value is just stored. While connecting, the ENet peer must keep the
        // attempt budget that Connect gave it.
        if (established) {
            ApplyTimeout(EnetPeerOf(connection), timeoutMs);
        }
    }
}

// Starts an attempt and returns without waiting for its outcome: Started means that the request
// was handed to ENet. ENet repeats the request by its own timing, so attempts and interval count
// only as their product, the time allowed in all.
ConnectResult PeerImpl::Connect(std::string_view host, std::uint16_t port, std::string_view password, unsigned attempts,
                                std::uint32_t attemptIntervalMs, std::uint32_t timeoutMs) {
    if (host.empty() || port == 0 || password.size() > kMaxPasswordBytes || attempts == 0 || attemptIntervalMs == 0) {
        return ConnectResult::InvalidParameter;
    }
    if (!IsActive()) {
        return ConnectResult::NotStarted;
    }
    // Name look-up may block for a while: not under the lock.
    ENetAddress address{};
    address.port = port;
    if (enet_address_set_host(&address, std::string(host).c_str()) != 0) {
        return ConnectResult::CannotResolveHost;
    }
    std::lock_guard lock(mutex_);
    // Checked again, because the host may have gone while the name was being looked up without the
    // lock.
    if (host_ == nullptr) {
        return ConnectResult::NotStarted;
    }
    // ENet keeps the IP address in network byte order, SystemAddress in host order; the port is in
    // host order in both.
    const SystemAddress target{ENET_NET_TO_HOST_32(address.host), port};
    if (const Connection* existing = FindConnection(target)) {
        // Any phase other than Accepted, Closing included, is reported as an attempt in progress.
        return existing->phase == Connection::Phase::Accepted ? ConnectResult::AlreadyConnectedToEndpoint
                                                              : ConnectResult::AttemptAlreadyInProgress;
    }
    if (CountActive() >= maxConnections_) {
        return ConnectResult::NoFreeConnectionSlot;
    }
    ENetPeer* enetPeer = enet_host_connect(host_, &address, kChannelCount, kProtocolTag);
    if (enetPeer == nullptr) {
        return ConnectResult::NoFreeConnectionSlot;
    }
    const std::uint32_t budgetMs = AttemptBudgetMs(attempts, attemptIntervalMs);
    Connection& connection = ConnectionOf(enetPeer);
    // The record belongs to the slot ENet picked, so counts and ordering indices from an earlier
    // connection there are wiped first.
    connection = Connection{};
    connection.phase = Connection::Phase::Connecting;
    connection.outgoing = true;
    connection.address = target;
    connection.password = password;
    connection.timeoutMs = timeoutMs != 0 ? timeoutMs : timeoutMs_;
    connection.deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    // For now ENet's timeout is the whole budget, not connection.timeoutMs, so that an unanswered
    // attempt lasts as long as the caller asked.
    ApplyTimeout(enetPeer, budgetMs);
    // Sends the request now instead of with the next service pass.
    enet_host_flush(host_);
    return ConnectResult::Started;
}

void PeerImpl::SetOccasionalPing(bool enabled) {
    std::lock_guard lock(mutex_);
    occasionalPing_ = enabled;
    for (Connection& connection : connections_) {
        if (connection.phase != Connection::Phase::Unused) {
            ApplyPingInterval(EnetPeerOf(connection));
        }
    }
}

void PeerImpl::SetUnreliableTimeout(std::uint32_t timeoutMs) {
    std::lock_guard lock(mutex_);
    unreliableTimeoutMs_ = timeoutMs;
}

void PeerImpl::AttachPlugin(Plugin* plugin) {
    std::lock_guard lock(mutex_);
    // Each plug-in is listed at most once, so a single DetachPlugin is enough to remove it.
    if (plugin == nullptr || std::find(plugins_.begin(), plugins_.end(), plugin) != plugins_.end()) {
        return;
    }
    plugins_.push_back(plugin);
    // Called with mutex_ held, like the other plug-in calls here, so that they do not overlap.
    plugin->OnAttach(owner_);
}

void PeerImpl::DetachPlugin(Plugin* plugin) {
    // Waiting for the lock lets a plug-in call made under it by another thread finish before the
    // plug-in leaves the list.
    std::lock_guard lock(mutex_);
    const auto found = std::find(plugins_.begin(), plugins_.end(), plugin);
    if (found == plugins_.end()) {
        return;
    }
    plugins_.erase(found);
    plugin->OnDetach(owner_);
}

void PeerImpl::PushBackPacket(PacketPtr packet, bool pushAtHead) {
    if (!packet) {
        return;
    }
    {
        // The plug-ins look at the packet before it is queued: once moved, it belongs to the queue
        // and a reader may already have taken it.
        std::lock_guard lock(mutex_);
        for (Plugin* plugin : plugins_) {
            plugin->OnPushBack(packet->data.data(), packet->data.size(), NowMs(), localAddress_, packet->systemAddress);
        }
    }
    if (pushAtHead) {
        queue_.PushFront(std::move(packet));
    } else {
        queue_.PushBack(std::move(packet));
    }
}

// The message is queued with its number, answered from the published
// routes; the transport gets it from this thread when no service pass runs,
// and otherwise from the servicing thread, without this one waiting.
std::uint32_t PeerImpl::Send(std::span<const std::uint8_t> message, Priority priority, Reliability reliability,
                             std::uint8_t channel, const SystemAddress& target, bool broadcast) {
    // A result of 0 means the message was not queued; the numbering below skips 0 to keep that
    // meaning clear.
    if (message.empty() || message.size() > kMaxMessageBytes || channel >= kOrderingChannelCount) {
        return 0;
    }
    std::uint32_t number = 0;
    {
        std::lock_guard lock(sendMutex_);
        // Answered from routes_ so that this thread need not wait for mutex_. With broadcast,
        // target is the one address left out, and an unassigned target leaves out nobody.
        const auto addressed = std::count_if(routes_.begin(), routes_.end(), [&](const SystemAddress& route) {
            return route.IsAssigned() && (broadcast ? route != target : route == target);
        });
        if (addressed == 0) {
            return 0;
        }
        ENetPacket* packet = enet_packet_create(message.data(), message.size(), ToEnetFlags(reliability));
        if (packet == nullptr) {
            return 0;
        }
        // The number advances once per recipient, and the last one is returned: after 7, a message
        // to three connections uses 8 to 10 and returns 10.
        for (auto i = addressed; i > 0; --i) {
            if (++nextMessageNumber_ == 0) {
                ++nextMessageNumber_;
            }
        }
        number = nextMessageNumber_;
        // Queued under the same lock as the numbering, so the queue is in number order. The queue
        // holds the packet until HandOverOutgoing passes it on or destroys it.
        outgoing_.push_back({packet, priority, reliability, channel, target, broadcast});
    }
    // Seen set, the pass is bound to look at the queue again after this
    // message went in: it clears the flag before its last look.
    if (servicing_) {
        return number;
    }
    // With no pass to rely on, this thread hands over the whole queue, which may include messages
    // from other senders.
    std::lock_guard lock(mutex_);
    HandOverOutgoing();
    return number;
}

// Call with mutex_ held: it uses the host, the connections and the plug-ins, and handingOver_ has
// no lock of its own.
void PeerImpl::HandOverOutgoing() {
    if (host_ == nullptr) {
        return; // Shutdown lets go of whatever is queued
    }
    {
        // The swap keeps sendMutex_ only for a moment, so senders can go on queueing while ENet
        // and the plug-ins work through the batch. handingOver_ is empty at this point, since each
        // run clears it at the end.
        std::lock_guard lock(sendMutex_);
        handingOver_.swap(outgoing_);
    }
    bool flush = false;
    for (const Outgoing& message : handingOver_) {
        const bool sent = SendToConnections(message);
        flush = flush || (sent && (message.priority == Priority::Immediate || message.priority == Priority::High));
        // ENet counts a reference for each command it queues and frees the packet with the last
        // one. Zero means no connection took it, so it must be freed here. This has to come before
        // the flush, which may itself release packets.
        if (message.packet->referenceCount == 0) {
            enet_packet_destroy(message.packet);
        }
    }
    handingOver_.clear();
    // One flush for the batch lets ENet put several messages into a datagram. A single urgent
    // message takes the Medium and Low ones along; without one they wait for the next pass.
    if (flush) {
        enet_host_flush(host_);
    }
}

// Gives the same packet to each addressed connection and returns true if at least one took it.
// Call with mutex_ held.
bool PeerImpl::SendToConnections(const Outgoing& message) {
    const std::span<const std::uint8_t> bytes(message.packet->data, message.packet->dataLength);
    const bool reliable = (message.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
    bool sent = false;
    for (Connection& connection : connections_) {
        const bool addressed =
            message.broadcast ? connection.address != message.target : connection.address == message.target;
        if (connection.phase != Connection::Phase::Accepted || !addressed) {
            continue;
        }
        // A refusal by one connection leaves its counts as they were and does not keep the others
        // from getting the message.
        if (enet_peer_send(EnetPeerOf(connection), message.channel, message.packet) != 0) {
            continue;
        }
        sent = true;
        ++connection.messagesSent;
        connection.bytesSent += bytes.size();
        // Reliable numbers start at 1 and ordering indices at 0, hence the two forms of increment.
        // The index also advances for unreliable messages: an unreliable then a reliable message
        // on a fresh channel get indices 0 and 1, and the reliable one number 1.
        const std::uint32_t messageNumber = reliable ? ++connection.reliableSent : 0;
        const std::uint32_t orderingIndex = connection.orderingSent[message.channel]++;
        // The plug-ins' event only when one listens; the counts above are
        // kept either way.
        if (plugins_.empty()) {
            continue;
        }
        MessageEvent event = MessageEventOf(bytes, connection.address);
        event.reliability = message.reliability;
        event.messageNumber = messageNumber;
        event.sequence = static_cast<std::uint32_t>(connection.messagesSent);
        event.channel = message.channel;
        event.orderingIndex = orderingIndex;
        for (Plugin* plugin : plugins_) {
            plugin->OnMessageSent(event);
        }
    }
    return sent;
}

bool PeerImpl::HasOutgoing() {
    std::lock_guard lock(sendMutex_);
    return !outgoing_.empty();
}

void PeerImpl::SyncRoute(const Connection& connection) {
    // The argument must be an element of connections_, not a copy: its position there is its slot
    // in routes_.
    const auto slot = static_cast<std::size_t>(&connection - connections_.data());
    const SystemAddress route =
        connection.phase == Connection::Phase::Accepted ? connection.address : kUnassignedSystemAddress;
    // Compared without sendMutex_, which relies on callers holding mutex_ as CloseConnection does.
    // An unchanged route then costs senders no wait.
    if (routes_[slot] == route) {
        return;
    }
    std::lock_guard lock(sendMutex_);
    routes_[slot] = route;
}

SystemAddress PeerImpl::GetSystemAddressFromIndex(unsigned index) const {
    std::lock_guard lock(mutex_);
    for (const Connection& connection : connections_) {
        // The index counts accepted connections, not slots: with slots accepted, connecting,
        // accepted, index 1 finds the third. The order of the && keeps skipped slots from using up
        // the index.
        if (connection.phase == Connection::Phase::Accepted && index-- == 0) {
            return connection.address;
        }
    }
    return kUnassignedSystemAddress;
}

void PeerImpl::CloseConnection(const SystemAddress& target, bool sendNotification, std::uint8_t reason) {
    std::lock_guard lock(mutex_);
    if (host_ == nullptr) {
        return;
    }
    // What was sent before the close goes out ahead of it.
    HandOverOutgoing();
    Connection* connection = FindConnection(target);
    if (connection == nullptr || connection->phase == Connection::Phase::Closing) {
        return;
    }
    ENetPeer* enetPeer = EnetPeerOf(*connection);
    if (sendNotification && connection->phase == Connection::Phase::Accepted) {
        // ENet holds this disconnect back until the packets already queued have gone, and carries
        // the encoded reason with it. The slot stays in use meanwhile, in phase Closing.
        enet_peer_disconnect_later(enetPeer, EncodeDisconnectNotice(reason));
        connection->phase = Connection::Phase::Closing;
        // Withdrawing the route at once makes Send refuse further messages to this address.
        SyncRoute(*connection);
        enet_host_flush(host_);
        return;
    }
    // Both calls free the ENet peer at once and raise no local disconnect event, so the record is
    // cleared here. The first sends a single notice without delivery guarantee; the second tells
    // the remote side nothing.
    if (sendNotification) {
        enet_peer_disconnect_now(enetPeer, 0);
    } else {
        enet_peer_reset(enetPeer);
    }
    *connection = Connection{};
    SyncRoute(*connection);
}

ConnectionState PeerImpl::GetConnectionState(const SystemAddress& target) const {
    std::lock_guard lock(mutex_);
    const Connection* connection = host_ != nullptr ? FindConnection(target) : nullptr;
    if (connection == nullptr) {
        return ConnectionState::NotConnected;
    }
    switch (connection->phase) {
    case Connection::Phase::Accepted:
        return ConnectionState::Connected;
    case Connection::Phase::Closing:
        return ConnectionState::Disconnecting;
    case Connection::Phase::Unused:
        return ConnectionState::NotConnected;
    default:
        // Connecting and AwaitingPassword both end up here.
        return ConnectionState::Connecting;
    }
}

int PeerImpl::GetLastPing(const SystemAddress& target) const {
    std::lock_guard lock(mutex_);
    const ENetPeer* enetPeer = host_ != nullptr ? FindAccepted(target) : nullptr;
    // The latest sample; GetAveragePing gives ENet's smoothed value. -1 means no accepted
    // connection, as 0 can be a real reading.
    return enetPeer != nullptr ? static_cast<int>(enetPeer->lastRoundTripTime) : -1;
}

int PeerImpl::GetAveragePing(const SystemAddress& target) const {
    std::lock_guard lock(mutex_);
    const ENetPeer* enetPeer = host_ != nullptr ? FindAccepted(target) : nullptr;
    return enetPeer != nullptr ? static_cast<int>(enetPeer->roundTripTime) : -1;
}

std::optional<Statistics> PeerImpl::GetStatistics(const SystemAddress& target) {
    std::lock_guard lock(mutex_);
    // The figures count every message sent before the call.
    HandOverOutgoing();
    const ENetPeer* enetPeer = host_ != nullptr ? FindAccepted(target) : nullptr;
    if (enetPeer == nullptr) {
        return std::nullopt;
    }
    // An ENet peer's position in the host's array is also the index of its connection record.
    const Connection& connection = connections_[static_cast<std::size_t>(enetPeer - host_->peers)];
    Statistics statistics;
    statistics.messagesSent = connection.messagesSent;
    statistics.bytesSent = connection.bytesSent;
    statistics.messagesReceived = connection.messagesReceived;
    statistics.bytesReceived = connection.bytesReceived;
    statistics.bytesInFlight = enetPeer->reliableDataInTransit;
    CountWaiting(*enetPeer, statistics);
    // ENet keeps the loss as an integer fraction of 65536, so 6554 comes out as about 0.1.
    statistics.packetLoss =
        static_cast<double>(enetPeer->packetLoss) / static_cast<double>(ENET_PEER_PACKET_LOSS_SCALE);
    statistics.lastPingMs = enetPeer->lastRoundTripTime;
    statistics.averagePingMs = enetPeer->roundTripTime;
    statistics.connectedForMs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - connection.acceptedAt).count());
    return statistics;
}

void PeerImpl::SetDatagramHook(DatagramHook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

} // namespace net
