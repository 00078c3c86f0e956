/*
 * Builds small model files in memory, well-formed and deliberately malformed, and returns them as
 * named byte buffers. A builder fills an MdlModel, then writeMdl serialises it in file order:
 * header, skeleton, then each level with its surfaces. Counts come from the container sizes unless
 * an optional override is set; an override changes the number written but, apart from zero filler,
 * not the data behind it, which is how a malformed case announces more than it holds.
 */
#include "tools/render_fixtures/model_fixtures.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace render_fixtures {

namespace {

using image_fixtures::ByteWriter;

constexpr std::size_t kNameUnits = 64;
// Largest signed 32-bit value, written as a count in front of data that stays only a few elements
// long.
constexpr std::int32_t kHugeCount = 0x7fffffff;
constexpr std::size_t kBoneTableBytes = 68;

void f32(ByteWriter& out, float value) {
    out.le32(std::bit_cast<std::uint32_t>(value));
}

// The cast keeps the two's complement bits, so -1 is written as ff ff ff ff and negative counts
// and indices reach the file unchanged.
void i32(ByteWriter& out, std::int32_t value) {
    out.le32(static_cast<std::uint32_t>(value));
}

// Writes no length of its own; the extent has to follow from counts written earlier.
void floats(ByteWriter& out, const std::vector<float>& values) {
    for (float value : values)
        f32(out, value);
}

// 64 UTF-16 units, zero-padded; a name of 64 or more units has no zero unit.
void name(ByteWriter& out, const std::string& text) {
    // Goes through uint8_t so that a char above 127 is not sign-extended: 0xE9 becomes 0x00E9, not
    // 0xFFE9. The field takes 128 bytes whatever the length of the text.
    for (std::size_t i = 0; i < kNameUnits; ++i)
        out.le16(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

void bounds(ByteWriter& out, const std::array<float, 6>& box) {
    for (float value : box)
        f32(out, value);
}

// The trailing unused floats exist from version 5 on, so the size of a weight record depends on
// the version passed down from writeMdl.
void weights(ByteWriter& out, const MdlSurface& surface, int version) {
    for (const MdlWeight& weight : surface.weights) {
        i32(out, weight.bone);
        f32(out, weight.weight);
        for (float value : weight.offset)
            f32(out, value);
        if (version >= 5) {
            for (float value : weight.unused)
                f32(out, value);
        }
    }
}

// The counts come first and the arrays follow in a fixed order with no offsets or padding, so
// moving one write shifts everything after it.
void surface(ByteWriter& out, const MdlSurface& s, int version) {
    name(out, s.name);
    bounds(out, s.bounds);
    const std::int32_t vertices = s.VertexCount();
    i32(out, vertices);
    i32(out, s.indexCount.value_or(static_cast<std::int32_t>(s.indices.size())));
    i32(out, s.setCount.value_or(static_cast<std::int32_t>(s.texCoordSets.size())));
    i32(out, s.frames);
    i32(out, s.weightCount.value_or(static_cast<std::int32_t>(s.weights.size())));
    floats(out, s.positions);
    floats(out, s.normals);
    for (const std::vector<float>& set : s.texCoordSets)
        floats(out, set);
    // Follows the announced vertex count, not the stored positions. The cap keeps a count of
    // 0x7fffffff from producing about 8 GiB of zeros: it stops at 1,048,576 words, 4 MiB. A
    // negative count writes none.
    for (std::int32_t i = 0; i < vertices && i < (1 << 20); ++i)
        i32(out, 0); // per-vertex words
    for (std::int32_t index : s.indices)
        i32(out, index);
    // Only version 6 has the strip, and there even an empty one writes its count. Its indices take
    // 16 bits, unlike the 32-bit triangle list above.
    if (version == 6) {
        i32(out, s.stripCount.value_or(static_cast<std::int32_t>(s.strip.size())));
        for (std::uint16_t index : s.strip)
            out.le16(index);
    }
    // An unskinned surface writes nothing here, not even its per-vertex count bytes. A positive
    // override opens the block even when there are no weights.
    if (!s.weights.empty() || s.weightCount.value_or(0) > 0) {
        for (std::uint8_t count : s.weightCounts)
            out.u8(count);
        weights(out, s, version);
    }
}

// The three counts are written even for a model without a skeleton. The pose data depends on the
// pose count and the two blocks on the frame count, independently of each other.
void skeleton(ByteWriter& out, const MdlModel& model) {
    i32(out, model.skeletonFrames);
    i32(out, model.bones);
    const std::int32_t poseCount = model.poseCount.value_or(static_cast<std::int32_t>(model.poses.size()));
    i32(out, poseCount);
    if (poseCount > 0) {
        for (std::int32_t index : model.poseIndex)
            i32(out, index);
        for (const auto& pose : model.poses) {
            for (float value : pose)
                f32(out, value);
        }
        // A zero-filled table with one entry per bone. The clamp turns a negative bone count into
        // no bytes and limits the table to 65,536 bones, 4,456,448 bytes.
        out.zeros(kBoneTableBytes * static_cast<std::size_t>(std::clamp(model.bones, 0, 1 << 16)));
    }
    if (model.skeletonFrames > 0) {
        i32(out, static_cast<std::int32_t>(model.block1.size()));
        out.bytes(model.block1);
        i32(out, static_cast<std::int32_t>(model.block2.size()));
        out.bytes(model.block2);
    }
}

// Returns the three minima followed by the three maxima, or all zeros for no positions. A
// non-empty list must hold at least one whole x, y, z triple.
std::array<float, 6> boxOf(const std::vector<float>& positions) {
    std::array<float, 6> box{};
    if (positions.empty())
        return box;
    // Starts from the first vertex, since starting from zero would stretch the box to the origin
    // for a mesh that lies away from it.
    for (int axis = 0; axis < 3; ++axis) {
        box[axis] = box[axis + 3] = positions[axis];
    }
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        for (int axis = 0; axis < 3; ++axis) {
            box[axis] = std::min(box[axis], positions[i + axis]);
            box[axis + 3] = std::max(box[axis + 3], positions[i + axis]);
        }
    }
    return box;
}

MdlModel oneSurfaceModel(std::string magic, MdlSurface only) {
    MdlModel model;
    model.magic = std::move(magic);
    MdlLod lod;
    // Read before the next line moves the surface away.
    lod.bounds = only.bounds;
    lod.surfaces.push_back(std::move(only));
    model.lods.push_back(std::move(lod));
    return model;
}

// Vertices run row by row: (0,0), (1,0), (0,1), (1,1). Both triangles are counter-clockwise seen
// from +z and share the edge 1-2, so the same vertex order also works as a strip.
MdlSurface unitQuad() {
    MdlSurface quad;
    quad.name = "quad_surface";
    quad.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    quad.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    quad.texCoordSets = {{0, 1, 1, 1, 0, 0, 1, 0}};
    quad.indices = {0, 1, 2, 2, 1, 3};
    quad.bounds = boxOf(quad.positions);
    return quad;
}

// Changes the first surface of the first level of a copy, so one base model can serve many cases.
// The base must have that surface, and a lambda passed here cannot capture. Bounds are not
// recomputed.
MdlModel withSurfaceChange(const MdlModel& base, void (*change)(MdlSurface&)) {
    MdlModel copy = base;
    change(copy.lods[0].surfaces[0]);
    return copy;
}

} // namespace

// The override wins; otherwise the positions are divided among the frames, so 24 floats in 2
// frames give 24 / 3 / 2 = 4 vertices. Without frames the result is 0, which avoids dividing by
// zero.
std::int32_t MdlSurface::VertexCount() const {
    if (vertexCount)
        return *vertexCount;
    const std::size_t perFrame = frames > 0 ? positions.size() / 3 / static_cast<std::size_t>(frames) : 0;
    return static_cast<std::int32_t>(perFrame);
}

// Takes the fourth character as a digit, so "MDL5" gives 5; a magic of another length gives 0. The
// result selects the version-dependent parts of a surface.
std::int32_t MdlModel::Version() const {
    return magic.size() == 4 ? magic[3] - '0' : 0;
}

Bytes writeMdl(const MdlModel& model) {
    ByteWriter out;
    out.text(model.magic);
    i32(out, model.lodCount.value_or(static_cast<std::int32_t>(model.lods.size())));
    // One float per stored level, 100, 200 and so on, even when lodCount announces another number.
    for (std::size_t i = 0; i < model.lods.size(); ++i)
        f32(out, 100.0f * static_cast<float>(i + 1));
    skeleton(out, model);
    for (const MdlLod& lod : model.lods) {
        bounds(out, lod.bounds);
        i32(out, lod.surfaceCount.value_or(static_cast<std::int32_t>(lod.surfaces.size())));
        for (const MdlSurface& s : lod.surfaces)
            surface(out, s, model.Version());
    }
    return out.result();
}

// Uses four vertices per face, 24 in all, because a corner shared by three faces needs a different
// normal on each.
MdlSurface cubeSurface() {
    // The outward normal, then the face's right and up directions. The cross product of u and v
    // must equal n, or the face's winding turns inward.
    struct Face {
        std::array<float, 3> n, u, v;
    };
    static constexpr std::array<Face, 6> kFaces = {{
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    }};
    // Bottom-left, bottom-right, top-right, top-left, counter-clockwise seen
    // from outside.
    static constexpr std::array<std::array<float, 2>, 4> kCorners = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    // In the order of kCorners. The second coordinate runs downwards, so the bottom corners have
    // 1.
    static constexpr std::array<std::array<float, 2>, 4> kFileUv = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
    MdlSurface cube;
    cube.name = "cube_surface";
    cube.texCoordSets.resize(1);
    for (std::size_t f = 0; f < kFaces.size(); ++f) {
        const Face& face = kFaces[f];
        for (std::size_t c = 0; c < kCorners.size(); ++c) {
            for (int axis = 0; axis < 3; ++axis) {
                // For the first face and first corner: (1,0,0) - (0,0,-1) - (0,1,0) = (1,-1,1).
                cube.positions.push_back(face.n[axis] + kCorners[c][0] * face.u[axis] + kCorners[c][1] * face.v[axis]);
                cube.normals.push_back(face.n[axis]);
            }
            cube.texCoordSets[0].push_back(kFileUv[c][0]);
            cube.texCoordSets[0].push_back(kFileUv[c][1]);
        }
        // The last face starts at 20, so the highest index of the cube is 23.
        const auto base = static_cast<std::int32_t>(f * 4);
        for (std::int32_t corner : {0, 1, 2, 0, 2, 3})
            cube.indices.push_back(base + corner);
    }
    cube.bounds = {-1, -1, -1, 1, 1, 1};
    return cube;
}

// A version other than 4 gives an "MDL5" model.
MdlModel cubeModel(int version) {
    return oneSurfaceModel(version == 4 ? "MDL4" : "MDL5", cubeSurface());
}

MdlModel stripQuadModel() {
    MdlSurface quad = unitQuad();
    // Unrolls to the triangles 0,1,2 and 2,1,3, the same two as in the index list, which is
    // written as well.
    quad.strip = {0, 1, 2, 3};
    return oneSurfaceModel("MDL6", quad);
}

MdlModel twoFrameQuadModel() {
    MdlSurface quad = unitQuad();
    quad.frames = 2;
    // A copy, because the loop appends to quad.positions while reading the first frame. The second
    // frame follows the whole first one and lies 1 higher in z.
    const std::vector<float> first = quad.positions;
    for (std::size_t i = 0; i < first.size(); i += 3) {
        quad.positions.insert(quad.positions.end(), {first[i], first[i + 1], first[i + 2] + 1.0f});
    }
    quad.normals.insert(quad.normals.end(), quad.normals.begin(), quad.normals.end());
    return oneSurfaceModel("MDL5", quad);
}

MdlModel skinnedStripModel() {
    MdlSurface strip;
    strip.name = "skinned_surface";
    // Two rows of three: x = 0, 1, 2 at y = 0 then y = 1.
    for (float y : {0.0f, 1.0f}) {
        for (float x : {0.0f, 1.0f, 2.0f}) {
            strip.positions.insert(strip.positions.end(), {x, y, 0.0f});
            strip.normals.insert(strip.normals.end(), {0.0f, 0.0f, 1.0f});
        }
    }
    strip.texCoordSets = {{0, 1, 0.5f, 1, 1, 1, 0, 0, 0.5f, 0, 1, 0}};
    strip.indices = {0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5};
    // Weights per vertex, in vertex order; they must add up to the 8 entries pushed below.
    strip.weightCounts = {1, 2, 1, 1, 2, 1};
    // Offsets are relative to each bone in frame 0. The vertex at x = 1 is +1 from bone 0 and -1
    // from bone 1 at x = 2, so 0.5 * (0 + 1) + 0.5 * (2 - 1) gives back 1.
    for (int row = 0; row < 2; ++row) {
        const float y = static_cast<float>(row);
        strip.weights.push_back({0, 1.0f, {0, y, 0}, {7, 8, 9}});
        strip.weights.push_back({0, 0.5f, {1, y, 0}, {7, 8, 9}});
        strip.weights.push_back({1, 0.5f, {-1, y, 0}, {7, 8, 9}});
        strip.weights.push_back({1, 1.0f, {0, y, 0}, {7, 8, 9}});
    }
    strip.bounds = boxOf(strip.positions);
    MdlModel model = oneSurfaceModel("MDL5", strip);
    model.skeletonFrames = 2;
    model.bones = 2;
    // One entry per bone per frame, frame by frame: frame 1, bone 1 is entry 1 * 2 + 1 = 3.
    model.poseIndex = {0, 1, 2, 3};
    // Frame 0: bone 0 at the origin, bone 1 at x = 2; frame 1: bone 1 turned
    // a quarter about z.
    const float half = std::sqrt(0.5f);
    // Each pose begins with a position and a quaternion with w last; 0, 0, 0, 1 is no rotation,
    // and half in z and w is 90 degrees.
    model.poses = {{0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
                   {2, 0, 0, 0, 0, 0, 1, 0, 0, 0},
                   {0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
                   {2, 0, 0, 0, 0, half, half, 0, 0, 0}};
    model.block1 = {1, 2, 3};
    model.block2 = {4};
    return model;
}

// Rounds the vertex count up to a full square: 1000 gives a side of 32 and 1024 vertices. The
// minimum side of 2 leaves at least one cell and keeps side - 1 from being zero in the texture
// scale.
MdlModel gridModel(int vertices, int lods) {
    const int side = std::max(2, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(vertices)))));
    MdlSurface grid;
    grid.name = "grid_surface";
    grid.texCoordSets.resize(1);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            grid.positions.insert(grid.positions.end(), {fx, fy, std::sin(fx * 0.3f) * std::cos(fy * 0.2f)});
            grid.normals.insert(grid.normals.end(), {0, 0, 1});
            const float scale = 1.0f / static_cast<float>(side - 1);
            grid.texCoordSets[0].insert(grid.texCoordSets[0].end(), {fx * scale, 1.0f - fy * scale});
        }
    }
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const std::int32_t a = y * side + x;
            grid.indices.insert(grid.indices.end(), {a, a + 1, a + side, a + side, a + 1, a + side + 1});
        }
    }
    grid.bounds = boxOf(grid.positions);
    MdlModel model = oneSurfaceModel("MDL5", grid);
    // Starts at 1 because the model already has its first level; the others are identical copies,
    // with no reduction in detail.
    for (int i = 1; i < lods; ++i)
        model.lods.push_back(model.lods[0]);
    return model;
}

