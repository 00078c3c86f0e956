/*
 * Checks two GL helpers against the driver's real state: the multisample switch and the texture
 * coordinate pointer. The switch tests look both at the calls recorded by a counter and at what GL
 * reports, because the helper remembers its last setting in the layer state and skips repeats.
 * That memory and the client state are global, so the fixture resets both before and after each
 * test. The pointer tests read the vertex attribute back from GL to see which buffer and address
 * it would fetch from.
 */
#include "classes/vantor/renderer/render_state_helpers.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "engine/renderer/gl_program.h"
#include "tests/support/gl_call_counter.h"
#include "tests/support/glew_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using testing_support::GlCallCounter;

// The counter records calls as text with the enum in decimal, so the expected strings are put
// together the same way.
const std::string kEnableMultisample = "glEnable(" + std::to_string(GL_MULTISAMPLE) + ")";
const std::string kDisableMultisample = "glDisable(" + std::to_string(GL_MULTISAMPLE) + ")";

class RenderStateHelpersGlTest : public testing_support::GlewTest {
protected:
    void SetUp() override {
        GlewTest::SetUp();
        ResetRenderLayerState();
        // Assigning a fresh object brings each client setting back to its default, so no
        // antialiasing level leaks from one test into the next.
        GetRenderClientState() = RenderClientState();
    }
    void TearDown() override {
        ResetRenderLayerState();
        GetRenderClientState() = RenderClientState();
        GlewTest::TearDown();
    }

    static GLint attribute(GLenum name) {
        GLint value = 0;
        glGetVertexAttribiv(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, name, &value);
        return value;
    }
    // GL returns the pointer as it was set: a byte offset when a buffer is attached, a client
    // address when none is.
    static const void* attributePointer() {
        void* pointer = nullptr;
        glGetVertexAttribPointerv(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        return pointer;
    }
};

TEST_F(RenderStateHelpersGlTest, RepeatedMultisampleRequestMakesOneCall) {
    GlCallCounter counter;
    gl_SetMultisample(true);
    gl_SetMultisample(true);
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{kEnableMultisample}));
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));

    // The counter is not cleared in between, so the list below still holds the enable from the
    // first half, followed by a single disable.
    gl_SetMultisample(false);
    gl_SetMultisample(false);
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{kEnableMultisample, kDisableMultisample}));
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
}

TEST_F(RenderStateHelpersGlTest, MultisampleFollowsTheClientsAntialiasing) {
    struct Case {
        bool clientExists;
        std::int32_t antialiasingLevel;
        bool wanted;
        bool expected;
    };
    const Case cases[] = {
        {false, 0, true, true},   // before the client, a request is honoured
        {true, 0, true, false},   // no antialiasing
        {true, 1, true, false},   // FXAA is not multisampling
        {true, 2, true, true},    //
        {true, 16, true, true},   //
        {true, 16, false, false}, //
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(::testing::Message() << "client " << testCase.clientExists << ", level "
                                          << testCase.antialiasingLevel << ", wanted " << testCase.wanted);
        GetRenderClientState().clientExists = testCase.clientExists;
        GetRenderClientState().antialiasingLevel = testCase.antialiasingLevel;
        // GL holds the opposite, and the layer has not switched yet.
        ResetRenderLayerState();
        // Starting GL from the opposite value means the check passes only if the helper really
        // makes the call; with {true, 1, true, false} GL starts enabled and must end disabled.
        testCase.expected ? glDisable(GL_MULTISAMPLE) : glEnable(GL_MULTISAMPLE);

        gl_SetMultisample(testCase.wanted);
        EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE) == GL_TRUE, testCase.expected);
        EXPECT_EQ(GetRenderLayerState().multisample,
                  testCase.expected ? MultisampleSwitch::On : MultisampleSwitch::Off);
    }
}

TEST_F(RenderStateHelpersGlTest, TexCoordsFromABufferStartAtItsOffsetZero) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    // Unbinding first means the buffer reported below can only have been attached by the helper,
    // not left over from this set-up.
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const std::array<float, 8> clientArray{};
    // Both a client array and a buffer are passed; the buffer must win and the array's address
    // must not be used as an offset.
    r_SetTexCoordPointer(clientArray.data(), buffer);
    EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
    EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);
    EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
    EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
    // Stride 0 means tightly packed to GL, so with two floats a vertex the next pair starts 8
    // bytes on.
    EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_STRIDE), 0);
    EXPECT_EQ(attributePointer(), nullptr);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
}

TEST_F(RenderStateHelpersGlTest, TexCoordsWithoutABufferComeFromTheClientArray) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer); // left bound by earlier drawing

    const std::array<float, 8> clientArray{};
    // With a buffer still bound GL would take the array's address as an offset into it, so the
    // helper has to unbind before it sets the pointer.
    r_SetTexCoordPointer(clientArray.data(), 0);
    // Starts at -1 so that a query that writes nothing cannot pass for the expected 0.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(attribute(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(attributePointer(), clientArray.data());

    glDeleteBuffers(1, &buffer);
}

} // namespace
