#include "classes/vantor/renderer/skinning.h"

#include "classes/common/runtime_assert.h"
#include "classes/vantor/renderer/render_math.h"
#include "classes/vantor/renderer/smooth_normals.h"
#include "classes/vantor/renderer/tangent_frames.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <span>

namespace {

// Below this distance from 1 of the quaternions' dot product the slerp
// weights are taken linearly, sin(theta) being too small to divide by.
constexpr float kSlerpLinearThreshold = 0.001f;
constexpr float kSkinWeldScale = 1000.0f;
constexpr std::size_t kXyz = 3;

PoseList& poseList() {
    static PoseList list;
    return list;
}

// The skinning outputs of the surface being drawn: shared arrays of
// kSkinScratchVertices, and arrays of its own for a larger surface (or one
// whose result goes into the cache), kept until the next skinned surface.
struct SkinScratch {
    std::vector<float> positions = std::vector<float>(kSkinScratchVertices * kXyz);
    std::vector<float> normals = std::vector<float>(kSkinScratchVertices * kXyz);
    std::vector<float> tangents = std::vector<float>(kSkinScratchVertices * kTangentRecordFloats, 0.0f);
    std::vector<float> ownPositions;
    std::vector<float> ownNormals;
    std::vector<float> ownTangents;

    void FreeOwn() {
        ownPositions = {};
        ownNormals = {};
        ownTangents = {};
    }
};

SkinScratch& scratch() {
    static SkinScratch arrays;
    return arrays;
}

struct SkinOutputs {
    float* positions = nullptr;
    float* normals = nullptr;
    float* tangents = nullptr;
};

SkinOutputs sharedOutputs(SkinScratch& arrays) {
    return {arrays.positions.data(), arrays.normals.data(), arrays.tangents.data()};
}

SkinOutputs ownOutputs(SkinScratch& arrays, std::int32_t vertices) {
    const std::size_t count = static_cast<std::size_t>(vertices);
    try {
        arrays.ownPositions.assign(count * kXyz, 0.0f);
        arrays.ownNormals.assign(count * kXyz, 0.0f);
        arrays.ownTangents.assign(count * kTangentRecordFloats, 0.0f);
    } catch (const std::bad_alloc&) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "r_SkinModel");
    }
    return {arrays.ownPositions.data(), arrays.ownNormals.data(), arrays.ownTangents.data()};
}

float clamp01(float value) {
    // NaN goes to 0 as a value below the range would.
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// A bone pose of one skeleton row, or the rest pose when the file's index
// does not name one (the reader checks them; this keeps a forged record from
// reading past the poses).
const BonePose& poseAt(const ModelSkeleton& skeleton, std::int64_t row, std::int32_t bone) {
    static const BonePose rest{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {}};
    const std::int64_t slot = row + bone;
    if (slot < 0 || slot >= static_cast<std::int64_t>(skeleton.poseIndex.size()))
        return rest;
    const std::int32_t index = skeleton.poseIndex[static_cast<std::size_t>(slot)];
    if (index < 0 || index >= static_cast<std::int32_t>(skeleton.poses.size()))
        return rest;
    return skeleton.poses[static_cast<std::size_t>(index)];
}

engine::Mat4 matrixOf(const BonePose& pose) {
    engine::Mat4 matrix;
    QuatToRotationMatrix(engine::Quaternion(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]),
                         matrix);
    matrix.m[12] = pose.position[0];
    matrix.m[13] = pose.position[1];
    matrix.m[14] = pose.position[2];
    return matrix;
}

// The first row of a frame, or row 0 for a frame the skeleton lacks.
std::int64_t frameRow(const ModelSkeleton& skeleton, std::int32_t frame) {
    if (frame < 0 || frame >= skeleton.frameCount)
        return 0;
    return static_cast<std::int64_t>(frame) * skeleton.boneCount;
}

