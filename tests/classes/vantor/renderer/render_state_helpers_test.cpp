/*
 * Checks the three render state blocks that the render layer shares among its passes: when they
 * exist, what they hold and who keeps them alive. Before r_InitStateBlocks the lookup gives null;
 * afterwards it gives the same pointers however often the set-up runs, with their states put back.
 * The blocks live in the global layer state and are also held by the autorelease pool, so the
 * fixture resets the first and clears the second.
 */
#include "classes/vantor/renderer/render_state_helpers.h"

#include "classes/vantor/renderer/render_layer_state.h"
#include "engine/core/autorelease_pool.h"

#include <gtest/gtest.h>

namespace {

using engine::RenderState;

constexpr std::uint32_t kOne = 1;  // GL_ONE
constexpr std::uint32_t kZero = 0; // GL_ZERO

class SharedStateBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRenderLayerState(); }
    void TearDown() override {
        ResetRenderLayerState();
        // Clearing the pool drops the references it still holds to this test's blocks, so they do
        // not pile up into the next test.
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(SharedStateBlocksTest, NoBlocksBeforeTheFirstSetUp) {
    EXPECT_EQ(r_GetStateBlock(SharedStateBlock::CulledBlended), nullptr);
    EXPECT_EQ(r_GetStateBlock(SharedStateBlock::Culled), nullptr);
    EXPECT_EQ(r_GetStateBlock(SharedStateBlock::TwoSided), nullptr);
}

TEST_F(SharedStateBlocksTest, BlocksHoldTheirStates) {
    r_InitStateBlocks();
    struct Case {
        SharedStateBlock block;
        bool cullFace;
        bool blend;
    };
    const Case cases[] = {
        {SharedStateBlock::CulledBlended, true, true},
        {SharedStateBlock::Culled, true, false},
        {SharedStateBlock::TwoSided, false, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.block));
        const RenderState::StateBlock* block = r_GetStateBlock(testCase.block);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->cullFace, testCase.cullFace);
        EXPECT_TRUE(block->depthTest);
        EXPECT_TRUE(block->depthWrite);
        EXPECT_EQ(block->blend, testCase.blend);
        // Set bits are what the block applies; culling and depth writes
        // differ from the defaults where the block asks for them.
        EXPECT_EQ((block->bits & RenderState::STATE_CULL_FACE) != 0, testCase.cullFace);
        EXPECT_NE(block->bits & RenderState::STATE_DEPTH_WRITE, 0u);
    }
    const RenderState::StateBlock* blended = r_GetStateBlock(SharedStateBlock::CulledBlended);
    // One and zero give source * 1 + destination * 0, so blending is on but the result is the
    // plain source colour until a pass sets other factors.
    EXPECT_EQ(blended->blendSource, kOne);
    EXPECT_EQ(blended->blendDestination, kZero);
}

TEST_F(SharedStateBlocksTest, EverySetUpKeepsTheBlocksAndRestoresTheirStates) {
    r_InitStateBlocks();
    RenderState::StateBlock* culled = r_GetStateBlock(SharedStateBlock::Culled);
    // The bits are saved before the block is changed, as the setters below may alter them as well
    // as the values.
    const std::uint32_t culledBits = culled->bits;
    // A pass changed the shared block (the shadow pass culls other sides).
    culled->setCullFace(false);
    culled->setBlend(true);

    r_InitStateBlocks();
    // The address must stay the same because callers may hold the pointer across a set-up;
    // replacing the block would leave them with a stale one.
    EXPECT_EQ(r_GetStateBlock(SharedStateBlock::Culled), culled);
    EXPECT_TRUE(culled->cullFace);
    EXPECT_FALSE(culled->blend);
    EXPECT_EQ(culled->bits, culledBits);
}

TEST_F(SharedStateBlocksTest, TheLayerHoldsItsOwnReference) {
    r_InitStateBlocks();
    // Without a reference of the layer's own, this would free the blocks and leave the lookup
    // below with a dangling pointer.
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    // Still alive after the pool let go of its reference.
    EXPECT_EQ(r_GetStateBlock(SharedStateBlock::TwoSided)->getReferenceCount(), 1);
}

} // namespace
