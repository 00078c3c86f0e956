/*
 * Checks the off-screen buffer, the shadow maps and the depth copies by drawing known colours or
 * depths and reading the pixels back. The client state, the settings and the shader programs are
 * shared by the whole process, so the fixture resets them around each test. A test first changes
 * the fields it needs, since Begin() and Init() depend on them, and then creates its buffers.
 * Reported errors gather in a list, and most tests end by asking GL for an error that nobody
 * fetched.
 */
#include "classes/vantor/renderer/frame_buffer.h"

#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer_depth_copy.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/frame_buffer_shadow_map.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/gl_state_cache.h"
#include "tests/classes/vantor/renderer/gl_pixels.h"
#include "tests/classes/vantor/renderer/scene_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kBlue = {0, 0, 255};

// The off-screen buffer and the shadow maps on the 64 x 64 test window, with
// the game's GL table filled and GL error boxes recorded instead of shown.
class FrameBufferGlTest : public renderer_testing::GameDataGlTest {
protected:
    void SetUp() override {
        GameDataGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Copied before the table is filled, so that TearDown() can restore what was there.
        savedTable = GetGameGLFunctionTable();
        FillGameGLFunctionTable();
        GetRenderClientState() = RenderClientState{};
        GetFrameBufferSettings() = FrameBufferSettings{};
        GetShadowMapSettings() = ShadowMapSettings{};
        GetShaderProgramManager().ResetForTest();
        ShaderStartupSettings settings;
        settings.glVersion = 3.3f;
        // The programs are loaded with shadows on, while the client state has a switch of its own.
        // Tests that need a shadow map must still turn that one.
        settings.shadowsOff = false;
        settings.windowWidth = kWidth;
        settings.windowHeight = kHeight;
        GetShaderProgramManager().LoadBuiltinPrograms(settings);
        r_SetFrameBufferErrorReport(
            [this](const char* title, const std::string& text) { boxes.push_back(std::string(title) + ": " + text); });
        // Drops errors left over from the set-up, so that the checks at the end of a test speak
        // only of the test itself.
        r_ClearGlErrors();
    }

    void TearDown() override {
        if (!IsSkipped()) {
            // The buffer is a shared object that outlives the test, so its GL objects are given
            // back before the base class ends.
            GetFrameBuffer().Release();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            r_SetFrameBufferErrorReport({});
            GetShaderProgramManager().ResetForTest();
            GetGameGLFunctionTable() = savedTable;
            GetRenderClientState() = RenderClientState{};
            GetFrameBufferSettings() = FrameBufferSettings{};
            GetShadowMapSettings() = ShadowMapSettings{};
        }
        GameDataGlTest::TearDown();
    }

