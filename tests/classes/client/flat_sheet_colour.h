#pragma once

#include "tools/sample_data/sample_data.h"

// The colour the GL tests give the "begin" sheet's flat block: one colour
// with no gradient, so every pixel it covers is known exactly.
inline constexpr sample_data::Rgba kFlatSheetColour{30, 200, 90, 255};
