/*
 * Turns the library's control messages into bytes and back, and packs a close reason into the
 * 32-bit value of a transport disconnect. Encoders write the kind first and the decoder picks its
 * length check by that byte, so both sides of a layout must change together. Nothing here keeps
 * state.
 */
#include "net/control_message.h"

#include "net/limits.h"

namespace net {

namespace {

constexpr std::uint32_t kDisconnectNoticeTag = 0x4E540000;
constexpr std::uint32_t kDisconnectTagMask = 0xFFFFFF00;

} // namespace

std::vector<std::uint8_t> EncodeConnectionRequest(std::string_view password) {
    // The length travels in one byte: 300 bytes are cut to 255, where an uncut size would wrap to
    // 44 and fail the decoder's check.
    password = password.substr(0, kMaxPasswordBytes);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 + password.size());
    bytes.push_back(static_cast<std::uint8_t>(ControlKind::ConnectionRequest));
    bytes.push_back(static_cast<std::uint8_t>(password.size()));
    for (const char c : password) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

std::vector<std::uint8_t> EncodeConnectionAccepted() {
    return {static_cast<std::uint8_t>(ControlKind::ConnectionAccepted)};
}

std::vector<std::uint8_t> EncodeConnectionRefused(RefusalReason reason) {
    return {static_cast<std::uint8_t>(ControlKind::ConnectionRefused), static_cast<std::uint8_t>(reason)};
}

std::optional<ControlMessage> DecodeControlMessage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    ControlMessage message;
    switch (static_cast<ControlKind>(bytes[0])) {
    case ControlKind::ConnectionRequest:
        // The first test guards the read of bytes[1]. Password "abc" needs exactly 5 bytes; an
        // empty password is valid at 2.
        if (bytes.size() < 2 || bytes.size() != 2u + bytes[1]) {
            return std::nullopt;
        }
        message.kind = ControlKind::ConnectionRequest;
        message.password.assign(bytes.begin() + 2, bytes.end());
        return message;
    case ControlKind::ConnectionAccepted:
        if (bytes.size() != 1) {
            return std::nullopt;
        }
        message.kind = ControlKind::ConnectionAccepted;
        return message;
    case ControlKind::ConnectionRefused:
        if (bytes.size() != 2 || (bytes[1] != static_cast<std::uint8_t>(RefusalReason::InvalidPassword) &&
                                  bytes[1] != static_cast<std::uint8_t>(RefusalReason::NoFreeIncomingConnections))) {
            return std::nullopt;
        }
        message.kind = ControlKind::ConnectionRefused;
        message.reason = static_cast<RefusalReason>(bytes[1]);
        return message;
    }
    return std::nullopt;
}

std::uint32_t EncodeDisconnectNotice(std::uint8_t reason) {
    return kDisconnectNoticeTag | reason;
}

std::optional<std::uint8_t> DecodeDisconnectNotice(std::uint32_t data) {
    // Reason 5 travels as 0x4E540005, and clearing its low byte leaves the tag. A plain 0 has no
    // tag and yields nothing.
    if ((data & kDisconnectTagMask) != kDisconnectNoticeTag) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(data & 0xFF);
}

} // namespace net