    // The known pattern: the left half red, the right half blue.
    static void PaintPattern(std::int32_t width, std::int32_t height) {
        // The scissor box also limits glClear(), so it is off for the blue clear of the whole area
        // and on for the red one. At a width of 64, columns 0 to 31 end up red and 32 to 63 blue.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, width / 2, height);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    // Leaves the window's framebuffer bound, so a caller that goes on drawing off-screen has to
    // bind its buffer again.
    Rgb WindowPixel(int x, int y) const {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const auto pixel = readPixel(x, y);
        return {pixel[0], pixel[1], pixel[2]};
    }

    static GLint Binding(GLenum name) {
        // A query that GL rejects leaves the variable alone, and -1 then shows up in the
        // comparison.
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    }

    GameGLFunctionTable savedTable;
    std::vector<std::string> boxes;
};

TEST_F(FrameBufferGlTest, EachAntialiasingLevelPresentsTheKnownPattern) {
    TARNHOLD_REQUIRE_DISPLAY();
    struct Case {
        const char* name;
        std::int32_t level;
        std::int32_t size;
        bool forceCopy;
        bool multisampled;
        bool blit;
    };
    // The rows show when a blit is used: the buffer has the window's size, no copy is forced and
    // the level is not FXAA. Level 4 blits at 64 pixels but is copied at 32.
    const Case cases[] = {
        {"plain at window size: blit", 0, kWidth, false, false, true},
        {"plain, copy forced", 0, kWidth, true, false, false},
        {"plain at half size: copy", 0, kWidth / 2, false, false, false},
        {"FXAA", 1, kWidth, false, false, false},
        {"MSAA x4 at window size: blit", 4, kWidth, false, true, true},
        {"MSAA x4 at half size: copy", 4, kWidth / 2, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetRenderClientState().antialiasingLevel = c.level;
        FrameBuffer& buffer = GetFrameBuffer();
        ASSERT_TRUE(buffer.Begin(c.size, c.size, false, false, c.forceCopy));
        EXPECT_EQ(buffer.IsMultisampled(), c.multisampled);
        EXPECT_EQ(buffer.PresentsByBlit(), c.blit);
        // The window is painted green first. If Draw() did nothing, the checks would find green
        // and not the pattern of the row before.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        buffer.Bind();
        PaintPattern(c.size, c.size);
        EXPECT_TRUE(buffer.Draw());
        glFinish();
        // Away from the halves' border, which scaling and FXAA may blend.
        for (int y : {4, 32, 59}) {
            // 8 and 24 lie in the left half, 40 and 56 in the right. A buffer 32 pixels wide has
            // its border at column 16, which is stretched to 32 in the window.
            EXPECT_EQ(WindowPixel(8, y), kRed) << "row " << y;
            EXPECT_EQ(WindowPixel(24, y), kRed) << "row " << y;
            EXPECT_EQ(WindowPixel(40, y), kBlue) << "row " << y;
            EXPECT_EQ(WindowPixel(56, y), kBlue) << "row " << y;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        buffer.Release();
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FrameBufferGlTest, TooManySamplesFallBackWithoutAMessageBox) {
    TARNHOLD_REQUIRE_DISPLAY();
    const GLint maxSamples = Binding(GL_MAX_SAMPLES);
    // Always above the driver's limit: a limit of 8 gives 16, a limit of 16 gives 32.
    GetRenderClientState().antialiasingLevel = maxSamples < 16 ? 16 : maxSamples * 2;
    FrameBuffer& buffer = GetFrameBuffer();
    EXPECT_FALSE(buffer.Begin(kWidth, kHeight, false, false, false));
    EXPECT_FALSE(buffer.Exists()) << "nothing left behind";
    // The level is still too high. Only the third argument has changed, and with it Begin() makes
    // a buffer without multisampling instead of failing.
    ASSERT_TRUE(buffer.Begin(kWidth, kHeight, true, false, false));
    EXPECT_FALSE(buffer.IsMultisampled());
    buffer.Bind();
    PaintPattern(kWidth, kHeight);
    EXPECT_TRUE(buffer.Draw());
    EXPECT_EQ(WindowPixel(8, 8), kRed);
    EXPECT_EQ(WindowPixel(56, 8), kBlue);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FrameBufferGlTest, ASizeBeyondTheDriverIsRefusedBeforeAnythingIsMade) {
    TARNHOLD_REQUIRE_DISPLAY();
    // The smaller of the two limits, so one pixel more exceeds at least one of them.
    const GLint limit = std::min(Binding(GL_MAX_RENDERBUFFER_SIZE), Binding(GL_MAX_TEXTURE_SIZE));
    FrameBuffer& buffer = GetFrameBuffer();
    for (std::int32_t level : {0, 1, 4}) {
        GetRenderClientState().antialiasingLevel = level;
        // The third argument is true here, so the fallback from multisampling does not rescue an
        // impossible size either.
        EXPECT_FALSE(buffer.Begin(limit + 1, kHeight, true, false, false)) << level;
        EXPECT_FALSE(buffer.Begin(kWidth, 0, true, false, false)) << level;
        EXPECT_FALSE(buffer.Exists());
    }
    FrameBufferShadowMap map;
    // With shadows off Init() would refuse for that reason alone, and the size would go untested.
    GetRenderClientState().shadowsOff = false;
    EXPECT_FALSE(map.Init(Binding(GL_MAX_TEXTURE_SIZE) + 1));
    EXPECT_EQ(map.FrameBuffer(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FrameBufferGlTest, BeginLeavesTheBindingsAsItFoundThem) {
    TARNHOLD_REQUIRE_DISPLAY();
    GLuint outer = 0, renderBuffer = 0;
    glGenFramebuffers(1, &outer);
    glGenRenderbuffers(1, &renderBuffer);
    // Objects with non-zero names are bound on purpose: code that simply bound 0 at its end would
    // go unnoticed if 0 had been bound before.
    glBindFramebuffer(GL_FRAMEBUFFER, outer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderBuffer);
    for (std::int32_t level : {0, 1, 4}) {
        GetRenderClientState().antialiasingLevel = level;
        // There is no Release() between the levels, so from the second pass on Begin() meets a
        // buffer that already exists.
        ASSERT_TRUE(GetFrameBuffer().Begin(kWidth / 2, kHeight / 2, false, true, false)) << level;
        EXPECT_EQ(Binding(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(outer)) << level;
        EXPECT_EQ(Binding(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(outer)) << level;
        EXPECT_EQ(Binding(GL_RENDERBUFFER_BINDING), static_cast<GLint>(renderBuffer)) << level;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteFramebuffers(1, &outer);
    glDeleteRenderbuffers(1, &renderBuffer);
}

TEST_F(FrameBufferGlTest, AShadowMapComparesAndReadsLitOutsideItsArea) {
    TARNHOLD_REQUIRE_DISPLAY();
    FrameBufferShadowMap map;
    EXPECT_FALSE(map.Init(64)) << "shadows are off at start";
    GetRenderClientState().shadowsOff = false;
    ASSERT_TRUE(map.Init(64));
    EXPECT_EQ(map.Size(), 64);
    EXPECT_NE(map.CopyProgram(), nullptr);
    glBindTexture(GL_TEXTURE_2D, map.DepthTexture());
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &value);
    EXPECT_EQ(value, GL_COMPARE_REF_TO_TEXTURE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_BORDER);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_BORDER);
    std::array<GLfloat, 4> border{};
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border.data());
    // Outside its area the map reads as depth 1. With GL_LESS a reference of 0.7 is below 1 and
    // passes, so such a place counts as lit.
    EXPECT_EQ(border, (std::array<GLfloat, 4>{1, 1, 1, 1}));
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_TRUE(map.Begin(false));
    EXPECT_EQ(Binding(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(map.FrameBuffer()));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    map.Release();
    EXPECT_EQ(map.FrameBuffer(), 0u);
    EXPECT_FALSE(map.Begin(false));
}

TEST_F(FrameBufferGlTest, DepthCopiesReachTheOtherMapAndLeaveTheStateAsItWas) {
    TARNHOLD_REQUIRE_DISPLAY();
    GetRenderClientState().shadowsOff = false;
    FrameBufferShadowMap source, blitted, drawn;
    ASSERT_TRUE(source.Init(32));
    ASSERT_TRUE(blitted.Init(32));
    ASSERT_TRUE(drawn.Init(32));
    source.Begin(true);
    // Clearing is enough to fill the source with one known depth. The clear value goes back to 1
    // at once, because it is GL state that later clears would use.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    const auto depthAt = [](const FrameBufferShadowMap& map) {
        // Leaves the map's framebuffer bound, which is why drawn is begun again below before it is
        // drawn into.
        glBindFramebuffer(GL_FRAMEBUFFER, map.FrameBuffer());
        float depth = -1.0f;
        glReadPixels(16, 16, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    };

    ASSERT_TRUE(FrameBufferDepthCopy::BlitDepth(blitted, source));
    EXPECT_NEAR(depthAt(blitted), 0.25f, 1e-6f);

    drawn.Begin(false);
    // These settings differ from GL's defaults, and no depth is written while the test or the
    // depth mask is off. The draw therefore has to change them and put them back, or the checks
    // below fail.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    // Sampled as plain values, not compared.
    glBindTexture(GL_TEXTURE_2D, source.DepthTexture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(FrameBufferDepthCopy::DrawDepthTexture(drawn, source.DepthTexture()));
    EXPECT_NEAR(depthAt(drawn), 0.25f, 1e-6f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(Binding(GL_DEPTH_FUNC), GL_LEQUAL);
    // Starts as false and the depth mask below as true, so a query that wrote nothing could not
    // pass.
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_FALSE(depthWrite);
    // Back to GL's defaults, since the tests that follow may run in the same context.
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FrameBufferGlTest, TheDebugViewShowsTheDepthInItsSlot) {
    TARNHOLD_REQUIRE_DISPLAY();
    GetRenderClientState().shadowsOff = false;
    FrameBufferShadowMap none;
    EXPECT_FALSE(none.DrawDebug(false)) << "no map yet";
    struct Case {
        bool secondSlot;
        int inside;
        int outside;
    };
    // A square of a quarter of the 64-pixel width at the bottom: left, or
    // from three quarters on.
    for (const Case& c : {Case{false, 8, 56}, Case{true, 56, 8}}) {
        FrameBufferShadowMap view;
        ASSERT_TRUE(view.Init(32));
        view.Begin(true);
        glDepthMask(GL_TRUE); // the last debug view turned depth writes off
        glClearDepth(0.5);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        glBindTexture(GL_TEXTURE_2D, view.DepthTexture());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The map's framebuffer is still bound after the clear. The debug view belongs in the
        // window, so the target and the viewport are set back first.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(view.DrawDebug(c.secondSlot));
        glFinish();
        const Rgb grey = WindowPixel(c.inside, 8);
        // A depth of 0.5 becomes 0.5 * 255 = 127.5, which a driver may round either way.
        EXPECT_NEAR(grey[0], 128, 2) << c.secondSlot;
        EXPECT_EQ(grey[0], grey[2]);
        EXPECT_EQ(WindowPixel(c.outside, 8), (Rgb{0, 0, 0})) << c.secondSlot;
        EXPECT_EQ(WindowPixel(c.inside, 24), (Rgb{0, 0, 0})) << "above the square";
    }
    // Goes through the state cache and not straight to GL, so that the cache and GL agree on the
    // current program.
    engine::GLStateCache::useProgram(0);
    glDepthMask(GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FrameBufferGlTest, AGlErrorWhileCreatingIsShownOnceAndLeavesNothing) {
    TARNHOLD_REQUIRE_DISPLAY();
    // A depth format GL does not know makes the depth storage fail.
    GetFrameBufferSettings().depthFormat = 0x1234;
    EXPECT_FALSE(GetFrameBuffer().Begin(kWidth, kHeight, false, false, false));
    EXPECT_FALSE(GetFrameBuffer().Exists());
    EXPECT_EQ(Binding(GL_FRAMEBUFFER_BINDING), 0);
    GetShadowMapSettings().depthFormat = 0x1234;
    GetRenderClientState().shadowsOff = false;
    FrameBufferShadowMap map;
    EXPECT_FALSE(map.Init(32));
    EXPECT_EQ(map.FrameBuffer(), 0u);
    EXPECT_EQ(map.DepthTexture(), 0u);
    // One box for each of the two failed attempts, so neither error was reported twice.
    ASSERT_EQ(boxes.size(), 2u);
    // The last digit is left open because the kind of error may vary. The length check on the next
    // line makes sure that exactly one more digit follows.
    EXPECT_EQ(boxes[0].rfind("FrameBuffer init: OpenGL error 0x050", 0), 0u) << boxes[0];
    EXPECT_EQ(boxes[0].size(), std::string("FrameBuffer init: OpenGL error 0x0500").size()) << boxes[0];
    EXPECT_EQ(boxes[1].rfind("FrameBufferShadowMap init: OpenGL error 0x050", 0), 0u) << boxes[1];
    // The errors were fetched while they were reported, so none is left for later code to trip
    // over.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
