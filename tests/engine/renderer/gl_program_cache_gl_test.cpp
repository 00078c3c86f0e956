/*
 * Tests the built-in shader programs on a live GL context: whether they link, which uniforms and
 * attributes they expose, what colour they draw and when the cache builds them. One fixture
 * fetches programs from the cache and inspects them; the other draws a triangle over the whole
 * view and reads one pixel back. The cache and the configuration are shared singletons, so light
 * counts that a test changes are put back in tear-down. The order of calls matters in many tests:
 * light counts take effect when the cache is made or reloaded, and a presented frame switches the
 * cache from building on request to building everything.
 */
#include "engine/renderer/gl_program_cache.h"

#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/gl_program.h"
#include "engine/scene/event_dispatcher.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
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

// These are the programs that a reload of the light programs is expected to rebuild. Whether a
// name contains "Bumped" also decides below which of them must have normal-mapping inputs.
const std::vector<std::string> kLitPrograms = {
    "Shader3DPositionNormal",
    "Shader3DPositionNormalTexture",
    "Shader3DSkinPositionNormalTexture",
    "Shader3DPositionBumpedNormalTexture",
    "Shader3DSkinPositionBumpedNormalTexture",
};

class GLProgramCacheGlTest : public renderer_testing::RendererGlTest {
protected:
    void TearDown() override {
        Configuration* configuration = Configuration::getInstance();
        // One light of each kind is what the tests take as the starting point. A zero left behind
        // would let the next test's cache be made without that kind of light.
        configuration->maxDirectionalLights = 1;
        configuration->maxPointLights = 1;
        configuration->maxSpotLights = 1;
        RendererGlTest::TearDown();
    }

    // Asking can build the program, so a call may change what builtTypes() reports. The pointer is
    // borrowed: callers that keep it past the cache retain it.
    static GLProgram* program(const std::string& name) { return GLProgramCache::getInstance()->getProgram(name); }

    // The compile or link logs of a built-in type built afresh, for a
    // failure message.
    static std::string buildLog(int type) {
        // A separate object is built so that the cached program stays as it is. The function
        // appears in streamed failure messages, which are evaluated only when the expectation
        // fails.
        auto* fresh = new GLProgram();
        GLProgramCache::getInstance()->loadDefaultProgram(fresh, type);
        std::string log = fresh->getShaderLog(fresh->getVertexShader()) +
                          fresh->getShaderLog(fresh->getFragmentShader()) + fresh->getProgramLog(fresh->getProgram());
        fresh->release();
        return log;
    }
};

