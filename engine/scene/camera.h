#pragma once

#include "engine/core/mat4.h"
#include "engine/core/vec.h"
#include "engine/platform/gl_view.h"
#include "engine/renderer/render_view.h"
#include "engine/scene/frustum.h"
#include "engine/scene/node.h"

#include <cstdint>

namespace engine {

class CameraBackgroundBrush;
class FrameBuffer;
class Scene;

// A view onto its scene: a node whose world transform places the eye, with a
// projection. A scene renders itself once per visible camera, in render
// order; each pass makes that camera the visiting camera, so that nodes whose
// camera mask shares no bit with its flag are skipped. The same camera is
// visiting while the event dispatcher offers mouse and touch events through
// it.
class Camera : public Node, public RenderView {
public:
    enum class Type : std::int32_t {
        PERSPECTIVE = 1,
        ORTHOGRAPHIC = 2,
    };

    // A viewport in GL pixels.
    using Viewport = ScreenViewport;

    // The part of its frame buffer that a camera drawing off-screen draws
    // into, as fractions of the buffer's width and height.
    struct ViewportFractions {
        float left = 0.0f;
        float bottom = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };

    // The viewport of every camera that draws to the screen; zero until a GL
    // view sets it. The view keeps it, as it stands below the scene graph.
    static Viewport& defaultViewport;

    // The flag of a new camera; matches the default node camera mask.
    static constexpr std::uint16_t kDefaultCameraFlag = 1;
    // The default camera's perspective: field of view in degrees, the near
    // plane, and the eye distance as the window height over this divisor
    // (the distance at which the window fills the field of view).
    static constexpr float kDefaultFieldOfView = 60.0f;
    static constexpr float kDefaultNearPlane = 10.0f;
    static constexpr float kEyeDistanceDivisor = 1.1547005f;
    // The depth range of the 2-D (orthographic) default camera.
    static constexpr float kOrthographicNear = -1024.0f;
    static constexpr float kOrthographicFar = 1024.0f;

    // A camera set up by initDefault at depth 0, autoreleased.
    static Camera* create();

    // The camera whose view is being visited or offered events now; null
    // outside a render pass or an event delivery.
    static Camera* getVisitingCamera();
    static void setVisitingCamera(Camera* camera);
    // What a node's camera mask is tested against during a pass, kept with
    // the visiting camera so that each node tests one word: the visiting
    // camera's flag, or kNoVisitingCameraBit, which every node passes
    // (nodes tested with kNoVisitingCameraBit set in their mask).
    static constexpr std::uint32_t kNoVisitingCameraBit = 0x10000;
    static std::uint32_t getVisitingCameraMask() { return s_visitingCameraMask; }
    // The default camera of the director's running scene; null when no scene
    // runs.
    static Camera* getDefaultCamera();

    Camera();
    ~Camera() override;

    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    // Turns the camera at its position towards target, up giving the roll.
    virtual void lookAt(const Vec3& target, const Vec3& up);

    // From the director's window size and projection mode: 2-D an
    // orthographic view of the window, 3-D (the default) a perspective one
    // looking at the window's centre from where it fills the view. Any other
    // mode leaves the camera as it is. Always true.
    bool initDefault();
    // Field of view in degrees; always true.
    bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);

    Type getType() const { return type_; }
    const Mat4& getProjectionMatrix() const { return projection_; }
    // The inverse of the camera's world transform.
    const Mat4& getViewMatrix();
    // Projection times view, recomputed when the camera moved or its
    // projection changed.
    const Mat4& getViewProjectionMatrix() override;
    // The camera as the renderer's view.
    Mat4 getViewerToWorldTransform() const override { return getNodeToWorldTransform(); }
    bool isCullingView() const override;
    // Multiplies the projection on the left by m (a per-eye correction).
    void applyAdditionalProjection(const Mat4& m);
    // A window point (z from 0, near, to 1, far) to a world point.
    Vec3 unprojectGL(const Vec3& point);

    // Moves the camera into the camera list of another scene (or none).
    void setScene(Scene* scene);
    // Marks the scene's camera order dirty when it changes.
    void setDepth(std::int8_t depth);
    std::int8_t getDepth() const { return depth_; }
    // Cameras draw in ascending render order: by the id of their frame
    // buffer (the screen counting as FrameBuffer::kScreenId), then by depth.
    std::int32_t getRenderOrder() const;
    std::uint16_t getCameraFlag() const { return cameraFlag_; }
    void setCameraFlag(std::uint16_t flag);
    // Whether the camera's transform changed before its last pass.
    bool isViewProjectionUpdated() const { return viewProjectionUpdated_; }

    // The target the camera draws into instead of the screen, or null.
    // Retained; changing it marks the scene's camera order dirty.
    void setFrameBuffer(FrameBuffer* frameBuffer);
    FrameBuffer* getFrameBuffer() const { return frameBuffer_; }
    // Only used while the camera has a frame buffer.
    void setViewport(const ViewportFractions& viewport) { viewport_ = viewport; }
    const ViewportFractions& getViewport() const { return viewport_; }
    // Drawn at the start of each pass of the camera, or null. Retained.
    void setBackgroundBrush(CameraBackgroundBrush* brush);
    CameraBackgroundBrush* getBackgroundBrush() const { return backgroundBrush_; }
    // Set whenever the projection or the camera's place changed, so that
    // whoever keeps the frustum knows to rebuild it.
    const Frustum& getFrustum() const { return frustum_; }
    bool isFrustumDirty() const { return frustumDirty_; }

    // Wrap one render pass. Apply binds the frame buffer, if any, and sets
    // the GL viewport to the camera's fractions of it, or else to the default
    // viewport; restore puts back the frame buffer and viewport found before.
    void apply();
    void restore();

private:
    void refreshView();
    void markProjectionChanged();

    Scene* scene_ = nullptr;
    Mat4 projection_;
    Mat4 view_;
    Mat4 viewInverse_;
    Mat4 viewProjection_;
    Type type_ = Type::PERSPECTIVE;
    float fieldOfView_ = 0.0f;
    float zoomX_ = 0.0f;
    float zoomY_ = 0.0f;
    float aspectRatio_ = 0.0f;
    float nearPlane_ = 0.0f;
    float farPlane_ = 0.0f;
    bool viewProjectionDirty_ = true;
    bool viewProjectionUpdated_ = false;
    std::uint16_t cameraFlag_ = kDefaultCameraFlag;
    static inline std::uint32_t s_visitingCameraMask = kNoVisitingCameraBit;
    Frustum frustum_;
    bool frustumDirty_ = true;
    std::int8_t depth_ = -1;
    CameraBackgroundBrush* backgroundBrush_ = nullptr;
    ViewportFractions viewport_;
    FrameBuffer* frameBuffer_ = nullptr;
    std::int32_t savedViewport_[4] = {0, 0, 0, 0};
    bool viewportSaved_ = false;
};

} // namespace engine
