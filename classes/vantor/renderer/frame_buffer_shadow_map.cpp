/*
 * Makes a depth-only frame buffer for shadow rendering, binds it for a pass and can draw its depth
 * texture on screen as a debug square. Init drops what an earlier call made, checks the client
 * setting and the size, and leaves the GL work to CreateObjects. A non-zero frameBuffer_ is the
 * sign that the map is usable: Begin and DrawDebug return false without it. Texture, vertex array
 * and program changes go through GLStateCache, while frame buffer bindings go straight to GL.
 */
#include "classes/vantor/renderer/frame_buffer_shadow_map.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/render_state_helpers.h"
#include "classes/vantor/renderer/shader_program.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/render_state.h"

#include <GL/glew.h>

#include <cstdint>

namespace {

constexpr const char* kInitTitle = "FrameBufferShadowMap init";
// The debug square: x, y, z, u, v a vertex.
constexpr GLsizei kDebugStride = 20;
// Position takes three floats before u and v, 3 * 4 = 12 bytes; all five floats give the stride of
// 20.
constexpr std::uintptr_t kDebugTexCoordOffset = 12;
constexpr GLsizei kQuadVertices = 4;
constexpr float kDebugSquareShare = 0.25f;
constexpr float kSecondSlotShare = 0.75f;
// Outside the map everything reads as farthest: lit.
constexpr GLfloat kBorderColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

void setTextureParameters(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, kBorderColour);
    // In compare mode a shadow sampler returns the outcome of "reference < stored depth" instead
    // of the depth. The border depth of 1 therefore passes for a reference below 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LESS);
}

} // namespace

bool FrameBufferShadowMap::Init(std::int32_t size) {
    // Released before the checks, so a refused Init also leaves no map of an earlier size behind.
    Release();
    if (GetRenderClientState().shadowsOff)
        return false;
    // Beyond the driver's limit the creation would only raise a GL error.
    if (size <= 0 || size > r_MaxTextureSize())
        return false;
    if (!CreateObjects(size))
        return false;
    // Catches errors raised after CreateObjects checked the texture storage. Release also forgets
    // the copy program that CreateObjects has set by then.
    if (glGetError() != GL_NO_ERROR) {
        Release();
        return false;
    }
    // Stored on success alone; Begin takes its viewport from these.
    width_ = height_ = size;
    return true;
}

bool FrameBufferShadowMap::CreateObjects(std::int32_t size) {
    const ShadowMapSettings& settings = GetShadowMapSettings();
    // Errors left over from earlier GL calls would otherwise be taken for a failure of
    // glTexImage2D below.
    r_ClearGlErrors();
    glGenFramebuffers(1, &frameBuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
    glGenTextures(1, &depthTexture_);
    engine::GLStateCache::bindTexture2D(depthTexture_);
    depthFormat_ = settings.depthFormat;
    // No pixels are passed in, but GL still wants a type that is legal for the format.
    const GLenum type = depthFormat_ == gl_format::kDepth32F ? GL_FLOAT : GL_UNSIGNED_INT;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(depthFormat_), size, size, 0, GL_DEPTH_COMPONENT, type, nullptr);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        // Both bindings are undone before the objects are deleted, so neither target still refers
        // to them.
        engine::GLStateCache::bindTexture2D(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        r_ReportFrameBufferError(kInitTitle, error);
        DeleteObjects();
        return false;
    }
    setTextureParameters(settings.filter == gl_format::kLinear ? GL_LINEAR : GL_NEAREST);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // There is no colour attachment to draw to or read from. The choice is stored in the bound
    // frame buffer, so it has to come before the unbinding.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    engine::GLStateCache::bindTexture2D(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        DeleteObjects();
        return false;
    }
    // Borrowed from the manager: Release just clears the pointer.
    copyProgram_ = GetShaderProgramManager().GetProgram(kShaderShadowMapCopy);
    return true;
}

