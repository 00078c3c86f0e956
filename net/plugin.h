#pragma once

#include "net/system_address.h"

#include <cstddef>
#include <cstdint>

namespace net {

class Peer;

enum class Reliability : std::uint8_t {
    Unreliable,          // may be lost or overtaken
    UnreliableSequenced, // may be lost; an older message never follows a newer one
    Reliable,            // always arrives (in order, as the transport keeps it)
    ReliableOrdered,     // always arrives, in the order sent on its channel
};

enum class Priority : std::uint8_t {
    Immediate, // sent at once
    High,      // sent at once
    Medium,    // sent with the network thread's next pass
    Low,       // sent with the network thread's next pass
};

// What a plug-in learns of one message that went out or came in.
struct MessageEvent {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    std::uint32_t bitLength = 0;
    Reliability reliability = Reliability::ReliableOrdered;
    std::uint32_t messageNumber = 0; // reliable messages per connection and direction, from 1; 0 when unreliable
    std::uint32_t sequence = 0;      // all messages per connection and direction, from 1
    std::uint8_t channel = 0;
    std::uint32_t orderingIndex = 0; // per connection and channel, counted from 0
    std::uint64_t timeMs = 0;        // the peer's clock
    SystemAddress local;
    SystemAddress remote;
};

// Watches a peer's traffic. The peer calls its plug-ins from the sending
// thread and from the thread servicing its transport (its network thread,
// or one waiting for packets), one call at a time per peer; a plug-in
// shared by several peers must guard its own state.
class Plugin {
public:
    virtual ~Plugin() = default;

    virtual void OnAttach(Peer&) {}
    virtual void OnDetach(Peer&) {}
    virtual void OnMessageSent(const MessageEvent&) {}
    virtual void OnMessageReceived(const MessageEvent&) {}
    // A packet the application handed back with PushBackPacket.
    virtual void OnPushBack(const std::uint8_t* /*data*/, std::size_t /*length*/, std::uint64_t /*timeMs*/,
                            const SystemAddress& /*local*/, const SystemAddress& /*remote*/) {}
    // Something the peer refused or could not do ("ERR") or noticed ("WRN").
    virtual void OnWarning(const char* /*kind*/, const char* /*text*/, std::uint64_t /*timeMs*/,
                           const SystemAddress& /*local*/) {}
};

} // namespace net
