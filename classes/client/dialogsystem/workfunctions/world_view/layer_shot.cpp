/*
 * Saves pictures of the world during a capture into the pass's own frame buffer, either of one
 * layer or of the finished frame. Both ways resolve the buffer, call the screenshot service and
 * bind the buffer again, so that the pass can go on drawing into it. A layer's shot also draws and
 * empties the queue first and zeroes the alpha afterwards.
 */
#include "classes/client/dialogsystem/workfunctions/world_view/layer_shot.h"

#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/vantor/renderer/frame_buffer.h"
#include "classes/vantor/renderer/scene_backend.h"

#include <GL/glew.h>

namespace LayerShot {

namespace {

constexpr std::int32_t kCaptureOwnBuffer = 2;
constexpr const char* kFullFrame = "full_frame";

void Save(bool passThrough, const std::string& suffix) {
    const WorldViewDraw::PassServices& services = WorldViewDraw::GetPassServices();
    if (services.takeScreenshot) {
        services.takeScreenshot(passThrough, suffix);
    }
}

// Only the alpha channel goes back to 0, so that the next layer's picture
// keeps the colours below it but marks only its own pixels.
void ClearAlpha() {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

} // namespace

bool Capture(const Frame& frame, const std::string& name) {
    if (!frame.bufferInUse || !frame.layers || frame.captureState != kCaptureOwnBuffer) {
        return false;
    }
    // The queue is emptied right after it is drawn; otherwise the next layer's shot would draw
    // these entries again and mark their pixels in its own alpha.
    r_RenderScene();
    r_ClearDrawLists();
    FrameBuffer& buffer = GetFrameBuffer();
    buffer.ResolveAndBind();
    Save(false, name);
    buffer.Bind();
    ClearAlpha();
    return true;
}

bool CaptureFullFrame(const Frame& frame) {
    if (!frame.bufferInUse || frame.captureState != kCaptureOwnBuffer) {
        return false;
    }
    FrameBuffer& buffer = GetFrameBuffer();
    buffer.ResolveAndBind();
    Save(!frame.layers, kFullFrame);
    if (buffer.Exists()) {
        buffer.Bind();
        glViewport(0, 0, buffer.Width(), buffer.Height());
    }
    return true;
}

} // namespace LayerShot
