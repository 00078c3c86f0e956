#include "classes/common/game_math.h"

void DirectionXY(const engine::Vec3& from, const engine::Vec3& to, engine::Vec3& out) {
    out = engine::Vec3(to.x - from.x, to.y - from.y, 0.0f);
    float length = out.length();
    if (length >= engine::kMathTolerance) {
        out.x /= length;
        out.y /= length;
    }
}
