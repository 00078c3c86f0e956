#pragma once

#include "engine/core/ref.h"
#include "engine/core/vec.h"

#include <cstdint>

namespace engine {

// One finger (or the left mouse button) from its begin to its end. The view
// keeps one object per touch for that whole time, so listeners recognise a
// touch by its address. Points are in window coordinates.
class Touch : public Ref {
public:
    Touch() = default;

    // The first call also makes the point the start and previous point.
    void setTouchInfo(std::int32_t id, float x, float y, float force = 0.0f, float maxForce = 0.0f);

    // The view's slot index.
    std::int32_t getId() const { return id_; }
    const Vec2& getStartPoint() const { return startPoint_; }
    const Vec2& getPoint() const { return point_; }
    const Vec2& getPreviousPoint() const { return previousPoint_; }
    float getCurrentForce() const { return currentForce_; }
    float getMaxForce() const { return maxForce_; }

private:
    std::int32_t id_ = 0;
    bool startPointCaptured_ = false;
    Vec2 startPoint_;
    Vec2 point_;
    Vec2 previousPoint_;
    float currentForce_ = 0.0f;
    float maxForce_ = 0.0f;
};

} // namespace engine
