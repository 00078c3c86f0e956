#pragma once

#include "engine/core/mat4.h"
#include "engine/scene/node.h"

#include <cstdint>

namespace engine {

class Scene;

// A view onto its scene. This first form carries what event delivery needs:
// membership in the scene's camera list, the depth that orders the cameras,
// the flag compared with node camera masks, and the process-wide visiting
// camera.
class Camera : public Node {
public:
    // The flag of a new camera; matches the default node camera mask.
    static constexpr std::uint16_t kDefaultCameraFlag = 1;

    // A viewport in GL pixels.
    struct Viewport {
        float left = 0.0f;
        float bottom = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };
    // The viewport of every camera that draws to the screen; zero until a GL
    // view sets it.
    static Viewport defaultViewport;

    Camera();
    ~Camera() override;

    // The camera whose view is being visited or offered events now; null
    // outside a render pass or an event delivery.
    static Camera* getVisitingCamera();
    static void setVisitingCamera(Camera* camera);
    // The default camera of the director's running scene; null when no scene
    // runs.
    static Camera* getDefaultCamera();

    void onEnter() override;
    void onExit() override;

    // Moves the camera into the camera list of another scene (or none).
    void setScene(Scene* scene);
    // Marks the scene's camera order dirty when it changes.
    void setDepth(std::int8_t depth);
    std::int8_t getDepth() const { return depth_; }
    // Cameras draw in ascending render order: the depth, after the cameras
    // that draw into frame buffers of their own.
    std::int32_t getRenderOrder() const;
    std::uint16_t getCameraFlag() const { return cameraFlag_; }
    void setCameraFlag(std::uint16_t flag) { cameraFlag_ = flag; }

    // A perspective projection: field of view in degrees; always true.
    bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    // Projection times view, recomputed when either changed. The view is the
    // inverse of the camera's world transform, the identity while the camera
    // stands at the origin unrotated.
    const Mat4& getViewProjectionMatrix();

private:
    Scene* scene_ = nullptr;
    std::uint16_t cameraFlag_ = kDefaultCameraFlag;
    std::int8_t depth_ = -1;
    Mat4 projection_;
    Mat4 view_;
    Mat4 viewProjection_;
    bool viewProjectionDirty_ = true;
};

} // namespace engine
