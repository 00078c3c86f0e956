/*
 * Copies the depth of one shadow map into another, either by a frame buffer blit or by drawing a
 * quad that writes depth and no colour. Both ways return false before changing any GL state when
 * what they need is absent, so the caller can still choose another. The blit binds its destination
 * itself, while the quad goes to whatever the caller has bound.
 */
#include "classes/vantor/renderer/frame_buffer_depth_copy.h"

#include "classes/render/gl_capabilities.h"
#include "classes/vantor/renderer/frame_buffer_shadow_map.h"
#include "classes/vantor/renderer/shader_program.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"

#include <GL/glew.h>

namespace {

constexpr GLsizei kQuadVertices = 4;

// The depth and culling state the copy changes, put back afterwards.
struct DepthState {
    GLboolean depthTest = GL_FALSE;
    GLint depthFunction = GL_LESS;
    GLboolean depthWrite = GL_TRUE;
    GLboolean culling = GL_FALSE;

    static DepthState Current() {
        DepthState state;
        state.depthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetIntegerv(GL_DEPTH_FUNC, &state.depthFunction);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &state.depthWrite);
        state.culling = glIsEnabled(GL_CULL_FACE);
        return state;
    }
    void Restore() const {
        enable(GL_DEPTH_TEST, depthTest);
        glDepthFunc(static_cast<GLenum>(depthFunction));
        glDepthMask(depthWrite);
        enable(GL_CULL_FACE, culling);
    }
    static void enable(GLenum capability, GLboolean on) {
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
    }
};

} // namespace

namespace FrameBufferDepthCopy {

bool BlitDepth(FrameBufferShadowMap& destination, const FrameBufferShadowMap& source) {
    auto blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(GetGameGLFunctionTable().blitFramebuffer);
    if (blit == nullptr)
        return false;
    // Changes the draw binding alone, so the source stays bound for reading; the destination
    // remains bound for drawing afterwards.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination.FrameBuffer());
    // GL accepts only nearest filtering when depth is blitted, even if the two sizes differ.
    blit(0, 0, source.Size(), source.Size(), 0, 0, destination.Size(), destination.Size(), GL_DEPTH_BUFFER_BIT,
         GL_NEAREST);
    return true;
}

bool DrawDepthTexture(FrameBufferShadowMap& destination, std::uint32_t texture) {
    ShaderProgram* program = destination.CopyProgram();
    if (program == nullptr || program->program == nullptr)
        return false;
    engine::GLStateCache::useProgram(program->program->getProgram());
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Must come before the changes below, or Restore would put back the copy's own state.
    const DepthState saved = DepthState::Current();
    glDepthMask(GL_TRUE);
    // GL writes no depth while the depth test is off, so it is enabled with GL_ALWAYS to let the
    // quad replace whatever was there.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_CULL_FACE);
    engine::GLStateCache::enableVertexAttribs(0);
    engine::GLStateCache::bindTexture2DUnit(0, texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kQuadVertices);
    engine::GLStateCache::bindTexture2DUnit(0, 0);
    engine::GLStateCache::useProgram(0);
    saved.Restore();
    // Colour writes are switched on outright rather than restored to their earlier mask.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return true;
}

} // namespace FrameBufferDepthCopy
