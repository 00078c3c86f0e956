#pragma once

#include "classes/vantor/renderer/shader_scripts.h"
#include "engine/core/mat4.h"

#include <cstddef>
#include <cstdint>

// The time-dependent parts of a shader stage: waves, texture-coordinate
// modifiers, animated textures, and the stage colour. The drawing reads the
// current view's clock; the "At" forms take the time so that they can be
// checked alone. Results go to the render layer's stage state.

// Surface flags the stage colour reads.
namespace surface_flag {
constexpr std::uint32_t kStaticPose = 0x1;
constexpr std::uint32_t kVertexFrames = 0x2;
constexpr std::uint32_t kSkeletalPose = 0x4;
constexpr std::uint32_t kColourOverride = 0x8;
constexpr std::uint32_t kParticleFadeAlpha = 0x10;
constexpr std::uint32_t kParticleFadeRgb = 0x20;
constexpr std::uint32_t kObjectParameters = 0x80;
constexpr std::uint32_t kObjectColours = 0x100;
constexpr std::uint32_t kEmissionColour = 0x200;
constexpr std::uint32_t kPbrColour = 0x400;
} // namespace surface_flag

float EvalWaveAt(const WaveForm& wave, float seconds);
float r_EvalWave(const WaveForm& wave);

// Multiplies the stage's modifiers onto `transform`, last first, so that the
// first listed acts first on the coordinates; `identity` is cleared by each.
void ApplyTexModsAt(const ShaderStage& stage, float seconds, engine::Mat4& transform, bool& identity);
// The same on the layer's texture transform at the view's time.
void r_ApplyTexMods(const ShaderStage& stage);
// Back to identity, at the start of every surface.
void r_ResetTextureTransform();

// The texture an animated stage shows: floor(rate x seconds) modulo the
// frames that were loaded (0 when none were).
std::size_t StageFrameIndexAt(const ShaderStage& stage, float seconds);

// The stage colour in 0..1 and whether it stays the default (opaque white,
// which particles and models alike draw with).
struct StageColour {
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool isDefault = true;
};
StageColour StageColourAt(std::uint32_t surfaceFlags, std::uint32_t colourOverride, const ShaderStage* stage,
                          float seconds);
// Loads the stage's colour defaults (emission, PBR, four object colours)
// into the layer and sets the layer's stage colour.
void r_StageColour(std::uint32_t surfaceFlags, std::uint32_t colourOverride, const ShaderStage* stage);

// An RGBA word (red in the low byte) as four floats in 0..1.
void UnpackColour(std::uint32_t rgba, float out[4]);
