#include "engine/scene/camera.h"

#include "engine/core/director.h"
#include "engine/scene/scene.h"

#include <algorithm>

namespace engine {

namespace {
Camera* s_visitingCamera = nullptr;
// Render order of a camera that draws to the screen, before its depth.
constexpr std::int32_t kScreenRenderOrderBase = 127 * 256;
} // namespace

Camera::Viewport Camera::defaultViewport;

Camera::Camera() = default;

Camera::~Camera() = default;

Camera* Camera::getVisitingCamera() {
    return s_visitingCamera;
}

void Camera::setVisitingCamera(Camera* camera) {
    s_visitingCamera = camera;
}

Camera* Camera::getDefaultCamera() {
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene == nullptr ? nullptr : scene->getDefaultCamera();
}

void Camera::onEnter() {
    if (scene_ == nullptr) {
        if (Scene* scene = getScene()) {
            setScene(scene);
        }
    }
    Node::onEnter();
}

void Camera::onExit() {
    setScene(nullptr);
    Node::onExit();
}

void Camera::setScene(Scene* scene) {
    if (scene == scene_) {
        return;
    }
    if (scene_ != nullptr) {
        auto& cameras = scene_->cameras_;
        auto found = std::find(cameras.begin(), cameras.end(), this);
        if (found != cameras.end()) {
            cameras.erase(found);
        }
        scene_ = nullptr;
    }
    if (scene == nullptr) {
        return;
    }
    scene_ = scene;
    auto& cameras = scene->cameras_;
    if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
        cameras.push_back(this);
        scene->setCameraOrderDirty();
    }
}

void Camera::setDepth(std::int8_t depth) {
    if (depth == depth_) {
        return;
    }
    depth_ = depth;
    if (scene_ != nullptr) {
        scene_->setCameraOrderDirty();
    }
}

std::int32_t Camera::getRenderOrder() const {
    return kScreenRenderOrderBase + depth_;
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
    Mat4::createPerspective(fieldOfView, aspectRatio, nearPlane, farPlane, &projection_);
    viewProjectionDirty_ = true;
    return true;
}

const Mat4& Camera::getViewProjectionMatrix() {
    if (viewProjectionDirty_) {
        viewProjectionDirty_ = false;
        Mat4::multiply(projection_, view_, &viewProjection_);
    }
    return viewProjection_;
}

} // namespace engine