TEST_F(GLProgramCacheGlTest, EveryBuiltinProgramCompilesAndLinksUnderItsName) {
    // The count is pinned here so that adding or removing a type fails visibly; other tests name
    // types by their number.
    ASSERT_EQ(GLProgramCache::kBuiltinProgramCount, 35);
    for (int type = 0; type < GLProgramCache::kBuiltinProgramCount; ++type) {
        const char* name = GLProgramCache::getBuiltinProgramName(type);
        ASSERT_NE(name, nullptr) << type;
        GLProgram* built = program(name);
        ASSERT_NE(built, nullptr) << name;
        EXPECT_NE(built->getProgram(), 0u) << name << ":\n" << buildLog(type);
    }
    // GL keeps an error flag until it is read, so one query after the loop covers the builds of
    // all the types.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One textured, coloured draw of a built-in 2-D program over the whole view:
// the vertex colour, the RGBA of the 1 x 1 texture on unit 0 (and of the one
// on unit 1), uniforms set by the case, and the expected pixel. Expected
// values allow one step of rounding (GL converts through floats).
struct DrawCase {
    const char* program;
    std::array<std::uint8_t, 4> vertexColour;
    std::array<std::uint8_t, 4> texel;
    std::array<std::uint8_t, 4> alphaTexel;
    // Called while the program is current, because glUniform writes to the current program and not
    // to the one passed in. The argument serves to look up locations.
    void (*setUniforms)(GLuint program);
    std::array<std::uint8_t, 4> expected;
};

// Stands in for cases without extra uniforms, so that the pointer can be called without a null
// check.
void noUniforms(GLuint /*program*/) {}

void textColourBlue(GLuint program) {
    glUniform4f(glGetUniformLocation(program, "u_textColor"), 0.0f, 0.0f, 1.0f, 1.0f);
}

// The two colours differ so that the pixel tells which one was used: the expected green is the
// effect colour, and red would mean the text colour.
void outlinePass(GLuint program) {
    glUniform4f(glGetUniformLocation(program, "u_effectColor"), 0.0f, 1.0f, 0.0f, 1.0f);
    glUniform4f(glGetUniformLocation(program, "u_textColor"), 1.0f, 0.0f, 0.0f, 1.0f);
    glUniform1i(glGetUniformLocation(program, "u_effectType"), 1);
}

void alphaTestAtHalf(GLuint program) {
    glUniform1f(glGetUniformLocation(program, "EN_alpha_value"), 0.5f);
}

// The first case multiplies magenta by yellow, which leaves red. In the alpha-test case 100 / 255
// is about 0.39, below the 0.5 limit, so the fragment is dropped and the black of the clear
// remains. In the last case the second texture's red, 128, serves as alpha and also scales the
// colour, while its own alpha of 255 has no effect.
const DrawCase kDrawCases[] = {
    {"ShaderPositionTextureColor_noMVP", {255, 0, 255, 255}, {255, 255, 0, 255}, {}, noUniforms, {255, 0, 0, 255}},
    {"ShaderUIGrayScale", {255, 255, 255, 255}, {255, 0, 0, 255}, {}, noUniforms, {54, 54, 54, 255}},
    {"ShaderPositionTextureA8Color", {0, 255, 0, 255}, {0, 0, 0, 128}, {}, noUniforms, {0, 255, 0, 128}},
    {"ShaderLabelNormal", {255, 255, 255, 255}, {0, 0, 0, 128}, {}, textColourBlue, {0, 0, 255, 128}},
    {"ShaderLabelOutline", {255, 255, 255, 255}, {255, 0, 0, 0}, {}, outlinePass, {0, 255, 0, 255}},
    {"ShaderPositionTextureColorAlphaTest_NoMV",
     {255, 255, 255, 255},
     {0, 0, 255, 100},
     {},
     alphaTestAtHalf,
     {0, 0, 0, 255}},
    {"#ShaderETC1ASPositionTextureColor_noMVP",
     {255, 255, 255, 255},
     {255, 0, 255, 255},
     {128, 0, 0, 255},
     noUniforms,
     {128, 0, 128, 128}},
};

class BuiltinProgramDrawGlTest : public renderer_testing::RendererGlTest {
protected:
    // Leaves the given unit active with the new texture bound to it. The caller owns the texture
    // name and deletes it.
    static GLuint makeTexel(GLenum unit, const std::array<std::uint8_t, 4>& rgba) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter needs mipmaps; with level 0 alone the texture would be
        // incomplete and would not deliver its texel.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return texture;
    }

    // Draws one triangle that covers the view in design points, with the
    // program made current and its built-in uniforms set for no model-view.
    void drawCovering(const DrawCase& drawCase) {
        GLProgram* built = GLProgramCache::getInstance()->getProgram(drawCase.program);
        ASSERT_NE(built, nullptr);
        // Both units are filled in every case, even where the second texel is all zero, so no
        // texture of an earlier case can be sampled. The initialisers run from left to right,
        // which leaves unit 1 active, hence the switch back to unit 0.
        GLuint textures[2] = {makeTexel(GL_TEXTURE0, drawCase.texel), makeTexel(GL_TEXTURE1, drawCase.alphaTexel)};
        glActiveTexture(GL_TEXTURE0);
        // The binds above go to GL directly and past the engine's state cache, which must forget
        // what it believes is current before engine code sets state again.
        engine::GLStateCache::invalidateStateCache();
        glUseProgram(built->getProgram());
        built->setBuiltinUniforms(engine::Mat4::IDENTITY);
        drawCase.setUniforms(built->getProgram());

        // The long side runs along x + y = 2000 and the other two lie at -1000, so the whole view
        // falls inside one triangle and no edge comes near the pixel that is read.
        const std::array<float, 9> positions = {-1000.0f, -1000.0f, 0.0f,    3000.0f, -1000.0f,
                                                0.0f,     -1000.0f, 3000.0f, 0.0f};
        // With the same coordinate at all corners, every fragment samples the centre of the single
        // texel.
        const std::array<float, 6> texCoords = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        std::array<std::uint8_t, 12> colours{};
        for (std::size_t vertex = 0; vertex < 3; ++vertex) {
            std::copy(drawCase.vertexColour.begin(), drawCase.vertexColour.end(), colours.begin() + vertex * 4);
        }
        // With no buffer bound, the pointers below are read as addresses in client memory; with
        // one bound they would be taken as offsets into it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // Without depth test and blending, the pixel is the program's output itself, alpha
        // included.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::GLStateCache::enableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                                  (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                                                  (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, positions.data());
        // GL_TRUE maps the bytes 0 to 255 onto 0.0 to 1.0; unnormalised, 255 would reach the
        // shader as 255.0.
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours.data());
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords.data());
        // The client arrays are read during this call, so it is enough that they live until the
        // function returns.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDeleteTextures(2, textures);
    }
};

