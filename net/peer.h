#pragma once

#include "net/bit_stream.h"
#include "net/packet.h"
#include "net/plugin.h"
#include "net/statistics.h"
#include "net/system_address.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace net {

class PeerImpl;

// Where a peer's socket binds: an IPv4 address ("" for any) and a UDP port
// (0 for any free one).
struct SocketDescriptor {
    std::string host;
    std::uint16_t port = 0;
};

enum class StartupResult {
    Started,
    AlreadyStarted,
    InvalidMaxConnections,
    InvalidSocketAddress,
    SocketFailedToBind,
    ThreadFailedToStart,
};

enum class ConnectResult {
    Started,
    NotStarted,
    InvalidParameter,
    CannotResolveHost,
    AlreadyConnectedToEndpoint,
    AttemptAlreadyInProgress,
    NoFreeConnectionSlot,
};

enum class ConnectionState {
    NotConnected,  // no connection to that address
    Connecting,    // an attempt is under way (or the remote side has not proved its password yet)
    Connected,     // accepted both ways: messages flow
    Disconnecting, // closing
};

// A raw UDP datagram as it arrived, before the library reads it. A hook may
// change its bytes and shorten or lengthen it up to `capacity`.
struct Datagram {
    std::uint8_t* data;
    std::size_t length;
    std::size_t capacity;
};

enum class DatagramVerdict {
    Deliver, // go on with the (possibly changed) datagram
    Drop,    // behave as if it never arrived
};

using DatagramHook = std::function<DatagramVerdict(Datagram&)>;

// One end of reliable-UDP connections: it connects out (with a password),
// accepts connections in (checking theirs), sends messages with a
// reliability, priority and ordering channel, and hands everything it
// receives — the remote systems' messages and its own connection events —
// to the application as packets whose first byte is the id (message_ids.h).
//
// A network thread of the peer's own runs the transport (resends,
// acknowledgements, pings, time-outs) and fills the receive queue, unless a
// thread waiting in WaitForPackets does so meanwhile; every operation below
// may be called from any thread.
class Peer {
public:
    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Opens the socket and starts the network thread. `maxConnections`
    // counts connections both ways. `threadPriority` raises (above 0) or
    // lowers (below 0) the network thread's scheduling priority as far as
    // the system allows; 0 leaves it.
    StartupResult Startup(unsigned maxConnections, const SocketDescriptor& socket, int threadPriority);
    // Incoming connections beyond this are refused (the remote side gets
    // kNoFreeIncomingConnections). Starts at 0: a peer accepts none.
    void SetMaximumIncomingConnections(unsigned count);
    // The password that incoming connections must bring (empty: none).
    void SetIncomingPassword(std::string_view password);
    // Silence after which a connection counts as lost, for `target` or, with
    // the unassigned address, for every connection now and later.
    void SetTimeoutTime(std::uint32_t timeoutMs, const SystemAddress& target);

    // Starts a connection attempt. The outcome arrives as a packet:
    // kConnectionRequestAccepted, kConnectionAttemptFailed (no answer within
    // `attempts` x `attemptIntervalMs`, or the password refused) or
    // kNoFreeIncomingConnections. `timeoutMs` is the connection's time-out
    // once made (0: the peer's SetTimeoutTime value). Resolving a host
    // name blocks the caller.
    ConnectResult Connect(std::string_view host, std::uint16_t port, std::string_view password, unsigned attempts,
                          std::uint32_t attemptIntervalMs, std::uint32_t timeoutMs);
    // Keeps pinging every connection so that the ping figures stay fresh.
    void SetOccasionalPing(bool enabled);
    // How long an unreliable message may wait to be sent before it is
    // dropped. Sends go out at once or with the next pass of the network
    // thread, far sooner than any sensible value, so this only bounds them.
    void SetUnreliableTimeout(std::uint32_t timeoutMs);

    // Plug-ins watch the traffic; the peer does not own them. Attaching one
    // twice has no further effect.
    void AttachPlugin(Plugin* plugin);
    void DetachPlugin(Plugin* plugin);

    // The next held packet, or null.
    PacketPtr Receive();
    // Gives a received packet back for good.
    void DeallocatePacket(PacketPtr packet);
    // Hands a received packet back to be received again: at the head of
    // the queue, or behind every packet the peer still holds.
    void PushBackPacket(PacketPtr packet, bool pushAtHead);
    // True once at least `count` packets are held. While it waits, the
    // calling thread services the transport itself (the datagram hook and
    // the plug-ins may then run on it), so that a message reaches it
    // without a hand-off from the network thread.
    bool WaitForPackets(std::size_t count, std::chrono::milliseconds timeout);

    // Sends to `target`, or with `broadcast` to every connected system but
    // `target` (all of them for the unassigned address). Only connections
    // that both sides have accepted get messages. Returns a message number
    // above 0, or 0 when nothing was sent (not started, no such connection,
    // empty, longer than kMaxMessageBytes, a failed stream, a channel of
    // kOrderingChannelCount or above). The call never waits for the
    // transport's service pass: a message sent during one is handed over
    // by the servicing thread, still in its order.
    std::uint32_t Send(const BitStream& stream, Priority priority, Reliability reliability, std::uint8_t channel,
                       const SystemAddress& target, bool broadcast);
    std::uint32_t Send(std::span<const std::uint8_t> message, Priority priority, Reliability reliability,
                       std::uint8_t channel, const SystemAddress& target, bool broadcast);

    // The address of the index-th connected system, or the unassigned one.
    SystemAddress GetSystemAddressFromIndex(unsigned index) const;
    // Closes a connection after what was already sent to it has gone out.
    // With a notification the remote side receives kDisconnectionNotification
    // followed by `reason`; without, it finds the connection lost after its
    // time-out. No packet reports the close on this side.
    void CloseConnection(const SystemAddress& target, bool sendNotification, std::uint8_t reason = 0);
    // Closes every connection and stops the network thread. With a grace
    // time above 0 each remote side gets a disconnection notice and the call
    // waits up to that long for them to go out; with 0 the peer vanishes at
    // once, and the remote sides find their connections lost. Held packets
    // are dropped. The peer can be started again.
    void Shutdown(std::uint32_t graceMs);

    ConnectionState GetConnectionState(const SystemAddress& target) const;
    // Round-trip times in milliseconds; -1 without a connection.
    int GetLastPing(const SystemAddress& target) const;
    int GetAveragePing(const SystemAddress& target) const;
    std::optional<Statistics> GetStatistics(const SystemAddress& target) const;

    bool IsActive() const;
    // The port the socket is bound to (0 when not started).
    std::uint16_t GetLocalPort() const;

    // Lets a test see, change or drop every datagram before the library
    // reads it (fault injection). Runs on the thread servicing the
    // transport: the network thread, or one waiting in WaitForPackets.
    void SetDatagramHook(DatagramHook hook);

private:
    std::unique_ptr<PeerImpl> impl_;
};

} // namespace net
