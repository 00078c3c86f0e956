#pragma once

#include "classes/common/net_bit_stream.h"
#include "net/packet.h"

#include <cstdint>
#include <memory>

// One received message waiting in the client's packet queue: a private copy
// of the packet's bytes (inline up to 255 bytes, else a heap block of exactly
// their length) and what the dispatch keeps between its attempts.
struct QueuedPacket {
    explicit QueuedPacket(const net::Packet& packet) : stream(packet) {}

    // A record, or null when memory runs out (the copy included).
    static std::unique_ptr<QueuedPacket> Make(const net::Packet& packet);

    NetBitStream stream;
    // Raised by the dispatch before each attempt; 0 while never offered.
    std::int32_t attempts = 0;
    // What a handler keeps between attempts; 0 when queued.
    std::int32_t handlerValue = 0;
    // The client time (Client::GetWorldClock) when the record was queued.
    std::int32_t queuedAtMs = 0;
};