TEST_F(BuiltinProgramDrawGlTest, TwoDimensionalProgramsColourAsSpecified) {
    for (const DrawCase& drawCase : kDrawCases) {
        drawCovering(drawCase);
        const std::array<std::uint8_t, 4> pixel = readPixel(32, 32);
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(pixel[channel], drawCase.expected[channel], 1) << drawCase.program << " channel " << channel;
        }
    }
}

TEST_F(GLProgramCacheGlTest, UnknownNamesAndTypesHaveNoProgram) {
    EXPECT_EQ(program("ShaderNobodyBuilt"), nullptr);
    // -1 and the count are the nearest numbers outside the valid range of 0 to 34.
    EXPECT_EQ(GLProgramCache::getBuiltinProgramName(-1), nullptr);
    EXPECT_EQ(GLProgramCache::getBuiltinProgramName(GLProgramCache::kBuiltinProgramCount), nullptr);
    auto* untouched = new GLProgram();
    GLProgramCache::getInstance()->loadDefaultProgram(untouched, GLProgramCache::kBuiltinProgramCount);
    // Loading an unknown type leaves the object unbuilt, with the program name 0 that stands for
    // no GL program.
    EXPECT_EQ(untouched->getProgram(), 0u);
    untouched->release();
}

// Samples from both ends and the middle pin the order of the table: a type inserted in between
// would shift the names after it and fail here.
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
        // Compared for equality and not as a bit test, so any further matrix in the usage fails
        // too.
        EXPECT_EQ(program(name)->getUsage(), GLProgram::USAGE_P_MATRIX) << name;
    }
    EXPECT_EQ(program("ShaderPositionTextureColor")->getUsage(), GLProgram::USAGE_MVP_MATRIX);
    // The lit program takes projection and model-view as separate matrices, plus one for normals,
    // and does not use the combined one.
    EXPECT_EQ(program("Shader3DPositionNormalTexture")->getUsage(),
              GLProgram::USAGE_P_MATRIX | GLProgram::USAGE_MV_MATRIX | GLProgram::USAGE_NORMAL_MATRIX);
}

TEST_F(GLProgramCacheGlTest, LitProgramsExposeTheirLightUniforms) {
    for (const std::string& name : kLitPrograms) {
        for (const std::string& uniform : kLightUniforms) {
            // A linker may drop uniforms that the shader does not use, so finding them shows that
            // the light code was really compiled in.
            EXPECT_NE(program(name)->getUniform(uniform), nullptr) << name << " lacks " << uniform;
        }
    }
    const GLProgram::Uniform* range =
        program("Shader3DPositionNormalTexture")->getUniform("u_PointLightSourceRangeInverse");
    ASSERT_NE(range, nullptr);
    // The uniform is an array with one element per configured light, so its size reports the count
    // the program was built with.
    EXPECT_EQ(range->size, 1) << "one point light by default";
    EXPECT_EQ(range->type, static_cast<std::uint32_t>(GL_FLOAT));
}

TEST_F(GLProgramCacheGlTest, OnlyTheBumpedProgramsSeeNormalMapping) {
    for (const std::string& name : kLitPrograms) {
        const bool bumped = name.find("Bumped") != std::string::npos;
        GLProgram* lit = program(name);
        EXPECT_EQ(lit->getUniform("u_normalTex") != nullptr, bumped) << name;
        EXPECT_EQ(lit->getVertexAttrib("a_tangent") != nullptr, bumped) << name;
        EXPECT_EQ(lit->getVertexAttrib("a_binormal") != nullptr, bumped) << name;
    }
    GLProgram* bumped = program("Shader3DPositionBumpedNormalTexture");
    ASSERT_NE(bumped->getVertexAttrib("a_tangent"), nullptr);
    // The fixed index matters because vertex data is supplied by attribute number, without asking
    // the program for its location.
    EXPECT_EQ(bumped->getVertexAttrib("a_tangent")->index, GLProgram::VERTEX_ATTRIB_TANGENT);
}

