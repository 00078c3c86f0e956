/*
 * Builds a robot's decal texture from a list of entries and serialises that list for the server.
 * Compose drives the drawing: it fetches each entry's picture, turns a copy, clamps the entry's
 * position, blends the picture into one RGBA buffer, and tints the buffer once at the end.
 * Clamping writes back into the entries, and WriteApplyColors sends them as they stand, so
 * positions corrected by an earlier Compose are the ones that go out.
 */
#include "classes/client/dialogsystem/workfunctions/game/color_menu_decals.h"

#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"

#include <algorithm>
#include <limits>

namespace decals {
namespace {

constexpr std::size_t kChannels = 4;
constexpr float kByte = 255.0f;
constexpr std::int32_t kTurns = 4;
const std::string kIconFolder = "icons/";
const std::string kGameFolder = "game/";

// Byte offset of a texel: x 2, y 1 in a width of 256 gives (256 + 2) * 4 = 1032. Neither
// coordinate may be negative, as the cast to an unsigned type would wrap.
std::size_t TexelOffset(std::int32_t x, std::int32_t y, std::int32_t width) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * kChannels;
}

bool IsSquareRgba(const DecalPicture& picture) {
    return picture.width > 0 && picture.width == picture.height &&
           picture.rgba.size() ==
               static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * kChannels;
}

// The product is computed as int, so it cannot overflow a byte; 200 scaled by 150 is 30000 / 255 =
// 117, rounded down. A factor of 255 changes nothing.
std::uint8_t Scaled(std::uint8_t value, std::uint8_t factor) {
    return static_cast<std::uint8_t>(value * factor / 255);
}

} // namespace

std::string PictureName(const std::string& iconName, std::int32_t scale) {
    const std::size_t at = iconName.find(kIconFolder);
    // What precedes the folder is dropped too: "ui/icons/star" at scale 2 becomes "game/starx2". A
    // name without the folder is kept whole.
    const std::string tail = at == std::string::npos ? iconName : iconName.substr(at + kIconFolder.size());
    std::string name = kGameFolder + tail;
    if (scale != 1) {
        name += "x" + std::to_string(scale);
    }
    return name;
}

void Rotate(DecalPicture& picture, std::int32_t turns) {
    // A picture that is not square would not keep its shape; it stays.
    if (!IsSquareRgba(picture)) {
        return;
    }
    const std::int32_t n = picture.height;
    // Full circles fall away, so 5 turns act as 1; a negative count turns nothing.
    for (std::int32_t turn = 0; turn < turns % kTurns; ++turn) {
        // Each turn reads from a snapshot, since writing in place would overwrite texels still to
        // be read.
        const std::vector<std::uint8_t> source = picture.rgba;
        for (std::int32_t r = 0; r < n; ++r) {
            for (std::int32_t c = 0; c < n; ++c) {
                // One clockwise quarter turn: with n = 2 the top left texel takes the source's
                // bottom left one (x 0, y 1).
                std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(TexelOffset(r, n - 1 - c, n)), kChannels,
                            picture.rgba.begin() + static_cast<std::ptrdiff_t>(TexelOffset(c, r, n)));
            }
        }
    }
}

void ClampPosition(ColorMenuEntry& entry, std::int32_t width, std::int32_t height) {
    std::int32_t x = entry.x;
    std::int32_t y = entry.y;
    x = std::min(x, kTextureSize);
    y = std::min(y, kTextureSize);
    // A picture 64 wide at x -100 would end at -36, so it moves to -64, where its right edge meets
    // the texture's left one.
    if (x + width < 0) {
        x = -width;
    }
    if (y + height < 0) {
        y = -height;
    }
    // A very large picture could push the negated size below what 16 bits hold; this floor keeps
    // the casts in range.
    constexpr std::int32_t kLow = std::numeric_limits<std::int16_t>::min();
    entry.x = static_cast<std::int16_t>(std::max(x, kLow));
    entry.y = static_cast<std::int16_t>(std::max(y, kLow));
}

