#pragma once

#include "engine/core/vec.h"

#include <cstddef>
#include <cstdint>

// The vertex and blend types that render commands, the batcher, texture
// atlases and quad-based nodes share. Their layouts are what GL reads from the
// vertex buffers, so the sizes and offsets below are fixed.
namespace engine {

// A colour as GL reads it with normalisation: 0 to 255 per channel.
struct Color4B {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
};

struct Tex2F {
    float u = 0.0f;
    float v = 0.0f;
};

// One vertex of the batcher: attribute 0 the position, 1 the colour, 2 the
// texture coordinates.
struct TexturedVertex {
    Vec3 position;
    Color4B color;
    Tex2F texCoord;
};

inline constexpr std::size_t kTexturedVertexBytes = 24;
inline constexpr std::size_t kTexturedVertexColorOffset = 12;
inline constexpr std::size_t kTexturedVertexTexCoordOffset = 16;
static_assert(sizeof(TexturedVertex) == kTexturedVertexBytes);
static_assert(offsetof(TexturedVertex, color) == kTexturedVertexColorOffset);
static_assert(offsetof(TexturedVertex, texCoord) == kTexturedVertexTexCoordOffset);

// Four corners drawn as the triangles (0, 1, 2) and (3, 2, 1).
struct TexturedQuad {
    TexturedVertex vertices[4];
};
static_assert(sizeof(TexturedQuad) == 4 * kTexturedVertexBytes);

// Source and destination GL blend factors; (GL_ONE, GL_ZERO) means blending
// is off throughout the engine.
struct BlendFunc {
    // GL_ONE and GL_ZERO, spelled out so that this header needs no GL header.
    static constexpr std::uint32_t kOne = 1;
    static constexpr std::uint32_t kZero = 0;

    std::uint32_t src = kOne;
    std::uint32_t dst = kZero;

    bool operator==(const BlendFunc& other) const = default;
};

} // namespace engine
