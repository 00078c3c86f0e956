#pragma once

#include "net/system_address.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace net {

// One received message (or connection event): its first byte is the id.
struct Packet {
    SystemAddress systemAddress; // who sent it
    std::vector<std::uint8_t> data;
    std::uint32_t bitSize = 0; // 8 x data.size()

    std::size_t length() const { return data.size(); }
};

// Packets are owned by whoever holds the pointer: the peer's receive queue
// until Receive() hands one out, the caller after that.
using PacketPtr = std::unique_ptr<Packet>;

} // namespace net
