#pragma once

#include "classes/entities/render_entity.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/surface_context.h"
#include "engine/core/mat4.h"

#include <cstdint>
#include <vector>

// Animated models on the CPU: an entity's bone poses become 4x4 matrices in
// the scene's pose list, and a skinned surface's vertices are moved by their
// bone weights. Main thread only, while a scene is drawn.

// What a pose build tells the drawing of the surfaces.
namespace pose_result {
constexpr std::int32_t kStatic = 1;     // frame 0 as uploaded
constexpr std::int32_t kFrameBlend = 2; // the back-end blends two vertex frames
constexpr std::int32_t kSkeletal = 4;   // matrices in the pose list
} // namespace pose_result

// Vertices the process-wide skinning arrays hold; a larger surface gets
// arrays of its own, kept until the next skinned surface.
constexpr std::int32_t kSkinScratchVertices = 16384;

// The scene's bone matrices (column-major, translation in m12..m14); an
// entity's bones are consecutive from its pose base.
struct PoseList {
    std::vector<engine::Mat4> matrices; // capacity = size
    std::int32_t used = 0;

    std::int32_t Capacity() const { return static_cast<std::int32_t>(matrices.size()); }
};

PoseList& r_PoseList();
// Makes room for `count` more matrices (the capacity grows by `count` when
// they do not fit) and returns the first of them, the current used count.
std::int32_t r_GrowPoseList(std::int32_t count);
// A scene starts with no poses; the matrices stay for the next scene.
void r_ResetPoseList();
// The model flush gives the memory back.
void r_FreePoseList();

// Position lerped by t as given; rotation slerped on the short arc with t
// clamped to [0, 1], linearly when the two are within 0.001 of each other,
// not renormalised. result.unused is left as it was.
void r_LerpBonePose(const BonePose& a, const BonePose& b, float t, BonePose& result);

// The entity's pose from its frames A and B and blend fraction: a skeletal
// model appends one matrix per bone (frame A then holds the pose base) and
// gives kSkeletal; a model without skeleton stores the vertex frames to blend
// in the entity and gives kFrameBlend or kStatic.
std::int32_t r_BuildPoseFromFrames(const ModelRecord& model, std::int32_t level, RenderEntity& entity);

// The entity's pose from animation layers (frame blends weighted together,
// or bone matrices set outright). kStatic for a model without skeleton or
// without a usable layer.
std::int32_t r_BuildPoseFromLayers(const ModelRecord& model, RenderEntity& entity, const PoseLayer* layers,
                                   std::int32_t layerCount);

// The pose the scene draws: from the layers when there are any and the model
// has bones to blend them with; else (no layers, or a model animated by its
// vertices) from the entity's own frames.
std::int32_t r_BuildPose(const ModelRecord& model, std::int32_t level, RenderEntity& entity, const PoseLayer* layers,
                         std::int32_t layerCount);

// The settings skinning reads for this frame.
struct SkinSurfaceInput {
    bool normalDebug = false;   // the renderer's "normal" debug flag
    bool lightDisabled = false; // "Render:DisableLight"
};

// Skins one surface for drawing: positions always, normals unless light is
// off, tangents when wanted and normals are made. A surface whose result the
// skinned-vertex cache holds (the context's entry, or one found under its
// keys) is drawn from the entry's buffers without skinning. Otherwise the
// result goes into a new cache entry's buffers when the budget has room, or
// stays in the skinning arrays (valid until the next skinned surface) with no
// buffer names. Nothing happens without weights or with the skinning flag 0;
// the normal debug flag clears the skinning flag and bypasses the cache.
void r_SkinModel(SurfaceContext& context, bool tangentsWanted, const SkinSurfaceInput& input = {});

struct SkinWeights {
    const BoneWeight* weights = nullptr;
    const std::uint8_t* counts = nullptr; // one a vertex
    std::int32_t total = 0;               // records behind `weights`
};

// An entity's bones in the pose list; boneCount 0 when not known (the list's
// end then bounds them).
struct PoseRange {
    std::int32_t base = 0;
    std::int32_t boneCount = 0;
};

// Moves `vertexCount` vertices by their weights through the pose list into
// `positionsOut` (xyz a vertex): one weight places the vertex at M x offset
// whatever its value, several sum weight x M x offset, none leaves it at the
// origin. A bone whose matrix was not built for the entity counts as bone 0;
// without even that the offset stands as it is.
void r_SkinPositions(const SkinWeights& source, std::int32_t vertexCount, const PoseRange& pose, float* positionsOut);
