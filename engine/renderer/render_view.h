#pragma once

#include "engine/core/mat4.h"

namespace engine {

// The viewer a render pass draws for, as the renderer sees it: render commands
// take their 3-D depth from its place, and culling projects with its matrix.
// Cameras are the engine's views; the scene sets the visiting one around each
// camera's pass.
class RenderView {
public:
    // The viewer's own place in the world (its node-to-world transform).
    virtual Mat4 getViewerToWorldTransform() const = 0;
    virtual const Mat4& getViewProjectionMatrix() = 0;
    // Only the running scene's default camera culls what lies outside the
    // visible area; other views see everything.
    virtual bool isCullingView() const = 0;

    // The view whose pass is being drawn, or null outside a pass.
    static RenderView* getVisiting();
    static void setVisiting(RenderView* view);

protected:
    ~RenderView() = default;
};

} // namespace engine