std::int32_t framesOfFirstSurface(const ModelRecord& model, std::int32_t level) {
    if (level < 0 || level >= static_cast<std::int32_t>(model.lods.size()))
        return 0;
    const ModelLod& lod = model.lods[static_cast<std::size_t>(level)];
    return lod.surfaces.empty() ? 0 : lod.surfaces.front().frameCount;
}

// Layers with their fraction, frames and bone brought into range; the
// caller's records stay as they came.
std::vector<PoseLayer> cleanedLayers(const ModelSkeleton& skeleton, const PoseLayer* layers, std::int32_t count) {
    std::vector<PoseLayer> cleaned(layers, layers + count);
    for (PoseLayer& layer : cleaned) {
        if (layer.type == PoseLayer::kFrameBlend) {
            layer.fraction = clamp01(layer.fraction);
            for (std::int32_t* frame : {&layer.frameA, &layer.frameB}) {
                if (*frame < 0 || *frame >= skeleton.frameCount)
                    *frame = 0;
            }
        } else if (layer.type == PoseLayer::kBoneMatrix) {
            if (layer.bone < 0 || layer.bone >= skeleton.boneCount)
                layer.bone = 0;
        }
    }
    return cleaned;
}

bool hasUsableLayer(const std::vector<PoseLayer>& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const PoseLayer& layer) {
        return layer.type == PoseLayer::kFrameBlend || layer.type == PoseLayer::kBoneMatrix;
    });
}

// The matrix of bone `bone` from the weighted frame-blend layers, or from
// frame 0 and the bone-matrix layers when no blend layer carries weight.
engine::Mat4 layeredBoneMatrix(const ModelSkeleton& skeleton, const std::vector<PoseLayer>& layers, std::int32_t bone) {
    BonePose blended{};
    float accumulated = 0.0f;
    for (const PoseLayer& layer : layers) {
        if (layer.type != PoseLayer::kFrameBlend || !(layer.weight > 0.0f))
            continue;
        BonePose pose{};
        r_LerpBonePose(poseAt(skeleton, frameRow(skeleton, layer.frameA), bone),
                       poseAt(skeleton, frameRow(skeleton, layer.frameB), bone), layer.fraction, pose);
        if (accumulated == 0.0f) {
            blended = pose;
            accumulated = layer.weight;
        } else {
            accumulated += layer.weight;
            const BonePose previous = blended;
            r_LerpBonePose(previous, pose, layer.weight / accumulated, blended);
        }
    }
    if (accumulated != 0.0f)
        return matrixOf(blended);
    engine::Mat4 matrix = matrixOf(poseAt(skeleton, 0, bone));
    for (const PoseLayer& layer : layers) {
        if (layer.type == PoseLayer::kBoneMatrix && layer.bone == bone)
            matrix = layer.matrix;
    }
    return matrix;
}

// Adds scale x M x o to the sum (x, y, z).
void addTransformed(const engine::Mat4& m, const std::array<float, 3>& o, float scale, float& x, float& y, float& z) {
    x += scale * (m.m[0] * o[0] + m.m[4] * o[1] + m.m[8] * o[2] + m.m[12]);
    y += scale * (m.m[1] * o[0] + m.m[5] * o[1] + m.m[9] * o[2] + m.m[13]);
    z += scale * (m.m[2] * o[0] + m.m[6] * o[1] + m.m[10] * o[2] + m.m[14]);
}

} // namespace

PoseList& r_PoseList() {
    return poseList();
}

std::int32_t r_GrowPoseList(std::int32_t count) {
    PoseList& list = poseList();
    const std::int32_t base = list.used;
    if (count <= 0)
        return base;
    if (static_cast<std::int64_t>(list.used) + count <= list.Capacity())
        return base;
    try {
        list.matrices.resize(static_cast<std::size_t>(list.Capacity()) + static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "r_GrowPoseList");
    }
    return base;
}

void r_ResetPoseList() {
    poseList().used = 0;
}

