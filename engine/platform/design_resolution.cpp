/*
 * Turns a frame size, a design size and a policy into scales and a centred viewport. The per-axis
 * ratios come first, applyPolicy then evens them out or replaces one design side, and the viewport
 * is computed last from whatever the policy left.
 */
#include "engine/platform/design_resolution.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The follow-up side of FIXED_HEIGHT and FIXED_WIDTH: the quotient is taken in
// single precision and only then rounded up, so that a frame that is an exact
// multiple of the scale gives exactly that many design units.
float followingDesignLength(float frameLength, float scale) {
    // A 1280x720 frame with a 960x640 design under FIXED_HEIGHT has scale 1.125: 1280 / 1.125 =
    // 1137.8 becomes 1138 units, so the viewport is 1280.25 wide and overhangs slightly instead of
    // leaving a gap.
    float quotient = frameLength / scale;
    return static_cast<float>(std::ceil(static_cast<double>(quotient)));
}

void applyPolicy(const Size& frameSize, ResolutionPolicy policy, DesignResolution* mapping) {
    switch (policy) {
    case ResolutionPolicy::NO_BORDER:
        mapping->scaleX = mapping->scaleY = std::max(mapping->scaleX, mapping->scaleY);
        break;
    case ResolutionPolicy::SHOW_ALL:
        mapping->scaleX = mapping->scaleY = std::min(mapping->scaleX, mapping->scaleY);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        mapping->scaleX = mapping->scaleY;
        mapping->designSize.width = followingDesignLength(frameSize.width, mapping->scaleY);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        mapping->scaleY = mapping->scaleX;
        mapping->designSize.height = followingDesignLength(frameSize.height, mapping->scaleX);
        break;
    case ResolutionPolicy::EXACT_FIT:
    case ResolutionPolicy::UNSET:
        break;
    }
}

} // namespace

bool computeDesignResolution(const Size& frameSize, const Size& designSize, ResolutionPolicy policy,
                             DesignResolution* result) {
    // Asking for "above 0" and negating the whole also turns NaN away, and keeps zero out of the
    // divisions below.
    if (!(frameSize.width > 0.0f && frameSize.height > 0.0f && designSize.width > 0.0f && designSize.height > 0.0f)) {
        return false;
    }
    DesignResolution mapping;
    mapping.designSize = designSize;
    mapping.scaleX = frameSize.width / designSize.width;
    mapping.scaleY = frameSize.height / designSize.height;
    applyPolicy(frameSize, policy, &mapping);
    float viewportWidth = mapping.designSize.width * mapping.scaleX;
    float viewportHeight = mapping.designSize.height * mapping.scaleY;
    // Half the difference goes to each side, so the origin is negative where the design overhangs:
    // 1280x720 with 960x640 gives x = 100 under SHOW_ALL, but y of about -66.7 under NO_BORDER.
    mapping.viewport = Rect((frameSize.width - viewportWidth) * 0.5f, (frameSize.height - viewportHeight) * 0.5f,
                            viewportWidth, viewportHeight);
    *result = mapping;
    return true;
}

} // namespace engine
