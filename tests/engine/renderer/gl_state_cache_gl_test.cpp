/*
 * Runs the state cache against a live GL context and checks which requests get through to GL. Each
 * test makes a series of cache calls while a GlCallCounter records the GL calls as text, then
 * compares that text with the calls expected, often asking GL itself as well. The cache is shared
 * by the whole process, so tests put back attributes, programs and textures before they finish.
 * The check of the start state therefore runs in a process of its own.
 */
#include "engine/renderer/gl_state_cache.h"

#include "engine/platform/configuration.h"
#include "engine/renderer/render_state.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace cache = engine::GLStateCache;
using Block = engine::RenderState::StateBlock;
using engine::RenderState;
using testing_support::GlCallCounter;
using Calls = std::vector<std::string>;

// Builds a call in the counter's text form, with enums and object names as decimal numbers:
// call("glEnable", GL_BLEND) gives "glEnable(3042)".
std::string call(const char* function, long long first) {
    return std::string(function) + "(" + std::to_string(first) + ")";
}

std::string call(const char* function, long long first, long long second) {
    return std::string(function) + "(" + std::to_string(first) + ", " + std::to_string(second) + ")";
}

using GLStateCacheGlTest = renderer_testing::RendererGlTest;

// The factors ONE and ZERO just replace the destination colour, so the cache disables blending and
// sends no glBlendFunc. A pair that really blends needs both the enable and the factors, and its
// repeat needs neither.
TEST_F(GLStateCacheGlTest, BlendFunctionTwiceMakesOneGLCall) {
    GlCallCounter counter;
    cache::blendFunc(GL_ONE, GL_ZERO);
    cache::blendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(counter.calls(), (Calls{call("glDisable", GL_BLEND)})) << "(ONE, ZERO) turns blending off instead";
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(Block::defaultState->blend);
    // The default state block mirrors what the cache did. STATE_BLEND is set while blending is off
    // and cleared once it is on again, when STATE_BLEND_FUNC is set for the new factors.
    EXPECT_TRUE(Block::defaultState->bits & RenderState::STATE_BLEND);

    counter.clear();
    cache::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cache::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(counter.calls(),
              (Calls{call("glEnable", GL_BLEND), call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)}));
    const Block& mirror = *Block::defaultState;
    EXPECT_TRUE(mirror.blend);
    EXPECT_EQ(mirror.blendSource, static_cast<std::uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(mirror.blendDestination, static_cast<std::uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(mirror.bits & (RenderState::STATE_BLEND | RenderState::STATE_BLEND_FUNC), RenderState::STATE_BLEND_FUNC);
}

TEST_F(GLStateCacheGlTest, ATextureBoundTwiceOnAUnitIsBoundOnce) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GlCallCounter counter;
    cache::bindTexture2DUnit(2, texture);
    cache::bindTexture2DUnit(2, texture);
    EXPECT_EQ(counter.calls(),
              (Calls{call("glActiveTexture", GL_TEXTURE2), call("glBindTexture", GL_TEXTURE_2D, texture)}));
    // GL reports the binding of the active unit. This works because the cache left unit 2 active.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);

    counter.clear();
    // This form binds on unit 0. The texture is already bound on unit 2, but each unit has its own
    // entry, so both the switch of unit and the bind must reach GL.
    cache::bindTexture2D(texture);
    EXPECT_EQ(counter.calls(),
              (Calls{call("glActiveTexture", GL_TEXTURE0), call("glBindTexture", GL_TEXTURE_2D, texture)}));
    cache::deleteTexture(texture);
}

// Deleting a texture makes GL drop its bindings. If the cache kept the name on units 0 and 3, the
// later requests would look like repeats and be skipped, leaving nothing bound there. Both binds
// must therefore come through again.
TEST_F(GLStateCacheGlTest, DeletingATextureForgetsItOnEveryUnit) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    cache::bindTexture2DUnit(0, texture);
    cache::bindTexture2DUnit(3, texture);
    GlCallCounter counter;
    cache::deleteTexture(texture);
    cache::bindTexture2DUnit(3, texture);
    cache::bindTexture2DUnit(0, texture);
    EXPECT_EQ(counter.callsOf("glBindTexture"),
              (Calls{call("glBindTexture", GL_TEXTURE_2D, texture), call("glBindTexture", GL_TEXTURE_2D, texture)}));
    EXPECT_EQ(counter.count("glDeleteTextures"), 1);
}

