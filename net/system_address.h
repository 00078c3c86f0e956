#pragma once

#include <cstdint>
#include <string>

namespace net {

// An IPv4 address and UDP port. The address is kept in host byte order
// (127.0.0.1 is 0x7F000001).
struct SystemAddress {
    std::uint32_t ip = 0xFFFFFFFF;
    std::uint16_t port = 0xFFFF;

    bool IsAssigned() const { return ip != 0xFFFFFFFF || port != 0xFFFF; }
    // "a.b.c.d:port"
    std::string ToString() const;

    friend bool operator==(const SystemAddress&, const SystemAddress&) = default;
};

// The address that names no system: as a send target with broadcast it
// means "everyone".
inline constexpr SystemAddress kUnassignedSystemAddress{};

} // namespace net
