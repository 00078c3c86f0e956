#pragma once

// The robot painting window ("PaintingRobot"): the player picks one of the
// robot's colour kinds, sets it with sliders, fields or a hex text and sees
// the robot change at once; "Apply" asks the server for it with
// "/changecolor". Everything previewed is undone when the window closes.

#include <cstdint>
#include <string>

class DialogItem;
class DialogSystem;

namespace painting {

enum Kind : std::int32_t { kMain, kMetal, kPbr, kEmission, kDeco1, kDeco2, kName1, kName2, kNone };
inline constexpr std::int32_t kKindCount = kNone;

// The kind's name in "/changecolor" and in the item names ("main", "Main").
const char* CommandName(std::int32_t kind);
const char* ItemName(std::int32_t kind);

// Reads "RRGGBB" or "#RRGGBB" into the colour's red, green and blue,
// keeping its alpha; false (colour untouched) for any other text.
bool ParseHexColor(const std::string& text, std::uint32_t& colour);
// The "/changecolor" text for the kind; empty for no kind.
std::string ChangeColorText(std::int32_t kind, std::uint32_t colour, bool targeted, bool administrator);
// The swatch's opacity for the kind at this alpha.
std::uint8_t SwatchOpacity(std::int32_t kind, std::uint8_t alpha);

std::int32_t CurrentKind();
std::uint32_t CurrentColor();

} // namespace painting

std::int32_t Menu_PaintingRobot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterPaintingWorkFunctions(DialogSystem& system);
