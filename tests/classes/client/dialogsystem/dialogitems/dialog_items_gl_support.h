#pragma once

#include "tests/classes/frame_gl_fixture.h"

#include <cstdint>

namespace dialog_items_gl_testing {

// The opaque colours the items' pictures are made of, as read back.
using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kGreen;
using testing_support::kRed;
using testing_support::kWhite;

// The square view of the tests that draw one or two items at scale 1.
inline constexpr int kViewSide = 64;

// The view of the tests that draw texts or a slider's track at scale 1.
inline constexpr int kViewWidth = 256;
inline constexpr int kViewHeight = 128;

// The size at which the texts and list rows are set in DejaVu Sans.
inline constexpr std::int32_t kTextSize = 20;

} // namespace dialog_items_gl_testing
