#pragma once

// The inside of Peer, over ENet. Only net/ sees this header.

#include "net/connection.h"
#include "net/control_message.h"
#include "net/limits.h"
#include "net/peer.h"
#include "net/receive_queue.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace net {

// ENet channels: the application's ordering channels, then the library's own.
inline constexpr std::uint8_t kControlChannel = kOrderingChannelCount;
inline constexpr std::uint8_t kChannelCount = kOrderingChannelCount + 1;
// Transport slots beyond the connections allowed, so that a system arriving
// when we are full can be told so instead of being ignored.
inline constexpr unsigned kRefusalSlots = 1;
inline constexpr unsigned kMaxConnections = 4000; // ENet counts peers in 12 bits
// The network thread's longest sleep between passes: resends, pings and
// time-outs are checked at least this often.
inline constexpr int kServiceIntervalMs = 5;
// While a waiting reader services the transport, the network thread looks
// this often whether it has gone, so that datagrams arriving after a wait
// are not left unserviced for long.
inline constexpr int kStandByIntervalMs = 1;
inline constexpr int kMaxEventsPerPass = 1024;
inline constexpr std::uint32_t kDefaultTimeoutMs = 10000;
// The longest wait before a reliable datagram is sent again, on links whose
// round trip is below half of it.
inline constexpr std::uint32_t kMaxResendIntervalMs = 1000;
// The factor by which a datagram's resend interval may grow (it doubles with
// each resend) before the transport may give the connection up at its
// minimum time-out; with equal minimum and maximum it never does sooner
// than the maximum. ENet's own default.
inline constexpr std::uint32_t kTimeoutResendLimit = 32;
// How long an incoming connection may take to send its password.
inline constexpr std::uint32_t kPasswordWaitMs = 10000;
inline constexpr std::uint32_t kOccasionalPingIntervalMs = 500;
inline constexpr std::uint32_t kQuietPingIntervalMs = 2000;
// Bytes of partly received messages a connection may hold.
inline constexpr std::size_t kMaxWaitingBytes = 4 * kMaxMessageBytes;
// Messages held while our acceptance is still on its way.
inline constexpr std::size_t kMaxEarlyMessages = 1024;

class PeerImpl {
public:
    explicit PeerImpl(Peer& owner);
    ~PeerImpl();

    // Lifecycle (peer_impl.cpp).
    StartupResult Startup(unsigned maxConnections, const SocketDescriptor& socket, int threadPriority);
    void Shutdown(std::uint32_t graceMs);
    bool IsActive() const;
    std::uint16_t GetLocalPort() const;

    // Settings and requests of the application (peer_requests.cpp).
    void SetMaximumIncomingConnections(unsigned count);
    void SetIncomingPassword(std::string_view password);
    void SetTimeoutTime(std::uint32_t timeoutMs, const SystemAddress& target);
    ConnectResult Connect(std::string_view host, std::uint16_t port, std::string_view password, unsigned attempts,
                          std::uint32_t attemptIntervalMs, std::uint32_t timeoutMs);
    void SetOccasionalPing(bool enabled);
    void SetUnreliableTimeout(std::uint32_t timeoutMs);
    void AttachPlugin(Plugin* plugin);
    void DetachPlugin(Plugin* plugin);
    void PushBackPacket(PacketPtr packet, bool pushAtHead);
    std::uint32_t Send(std::span<const std::uint8_t> message, Priority priority, Reliability reliability,
                       std::uint8_t channel, const SystemAddress& target, bool broadcast);
    SystemAddress GetSystemAddressFromIndex(unsigned index) const;
    void CloseConnection(const SystemAddress& target, bool sendNotification, std::uint8_t reason);
    ConnectionState GetConnectionState(const SystemAddress& target) const;
    int GetLastPing(const SystemAddress& target) const;
    int GetAveragePing(const SystemAddress& target) const;
    std::optional<Statistics> GetStatistics(const SystemAddress& target);
    void SetDatagramHook(DatagramHook hook);

    ReceiveQueue& Queue() { return queue_; }
    // Waits until `count` packets are held, servicing the transport on the
    // calling thread meanwhile (peer_impl.cpp).
    bool WaitForPackets(std::size_t count, std::chrono::milliseconds timeout);

    // ENet's intercept callback: hands each datagram to the hook of the
    // peer whose transport the calling thread is servicing.
    static int InterceptDatagram(ENetHost* host, ENetEvent* event);

private:
    using Clock = Connection::Clock;

    // A message of the application on its way to the transport.
    struct Outgoing {
        ENetPacket* packet;
        Priority priority;
        Reliability reliability;
        std::uint8_t channel;
        SystemAddress target;
        bool broadcast;
    };

