/*
 * Places an eye in the scene and supplies the matrices, draw order and GL state for rendering
 * through it. The node's world transform is the source of the view: the matrix getters compare it
 * with the one last used and rebuild only what has changed, with dirty flags for the combined
 * matrix and the frustum. Entering a scene registers the camera there, and changes of depth or
 * frame buffer ask that scene to sort again. A render pass is bracketed by apply and restore,
 * which share one saved viewport and so must be paired and not nested.
 */
#include "engine/scene/camera.h"

#include "engine/frame/director.h"
#include "engine/renderer/frame_buffer.h"
#include "engine/scene/camera_background_brush.h"
#include "engine/scene/scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

Camera* s_visitingCamera = nullptr;
// A camera's render order is its target's id in the high byte, its depth in
// the low one.
constexpr std::int32_t kRenderOrderIdScale = 256;
// A quaternion shorter than this is left as it is rather than normalised.
constexpr float kQuaternionTolerance = 0.000001f;

void normalize(Quaternion* q) {
    const float squared = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
    // A quaternion of exactly unit length needs neither the square root nor the divisions.
    if (squared == 1.0f) {
        return;
    }
    const float length = std::sqrt(squared);
    if (length < kQuaternionTolerance) {
        return;
    }
    q->x /= length;
    q->y /= length;
    q->z /= length;
    q->w /= length;
}

} // namespace

Camera::Viewport& Camera::defaultViewport = GLView::screenViewport;

Camera* Camera::create() {
    auto* camera = new Camera();
    camera->initDefault();
    camera->autorelease();
    // The depth member starts at -1, so this is a real change; no scene is set yet, so none is
    // told.
    camera->setDepth(0);
    return camera;
}

Camera::Camera() = default;

Camera::~Camera() {
    if (frameBuffer_ != nullptr) {
        frameBuffer_->release();
    }
    if (backgroundBrush_ != nullptr) {
        backgroundBrush_->release();
    }
}

Camera* Camera::getVisitingCamera() {
    return s_visitingCamera;
}

void Camera::setVisitingCamera(Camera* camera) {
    s_visitingCamera = camera;
    // The mask must change together with the camera pointer, since nodes are tested against the
    // mask alone.
    s_visitingCameraMask = camera == nullptr ? kNoVisitingCameraBit : camera->cameraFlag_;
    RenderView::setVisiting(camera);
}

void Camera::setCameraFlag(std::uint16_t flag) {
    cameraFlag_ = flag;
    // A flag changed while this camera is visiting has to reach the cached mask at once, or nodes
    // would be tested against the old flag until the next setVisitingCamera.
    if (this == s_visitingCamera) {
        s_visitingCameraMask = flag;
    }
}

Camera* Camera::getDefaultCamera() {
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene == nullptr ? nullptr : scene->getDefaultCamera();
}

bool Camera::isCullingView() const {
    return this == getDefaultCamera();
}

// --- Set-up ------------------------------------------------------------------

