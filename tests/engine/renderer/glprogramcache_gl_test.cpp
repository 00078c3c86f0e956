/*
 * Checks the table of built-in programs by compiling and linking them on a live GL context, then
 * looking at their names, matrix usage, uniforms and attributes. Several tests change the light
 * counts in the shared Configuration and have the cache rebuild its lit programs, either directly
 * or through the config event. The order matters there: the counts are read during the rebuild, so
 * they must be set first. The last tests cover who owns a program when it is replaced or when the
 * director shuts down.
 */
#include "engine/renderer/glprogramcache.h"

#include "engine/core/configuration.h"
#include "engine/core/director.h"
#include "engine/core/eventdispatcher.h"
#include "engine/renderer/glprogram.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Configuration;
using engine::GLProgram;
using engine::GLProgramCache;

// The uniforms through which the lit programs receive their lights.
const std::vector<std::string> kLightUniforms = {
    "u_AmbientLightSourceColor",      "u_DirLightSourceColor",          "u_DirLightSourceDirection",
    "u_PointLightSourceColor",        "u_PointLightSourceRangeInverse", "u_PointLightSourcePosition",
    "u_SpotLightSourceColor",         "u_SpotLightSourceDirection",     "u_SpotLightSourceInnerAngleCos",
    "u_SpotLightSourceOuterAngleCos", "u_SpotLightSourceRangeInverse",  "u_SpotLightSourcePosition",
};

// The programs that take lights. Tests also read the names: those containing "Bumped" are expected
// to use normal mapping, and the others are not.
const std::vector<std::string> kLitPrograms = {
    "Shader3DPositionNormal",
    "Shader3DPositionNormalTexture",
    "Shader3DSkinPositionNormalTexture",
    "Shader3DPositionBumpedNormalTexture",
    "Shader3DSkinPositionBumpedNormalTexture",
};

class GLProgramCacheGlTest : public renderer_testing::RendererGlTest {
protected:
    // Configuration is a singleton, so changed light counts would leak into later tests and their
    // shaders. One light of each kind is the default that LitProgramsExposeTheirLightUniforms
    // relies on.
    void TearDown() override {
        Configuration* configuration = Configuration::getInstance();
        configuration->maxDirectionalLights = 1;
        configuration->maxPointLights = 1;
        configuration->maxSpotLights = 1;
        RendererGlTest::TearDown();
    }

    // Gives null for an unknown name, so a test that uses the result without checking it depends
    // on the name being in the table.
    static GLProgram* program(const std::string& name) { return GLProgramCache::getInstance()->getProgram(name); }

    // The compile or link logs of a built-in type built afresh, for a
    // failure message.
    static std::string buildLog(int type) {
        // This program is never added to the cache, so building it leaves the cached one as it
        // was. The logs are read before release gives up its only reference.
        auto* fresh = new GLProgram();
        GLProgramCache::getInstance()->loadDefaultProgram(fresh, type);
        std::string log = fresh->getShaderLog(fresh->getVertexShader()) +
                          fresh->getShaderLog(fresh->getFragmentShader()) + fresh->getProgramLog(fresh->getProgram());
        fresh->release();
        return log;
    }
};

