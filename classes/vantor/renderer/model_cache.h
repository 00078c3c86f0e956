#pragma once

#include "classes/common/shader_ref.h"
#include "engine/core/worker_task_pool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The process-wide model cache: every 3-D model is addressed by a small
// positive handle into one table, found by name, read and parsed on the
// model worker and uploaded to GL buffers on the main thread within the
// frame's upload budget. Handles grow and are never reused before a flush;
// handle 0 is no model. Main thread only, except the worker's parsing of a
// record it shares with the table.

// A bone's place in one animation frame (40 bytes in the file).
struct BonePose {
    std::array<float, 3> position{};
    std::array<float, 4> rotation{}; // quaternion x, y, z, w
    std::array<float, 3> unused{};
};

// One vertex's share of a bone (32 bytes in the file from version 5 on).
struct BoneWeight {
    std::int32_t bone = 0; // added to the entity's pose base
    float weight = 0.0f;
    std::array<float, 3> offset{}; // the vertex in the bone's space
    std::array<float, 3> unused{};
};

struct ModelSkeleton {
    std::int32_t frameCount = 0;
    std::int32_t boneCount = 0;
    std::int32_t poseCount = 0;
    // frameCount x boneCount indices into poses, frame-major.
    std::vector<std::int32_t> poseIndex;
    std::vector<BonePose> poses;
};

struct ModelBounds {
    std::array<float, 3> minimum{};
    std::array<float, 3> maximum{};
};

// GL buffer object names of a surface; 0 for none.
struct SurfaceBuffers {
    std::uint32_t tangents = 0;
    std::uint32_t positions = 0;
    std::uint32_t normals = 0;
    std::uint32_t texCoords = 0;
    std::uint32_t indices = 0;
    std::uint32_t stripIndices = 0;
};

struct ModelSurface {
    // What the surface draws with, set at upload; none before and for a
    // surface without a usable name.
    ShaderRef shader;
    // The surface's shader name; empty for none.
    std::string shaderName;
    ModelBounds bounds;
    float smoothAngle = 0.0f; // degrees
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    std::int32_t frameCount = 0;
    std::int32_t weightCount = 0;
    std::vector<float> positions; // V x F xyz, frame-major
    std::vector<float> normals;   // V x F xyz, or empty
    std::vector<float> texCoords; // V (u, 1 - v)
    std::vector<std::uint16_t> indices;
    std::vector<std::uint8_t> weightCounts; // V, or empty
    std::vector<BoneWeight> weights;
    // Skinned surfaces: which faces make up each vertex normal; records of
    // vertex, triangles..., kAdjacencyEnd.
    std::vector<std::uint32_t> adjacency;
    std::vector<float> tangents; // V x (tangent xyz, bitangent xyz), or empty
    SurfaceBuffers buffers;
    std::vector<std::uint16_t> stripIndices;
    std::int32_t stripIndexCount = 0;

    bool HasNormals() const { return !normals.empty(); }
    bool IsSkinned() const { return weightCount > 0; }
};

struct ModelLod {
    ModelBounds bounds;
    std::int32_t surfaceCount = 0;
    std::vector<ModelSurface> surfaces;
};

namespace model_state {
constexpr std::int32_t kQueued = 0;
constexpr std::int32_t kLoading = 1;
constexpr std::int32_t kRead = 2;
constexpr std::int32_t kReady = 3;
constexpr std::int32_t kFailed = 4;
} // namespace model_state

// Entry flags of a model's resource entry.
namespace model_load_flag {
constexpr std::int32_t kTangent = 1;
constexpr std::int32_t kIsolateNormal = 2;
constexpr std::int32_t kAngelSmoothNormal = 4;
} // namespace model_load_flag

// What a load takes of the model's resource entry.
struct ModelLoadOptions {
    std::int32_t flags = 0;
    // The entry element's integer "AngelSmoothNormal" (0 when absent); used
    // with kAngelSmoothNormal.
    std::int32_t smoothAngleAttribute = 0;
};

// What the reader takes of the client's settings, fixed when the load starts
// so that the worker reads no shared state.
struct ModelReadSettings {
    bool lightingDisabled = false; // no normals, no tangents
    bool tangentsWanted = true;    // normal maps in effect
};

