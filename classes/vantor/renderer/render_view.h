#pragma once

#include "engine/core/mat4.h"
#include "engine/core/vec.h"

#include <cstdint>

// The view being drawn: camera, clock, fog, light and shadow maps. The world
// view and the dialogs' model views fill one before drawing; the back-end
// copies it into the layer's current view, which every drawing routine reads
// during the scene. Fields the constructor leaves alone (marked "caller")
// are set by whoever fills the view before its first scene.
struct RenderView {
    static constexpr float kDefaultAmbient = 0.5f;

    RenderView();

    // Sets the clock and its derived waves, each step in single precision
    // in this order: seconds, sine, fast sine, pulse (0.3 to 1.0).
    void SetTime(std::int32_t milliseconds);

    float horizontalFieldOfView = 0.0f; // degrees
    float verticalFieldOfView = 0.0f;   // degrees
    engine::Mat4 viewMatrix;            // world to eye
    // When set, every surface's model-view-projection is this matrix times
    // the instance matrix (the shadow-map passes); not owned.
    const engine::Mat4* viewProjectionOverride = nullptr;
    std::int32_t timeMs = 0;
    float timeSeconds = 0.0f;
    float timeSine;     // caller
    float timeFastSine; // caller
    float pulse;        // caller
    std::uint8_t fogOn = 0;
    float fogDistancesSquared[3]; // caller
    float fogColour[3];           // caller
    engine::Vec3 eyeView;         // caller
    engine::Vec3 eyePosition;     // caller
    engine::Vec3 cameraPosition;  // caller
    engine::Vec3 lightDirection;
    engine::Vec3 lightPosition; // caller
    engine::Vec3 lightTarget;   // caller; the debug view's marker only
    engine::Vec3 lightColour;
    float lightAmbient = kDefaultAmbient;
    // Particle quads rebuilt and large objects re-queried every frame.
    std::uint8_t continuous = 1;
    engine::Mat4 lightSpaceMatrix;
    std::uint32_t shadowMap; // caller; GL texture of the near map
    engine::Mat4 farLightSpaceMatrix;
    std::uint32_t farShadowMap; // caller
    float texelSize[2] = {0.0f, 0.0f};
    float shadowBias; // caller
    float farTexelSize[2] = {0.0f, 0.0f};
    float farShadowBias; // caller
};
