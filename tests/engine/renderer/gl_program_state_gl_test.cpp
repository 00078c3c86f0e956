/*
 * Checks GLProgramState, which keeps attribute and uniform values for a program and sends them to
 * GL in apply(). Tests fetch a state by program name, set values on it, apply it, and then count
 * GL calls, read uniforms back from the driver or look at a pixel. States are shared through a
 * cache, so everyone who looks up the same name works on the same values, and a holder that wants
 * to outlive the cache has to retain its state. Further tests cover texture references, the
 * separate-alpha program variants, node bindings and the emptying of the cache when the director
 * ends.
 */
#include "engine/renderer/gl_program_state.h"

#include "engine/core/mat4.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/texture_2d.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

using engine::GLProgram;
using engine::GLProgramCache;
using engine::GLProgramState;
using engine::GLProgramStateCache;
using engine::Mat4;
using engine::UniformValue;
using testing_support::GlCallCounter;

// One triangle far larger than the 64 x 64 view, in the plane z = 0 where
// the director's projection shows design points as pixels.
constexpr std::array<float, 9> kCoveringTriangle = {-1000.0f, -1000.0f, 0.0f,    3000.0f, -1000.0f,
                                                    0.0f,     -1000.0f, 3000.0f, 0.0f};

// States and programs belong to their caches, so a test releases only what it created or retained
// itself.
class GLProgramStateGlTest : public renderer_testing::RendererGlTest {
protected:
    // A 2 x 2 RGBA texture; the caller owns the creation reference.
    static engine::Texture2D* makeTexture() {
        // 2 x 2 pixels of 4 bytes make 16. The contents do not matter, as the tests look at
        // references and bindings and never sample these textures.
        const std::array<std::uint8_t, 16> pixels{};
        auto* texture = new engine::Texture2D();
        EXPECT_TRUE(texture->initWithData(pixels.data(), static_cast<std::int32_t>(pixels.size()),
                                          engine::Texture2D::PixelFormat::RGBA8888, 2, 2, engine::Size(2.0f, 2.0f),
                                          false));
        return texture;
    }

    // The pointer is borrowed from the cache and is null when no program has that name.
    static GLProgramState* state(const std::string& name) { return GLProgramState::getOrCreateForProgramName(name); }

    // Asks the driver and not the state, so it shows what really arrived. glGetUniformfv writes as
    // many floats as the uniform's type has, so the uniform may have at most four components.
    static std::array<float, 4> uniform4(GLProgram* program, const char* name) {
        std::array<float, 4> values{};
        glGetUniformfv(program->getProgram(), glGetUniformLocation(program->getProgram(), name), values.data());
        return values;
    }
};

TEST_F(GLProgramStateGlTest, SameNameLookupsShareOneState) {
    GLProgramState* first = state("ShaderPositionTextureColor_noMVP");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(state("ShaderPositionTextureColor_noMVP"), first);
    // Lookup by program and lookup by name have to meet in one entry, or values set through one
    // would be missing from the other.
    EXPECT_EQ(GLProgramState::getOrCreateForProgram(first->getGLProgram()), first);
    EXPECT_EQ(first->getGLProgram(), GLProgramCache::getInstance()->getProgram("ShaderPositionTextureColor_noMVP"));
    EXPECT_NE(state("ShaderPositionTextureColor"), first);
    EXPECT_EQ(first->getReferenceCount(), 1) << "the cache's reference only; callers retain what they keep";
}

TEST_F(GLProgramStateGlTest, UnknownProgramsHaveNoState) {
    EXPECT_EQ(state("ShaderNobodyBuilt"), nullptr);
    EXPECT_EQ(GLProgramState::getOrCreateForProgram(nullptr), nullptr);
    // A null texture asks for no alpha variant, so this equals the lookup by name alone.
    EXPECT_EQ(GLProgramState::getOrCreateForProgramName("ShaderPositionTexture", nullptr),
              state("ShaderPositionTexture"));
}

