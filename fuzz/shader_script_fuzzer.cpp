// Reads arbitrary bytes as a shader-script file, registers every shader it
// made (with textures that never reach GL) and checks the records' limits.

#include "classes/vantor/renderer/shader_scripts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkStage(const ShaderStage& stage) {
    Require(stage.frameCount <= kMaxStageFrameCount);
    Require(stage.texModCount >= 0 && stage.texModCount <= static_cast<std::int32_t>(kMaxStageTexMods));
    Require(stage.uniformCount >= 0 && stage.uniformCount <= kMaxStageUniforms);
    // The self-comparison is true only for NaN, so a NaN rate passes while -1.0 aborts.
    Require(stage.framesPerSecond >= 0.0f || stage.framesPerSecond != stage.framesPerSecond);
    // NaN fails both comparisons, so here it aborts.
    Require(stage.shadowDiscardThreshold >= 0.0f && stage.shadowDiscardThreshold <= 1.0f);
    Require(stage.frameTextures.size() <= kMaxRegisteredFrames);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Shaders from the previous input would otherwise still hold handles and names when the walk
    // below starts at 1.
    shader_FreeAll();
    shader_SetTextureLoader([](const std::string&, std::uint32_t) { return nullptr; },
                            [](engine::Texture2D*) { return 0; });
    shader_Read(std::string(reinterpret_cast<const char*>(data), size));
    // Handles are expected to run from 1 without gaps, as the first null ends the walk.
    for (std::int32_t handle = 1; handle <= kMaxShaderHandle; ++handle) {
        const ShaderScript* shader = shader_GetShader(handle);
        if (shader == nullptr) {
            break;
        }
        // Names must be unique: if handles 1 and 2 shared one, the lookup could match only one of
        // them.
        Require(shader_FindShader(shader->name) == handle);
        Require(shader->sort >= 0 && shader->sort <= kMaxShaderSort);
        Require(shader->stages.size() <= kMaxShaderStages);
        // Registration comes before the stage checks, so they see the record as it leaves it; the
        // shader pointer must stay valid across this call.
        r_RegisterShader(shader->name, 0);
        for (const ShaderStage& stage : shader->stages) {
            checkStage(stage);
        }
    }
    return 0;
}
