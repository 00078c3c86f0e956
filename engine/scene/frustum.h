#pragma once

#include "engine/core/vec.h"

#include <array>

namespace engine {

// A plane as its normal and its signed distance from the origin along it.
struct FrustumPlane {
    Vec3 normal{0.0f, 0.0f, 1.0f};
    float distance = 0.0f;
};

// The six planes that bound what a camera sees. Kept with the camera for the
// culling of the game's 3-D layer; nothing in the engine fills it yet.
struct Frustum {
    static constexpr int kPlaneCount = 6;

    std::array<FrustumPlane, kPlaneCount> planes{};
    // Whether the near and far planes take part in clipping.
    bool clipZ = true;
    bool initialized = false;
};

} // namespace engine
