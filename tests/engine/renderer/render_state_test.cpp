/*
 * Checks the bookkeeping of state blocks without a GL context: default values, the bit each setter
 * maintains, and the lifetime of the shared default block. The bits tell which states are off
 * their defaults, so a setter has to update its value and its bit together. GL constants come from
 * a header of plain values, which keeps GL itself out of these tests.
 */
#include "engine/renderer/render_state.h"
#include "tests/engine/renderer/gl_enum_values.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using engine::RenderState;
using Block = engine::RenderState::StateBlock;
using renderer_testing::kClockwise;
using renderer_testing::kFront;
using renderer_testing::kGreater;
using renderer_testing::kSrcAlpha;

// These are the block's defaults, not GL's: a new context has depth test and blending off and
// depth writes on, the opposite in all three.
TEST(StateBlockTest, StartsAtTheDefaultsWithNoChangedBits) {
    Block* block = Block::create();
    EXPECT_FALSE(block->cullFace);
    EXPECT_TRUE(block->depthTest);
    EXPECT_FALSE(block->depthWrite);
    EXPECT_EQ(block->depthFunction, Block::kLess);
    EXPECT_TRUE(block->blend);
    EXPECT_EQ(block->blendSource, Block::kOne);
    EXPECT_EQ(block->blendDestination, Block::kZero);
    EXPECT_EQ(block->cullFaceSide, Block::kBack);
    EXPECT_EQ(block->frontFace, Block::kCounterClockwise);
    EXPECT_EQ(block->bits, 0u);
}

// Each setter sets its bit for a value off the default and clears it again
// for the default, leaving the other bits alone.
TEST(StateBlockTest, EachSetterKeepsItsBitTrueToTheDefault) {
    struct Case {
        const char* name;
        std::uint32_t bit;
        // Moves one state off its default, and back undoes it. The blend function is at its
        // default only when both halves are, so (kOne, kOne) has to set the bit although its
        // source is the default.
        std::function<void(Block&)> change;
        std::function<void(Block&)> back;
    } cases[] = {
        {"blend", RenderState::STATE_BLEND, [](Block& b) { b.setBlend(false); }, [](Block& b) { b.setBlend(true); }},
        {"blend function", RenderState::STATE_BLEND_FUNC, [](Block& b) { b.setBlendFunc(kSrcAlpha, Block::kZero); },
         [](Block& b) { b.setBlendFunc(Block::kOne, Block::kZero); }},
        {"blend destination alone", RenderState::STATE_BLEND_FUNC,
         [](Block& b) { b.setBlendFunc(Block::kOne, Block::kOne); },
         [](Block& b) { b.setBlendFunc(Block::kOne, Block::kZero); }},
        {"cull face", RenderState::STATE_CULL_FACE, [](Block& b) { b.setCullFace(true); },
         [](Block& b) { b.setCullFace(false); }},
        {"cull face side", RenderState::STATE_CULL_FACE_SIDE, [](Block& b) { b.setCullFaceSide(kFront); },
         [](Block& b) { b.setCullFaceSide(Block::kBack); }},
        {"front face", RenderState::STATE_FRONT_FACE, [](Block& b) { b.setFrontFace(kClockwise); },
         [](Block& b) { b.setFrontFace(Block::kCounterClockwise); }},
        {"depth test", RenderState::STATE_DEPTH_TEST, [](Block& b) { b.setDepthTest(false); },
         [](Block& b) { b.setDepthTest(true); }},
        {"depth write", RenderState::STATE_DEPTH_WRITE, [](Block& b) { b.setDepthWrite(true); },
         [](Block& b) { b.setDepthWrite(false); }},
        {"depth function", RenderState::STATE_DEPTH_FUNC, [](Block& b) { b.setDepthFunction(kGreater); },
         [](Block& b) { b.setDepthFunction(Block::kLess); }},
    };
    for (const Case& c : cases) {
        Block* block = Block::create();
        // A setter that assigned the whole word instead of changing its own bit would lose this
        // one.
        block->bits = 0x10000; // a bit no setter owns
        c.change(*block);
        EXPECT_EQ(block->bits, 0x10000u | c.bit) << c.name;
        // Repeating the same value catches a setter that toggles its bit, which would clear it on
        // the second call.
        c.change(*block);
        EXPECT_EQ(block->bits, 0x10000u | c.bit) << c.name << " set twice";
        c.back(*block);
        EXPECT_EQ(block->bits, 0x10000u) << c.name << " back to default";
    }
}

TEST(RenderStateTest, InitializeMakesOneDefaultBlockAndFinalizeForgetsIt) {
    // Drops any block an earlier test left behind, so that the initialize below really has to
    // create one.
    RenderState::finalize();
    RenderState::initialize();
    Block* first = Block::defaultState;
    ASSERT_NE(first, nullptr);
    // Replacing the block here would lose the recorded state and strand pointers such as first.
    RenderState::initialize();
    EXPECT_EQ(Block::defaultState, first) << "a second initialize keeps the block";
    RenderState::finalize();
    EXPECT_EQ(Block::defaultState, nullptr);
}

} // namespace
