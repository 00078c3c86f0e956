#include "classes/client/dialogsystem/dialogitems/model_view_scene.h"

#include "classes/entities/entity_services.h"
#include "classes/vantor/renderer/shader_scripts.h"

namespace {

// The production scene. The model and shader states are the render
// layer's own; the scene calls, the far plane, the interface's fields of
// view and the client's screen and clock are not there yet: each marked
// line below is where the lead points the call at the back-end (r_*), the
// interface camera and the client when they land. Until then a model view
// draws nothing.
class RenderLayerModelViewScene : public ModelViewScene {
public:
    bool IsModelLoaded(std::int32_t modelHandle) override { return entity_services::IsModelLoaded(modelHandle); }
    std::int32_t GetShaderLoadState(std::int32_t shaderHandle) override { return shader_GetLoadState(shaderHandle); }
    float GetFarPlane() override { return 0.0f; }    // SCENE-SEAM: the render layer's far plane
    void SetFarPlane(float /*distance*/) override {} // SCENE-SEAM: the render layer's far plane
    void GetFieldsOfView(float& horizontal, float& vertical) override {
        horizontal = 0.0f; // SCENE-SEAM: the interface's render view
        vertical = 0.0f;   // SCENE-SEAM: the interface's render view
    }
    void GetScreenSize(float& width, float& height) override {
        width = 0.0f;  // SCENE-SEAM: the client's screen width
        height = 0.0f; // SCENE-SEAM: the client's screen height
    }
    std::int32_t GetTimeMs() override { return 0; }            // SCENE-SEAM: the client's clock
    void BeginScene(const RenderView& /*view*/) override {}    // SCENE-SEAM: r_BeginScene
    void ClearDepth() override {}                              // SCENE-SEAM: r_ClearDepth
    void ClearDrawLists() override {}                          // SCENE-SEAM: r_ClearDrawLists
    void AddModelToScene(RenderEntity& /*entity*/) override {} // SCENE-SEAM: r_AddModelToScene
    void RenderScene() override {}                             // SCENE-SEAM: r_RenderScene
    void EndScene() override {}                                // SCENE-SEAM: r_EndScene
};

ModelViewScene* installedScene = nullptr;

} // namespace

void SetModelViewScene(ModelViewScene* scene) {
    installedScene = scene;
}

ModelViewScene& GetModelViewScene() {
    static RenderLayerModelViewScene production;
    return installedScene != nullptr ? *installedScene : production;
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
    calls.emplace_back("BeginScene");
    views.push_back(view);
    farPlanesAtBegin.push_back(farPlane);
}

void RecordingModelViewScene::AddModelToScene(RenderEntity& entity) {
    calls.emplace_back("AddModelToScene");
    entities.push_back(entity);
    transforms.push_back(entity.instances.empty() || entity.instances.front() == nullptr
                             ? engine::Mat4()
                             : entity.instances.front()->transform);
}
