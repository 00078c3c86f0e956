/*
 * Runs the client's link to the server from connection attempt to teardown. Connect creates or
 * reuses the peer and starts an attempt, ReceivePackets moves what the peer delivers into
 * packetQueue, and Disconnect empties both before it deletes the peer. Connect and Disconnect
 * change the peer under peerLifeMutex, while the other methods fetch the pointer with GetPeer and
 * do nothing with the network when it is null. Waiting for one message is a temporary receive mode
 * that ends by itself once that message arrives.
 */
#include "classes/client/client.h"

#include "classes/client/packet_log.h"
#include "classes/common/runtime_assert.h"
#include "engine/core/log.h"
#include "net/message_ids.h"
#include "net/peer.h"

#include <new>

namespace {

// Counted modulo 2^16: the port is the number truncated to 16 bits.
constexpr std::uint32_t kPortModulus = 0x10000;
// One server at a time, which is why Disconnect closes just the address at index 0.
constexpr unsigned kMaxConnections = 1;

// A plain range test also accepts negative char values, which std::isdigit does not.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::uint8_t messageId(const net::Packet& packet) {
    return packet.data.empty() ? 0 : packet.data.front();
}

bool endsConnection(std::uint8_t id) {
    return id == net::kDisconnectionNotification || id == net::kConnectionLost;
}

} // namespace

// Splits at the first colon. Without a colon the whole text is the host, and the endpoint keeps
// its default port.
ServerEndpoint ParseServerEndpoint(const std::string& address) {
    ServerEndpoint endpoint;
    const std::size_t colon = address.find(':');
    endpoint.host = address.substr(0, colon);
    if (colon == std::string::npos) {
        return endpoint;
    }
    std::uint32_t port = 0;
    for (std::size_t i = colon + 1; i < address.size() && isDigit(address[i]); ++i) {
        // Reducing at each digit gives the same result as truncating the full number, and the sum
        // cannot overflow however long the text is: "70000" ends as 70000 - 65536 = 4464. Parsing
        // stops at the first non-digit, so "80x" gives 80.
        port = (port * 10 + static_cast<std::uint32_t>(address[i] - '0')) % kPortModulus;
    }
    // No digits, "0" and multiples of 65536 all arrive here as 0 and leave the default port in
    // place.
    if (port != 0) {
        endpoint.port = static_cast<std::uint16_t>(port);
    }
    return endpoint;
}

// True means that an attempt is under way or a connection state already exists, not that the
// server has answered. After a failed attempt the peer stays stored, so the next call takes the
// reuse branch.
bool Client::Connect() {
    const std::lock_guard<std::mutex> life(peerLifeMutex);
    receivePaused.store(false);
    if (connectionState.load() != kNotConnected) {
        return true;
    }
    if (net::Peer* existing = GetPeer()) {
        // An attempt under way, or a connection that failed or was lost: the
        // main thread goes on receiving from this peer, so it stays. The
        // packet queue is the main thread's: it empties it itself before it
        // receives again.
        queueResetRequested.store(true);
        PreparePacketLog(*existing);
        SetLoginReadyText({});
        return StartAttempt(*existing);
    }
    // Without a peer the main thread neither receives nor dispatches, and
    // the last Disconnect left the queue empty.
    auto* created = new (std::nothrow) net::Peer();
    if (created == nullptr) {
        return false;
    }
    PreparePacketLog(*created);
    if (!StartPeer(*created)) {
        delete created;
        return false;
    }
    // Published only after startup succeeded, so the main thread cannot pick up a peer that is not
    // running.
    peer.store(created, std::memory_order_release);
    SetLoginReadyText({});
    return StartAttempt(*created);
}

bool Client::StartPeer(net::Peer& newPeer) {
    const net::StartupResult started = newPeer.Startup(kMaxConnections, net::SocketDescriptor{}, networkThreadPriority);
    if (started != net::StartupResult::Started) {
        engine::log("Client: the network peer did not start (%d)", static_cast<int>(started));
        return false;
    }
    newPeer.SetTimeoutTime(kConnectionTimeoutMs, net::kUnassignedSystemAddress);
    return true;
}

bool Client::StartAttempt(net::Peer& target) {
    const ServerEndpoint endpoint = ParseServerEndpoint(serverAddress);
    const net::ConnectResult result = target.Connect(endpoint.host, endpoint.port, connectionPassword,
                                                     kConnectionAttempts, kConnectionAttemptIntervalMs, 0);
    target.SetOccasionalPing(true);
    target.SetUnreliableTimeout(kUnreliableTimeoutMs);
    // An attempt already running or an existing connection to this endpoint counts as success, so
    // repeated calls to Connect do no harm.
    switch (result) {
    case net::ConnectResult::Started:
    case net::ConnectResult::AttemptAlreadyInProgress:
    case net::ConnectResult::AlreadyConnectedToEndpoint:
        return true;
    default:
        engine::log("Client: no connection attempt to \"%s\" port %u (%d)", endpoint.host.c_str(),
                    static_cast<unsigned>(endpoint.port), static_cast<int>(result));
        return false;
    }
}

