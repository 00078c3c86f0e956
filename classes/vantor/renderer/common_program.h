#pragma once

#include "classes/common/shader_ref.h"
#include "classes/vantor/renderer/shader_scripts.h"

#include <cstdint>
#include <string>
#include <vector>

class ShaderProgram;
struct SurfaceContext;

// The surface programs: the variant of "ShaderCommon" a surface needs, by a
// 14-bit feature key, compiled once per key and remembered (failures too);
// the particle programs; and the lookup of a name as shader or texture.

// What the feature key is made from.
struct CommonFeatureInputs {
    bool detailTexture = false;
    bool blendTexture = false;
    bool textureTransform = false; // not identity
    bool stageColour = false;      // not the default colour
    bool fogOff = false;           // the entity has no fog or the view's fog is off
    bool surfaceNormalsAndTangents = false;
    bool lightOffDebug = false;
    bool entityFeatureFlag = false;
    std::uint32_t surfaceFlags = 0;
    const ShaderStage* stage = nullptr;
};
std::uint32_t CommonFeatureKey(const CommonFeatureInputs& inputs);

// "ShaderCommon_<key in hex>", or the stage's own "compilewith" name.
std::string CommonProgramName(std::uint32_t key, const ShaderStage* stage);
// The program of the key (and stage), compiled on first use; null when it
// failed, which is remembered and not retried.
ShaderProgram* r_GetCommonProgram(std::uint32_t key, const ShaderStage* stage);

// The particle program for the surface flags and whether the texture
// transform is identity.
const char* ParticleProgramName(std::uint32_t surfaceFlags, bool identityTransform);

// Texture load flags of model surfaces: mipmapped.
constexpr std::uint32_t kModelSurfaceTextureFlags = 0x1;

// The shader of the name (registering it), else the texture of the name
// under the current texture generation; none for an empty name and while the
// layer has not started.
ShaderRef r_RegisterShaderOrTexture(const std::string& name, std::uint32_t textureFlags = kModelSurfaceTextureFlags);
// A texture taken under an older texture generation was freed by the flush:
// looks the name up again. Shaders and current textures stay.
void r_RefreshShaderRef(ShaderRef& ref, const std::string& name);
