#pragma once

#include <cstdint>

namespace os {

// Size in pixels of the primary monitor of the X display ($DISPLAY); the
// first monitor when none is marked primary, the whole screen when the
// display reports no monitors. False when there is no display.
bool primaryScreenSize(std::int32_t* width, std::int32_t* height);

} // namespace os
