#pragma once

#include "engine/scene/node.h"

#include <vector>

namespace engine {

class Camera;
class Mat4;
class Renderer;

// The root node that the director runs. It owns a default camera, which is
// also its child; every camera of the scene registers itself in the scene's
// camera list when it enters.
class Scene : public Node {
public:
    Scene();
    ~Scene() override;

    // Renders the scene once per camera: the camera becomes the visiting
    // camera, the scene is visited and the renderer draws what was queued.
    virtual void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection);

    // The cameras in render order; sorted first when the order is marked dirty.
    const std::vector<Camera*>& getCameras();
    Camera* getDefaultCamera() const { return defaultCamera_; }
    void setCameraOrderDirty() { cameraOrderDirty_ = true; }

private:
    friend class Camera;

    // Not retained: a camera leaves the list when it leaves the scene.
    std::vector<Camera*> cameras_;
    Camera* defaultCamera_ = nullptr;
    bool cameraOrderDirty_ = true;
};

} // namespace engine