TEST_F(GLProgramCacheGlTest, TheLightMacrosCarryTheConfiguredCounts) {
    Configuration* configuration = Configuration::getInstance();
    // Set before the cache is first asked for. Three different numbers are used so that two
    // swapped counts would show in the text.
    configuration->maxDirectionalLights = 2;
    configuration->maxPointLights = 0;
    configuration->maxSpotLights = 3;
    EXPECT_EQ(
        GLProgramCache::getInstance()->getShaderMacrosForLight(),
        "\n#define MAX_DIRECTIONAL_LIGHT_NUM 2 \n\n#define MAX_POINT_LIGHT_NUM 0 \n\n#define MAX_SPOT_LIGHT_NUM 3 \n");
}

TEST_F(GLProgramCacheGlTest, ALightKindWithACountOfZeroIsCompiledOut) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    // Fetched before the counts change, so the program exists with the old counts and the reload
    // has something to replace.
    GLProgram* lit = program("Shader3DSkinPositionBumpedNormalTexture");
    Configuration* configuration = Configuration::getInstance();
    configuration->maxPointLights = 0;
    configuration->maxSpotLights = 2;
    cache->reloadLightPrograms();

    // Callers may hold on to the pointer, so a reload has to refill the same object instead of
    // putting a new one in the cache.
    EXPECT_EQ(program("Shader3DSkinPositionBumpedNormalTexture"), lit) << "rebuilt in place";
    EXPECT_NE(lit->getProgram(), 0u);
    // With a count of zero the uniforms are gone altogether, whereas the spot light arrays grow to
    // the two elements configured.
    EXPECT_EQ(lit->getUniform("u_PointLightSourceColor"), nullptr);
    EXPECT_EQ(lit->getUniform("u_PointLightSourcePosition"), nullptr);
    ASSERT_NE(lit->getUniform("u_SpotLightSourceColor"), nullptr);
    EXPECT_EQ(lit->getUniform("u_SpotLightSourceColor")->size, 2);
}

TEST_F(GLProgramCacheGlTest, ProgramsWithoutAnyLightStillLink) {
    Configuration* configuration = Configuration::getInstance();
    // All three kinds are off at once, the case in which the light code has nothing left to
    // declare; the shaders must still link.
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
    // Asking for the program also makes the cache, which has to exist before the event is sent in
    // order to hear it.
    GLProgram* lit = program("Shader3DPositionNormal");
    Configuration::getInstance()->maxPointLights = 0;
    director->getEventDispatcher()->dispatchCustomEvent(GLProgramCache::kConfigFileLoadedEvent);
    EXPECT_NE(lit->getProgram(), 0u);
    EXPECT_EQ(lit->getUniform("u_PointLightSourceColor"), nullptr);
}

TEST_F(GLProgramCacheGlTest, TheUniformColourProgramAlsoTakesItsPositionAsAVertex) {
    GLProgram* uniformColour = program("ShaderPosition_uColor");
    EXPECT_NE(uniformColour->getUniform("u_color"), nullptr);
    EXPECT_NE(uniformColour->getUniform("u_pointSize"), nullptr);
    EXPECT_EQ(uniformColour->getVertexAttrib("a_position")->index, GLProgram::VERTEX_ATTRIB_POSITION);
}

TEST_F(GLProgramCacheGlTest, AddedProgramsReplaceAndReleaseTheOldOne) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    auto* first = new GLProgram();
    // The count goes to 2 here. The cache takes over the reference from new without adding one, so
    // replacing the program brings the count back to 1, and the test's own reference keeps the
    // object readable for the check.
    first->retain();
    cache->addProgram(first, "GameProgram");
    EXPECT_EQ(cache->getProgram("GameProgram"), first);
    auto* second = new GLProgram();
    cache->addProgram(second, "GameProgram");
    EXPECT_EQ(cache->getProgram("GameProgram"), second);
    EXPECT_EQ(first->getReferenceCount(), 1) << "the cache gave its reference back";
    first->release();
}

TEST_F(GLProgramCacheGlTest, TheDirectorsResetReleasesTheCacheAndItsListener) {
    GLProgram* kept = program("ShaderPositionColor");
    kept->retain();
    // end() is carried out by the next mainLoop(), so both calls are needed before the counts can
    // be checked.
    director->end();
    director->mainLoop();
    // The director has shut down, so the pointer is cleared to keep the fixture's tear-down from
    // using it again.
    director = nullptr;
    EXPECT_EQ(kept->getReferenceCount(), 1) << "the cache's reference went with it";
    kept->release();
}

// --- Built when first asked for, until the first frame ----------------------