// A length beyond the end gives the whole file.
Bytes truncatedCopy(const Bytes& file, std::size_t length) {
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(length, file.size())));
}

// Each model case but the three-byte one starts from a builder's output and breaks one property,
// so the name says what is wrong with it.
std::vector<std::pair<std::string, Bytes>> malformedModels() {
    std::vector<std::pair<std::string, Bytes>> cases;
    MdlModel mdl2 = cubeModel(5);
    mdl2.magic = "MDL2";
    cases.emplace_back("mdl2", writeMdl(mdl2));
    cases.emplace_back("three_bytes", Bytes{'M', 'D', 'L'});
    const MdlModel cube = cubeModel(5);
    // The cube has 24 vertices, so 24 is the first index out of range.
    cases.emplace_back("index_equal_to_vertex_count",
                       writeMdl(withSurfaceChange(cube, [](MdlSurface& s) { s.indices[5] = 24; })));
    cases.emplace_back("negative_index", writeMdl(withSurfaceChange(cube, [](MdlSurface& s) { s.indices[0] = -1; })));
    // The low 16 bits of 65539 are 3, a valid vertex, so the fault shows only if the index is
    // checked before being narrowed.
    cases.emplace_back("index_above_16_bits",
                       writeMdl(withSurfaceChange(cube, [](MdlSurface& s) { s.indices[1] = 65536 + 3; })));
    const MdlModel skinned = skinnedStripModel();
    MdlModel badPose = skinned;
    badPose.poseIndex[3] = 4;
    cases.emplace_back("pose_index_not_below_pose_count", writeMdl(badPose));
    cases.emplace_back("bone_not_below_bone_count",
                       writeMdl(withSurfaceChange(skinned, [](MdlSurface& s) { s.weights[7].bone = 2; })));
    // The counts now add up to 7 while 8 weights are announced and written.
    cases.emplace_back("weight_counts_short_of_w",
                       writeMdl(withSurfaceChange(skinned, [](MdlSurface& s) { s.weightCounts[5] = 0; })));
    // Vertices and indices, but not one frame of positions for them.
    cases.emplace_back("vertices_without_frames", writeMdl(withSurfaceChange(cube, [](MdlSurface& s) {
                           // Must come first: it pins the count at 24, which would be derived as 0
                           // once the frames and positions are gone.
                           s.vertexCount = s.VertexCount();
                           s.frames = 0;
                           s.positions.clear();
                           s.normals.clear();
                       })));
    cases.emplace_back("huge_vertex_count",
                       writeMdl(withSurfaceChange(cube, [](MdlSurface& s) { s.vertexCount = kHugeCount; })));
    cases.emplace_back("vertex_times_frames_overflows_32_bits", writeMdl(withSurfaceChange(cube, [](MdlSurface& s) {
                           // 65536 * 65537 is 4,295,032,832, which wraps to 65536 in 32 bits.
                           s.vertexCount = 65536;
                           s.frames = 65537;
                       })));
    cases.emplace_back("huge_index_count",
                       writeMdl(withSurfaceChange(cube, [](MdlSurface& s) { s.indexCount = kHugeCount; })));
    cases.emplace_back("huge_weight_count",
                       writeMdl(withSurfaceChange(skinned, [](MdlSurface& s) { s.weightCount = kHugeCount; })));
    MdlModel hugeSkeleton = skinned;
    // Frames times bones is 2^32, which wraps to 0 in 32 bits, while only four pose indices are
    // stored.
    hugeSkeleton.skeletonFrames = 65536;
    hugeSkeleton.bones = 65536;
    cases.emplace_back("huge_skeleton", writeMdl(hugeSkeleton));
    MdlModel hugePoses = skinned;
    hugePoses.poseCount = kHugeCount;
    cases.emplace_back("huge_pose_count", writeMdl(hugePoses));
    MdlModel hugeSurfaces = cube;
    hugeSurfaces.lods[0].surfaceCount = kHugeCount;
    cases.emplace_back("huge_surface_count", writeMdl(hugeSurfaces));
    MdlModel hugeLods = cube;
    hugeLods.lodCount = kHugeCount;
    cases.emplace_back("huge_lod_count", writeMdl(hugeLods));
    MdlModel hugeStrip = stripQuadModel();
    hugeStrip.lods[0].surfaces[0].stripCount = kHugeCount;
    cases.emplace_back("huge_strip_count", writeMdl(hugeStrip));
    return cases;
}

std::vector<std::pair<std::string, Bytes>> sampleModels() {
    MdlModel noLevels;
    // A negative level count with no level behind it; it is listed with the samples, not with the
    // malformed models.
    noLevels.lodCount = -3;
    return {
        {"cube_v4", writeMdl(cubeModel(4))},
        {"cube_v5", writeMdl(cubeModel(5))},
        {"strip_quad_v6", writeMdl(stripQuadModel())},
        {"two_frame_quad", writeMdl(twoFrameQuadModel())},
        {"skinned_strip", writeMdl(skinnedStripModel())},
        {"lod_count_minus_3", writeMdl(noLevels)},
    };
}

} // namespace render_fixtures
