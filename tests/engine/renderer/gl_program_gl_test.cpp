/*
 * Takes GLProgram from source strings to pixels on a live GL context. Tests of working shaders go
 * through build(), which runs initWithSources, link and updateUniforms in that order, and then
 * compare what the program reports with what the driver answers or with the GL calls a counter has
 * recorded. Tests of failing shaders run those steps by hand, because build() expects success. The
 * program under test sits in one fixture member, released before the base fixture is torn down.
 */
#include "engine/renderer/gl_program.h"

#include "engine/core/mat4.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using engine::GLProgram;
using engine::Mat4;
using testing_support::GlCallCounter;

// GLSL 1.20: the version line must come before the built-in header, so it
// travels in the headers.
const std::string kVersionHeader = "#version 120\n";

// Uses standard attributes, built-in uniforms of every kind that the usage
// bits track except the multi-view ones, two samplers, an array uniform and a
// plain one.
const char* const kIntrospectionVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform vec4 u_tint[2];
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = EN_MVPMatrix * a_position + EN_Time * EN_Random01;
    v_color = a_color * u_tint[0] * u_tint[1];
    v_texCoord = a_texCoord;
}
)";

// Declares only u_gain itself; EN_Texture0 and EN_Texture1 come from the built-in header. Each of
// them feeds gl_FragColor, since a linker may drop uniforms that have no effect on the output.
const char* const kIntrospectionFragment = R"(
uniform float u_gain;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = v_color * u_gain + texture2D(EN_Texture0, v_texCoord) + texture2D(EN_Texture1, v_texCoord);
}
)";

// Draws a_position through the model-view-projection matrix in u_color.
const char* const kColorVertex = R"(
attribute vec4 a_position;
void main() {
    gl_Position = EN_MVPMatrix * a_position;
}
)";

const char* const kColorFragment = R"(
uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

// Reads no EN_ name, so a program made from this and kPlainFragment has no active built-in
// uniform.
const char* const kPlainVertex = R"(
attribute vec4 a_position;
void main() {
    gl_Position = a_position;
}
)";

const char* const kPlainFragment = R"(
void main() {
    gl_FragColor = vec4(1.0);
}
)";

// Tests that expect a failure assign the member directly, so TearDown releases the program in
// either case, even when an ASSERT has left the test body early.
class GLProgramGlTest : public renderer_testing::RendererGlTest {
protected:
    void TearDown() override {
        if (program != nullptr) {
            program->release();
            program = nullptr;
        }
        RendererGlTest::TearDown();
    }

    // A linked program with its built-in uniforms looked up.
    GLProgram* build(const char* vertex, const char* fragment) {
        // Call build() at most once per test: the member holds a single program and is overwritten
        // here without a release.
        program = new GLProgram();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void. A failed step is reported and the following ones still run.
        EXPECT_TRUE(program->initWithSources(vertex, fragment, kVersionHeader));
        EXPECT_TRUE(program->link()) << program->getProgramLog(program->getProgram());
        // Uniform locations exist only once the program is linked, so the lookup comes last.
        program->updateUniforms();
        return program;
    }

    // Owned by the fixture. build() returns this same pointer, which a test must not release.
    GLProgram* program = nullptr;
};

TEST_F(GLProgramGlTest, ATestShaderWithTheBuiltinHeaderCompilesAndLinks) {
    build(kIntrospectionVertex, kIntrospectionFragment);
    EXPECT_NE(program->getProgram(), 0u);
    EXPECT_EQ(program->getVertexShader(), 0u) << "the shaders are deleted after the link";
    EXPECT_EQ(program->getFragmentShader(), 0u);
    // One bit for each of EN_MVPMatrix, EN_Time and EN_Random01, which the vertex shader reads.
    // The two samplers add no bit.
    EXPECT_EQ(program->getUsage(), GLProgram::USAGE_MVP_MATRIX | GLProgram::USAGE_TIME | GLProgram::USAGE_RANDOM01);
    EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_P_MATRIX), -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLProgramGlTest, StandardAttributesSitAtTheirFixedLocations) {
    build(kIntrospectionVertex, kIntrospectionFragment);
    const auto& attribs = program->getVertexAttribs();
    ASSERT_EQ(attribs.size(), 3u);
    // The index has to equal the constant because callers hand the constant, not a looked-up
    // location, to glVertexAttribPointer, as the drawing test below does.
    EXPECT_EQ(attribs.at("a_position").index, GLProgram::VERTEX_ATTRIB_POSITION);
    EXPECT_EQ(attribs.at("a_color").index, GLProgram::VERTEX_ATTRIB_COLOR);
    EXPECT_EQ(attribs.at("a_texCoord").index, GLProgram::VERTEX_ATTRIB_TEX_COORD);
    EXPECT_EQ(attribs.at("a_texCoord").type, static_cast<std::uint32_t>(GL_FLOAT_VEC2));
}