void Blend(std::vector<std::uint8_t>& composite, const DecalPicture& picture, const ColorMenuEntry& entry) {
    if (!IsSquareRgba(picture) ||
        composite.size() != static_cast<std::size_t>(kTextureSize) * kTextureSize * kChannels) {
        return;
    }
    const std::uint8_t colour[3] = {entry.red, entry.green, entry.blue};
    for (std::int32_t r = 0; r < picture.height; ++r) {
        for (std::int32_t c = 0; c < picture.width; ++c) {
            const std::uint8_t alpha = picture.rgba[TexelOffset(c, r, picture.width) + 3];
            const std::int32_t tx = entry.x + c;
            const std::int32_t ty = entry.y + r;
            if (alpha == 0 || tx < 0 || ty < 0 || tx >= kTextureSize || ty >= kTextureSize) {
                continue;
            }
            std::uint8_t* target = composite.data() + TexelOffset(tx, ty, kTextureSize);
            const std::uint8_t source[kChannels] = {colour[0], colour[1], colour[2], alpha};
            // An untouched texel takes the colour and alpha unmixed; blending with its transparent
            // black would darken the decal's soft edges.
            if (target[0] == 0 && target[1] == 0 && target[2] == 0 && target[3] == 0) {
                std::copy_n(source, kChannels, target);
                continue;
            }
            const float a = static_cast<float>(alpha) / kByte;
            // Alpha is mixed like the colours: 102 under a source alpha of 204 gives 102 * 0.2 +
            // 204 * 0.8, cut to 183.
            for (std::size_t k = 0; k < kChannels; ++k) {
                const float mixed =
                    (static_cast<float>(target[k]) / kByte * (1.0f - a) + static_cast<float>(source[k]) / kByte * a) *
                    kByte;
                target[k] = static_cast<std::uint8_t>(mixed);
            }
        }
    }
}

void ApplyTint(std::vector<std::uint8_t>& pixels, const DecalTint& tint) {
    for (std::size_t at = 0; at + kChannels <= pixels.size(); at += kChannels) {
        pixels[at] = Scaled(pixels[at], tint.red);
        pixels[at + 1] = Scaled(pixels[at + 1], tint.green);
        pixels[at + 2] = Scaled(pixels[at + 2], tint.blue);
        pixels[at + 3] = std::min(pixels[at + 3], tint.alphaCeiling);
    }
}

std::vector<std::uint8_t> Compose(std::vector<ColorMenuEntry>& entries,
                                  const std::function<const DecalPicture*(const ColorMenuEntry&)>& pictureOf,
                                  const DecalTint& tint) {
    std::vector<std::uint8_t> composite(static_cast<std::size_t>(kTextureSize) * kTextureSize * kChannels, 0);
    for (ColorMenuEntry& entry : entries) {
        const DecalPicture* found = entry.prototypeId != 0 && pictureOf ? pictureOf(entry) : nullptr;
        if (found == nullptr || !IsSquareRgba(*found)) {
            continue;
        }
        // Copied because the turn works in place and the found picture belongs to the callback's
        // side.
        DecalPicture picture = *found;
        Rotate(picture, entry.rotation);
        ClampPosition(entry, picture.width, picture.height);
        Blend(composite, picture, entry);
    }
    // Tinted after the last decal; doing it per layer would scale the lower decals again each
    // time.
    ApplyTint(composite, tint);
    return composite;
}

bool WriteApplyColors(NetBitStream& stream, const std::vector<ColorMenuEntry>& entries,
                      const std::function<std::uint32_t(std::int32_t)>& serverIdOf) {
    // The count travels in 16 bits, so a list above 65535 is refused as well, before a byte is
    // written.
    if (entries.empty() || entries.size() > std::numeric_limits<std::uint16_t>::max()) {
        return false;
    }
    stream.WriteUInt8(MsgApplyColors);
    stream.WriteUInt16(static_cast<std::uint16_t>(entries.size()));
    for (const ColorMenuEntry& entry : entries) {
        stream.WriteUInt32(static_cast<std::uint32_t>(entry.prototypeId));
        stream.WriteUInt8(entry.red);
        stream.WriteUInt8(entry.green);
        stream.WriteUInt8(entry.blue);
        // The cast keeps the bit pattern of a negative position: -64 travels as 65472.
        stream.WriteUInt16(static_cast<std::uint16_t>(entry.x));
        stream.WriteUInt16(static_cast<std::uint16_t>(entry.y));
        stream.WriteUInt8(entry.rotation);
        stream.WriteUInt8(entry.scale);
        stream.WriteUInt32(entry.sourceItem != 0 && serverIdOf ? serverIdOf(entry.sourceItem) : 0);
    }
    return true;
}

} // namespace decals
