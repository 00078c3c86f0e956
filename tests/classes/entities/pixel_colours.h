#pragma once

#include "tests/classes/frame_gl_fixture.h"

// Colours the entities' GL tests draw and read back.
using testing_support::kBlack;
using testing_support::kBlue;
inline constexpr frame_testing::Pixel kGrey{128, 128, 128, 255};
