/*
 * Composes a square picture from icons, of which only the alpha is used; the colour comes from
 * each part's tint. The picture is a plain byte buffer handed from step to step: EmptyPicture
 * makes it, PaintPart lays one part over what is already there, and Correct darkens and caps the
 * result. The order of parts matters because later ones blend over earlier ones, and Correct
 * belongs after the last of them.
 */
#include "classes/entities/trafaret_texture.h"

#include <algorithm>

namespace trafaret {

namespace {

constexpr float kByte = 255.0f;

// Byte offset of a pixel's red; alpha is 3 further on. Column 2, row 1 at width 256 gives (256 +
// 2) * 4 = 1032.
std::size_t PixelOffset(std::int32_t column, std::int32_t row, std::int32_t width) {
    return (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)) *
           kPixelBytes;
}

// The icon's alpha after `turns` quarter turns clockwise: the pixel of row
// r, column c goes to row c, column n - 1 - r. Width and height stay: only
// square icons turn whole.
std::vector<std::uint8_t> TurnedAlpha(const Icon& icon, std::int32_t turns) {
    const std::int32_t w = icon.width;
    const std::int32_t h = icon.height;
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::int32_t r = 0; r < h; ++r) {
        for (std::int32_t c = 0; c < w; ++c) {
            alpha[static_cast<std::size_t>(r * w + c)] = icon.rgba[PixelOffset(c, r, w) + 3];
        }
    }
    // Whole circles drop out: 5 turns do the work of 1.
    for (std::int32_t turn = 0; turn < turns % 4; ++turn) {
        std::vector<std::uint8_t> turned(alpha.size(), 0);
        for (std::int32_t r = 0; r < h; ++r) {
            for (std::int32_t c = 0; c < w; ++c) {
                const std::int32_t row = c;
                const std::int32_t column = h - 1 - r;
                // On an icon that is not square the turned place can fall outside, and this check
                // keeps the write in bounds. At 4 wide and 2 high, row 0, column 2 would go to row
                // 2 and is dropped.
                if (row < h && column < w) {
                    turned[static_cast<std::size_t>(row * w + column)] = alpha[static_cast<std::size_t>(r * w + c)];
                }
            }
        }
        alpha = std::move(turned);
    }
    return alpha;
}

// Linear mix by a in 0..1, which keeps the result within a byte. The cast cuts the fraction off,
// so a result may land one below the exact value.
std::uint8_t Blend(std::uint8_t target, std::uint8_t tint, float a) {
    return static_cast<std::uint8_t>(
        (static_cast<float>(target) / kByte * (1.0f - a) + static_cast<float>(tint) / kByte * a) * kByte);
}

} // namespace

// All bytes 0 is also the state PaintPart takes for a pixel not yet painted.
std::vector<std::uint8_t> EmptyPicture() {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(kEdge) * kEdge * kPixelBytes, 0);
}

// For example "a/icons/b" with count 3 gives "game/bx3". A name without the folder is used whole.
std::string IconPath(const std::string& resourceName, std::uint8_t count) {
    static const std::string kFolder = "icons/";
    const std::size_t at = resourceName.find(kFolder);
    const std::string rest = at == std::string::npos ? resourceName : resourceName.substr(at + kFolder.size());
    std::string path = "game/" + rest;
    if (count != 1) {
        path += "x" + std::to_string(count);
    }
    return path;
}

void PaintPart(TrafaretPart& part, const Icon& icon, std::vector<std::uint8_t>& picture) {
    // Checked before anything is written, so a rejected icon leaves both the part and the picture
    // unchanged. The size tests are what make the unchecked indexing below valid.
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() < static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * kPixelBytes ||
        picture.size() < static_cast<std::size_t>(kEdge) * kEdge * kPixelBytes) {
        return;
    }
    // The clamp stops just outside the picture, so a part that was out of view stays out of view:
    // x 300 becomes 256, and x -100 with a 64 wide icon becomes -64, whose last column is at -1.
    part.x = std::min<std::int16_t>(part.x, kEdge);
    part.y = std::min<std::int16_t>(part.y, kEdge);
    if (part.x + icon.width < 0) {
        part.x = static_cast<std::int16_t>(-icon.width);
    }
    if (part.y + icon.height < 0) {
        part.y = static_cast<std::int16_t>(-icon.height);
    }
    const std::vector<std::uint8_t> alpha = TurnedAlpha(icon, part.turns);
    const std::uint8_t tint[3] = {part.tintR, part.tintG, part.tintB};
    for (std::int32_t j = 0; j < icon.height; ++j) {
        for (std::int32_t i = 0; i < icon.width; ++i) {
            const std::uint8_t a = alpha[static_cast<std::size_t>(j * icon.width + i)];
            const std::int32_t tx = part.x + i;
            const std::int32_t ty = part.y + j;
            // Skipping alpha 0 also keeps the tint out of untouched pixels, which would otherwise
            // no longer count as empty.
            if (a == 0 || tx < 0 || ty < 0 || tx >= kEdge || ty >= kEdge) {
                continue;
            }
            std::uint8_t* target = &picture[PixelOffset(tx, ty, kEdge)];
            const bool empty = target[0] == 0 && target[1] == 0 && target[2] == 0 && target[3] == 0;
            // The first paint on a pixel stores the tint unmixed, as blending with the zero
            // background would darken it. Since a is not 0 here, even a black tint marks the pixel
            // as painted.
            if (empty) {
                target[0] = tint[0];
                target[1] = tint[1];
                target[2] = tint[2];
                target[3] = a;
                continue;
            }
            const float f = static_cast<float>(a) / kByte;
            for (int channel = 0; channel < 3; ++channel) {
                target[channel] = Blend(target[channel], tint[channel], f);
            }
            // Alpha is mixed like a colour, with f as both value and weight, so it can fall: 255
            // under an icon alpha of 102 (f = 0.4) gives 0.6 + 0.16 = 0.76, stored as 193.
            target[3] = static_cast<std::uint8_t>((static_cast<float>(target[3]) / kByte * (1.0f - f) + f * f) * kByte);
        }
    }
}

void Correct(const Correction& correction, std::vector<std::uint8_t>& picture) {
    const std::uint32_t factors[3] = {correction.red, correction.green, correction.blue};
    for (std::size_t at = 0; at + kPixelBytes <= picture.size(); at += kPixelBytes) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // Integer scaling that rounds down: 200 with factor 150 gives 30000 / 255 = 117. It
            // works in place, so a second call would darken the picture again.
            picture[at + channel] = static_cast<std::uint8_t>(picture[at + channel] * factors[channel] / 255u);
        }
        picture[at + 3] = std::min(picture[at + 3], correction.maxAlpha);
    }
}

} // namespace trafaret
