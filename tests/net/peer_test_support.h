/*
 * Helpers for tests that run real peers over loopback. A wait that times out yields a null packet,
 * which the id lookup accepts, so a missing packet shows up as a failed comparison instead of a
 * crash.
 */
#pragma once

#include "net/peer.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace peer_testing {

constexpr std::chrono::milliseconds kWait{5000};
constexpr std::string_view kPassword = "0123456789abcdefg";
constexpr std::uint32_t kLoopbackIp = 0x7F000001;

// The next packet the peer holds, waiting up to `timeout` for one.
inline net::PacketPtr Next(net::Peer& peer, std::chrono::milliseconds timeout = kWait) {
    if (!peer.WaitForPackets(1, timeout)) {
        return nullptr;
    }
    return peer.Receive();
}

inline int IdOf(const net::PacketPtr& packet) {
    // -1 lies outside the 0 to 255 of a byte, so it matches no message id.
    return packet && !packet->data.empty() ? packet->data[0] : -1;
}

inline net::SocketDescriptor Loopback() {
    // Port 0 lets the system choose a free port; read it back with GetLocalPort after startup.
    return net::SocketDescriptor{"127.0.0.1", 0};
}

inline std::uint32_t SendReliable(net::Peer& peer, std::span<const std::uint8_t> message,
                                  const net::SystemAddress& to) {
    return peer.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0, to, false);
}

} // namespace peer_testing