TEST_F(GLProgramCacheGlTest, EveryBuiltinProgramCompilesAndLinksUnderItsName) {
    ASSERT_EQ(GLProgramCache::kBuiltinProgramCount, 35);
    for (int type = 0; type < GLProgramCache::kBuiltinProgramCount; ++type) {
        const char* name = GLProgramCache::getBuiltinProgramName(type);
        ASSERT_NE(name, nullptr) << type;
        GLProgram* built = program(name);
        ASSERT_NE(built, nullptr) << name;
        // The streamed message is evaluated only when the expectation fails, so the second build
        // costs nothing on a pass.
        EXPECT_NE(built->getProgram(), 0u) << name << ":\n" << buildLog(type);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Valid types run from 0 to kBuiltinProgramCount - 1, which is 34. Both neighbours of that range,
// -1 and 35, give a null name, and loading type 35 leaves the program without a GL object.
TEST_F(GLProgramCacheGlTest, UnknownNamesAndTypesHaveNoProgram) {
    EXPECT_EQ(program("ShaderNobodyBuilt"), nullptr);
    EXPECT_EQ(GLProgramCache::getBuiltinProgramName(-1), nullptr);
    EXPECT_EQ(GLProgramCache::getBuiltinProgramName(GLProgramCache::kBuiltinProgramCount), nullptr);
    auto* untouched = new GLProgram();
    GLProgramCache::getInstance()->loadDefaultProgram(untouched, GLProgramCache::kBuiltinProgramCount);
    EXPECT_EQ(untouched->getProgram(), 0u);
    untouched->release();
}

// Type numbers and names must stay paired. Inserting a type in the middle of the table would shift
// the later names and fail here, for example at 23 or 33.
TEST_F(GLProgramCacheGlTest, TheNameOfEachTypeIsTheOneCallersAskFor) {
    EXPECT_STREQ(GLProgramCache::getBuiltinProgramName(0), "ShaderPositionTextureColor");
    EXPECT_STREQ(GLProgramCache::getBuiltinProgramName(10), "ShaderPosition_uColor");
    EXPECT_STREQ(GLProgramCache::getBuiltinProgramName(23), "Shader3DPositionBumpedNormalTexture");
    EXPECT_STREQ(GLProgramCache::getBuiltinProgramName(33), "#ShaderETC1ASPositionTextureGray_noMVP");
    EXPECT_STREQ(GLProgramCache::getBuiltinProgramName(34), "ShaderLayerRadialGradient");
}

// Positions of these programs arrive transformed: only the projection may
// touch them, never a model-view matrix.
TEST_F(GLProgramCacheGlTest, ProgramsForTransformedPositionsUseTheProjectionOnly) {
    const char* const projectionOnly[] = {
        "ShaderPositionTextureColor_noMVP",
        "ShaderPositionTextureColorAlphaTest_NoMV",
        "ShaderPositionColor_noMVP",
        "ShaderUIGrayScale",
        "#ShaderETC1ASPositionTextureColor_noMVP",
        "#ShaderETC1ASPositionTextureGray_noMVP",
        "Shader3DParticleTexture",
        "Shader3DParticleColor",
    };
    for (const char* name : projectionOnly) {
        // Compares the whole set of flags, so any further matrix bit fails the test as well.
        EXPECT_EQ(program(name)->getUsage(), GLProgram::USAGE_P_MATRIX) << name;
    }
    EXPECT_EQ(program("ShaderPositionTextureColor")->getUsage(), GLProgram::USAGE_MVP_MATRIX);
    // This lit program takes the projection, model-view and normal matrices separately, without
    // the combined matrix.
    EXPECT_EQ(program("Shader3DPositionNormalTexture")->getUsage(),
              GLProgram::USAGE_P_MATRIX | GLProgram::USAGE_MV_MATRIX | GLProgram::USAGE_NORMAL_MATRIX);
}

TEST_F(GLProgramCacheGlTest, LitProgramsExposeTheirLightUniforms) {
    for (const std::string& name : kLitPrograms) {
        for (const std::string& uniform : kLightUniforms) {
            // A linker may drop uniforms that don't affect the output, so finding one shows that
            // the program really uses it.
            EXPECT_NE(program(name)->getUniform(uniform), nullptr) << name << " lacks " << uniform;
        }
    }
    const GLProgram::Uniform* range =
        program("Shader3DPositionNormalTexture")->getUniform("u_PointLightSourceRangeInverse");
    ASSERT_NE(range, nullptr);
    // For an array uniform, size is the number of elements, which here follows the configured
    // count of point lights.
    EXPECT_EQ(range->size, 1) << "one point light by default";
    EXPECT_EQ(range->type, static_cast<std::uint32_t>(GL_FLOAT));
}

TEST_F(GLProgramCacheGlTest, OnlyTheBumpedProgramsSeeNormalMapping) {
    for (const std::string& name : kLitPrograms) {
        const bool bumped = name.find("Bumped") != std::string::npos;
        GLProgram* lit = program(name);
        // Works in both directions: the bumped programs must have the normal map, tangent and
        // binormal, and the other lit programs must have none of them.
        EXPECT_EQ(lit->getUniform("u_normalTex") != nullptr, bumped) << name;
        EXPECT_EQ(lit->getVertexAttrib("a_tangent") != nullptr, bumped) << name;
        EXPECT_EQ(lit->getVertexAttrib("a_binormal") != nullptr, bumped) << name;
    }
    GLProgram* bumped = program("Shader3DPositionBumpedNormalTexture");
    ASSERT_NE(bumped->getVertexAttrib("a_tangent"), nullptr);
    EXPECT_EQ(bumped->getVertexAttrib("a_tangent")->index, GLProgram::VERTEX_ATTRIB_TANGENT);
}

TEST_F(GLProgramCacheGlTest, TheLightMacrosCarryTheConfiguredCounts) {
    Configuration* configuration = Configuration::getInstance();
    configuration->maxDirectionalLights = 2;
    configuration->maxPointLights = 0;
    configuration->maxSpotLights = 3;
    // Each macro brings its own line feed before and after, which leaves an empty line between two
    // of them. A count of zero is still written out, so the shader sees the value 0 instead of an
    // undefined name.
    EXPECT_EQ(
        GLProgramCache::getInstance()->getShaderMacrosForLight(),
        "\n#define MAX_DIRECTIONAL_LIGHT_NUM 2 \n\n#define MAX_POINT_LIGHT_NUM 0 \n\n#define MAX_SPOT_LIGHT_NUM 3 \n");
}

// GLSL has no arrays of length zero, so with a count of 0 the declarations themselves must go, not
// just the loops over them. Here point lights vanish while the spot light array grows from 1 to 2.
TEST_F(GLProgramCacheGlTest, ALightKindWithACountOfZeroIsCompiledOut) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    // Fetched before the counts change, so the pointer can be compared after the reload. Code that
    // holds on to a program keeps a valid pointer because the same object is rebuilt.
    GLProgram* lit = program("Shader3DSkinPositionBumpedNormalTexture");
    Configuration* configuration = Configuration::getInstance();
    configuration->maxPointLights = 0;
    configuration->maxSpotLights = 2;
    cache->reloadLightPrograms();

    EXPECT_EQ(program("Shader3DSkinPositionBumpedNormalTexture"), lit) << "rebuilt in place";
    EXPECT_NE(lit->getProgram(), 0u);
    EXPECT_EQ(lit->getUniform("u_PointLightSourceColor"), nullptr);
    EXPECT_EQ(lit->getUniform("u_PointLightSourcePosition"), nullptr);
    ASSERT_NE(lit->getUniform("u_SpotLightSourceColor"), nullptr);
    EXPECT_EQ(lit->getUniform("u_SpotLightSourceColor")->size, 2);
}

// With all three counts at zero no light array is left, and the shaders must still compile and
// link on what remains.
TEST_F(GLProgramCacheGlTest, ProgramsWithoutAnyLightStillLink) {
    Configuration* configuration = Configuration::getInstance();
    configuration->maxDirectionalLights = 0;
    configuration->maxPointLights = 0;
    configuration->maxSpotLights = 0;
    GLProgramCache::getInstance()->reloadLightPrograms();
    for (const std::string& name : kLitPrograms) {
        EXPECT_NE(program(name)->getProgram(), 0u) << name;
        EXPECT_EQ(program(name)->getUniform("u_DirLightSourceColor"), nullptr) << name;
    }
}

TEST_F(GLProgramCacheGlTest, TheConfigEventRebuildsTheLitPrograms) {
    GLProgram* lit = program("Shader3DPositionNormal");
    Configuration::getInstance()->maxPointLights = 0;
    // The cache listens for this event and rebuilds without being called directly. The new count
    // is already set, because the rebuild reads it while the event is handled.
    director->getEventDispatcher()->dispatchCustomEvent(GLProgramCache::kConfigFileLoadedEvent);
    EXPECT_NE(lit->getProgram(), 0u);
    EXPECT_EQ(lit->getUniform("u_PointLightSourceColor"), nullptr);
}

TEST_F(GLProgramCacheGlTest, TheUniformColourProgramAlsoTakesItsPositionAsAVertex) {
    GLProgram* uniformColour = program("ShaderPosition_uColor");
    EXPECT_NE(uniformColour->getUniform("u_color"), nullptr);
    EXPECT_NE(uniformColour->getUniform("u_pointSize"), nullptr);
    // The position must sit at the engine's fixed index for vertex positions, as bumped programs
    // are checked to do for their tangent.
    EXPECT_EQ(uniformColour->getVertexAttrib("a_position")->index, GLProgram::VERTEX_ATTRIB_POSITION);
}

TEST_F(GLProgramCacheGlTest, AddedProgramsReplaceAndReleaseTheOldOne) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    auto* first = new GLProgram();
    // The extra reference keeps the first program alive after it is replaced, so its count can
    // still be read.
    first->retain();
    cache->addProgram(first, "GameProgram");
    EXPECT_EQ(cache->getProgram("GameProgram"), first);
    // The test doesn't release this one, since addProgram takes over the reference that came with
    // new. The count of the first program shows it: 1 from new, 2 after retain, and back to 1 once
    // it is replaced.
    auto* second = new GLProgram();
    cache->addProgram(second, "GameProgram");
    EXPECT_EQ(cache->getProgram("GameProgram"), second);
    EXPECT_EQ(first->getReferenceCount(), 1) << "the cache gave its reference back";
    first->release();
}

TEST_F(GLProgramCacheGlTest, TheDirectorsResetReleasesTheCacheAndItsListener) {
    GLProgram* kept = program("ShaderPositionColor");
    // Without this reference the program would be destroyed along with the cache, and reading its
    // count below would touch freed memory.
    kept->retain();
    director->end();
    // The count is checked only after end has been followed by one turn of the main loop.
    director->mainLoop();
    director = nullptr;
    EXPECT_EQ(kept->getReferenceCount(), 1) << "the cache's reference went with it";
    kept->release();
}

} // namespace
