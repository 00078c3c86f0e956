#pragma once

#include "engine/scene/node.h"

#include <string>
#include <vector>

namespace engine {

class Camera;
class EventCustom;
class EventListenerCustom;
class Light;

// The root node that the director runs. It creates a default camera, which is
// also its child, and renders itself once per visible camera each frame;
// every camera of the scene registers itself in the scene's camera list when
// it enters. When the director's projection changes, the default camera sets
// itself up again for the new mode and window size.
class Scene : public Node {
public:
    // The name of the director's event that the scene listens to, and the
    // listener's fixed priority.
    static constexpr const char* kProjectionChangedEvent = "director_projection_changed";
    static constexpr std::int32_t kProjectionListenerPriority = 1;

    // A scene the size of the window, autoreleased.
    static Scene* create();

    Scene();
    ~Scene() override;

    // "<Scene | tag = 7>".
    std::string getDescription() const override;
    // Keeps the default camera.
    void removeAllChildren() override;
    void onEnter() override;
    // Takes the director's window size as the content size.
    bool init() override;

    // One pass per visible camera in render order, each with n eyes: the
    // camera becomes the visiting camera, its view-projection goes onto the
    // director's projection stack of each eye, the scene is visited and the
    // renderer draws what was queued. Either array may be null.
    virtual void render(Renderer* renderer, const Mat4* eyeTransforms, const Mat4* eyeProjections,
                        unsigned int eyeCount);
    // The same with one eye.
    virtual void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection);

    void onProjectionChanged(EventCustom* event);

    // The cameras in render order; sorted first (stably) when the order is
    // marked dirty.
    const std::vector<Camera*>& getCameras();
    Camera* getDefaultCamera() const { return defaultCamera_; }
    void setCameraOrderDirty() { cameraOrderDirty_ = true; }
    // The scene's lights. The engine brings no kind of light, so the list
    // stays empty until the game's render layer keeps its own here.
    const std::vector<Light*>& getLights() const { return lights_; }

private:
    friend class Camera;

    void addCamera(Camera* camera);
    void removeCamera(Camera* camera);
    void renderCamera(Camera* camera, Renderer* renderer, const Mat4& sceneTransform, const Mat4* eyeTransforms,
                      const Mat4* eyeProjections, unsigned int eyeCount);

    // Not retained: a camera leaves the list when it leaves the scene.
    std::vector<Camera*> cameras_;
    Camera* defaultCamera_ = nullptr;
    bool cameraOrderDirty_ = true;
    EventListenerCustom* projectionChangedListener_ = nullptr;
    std::vector<Light*> lights_;
};

} // namespace engine