TEST_F(GLProgramStateGlTest, ClearingTheCacheLeavesKeptStatesToTheirHolders) {
    GLProgramState* kept = state("ShaderPositionColor");
    // Raises the count from 1 to 2. clearCache() gives back the cache's reference, which leaves
    // the test's own.
    kept->retain();
    GLProgramState::clearCache();
    EXPECT_EQ(kept->getReferenceCount(), 1);
    GLProgramState* fresh = state("ShaderPositionColor");
    // Because kept is still alive, the new state cannot have been given the same address, so
    // comparing pointers is conclusive.
    EXPECT_NE(fresh, kept);
    // Clearing the states does not touch the programs, so the old and the new state share one.
    EXPECT_EQ(fresh->getGLProgram(), kept->getGLProgram());
    kept->release();
}

TEST_F(GLProgramStateGlTest, AStateHasAValuePerAttributeAndUserUniform) {
    GLProgramState* terrain = state("Shader3DTerrain");
    GLProgram* program = terrain->getGLProgram();
    EXPECT_EQ(terrain->getVertexAttribCount(), program->getVertexAttribs().size());
    EXPECT_EQ(terrain->getUniformCount(), program->getUserUniforms().size());
    EXPECT_NE(terrain->getUniformValue("u_detailSize"), nullptr);
    EXPECT_EQ(terrain->getUniformValue("EN_Texture0"), nullptr);
    EXPECT_EQ(terrain->getVertexAttribsFlags(), 0u) << "every attribute starts disabled";
    // A name the program does not have is reported by the return value, which callers need to
    // check to notice a misspelt uniform.
    EXPECT_FALSE(terrain->setUniformFloat("u_missing", 1.0f));
    EXPECT_FALSE(terrain->setVertexAttribPointer("a_missing", 3, GL_FLOAT, false, 0, nullptr));
}

// A state nobody touched changes no attribute array: the batcher sets its own.
TEST_F(GLProgramStateGlTest, ApplyingAnUntouchedStateLeavesTheAttributeArraysAlone) {
    GLProgramState* plain = state("ShaderPositionTextureColor_noMVP");
    GlCallCounter counter;
    plain->apply(Mat4::IDENTITY);
    EXPECT_EQ(counter.count("glEnableVertexAttribArray"), 0);
    // With no attribute set the flags are 0. Applying them as a mask would switch off arrays that
    // someone else had enabled, so apply() has to leave the arrays out altogether.
    EXPECT_EQ(counter.count("glDisableVertexAttribArray"), 0);
    EXPECT_EQ(counter.count("glVertexAttribPointer"), 0);
    EXPECT_EQ(counter.callsOf("glUseProgram").size(), 1u);
}

TEST_F(GLProgramStateGlTest, ApplyUploadsUniformsOnceAndEnablesTheAttributeMask) {
    GLProgramState* colour = state("ShaderPosition_uColor");
    GLProgram* program = colour->getGLProgram();
    ASSERT_TRUE(colour->setUniformVec4("u_color", 1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(colour->setUniformFloat("u_pointSize", 3.0f));
    // GL gets the pointer in apply(), as the count below shows, so the vertex data must stay valid
    // until the draw is done.
    ASSERT_TRUE(colour->setVertexAttribPointer("a_position", 3, GL_FLOAT, false, 0, kCoveringTriangle.data()));
    EXPECT_EQ(colour->getVertexAttribsFlags(), 1u << GLProgram::VERTEX_ATTRIB_POSITION);

    // Starts after the setters, so it sees the calls of apply() alone.
    GlCallCounter counter;
    colour->apply(Mat4::IDENTITY);
    EXPECT_EQ(counter.count("glUniform4f"), 1);
    EXPECT_EQ(counter.count("glUniform1f"), 1);
    // VERTEX_ATTRIB_POSITION is 0, so the flags are 1 and exactly one array, number 0, is switched
    // on.
    EXPECT_EQ(counter.callsOf("glEnableVertexAttribArray"), std::vector<std::string>{"glEnableVertexAttribArray(0)"});
    EXPECT_EQ(counter.count("glVertexAttribPointer"), 1);
    EXPECT_EQ(uniform4(program, "u_color"), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f}));
    GLint enabled = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);

    // Forgets the recorded calls but not the values already uploaded, so the second apply() is
    // measured on its own.
    counter.clear();
    colour->apply(Mat4::IDENTITY);
    EXPECT_EQ(counter.count("glUniform4f"), 0) << "an unchanged value is not uploaded again";
    EXPECT_EQ(counter.count("glUniform1f"), 0);
    // Neither the model view nor the projection has changed, so the product equals the stored one
    // and is not sent.
    EXPECT_EQ(counter.count("glUniformMatrix4fv"), 0);
    EXPECT_EQ(counter.count("glEnableVertexAttribArray"), 0) << "the state cache knows the array is on";
}

