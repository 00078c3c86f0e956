#pragma once

#include "engine/core/ref.h"

namespace engine {

class Camera;

// What a camera draws behind its scene at the start of each of its passes,
// after its viewport is set. The engine brings no kind of its own.
class CameraBackgroundBrush : public Ref {
public:
    virtual void drawBackground(Camera* camera) = 0;
};

} // namespace engine
