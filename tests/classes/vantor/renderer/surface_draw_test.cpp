/*
 * Checks how r_ModelSurfaceContext fills a draw context from a model surface, its entity and a
 * skin cache entry. The fixture builds one small surface and entity. Each test changes the entity
 * or the client state, builds a context through Context() and compares its fields with what went
 * in. The graphics quality comes from global state, which is therefore reset around each test.
 */
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/shader_stages.h"
#include "classes/vantor/renderer/surface_draw.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The context a model surface is drawn with, from its surface and entity.
class ModelSurfaceContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetRenderClientState() = RenderClientState{};
        surface.vertexCount = 6;
        surface.indexCount = 12;
        surface.positions.assign(18, 0.0f);
        surface.indices.assign(12, 0);
        surface.weights.resize(8);
        surface.weightCounts.assign(6, 1);
        surface.adjacency = {0, 1, kEndOfRecord};
        surface.smoothAngle = 45.0f;
        entity.shaderHandle = 5;
        entity.poseKey = 77;
    }
    void TearDown() override { GetRenderClientState() = RenderClientState{}; }

    // The context keeps pointers into the fixture (weights, adjacency, entry), so it must not
    // outlive the test. Only the level varies between calls; it is the middle part of the skin
    // key, giving {3, 0, 1} by default.
    SurfaceContext Context(std::int32_t level = 0) {
        return r_ModelSurfaceContext(surface, entity, 4, {3, level, 1}, &entry, 1, 2);
    }

    static constexpr std::uint32_t kEndOfRecord = 0xFFFFFFFFu;
    ModelSurface surface;
    RenderEntity entity;
    SkinCacheEntry entry;
};

// The pointer comparisons prove that the weights, adjacency and cache entry are referred to in
// place and not copied. The weight count is the length of the weight array, 8, not the vertex
// count of 6.
TEST_F(ModelSurfaceContextTest, TheSkinningGetsItsKeysWeightsAndAdjacency) {
    const SurfaceContext context = Context();
    EXPECT_EQ(context.skinKey, (SkinCacheKey{3, 0, 1}));
    EXPECT_EQ(context.poseKey, 77);
    EXPECT_EQ(context.skinEntry, &entry);
    EXPECT_EQ(context.poseBoneCount, 2);
    EXPECT_EQ(context.weights, surface.weights.data());
    EXPECT_EQ(context.weightCount, 8);
    EXPECT_EQ(context.adjacency, &surface.adjacency);
    EXPECT_EQ(context.smoothAngle, 45.0f);
    EXPECT_EQ(context.shader.handle(), 5) << "the entity's shader first";
}

TEST_F(ModelSurfaceContextTest, FlagsCarryThePoseTheEntityWordAndItsOverrides) {
    struct Case {
        const char* name;
        void (*set)(RenderEntity&);
        std::uint32_t flags;
    };
    // The pose flag is expected in every row because it does not depend on the entity. The second
    // row sets both halves of the word: of 0x12345678 only 0x12340000 survives, so low entity bits
    // cannot pass for surface flags.
    const Case cases[] = {
        {"the pose alone", [](RenderEntity&) {}, surface_flag::kSkeletalPose},
        {"the upper word kept, the lower dropped", [](RenderEntity& e) { e.flags = 0x12345678u; },
         0x12340000u | surface_flag::kSkeletalPose},
        {"a colour override", [](RenderEntity& e) { e.color = 0xFF00FF00u; },
         surface_flag::kSkeletalPose | surface_flag::kColourOverride},
        {"emission", [](RenderEntity& e) { e.colorSlots[0] = 1; },
         surface_flag::kSkeletalPose | surface_flag::kEmissionColour},
        {"physically based", [](RenderEntity& e) { e.colorSlots[1] = 1; },
         surface_flag::kSkeletalPose | surface_flag::kPbrColour},
        {"an object colour", [](RenderEntity& e) { e.colorSlots[5] = 1; },
         surface_flag::kSkeletalPose | surface_flag::kObjectColours},
        {"object parameters", [](RenderEntity& e) { e.hasUniforms = 1; },
         surface_flag::kSkeletalPose | surface_flag::kObjectParameters},
    };
    for (const Case& c : cases) {
        // A fresh entity per case keeps one override from leaking into the next expectation.
        entity = RenderEntity{};
        c.set(entity);
        EXPECT_EQ(Context().flags, c.flags) << c.name;
    }
}

TEST_F(ModelSurfaceContextTest, TheLowestQualityDropsTheDetailOfFartherLevels) {
    // The test only compares this pointer, so no texture needs to exist behind it.
    auto* detail = reinterpret_cast<engine::Texture2D*>(0x1000);
    entity.detailTexture = detail;
    entity.detailParam = 9;
    struct Case {
        std::int32_t quality;
        std::int32_t level;
        bool detailKept;
    };
    // Quality 0 and a level above 0 must come together: (0, 0) and (1, 1) each meet one condition
    // and keep the detail, (0, 1) meets both and loses texture and scale.
    for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{1, 1, true}, Case{3, 2, true}}) {
        GetRenderClientState().graphicsQuality = c.quality;
        const SurfaceContext context = Context(c.level);
        EXPECT_EQ(context.detailTexture, c.detailKept ? detail : nullptr) << c.quality << " " << c.level;
        EXPECT_EQ(context.detailScale, c.detailKept ? 9 : 0) << c.quality << " " << c.level;
    }
}

} // namespace
