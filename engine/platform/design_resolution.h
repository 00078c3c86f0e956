#pragma once

#include "engine/core/geometry.h"

#include <cstdint>

namespace engine {

// How the design area is fitted into the frame.
enum class ResolutionPolicy : std::int32_t {
    // Each axis stretched on its own: the whole frame, the aspect lost.
    EXACT_FIT = 0,
    // One scale, the larger: the frame filled, the overhanging design cut off.
    NO_BORDER = 1,
    // One scale, the smaller: the whole design shown, bars beside it.
    SHOW_ALL = 2,
    // The design height fills the frame; the design width follows the frame.
    FIXED_HEIGHT = 3,
    // The design width fills the frame; the design height follows the frame.
    FIXED_WIDTH = 4,
    // No design resolution chosen yet: like EXACT_FIT, and the window's size
    // handler leaves the mapping alone.
    UNSET = 5,
};

// Where the design area lies in the frame and how large a design unit is.
struct DesignResolution {
    // Frame units per design unit.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // The design size; FIXED_HEIGHT and FIXED_WIDTH widen or heighten it to
    // the frame's aspect.
    Size designSize;
    // The design area inside the frame, in frame units; origin lower-left.
    Rect viewport;
};

// The mapping of a design size onto a frame under a policy; false, with
// `result` untouched, unless all four sizes are above 0.
bool computeDesignResolution(const Size& frameSize, const Size& designSize, ResolutionPolicy policy,
                             DesignResolution* result);

} // namespace engine
