/*
 * Gives model views one place to reach whatever draws them. Callers get the installed scene, or
 * else a single default that forwards to the render layer and asks the client's functions for the
 * fields of view and the time. The recording scene answers the same calls from its fields and logs
 * what it receives. The installed pointer and the sources are shared and not locked, so installing
 * and drawing must not run at once on different threads.
 */
#include "classes/client/dialogsystem/dialogitems/model_view_scene.h"

#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_scripts.h"

#include <utility>

namespace {

// The production scene: the render layer's own calls and state, the camera
// and clock through the sources the client installs.
class RenderLayerModelViewScene : public ModelViewScene {
public:
    bool IsModelLoaded(std::int32_t modelHandle) override { return r_IsModelLoaded(modelHandle); }
    std::int32_t GetShaderLoadState(std::int32_t shaderHandle) override { return shader_GetLoadState(shaderHandle); }
    float GetFarPlane() override { return r_FarPlane(); }
    // Writes through the reference r_FarPlane returns, so the new distance stays in the render
    // layer after the scene ends. A caller that wants the old one back must read it first and
    // restore it.
    void SetFarPlane(float distance) override { r_FarPlane() = distance; }
    void GetFieldsOfView(float& horizontal, float& vertical) override {
        // Zeroing first also covers a source that sets only one of the two.
        horizontal = 0.0f;
        vertical = 0.0f;
        if (sources.fieldsOfView)
            sources.fieldsOfView(horizontal, vertical);
    }
    void GetScreenSize(float& width, float& height) override {
        width = static_cast<float>(r_GetViewWidth());
        height = static_cast<float>(r_GetViewHeight());
    }
    std::int32_t GetTimeMs() override { return sources.timeMs ? sources.timeMs() : 0; }
    void BeginScene(const RenderView& view) override { r_BeginScene(view); }
    void ClearDepth() override { r_ClearDepth(); }
    void ClearDrawLists() override { r_ClearDrawLists(); }
    void AddModelToScene(RenderEntity& entity) override { r_AddModelToScene(entity); }
    void RenderScene() override { r_RenderScene(); }
    void EndScene() override { r_EndScene(); }

    ModelViewSceneSources sources;
};

// Built on the first call, so sources can be installed even during static initialisation.
RenderLayerModelViewScene& productionScene() {
    static RenderLayerModelViewScene scene;
    return scene;
}

ModelViewScene* installedScene = nullptr;

} // namespace

void SetModelViewScene(ModelViewScene* scene) {
    installedScene = scene;
}

ModelViewScene& GetModelViewScene() {
    return installedScene != nullptr ? *installedScene : productionScene();
}

// Goes to the default scene even while another one is installed. The whole set is replaced: a
// function left empty here removes the earlier one.
void SetModelViewSceneSources(ModelViewSceneSources sources) {
    productionScene().sources = std::move(sources);
}

bool RecordingModelViewScene::IsModelLoaded(std::int32_t /*modelHandle*/) {
    return modelLoaded;
}

std::int32_t RecordingModelViewScene::GetShaderLoadState(std::int32_t /*shaderHandle*/) {
    return shaderLoadState;
}

void RecordingModelViewScene::GetFieldsOfView(float& horizontal, float& vertical) {
    horizontal = horizontalFieldOfView;
    vertical = verticalFieldOfView;
}

void RecordingModelViewScene::GetScreenSize(float& width, float& height) {
    width = screenWidth;
    height = screenHeight;
}

void RecordingModelViewScene::BeginScene(const RenderView& view) {
    // Each call adds one entry to views and one to farPlanesAtBegin, so the same index in both
    // describes the same scene.
    calls.emplace_back("BeginScene");
    views.push_back(view);
    farPlanesAtBegin.push_back(farPlane);
}

void RecordingModelViewScene::AddModelToScene(RenderEntity& entity) {
    calls.emplace_back("AddModelToScene");
    entities.push_back(entity);
    // The instances are held through pointers and may change after the call, so the transform is
    // copied now. Without a first instance a default matrix is stored, which keeps transforms and
    // entities the same length.
    transforms.push_back(entity.instances.empty() || entity.instances.front() == nullptr
                             ? engine::Mat4()
                             : entity.instances.front()->transform);
}
