#pragma once

// The game's own icon in the desktop's icon theme, where the installer puts
// it; the desktop entries and the game's notices show it.
constexpr const char* kGameIconName = "tarnhold";
