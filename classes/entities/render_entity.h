#pragma once

#include "engine/core/mat4.h"
#include "engine/core/vec.h"

#include <cstdint>
#include <vector>

class Object;
namespace engine {
class Texture2D;
}

// The render record every world object embeds. The objects fill it; the
// render layer, which stands above them, reads it when it draws.

// Where an instance stands in the hidden-object test.
namespace occlusion_state {
constexpr std::uint8_t kIdle = 0;
constexpr std::uint8_t kPending = 1; // a query was begun and waits for its read
constexpr std::uint8_t kExempt = 2;  // never tested, always drawn
} // namespace occlusion_state

// One surface's query of an instance: a 1-based index into the query pool
// (0 none) and whether the last answer saw it.
struct OcclusionQuerySlot {
    std::int32_t queryIndex = 0;
    std::uint8_t visible = 0;
};

// One drawn copy of an entity.
struct RenderInstance {
    engine::Mat4 transform;    // the object's world transform
    engine::Mat4 occlusionBox; // the owner's box, drawn for the hidden-object query
    std::vector<OcclusionQuerySlot> querySlots;
    // Positive: visible for that many frames; negative: hidden. Starts
    // visible, so an instance nobody tests (no owner) is drawn.
    std::int8_t visibilityCounter = 127;
    std::uint8_t queryDelay = 0; // frames to wait before the next query
    std::uint8_t occlusionState = occlusion_state::kIdle;
    std::int32_t queryIndex = 0; // the box query, 1-based, 0 none
    std::int32_t lastFrame = 0;  // the director's frame counter at the last update
    Object* owner = nullptr;
    // Colour overrides, RGBA with red in the low byte; 0 keeps the shader's.
    std::uint32_t emissionColour = 0;
    std::uint32_t pbrColour = 0;
    std::uint32_t objectColours[4] = {0, 0, 0, 0};
    std::uint32_t mainColour = 0;

    // Both matrices identity, no query slots, no owner, every value at its
    // start.
    void Init() { *this = RenderInstance{}; }
};

// A live particle system as its effect holds it: the system's serial
// (0 none) and the flush generation it was started under. The render layer
// checks both before it touches the system, so a handle kept past a flush
// of every system, or past its own system's end, reaches nothing.
struct ParticleSystemHandle {
    std::uint64_t serial = 0;
    std::uint32_t generation = 0;

    bool IsNone() const { return serial == 0; }
    friend bool operator==(const ParticleSystemHandle&, const ParticleSystemHandle&) = default;
};

struct RenderEntity {
    static constexpr std::uint8_t kLodModeFixed = 2;

    std::uint8_t built = 0;
    std::uint8_t visible = 1;
    std::uint8_t beyondFar = 0;
    std::uint8_t nearMark = 0;
    // The shadow pass's alpha cut-out in percent: 0 none, 1 the default
    // threshold, n >= 2 the threshold n / 100.
    std::int32_t shadowDiscard = 0;
    std::int32_t modelHandle = 0;
    // Replaces the shader of every surface when not 0.
    std::int32_t shaderHandle = 0;
    // 1-based index of that shader in the shader resource list, 0 none.
    std::int32_t shaderIndex = 0;
    std::int32_t detailShaderHandle = 0;
    std::uint8_t detailParam = 0; // the detail texture's coordinate scale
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
    // The second animation layer, over the first with this weight (which
    // takes the rest); 0 when there is none.
    float blendWeight = 0.0f;
    std::int32_t blendFrameA = 0;
    std::int32_t blendFrameB = 0;
    float blendFraction = 0.0f;
    std::vector<RenderInstance*> instances;

    // The particle system drawn instead of the model when `particle` is set;
    // the model handle stays a handle.
    std::uint8_t particle = 0;
    ParticleSystemHandle particleSystem;
    std::uint8_t skinned = 0;
    std::uint8_t fog = 0;
    std::uint8_t featureFlag = 0; // bit 6 of the surface program's feature key
    // Only the upper 16 bits are used: they are added to the surface flags.
    std::uint32_t flags = 0;
    engine::Texture2D* blendTexture = nullptr;
    engine::Texture2D* detailTexture = nullptr;
    // Changes whenever the skinned pose changes.
    std::int32_t poseKey = 0;

    // The entity's own instance: the first of its list, null when empty.
    RenderInstance* OwnInstance() const { return instances.empty() ? nullptr : instances.front(); }

    static void ClearShaderOverrides(RenderInstance& instance) {
        instance.emissionColour = 0;
        instance.pbrColour = 0;
        for (std::uint32_t& colour : instance.objectColours)
            colour = 0;
        instance.mainColour = 0;
    }

    // Unbuilt, no model, step 0, scale 1, marks and offsets zero, no
    // instances; the own instance loses its colour overrides. The visible
    // byte is the object's own choice and stays.
    void Clear() {
        if (RenderInstance* own = OwnInstance())
            ClearShaderOverrides(*own);
        const std::uint8_t keepVisible = visible;
        *this = RenderEntity{};
        visible = keepVisible;
    }
};
