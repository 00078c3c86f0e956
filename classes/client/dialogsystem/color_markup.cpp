#include "classes/client/dialogsystem/color_markup.h"

#include <charconv>
#include <cstddef>
#include <string_view>

namespace {
constexpr float kChannelScale = 255.0f;
constexpr std::string_view kMarkupStart = "\\c<";
// Fixed notation without decimals of the largest finite float has 39
// digits; a sign, "inf" and "-nan" fit too.
constexpr std::size_t kNumberBytes = 48;
constexpr std::size_t kMarkupBytes = kMarkupStart.size() + 3 * kNumberBytes + 3;

// The channel times 255 in fixed notation without decimals: to_chars gives
// what "%.0f" gives (the value rounded half to even, "-0", "inf", "nan"),
// without printf's format parsing, which cost more than the chat line.
char* AppendChannel(float channel, char* out, char* end) {
    return std::to_chars(out, end, static_cast<double>(channel * kChannelScale), std::chars_format::fixed, 0).ptr;
}
} // namespace

void AppendColorMarkup(const std::array<float, 4>& argb, std::string& out) {
    char buffer[kMarkupBytes];
    char* const end = buffer + sizeof buffer;
    char* at = kMarkupStart.copy(buffer, kMarkupStart.size()) + buffer;
    at = AppendChannel(argb[1], at, end);
    *at++ = ' ';
    at = AppendChannel(argb[2], at, end);
    *at++ = ' ';
    at = AppendChannel(argb[3], at, end);
    *at++ = '>';
    out.append(buffer, static_cast<std::size_t>(at - buffer));
}
