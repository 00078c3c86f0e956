#pragma once

#include "tests/classes/frame_gl_fixture.h"

// Colours the entities' GL tests draw and read back.
inline constexpr frame_testing::Pixel kBlack{0, 0, 0, 255};
inline constexpr frame_testing::Pixel kBlue{0, 0, 255, 255};
inline constexpr frame_testing::Pixel kGrey{128, 128, 128, 255};