    // Network thread (peer_impl.cpp).
    void Run(int threadPriority);
    // One pass on the calling thread and the hand-over of its packets to the
    // queue; the caller holds serviceMutex_. `readOnce` as for ServicePass.
    void ServiceAndDeliver(bool readOnce);
    // One slice of a reader's wait for `count` packets spent servicing the
    // transport itself; false when there is no transport to service. With
    // `takeArrivedFirst` what has already arrived is taken before the socket
    // is watched.
    bool ServiceWhileWaiting(std::size_t count, std::chrono::milliseconds slice, bool takeArrivedFirst);
    // One pass: the events the transport has, each under the lock on its
    // own, then the periodic checks; answers the packets for the
    // application that the pass produced, in their order. With `readOnce`
    // the socket is read for the first event only (a waiting reader's
    // pass); without, until it is dry.
    std::vector<PacketPtr> ServicePass(bool readOnce);
    // False when there was no event (or the peer is stopping). With
    // `readSocket` the transport reads the datagrams waiting on the socket
    // first; without, it only hands out events of datagrams already read.
    bool ServiceOneEvent(bool readSocket);
    void HandleEvent(const ENetEvent& event);
    void OnConnect(ENetPeer* enetPeer, std::uint32_t data);
    void OnReceive(ENetPeer* enetPeer, std::uint8_t channel, ENetPacket* packet);
    void OnDisconnect(ENetPeer* enetPeer, std::uint32_t data);
    void HandleControl(Connection& connection, ENetPeer* enetPeer, std::span<const std::uint8_t> bytes);
    void AcceptIncoming(Connection& connection, ENetPeer* enetPeer, const std::string& password);
    void OnAccepted(Connection& connection);
    void OnRefused(Connection& connection, RefusalReason reason);
    void CapResendIntervals();
    void CapResendIntervals(ENetPeer* enetPeer);
    void CheckDeadlines();
    void StopThread();
    bool AnyClosing() const;

    // Shared helpers (peer_impl.cpp).
    Connection& ConnectionOf(const ENetPeer* enetPeer);
    ENetPeer* EnetPeerOf(const Connection& connection);
    Connection* FindConnection(const SystemAddress& address);
    const Connection* FindConnection(const SystemAddress& address) const;
    const ENetPeer* FindAccepted(const SystemAddress& address) const;
    unsigned CountActive() const;
    unsigned CountIncoming() const;
    void ApplyTimeout(ENetPeer* enetPeer, std::uint32_t timeoutMs);
    void ApplyPingInterval(ENetPeer* enetPeer);
    void SendControl(ENetPeer* enetPeer, const std::vector<std::uint8_t>& bytes);
    // Hands the queued messages to the transport in their order; the
    // caller holds mutex_ (peer_requests.cpp).
    void HandOverOutgoing();
    // Hands one message to every connection it is addressed to; true when
    // it went to any (peer_requests.cpp).
    bool SendToConnections(const Outgoing& message);
    bool HasOutgoing();
    // Publishes whether the connection takes messages, for Send to read
    // without mutex_; the caller holds mutex_.
    void SyncRoute(const Connection& connection);
    void DeliverMessage(Connection& connection, std::uint8_t channel, Reliability reliability,
                        std::vector<std::uint8_t> bytes);
    void DeliverEvent(const SystemAddress& from, std::vector<std::uint8_t> bytes);
    void Deliver(const SystemAddress& from, std::uint32_t bitLength, std::vector<std::uint8_t> bytes);
    void ReportModified(const Connection& connection, const char* what);
    void Warn(const char* kind, const char* text);
    std::uint64_t NowMs() const;
    // The plug-ins' record of a message's bytes between this peer and
    // `remote`, stamped now; the caller adds the message's own numbers.
    MessageEvent MessageEventOf(std::span<const std::uint8_t> bytes, const SystemAddress& remote) const;

    Peer& owner_;
    // Held by the one thread servicing the transport (the network thread or
    // a waiting reader) for a pass, so that passes, and the packets they
    // hand to the queue, never interleave. Taken before mutex_.
    std::mutex serviceMutex_;
    // Set while a waiting reader watches the socket; the network thread then
    // leaves it alone instead of waking for datagrams it could not service.
    std::atomic<bool> readerServicing_{false};
    mutable std::mutex mutex_; // guards everything below but the send and receive queues
    std::condition_variable stateChanged_;
    ENetHost* host_ = nullptr;
    std::vector<Connection> connections_; // one per ENet peer slot
    unsigned maxConnections_ = 0;
    unsigned maxIncoming_ = 0;
    std::string incomingPassword_;
    std::uint32_t timeoutMs_;
    bool occasionalPing_ = false;
    std::uint32_t unreliableTimeoutMs_ = 0;
    std::vector<Plugin*> plugins_;
    DatagramHook hook_;
    SystemAddress localAddress_;
    Clock::time_point startTime_;
    // The messages being handed over, kept to reuse their storage.
    std::vector<Outgoing> handingOver_;

    // Sends are queued and handed to the transport by whichever thread
    // holds mutex_ next, so that a sender never waits for a service pass
    // (which holds mutex_ while it reads and writes the socket). Guards
    // the three below; taken after mutex_ when both are held.
    std::mutex sendMutex_;
    std::vector<Outgoing> outgoing_;
    // Per transport slot, the address of the connection there that takes
    // messages (accepted on both sides), or the unassigned address. Written
    // under both locks, so that either is enough to read it.
    std::vector<SystemAddress> routes_;
    std::uint32_t nextMessageNumber_ = 0;
    // Set while a thread runs a service pass: a sender then leaves its
    // message in the queue for that thread, which hands it over before its
    // next event and once more after the pass.
    std::atomic<bool> servicing_{false};

    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    int wakeFd_ = -1;
    // Packets of the current pass, handed to the queue together at its end
    // so that a reader is woken once a pass rather than once a message.
    std::vector<PacketPtr> delivered_;

    ReceiveQueue queue_;
};

} // namespace net