TEST_F(GLProgramStateGlTest, AnAppliedStateDrawsWithItsValues) {
    GLProgramState* colour = state("ShaderPosition_uColor");
    colour->setUniformVec4("u_color", 0.0f, 1.0f, 0.0f, 1.0f);
    colour->setVertexAttribPointer("a_position", 3, GL_FLOAT, false, 0, kCoveringTriangle.data());
    // Without this, depth values left in the buffer could hide the triangle.
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Makes the program current, uploads the colour and sets up the attribute, so the draw call
    // can follow directly.
    colour->apply(Mat4::IDENTITY);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The triangle's slanted edge is the line x + y = 2000, while the far corner of the view only
    // reaches 64 + 64 = 128, so the centre is certainly covered.
    EXPECT_EQ(readPixel(32, 32), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(GLProgramStateGlTest, PointerAndMatrixValuesUploadThroughTheProgramsSetters) {
    GLProgramState* terrain = state("Shader3DTerrain");
    const std::array<float, 4> sizes = {1.0f, 2.0f, 4.0f, 8.0f};
    ASSERT_TRUE(terrain->setUniformFloatv("u_detailSize", 4, sizes.data()));
    ASSERT_TRUE(terrain->setUniformInt("u_has_alpha", 1));
    ASSERT_TRUE(terrain->setUniformVec3("u_lightDir", engine::Vec3(0.0f, -1.0f, 0.0f)));
    GLProgramState* skybox = state("Shader3DSkybox");
    Mat4 rotation;
    // Sets the matrix apart from a default one, so its upload cannot be mistaken for that of an
    // untouched value.
    rotation.m[12] = 5.0f;
    ASSERT_TRUE(skybox->setUniformMat4("u_cameraRot", rotation));

    GlCallCounter counter;
    terrain->apply(Mat4::IDENTITY);
    skybox->apply(Mat4::IDENTITY);
    EXPECT_EQ(counter.count("glUniform1fv"), 1);
    EXPECT_EQ(counter.count("glUniform3f"), 1);
    // Lower bounds only: sampler units also travel through glUniform1i and built-in matrices
    // through glUniformMatrix4fv, so the totals can exceed the values set here.
    EXPECT_GE(counter.count("glUniform1i"), 1);
    EXPECT_GE(counter.count("glUniformMatrix4fv"), 1);

    GLProgram* program = terrain->getGLProgram();
    std::array<float, 4> stored{};
    // Checks the last element, since the whole array must have arrived for sizes[3], 8, to be
    // there. A single float is written, so it lands in stored[0].
    glGetUniformfv(program->getProgram(), glGetUniformLocation(program->getProgram(), "u_detailSize[3]"),
                   stored.data());
    EXPECT_EQ(stored[0], 8.0f);
    GLint hasAlpha = 0;
    glGetUniformiv(program->getProgram(), glGetUniformLocation(program->getProgram(), "u_has_alpha"), &hasAlpha);
    EXPECT_EQ(hasAlpha, 1);
}

TEST_F(GLProgramStateGlTest, SamplersByNameGetTheirOwnUnitFromFourOn) {
    GLProgramState* terrain = state("Shader3DTerrain");
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    ASSERT_TRUE(terrain->setUniformTexture("u_alphaMap", textures[0]));
    ASSERT_TRUE(terrain->setUniformTexture("u_lightMap", textures[1]));
    // u_alphaMap already has the first free unit and u_lightMap the next one. Setting u_alphaMap
    // again must replace its texture without using up a third unit.
    ASSERT_TRUE(terrain->setUniformTexture("u_alphaMap", textures[1])) << "a second texture keeps the unit";
    terrain->apply(Mat4::IDENTITY);

    GLProgram* program = terrain->getGLProgram();
    GLint alphaUnit = -1;
    GLint lightUnit = -1;
    glGetUniformiv(program->getProgram(), glGetUniformLocation(program->getProgram(), "u_alphaMap"), &alphaUnit);
    glGetUniformiv(program->getProgram(), glGetUniformLocation(program->getProgram(), "u_lightMap"), &lightUnit);
    EXPECT_EQ(alphaUnit, GLProgramState::kFirstFreeTextureUnit);
    EXPECT_EQ(lightUnit, GLProgramState::kFirstFreeTextureUnit + 1);
    // The binding query answers for the active unit only, so the unit has to be selected first.
    glActiveTexture(GL_TEXTURE0 + GLProgramState::kFirstFreeTextureUnit);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), textures[1]);
    glActiveTexture(GL_TEXTURE0);
    // The direct glActiveTexture calls bypass GLStateCache, and GL may hand out the deleted names
    // again, so the cache's record must not survive this point.
    engine::GLStateCache::invalidateStateCache();
    glDeleteTextures(2, textures);
}