void Client::Disconnect() {
    // Must come first: the received packets have to go back to the peer that handed them out, and
    // that peer is deleted below.
    DropPackets();
    connectionState.store(kNotConnected);
    receivePaused.store(true);
    {
        const std::lock_guard<std::mutex> life(peerLifeMutex);
        // The exchange clears the pointer before the shutdown starts, so GetPeer stops handing out
        // the old peer. A second Disconnect finds null and skips this block.
        if (net::Peer* old = peer.exchange(nullptr, std::memory_order_acq_rel)) {
            old->CloseConnection(old->GetSystemAddressFromIndex(0), true);
            old->Shutdown(kShutdownGraceMs);
            delete old;
        }
    }
    // A wait left over from this connection would otherwise hold back the next one's packets.
    awaitedMessageId = kNoAwaitedMessage;
    receiveMode = kReceiveAll;
    gameInterface.chatHistory.Save();
    gameInterface.chatHistory.Clear();
}

void Client::DropPackets() {
    if (net::Peer* source = GetPeer()) {
        while (net::PacketPtr packet = source->Receive()) {
            source->DeallocatePacket(std::move(packet));
        }
    }
    packetQueue.clear();
}

void Client::ReceivePackets() {
    net::Peer* source = GetPeer();
    if (source == nullptr) {
        return;
    }
    if (queueResetRequested.exchange(false)) {
        packetQueue.clear(); // what the last connection left for a new attempt
    }
    // In a mode other than these two nothing is taken, and packets stay with the peer.
    if (receiveMode == kReceiveAll) {
        while (net::PacketPtr packet = source->Receive()) {
            QueuePacket(*packet);
            source->DeallocatePacket(std::move(packet));
        }
    } else if (receiveMode == kReceiveAwaited) {
        ReceiveAwaited(*source);
    }
}

void Client::ReceiveAwaited(net::Peer& source) {
    // Everything else waits, in arrival order, behind what the peer still
    // holds, until the client is back in receive mode 1.
    std::vector<net::PacketPtr> held;
    while (net::PacketPtr packet = source.Receive()) {
        const std::uint8_t id = messageId(*packet);
        // The end of the connection is queued even during a wait, since the awaited message may
        // then never come. The wait itself goes on.
        if (endsConnection(id)) {
            QueuePacket(*packet);
            source.DeallocatePacket(std::move(packet));
            continue;
        }
        if (id == awaitedMessageId) {
            QueuePacket(*packet);
            source.DeallocatePacket(std::move(packet));
            awaitedMessageId = kNoAwaitedMessage;
            receiveMode = kReceiveAll;
            break;
        }
        // Pushing back at once would let this loop receive the same packet again without end.
        // Awaiting 5 with 1, 5, 2 pending: 1 is held, 5 is queued and ends the loop, 2 is never
        // taken out, and 1 is pushed back afterwards.
        held.push_back(std::move(packet));
    }
    for (net::PacketPtr& packet : held) {
        source.PushBackPacket(std::move(packet), false);
    }
}

// Callers return the packet to the peer right afterwards, so the queue keeps a record instead of
// the packet.
void Client::QueuePacket(const net::Packet& packet) {
    std::unique_ptr<QueuedPacket> record = packetRecords.Take(packet);
    if (record == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "Client::ReceivePackets");
    }
    record->queuedAtMs = worldClock.clientTimeMs;
    packetQueue.push_back(std::move(record));
}

void Client::Send(NetBitStream& message) {
    net::Peer* target = GetPeer();
    const std::size_t bits = message.GetNumberOfBitsUsed();
    if (connectionState.load() == kNotConnected || bits == 0 || target == nullptr) {
        return;
    }
    if (target->Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0, net::kUnassignedSystemAddress,
                     true) == 0) {
        return; // refused (a failed or oversized stream): nothing went out to count
    }
    // The message id is the first byte, so reading starts over from the front. The size was taken
    // before sending and covers the id too.
    message.ResetReadPointer();
    std::uint8_t id = 0;
    message.ReadUInt8(id);
    trafficStatistics.CountSent(id, bits);
}

// Takes effect at the next ReceivePackets. A second call replaces the id still being waited for.
void Client::AwaitMessage(std::uint8_t id) {
    awaitedMessageId = id;
    receiveMode = kReceiveAwaited;
}

// Returns a copy made under the lock, so the caller can use it while SetLoginReadyText replaces
// the line.
std::string Client::GetLoginReadyText() const {
    const std::lock_guard<std::mutex> lock(loginReadyMutex);
    return textLines[0];
}

void Client::SetLoginReadyText(std::string text) {
    const std::lock_guard<std::mutex> lock(loginReadyMutex);
    textLines[0] = std::move(text);
}