void r_FreePoseList() {
    poseList() = PoseList{};
}

void r_LerpBonePose(const BonePose& a, const BonePose& b, float t, BonePose& result) {
    for (std::size_t i = 0; i < kXyz; ++i)
        result.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;

    std::array<float, 4> target = b.rotation;
    float cosine = 0.0f;
    for (std::size_t i = 0; i < 4; ++i)
        cosine += a.rotation[i] * target[i];
    if (cosine < 0.0f) {
        // The other sign of the same rotation: take the short way round.
        cosine = -cosine;
        for (float& value : target)
            value = -value;
    }
    const float s = clamp01(t);
    float weightA = 1.0f - s;
    float weightB = s;
    if (1.0f - cosine >= kSlerpLinearThreshold) {
        const float theta = AcosFloat(cosine);
        const float sine = SinFloat(theta);
        weightA = SinFloat((1.0f - s) * theta) / sine;
        weightB = SinFloat(s * theta) / sine;
    }
    for (std::size_t i = 0; i < 4; ++i)
        result.rotation[i] = weightA * a.rotation[i] + weightB * target[i];
}

std::int32_t r_BuildPoseFromFrames(const ModelRecord& model, std::int32_t level, RenderEntity& entity) {
    const float t = clamp01(entity.frameFraction);
    const std::int32_t target = std::max(0, t == 0.0f ? entity.frameA : entity.frameB);
    const std::int32_t source = t == 1.0f ? target : std::max(0, entity.frameA);

    const ModelSkeleton& skeleton = model.Skeleton();
    if (skeleton.poseCount != 0) {
        const std::int32_t bones = std::max(0, skeleton.boneCount);
        const std::int32_t base = r_GrowPoseList(bones);
        entity.frameA = base;
        const std::int64_t sourceRow = frameRow(skeleton, source);
        const std::int64_t targetRow = frameRow(skeleton, target);
        PoseList& list = poseList();
        for (std::int32_t bone = 0; bone < bones; ++bone) {
            BonePose pose{};
            r_LerpBonePose(poseAt(skeleton, sourceRow, bone), poseAt(skeleton, targetRow, bone), t, pose);
            list.matrices[static_cast<std::size_t>(list.used++)] = matrixOf(pose);
        }
        return pose_result::kSkeletal;
    }

    const std::int32_t frames = framesOfFirstSurface(model, level);
    entity.frameFraction = t == 1.0f ? 0.0f : t;
    entity.frameA = source < frames ? source : 0;
    entity.frameB = target < frames ? target : 0;
    if (entity.frameA != entity.frameB || entity.frameA != 0)
        return pose_result::kFrameBlend;
    return pose_result::kStatic;
}

std::int32_t r_BuildPoseFromLayers(const ModelRecord& model, RenderEntity& entity, const PoseLayer* layers,
                                   std::int32_t layerCount) {
    const ModelSkeleton& skeleton = model.Skeleton();
    if (skeleton.poseCount == 0 || layers == nullptr || layerCount <= 0)
        return pose_result::kStatic;
    const std::vector<PoseLayer> cleaned = cleanedLayers(skeleton, layers, layerCount);
    if (!hasUsableLayer(cleaned))
        return pose_result::kStatic;

    const std::int32_t bones = std::max(0, skeleton.boneCount);
    const std::int32_t base = r_GrowPoseList(bones);
    entity.frameA = base;
    entity.frameB = 0;
    entity.frameFraction = 0.0f;
    PoseList& list = poseList();
    for (std::int32_t bone = 0; bone < bones; ++bone)
        list.matrices[static_cast<std::size_t>(list.used++)] = layeredBoneMatrix(skeleton, cleaned, bone);
    return pose_result::kSkeletal;
}