TEST_F(GLProgramStateGlTest, ACubeSamplerBindsACubeMap) {
    GLProgramState* skybox = state("Shader3DSkybox");
    GLuint cube = 0;
    glGenTextures(1, &cube);
    // Only a texture name is passed, so the cube map target has to be derived from the type of the
    // uniform.
    ASSERT_TRUE(skybox->setUniformTexture("u_Env", cube));
    GlCallCounter counter;
    skybox->apply(Mat4::IDENTITY);
    EXPECT_EQ(counter.callsOf("glBindTexture"),
              std::vector<std::string>{"glBindTexture(" + std::to_string(GL_TEXTURE_CUBE_MAP) + ", " +
                                       std::to_string(cube) + ")"});
    engine::GLStateCache::invalidateStateCache();
    glDeleteTextures(1, &cube);
}

TEST_F(GLProgramStateGlTest, CallbacksUploadTheirOwnValues) {
    GLProgramState* particles = state("Shader3DParticleColor");
    int calls = 0;
    const GLProgram::Uniform* seen = nullptr;
    // The callback captures locals of this test by reference, so it may only run while the test
    // body is active.
    ASSERT_TRUE(particles->setUniformCallback("u_color", [&](GLProgram* program, const GLProgram::Uniform* uniform) {
        ++calls;
        seen = uniform;
        EXPECT_EQ(program, particles->getGLProgram());
    }));
    particles->apply(Mat4::IDENTITY);
    particles->apply(Mat4::IDENTITY);
    // A callback runs at each apply(). There is no stored value to compare, so the second run is
    // not skipped as it would be for an unchanged number.
    EXPECT_EQ(calls, 2);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->name, "u_color");
}

TEST_F(GLProgramStateGlTest, AttributeCallbacksRunWithTheirRecord) {
    GLProgramState* particles = state("Shader3DParticleTexture");
    std::string seen;
    ASSERT_TRUE(particles->setVertexAttribCallback(
        "a_color", [&](const GLProgram::VertexAttrib* attribute) { seen = attribute->name; }));
    // Registering a callback sets the attribute's enabled bit, just as setting a pointer does.
    EXPECT_EQ(particles->getVertexAttribsFlags(), 1u << GLProgram::VERTEX_ATTRIB_COLOR);
    particles->apply(Mat4::IDENTITY);
    EXPECT_EQ(seen, "a_color");
}

