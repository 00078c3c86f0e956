#pragma once

#include "classes/vantor/renderer/render_view.h"
#include "engine/core/mat4.h"
#include "engine/renderer/render_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Whether the render layer last switched multisampling on or off; unknown
// until the first switch. Every place of the layer that switches it records
// the switch here, so that an unchanged request makes no GL call.
enum class MultisampleSwitch : std::uint8_t { Unknown = 0, On = 1, Off = 2 };

// The render layer's own state: the view being drawn, whether the layer has
// started, the colours and texture matrix of the stage being drawn, the
// viewport it projects onto, the near plane of its projections, and the GL
// switches and state blocks it shares between its parts. One record for the
// process; main thread only.
struct RenderLayerState {
    // The near-plane distance until the scene set-up takes the render view's.
    static constexpr float kDefaultNearPlane = 10.0f;
    static constexpr std::size_t kStateBlockCount = 3;

    // The back-end's copy of the view being drawn.
    RenderView currentView;
    // Set by r_Init; until then the layer's lookups hand out nothing.
    bool ready = false;

    // The stage being drawn: its colours and PBR values (from the stage or
    // the drawn object's overrides), its RGBA colour, its texture matrix and
    // the next texture unit its textures bind to.
    float emissionColour[4] = {};
    float pbrValues[4] = {};
    float metalColour[4] = {};
    float mainColour[4] = {};
    float decoColour[4] = {};
    float deco2Colour[4] = {};
    float stageColour[4] = {};
    bool stageColourIsWhite = true;
    engine::Mat4 textureMatrix;
    bool textureMatrixIsIdentity = true;
    std::int32_t nextTextureUnit = 0;

    // The GL view's visible size in whole pixels, stored by r_Init; the
    // perspective, the client's start and the label placement read it.
    std::int32_t viewportWidth = 0;
    std::int32_t viewportHeight = 0;
    float nearPlane = kDefaultNearPlane;

    MultisampleSwitch multisample = MultisampleSwitch::Unknown;

    // The shared render-state blocks, created at their first set-up; the
    // layer holds one reference to each.
    std::array<engine::RenderState::StateBlock*, kStateBlockCount> stateBlocks{};
};

RenderLayerState& GetRenderLayerState();
// Releases what the record holds and puts every field back to its start.
void ResetRenderLayerState();

// --- start-up ---

// The particle-script layer's entry points r_Init calls: parse the particle
// bundle's text, then build the shared particle buffers. Unset entries are
// skipped, so the layer starts before particles exist.
struct ParticleScriptHooks {
    std::function<void(const std::string& text)> readScript; // ps_ReadScript
    std::function<void()> init;                              // ps_Init
};
void r_SetParticleScriptHooks(ParticleScriptHooks hooks);

// The clock of the upload measurement, in microseconds; unset means the
// monotonic clock. Tests inject one.
void r_SetUploadMeasureClock(std::function<std::int64_t()> clockMicroseconds);

// Bytes per second for the 8 MiB the measurement uploads in `elapsed`
// microseconds; an elapsed time under 1 us counts as 1 us.
double UploadRateForElapsed(std::int64_t elapsedMicroseconds);

// Main thread, GL context current, once from the main scene's set-up: stores
// the visible size, reads "shaders/shaders.all" and "shaders/particle.all"
// (a missing or empty bundle leaves its table empty), builds the particle
// buffers, measures the upload rate and marks the layer ready. Always true.
bool r_Init();

// The layer's end, once the client has gone: every model, particle system
// and texture is freed, the shaders forget their textures first, then the
// particle scripts and their shared buffers, the shader table and the shared
// state blocks go, in that order. Main thread, GL context current. The
// layer is not ready afterwards.
void r_ReleaseAll();

// The visible size r_Init stored; 0 before it ran.
std::int32_t r_GetViewWidth();
std::int32_t r_GetViewHeight();
