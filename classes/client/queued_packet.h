#pragma once

#include "classes/common/net_bit_stream.h"
#include "net/packet.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// A cache line of the x86-64 machines the client runs on.
inline constexpr std::size_t kQueuedPacketAlignment = 64;

// One received message waiting in the client's packet queue: a private copy
// of the packet's bytes (inline up to 255 bytes, else a heap block of exactly
// their length) and what the dispatch keeps between its attempts.
//
// A record starts a cache line, and what the dispatch touches on every pass
// (the counters, the stream's cursor and a short message's bytes) lies in
// its first one: kept messages are offered again every frame, and a record
// a line or two apart cost a miss each.
struct alignas(kQueuedPacketAlignment) QueuedPacket {
    explicit QueuedPacket(const net::Packet& packet) : stream(packet) {}

    // A record, or null when memory runs out (the copy included).
    static std::unique_ptr<QueuedPacket> Make(const net::Packet& packet);

    // Raised by the dispatch before each attempt; 0 while never offered.
    std::int32_t attempts = 0;
    // What a handler keeps between attempts; 0 when queued.
    std::int32_t handlerValue = 0;
    // The client time (Client::GetWorldClock) when the record was queued.
    std::int32_t queuedAtMs = 0;
    NetBitStream stream;
};
