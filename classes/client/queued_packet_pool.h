#pragma once

#include "classes/client/queued_packet.h"
#include "net/packet.h"

#include <cstddef>
#include <memory>
#include <vector>

// Records of consumed messages, kept for the messages that arrive next. A
// busy frame queues thousands of records of a few hundred bytes each; made
// and freed per message they grew the heap and gave it back every frame, and
// the page faults cost more than the messages' own handling.
class QueuedPacketPool {
public:
    // Most records kept spare (about a third of a kilobyte each): a frame of
    // ten thousand messages reuses its records, a rarer burst frees the rest.
    static constexpr std::size_t kMaxSpareRecords = 16384;

    // A record as QueuedPacket::Make gives it for `packet`, a spare one when
    // there is one; null when memory runs out.
    std::unique_ptr<QueuedPacket> Take(const net::Packet& packet);
    // Keeps a record whose message is done (its heap copy freed), or frees
    // it once enough are kept.
    void Give(std::unique_ptr<QueuedPacket> record);
    std::size_t SpareCount() const { return spare_.size(); }

private:
    std::vector<std::unique_ptr<QueuedPacket>> spare_;
};