TEST_F(GLProgramGlTest, UserUniformsLeaveOutTheEngineOnesAndStoreArraysUnderTheirBareName) {
    build(kIntrospectionVertex, kIntrospectionFragment);
    const auto& uniforms = program->getUserUniforms();
    // u_tint and u_gain: an array counts as one uniform, whatever its length.
    EXPECT_EQ(uniforms.size(), 2u);
    for (const auto& [name, uniform] : uniforms) {
        // A search that starts at position 0 can only match there, so rfind returns 0 exactly when
        // the name begins with EN_.
        EXPECT_NE(name.rfind("EN_", 0), 0u) << name << " is the engine's";
    }
    const GLProgram::Uniform* tint = program->getUniform("u_tint");
    ASSERT_NE(tint, nullptr);
    // GL may report an active array as u_tint[0]. The record drops the subscript and keeps the
    // element count in size, so only the bare name works as a key.
    EXPECT_EQ(tint->name, "u_tint");
    EXPECT_EQ(tint->size, 2);
    EXPECT_EQ(tint->type, static_cast<std::uint32_t>(GL_FLOAT_VEC4));
    EXPECT_EQ(tint->location, glGetUniformLocation(program->getProgram(), "u_tint"));
    ASSERT_NE(program->getUniform("u_gain"), nullptr);
    EXPECT_EQ(program->getUniform("EN_Texture0"), nullptr);
    EXPECT_EQ(program->getUniform("u_tint[0]"), nullptr);
}

TEST_F(GLProgramGlTest, SamplersReadTheTextureUnitsOfTheirNumber) {
    build(kIntrospectionVertex, kIntrospectionFragment);
    GLint unit = -1;
    // GL starts sampler uniforms at 0, so a 1 here can only come from an upload made while the
    // program was built.
    glGetUniformiv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER1), &unit);
    EXPECT_EQ(unit, 1);
    glGetUniformiv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER0), &unit);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER2), -1);
}

TEST_F(GLProgramGlTest, AShaderThatFailsToCompileKeepsItsLogAndLeavesNoProgram) {
    program = new GLProgram();
    EXPECT_FALSE(program->initWithSources("void main() { gl_Position = undeclared; }", kPlainFragment, kVersionHeader));
    EXPECT_EQ(program->getProgram(), 0u);
    // The failed shader object has to survive, since its log is read from it.
    ASSERT_NE(program->getVertexShader(), 0u);
    EXPECT_NE(program->getShaderLog(program->getVertexShader()).find("undeclared"), std::string::npos)
        << program->getShaderLog(program->getVertexShader());
    // With program 0, link() must return before it reaches glLinkProgram, which would raise the GL
    // error checked for next.
    EXPECT_FALSE(program->link()) << "nothing half-made may be linked";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLProgramGlTest, AFragmentShaderThatFailsToCompileAlsoLeavesNoProgram) {
    program = new GLProgram();
    // The vertex stage is valid, so the failure has to be noticed in the second stage.
    EXPECT_FALSE(program->initWithSources(kPlainVertex, "void main() { gl_FragColor = nope; }", kVersionHeader));
    EXPECT_EQ(program->getProgram(), 0u);
    EXPECT_FALSE(program->getShaderLog(program->getFragmentShader()).empty());
    EXPECT_FALSE(program->link());
}

TEST_F(GLProgramGlTest, AFailedLinkDeletesTheProgram) {
    program = new GLProgram();
    // Compiles, but a varying read by the fragment shader is never written.
    const char* fragment = "varying vec4 v_missing;\nvoid main() { gl_FragColor = v_missing; }";
    const char* vertex = "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }";
    ASSERT_TRUE(program->initWithSources(vertex, fragment, kVersionHeader));
    EXPECT_FALSE(program->link());
    // The same state as after a failed compile, so callers can test getProgram() alone.
    EXPECT_EQ(program->getProgram(), 0u);
}

TEST_F(GLProgramGlTest, EqualUniformValuesReachGLOnce) {
    build(kIntrospectionVertex, kIntrospectionFragment);
    const GLint gain = program->getUniform("u_gain")->location;
    const GLint tint = program->getUniform("u_tint")->location;
    const float one[4] = {1, 1, 1, 1};
    const float two[8] = {1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 1};
    // Created after build(), whose own uploads would otherwise appear in the exact list below.
    GlCallCounter counter;
    program->setUniformFloat(gain, 0.5f);
    program->setUniformFloat(gain, 0.5f);
    program->setUniformVec4Array(tint, one, 1);
    // The first four floats equal those already stored, yet the call must go through because the
    // element count grew from 1 to 2. The third array call matches in both length and content and
    // is dropped, so five setter calls become three GL calls.
    program->setUniformVec4Array(tint, two, 2);
    program->setUniformVec4Array(tint, two, 2);
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glUniform1f(" + std::to_string(gain) + ", 0.5)",
                                                         "glUniform4fv(" + std::to_string(tint) + ", 1, ptr)",
                                                         "glUniform4fv(" + std::to_string(tint) + ", 2, ptr)"}));
    GLfloat stored[4] = {};
    // Reads element 1 through the next location, relying on consecutive locations for array
    // elements. The value expected is two[4], 0.5.
    glGetUniformfv(program->getProgram(), tint + 1, stored);
    EXPECT_EQ(stored[0], 0.5f) << "the second element arrived";
}