// What a program offers its callers: its built-in uniform locations and
// usage, its attributes and user uniforms.
std::string describe(const GLProgram& built) {
    std::string text = "usage " + std::to_string(built.getUsage()) + "\nbuilt-in";
    for (int uniform = 0; uniform < GLProgram::UNIFORM_MAX; ++uniform) {
        text += " " + std::to_string(built.getBuiltinUniformLocation(static_cast<GLProgram::BuiltinUniform>(uniform)));
    }
    // Sorting by key makes the text independent of the order in which the program's containers are
    // walked. The prefixes keep an attribute and a uniform of the same name apart.
    std::map<std::string, std::string> sorted;
    for (const auto& [name, attrib] : built.getVertexAttribs()) {
        sorted["attrib " + name] =
            std::to_string(attrib.index) + " " + std::to_string(attrib.size) + " " + std::to_string(attrib.type);
    }
    for (const auto& [name, uniform] : built.getUserUniforms()) {
        sorted["uniform " + name] =
            std::to_string(uniform.location) + " " + std::to_string(uniform.size) + " " + std::to_string(uniform.type);
    }
    for (const auto& [key, value] : sorted) {
        text += "\n" + key + ": " + value;
    }
    return text;
}

// Asking whether a type is built does not build it, but getInstance() makes the cache if there is
// none, and after the first frame that alone builds every program.
std::vector<int> builtTypes() {
    std::vector<int> types;
    for (int type = 0; type < GLProgramCache::kBuiltinProgramCount; ++type) {
        if (GLProgramCache::getInstance()->isBuiltinProgramBuilt(type)) {
            types.push_back(type);
        }
    }
    return types;
}

// The fixture's director has not presented a frame: its cache builds a
// program when it is first asked for, and the first frame builds the rest.
TEST_F(GLProgramCacheGlTest, BeforeTheFirstFrameOnlyTheProgramsAskedForAreBuiltAndTheFrameBuildsTheRest) {
    ASSERT_FALSE(director->hasPresentedFrame());
    EXPECT_EQ(builtTypes(), std::vector<int>{});
    // This one request must leave exactly one type built; the list below would show any other
    // program built along with it.
    GLProgram* asked = program("ShaderPositionColor");
    ASSERT_NE(asked, nullptr);
    EXPECT_NE(asked->getProgram(), 0u);
    EXPECT_EQ(builtTypes(), std::vector<int>{GLProgramCache::TYPE_POSITION_COLOR});

    director->mainLoop();
    ASSERT_TRUE(director->hasPresentedFrame());
    EXPECT_EQ(builtTypes().size(), static_cast<std::size_t>(GLProgramCache::kBuiltinProgramCount));
    // The frame fills in what is missing and leaves the existing object alone, so pointers
    // obtained earlier remain the cached ones.
    EXPECT_EQ(program("ShaderPositionColor"), asked) << "not built a second time";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLProgramCacheGlTest, ACacheMadeAfterTheFirstFrameBuildsEveryProgramAtOnce) {
    director->mainLoop();
    // Looked up without getInstance(), which would make the very cache whose absence is checked.
    // The next line then makes it, through builtTypes().
    ASSERT_EQ(GLProgramCache::getInstanceIfExists(), nullptr) << "an empty frame needs no program";
    EXPECT_EQ(builtTypes().size(), static_cast<std::size_t>(GLProgramCache::kBuiltinProgramCount));
}

// A program built on first use is the one an up-front build makes: the
// same sources, macros, bound attributes and uniforms.
TEST_F(GLProgramCacheGlTest, EveryProgramBuiltWhenFirstAskedForEqualsOneBuiltUpFront) {
    for (int type = 0; type < GLProgramCache::kBuiltinProgramCount; ++type) {
        const char* name = GLProgramCache::getBuiltinProgramName(type);
        GLProgram* onDemand = program(name);
        ASSERT_NE(onDemand, nullptr) << name;
        // A second object of the same type, built directly and kept out of the cache, serves as
        // the reference for the comparison.
        auto* upFront = new GLProgram();
        GLProgramCache::getInstance()->loadDefaultProgram(upFront, type);
        EXPECT_NE(onDemand->getProgram(), 0u) << name;
        EXPECT_EQ(describe(*onDemand), describe(*upFront)) << name;
        upFront->release();
    }
}

