#pragma once

#include "tools/image_fixtures/image_fixtures.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Model files (".mdl", versions 4 to 6) made in memory, field by field,
// little-endian, for tests, fuzzing seeds and benchmarks. A description
// states the arrays it writes; a count left unset is the arrays' own, a count
// set is written as it stands (to forge one that the arrays do not match).

namespace render_fixtures {

using Bytes = image_fixtures::Bytes;

struct MdlWeight {
    std::int32_t bone = 0;
    float weight = 0.0f;
    std::array<float, 3> offset{};
    std::array<float, 3> unused{}; // written from version 5 on
};

struct MdlSurface {
    std::string name;
    std::array<float, 6> bounds{}; // minimum xyz, maximum xyz
    std::int32_t frames = 1;
    std::vector<float> positions; // V x frames xyz
    std::vector<float> normals;   // V x frames xyz
    // Texture-coordinate sets, each V (u, v) as the file stores them.
    std::vector<std::vector<float>> texCoordSets;
    std::vector<std::int32_t> indices;
    std::vector<std::uint16_t> strip; // version 6
    std::vector<std::uint8_t> weightCounts;
    std::vector<MdlWeight> weights;
    // Forged counts; unset writes the arrays' own.
    std::optional<std::int32_t> vertexCount;
    std::optional<std::int32_t> indexCount;
    std::optional<std::int32_t> weightCount;
    std::optional<std::int32_t> setCount;
    std::optional<std::int32_t> stripCount;

    std::int32_t VertexCount() const;
};

struct MdlLod {
    std::array<float, 6> bounds{};
    std::vector<MdlSurface> surfaces;
    std::optional<std::int32_t> surfaceCount;
};

struct MdlModel {
    std::string magic = "MDL5";
    std::vector<MdlLod> lods;
    std::optional<std::int32_t> lodCount;
    std::int32_t skeletonFrames = 0;
    std::int32_t bones = 0;
    std::vector<std::int32_t> poseIndex;      // skeletonFrames x bones
    std::vector<std::array<float, 10>> poses; // position, rotation, unused
    std::optional<std::int32_t> poseCount;
    Bytes block1; // skipped by the reader; written when skeletonFrames > 0
    Bytes block2;

    std::int32_t Version() const;
};

Bytes writeMdl(const MdlModel& model);

// A cube of edge 2 around the origin, each face its own four vertices (24
// vertices, 12 triangles), outward normals, one texture set with v = 0 at
// the face's top edge, surface "cube_surface"; version 4 or 5.
MdlSurface cubeSurface();
MdlModel cubeModel(int version);
// Version 6: the unit quad in z = 0 as the strip 0, 1, 2, 3 with its
// triangles 0 1 2 and 2 1 3.
MdlModel stripQuadModel();
// The unit quad with two vertex-animation frames (the second lifted by 1
// in z).
MdlModel twoFrameQuadModel();
// A strip of four vertices along x skinned to two bones (each vertex one or
// two weights), skeleton of two frames of two bones.
MdlModel skinnedStripModel();
// A grid surface of about `vertices` vertices in `lods` levels (each level
// the same grid), for the benchmarks.
MdlModel gridModel(int vertices, int lods);

// The file cut after `length` bytes.
Bytes truncatedCopy(const Bytes& file, std::size_t length);

// Named malformed files: "MDL2", a file of 3 bytes, LOD count -3, bad
// indices, bad pose index, bad bone, weight counts not summing to W, vertices
// without a frame, and huge counts of V x F, I, W, S x B and surfaces. Each
// names the case.
std::vector<std::pair<std::string, Bytes>> malformedModels();
// The well-formed files above by name (fuzzing seeds, the sample data).
std::vector<std::pair<std::string, Bytes>> sampleModels();

} // namespace render_fixtures