TEST_F(GLProgramGlTest, SetUniformIntTwiceMakesOneCall) {
    build(kIntrospectionVertex, kIntrospectionFragment);
    const GLint sampler = program->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER0);
    GlCallCounter counter;
    program->setUniformInt(sampler, 3);
    program->setUniformInt(sampler, 3);
    EXPECT_EQ(counter.count("glUniform1i"), 1);
}

TEST_F(GLProgramGlTest, AProgramWithoutBuiltinUniformsUploadsNothing) {
    build(kPlainVertex, kPlainFragment);
    EXPECT_EQ(program->getUsage(), 0u);
    GlCallCounter counter;
    program->setBuiltinUniforms(Mat4::IDENTITY);
    EXPECT_TRUE(counter.calls().empty());
}

TEST_F(GLProgramGlTest, UnchangedMatricesAreUploadedOnce) {
    build(kColorVertex, kColorFragment);
    Mat4 modelView;
    modelView.translate(0.25f, 0.0f, 0.0f);
    GlCallCounter counter;
    program->setBuiltinUniforms(modelView);
    program->setBuiltinUniforms(modelView);
    EXPECT_EQ(counter.count("glUniformMatrix4fv"), 1);
    // Moves the matrix a further 0.25 along x, so the product differs from the stored one and a
    // second upload is due.
    modelView.translate(0.25f, 0.0f, 0.0f);
    program->setBuiltinUniforms(modelView);
    EXPECT_EQ(counter.count("glUniformMatrix4fv"), 2);
}

TEST_F(GLProgramGlTest, TheModelViewProjectionPlacesWhatIsDrawn) {
    build(kColorVertex, kColorFragment);
    engine::GLStateCache::useProgram(program->getProgram());
    const float red[4] = {1, 0, 0, 1};
    program->setUniformVec4Array(program->getUniform("u_color")->location, red, 1);
    // The director's projection is a 64 x 64 orthographic or perspective one;
    // load the identity so that a unit square covers the whole view.
    director->loadMatrix(engine::Director::MatrixStackType::PROJECTION, Mat4::IDENTITY);
    Mat4 modelView;
    modelView.translate(-1.0f, 0.0f, 0.0f); // the square now covers the left half
    // Needs the projection loaded above. With the identity, x from -1 to 1 becomes -2 to 0, of
    // which -1 to 0 is in view.
    program->setBuiltinUniforms(modelView);

    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    const GLfloat square[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    engine::GLStateCache::enableVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION);
    // The vertices are read from client memory at draw time, so square must live until
    // glDrawArrays has run.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, square);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // Switches the array off again, so that no later draw reads through the pointer to this local
    // array.
    engine::GLStateCache::enableVertexAttribs(0);

    // The square's edge falls at x = 32 of 64, so columns 8 and 56 lie well clear of it on either
    // side.
    EXPECT_EQ(readPixel(8, 32), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(56, 32), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

// Shader time follows the frames, not the clock: frames x interval.
TEST_F(GLProgramGlTest, TimeIsFramesTimesTheInterval) {
    build(kIntrospectionVertex, kIntrospectionFragment);
    director->setAnimationInterval(0.5f);
    for (int frame = 0; frame < 3; ++frame) {
        director->drawScene();
    }
    // Reads the director's own count, so frames drawn earlier do no harm. With just the three
    // above, t is 1.5 and the vector is 0.15, 1.5, 3, 6.
    const float t = static_cast<float>(director->getTotalFrames()) * 0.5f;
    // At t = 0 the four components would all be 0 and the factors below would go untested.
    ASSERT_GT(t, 0.0f);
    program->setBuiltinUniforms(Mat4::IDENTITY);
    GLfloat time[4] = {};
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_TIME), time);
    EXPECT_FLOAT_EQ(time[0], t / 10.0f);
    EXPECT_FLOAT_EQ(time[1], t);
    EXPECT_FLOAT_EQ(time[2], t * 2.0f);
    EXPECT_FLOAT_EQ(time[3], t * 4.0f);
}

TEST_F(GLProgramGlTest, RandomValuesLieBetweenZeroAndOne) {
    build(kIntrospectionVertex, kIntrospectionFragment);
    for (int draw = 0; draw < 20; ++draw) {
        program->setBuiltinUniforms(Mat4::IDENTITY);
        GLfloat random[4] = {};
        glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_RANDOM01), random);
        // Both ends are allowed, and nothing requires the values to change from one round to the
        // next.
        for (float value : random) {
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
        }
    }
}

} // namespace
