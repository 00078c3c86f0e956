#pragma once

#include <string_view>

namespace engine::network {

// Whether the header lines of a header probe offer byte ranges: a line
// "Accept-Ranges" (the name in any case) with a value other than "none".
// Only the last response counts when redirects put several in the text.
bool headerAcceptsRanges(std::string_view headerText);

} // namespace engine::network
