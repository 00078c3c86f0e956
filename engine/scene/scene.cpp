/*
 * Runs a node tree's drawing through a list of cameras. A frame sorts the list if needed, then
 * gives each visible camera its own pass: matrices are set up, the tree is visited to queue
 * commands, and the renderer draws them before the next camera starts. The default camera is a
 * child of the scene and is set up again whenever the projection event arrives through a listener
 * that lives as long as the scene.
 */
#include "engine/scene/scene.h"

#include "engine/core/event_listener_custom.h"
#include "engine/core/string_utils.h"
#include "engine/frame/director.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/camera_background_brush.h"
#include "engine/scene/event_dispatcher.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

const Vec2 kSceneAnchorPoint(0.5f, 0.5f);

// The director keeps the projection stack of the first eye only; the passes
// of further eyes have no stack of their own to load.
void pushEyeProjection(Director* director, unsigned int eye, const Mat4& viewProjection) {
    if (eye == 0) {
        director->pushMatrix(Director::MatrixStackType::PROJECTION);
        director->loadMatrix(Director::MatrixStackType::PROJECTION, viewProjection);
    }
}

void popEyeProjection(Director* director, unsigned int eye) {
    if (eye == 0) {
        director->popMatrix(Director::MatrixStackType::PROJECTION);
    }
}

} // namespace

Scene* Scene::create() {
    auto* scene = new Scene();
    scene->init();
    scene->autorelease();
    return scene;
}

Scene::Scene() {
    Camera* camera = Camera::create();
    defaultCamera_ = camera;
    cameraOrderDirty_ = true;
    projectionChangedListener_ = EventListenerCustom::create(
        kProjectionChangedEvent, [this](EventCustom* event) { onProjectionChanged(event); });
    // The scene's own reference keeps the raw pointer valid until the destructor has unregistered
    // the listener and releases it.
    projectionChangedListener_->retain();
    getEventDispatcher()->addEventListenerWithPriority(projectionChangedListener_, kProjectionListenerPriority);
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(kSceneAnchorPoint);
    addChild(camera);
    Camera::setVisitingCamera(nullptr);
}

Scene::~Scene() {
    // The callback captures this scene, so it has to be unregistered before the object goes away.
    getEventDispatcher()->removeEventListener(projectionChangedListener_);
    projectionChangedListener_->release();
}

std::string Scene::getDescription() const {
    return formatString("<Scene | tag = %d>", getTag());
}

bool Scene::init() {
    setContentSize(getDirector()->getWindowSize());
    return true;
}

void Scene::onEnter() {
    Node::onEnter();
}

void Scene::removeAllChildren() {
    if (defaultCamera_ == nullptr) {
        Node::removeAllChildren();
        return;
    }
    // The extra reference carries the camera through the removal, where the parent's might be the
    // last one. Adding it again makes the camera a child as before, and the release then balances
    // the retain.
    defaultCamera_->retain();
    Node::removeAllChildrenWithCleanup(true);
    addChild(defaultCamera_);
    defaultCamera_->release();
}

void Scene::onProjectionChanged(EventCustom* /*event*/) {
    if (defaultCamera_ != nullptr) {
        defaultCamera_->initDefault();
    }
}

// --- Cameras -----------------------------------------------------------------

// Stable: cameras of equal order keep the order in which they entered.
const std::vector<Camera*>& Scene::getCameras() {
    // Sorting waits until somebody asks for the list, so several additions or order changes cost
    // one sort.
    if (cameraOrderDirty_) {
        std::stable_sort(cameras_.begin(), cameras_.end(),
                         [](const Camera* a, const Camera* b) { return a->getRenderOrder() < b->getRenderOrder(); });
        cameraOrderDirty_ = false;
    }
    return cameras_;
}

void Scene::addCamera(Camera* camera) {
    // A second entry for the same camera would draw the scene twice through it.
    if (std::find(cameras_.begin(), cameras_.end(), camera) == cameras_.end()) {
        cameras_.push_back(camera);
        cameraOrderDirty_ = true;
    }
}

void Scene::removeCamera(Camera* camera) {
    auto found = std::find(cameras_.begin(), cameras_.end(), camera);
    if (found != cameras_.end()) {
        // Erasing keeps the remaining cameras in their relative order, so the dirty flag is not
        // needed here.
        cameras_.erase(found);
    }
}

// --- Rendering ---------------------------------------------------------------

void Scene::render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection) {
    render(renderer, &eyeTransform, eyeProjection, 1);
}

// By index and without a copy: a frame allocates nothing here.
void Scene::render(Renderer* renderer, const Mat4* eyeTransforms, const Mat4* eyeProjections, unsigned int eyeCount) {
    const Mat4 sceneTransform = getNodeToParentTransform();
    // Called for its sorting; the loop then reads cameras_ itself.
    getCameras();
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        Camera* camera = cameras_[i];
        if (camera->isVisible()) {
            renderCamera(camera, renderer, sceneTransform, eyeTransforms, eyeProjections, eyeCount);
        }
    }
    Camera::setVisitingCamera(nullptr);
}

void Scene::renderCamera(Camera* camera, Renderer* renderer, const Mat4& sceneTransform, const Mat4* eyeTransforms,
                         const Mat4* eyeProjections, unsigned int eyeCount) {
    Director* director = getDirector();
    Camera::setVisitingCamera(camera);
    for (unsigned int eye = 0; eye < eyeCount; ++eye) {
        if (eyeProjections != nullptr) {
            // The correction is E * inverse(P), with E the eye's projection and P the camera's.
            // Multiplied onto P from the left it gives E * inverse(P) * P = E, so the eye's
            // projection takes the place of the camera's.
            Mat4 inverseProjection = camera->getProjectionMatrix();
            inverseProjection.invert();
            Mat4 correction;
            Mat4::multiply(eyeProjections[eye], inverseProjection, &correction);
            camera->applyAdditionalProjection(correction);
        }
        if (eyeTransforms != nullptr) {
            // Moving the eye one way equals moving the world the other way, hence the inverse.
            Mat4 inverseEye = eyeTransforms[eye];
            inverseEye.invert();
            // Set only when it differs, so that a static frame rebuilds no
            // matrix of the camera.
            const Mat4* current = camera->getAdditionalTransform();
            // The comparison is bytewise, so 0.0 and -0.0 count as different; that costs one
            // needless update and nothing else.
            if (current == nullptr || std::memcmp(current->m, inverseEye.m, sizeof(inverseEye.m)) != 0) {
                camera->setAdditionalTransform(&inverseEye);
            }
        }
        pushEyeProjection(director, eye, camera->getViewProjectionMatrix());
    }
    camera->apply();
    if (CameraBackgroundBrush* brush = camera->getBackgroundBrush()) {
        brush->drawBackground(camera);
    }
    visit(renderer, sceneTransform, 0);
    // The queue is drawn before restore, while this camera's settings still apply. The background
    // comes before the visit so that the scene lands on top of it.
    renderer->render();
    camera->restore();
    // Runs over the same eyes as the first loop, so the projection stack ends as deep as it began.
    for (unsigned int eye = 0; eye < eyeCount; ++eye) {
        popEyeProjection(director, eye);
    }
}

} // namespace engine