// As when every program was built with the cache: the light counts of the
// cache's making, or of its last reload, never those of the first request.
TEST_F(GLProgramCacheGlTest, ALitProgramFirstAskedForLaterHasTheLightCountsOfTheLastBuildOrReload) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    Configuration* configuration = Configuration::getInstance();
    // Comes after the cache was made but before the first request: the program still has its point
    // light, so the request does not read the configuration anew.
    configuration->maxPointLights = 0;
    EXPECT_NE(program("Shader3DPositionNormal")->getUniform("u_PointLightSourceColor"), nullptr)
        << "the cache was made with one point light";

    cache->reloadLightPrograms();
    // The reload took over the count of zero, and raising it again has no effect without another
    // reload. That holds both for a program the reload rebuilt and for one that is first built
    // afterwards.
    configuration->maxPointLights = 1;
    EXPECT_EQ(program("Shader3DPositionNormal")->getUniform("u_PointLightSourceColor"), nullptr) << "reloaded";
    EXPECT_EQ(program("Shader3DPositionNormalTexture")->getUniform("u_PointLightSourceColor"), nullptr)
        << "first built after the reload";
}

TEST_F(GLProgramCacheGlTest, AProgramAddedUnderABuiltinNameBeforeItWasBuiltStaysInItsPlace) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    // Never compiled or linked, so it differs plainly from the built-in one; the name alone
    // reserves the place.
    auto* own = new GLProgram();
    cache->addProgram(own, "ShaderPositionColor");
    EXPECT_EQ(program("ShaderPositionColor"), own);
    cache->loadDefaultPrograms();
    EXPECT_EQ(program("ShaderPositionColor"), own);
    // The type counts as not built although its name has a program, because the flag stands for
    // the built-in program and not for the entry in the cache.
    EXPECT_FALSE(cache->isBuiltinProgramBuilt(GLProgramCache::TYPE_POSITION_COLOR));
}

} // namespace

namespace {

// One directional light at 60 degrees from the normal gives half its colour,
// on top of the ambient colour; the other lights are black.
TEST_F(BuiltinProgramDrawGlTest, ALitProgramAddsDiffuseLightToTheAmbientColour) {
    GLProgram* lit = GLProgramCache::getInstance()->getProgram("Shader3DPositionNormal");
    ASSERT_NE(lit, nullptr);
    const GLuint name = lit->getProgram();
    engine::GLStateCache::invalidateStateCache();
    // Must come before the uniforms below, which go to whichever program is current.
    glUseProgram(name);
    lit->setBuiltinUniforms(engine::Mat4::IDENTITY);
    // White leaves the light's colour unchanged, so the pixel shows the sum of the lights
    // directly.
    glUniform4f(glGetUniformLocation(name, "u_color"), 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform3f(glGetUniformLocation(name, "u_AmbientLightSourceColor"), 0.25f, 0.0f, 0.0f);
    glUniform3f(glGetUniformLocation(name, "u_DirLightSourceColor"), 1.0f, 1.0f, 1.0f);
    // Points from the light to the surface. Reversed and multiplied with the normal (0, 0, 1) it
    // gives 0.5, the cosine of 60 degrees.
    glUniform3f(glGetUniformLocation(name, "u_DirLightSourceDirection"), 0.0f, -0.8660254f, -0.5f);
    // Uniforms are zero after linking, so the point and spot colours stay black without being set.
    // The spot light's cosines get distinct values, the inner one larger because it belongs to the
    // smaller angle.
    glUniform1f(glGetUniformLocation(name, "u_SpotLightSourceInnerAngleCos"), 0.9f);
    glUniform1f(glGetUniformLocation(name, "u_SpotLightSourceOuterAngleCos"), 0.8f);

    const std::array<float, 9> positions = {-1000.0f, -1000.0f, 0.0f, 3000.0f, -1000.0f, 0.0f, -1000.0f, 3000.0f, 0.0f};
    const std::array<float, 9> normals = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    engine::GLStateCache::enableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                              (1u << GLProgram::VERTEX_ATTRIB_NORMAL));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, positions.data());
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_NORMAL, 3, GL_FLOAT, GL_FALSE, 0, normals.data());
    glDrawArrays(GL_TRIANGLES, 0, 3);

    const std::array<std::uint8_t, 4> pixel = readPixel(32, 32);
    // Red is 0.25 ambient + 0.5 diffuse = 0.75, and 0.75 * 255 = 191.25. Green and blue have the
    // diffuse half alone, 127.5, which may round either way; the tolerance of one covers that.
    const std::array<int, 4> expected = {191, 128, 128, 255};
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(pixel[channel], expected[channel], 1) << "channel " << channel;
    }
}

} // namespace
