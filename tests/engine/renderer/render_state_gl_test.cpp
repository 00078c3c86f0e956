/*
 * Checks that a state block and the GL context stay in step when states are restored, bound or
 * applied. Block::defaultState, called the mirror here, records what GL is believed to hold, and
 * its bits mark the states that are off their defaults. The tests therefore set GL and the mirror
 * in pairs, run one block operation, then query GL and the mirror separately. Blend functions also
 * pass through the state cache, a third record with its own effect on blending.
 */
#include "engine/renderer/render_state.h"

#include "engine/renderer/gl_state_cache.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

namespace cache = engine::GLStateCache;
using Block = engine::RenderState::StateBlock;
using engine::RenderState;
using renderer_testing::depthMask;
using testing_support::GlCallCounter;

// GL writes nothing when a query fails, so the zero start makes a bad name return 0 instead of
// garbage.
GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

class RenderStateGlTest : public renderer_testing::RendererGlTest {
protected:
    // GL and the default block agree on everything off its defaults that the
    // test starts from: blending off, cull face on, depth test on, depth
    // writes on, depth function GL_GREATER, front face GL_CW, and, when asked,
    // the blend function (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
    void startOffTheDefaults(bool blendFunctionChanged) {
        if (blendFunctionChanged) {
            cache::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Choosing a blend function through the cache can also switch blending, so it is
            // turned off after that call, in GL and in the mirror alike.
            glDisable(GL_BLEND);
            mirror().setBlend(false);
        } else {
            // For this pair the cache itself switches blending off, so no glDisable is needed. The
            // mirror's blend function is then at its default and its bit is clear.
            cache::blendFunc(GL_ONE, GL_ZERO);
            mirror().setBlendFunc(GL_ONE, GL_ZERO);
        }
        glEnable(GL_CULL_FACE);
        mirror().setCullFace(true);
        // On is the block's default but not that of a new context. GL needs the call, while the
        // mirror's setter just clears the bit.
        glEnable(GL_DEPTH_TEST);
        mirror().setDepthTest(true);
        glDepthMask(GL_TRUE);
        mirror().setDepthWrite(true);
        glDepthFunc(GL_GREATER);
        mirror().setDepthFunction(GL_GREATER);
        glFrontFace(GL_CW);
        mirror().setFrontFace(GL_CW);
    }

    // Dereferences without a check: the block exists only once the fixture has given the director
    // its view.
    static Block& mirror() { return *Block::defaultState; }
};

TEST_F(RenderStateGlTest, RestoreWithAMaskCoveringEveryChangedBitChangesNothing) {
    startOffTheDefaults(true);
    const std::uint32_t changed = mirror().bits;
    GlCallCounter counter;
    // The cull face side was not changed above, so naming it in the mask as well must make no
    // difference.
    Block::restore(changed | RenderState::STATE_CULL_FACE_SIDE);
    EXPECT_TRUE(counter.calls().empty());
    EXPECT_EQ(mirror().bits, changed);
}

TEST_F(RenderStateGlTest, RestorePutsEveryChangedStateBackButTheMasked) {
    startOffTheDefaults(true);
    Block::restore(RenderState::STATE_DEPTH_FUNC);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(depthMask());
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_GREATER) << "masked";
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA) << "the cache's pair was not (ONE, ZERO): glBlendFunc is left";
    // Blending was first switched on, then the blend function's restore went
    // through the cache, which switches blending off for (ONE, ZERO).
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // The depth function's bit survives because it was masked. The blend bit is set although it
    // was not masked, since blending ended up off and its default is on.
    EXPECT_EQ(mirror().bits, RenderState::STATE_BLEND | RenderState::STATE_DEPTH_FUNC);
    EXPECT_FALSE(mirror().blend);
    EXPECT_EQ(mirror().blendSource, Block::kOne);
    EXPECT_FALSE(mirror().cullFace);
    EXPECT_EQ(mirror().frontFace, Block::kCounterClockwise);
}

TEST_F(RenderStateGlTest, RestoringOnlyTheBlendFunctionLeavesBlendingOffAndMarked) {
    cache::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Writing the bits directly marks the blend function and nothing else, so any change to
    // blending after the restore comes from the cache.
    mirror().bits = RenderState::STATE_BLEND_FUNC;
    Block::restore(0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(mirror().bits, RenderState::STATE_BLEND);
    EXPECT_FALSE(mirror().blend);
}

TEST_F(RenderStateGlTest, BindingABlockThatOnlyWritesDepthLeavesEverythingElseAtDefault) {
    // Starting with the blend function unmarked matters: restoring a marked one would go through
    // the cache, which would switch blending off again and break the expectation below.
    startOffTheDefaults(false);
    Block* block = Block::create();
    // Depth writes are already on, so bind has to leave them on while the other changed states go
    // back to their defaults.
    block->setDepthWrite(true);
    block->bind();
    EXPECT_TRUE(depthMask());
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "blending on is the default";
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(mirror().bits, RenderState::STATE_DEPTH_WRITE);
    EXPECT_TRUE(mirror().depthWrite);
}

TEST_F(RenderStateGlTest, ApplyingChangesTouchesOnlyStatesThatDifferFromTheMirror) {
    startOffTheDefaults(true);
    Block* block = Block::create();
    block->setCullFace(true);           // already on
    block->setDepthFunction(GL_GEQUAL); // differs
    block->setCullFaceSide(GL_FRONT);   // differs
    // Assigning the field skips the setter, so the block holds a value that its bits do not
    // announce.
    block->depthTest = false;           // bit not set: ignored
    GlCallCounter counter;
    block->applyChanges();
    // The exact list also fixes the order, cull face side before depth function, although the
    // setters ran the other way round. glEnable is absent because the mirror already has culling
    // on.
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glCullFace(" + std::to_string(GL_FRONT) + ")",
                                                         "glDepthFunc(" + std::to_string(GL_GEQUAL) + ")"}));
    EXPECT_EQ(mirror().depthFunction, static_cast<std::uint32_t>(GL_GEQUAL));
    EXPECT_EQ(mirror().cullFaceSide, static_cast<std::uint32_t>(GL_FRONT));
    EXPECT_TRUE(mirror().bits & RenderState::STATE_CULL_FACE_SIDE);
    EXPECT_TRUE(mirror().depthTest);
}

TEST_F(RenderStateGlTest, ABlockBlendFunctionGoesThroughTheCache) {
    cache::blendFunc(GL_ONE, GL_ZERO);
    // The cache call above left blending off. It is switched on again in GL and the mirror,
    // because the block under test sets only the function.
    glEnable(GL_BLEND);
    mirror().setBlend(true);
    mirror().setBlendFunc(GL_ONE, GL_ZERO);
    Block* block = Block::create();
    block->setBlendFunc(GL_DST_COLOR, GL_ZERO);
    block->applyChanges();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_DST_COLOR);
    // Counting starts after applyChanges. Had the block called glBlendFunc directly, the cache
    // would still hold (GL_ONE, GL_ZERO) and this repeat would reach GL.
    GlCallCounter counter;
    cache::blendFunc(GL_DST_COLOR, GL_ZERO);
    EXPECT_TRUE(counter.calls().empty()) << "the cache knows the pair";
}

} // namespace