// Zeroing each name makes a second call do nothing and makes Begin and DrawDebug refuse.
void FrameBufferShadowMap::DeleteObjects() {
    if (frameBuffer_ != 0)
        glDeleteFramebuffers(1, &frameBuffer_);
    frameBuffer_ = 0;
    if (depthTexture_ != 0)
        engine::GLStateCache::deleteTexture(depthTexture_);
    depthTexture_ = 0;
}

void FrameBufferShadowMap::Release() {
    DeleteObjects();
    copyProgram_ = nullptr;
    width_ = height_ = 0;
    depthFormat_ = 0;
}

bool FrameBufferShadowMap::Begin(bool keepDepth) {
    if (frameBuffer_ == 0)
        return false;
    // Culling is set anew at each pass, so a change of the debug flag shows at the next one: with
    // the flag front faces are culled, without it culling is off.
    if (engine::RenderState::StateBlock* block = r_GetStateBlock(SharedStateBlock::TwoSided)) {
        const bool front = GetRenderClientState().debugFlag(RenderDebugFlag::ShadowFront);
        block->setCullFace(front);
        if (front)
            block->setCullFaceSide(GL_FRONT);
        block->applyChanges();
    }
    // The viewport and the frame buffer stay set after the pass; this class does not restore the
    // previous ones.
    glViewport(0, 0, width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
    if (!keepDepth)
        glClear(GL_DEPTH_BUFFER_BIT);
    return true;
}

void FrameBufferShadowMap::BuildDebugQuad(bool secondSlot) {
    float width = 0.0f;
    if (engine::Director* director = engine::Director::getInstanceIfExists())
        width = director->getVisibleSize().width;
    // With a visible width of 1920 the side is 480; the second slot starts at 1440 and so ends at
    // the right edge.
    const float side = width * kDebugSquareShare;
    const float left = secondSlot ? width * kSecondSlotShare : 0.0f;
    const float vertices[kQuadVertices * 5] = {
        left, 0.0f, 0.0f, 0.0f, 0.0f, left + side, 0.0f, 0.0f, 1.0f, 0.0f,
        left, side, 0.0f, 0.0f, 1.0f, left + side, side, 0.0f, 1.0f, 1.0f,
    };
    glGenVertexArrays(1, &debugVertexArray_);
    engine::GLStateCache::bindVAO(debugVertexArray_);
    glGenBuffers(1, &debugVertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, debugVertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(engine::GLProgram::VERTEX_ATTRIB_POSITION);
    glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, kDebugStride, nullptr);
    glEnableVertexAttribArray(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, kDebugStride,
                          reinterpret_cast<const void*>(kDebugTexCoordOffset));
    // The attribute pointers have already recorded this buffer in the vertex array, so it can be
    // unbound here.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    engine::GLStateCache::bindVAO(0);
}

bool FrameBufferShadowMap::DrawDebug(bool secondSlot) {
    if (frameBuffer_ == 0)
        return false;
    // Looked up at the first draw and kept; a null result is looked up again at the next call.
    if (debugProgram_ == nullptr)
        debugProgram_ = GetShaderProgramManager().GetProgram(kShaderShadowMapDebug);
    if (debugProgram_ == nullptr || debugProgram_->program == nullptr)
        return false;
    if (debugVertexArray_ == 0)
        BuildDebugQuad(secondSlot);
    engine::GLStateCache::useProgram(debugProgram_->program->getProgram());
    debugProgram_->program->setBuiltinUniforms(engine::Mat4());
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // The GL calls above bypass the engine's state blocks, so the default block is given the same
    // values. Depth test and depth writes stay off after the draw.
    if (engine::RenderState::StateBlock* block = engine::RenderState::StateBlock::defaultState) {
        block->setDepthTest(false);
        block->setDepthWrite(false);
    }
    engine::GLStateCache::bindTexture2DUnit(0, depthTexture_);
    engine::GLStateCache::bindVAO(debugVertexArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kQuadVertices);
    engine::GLStateCache::bindTexture2DUnit(0, 0);
    engine::GLStateCache::bindVAO(0);
    return true;
}
