/*
 * Serves scripted answers over a loopback peer from one pump thread. Each packet goes from Pump to
 * Handle, which updates the records, tells the watchers and runs the responder for its id; the
 * answers wait in pending_ until SendDueReplies finds them due. mutex_ guards the script, the
 * records and that queue, and changed_ wakes the Wait functions after a change. Watchers and
 * responders run on the pump thread with mutex_ released, so they may call back into the server,
 * but not Stop or Kill, which join that very thread.
 */
#include "tools/scripted_world/fake_game_server.h"

#include "net/message_ids.h"

#include <algorithm>

namespace testing_support {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// The pump's longest wait for a packet before it looks at its replies and
// at the stop request again.
constexpr std::chrono::milliseconds kPumpSliceMs{20};
// Passed to the peer's Shutdown by Stop; Kill passes 0 instead and leaves no time for a goodbye.
constexpr std::uint32_t kStopGraceMs = 500;

} // namespace

FakeGameServer::FakeGameServer() : FakeGameServer(Options{}) {}

FakeGameServer::FakeGameServer(Options options) : options_(std::move(options)) {}

FakeGameServer::~FakeGameServer() {
    // The pump thread works on this object's members, so it has to be joined before they go.
    // Destroying a std::thread that is still joinable would end the program.
    Kill();
}

bool FakeGameServer::Start() {
    // On failure no thread has been started, so a later StopPump finds nothing to join.
    if (peer_.Startup(options_.maxClients, net::SocketDescriptor{kLoopback, options_.port}, 0) !=
        net::StartupResult::Started) {
        return false;
    }
    peer_.SetMaximumIncomingConnections(options_.maxClients);
    peer_.SetIncomingPassword(options_.password);
    peer_.SetTimeoutTime(options_.timeoutMs, net::kUnassignedSystemAddress);
    peer_.SetOccasionalPing(true);
    // Clears what an earlier StopPump left behind; otherwise the new pump would return on its
    // first pass. It needs no lock, as the thread that reads it starts on the next line.
    stopping_ = false;
    pump_ = std::thread(&FakeGameServer::Pump, this);
    return true;
}

void FakeGameServer::Stop() {
    // The pump is joined before the peer shuts down, so that it is not receiving or sending
    // meanwhile. Replies still waiting in pending_ are not sent.
    StopPump();
    peer_.Shutdown(kStopGraceMs);
}

void FakeGameServer::Kill() {
    StopPump();
    peer_.Shutdown(0);
}

void FakeGameServer::StopPump() {
    {
        // The lock covers the flag alone. The pump takes mutex_ on every pass, so joining it with
        // the lock held would deadlock.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (pump_.joinable()) {
        pump_.join();
    }
}

std::uint16_t FakeGameServer::Port() const {
    return peer_.GetLocalPort();
}

void FakeGameServer::OnConnect(std::vector<Message> greeting) {
    std::lock_guard lock(mutex_);
    greeting_ = std::move(greeting);
}

void FakeGameServer::OnMessage(std::uint8_t id, std::vector<Message> replies) {
    // The lambda owns the replies and hands out a copy each time, so every request with this id
    // gets the same answers.
    OnMessage(id, [replies = std::move(replies)](const Message&) { return replies; });
}

void FakeGameServer::OnMessage(std::uint8_t id, Responder responder) {
    OnMessageFrom(id, [responder = std::move(responder)](const net::SystemAddress&, const Message& request) {
        return responder(request);
    });
}

void FakeGameServer::OnMessageFrom(std::uint8_t id, AddressedResponder responder) {
    std::lock_guard lock(mutex_);
    // All forms of OnMessage end here, one responder to an id: a later registration replaces the
    // earlier one.
    responders_[id] = std::move(responder);
}

void FakeGameServer::Watch(Watcher watcher) {
    std::lock_guard lock(mutex_);
    watchers_.push_back(std::move(watcher));
}

void FakeGameServer::SetReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    // Replies already queued keep the due time they were given. As the queue goes out in order, a
    // shorter delay does not let new replies overtake them.
    delay_ = delay;
}

void FakeGameServer::SetDropIncoming(bool drop) {
    std::lock_guard lock(mutex_);
    dropIncoming_ = drop;
}

void FakeGameServer::HoldAcceptance() {
    {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    // Runs on whichever thread services the peer (its network thread, or our
    // pump waiting for packets), which takes our lock after the peer's own;
    // nothing here calls the peer while holding ours.
    peer_.SetDatagramHook([this](net::Datagram&) {
        std::lock_guard lock(mutex_);
        // The hook stays installed after the release and then lets every datagram through.
        if (!holding_) {
            return net::DatagramVerdict::Deliver;
        }
        ++heldDatagrams_;
        changed_.notify_all();
        return net::DatagramVerdict::Drop;
    });
}

void FakeGameServer::ReleaseAcceptance() {
    std::lock_guard lock(mutex_);
    holding_ = false;
}

bool FakeGameServer::WaitForHeldDatagrams(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The count is not reset between holds, so a second hold has to wait for the earlier total
    // plus its own.
    return changed_.wait_for(lock, timeout, [&] { return heldDatagrams_ >= count; });
}

bool FakeGameServer::Send(const Message& message) {
    // Goes straight to the peer, past the queue and the reply delay, so it can arrive before
    // replies that are still held back. SendTo keeps the order.
    return peer_.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0, net::kUnassignedSystemAddress,
                      true) != 0;
}

bool FakeGameServer::SendTo(const net::SystemAddress& client, const Message& message) {
    // Through the queue of replies, so that it cannot overtake one that is
    // held back by the reply delay.
    Schedule(client, {message});
    // True means queued; whether the client is still connected is not checked.
    return true;
}

