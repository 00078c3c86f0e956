/*
 * Keeps a touch's current, previous and start points as positions arrive; the first call makes
 * them equal, so movement starts at zero.
 */
#include "engine/core/touch.h"

namespace engine {

void Touch::setTouchInfo(std::int32_t id, float x, float y, float force, float maxForce) {
    id_ = id;
    previousPoint_ = point_;
    point_ = Vec2(x, y);
    currentForce_ = force;
    maxForce_ = maxForce;
    if (!startPointCaptured_) {
        startPoint_ = point_;
        previousPoint_ = point_;
        startPointCaptured_ = true;
    }
}

} // namespace engine