std::int32_t r_BuildPose(const ModelRecord& model, std::int32_t level, RenderEntity& entity, const PoseLayer* layers,
                         std::int32_t layerCount) {
    if (layers != nullptr && layerCount > 0 && model.Skeleton().poseCount != 0)
        return r_BuildPoseFromLayers(model, entity, layers, layerCount);
    return r_BuildPoseFromFrames(model, level, entity);
}

void r_SkinPositions(const SkinWeights& source, std::int32_t vertexCount, const PoseRange& pose, float* positionsOut) {
    // A profile of a crowd's frame showed the sums kept in the output (which
    // may alias the matrices, so every weight stored and reloaded them) and a
    // call per weight; they are summed in registers through one call site,
    // in the same order, so the results are the same to the bit.
    // The entity's matrices and how many of them its bones may name: any
    // other bone, negative ones included (one unsigned comparison), takes
    // the first. Without a built base there is one matrix, the identity.
    const PoseList& list = poseList();
    const bool baseBuilt = pose.base >= 0 && pose.base < list.used;
    const std::int64_t end =
        pose.boneCount > 0 ? std::min<std::int64_t>(list.used, std::int64_t{pose.base} + pose.boneCount) : list.used;
    const engine::Mat4* matrices =
        baseBuilt ? &list.matrices[static_cast<std::size_t>(pose.base)] : &engine::Mat4::IDENTITY;
    const auto named = baseBuilt ? static_cast<std::uint32_t>(end - pose.base) : 1u;
    const BoneWeight* weights = source.weights;
    const std::uint8_t* weightCounts = source.counts;
    const std::int32_t weightTotal = source.total;
    std::int32_t next = 0;
    for (std::int32_t v = 0; v < vertexCount; ++v) {
        const std::int32_t count = weightCounts == nullptr ? 0 : weightCounts[v];
        // A count running past the records is cut there; the reader refuses
        // such files, a forged context must not read beyond them.
        const std::int32_t usable = std::min(count, std::max(0, weightTotal - next));
        float x = 0.0f, y = 0.0f, z = 0.0f;
        for (std::int32_t k = 0; k < usable; ++k) {
            const BoneWeight& share = weights[next + k];
            const auto bone = static_cast<std::uint32_t>(share.bone);
            // A single weight places the vertex whatever its value.
            addTransformed(matrices[bone < named ? bone : 0u], share.offset, usable == 1 ? 1.0f : share.weight, x, y,
                           z);
        }
        float* out = positionsOut + static_cast<std::size_t>(v) * kXyz;
        out[0] = x;
        out[1] = y;
        out[2] = z;
        next += usable;
    }
}

