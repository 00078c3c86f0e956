#pragma once

#include "classes/common/shader_ref.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Texture2D;
}

// The shader scripts: how each kind of surface is drawn (culling, sort list,
// up to nine stages with their textures, blending and colour sources), all
// read from one text ("shaders/shaders.all") at start-up. Models, particles,
// the sky and world objects name a shader; the name becomes a small handle,
// and the first use registers the shader, which loads its stage textures.
// Main thread only.
//
// Sections: limits and flags; records; reading; registration and queries.

// Slots of the shader table: handle 0 means no shader, 1 to 3071 are valid.
constexpr std::int32_t kShaderSlotCount = 3072;
constexpr std::int32_t kMaxShaderHandle = kShaderSlotCount - 1;
constexpr std::size_t kMaxShaderStages = 9;
constexpr std::size_t kMaxStageTexMods = 5;
// Frame names one "frames" list keeps.
constexpr std::uint32_t kMaxStageFrameCount = 31;
// Frame names registration loads at most.
constexpr std::size_t kMaxRegisteredFrames = 32;
// Sort lists of the scene back-end: 0 to 16.
constexpr std::int32_t kMaxShaderSort = 16;
constexpr std::int32_t kMaxStageUniforms = 4;

namespace shader_flag {
constexpr std::uint32_t kCullFace = 0x1;
constexpr std::uint32_t kSky = 0x2;
constexpr std::uint32_t kProgram = 0x4;
} // namespace shader_flag

namespace stage_flag {
constexpr std::uint32_t kBlend = 0x1;
constexpr std::uint32_t kTexMods = 0x2;
constexpr std::uint32_t kAnimatedFrames = 0x4;
constexpr std::uint32_t kDepthWrite = 0x8;
constexpr std::uint32_t kNoShadow = 0x10;
constexpr std::uint32_t kPlayerColours = 0x20;
} // namespace stage_flag

enum class ColourSource : std::int32_t { kVertex = 0, kWave = 1, kWhite = 2, kLighting = 3, kConstant = 4 };
enum class AlphaSource : std::int32_t { kVertex = 0, kWave = 1, kWhite = 2, kConstant = 3 };

enum class WaveFunction : std::int32_t { kNone = 0, kSin, kTriangle, kSawtooth, kInverseSawtooth, kSquare };

enum class TexModType : std::int32_t {
    kNone = 0,
    kRotate,
    kScroll,
    kStepScroll,
    kTurb,
    kScale,
    kTranslate,
    kAngle,
    kMagn
};

enum class SpecularMode : std::int32_t { kNotGiven = 0, kTexture = 1, kAlpha = 2, kNone = 3 };

// A named texture of a stage: the name as written in the script, its uniform
// name (uniform textures only) and the texture once registered.
struct ShaderTextureSlot {
    std::string uniformName;
    std::string fileName;
    engine::Texture2D* texture = nullptr;
};

// base + amplitude * f(fract((phase + seconds) * frequency)).
struct WaveForm {
    WaveFunction function = WaveFunction::kNone;
    float base = 0.0f;
    float amplitude = 0.0f;
    float phase = 0.0f;
    float frequency = 0.0f;
};

struct TexMod {
    TexModType type = TexModType::kNone;
    std::array<float, 4> arguments{};
};

