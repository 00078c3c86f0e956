#include "classes/client/dialogsystem/color_markup.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr float kChannelScale = 255.0f;
// "\c<" three numbers of at most a few hundred digits each ">".
constexpr std::size_t kMarkupBytes = 160;
} // namespace

void AppendColorMarkup(const std::array<float, 4>& argb, std::string& out) {
    char buffer[kMarkupBytes];
    const int written = std::snprintf(buffer, sizeof buffer, "\\c<%.0f %.0f %.0f>", argb[1] * kChannelScale,
                                      argb[2] * kChannelScale, argb[3] * kChannelScale);
    if (written > 0)
        out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
}