bool Camera::initDefault() {
    Director* director = Director::getInstance();
    const Size& size = director->getWindowSize();
    const float width = size.width;
    const float height = size.height;
    switch (director->getProjection()) {
    case Director::Projection::TWO_D:
        zoomX_ = width;
        zoomY_ = height;
        nearPlane_ = kOrthographicNear;
        farPlane_ = kOrthographicFar;
        Mat4::createOrthographicBounds(0.0f, width, 0.0f, height, kOrthographicNear, kOrthographicFar, &projection_);
        markProjectionChanged();
        type_ = Type::ORTHOGRAPHIC;
        setPosition3D(Vec3(0.0f, 0.0f, 0.0f));
        setRotation3D(Vec3(0.0f, 0.0f, 0.0f));
        break;
    case Director::Projection::THREE_D: {
        // Half of the 60 degree field is 30 degrees, so a window 600 high fills the view at 300 /
        // tan(30) = 519.6, which is 600 / 1.1547005. The far plane then lies 300 behind the window
        // plane, at 819.6.
        const float eyeZ = height / kEyeDistanceDivisor;
        initPerspective(kDefaultFieldOfView, width / height, kDefaultNearPlane, eyeZ + height / 2.0f);
        // The position comes first because lookAt takes its direction from it.
        setPosition3D(Vec3(width / 2.0f, height / 2.0f, eyeZ));
        lookAt(Vec3(width / 2.0f, height / 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
        break;
    }
    default:
        break;
    }
    return true;
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
    fieldOfView_ = fieldOfView;
    aspectRatio_ = aspectRatio;
    nearPlane_ = nearPlane;
    farPlane_ = farPlane;
    Mat4::createPerspective(fieldOfView, aspectRatio, nearPlane, farPlane, &projection_);
    markProjectionChanged();
    type_ = Type::PERSPECTIVE;
    return true;
}

void Camera::lookAt(const Vec3& target, const Vec3& up) {
    Vec3 upAxis = up;
    upAxis.normalize();
    const Vec3 position = getPosition3D();
    // The z axis runs from the target back to the eye, as the camera looks along its negative z.
    // For the default 3-D camera this is (0, 0, 1), which with up (0, 1, 0) gives x = (1, 0, 0)
    // and no rotation at all.
    Vec3 zAxis(position.x - target.x, position.y - target.y, position.z - target.z);
    zAxis.normalize();
    Vec3 xAxis = upAxis.cross(zAxis);
    xAxis.normalize();
    // Computed anew rather than taken from up, so the three axes are at right angles even when up
    // leans towards the viewing direction.
    Vec3 yAxis = zAxis.cross(xAxis);
    yAxis.normalize();
    Mat4 rotation;
    rotation.setAxesScaleTranslation(xAxis, yAxis, zAxis, Vec3(), Vec3(1.0f, 1.0f, 1.0f));
    Quaternion quaternion;
    rotation.getRotation(&quaternion);
    normalize(&quaternion);
    setRotationQuat(quaternion);
}

// --- Matrices ----------------------------------------------------------------

// The view follows the camera's world transform, compared byte for byte with
// the one it was last built from.
void Camera::refreshView() {
    const Mat4 world = getNodeToWorldTransform();
    if (std::memcmp(world.m, viewInverse_.m, sizeof(world.m)) == 0) {
        return;
    }
    viewInverse_ = world;
    // Moving the camera leaves the projection alone, but the combined matrix and the frustum
    // depend on the view too and are now out of date.
    markProjectionChanged();
    view_ = world;
    view_.invert();
}

void Camera::markProjectionChanged() {
    viewProjectionDirty_ = true;
    frustumDirty_ = true;
}

const Mat4& Camera::getViewMatrix() {
    refreshView();
    return view_;
}

const Mat4& Camera::getViewProjectionMatrix() {
    // Must run before the flag is tested, because a moved camera is only noticed here and sets the
    // flag.
    refreshView();
    if (viewProjectionDirty_) {
        viewProjectionDirty_ = false;
        Mat4::multiply(projection_, view_, &viewProjection_);
    }
    return viewProjection_;
}

void Camera::applyAdditionalProjection(const Mat4& m) {
    Mat4::multiply(m, projection_, &projection_);
    markProjectionChanged();
    getViewProjectionMatrix();
}

Vec3 Camera::unprojectGL(const Vec3& point) {
    const Size& size = Director::getInstance()->getWindowSize();
    // Maps the window to the range -1 to 1: x = 600 in a window 800 wide gives 2 * 600 / 800 - 1 =
    // 0.5. Depth 0 to 1 is stretched the same way.
    const float sx = 2.0f * point.x / size.width - 1.0f;
    const float sy = 2.0f * point.y / size.height - 1.0f;
    const float sz = 2.0f * point.z - 1.0f;
    // A copy, since invert works in place and the cached matrix must stay as it is.
    Mat4 inverse = getViewProjectionMatrix();
    inverse.invert();
    const float* m = inverse.m;
    float x = m[0] * sx + m[4] * sy + m[8] * sz + m[12];
    float y = m[1] * sx + m[5] * sy + m[9] * sz + m[13];
    float z = m[2] * sx + m[6] * sy + m[10] * sz + m[14];
    const float w = m[3] * sx + m[7] * sy + m[11] * sz + m[15];
    // Undoes the perspective scaling; with w at zero there is no finite point, and the undivided
    // coordinates are returned.
    if (w != 0.0f) {
        x /= w;
        y /= w;
        z /= w;
    }
    return {x, y, z};
}

// --- Scene membership and passes ---------------------------------------------

void Camera::onEnter() {
    // A scene already given through setScene is kept; otherwise the camera joins the one it is
    // entering.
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

void Camera::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    viewProjectionUpdated_ = isTransformUpdated();
    Node::visit(renderer, parentTransform, parentFlags);
}

void Camera::setScene(Scene* scene) {
    if (scene == scene_) {
        return;
    }
    // The old scene drops the camera before the new one lists it, so it is never in two lists
    // through this method. The scene pointer is not retained.
    if (scene_ != nullptr) {
        scene_->removeCamera(this);
        scene_ = nullptr;
    }
    if (scene == nullptr) {
        return;
    }
    scene_ = scene;
    scene->addCamera(this);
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
    const std::int32_t targetId = frameBuffer_ != nullptr ? frameBuffer_->getFrameBufferId() : FrameBuffer::kScreenId;
    // Depth spans -128 to 127, so the ranges of two targets cannot overlap: target 2 at depth -1
    // gives 511, still above target 1 at depth 127, which gives 383.
    return targetId * kRenderOrderIdScale + depth_;
}

void Camera::setFrameBuffer(FrameBuffer* frameBuffer) {
    if (frameBuffer == frameBuffer_) {
        return;
    }
    // The new buffer is retained before the old one is released, in case the old one holds the
    // last other reference to it.
    if (frameBuffer != nullptr) {
        frameBuffer->retain();
    }
    if (frameBuffer_ != nullptr) {
        frameBuffer_->release();
    }
    frameBuffer_ = frameBuffer;
    if (scene_ != nullptr) {
        scene_->setCameraOrderDirty();
    }
}

void Camera::setBackgroundBrush(CameraBackgroundBrush* brush) {
    // There is no test for the same brush, so retaining first is what keeps a brush that is set
    // again from being destroyed by the release.
    if (brush != nullptr) {
        brush->retain();
    }
    if (backgroundBrush_ != nullptr) {
        backgroundBrush_->release();
    }
    backgroundBrush_ = brush;
}

// Without a GL view there is no context to bind a frame buffer in or whose
// viewport could be set.
void Camera::apply() {
    viewProjectionUpdated_ = isTransformUpdated();
    // Remembers whether this pass touched GL at all, so that restore does nothing after an apply
    // that returned early.
    viewportSaved_ = Director::getInstance()->getOpenGLView() != nullptr;
    if (!viewportSaved_) {
        return;
    }
    if (frameBuffer_ != nullptr) {
        frameBuffer_->bind();
    }
    glGetIntegerv(GL_VIEWPORT, savedViewport_);
    Viewport pixels = defaultViewport;
    if (frameBuffer_ != nullptr) {
        const auto width = static_cast<float>(frameBuffer_->getWidth());
        const auto height = static_cast<float>(frameBuffer_->getHeight());
        // The fractions scale with the buffer: left 0.5 and width 0.5 of a buffer 512 wide give a
        // viewport that starts at 256 and is 256 wide.
        pixels = {viewport_.left * width, viewport_.bottom * height, viewport_.width * width,
                  viewport_.height * height};
    }
    glViewport(static_cast<GLint>(pixels.left), static_cast<GLint>(pixels.bottom), static_cast<GLsizei>(pixels.width),
               static_cast<GLsizei>(pixels.height));
}

void Camera::restore() {
    if (!viewportSaved_) {
        return;
    }
    if (frameBuffer_ != nullptr) {
        frameBuffer_->restore();
    }
    // Set after the frame buffer has been put back, so the viewport saved by apply is the last one
    // in force.
    glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
    viewportSaved_ = false;
}

} // namespace engine
