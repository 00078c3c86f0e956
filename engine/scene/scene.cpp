#include "engine/scene/scene.h"

#include "engine/scene/camera.h"

#include "engine/core/mat4.h"
#include "engine/renderer/renderer.h"

#include <algorithm>

namespace engine {

Scene::Scene() {
    auto* camera = new Camera();
    camera->autorelease();
    camera->setDepth(0);
    defaultCamera_ = camera;
    cameraOrderDirty_ = true;
    addChild(camera);
    Camera::setVisitingCamera(nullptr);
}

Scene::~Scene() = default;

void Scene::render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* /*eyeProjection*/) {
    // By index: the frame must not copy the list.
    for (std::size_t i = 0; i < getCameras().size(); ++i) {
        Camera::setVisitingCamera(getCameras()[i]);
        visit(renderer, eyeTransform, 0);
        renderer->render();
    }
    Camera::setVisitingCamera(nullptr);
}

// Stable: cameras of equal order keep the order in which they entered.
const std::vector<Camera*>& Scene::getCameras() {
    if (cameraOrderDirty_) {
        std::stable_sort(cameras_.begin(), cameras_.end(),
                         [](const Camera* a, const Camera* b) { return a->getRenderOrder() < b->getRenderOrder(); });
        cameraOrderDirty_ = false;
    }
    return cameras_;
}

} // namespace engine
