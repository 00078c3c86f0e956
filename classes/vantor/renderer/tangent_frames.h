#pragma once

#include <cstdint>
#include <span>

// Per-vertex tangent frames for normal mapping: per triangle the tangent and
// bitangent from its edges and texture-coordinate deltas, summed per vertex;
// the tangent made orthogonal to the vertex normal (Gram-Schmidt) and unit;
// the bitangent normal x tangent, turned round when the summed bitangent
// points the other way (mirrored texture mapping).

// Floats per tangent record: tangent xyz, bitangent xyz.
constexpr std::size_t kTangentRecordFloats = 6;

// What r_GenerateTangents reads and writes. Positions and normals are xyz per
// vertex, texture coordinates (u, 1 - v) per vertex as the model keeps them;
// tangents receive vertexCount records. Triangles with a corner at or above
// vertexCount are left out.
struct TangentJob {
    std::span<float> tangents;
    std::span<const float> normals;
    std::span<const float> positions;
    std::span<const float> texCoords;
    std::int32_t vertexCount = 0;
    std::span<const std::uint16_t> indices;
};

// Fills the tangent records of every vertex a triangle uses. A vertex whose
// texture coordinates give no direction gets some unit tangent orthogonal to
// its normal; a vertex no triangle uses is left as it was.
void r_GenerateTangents(const TangentJob& job);
