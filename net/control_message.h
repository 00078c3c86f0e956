#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// The library's own wire messages. They travel reliably on a channel of
// their own, apart from the application's ordering channels, so that an
// application message may start with any byte.
//
//   ConnectionRequest: kind 1, uint8 password length, the password bytes
//   ConnectionAccepted: kind 2
//   ConnectionRefused: kind 3, uint8 reason
enum class ControlKind : std::uint8_t {
    ConnectionRequest = 1,
    ConnectionAccepted = 2,
    ConnectionRefused = 3,
};

enum class RefusalReason : std::uint8_t {
    InvalidPassword = 1,
    NoFreeIncomingConnections = 2,
};

struct ControlMessage {
    ControlKind kind = ControlKind::ConnectionAccepted;
    std::string password;                                  // ConnectionRequest
    RefusalReason reason = RefusalReason::InvalidPassword; // ConnectionRefused
};

std::vector<std::uint8_t> EncodeConnectionRequest(std::string_view password);
std::vector<std::uint8_t> EncodeConnectionAccepted();
std::vector<std::uint8_t> EncodeConnectionRefused(RefusalReason reason);
// Nothing for a malformed message: unknown kind, short or trailing bytes.
std::optional<ControlMessage> DecodeControlMessage(std::span<const std::uint8_t> bytes);

// The value sent with the transport's connect request: it names our
// protocol and its version, so that a stray peer of another protocol is
// turned away before it can send anything.
inline constexpr std::uint32_t kProtocolTag = 0x54480001;

// The value sent with the transport's disconnect: a tag in the upper bytes
// tells a deliberate close (with the application's reason in the low byte)
// from a transport time-out, which carries 0.
std::uint32_t EncodeDisconnectNotice(std::uint8_t reason);
std::optional<std::uint8_t> DecodeDisconnectNotice(std::uint32_t data);

} // namespace net