TEST_F(GLProgramStateGlTest, ApplyUploadsTheBuiltinMatricesForTheModelView) {
    GLProgramState* textured = state("ShaderPositionTextureColor");
    Mat4 modelView;
    modelView.translate(3.0f, 4.0f, 0.0f);
    textured->apply(modelView);
    GLProgram* program = textured->getGLProgram();
    Mat4 expected;
    // Projection times model view: a point is moved first and projected afterwards. The reverse
    // order would give another matrix.
    Mat4::multiply(director->getProjectionMatrix(0), modelView, &expected);
    std::array<float, 16> stored{};
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX),
                   stored.data());
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(stored[i], expected.m[i]) << i;
    }
}

TEST_F(GLProgramStateGlTest, CopiedValuesKeepTheirCallbacks) {
    GLProgramState* particles = state("Shader3DParticleColor");
    // Points at the value inside the state, not at a copy, so the callback set below belongs to
    // the state as well.
    UniformValue* value = particles->getUniformValue("u_color");
    ASSERT_NE(value, nullptr);
    int calls = 0;
    value->setCallback([&](GLProgram*, const GLProgram::Uniform*) { ++calls; });
    UniformValue copy(*value);
    UniformValue assigned;
    // The default-constructed target has no uniform of its own, so its apply() below works only if
    // the assignment carries everything over.
    assigned = copy;
    copy.apply();
    assigned.apply();
    // One call from each copy; the original is never applied.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(assigned.getKind(), UniformValue::Kind::CALLBACK);
}

TEST_F(GLProgramStateGlTest, TheSeparateAlphaVariantsReplaceOnlyTheirThreeNames) {
    EXPECT_EQ(GLProgramState::alphaTextureProgramName("ShaderPositionTextureColor"),
              "#ShaderETC1ASPositionTextureColor");
    EXPECT_EQ(GLProgramState::alphaTextureProgramName("ShaderPositionTextureColor_noMVP"),
              "#ShaderETC1ASPositionTextureColor_noMVP");
    // Shows that the mapping is more than an inserted prefix: the grey variant has a different
    // base name and a _noMVP ending.
    EXPECT_EQ(GLProgramState::alphaTextureProgramName("ShaderUIGrayScale"), "#ShaderETC1ASPositionTextureGray_noMVP");
    EXPECT_EQ(GLProgramState::alphaTextureProgramName("ShaderPositionTexture"), "ShaderPositionTexture");
    for (int type = 0; type < GLProgramCache::kBuiltinProgramCount; ++type) {
        const std::string name = GLProgramCache::getBuiltinProgramName(type);
        // Whether a name was replaced or returned as it is, the cache must hold a program for it,
        // or a lookup with an alpha texture would end without a state.
        EXPECT_NE(GLProgramCache::getInstance()->getProgram(GLProgramState::alphaTextureProgramName(name)), nullptr)
            << name;
    }
}

TEST_F(GLProgramStateGlTest, ATextureWithAnAlphaTextureDrawsWithTheSeparateAlphaVariant) {
    engine::Texture2D* texture = makeTexture();
    engine::Texture2D* alpha = makeTexture();
    EXPECT_EQ(GLProgramState::getOrCreateForProgramName("ShaderPositionTextureColor", texture),
              state("ShaderPositionTextureColor"))
        << "no alpha texture yet";
    // The variant is chosen at lookup, from what the texture holds at that moment: the same name
    // and texture now lead to a different state.
    texture->attachAlphaTexture(alpha);
    EXPECT_EQ(GLProgramState::getOrCreateForProgramName("ShaderPositionTextureColor", texture),
              state("#ShaderETC1ASPositionTextureColor"));
    EXPECT_EQ(GLProgramState::getOrCreateForProgramName("ShaderUIGrayScale", texture),
              state("#ShaderETC1ASPositionTextureGray_noMVP"));
    EXPECT_EQ(GLProgramState::getOrCreateForProgramName("ShaderPositionTexture", texture),
              state("ShaderPositionTexture"));
    alpha->release();
    texture->release();
}

