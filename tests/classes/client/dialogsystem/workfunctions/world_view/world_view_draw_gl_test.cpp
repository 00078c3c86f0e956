// The frame's buffer step on a real GL context: a capture buffer the driver
// cannot make leaves the frame to the window at the level it had.

#include "classes/client/dialogsystem/workfunctions/world_view/world_view_draw.h"

#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using WorldViewDraw::FrameBufferFrame;
using WorldViewDraw::kCaptureNone;
using WorldViewDraw::kCaptureOwnBuffer;

// Runs PrepareFrameBuffer against the process-wide frame buffer, its settings and the render
// client state, and checks what each call leaves in them. Since that state outlives a test, SetUp
// saves the GL function table and resets the rest, and TearDown puts it all back. One test asks
// for capture buffers too large to be made, the other follows a buffer that is made through to its
// release on the next frame.
class FrameBufferStepGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Saved before the fill overwrites it, so that TearDown can hand back the table as it was.
        savedTable = GetGameGLFunctionTable();
        FillGameGLFunctionTable();
        GetRenderClientState() = RenderClientState{};
        GetFrameBufferSettings() = FrameBufferSettings{};
        // The callback holds this fixture's pointer, so TearDown has to clear it before the
        // fixture is gone.
        r_SetFrameBufferErrorReport(
            [this](const char* title, const std::string& text) { boxes.push_back(std::string(title) + ": " + text); });
    }
    void TearDown() override {
        // After a skip SetUp has saved no table, and restoring here would put an unfilled one in
        // its place.
        if (!IsSkipped()) {
            GetFrameBuffer().Release();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            r_SetFrameBufferErrorReport({});
            GetGameGLFunctionTable() = savedTable;
            GetRenderClientState() = RenderClientState{};
            GetFrameBufferSettings() = FrameBufferSettings{};
        }
        RendererGlTest::TearDown();
    }

    static GLint BoundFrameBuffer() {
        // Starts at -1, so a query that writes nothing can't pass for 0, the window's own frame
        // buffer.
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        return bound;
    }

    GameGLFunctionTable savedTable;
    std::vector<std::string> boxes;
};

TEST_F(FrameBufferStepGlTest, ACaptureBufferTheDriverRefusesLeavesTheFrameToTheWindow) {
    const struct {
        const char* name;
        bool mapView;
        bool x16;
    } cases[] = {
        {"map view, 8192 square at 16 samples", true, false},
        {"sixteen times the window", false, true},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh settings, so nothing the first refusal leaves behind can
        // decide the second.
        GetFrameBufferSettings() = FrameBufferSettings{};
        GetFrameBufferSettings().rebuild = 0;
        // Set to a known level before the call; the check for 1 below shows that the refused
        // attempt did not change it.
        GetRenderClientState().antialiasingLevel = 1;
        FrameBufferFrame frame;
        frame.captureState = kCaptureOwnBuffer;
        frame.mapView = c.mapView;
        frame.options.x16 = c.x16;
        frame.options.msaa16 = c.x16;
        frame.windowWidth = 1920;
        frame.windowHeight = 1200;

        EXPECT_EQ(PrepareFrameBuffer(GetFrameBuffer(), frame), 1) << c.name;
        EXPECT_EQ(GetFrameBufferSettings().active, 0) << c.name;
        EXPECT_EQ(GetFrameBufferSettings().rebuild, 0) << c.name;
        EXPECT_EQ(GetRenderClientState().antialiasingLevel, 1) << c.name;
        EXPECT_FALSE(GetFrameBuffer().Exists()) << c.name;
        EXPECT_EQ(BoundFrameBuffer(), 0) << c.name;
    }
}

TEST_F(FrameBufferStepGlTest, ACaptureBufferInUseIsGivenUpNextFrame) {
    GetFrameBufferSettings().rebuild = 0;
    FrameBufferFrame frame;
    frame.captureState = kCaptureOwnBuffer;
    frame.options.layers = true;
    frame.windowWidth = kWidth;
    frame.windowHeight = kHeight;
    EXPECT_EQ(PrepareFrameBuffer(GetFrameBuffer(), frame), 0);
    EXPECT_EQ(GetFrameBufferSettings().active, 1);
    // The call itself raises rebuild from 0 to 1, which leaves the next frame a change to carry
    // out.
    EXPECT_EQ(GetFrameBufferSettings().rebuild, 1);
    EXPECT_TRUE(GetFrameBuffer().Exists());

    // The next frame, no capture and no frame-buffer size: back to the window.
    frame.captureState = kCaptureNone;
    // Only captureState differs from the first call: layers and the window size stay set, so they
    // alone must not keep the buffer alive.
    PrepareFrameBuffer(GetFrameBuffer(), frame);
    EXPECT_EQ(GetFrameBufferSettings().active, 0);
    EXPECT_EQ(GetFrameBufferSettings().rebuild, 0);
    EXPECT_FALSE(GetFrameBuffer().Exists());
    // Neither making the buffer nor giving it up may report an error.
    EXPECT_TRUE(boxes.empty());
}

} // namespace
