/*
 * Turns a mask of feature bits into define text for a program, and remembers which program came of
 * each mask. The defines go out in table order rather than bit order, with one more for packed
 * normal maps that depends on the GPU and the client state. The cache half only records results
 * handed to it: it neither builds programs nor releases them.
 */
#include "classes/vantor/renderer/shader_feature_set.h"

#include "classes/render/render_client_state.h"
#include "engine/platform/configuration.h"

namespace {

struct FeatureDefine {
    std::uint32_t bit;
    const char* define;
};

// The append order: occlusion (bit 11) comes before specular shininess
// (bit 10), which the programs' define lists have always had.
constexpr FeatureDefine kFeatureDefines[] = {
    {ShaderFeatureSet::kDetail, "COMPILE_WITH_DETAIL;"},
    {ShaderFeatureSet::kBlend, "COMPILE_WITH_BLEND;"},
    {ShaderFeatureSet::kUvTransformation, "COMPILE_WITH_UV_TRANSFORMATION;"},
    {ShaderFeatureSet::kColor, "COMPILE_WITH_COLOR;"},
    {ShaderFeatureSet::kWithoutFog, "COMPILE_WITHOUT_FOG;"},
    {ShaderFeatureSet::kNormalMapping, "USE_NORMAL_MAPPING;"},
    {ShaderFeatureSet::kLandscape, "COMPILE_AS_LANDSCAPE;"},
    {ShaderFeatureSet::kEmission, "COMPILE_WITH_EMISSION;"},
    {ShaderFeatureSet::kUniformParams, "COMPILE_WITH_UNIFORM_PARAMS;"},
    {ShaderFeatureSet::kSpecular, "COMPILE_WITH_SPECULAR;"},
    {ShaderFeatureSet::kOcclusion, "COMPILE_WITH_OCCLUSION;"},
    {ShaderFeatureSet::kSpecularShininess, "COMPILE_WITH_SPECULAR_SHININESS;"},
    {ShaderFeatureSet::kMaskPbr, "COMPILE_WITH_MASK_PBR;"},
    {ShaderFeatureSet::kSettingColors, "COMPILE_WITH_SETTING_COLORS;"},
};

constexpr const char* kDxt5nmDefine = "USE_NORMAL_MAPPING_DXT5nm;";

} // namespace

// kMaskCount - 1 is 0x3FFF, so a mask of 0x4021 is kept as 0x0021.
ShaderFeatureSet::ShaderFeatureSet(std::uint32_t mask) : mask_(mask & (kMaskCount - 1)) {}

void ShaderFeatureSet::AppendDefines(std::string& defines) const {
    const engine::Configuration* configuration = engine::Configuration::getInstance();
    AppendDefines(defines, configuration->supportsS3TC, GetRenderClientState().dxt5nmNormals);
}

void ShaderFeatureSet::AppendDefines(std::string& defines, bool supportsS3tc, bool dxt5nmNormals) const {
    // Mask 0x0021 gives "COMPILE_WITH_DETAIL;USE_NORMAL_MAPPING;". Each entry brings its own ';',
    // so text already in the list must end with one.
    for (const FeatureDefine& feature : kFeatureDefines) {
        if (Has(feature.bit))
            defines += feature.define;
    }
    if (Has(kNormalMapping) && supportsS3tc && dxt5nmNormals)
        defines += kDxt5nmDefine;
}

void ShaderFeatureCache::SetBuilt(std::uint32_t mask, ShaderProgram* program) {
    FeatureSlot& slot = slots_[mask & (ShaderFeatureSet::kMaskCount - 1)];
    // A null program is recorded as Failed, so a Built slot never holds null.
    slot.state = program != nullptr ? FeatureSlotState::Built : FeatureSlotState::Failed;
    slot.program = program;
}

void ShaderFeatureCache::SetFailed(std::uint32_t mask) {
    FeatureSlot& slot = slots_[mask & (ShaderFeatureSet::kMaskCount - 1)];
    slot.state = FeatureSlotState::Failed;
    slot.program = nullptr;
}

void ShaderFeatureCache::Forget(const ShaderProgram* program) {
    if (program == nullptr)
        return; // failed slots hold no program and stay failed
    // The loop runs to the end because several masks may hold the same program.
    for (FeatureSlot& slot : slots_) {
        if (slot.program == program)
            slot = FeatureSlot{};
    }
}

void ShaderFeatureCache::Clear() {
    // Failed slots return to NotBuilt as well, so their masks may be tried again.
    slots_.fill(FeatureSlot{});
}
