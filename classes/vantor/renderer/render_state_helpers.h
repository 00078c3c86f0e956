#pragma once

#include "engine/renderer/render_state.h"

#include <cstddef>
#include <cstdint>

// GL state the render layer's parts share: the multisampling switch, the
// three render-state blocks the scene back-end chooses from, and the
// texture-coordinate attribute. Main thread only.

// Multisampling goes on when it is wanted and the client, once it exists,
// runs with at least 2 samples; otherwise off. GL is told only when the
// layer's recorded switch differs.
void gl_SetMultisample(bool wanted);

// Which of the shared render-state blocks.
enum class SharedStateBlock : std::size_t {
    CulledBlended = 0, // back faces culled, depth test and write, blending (one, zero)
    Culled = 1,        // the same with blending off
    TwoSided = 2,      // no culling, depth test and write, blending off
};

// Creates the blocks at the first call and sets them to their states at
// every call (once a scene).
void r_InitStateBlocks();
// Null before r_InitStateBlocks.
engine::RenderState::StateBlock* r_GetStateBlock(SharedStateBlock block);

// Points the texture-coordinate attribute at two floats a vertex, tightly
// packed: in the buffer object `bufferName` from offset 0, or, with no buffer
// (0), in the client array.
void r_SetTexCoordPointer(const void* clientArray, std::uint32_t bufferName);

// A buffer object (an index buffer when `indices`) holding `bytes` of `data`
// that stays as it is, or 0 when GL could not make one or no context is
// loaded. Bound to nothing afterwards.
std::uint32_t gl_CreateStaticBuffer(bool indices, const void* data, std::size_t bytes);
// Deletes a buffer object from gl_CreateStaticBuffer; without a context,
// nothing.
void gl_DeleteBuffer(std::uint32_t buffer);
