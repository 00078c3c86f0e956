#pragma once

// The robot colour window's decals: the working list's entries, their
// composition into the robot's 256 x 256 picture with the render settings'
// tint, and the message that sends the list to the server.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class NetBitStream;

struct ColorMenuEntry {
    // 0 marks a decal of the robot that is to be removed.
    std::int32_t prototypeId = 0;
    // The dropped inventory item; 0 for a decal read from the robot.
    std::int32_t sourceItem = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t rotation = 0; // quarter turns, 0 to 3
    std::uint8_t scale = 1;    // 1: the base picture
};

// The render settings' decal tint: channel scales and an alpha ceiling.
struct DecalTint {
    std::uint8_t red = 150;
    std::uint8_t green = 150;
    std::uint8_t blue = 150;
    std::uint8_t alphaCeiling = 102;
};

// A decal picture's RGBA bytes, rows from the top.
struct DecalPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

namespace decals {

inline constexpr std::int32_t kTextureSize = 256;

// The texture-image name of a decal: the icon's name after its first
// "icons/", under "game/", with "x<scale>" appended above scale 1.
std::string PictureName(const std::string& iconName, std::int32_t scale);

// Quarter turns of a square picture.
void Rotate(DecalPicture& picture, std::int32_t turns);
// Keeps the corner where at least the edge of the picture touches the
// texture; the entry keeps the clamped values.
void ClampPosition(ColorMenuEntry& entry, std::int32_t width, std::int32_t height);
// Lays the picture's alpha, in the entry's colour, over the composite
// (kTextureSize squared RGBA bytes); texels outside are clipped.
void Blend(std::vector<std::uint8_t>& composite, const DecalPicture& picture, const ColorMenuEntry& entry);
// The tint over every texel: alpha capped, colours scaled.
void ApplyTint(std::vector<std::uint8_t>& pixels, const DecalTint& tint);

// The whole composite of the list, in list order, tinted. `pictureOf`
// gives an entry's picture in 32-bit RGBA, or null (then it draws nothing).
std::vector<std::uint8_t> Compose(std::vector<ColorMenuEntry>& entries,
                                  const std::function<const DecalPicture*(const ColorMenuEntry&)>& pictureOf,
                                  const DecalTint& tint);

// Message 244 with the list; `serverIdOf` gives a source item's server id
// (0 when it is not a live item). False, nothing written, for an empty list.
bool WriteApplyColors(NetBitStream& stream, const std::vector<ColorMenuEntry>& entries,
                      const std::function<std::uint32_t(std::int32_t)>& serverIdOf);

} // namespace decals
