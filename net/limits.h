#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

// The largest message the library sends or accepts, in bytes. The game's
// largest messages are lists of texts of at most 8 KiB each; 1 MiB holds
// 128 of those at their longest. ENet's own default (32 MiB) would let a
// remote system make us buffer far more than the protocol ever needs.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

// Ordering channels an application may send on (0 .. kOrderingChannelCount-1).
inline constexpr std::uint8_t kOrderingChannelCount = 8;

// Longest connection password, in bytes.
inline constexpr std::size_t kMaxPasswordBytes = 255;

} // namespace net
