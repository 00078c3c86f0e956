#pragma once

#include <cstdint>

// GL enums that the suites without a GL context use as plain values, spelled
// out so that those suites need no GL header.
namespace renderer_testing {

constexpr std::uint32_t kGreater = 0x0204;          // GL_GREATER
constexpr std::uint32_t kSrcAlpha = 0x0302;         // GL_SRC_ALPHA
constexpr std::uint32_t kOneMinusSrcAlpha = 0x0303; // GL_ONE_MINUS_SRC_ALPHA
constexpr std::uint32_t kFront = 0x0404;            // GL_FRONT
constexpr std::uint32_t kClockwise = 0x0900;        // GL_CW

} // namespace renderer_testing
