#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Smooth vertex normals of a triangle list. Corners that lie at the same
// place (same weld key) share their normal, unless the faces meeting there
// differ by more than the smoothing angle; faces of less than half the area
// of the largest one taken at a place are left out. The first computation
// can record which faces make up each vertex normal (the adjacency list), so
// that a skinned surface redoes only the sums on its deformed positions.

// Ends each adjacency record: vertex, triangles..., kAdjacencyEnd. Indices
// are 32-bit, so a surface may hold any number of triangles.
constexpr std::uint32_t kAdjacencyEnd = 0xFFFFFFFFu;
// A sum shorter than this is kept as it is instead of being normalised.
constexpr float kMinNormalLength = 2e-37f;
// The smoothing angle unless a surface gives its own, in degrees.
constexpr float kDefaultSmoothAngle = 60.0f;

// The weld key of a position (xyz) for a weld scale: per coordinate twice the
// truncated |scale x c|, plus 1 when c is negative (negative zero is not),
// saturated so that it fits int32 with its sign bit, NaN taken as 0;
// x + y << 21 + z << 42, wrapping.
std::uint64_t WeldKey(const float* position, float weldScale);

// Positions and normals are xyz per vertex. Triangles with a corner outside
// the positions are left out. `normalsOut` may be empty (only the adjacency
// list is made). A non-empty `adjacencyIn` takes the fast path: each record's
// triangles summed again, no grouping, no angle or area rules. An empty but
// given `adjacencyIn` changes no normal. `adjacencyOut`, when given, is
// rebuilt by the full path.
void CalculateSmoothNormals(std::span<const std::uint16_t> indices, float weldScale, float angleDegrees,
                            std::span<const float> positions, std::span<float> normalsOut,
                            std::vector<std::uint32_t>* adjacencyOut, const std::vector<std::uint32_t>* adjacencyIn);

// Face sums: every vertex normal the normalised sum of the unit normals of
// its triangles (the "IsolateNormal" load option).
void CalculateFaceSumNormals(std::span<const std::uint16_t> indices, std::span<const float> positions,
                             std::span<float> normalsOut);