void FakeGameServer::Disconnect(std::uint8_t reason) {
    // The list is taken out under the lock and the connections are closed after it, because the
    // datagram hook takes mutex_ while the peer holds its own lock.
    std::vector<net::SystemAddress> clients;
    {
        std::lock_guard lock(mutex_);
        clients.swap(clients_); // our own close reports nothing back
    }
    for (const net::SystemAddress& client : clients) {
        peer_.CloseConnection(client, true, reason);
    }
    changed_.notify_all();
}

void FakeGameServer::DisconnectClient(const net::SystemAddress& client, std::uint8_t reason) {
    {
        std::lock_guard lock(mutex_);
        std::erase(clients_, client); // our own close reports nothing back
    }
    peer_.CloseConnection(client, true, reason);
    changed_.notify_all();
}

std::vector<FakeGameServer::Message> FakeGameServer::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::size_t FakeGameServer::DroppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::size_t FakeGameServer::ClientCount() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

std::vector<net::SystemAddress> FakeGameServer::Clients() const {
    std::lock_guard lock(mutex_);
    return clients_;
}

std::optional<FakeGameServer::Message> FakeGameServer::WaitForMessage(std::uint8_t id,
                                                                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto found = [&] {
        // Byte 0 is the id, as Handle reads it. A found message stays in the record, so waiting
        // again for the same id returns the same first one at once.
        return std::find_if(received_.begin(), received_.end(), [&](const Message& m) { return m[0] == id; });
    };
    if (!changed_.wait_for(lock, timeout, [&] { return found() != received_.end(); })) {
        return std::nullopt;
    }
    return *found();
}

bool FakeGameServer::WaitForClients(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Waits for exactly this number, unlike the other counts, so it also serves to see clients
    // leave: 0 waits until the last is gone.
    return changed_.wait_for(lock, timeout, [&] { return clients_.size() == count; });
}

bool FakeGameServer::WaitForDropped(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return dropped_ >= count; });
}

void FakeGameServer::Pump() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        // A reply due in 5 ms shortens the wait to 5 ms; with none queued it is the full 20 ms
        // slice, which also bounds how long a stop request goes unnoticed.
        peer_.WaitForPackets(1, std::min(kPumpSliceMs, TimeToNextReply()));
        while (net::PacketPtr packet = peer_.Receive()) {
            Handle(*packet);
        }
        SendDueReplies();
    }
}

void FakeGameServer::Handle(const net::Packet& packet) {
    const std::uint8_t id = packet.data[0];
    std::unique_lock lock(mutex_);
    // Copied so that the watchers can be called after the unlock, even if the list changes
    // meanwhile.
    const std::vector<Watcher> watchers = watchers_;
    const auto tell = [&](Event event) {
        for (const Watcher& watcher : watchers) {
            watcher(event, packet.systemAddress, packet.data);
        }
    };
    if (id == net::kNewIncomingConnection) {
        clients_.push_back(packet.systemAddress);
        std::vector<Message> greeting = greeting_;
        // Schedule locks mutex_ again, and std::mutex is not recursive, so it must be free by
        // then. The watchers hear of the client before its greeting is queued.
        lock.unlock();
        tell(Event::Connected);
        Schedule(packet.systemAddress, std::move(greeting));
    } else if (id == net::kDisconnectionNotification || id == net::kConnectionLost) {
        std::erase(clients_, packet.systemAddress);
        lock.unlock();
        tell(Event::Disconnected);
    } else if (id < net::kFirstUserMessageId) {
        // The network library's own notices end here: not recorded, not counted, and no waiter is
        // woken.
        return;
    } else if (dropIncoming_) {
        ++dropped_;
        lock.unlock();
    } else {
        if (options_.recordReceived) {
            received_.push_back(packet.data);
        }
        const auto responder = responders_.find(id);
        // A copy, since the map entry may be replaced once the lock is released. An id without a
        // script gives an empty function, and the message is recorded but not answered.
        AddressedResponder respond = responder != responders_.end() ? responder->second : AddressedResponder{};
        lock.unlock();
        tell(Event::Received);
        if (respond) {
            Schedule(packet.systemAddress, respond(packet.systemAddress, packet.data));
        }
    }
    changed_.notify_all();
}

void FakeGameServer::Schedule(const net::SystemAddress& to, std::vector<Message> messages) {
    std::lock_guard lock(mutex_);
    // One due time for the whole batch, so its messages leave together and in order.
    const auto due = std::chrono::steady_clock::now() + delay_;
    for (Message& message : messages) {
        pending_.push_back({due, to, std::move(message)});
    }
}

void FakeGameServer::SendDueReplies() {
    std::vector<PendingReply> due;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // Replies keep their order: the first one not due holds back the rest.
        const auto firstLater =
            std::find_if(pending_.begin(), pending_.end(), [&](const PendingReply& r) { return r.due > now; });
        // Moved out under the lock and sent after it, again so that the peer is not called with
        // mutex_ held.
        due.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(firstLater));
        pending_.erase(pending_.begin(), firstLater);
    }
    for (const PendingReply& reply : due) {
        peer_.Send(reply.message, net::Priority::High, net::Reliability::ReliableOrdered, 0, reply.to, false);
    }
}

std::chrono::milliseconds FakeGameServer::TimeToNextReply() const {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
        return kPumpSliceMs;
    }
    const auto left = pending_.front().due - std::chrono::steady_clock::now();
    // Rounded up: 0.3 ms left becomes 1 ms, where cutting it to 0 would make the pump spin until
    // the reply is due. A reply already overdue gives 0 instead of a negative wait.
    return std::max(std::chrono::milliseconds{0}, std::chrono::ceil<std::chrono::milliseconds>(left));
}

} // namespace testing_support
