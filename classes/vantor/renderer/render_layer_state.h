#pragma once

#include "engine/renderer/render_state.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Whether the render layer last switched multisampling on or off; unknown
// until the first switch. Every place of the layer that switches it records
// the switch here, so that an unchanged request makes no GL call.
enum class MultisampleSwitch : std::uint8_t { Unknown = 0, On = 1, Off = 2 };

// The render layer's own state: the viewport it projects onto, the near
// plane of its projections, and the GL switches and state blocks it shares
// between its parts. One record for the process; main thread only.
struct RenderLayerState {
    // The near-plane distance until the scene set-up takes the render view's.
    static constexpr float kDefaultNearPlane = 10.0f;
    static constexpr std::size_t kStateBlockCount = 3;

    std::int32_t viewportWidth = 0;  // pixels, stored at renderer start-up
    std::int32_t viewportHeight = 0; // pixels
    float nearPlane = kDefaultNearPlane;

    MultisampleSwitch multisample = MultisampleSwitch::Unknown;

    // The shared render-state blocks, created at their first set-up; the
    // layer holds one reference to each.
    std::array<engine::RenderState::StateBlock*, kStateBlockCount> stateBlocks{};
};

RenderLayerState& GetRenderLayerState();
// Releases what the record holds and puts every field back to its start.
void ResetRenderLayerState();
