/*
 * Checks how a feature mask becomes shader define text and how the cache keeps the build state of
 * each mask. The first part compares whole strings, since the defines must appear in a fixed
 * order. The second walks one cache through built, failed, forgotten and cleared slots, each step
 * relying on the state left by the one before.
 */
#include "classes/vantor/renderer/shader_feature_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// The DXT5nm define needs three things together: the normal mapping bit 0x0020, S3TC support and
// DXT5nm-packed maps. The table takes each of them away in turn.
struct FeatureCase {
    const char* what;
    std::uint32_t mask;
    bool s3tc;
    bool dxt5nm;
    const char* defines;
};

class ShaderFeatureDefines : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(ShaderFeatureDefines, AppendsTheDefinesOfTheMaskInTheirOrder) {
    const FeatureCase& c = GetParam();
    // Text already present must survive, because AppendDefines adds to the string and does not
    // replace it.
    std::string defines = "BEFORE;";
    ShaderFeatureSet(c.mask).AppendDefines(defines, c.s3tc, c.dxt5nm);
    EXPECT_EQ(defines, std::string("BEFORE;") + c.defines) << c.what;
}

// Defines follow bit order from the lowest up. 0x0C00 is 0x0400 plus 0x0800, hence occlusion and
// then specular shininess. In 0x4001 the bit 0x4000 lies above the fourteen used, which leaves bit
// 0 and the detail define.
INSTANTIATE_TEST_SUITE_P(
    Masks, ShaderFeatureDefines,
    ::testing::Values(FeatureCase{"no bits", 0x0000, true, true, ""},
                      FeatureCase{"occlusion before specular shininess", 0x0C00, false, false,
                                  "COMPILE_WITH_OCCLUSION;COMPILE_WITH_SPECULAR_SHININESS;"},
                      FeatureCase{"normal maps, S3TC and DXT5nm", 0x0020, true, true,
                                  "USE_NORMAL_MAPPING;USE_NORMAL_MAPPING_DXT5nm;"},
                      FeatureCase{"normal maps without S3TC", 0x0020, false, true, "USE_NORMAL_MAPPING;"},
                      FeatureCase{"normal maps not DXT5nm-packed", 0x0020, true, false, "USE_NORMAL_MAPPING;"},
                      FeatureCase{"DXT5nm needs normal mapping", 0x2000, true, true, "COMPILE_WITH_SETTING_COLORS;"},
                      FeatureCase{"bits above the fourteen are dropped", 0x4001, false, false, "COMPILE_WITH_DETAIL;"},
                      FeatureCase{
                          "every bit, DXT5nm last", 0x3FFF, true, true,
                          "COMPILE_WITH_DETAIL;COMPILE_WITH_BLEND;COMPILE_WITH_UV_TRANSFORMATION;COMPILE_WITH_COLOR;"
                          "COMPILE_WITHOUT_FOG;USE_NORMAL_MAPPING;COMPILE_AS_LANDSCAPE;COMPILE_WITH_EMISSION;"
                          "COMPILE_WITH_UNIFORM_PARAMS;COMPILE_WITH_SPECULAR;COMPILE_WITH_OCCLUSION;"
                          "COMPILE_WITH_SPECULAR_SHININESS;COMPILE_WITH_MASK_PBR;COMPILE_WITH_SETTING_COLORS;"
                          "USE_NORMAL_MAPPING_DXT5nm;"}));

TEST(ShaderFeatureCache, KeepsFailedMasksApartFromProgramsAndForgetsARemovedProgram) {
    auto cache = std::make_unique<ShaderFeatureCache>();
    // Any non-null address will do, as the cache merely stores and compares it.
    auto* program = reinterpret_cast<ShaderProgram*>(&cache); // never dereferenced
    cache->SetBuilt(0x0001, program);
    // 0x4002 & 0x3FFF is 2, so the same program now sits in slots 1 and 2.
    cache->SetBuilt(0x4002, program); // the low fourteen bits: mask 2
    cache->SetFailed(0x0003);
    EXPECT_EQ(cache->Get(0x0002).state, FeatureSlotState::Built);
    EXPECT_EQ(cache->Get(0x0003).state, FeatureSlotState::Failed);
    EXPECT_EQ(cache->Get(0x0003).program, nullptr);
    EXPECT_EQ(cache->Get(0x0004).state, FeatureSlotState::NotBuilt);

    // Forgetting "no program" must not wipe the failed masks.
    cache->Forget(nullptr);
    EXPECT_EQ(cache->Get(0x0003).state, FeatureSlotState::Failed);
    // Must empty every slot that holds the program, both 1 and 2, and leave the failed mark on 3.
    cache->Forget(program);
    EXPECT_EQ(cache->Get(0x0001).state, FeatureSlotState::NotBuilt);
    EXPECT_EQ(cache->Get(0x0002).program, nullptr);
    EXPECT_EQ(cache->Get(0x0003).state, FeatureSlotState::Failed);

    // Clear, unlike Forget, wipes failed masks too, so they may be tried again.
    cache->Clear();
    EXPECT_EQ(cache->Get(0x0003).state, FeatureSlotState::NotBuilt);
}

} // namespace
