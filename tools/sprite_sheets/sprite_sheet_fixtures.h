#pragma once

#include "tools/image_fixtures/image_fixtures.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The sprite sheets the sprite tests load and the picture their test scene
// must produce. The texture is a 32 x 32 RGBA PNG of flat-coloured blocks on
// transparent black; every frame covers whole blocks, so nearest filtering
// reproduces the colours exactly.
//
// Frames of the format-2 sheet (rectangles in texture pixels, y down):
//   "red.png"      (0, 0, 8, 8), red.
//   "rotated.png"  16 x 8, stored rotated at (8, 0): texture rows 0-7 blue
//                  and 8-15 yellow, so the sprite shows blue on its left half
//                  and yellow on its right half.
//   "trimmed.png"  4 x 4 green at (16, 0), offset (2, -2), untrimmed 8 x 8:
//                  drawn in the lower-right corner of its 8 x 8 box.
//   "panel.png"    12 x 12 at (0, 16): 4 x 4 magenta corners, cyan borders,
//                  grey centre; the nine-slice picture.
// Frames of the format-3 sheet:
//   "mesh.png"     untrimmed 12 x 12 with a mesh of two triangles covering
//                  (2, 2)-(10, 10) of it, textured from the orange block at
//                  (16, 16)-(24, 24); anchor point (0, 0); alias "mesh_alias".
//   "plain3.png"   8 x 8 purple at (24, 0), rotated flag off, no mesh.
namespace sprite_sheet_fixtures {

using image_fixtures::Bytes;
using Rgba = std::array<std::uint8_t, 4>;

inline constexpr int kTextureSide = 32;
inline constexpr Rgba kTransparent{0, 0, 0, 0};
inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kYellow{255, 255, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kMagenta{255, 0, 255, 255};
inline constexpr Rgba kCyan{0, 255, 255, 255};
inline constexpr Rgba kGrey{128, 128, 128, 255};
inline constexpr Rgba kOrange{255, 128, 0, 255};
inline constexpr Rgba kPurple{128, 0, 255, 255};

// The texture as a PNG file.
Bytes texturePng();
// The property lists, naming their texture `textureName` in "metadata".
std::string format2Sheet(const std::string& textureName);
std::string format3Sheet(const std::string& textureName);

// Broken sheets that still hold some good frames: "good.png" (format 2,
// the red block) in each, next to entries that must be skipped or trimmed.
//   missingKeys: "nokeys.png" has an empty dictionary (all zero), "notdict.png"
//                is a string.
//   badMesh:     format 3: "badindex.png" has an index past its vertices,
//                "shortuv.png" fewer "verticesUV" than "vertices",
//                "oddverts.png" an odd number of vertex values; each keeps its
//                frame and loses its mesh; "good3.png" has a valid mesh.
//   noFrames:    "frames" is a string.
//   unknownFormat: format 7.
std::string missingKeysSheet(const std::string& textureName);
std::string badMeshSheet(const std::string& textureName);
std::string noFramesSheet();
std::string unknownFormatSheet(const std::string& textureName);

// The test scene, in window pixels with the origin at the bottom-left, in a
// window of kSceneSide x kSceneSide cleared to black. The test builds it from
// the sheets; referenceScene paints what it must show.
inline constexpr int kSceneSide = 64;
struct Placement {
    const char* frame;
    float x;
    float y;
};
// Self-drawn sprites, anchor point (0, 0) (the mesh frame brings its own).
inline constexpr Placement kSceneSprites[] = {
    {"red.png", 2, 2}, {"rotated.png", 12, 2}, {"trimmed.png", 30, 2}, {"mesh_alias", 40, 2}};
// The nine-slice sprite: "panel.png" with the centre (4, 4, 4, 4) in points,
// shown at 24 x 20.
inline constexpr Placement kSceneSlice9{"panel.png", 2, 20};
inline constexpr float kSlice9Width = 24;
inline constexpr float kSlice9Height = 20;
// The batch node at (32, 30) with "red.png" at (0, 0), "rotated.png" at
// (10, 0), and "trimmed.png" at (0, 10) as a child of the red sprite with
// z-order -1; all with anchor point (0, 0).
inline constexpr float kBatchX = 32;
inline constexpr float kBatchY = 30;

// Rows from the top, 4 bytes a pixel.
std::vector<std::uint8_t> referenceScene();
Bytes referenceScenePng();

} // namespace sprite_sheet_fixtures
