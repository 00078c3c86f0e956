#pragma once

#include "classes/common/shader_ref.h"
#include "classes/entities/render_entity.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/skin_cache.h"

#include <cstdint>

namespace engine {
class Texture2D;
}

// One surface as the pass drawing receives it: a model surface with its
// entity's state, or a particle system's quads. Filled by the model drawing
// or the particle drawing; read by the three passes.
struct SurfaceContext {
    std::uint8_t skinned = 0;
    std::uint32_t flags = 0; // surface_flag bits plus the entity's upper 16
    std::int32_t surfaceIndex = 0;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    float smoothAngle = 0.0f;
    std::int32_t cutOutLevel = 0;
    std::uint8_t particle = 0;
    const float* positions = nullptr;
    const float* normals = nullptr;
    const float* texCoords = nullptr;
    std::uint32_t colourOverride = 0;
    float objectParameters[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const std::uint16_t* indices = nullptr;
    const std::uint16_t* stripIndices = nullptr;
    std::int32_t stripIndexCount = 0;
    const float* tangents = nullptr; // tangent and bitangent, 24 bytes a vertex
    SurfaceBuffers buffers;
    std::int32_t frameA = 0;
    std::int32_t frameB = 0;
    float blend = 0.0f;
    std::int32_t frameCount = 1;
    const BoneWeight* weights = nullptr;
    const std::uint8_t* weightCounts = nullptr;
    std::int32_t weightCount = 0; // records behind `weights`
    // Bone matrices built from the pose base (frameA); 0 when not known, the
    // pose list's end then bounds them.
    std::int32_t poseBoneCount = 0;
    // The skinned-vertex cache: the surface's key, the entity's pose key and
    // the entry found before the surface was handed on, or null.
    SkinCacheKey skinKey;
    std::int32_t poseKey = 0;
    SkinCacheEntry* skinEntry = nullptr;
    // Skinned surfaces: the vertex-normal adjacency made at load, or null.
    const std::vector<std::uint32_t>* adjacency = nullptr;
    std::uint8_t fog = 0;
    std::uint8_t featureFlag = 0;
    std::uint8_t detailScale = 0;
    ShaderRef shader;
    engine::Texture2D* blendTexture = nullptr;
    engine::Texture2D* detailTexture = nullptr;
    // The instances drawn, or null for a single surface (particles).
    const std::vector<RenderInstance*>* instances = nullptr;
    // The instance whose query a single surface answers, or null.
    RenderInstance* queryOwner = nullptr;

    bool HasTangents() const {
        return tangents != nullptr || buffers.tangents != 0 || (skinEntry != nullptr && skinEntry->tangents != 0);
    }
    bool HasNormals() const { return normals != nullptr || buffers.normals != 0; }
};
