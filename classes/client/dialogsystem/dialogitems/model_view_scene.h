#pragma once

#include "classes/entities/render_entity.h"
#include "classes/vantor/renderer/render_view.h"
#include "engine/core/mat4.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a model view asks of the 3-D render layer, the interface's camera
// and the client to draw one model into its rectangle: one seam, so that
// the model view runs (and is tested) without the scene back-end.
class ModelViewScene {
public:
    virtual ~ModelViewScene() = default;

    // r_IsModelLoaded: loading finished and none of its textures loading.
    virtual bool IsModelLoaded(std::int32_t modelHandle) = 0;
    // shader_GetLoadState: 1 while a texture is still loading.
    virtual std::int32_t GetShaderLoadState(std::int32_t shaderHandle) = 0;
    // The render layer's far plane, which r_BeginScene reads.
    virtual float GetFarPlane() = 0;
    virtual void SetFarPlane(float distance) = 0;
    // The interface camera's horizontal and vertical fields of view, in
    // degrees.
    virtual void GetFieldsOfView(float& horizontal, float& vertical) = 0;
    // The client's screen size in pixels.
    virtual void GetScreenSize(float& width, float& height) = 0;
    // The client's clock in milliseconds.
    virtual std::int32_t GetTimeMs() = 0;

    // r_BeginScene, r_ClearDepth, r_ClearDrawLists, r_AddModelToScene,
    // r_RenderScene, r_EndScene.
    virtual void BeginScene(const RenderView& view) = 0;
    virtual void ClearDepth() = 0;
    virtual void ClearDrawLists() = 0;
    virtual void AddModelToScene(RenderEntity& entity) = 0;
    virtual void RenderScene() = 0;
    virtual void EndScene() = 0;
};

// The installed scene (null puts the default back). The caller keeps the
// object alive while installed.
void SetModelViewScene(ModelViewScene* scene);
ModelViewScene& GetModelViewScene();

// What the default scene takes from the client: the interface camera's
// fields of view in degrees and the client's clock. Unset, both read 0.
struct ModelViewSceneSources {
    std::function<void(float& horizontal, float& vertical)> fieldsOfView;
    std::function<std::int32_t()> timeMs;
};
void SetModelViewSceneSources(ModelViewSceneSources sources);

// A scene that draws nothing and keeps what it was given: the calls in
// order, the views and entities (with their first instance's transform),
// and the far plane at each BeginScene. Its answers are its fields.
class RecordingModelViewScene : public ModelViewScene {
public:
    bool IsModelLoaded(std::int32_t modelHandle) override;
    std::int32_t GetShaderLoadState(std::int32_t shaderHandle) override;
    float GetFarPlane() override { return farPlane; }
    void SetFarPlane(float distance) override { farPlane = distance; }
    void GetFieldsOfView(float& horizontal, float& vertical) override;
    void GetScreenSize(float& width, float& height) override;
    std::int32_t GetTimeMs() override { return timeMs; }
    void BeginScene(const RenderView& view) override;
    void ClearDepth() override { calls.emplace_back("ClearDepth"); }
    void ClearDrawLists() override { calls.emplace_back("ClearDrawLists"); }
    void AddModelToScene(RenderEntity& entity) override;
    void RenderScene() override { calls.emplace_back("RenderScene"); }
    void EndScene() override { calls.emplace_back("EndScene"); }

    bool modelLoaded = true;
    std::int32_t shaderLoadState = 2;
    float farPlane = 5000.0f;
    float horizontalFieldOfView = 90.0f;
    float verticalFieldOfView = 60.0f;
    float screenWidth = 800.0f;
    float screenHeight = 600.0f;
    std::int32_t timeMs = 0;

    std::vector<std::string> calls;
    std::vector<RenderView> views;
    std::vector<float> farPlanesAtBegin;
    std::vector<RenderEntity> entities;
    std::vector<engine::Mat4> transforms;
};