struct ModelRecord {
    std::int32_t lodCount = 0;
    std::vector<ModelLod> lods;
    ModelSkeleton ownSkeleton;
    // The skeleton the model is animated with: its own, or another model's.
    // Another model's record is held so that freeing that model never
    // leaves this one pointing at freed bones.
    std::shared_ptr<const ModelRecord> skeletonOwner;
    std::atomic<std::int32_t> state{model_state::kQueued};
    std::int32_t generation = 0;

    const ModelSkeleton& Skeleton() const { return skeletonOwner ? skeletonOwner->ownSkeleton : ownSkeleton; }
    std::int32_t State() const { return state.load(std::memory_order_acquire); }
    void SetState(std::int32_t value) { state.store(value, std::memory_order_release); }
};
using SharedModelRecord = std::shared_ptr<ModelRecord>;

// Length of a table entry's copy of the name, terminator included.
constexpr std::size_t kModelNameField = 64;
// Entries the table grows by when it is full.
constexpr std::int32_t kModelTableGrowth = 256;

// The handle of a name, 0 when it was never registered or was freed.
std::int32_t r_FindModel(const std::string& name);
// Registers a new model for the name and queues its load; the handle is
// valid at once. An empty name gets no model (0).
std::int32_t r_LoadModel(const std::string& name, const ModelLoadOptions& options);
// Uploads pending models within the frame's budget; `uploadsThisFrame` is
// shared with the texture uploads of the same frame.
void r_ProcessLoadedModels(std::int32_t& uploadsThisFrame);
// State 3 or 4 with no surface texture still loading.
bool r_IsModelLoaded(std::int32_t handle);
// The level of detail to draw; `levelIndex` is corrected in place. Null for
// a model without levels or an unknown handle.
const ModelLod* r_ModelLod(const ModelRecord& model, std::int8_t& levelIndex);
// Appends the shader of every surface of the model's current level; nothing
// unless the model is ready. A surface drawn with a bare texture appends 0.
void r_GetModelShaders(std::int8_t& levelIndex, std::int32_t handle, std::vector<std::int32_t>& shaders);
void r_GetModelShaders(std::int8_t& levelIndex, std::int32_t handle, std::vector<ShaderRef>& shaders);
void r_FreeModel(std::int32_t handle);
// The flush: every model goes, queued loads are dropped, running ones come
// back to nothing, the next registration gets handle 1.
void r_FreeAllModels();
void r_GrowModelCache();

// The record of a handle (shared with a load under way), or null.
ModelRecord* r_GetModel(std::int32_t handle);
// The model table's entry name, cut at 63 characters; empty when freed.
std::string r_ModelTableName(std::int32_t handle);
// Used entries, the reserved entry 0 included once the table has grown.
std::int32_t r_ModelTableUsed();
std::int32_t r_ModelCacheGeneration();
// Loads queued and not yet uploaded or dropped.
std::int32_t r_ModelsInFlight();
// Models read and waiting for their upload.
std::size_t r_PendingModelUploads();
// Animates a model with another model's skeleton (0 puts its own back).
void r_SetModelSkeleton(std::int32_t handle, std::int32_t skeletonHandle);

// Where loads run, how the file is read and how time is read: the engine's
// worker pool, the search paths and the performance counter unless a test
// installs its own. Empty members keep the default.
struct ModelLoadTasks {
    std::function<void(engine::WorkerTaskPool::TaskKind kind, engine::WorkerTaskPool::Task task,
                       engine::WorkerTaskPool::Completion completion)>
        enqueue;
    std::function<void(engine::WorkerTaskPool::TaskKind kind)> clear;
    std::function<std::int64_t()> clockMicroseconds;
    // The whole ".mdl" file of a model name; nullopt when missing.
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string& fileName)> readFile;
};
void r_SetModelLoadTasks(ModelLoadTasks tasks);

// What the flush frees besides the models: the pose list and the skinned
// vertex cache of the skinning, which installs it. Empty removes it.
void r_SetModelFlushListener(std::function<void()> listener);
