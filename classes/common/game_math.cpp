/*
 * Gives flat directions between points and converts floats to int32 with a defined result for
 * every input.
 */
#include "classes/common/game_math.h"

void DirectionXY(const engine::Vec3& from, const engine::Vec3& to, engine::Vec3& out) {
    out = engine::Vec3(to.x - from.x, to.y - from.y, 0.0f);
    float length = out.length();
    if (length >= engine::kMathTolerance) {
        out.x /= length;
        out.y /= length;
    }
}

std::int32_t SaturatingInt(float value) {
    if (!(value == value)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31; the next one no longer fits.
    if (value >= 2147483520.0f) {
        return 2147483647;
    }
    if (value <= -2147483648.0f) {
        return static_cast<std::int32_t>(0x80000000u);
    }
    return static_cast<std::int32_t>(value);
}