namespace {

// Bytes a cache entry holds: positions, and normals and tangents when made.
std::int64_t cachedBytesOf(std::int32_t vertices, bool normals, bool tangents) {
    const std::int64_t perVertex = tangents ? 48 : normals ? 24 : 12;
    return perVertex * vertices;
}

SkinCacheEntry* cachedEntryOf(const SurfaceContext& context) {
    if (context.skinEntry != nullptr && context.skinEntry->positions != 0)
        return context.skinEntry;
    return r_FindSkinCacheEntry(context.skinKey, context.poseKey, context.vertexCount);
}

void drawFromEntry(SurfaceContext& context, const SkinCacheEntry& entry) {
    context.positions = nullptr;
    context.normals = nullptr;
    context.tangents = nullptr;
    context.buffers.positions = entry.positions;
    context.buffers.normals = entry.normals;
    context.buffers.tangents = entry.tangents;
}

void skinInto(SurfaceContext& context, const SkinOutputs& out, bool makeNormals, bool makeTangents) {
    const std::int32_t vertices = context.vertexCount;
    const std::size_t floats = static_cast<std::size_t>(vertices) * kXyz;
    r_SkinPositions({context.weights, context.weightCounts, context.weightCount}, vertices,
                    {context.frameA, context.poseBoneCount}, out.positions);
    const std::span<const float> positions(out.positions, floats);
    const std::span<const std::uint16_t> indices(context.indices,
                                                 context.indices == nullptr ? 0 : std::max(0, context.indexCount));
    if (makeNormals) {
        const float angle = context.smoothAngle > 0.0f ? context.smoothAngle : kDefaultSmoothAngle;
        const std::vector<std::uint32_t>* adjacency =
            context.adjacency != nullptr && !context.adjacency->empty() ? context.adjacency : nullptr;
        CalculateSmoothNormals(indices, kSkinWeldScale, angle, positions, std::span<float>(out.normals, floats),
                               nullptr, adjacency);
    }
    if (makeTangents && !indices.empty() && context.texCoords != nullptr) {
        TangentJob job;
        job.tangents = std::span<float>(out.tangents, static_cast<std::size_t>(vertices) * kTangentRecordFloats);
        job.normals = std::span<const float>(out.normals, floats);
        job.positions = positions;
        job.texCoords = std::span<const float>(context.texCoords, static_cast<std::size_t>(vertices) * 2);
        job.vertexCount = vertices;
        job.indices = indices;
        r_GenerateTangents(job);
    }
}

// The outputs into the entry's buffers; false (and no buffers kept) when a
// buffer could not be made.
bool uploadToEntry(SkinCacheEntry& entry, const SkinOutputs& out, std::int32_t vertices, bool normals, bool tangents) {
    const std::size_t xyzBytes = static_cast<std::size_t>(vertices) * kXyz * sizeof(float);
    entry.positions = r_CreateSkinBuffer(out.positions, xyzBytes);
    if (normals)
        entry.normals = r_CreateSkinBuffer(out.normals, xyzBytes);
    if (tangents)
        entry.tangents = r_CreateSkinBuffer(out.tangents, xyzBytes * 2);
    if (entry.positions != 0 && (!normals || entry.normals != 0) && (!tangents || entry.tangents != 0))
        return true;
    r_FreeSkinCacheEntry(entry);
    return false;
}

} // namespace

void r_SkinModel(SurfaceContext& context, bool tangentsWanted, const SkinSurfaceInput& input) {
    if (context.weights == nullptr || context.weightCount <= 0 || context.skinned == 0)
        return;
    if (input.normalDebug) {
        context.skinned = 0;
        return;
    }
    if (const SkinCacheEntry* cached = cachedEntryOf(context)) {
        drawFromEntry(context, *cached);
        return;
    }
    const std::int32_t vertices = std::max(0, context.vertexCount);
    const bool makeNormals = !input.lightDisabled;
    const bool makeTangents = makeNormals && tangentsWanted;
    const std::int64_t bytes = cachedBytesOf(vertices, makeNormals, makeTangents);
    SkinCacheEntry* entry =
        bytes <= std::numeric_limits<std::int32_t>::max()
            ? r_AddSkinCacheEntry(context.skinKey, context.poseKey, vertices, static_cast<std::int32_t>(bytes))
            : nullptr;

    SkinScratch& arrays = scratch();
    const bool own = vertices > kSkinScratchVertices || (entry != nullptr && vertices >= kSkinScratchVertices);
    // The last surface's own arrays have been drawn by now.
    arrays.FreeOwn();
    const SkinOutputs out = own ? ownOutputs(arrays, vertices) : sharedOutputs(arrays);
    skinInto(context, out, makeNormals, makeTangents);

    if (entry != nullptr && uploadToEntry(*entry, out, vertices, makeNormals, makeTangents)) {
        drawFromEntry(context, *entry);
        arrays.FreeOwn();
        return;
    }
    if (entry != nullptr)
        r_DropSkinCacheEntry(context.skinKey, context.poseKey);
    context.positions = out.positions;
    context.normals = makeNormals ? out.normals : nullptr;
    context.tangents = makeTangents ? out.tangents : nullptr;
    context.buffers.positions = 0;
    context.buffers.normals = 0;
    context.buffers.tangents = 0;
}