struct ShaderStage {
    std::uint32_t flags = stage_flag::kDepthWrite;
    bool mergedWithNext = false;
    std::vector<std::string> frameNames;
    std::vector<engine::Texture2D*> frameTextures;
    std::uint32_t textureFlags = 0; // texture load flags of the stage's textures
    std::vector<ShaderTextureSlot> uniformTextures;
    std::string programName;
    std::string programDefines;
    ShaderTextureSlot normal;
    ShaderTextureSlot emission;
    ShaderTextureSlot occlusion;
    float emissionScale = 1.0f;
    std::array<float, 4> emissionColour{};
    float shadowDiscardThreshold = 1.0f;
    ShaderTextureSlot maskPbr;
    float pbrMetallic = 0.5f;
    float pbrAo = 0.5f;
    float pbrEmission = 0.5f;
    float pbrSmoothness = 0.5f;
    ShaderTextureSlot albedo;
    ShaderTextureSlot colorMask;
    std::array<float, 4> metalColour{};
    std::array<float, 4> mainColour{};
    std::array<float, 4> decoColour{};
    std::array<float, 4> deco2Colour{};
    SpecularMode specularMode = SpecularMode::kNotGiven;
    ShaderTextureSlot specular;
    std::array<float, 2> specularParams{};
    std::array<float, kMaxStageUniforms> uniformValues{};
    std::int32_t uniformCount = 0;
    float framesPerSecond = 0.0f;
    std::uint32_t frameCount = 0;
    std::uint32_t blendSrc = 0;
    std::uint32_t blendDst = 0;
    ColourSource rgbSource = ColourSource::kVertex;
    WaveForm rgbWave; // the constant source keeps red, green, blue in base, amplitude, phase
    AlphaSource alphaSource = AlphaSource::kVertex;
    WaveForm alphaWave; // the constant source keeps its alpha in base
    std::int32_t texModCount = 0;
    std::array<TexMod, kMaxStageTexMods> texMods{};
};

// GL_BACK: the face culled unless the script says otherwise.
constexpr std::uint32_t kDefaultCullFace = 0x0405;

struct ShaderScript {
    std::uint32_t flags = shader_flag::kCullFace;
    std::string name;
    std::string programName;
    bool registered = false;
    std::uint32_t cullFace = kDefaultCullFace;
    std::int32_t sort = 1;
    std::vector<ShaderStage> stages;
    // Every texture registration loaded, in load order, failed loads too.
    std::vector<engine::Texture2D*> textures;
};

// Reads a whole shader-script text, adding or replacing shaders. A repeated
// name keeps its handle; a replaced shader that was registered registers
// again at once.
void shader_Read(const std::string& text);

// The handle of a name (exact bytes), or 0.
std::int32_t shader_FindShader(const std::string& name);
// The record of a handle, or null.
const ShaderScript* shader_GetShader(std::int32_t handle);

// Loads the textures of every stage on the first call for a shader; later
// calls return the handle at once. extraFlags are texture load flags added to
// every stage's own. 0 for an unknown name.
std::int32_t r_RegisterShader(const std::string& name, std::uint32_t extraFlags);

// The sky's change of picture: the second stage takes the first stage's
// texture name and the first stage `name`, or both take `name` with `both`
// (a shader of one stage gets a second). The shader forgets its textures and
// loads them on its next registration. Nothing for an unknown handle.
void shader_SetSkyTextures(std::int32_t handle, const std::string& name, bool both);
// The texture load flags of a shader's first stage; 0 for an unknown handle
// or a shader without stages.
std::uint32_t shader_GetFirstStageFlags(std::int32_t handle);

// 0 for handle 0 or a shader not yet registered; for a registered shader 1
// while any of its textures is still loading, else 2.
std::int32_t shader_GetLoadState(std::int32_t handle);
// The same for any reference: a texture gives its own load state, 0 once a
// flush has made it stale.
std::int32_t shader_GetLoadState(const ShaderRef& ref);

// A flush of render resources: every shader forgets its textures and
// registers again on its next use.
void shader_UnregisterAll();
// Shutdown: every record goes, handles start again at 1.
void shader_FreeAll();

// How registration loads a texture (name, load flags) and asks its state;
// the texture loader unless a test installs its own. An empty function puts
// the loader back.
using ShaderTextureLoad = std::function<engine::Texture2D*(const std::string& name, std::uint32_t flags)>;
using ShaderTextureState = std::function<std::int32_t(engine::Texture2D* texture)>;
void shader_SetTextureLoader(ShaderTextureLoad load, ShaderTextureState state);
