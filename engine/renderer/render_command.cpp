#include "engine/renderer/render_command.h"

#include "engine/core/mat4.h"
#include "engine/renderer/render_view.h"

namespace engine {

namespace {

// Distance of the transform's origin in front of the camera: the camera
// looks along its -z, so the view-space z is negated. A camera whose world
// transform cannot be inverted is taken as it stands.
float depthInFrontOf(const RenderView& camera, const Mat4& modelViewTransform) {
    Mat4 view = camera.getViewerToWorldTransform();
    view.invert();
    const float* v = view.m;
    const float* t = modelViewTransform.m + 12;
    return -(v[2] * t[0] + v[6] * t[1] + v[10] * t[2] + v[14]);
}

} // namespace

RenderCommand::~RenderCommand() = default;

void RenderCommand::init(float globalOrder, const Mat4& modelViewTransform, std::uint32_t flags) {
    globalOrder_ = globalOrder;
    if ((flags & FLAGS_RENDER_AS_3D) == 0) {
        is3D_ = false;
        depth_ = 0.0f;
        return;
    }
    is3D_ = true;
    // Outside a camera pass the previous depth is kept.
    if (const RenderView* camera = RenderView::getVisiting()) {
        depth_ = depthInFrontOf(*camera, modelViewTransform);
    }
}

} // namespace engine
