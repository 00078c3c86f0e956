#pragma once

#include "engine/core/mat4.h"
#include "engine/core/vec.h"

#include <cstdint>
#include <vector>

// The render record every world object embeds. The objects fill it; the
// render layer, which stands above them, reads it when it draws.
struct RenderInstance {
    engine::Mat4 transform; // the object's world transform
};

struct RenderEntity {
    static constexpr std::uint8_t kLodModeFixed = 2;

    std::uint8_t built = 0;
    std::uint8_t visible = 1;
    std::uint8_t beyondFar = 0;
    std::uint8_t nearMark = 0;
    std::int32_t shadowDiscard = 0;
    std::int32_t modelHandle = 0;
    std::int32_t shaderHandle = 0;
    std::int32_t shaderIndex = 0;
    std::int32_t detailShaderHandle = 0;
    std::uint8_t detailParam = 0;
    std::int32_t winterShaderHandle = 0;
    float uniforms[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::uint8_t hasUniforms = 0;
    std::uint32_t color = 0; // the tint, RGBA with red in the low byte
    // A person's model colour overrides (emission, PBR scale, metal, main,
    // two decorations); 0 keeps the model's own.
    std::uint32_t colorSlots[6] = {0, 0, 0, 0, 0, 0};
    std::uint8_t active = 0;
    std::intptr_t trafaretTexture = 0;
    engine::Vec3 scale{1.0f, 1.0f, 1.0f};
    std::int32_t lodStep = 0;
    std::uint8_t lodMode = 0;
    // Set to 1 when the level-of-detail step changes; the render layer
    // advances it while it rebuilds the surfaces.
    std::int8_t surfaceState = 0;
    // The animation pose of actives.
    std::int32_t frameA = 0;
    std::int32_t frameB = 0;
    std::uint32_t packedFrames = 0;
    float frameFraction = 0.0f;
    std::vector<RenderInstance*> instances;

    // Unbuilt, no model, step 0, scale 1, marks and offsets zero, no
    // instances. The visible byte is the object's own choice and stays.
    void Clear() {
        const std::uint8_t keepVisible = visible;
        *this = RenderEntity{};
        visible = keepVisible;
    }
};