TEST_F(GLProgramStateGlTest, ATwoDimensionalSamplerKeepsItsTextureAlive) {
    engine::Texture2D* texture = makeTexture();
    GLProgramState* terrain = state("Shader3DTerrain");
    ASSERT_TRUE(terrain->setUniformTexture("u_alphaMap", texture));
    // One reference from makeTexture() and one held by the uniform value.
    EXPECT_EQ(texture->getReferenceCount(), 2);
    {
        // A copy takes a reference of its own and gives it back at the end of this scope.
        UniformValue copy(*terrain->getUniformValue("u_alphaMap"));
        EXPECT_EQ(texture->getReferenceCount(), 3);
    }
    EXPECT_EQ(texture->getReferenceCount(), 2);
    terrain->setUniformTexture("u_alphaMap", texture);
    EXPECT_EQ(texture->getReferenceCount(), 2) << "setting the same texture again keeps one reference";
    GlCallCounter counter;
    terrain->apply(Mat4::IDENTITY);
    const std::string bind =
        "glBindTexture(" + std::to_string(GL_TEXTURE_2D) + ", " + std::to_string(texture->getName()) + ")";
    // Looks for this exact call, because apply() may bind other textures too.
    EXPECT_EQ(std::count(counter.calls().begin(), counter.calls().end(), bind), 1);
    terrain->setUniformInt("u_alphaMap", 0);
    EXPECT_EQ(texture->getReferenceCount(), 1) << "a new value gives the texture back";

    GLProgramState* skybox = state("Shader3DSkybox");
    // u_Env is a cube sampler. No reference is taken for it, so the caller has to keep the texture
    // alive for as long as the state uses it.
    ASSERT_TRUE(skybox->setUniformTexture("u_Env", texture));
    EXPECT_EQ(texture->getReferenceCount(), 1) << "a cube map's texture is not counted";
    // The state stays in the cache after this test, so it must let go of the texture before the
    // release below. The 0u selects the overload that takes a texture name, not the pointer one.
    skybox->setUniformTexture("u_Env", 0u);
    engine::GLStateCache::invalidateStateCache();
    texture->release();
}

TEST_F(GLProgramStateGlTest, BindingRecordsTheNode) {
    GLProgramState* plain = state("ShaderPositionColor");
    // Serves only as a distinct address to store and compare. It is no Node and must not be
    // dereferenced.
    auto* node = reinterpret_cast<engine::Node*>(this);
    plain->bindToNode(node);
    EXPECT_EQ(plain->getNodeBinding(), node);
}

TEST_F(GLProgramStateGlTest, AutomaticBindingsGoToTheFirstResolverThatTakesThem) {
    // Records each offer and answers with accept; returning true takes the binding and ends the
    // search.
    struct Resolver : GLProgramState::AutoBindingResolver {
        bool accept = false;
        std::vector<std::string> offered;
        bool resolveAutoBinding(GLProgramState*, engine::Node*, const std::string& uniform,
                                const std::string& binding) override {
            offered.push_back(uniform + "=" + binding);
            return accept;
        }
    };
    // Neither resolver is handed over explicitly: constructing one is enough for it to be asked,
    // and the one constructed first is asked first.
    Resolver first;
    Resolver second;
    first.accept = true;
    GLProgramState* plain = state("ShaderPositionColor");
    plain->setParameterAutoBinding("u_color", "node_colour");
    // Even a null node sets off the resolving. The expected list has a single entry, so storing
    // the binding and binding the node make one offer between them.
    plain->bindToNode(nullptr);
    EXPECT_EQ(first.offered, std::vector<std::string>{"u_color=node_colour"});
    EXPECT_TRUE(second.offered.empty());
}

TEST_F(GLProgramStateGlTest, TheDirectorsResetEmptiesTheStateCache) {
    GLProgramState* kept = state("ShaderPositionColor");
    // Keeps the state alive so that its count can still be read once the cache is empty.
    kept->retain();
    director->end();
    director->mainLoop();
    // Cleared so that nothing later, the fixture's teardown included, uses the director through
    // this member.
    director = nullptr;
    EXPECT_EQ(kept->getReferenceCount(), 1);
    EXPECT_EQ(GLProgramStateCache::getInstance()->size(), 0u);
    kept->release();
    // The size check went through getInstance(), so the instance is removed again before the next
    // test.
    GLProgramStateCache::destroyInstance();
}

} // namespace