TEST_F(GLStateCacheGlTest, OtherTargetsShareTheUnitCache) {
    GLuint cubeMap = 0;
    glGenTextures(1, &cubeMap);
    GlCallCounter counter;
    cache::bindTextureUnit(1, cubeMap, GL_TEXTURE_CUBE_MAP);
    cache::bindTextureUnit(1, cubeMap, GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(counter.callsOf("glBindTexture"), (Calls{call("glBindTexture", GL_TEXTURE_CUBE_MAP, cubeMap)}));
    cache::deleteTexture(cubeMap);
}

TEST_F(GLStateCacheGlTest, UnitsBeyondTheCacheAlwaysReachGL) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    // Units count from 0, so the unit numbered kMaxTextureUnits exists only when the driver has at
    // least one more than that.
    if (units <= cache::kMaxTextureUnits) {
        GTEST_SKIP() << "the driver has no unit beyond " << cache::kMaxTextureUnits;
    }
    GlCallCounter counter;
    cache::bindTexture2DUnit(cache::kMaxTextureUnits, 0);
    cache::bindTexture2DUnit(cache::kMaxTextureUnits, 0);
    // There is no entry to compare with at this index, so even the same texture twice gives two
    // binds.
    EXPECT_EQ(counter.count("glBindTexture"), 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The mask has one bit per attribute. Going from 5 (binary 101) to 7 (binary 111) changes bit 1
// alone, so only attribute 1 is enabled. Going from 7 to 0 disables attributes 0, 1 and 2 in that
// order.
TEST_F(GLStateCacheGlTest, AttributeMaskChangesOnlyTheBitsThatDiffer) {
    cache::enableVertexAttribs(5);
    GlCallCounter counter;
    cache::enableVertexAttribs(7);
    EXPECT_EQ(counter.calls(), (Calls{call("glEnableVertexAttribArray", 1)}));
    counter.clear();
    cache::enableVertexAttribs(7);
    EXPECT_TRUE(counter.calls().empty());
    cache::enableVertexAttribs(0);
    EXPECT_EQ(counter.calls(), (Calls{call("glDisableVertexAttribArray", 0), call("glDisableVertexAttribArray", 1),
                                      call("glDisableVertexAttribArray", 2)}));
    GLint enabled = GL_TRUE;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
}

// A vertex-array object stores which attributes are enabled. If one stayed bound, the enable would
// change that object instead of the default state which the mask describes, so the cache binds 0
// first.
TEST_F(GLStateCacheGlTest, EnablingAttributesLeavesABoundVertexArrayFirst) {
    if (!engine::Configuration::getInstance()->supportsShareableVAO) {
        GTEST_SKIP() << "the driver has no vertex-array objects";
    }
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    GlCallCounter counter;
    cache::bindVAO(vertexArray);
    cache::bindVAO(vertexArray);
    cache::enableVertexAttribs(1);
    EXPECT_EQ(counter.calls(), (Calls{call("glBindVertexArray", vertexArray), call("glBindVertexArray", 0),
                                      call("glEnableVertexAttribArray", 0)}));
    // The mask outlives this test, so attribute 0 is switched off again for the tests that follow.
    cache::enableVertexAttribs(0);
    glDeleteVertexArrays(1, &vertexArray);
}

TEST_F(GLStateCacheGlTest, AProgramIsMadeCurrentOnceAndForgottenWhenDeleted) {
    const GLuint program = glCreateProgram();
    GlCallCounter counter;
    cache::useProgram(program);
    cache::useProgram(program);
    EXPECT_EQ(counter.calls(), (Calls{call("glUseProgram", program)}));
    // The program is still current here. The cache must forget it, so that the next useProgram is
    // not taken for a repeat.
    cache::deleteProgram(program);
    cache::deleteProgram(program);
    EXPECT_EQ(counter.count("glDeleteProgram"), 2) << "deleting always reaches GL";
    const GLuint next = glCreateProgram();
    counter.clear();
    cache::useProgram(next);
    EXPECT_EQ(counter.calls(), (Calls{call("glUseProgram", next)}));
    // GL only marks a program for deletion while it is current, so it is unbound first and can
    // then be freed at once.
    cache::useProgram(0);
    cache::deleteProgram(next);
}

// After a context is lost or replaced, every next request must reach GL,
// including the active unit: a new context starts on unit 0.
TEST_F(GLStateCacheGlTest, InvalidatingMakesEveryNextRequestReachGL) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const GLuint program = glCreateProgram();
    cache::useProgram(program);
    cache::blendFunc(GL_SRC_ALPHA, GL_ONE);
    cache::bindTexture2DUnit(3, texture);
    cache::enableVertexAttribs(1);

    cache::invalidateStateCache();
    // Calls GL directly, past the cache, to stand in for a new context on unit 0. Before the
    // invalidation the cache had unit 3 as active. If it still believed that, the bind below would
    // skip glActiveTexture and put the texture on unit 0.
    glActiveTexture(GL_TEXTURE0);
    GlCallCounter counter;
    cache::useProgram(program);
    cache::blendFunc(GL_SRC_ALPHA, GL_ONE);
    cache::bindTexture2DUnit(3, texture);
    cache::enableVertexAttribs(1);
    EXPECT_EQ(counter.count("glUseProgram"), 1);
    EXPECT_EQ(counter.count("glBlendFunc"), 1);
    EXPECT_EQ(counter.callsOf("glActiveTexture"), (Calls{call("glActiveTexture", GL_TEXTURE3)}));
    EXPECT_EQ(counter.count("glBindTexture"), 1);
    EXPECT_EQ(counter.count("glEnableVertexAttribArray"), 1) << "the cache forgot that attribute 0 was enabled";

    cache::enableVertexAttribs(0);
    cache::useProgram(0);
    cache::deleteProgram(program);
    cache::deleteTexture(texture);
}

// The start state needs a process whose cache was never used, so the check
// runs in a fresh copy of the test program.
class GLStateCacheStartDeathTest : public testing_support::GlewTest {};

TEST_F(GLStateCacheStartDeathTest, UnitsAbove15StartAsTextureZero) {
    // The threadsafe style starts the test program again for the death test, so the child's cache
    // is unused. The fast style would fork this process along with whatever earlier tests had left
    // in the cache.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Unit 20 starts out recorded as texture 0, so binding 0 there makes no GL call at all. Unit
    // 15 must start with some other record, because the same request there does reach GL. Unit 20
    // comes first so that the list of calls is still empty when it is checked. The result travels
    // back as the exit code, and _Exit ends the child without running static destructors or exit
    // handlers.
    EXPECT_EXIT(
        {
            GlCallCounter counter;
            cache::bindTexture2DUnit(20, 0);
            const bool silentOnUnit20 = counter.calls().empty();
            cache::bindTexture2DUnit(15, 0);
            const bool unit15Reached = counter.count("glBindTexture") == 1;
            std::_Exit(silentOnUnit20 && unit15Reached ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
