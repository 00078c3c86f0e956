#pragma once

#include "net/peer.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A scripted game server on 127.0.0.1 and the same network library as the
// client, for the tests and the scripted world program. It accepts
// connections that bring its password, greets each new client with scripted
// messages, answers scripted requests by their id, records every message it
// receives, and can hold its answers back, ignore what it receives, close
// the connection with a reason or vanish.
//
// It runs its own thread; every call may come from the caller's thread.
class FakeGameServer {
public:
    using Message = std::vector<std::uint8_t>;
    // Builds the answers to one request (may be none).
    using Responder = std::function<std::vector<Message>(const Message& request)>;
    // The same, told which client asked.
    using AddressedResponder =
        std::function<std::vector<Message>(const net::SystemAddress& from, const Message& request)>;
    // What a watcher hears of, on the server's thread.
    enum class Event { Connected, Disconnected, Received };
    using Watcher = std::function<void(Event event, const net::SystemAddress& client, const Message& message)>;

    static constexpr const char* kDefaultPassword = "tarnhold-test-key";
    static constexpr std::chrono::milliseconds kDefaultWait{5000};

    struct Options {
        std::string password = kDefaultPassword;
        unsigned maxClients = 1;
        std::uint32_t timeoutMs = 2000; // silence after which a client counts as lost
        std::uint16_t port = 0;         // 0: an ephemeral port
        // A server that runs for hours keeps no record (watchers still hear).
        bool recordReceived = true;
    };

    FakeGameServer();
    explicit FakeGameServer(Options options);
    ~FakeGameServer();
    FakeGameServer(const FakeGameServer&) = delete;
    FakeGameServer& operator=(const FakeGameServer&) = delete;

    // Binds the port of the options on 127.0.0.1 and starts serving.
    bool Start();
    // Says goodbye to every client (a disconnection notice with reason 0) and stops.
    void Stop();
    // Stops at once without a word: the clients find the connection lost.
    void Kill();
    std::uint16_t Port() const;

    // The script. Answers go to the client that asked, in order, each after
    // the reply delay.
    void OnConnect(std::vector<Message> greeting);
    void OnMessage(std::uint8_t id, std::vector<Message> replies);
    void OnMessage(std::uint8_t id, Responder responder);
    void OnMessageFrom(std::uint8_t id, AddressedResponder responder);
    // Adds a watcher that hears of every connection, disconnection and
    // recorded message, before the message is answered. Add them before Start.
    void Watch(Watcher watcher);
    void SetReplyDelay(std::chrono::milliseconds delay);
    // While set, received messages are neither recorded nor answered.
    void SetDropIncoming(bool drop);
    // Holds back the acceptance of clients: until the release the server
    // ignores every datagram that reaches it, so a client that connects in
    // the meantime stays connecting. Its transport sends again on its own,
    // and is accepted after the release. Clients already connected hear
    // nothing from the server meanwhile either: hold only while none are.
    void HoldAcceptance();
    void ReleaseAcceptance();
    // True once `count` datagrams were ignored under the hold.
    bool WaitForHeldDatagrams(std::size_t count, std::chrono::milliseconds timeout = kDefaultWait);

    // Sends to every client, reliable and ordered on channel 0.
    bool Send(const Message& message);
    // The same to one client, behind the replies already due to it.
    bool SendTo(const net::SystemAddress& client, const Message& message);
    // Closes every client's connection with a disconnection notice.
    void Disconnect(std::uint8_t reason);
    // The same for one client.
    void DisconnectClient(const net::SystemAddress& client, std::uint8_t reason);

    std::vector<Message> Received() const;
    std::size_t DroppedCount() const;
    std::size_t ClientCount() const;
    std::vector<net::SystemAddress> Clients() const;
    // The first recorded message with this id, once it has arrived.
    std::optional<Message> WaitForMessage(std::uint8_t id, std::chrono::milliseconds timeout = kDefaultWait);
    bool WaitForClients(std::size_t count, std::chrono::milliseconds timeout = kDefaultWait);
    bool WaitForDropped(std::size_t count, std::chrono::milliseconds timeout = kDefaultWait);

private:
    struct PendingReply {
        std::chrono::steady_clock::time_point due;
        net::SystemAddress to;
        Message message;
    };

    void Pump();
    void Handle(const net::Packet& packet);
    void Schedule(const net::SystemAddress& to, std::vector<Message> messages);
    void SendDueReplies();
    std::chrono::milliseconds TimeToNextReply() const;
    void StopPump();

    Options options_;
    net::Peer peer_;
    std::thread pump_;
    bool stopping_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> greeting_;
    std::map<std::uint8_t, AddressedResponder> responders_;
    std::vector<Watcher> watchers_;
    std::chrono::milliseconds delay_{0};
    bool dropIncoming_ = false;
    std::size_t dropped_ = 0;
    bool holding_ = false;
    std::size_t heldDatagrams_ = 0;
    std::vector<Message> received_;
    std::vector<net::SystemAddress> clients_;
    std::vector<PendingReply> pending_;
};

} // namespace testing_support
