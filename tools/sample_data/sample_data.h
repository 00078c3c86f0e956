#pragma once

#include "tools/image_fixtures/image_fixtures.h"
#include "tools/sound_fixtures/sound_fixtures.h"

#include <array>
#include <cstdint>
#include <string>

// The generated files of the sample game data, made in memory so that the
// build writes them into data/game/ and tests use them as they are.
//
// The "begin" sheet (textures/atlas/begin.png and .plist), a 128 x 64 RGBA
// texture of flat-coloured blocks:
//   "begin/background"   16 x 9 at (1, 1), the background colour;
//   "begin/progress_<i>" 8 x 8, i = 0..23, eight to a row from (1, 17), 10
//                        texels apart: the spinner frames, each of its own
//                        colour.
// Each block is extruded by one texel of its colour, so linear filtering
// keeps every pixel inside a drawn frame exactly its colour.
namespace sample_data {

using image_fixtures::Bytes;
using Rgba = std::array<std::uint8_t, 4>;

inline constexpr int kBeginTextureWidth = 128;
inline constexpr int kBeginTextureHeight = 64;
inline constexpr int kBackgroundWidth = 16;
inline constexpr int kBackgroundHeight = 9;
inline constexpr int kSpinnerFrames = 24;
inline constexpr int kSpinnerSide = 8;
inline constexpr int kSpinnerTop = 17;
inline constexpr int kSpinnerPitch = 10;
inline constexpr int kSpinnerPerRow = 8;
inline constexpr Rgba kSampleBackground{40, 56, 88, 255};

// The colour of spinner frame i.
Rgba spinnerColour(int frame);

struct Sheet {
    Bytes texturePng;
    std::string plist;
};
// The texture is named "begin.png" in the plist.
Sheet beginSheet(const Rgba& background = kSampleBackground);

// textures/dark.png: the debug text's backdrop, 4 x 4 black at alpha 160.
Bytes darkTexture();

// textures/atlas/interface.png and .plist: the sheet the sample's sheet
// list names: "interface/white" (8 x 8 white) and "interface/frame"
// (8 x 8 grey with a white border), then the interface's look in one
// palette, each kLookWidth x kLookHeight, shading from its top colour down
// to its bottom one (a shade stretches to any size without a seam; a panel
// is flat, so that the texts on it stand out from one colour):
//   "interface/panel"       a window's or HUD panel's back;
//   "interface/edge"        the rim drawn just outside a panel;
//   "interface/plate"       a button;
//   "interface/plate_hover" a button under the cursor;
//   "interface/plate_down"  a pressed (checked) button;
//   "interface/field"       a text field's well.
// Every look is opaque and extruded by one texel of its edge colours.
inline constexpr int kInterfaceTextureSide = 64;
inline constexpr int kLookWidth = 8;
inline constexpr int kLookHeight = 16;
struct Look {
    const char* name;
    Rgba top;
    Rgba bottom;
};
inline constexpr Look kLooks[] = {
    {"interface/panel", {28, 32, 40, 255}, {28, 32, 40, 255}},
    {"interface/edge", {96, 116, 146, 255}, {70, 86, 110, 255}},
    {"interface/plate", {74, 90, 116, 255}, {50, 62, 82, 255}},
    {"interface/plate_hover", {104, 128, 162, 255}, {74, 92, 120, 255}},
    {"interface/plate_down", {46, 128, 156, 255}, {30, 94, 118, 255}},
    {"interface/field", {8, 10, 14, 255}, {22, 26, 34, 255}},
};
// The texel colour of row `row` (0 at the top) of a look.
Rgba lookColour(const Look& look, int row);
Sheet interfaceSheet();

// textures/interface/cursor.png: the 16 x 16 mouse cursor of the interface
// (picture 2 of the sample's shader list): an arrow pointing up-left, white
// inside a dark outline, on transparent texels.
inline constexpr int kCursorSide = 16;
inline constexpr Rgba kCursorFill{255, 255, 255, 255};
inline constexpr Rgba kCursorOutline{24, 24, 24, 255};
Bytes cursorTexture();

// The robot colour window's sample decal, for a decal item whose icon is
// "textures/icons/decal_star" in the client's picture list:
// textures/game/decal_star.png at scale 1
// (kDecalSide square) and decal_starx2.png at scale 2 (twice the side), and
// the icon itself. A plus sign: the rows and columns [6, 10) of the 16-texel
// grid (scaled with the picture) are white, opaque on the arms and at
// kDecalCentreAlpha on the centre square [6, 10) x [6, 10); every other
// texel is fully transparent.
inline constexpr int kDecalSide = 16;
inline constexpr int kDecalArmFrom = 6;
inline constexpr int kDecalArmTo = 10;
inline constexpr std::uint8_t kDecalCentreAlpha = 128;
Bytes decalTexture(int scale);
// The alpha of the scale-1 decal at a texel.
std::uint8_t decalAlpha(int x, int y);

// textures/interface/slot_empty.png, slot_green.png and slot_red.png: the
// colour window's slot looks, 8 x 8 of one colour each.
inline constexpr Rgba kSlotEmpty{90, 90, 90, 255};
inline constexpr Rgba kSlotGreen{40, 200, 60, 255};
inline constexpr Rgba kSlotRed{210, 40, 40, 255};
Bytes slotTexture(const Rgba& colour);

// sounds/ogg/click.ogg: the interface's click (sound 1 of the sample's sound
// list), a twentieth of a second of a high tone.
sound_fixtures::Tone clickTone();

// Writes every generated file below a game folder (".../data/game"); false
// when a file cannot be written.
bool writeSampleData(const std::string& gameFolder);

} // namespace sample_data
