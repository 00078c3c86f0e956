/*
 * Builds an off-screen frame buffer and shows its colour in the window. Begin picks a plain, FXAA
 * or multisampled layout from the client's antialiasing level, and the chosen layout is remembered
 * in the members themselves: a nonzero resolve frame buffer means multisampled, and a copy program
 * means the colour is a texture to be drawn as a quad. Draw and ResolveAndBind branch on those
 * two. They do nothing useful until Begin has succeeded, and a failed creation leaves no GL
 * objects behind.
 */
#include "classes/vantor/renderer/frame_buffer.h"

#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/shader_program.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/render_state.h"

#include <GL/glew.h>

#include <algorithm>

// Sections: driver questions and bindings; creation; binding and
// presentation.

namespace {

constexpr const char* kInitTitle = "FrameBuffer init";
constexpr const char* kInitFxaaTitle = "FrameBuffer init FXAA";
constexpr const char* kInitMsaaTitle = "FrameBuffer init MSAA";
constexpr const char* kDrawTitle = "FrameBuffer draw";
// The antialiasing levels: none, FXAA, and from here on a sample count.
constexpr std::int32_t kFxaaLevel = 1;
constexpr std::int32_t kFirstMsaaLevel = 2;
constexpr GLsizei kQuadVertices = 4;

// The function table may hold null here, which is how callers learn that the driver lacks the
// entry; the same goes for the two getters below.
PFNGLBLITFRAMEBUFFERPROC blitFunction() {
    return reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(GetGameGLFunctionTable().blitFramebuffer);
}

PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC multisampleStorage() {
    return reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(
        GetGameGLFunctionTable().renderbufferStorageMultisample);
}

PFNGLGETINTERNALFORMATIVPROC internalFormatQuery() {
    return reinterpret_cast<PFNGLGETINTERNALFORMATIVPROC>(GetGameGLFunctionTable().getInternalformativ);
}

// The bindings Begin leaves as it found them.
struct SavedBindings {
    GLint drawFrameBuffer = 0;
    GLint readFrameBuffer = 0;
    GLint renderBuffer = 0;

    // The draw and read bindings are asked for separately because they can differ, and binding
    // GL_FRAMEBUFFER would overwrite both.
    static SavedBindings Current() {
        SavedBindings saved;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved.drawFrameBuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved.readFrameBuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &saved.renderBuffer);
        return saved;
    }
    void Restore() const {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFrameBuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFrameBuffer));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderBuffer));
    }
};

// Within the driver's limits: render buffers always, a colour texture when
// the buffer presents through one.
bool sizeFitsDriver(std::int32_t width, std::int32_t height, bool colourTexture) {
    if (width <= 0 || height <= 0)
        return false;
    // With a render buffer limit of 16384 and a texture limit of 8192, a textured buffer may be at
    // most 8192 on a side. A limit of 0, when GL gives no answer, refuses every size.
    std::int32_t limit = r_MaxRenderbufferSize();
    if (colourTexture)
        limit = std::min(limit, r_MaxTextureSize());
    return width <= limit && height <= limit;
}

bool frameBufferComplete() {
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

GLenum colourFormat(bool alpha) {
    return alpha ? GL_RGBA8 : GL_RGB8;
}

// Zeroing the name makes a second delete do nothing and lets a zero name stand for "not created".
void deleteFrameBuffer(std::uint32_t& name) {
    if (name != 0)
        glDeleteFramebuffers(1, &name);
    name = 0;
}

void deleteRenderBuffer(std::uint32_t& name) {
    if (name != 0)
        glDeleteRenderbuffers(1, &name);
    name = 0;
}

// Depth test and writes off, in GL and in the engine's default block.
void depthOff() {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // The engine's block is told as well, so that its record agrees with the GL state just set;
    // there may be no block yet.
    if (engine::RenderState::StateBlock* block = engine::RenderState::StateBlock::defaultState) {
        block->setDepthTest(false);
        block->setDepthWrite(false);
    }
}

} // namespace

FrameBuffer& GetFrameBuffer() {
    static FrameBuffer buffer;
    return buffer;
}

// --- creation ---

bool FrameBuffer::Begin(std::int32_t width, std::int32_t height, bool fallBackToPlain, bool alpha, bool forceCopy) {
    // Resolving and blitting both need this entry, so without it no buffer is made at all and the
    // later methods can rely on it.
    if (blitFunction() == nullptr)
        return false;
    // The previous buffer goes first, so a failed Begin leaves none rather than the old one.
    Release();
    // Without a director or view the window size stays at the 0 that Release set, so no acceptable
    // size equals it and the buffer presents through a texture.
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        if (engine::GLView* view = director->getOpenGLView()) {
            windowWidth_ = static_cast<std::int32_t>(view->getFrameSize().width);
            windowHeight_ = static_cast<std::int32_t>(view->getFrameSize().height);
        }
    }
    // A copy is kept, so a changed setting takes effect at the next Begin and not in the middle of
    // a buffer's life.
    depthFormat_ = GetFrameBufferSettings().depthFormat;
    width_ = width;
    height_ = height;
    alpha_ = alpha ? 1 : 0;
    // In a 1280x720 window a 1280x720 buffer is blitted, while a 640x360 one becomes a texture
    // stretched over the window. forceCopy asks for the texture even at equal size.
    const bool blit = width == windowWidth_ && height == windowHeight_ && !forceCopy;
    // Level 1 is FXAA, 2 and above are sample counts, and anything lower is plain. FXAA reads the
    // colour as a texture even at window size, so the texture limit applies to it as well.
    const std::int32_t level = GetRenderClientState().antialiasingLevel;
    // Beyond the driver's limits the creation would only raise GL errors.
    if (!sizeFitsDriver(width, height, !blit || level == kFxaaLevel)) {
        Release();
        return false;
    }

    // Taken after Release, because deleting a bound object resets its binding to 0 and the deleted
    // name must not be bound again.
    const SavedBindings saved = SavedBindings::Current();
    bool made = false;
    if (level >= kFirstMsaaLevel)
        made = InitMSAA(level, blit);
    else if (level == kFxaaLevel)
        made = InitFXAA();
    else
        made = Init(blit);
    // The failed attempt has already deleted its objects but kept the size and formats, so the
    // plain buffer can be built from the same members.
    if (!made && fallBackToPlain) {
        saved.Restore();
        made = Init(blit);
    }
    // Points the sampler at texture unit 0, where DrawColourTexture binds the colour. The program
    // must be in use while its uniform is set.
    if (made && copyProgram_ != nullptr && copyProgram_->program != nullptr) {
        engine::GLStateCache::useProgram(copyProgram_->program->getProgram());
        copyProgram_->program->setUniformInt(copyProgram_->u_texture, 0);
        engine::GLStateCache::useProgram(0);
    }
    saved.Restore();
    if (!made) {
        Release();
        return false;
    }
    // Asks the next Draw to check for GL errors once.
    checkErrors_ = 1;
    return true;
}

bool FrameBuffer::Init(bool blit) {
    return InitWithColourTexture(blit, kFrameBufferCopy, kInitTitle);
}

bool FrameBuffer::InitFXAA() {
    // Blitting is never chosen here, because the FXAA program has to read the colour as a texture.
    return InitWithColourTexture(false, kFrameBufferCopyFxaa, kInitFxaaTitle);
}

bool FrameBuffer::InitWithColourTexture(bool blit, const char* program, const char* title) {
    // Errors left by earlier code would otherwise be taken for a failure of this creation.
    r_ClearGlErrors();
    glGenFramebuffers(1, &frameBuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
    // The order matters: the colour must be attached and complete before depth is added, and the
    // second check covers the pair. A failed step skips the rest.
    const bool made = AttachColour(blit, program) && frameBufferComplete() && AttachDepth() && frameBufferComplete();
    // Asked even when a step failed, so a GL error gets reported; a missing program or an
    // incomplete buffer without an error fails silently.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return Fail(title, error);
    if (!made)
        DeleteObjects();
    return made;
}

// The colour of the bound frame buffer: a render buffer for blitting, or a
// texture drawn by the copy program.
bool FrameBuffer::AttachColour(bool blit, const char* program) {
    // InitMSAA sets the resolve frame buffer before calling, so the colour then belongs to the
    // resolve target and the multisampled colour buffer keeps its own name.
    std::uint32_t& renderBuffer = resolveFrameBuffer_ != 0 ? resolveColourRenderBuffer_ : colourRenderBuffer_;
    if (blit) {
        glGenRenderbuffers(1, &renderBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, colourFormat(alpha_ != 0), width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderBuffer);
        return true;
    }
    // Fetched before the texture is made, since a texture without a program could not be
    // presented. The pointer stays null on failure because its presence selects the quad path.
    copyProgram_ = GetShaderProgramManager().GetProgram(program);
    if (copyProgram_ == nullptr || copyProgram_->program == nullptr) {
        copyProgram_ = nullptr;
        return false;
    }
    const GLint filter = static_cast<GLint>(GetFrameBufferSettings().textureFilter);
    glGenTextures(1, &colourTexture_);
    engine::GLStateCache::bindTexture2D(colourTexture_);
    // GL's default minifying filter expects mipmaps, and this texture has just level 0, so it
    // could not be sampled properly without a filter set here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // The null data pointer reserves storage without filling it; drawing into the buffer supplies
    // the pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, alpha_ ? GL_RGBA : GL_RGB, width_, height_, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    engine::GLStateCache::bindTexture2D(0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture_, 0);
    return true;
}

// Returns true whatever GL did, so that it can stand in the caller's chain; trouble shows in the
// completeness check or glGetError.
bool FrameBuffer::AttachDepth() {
    glGenRenderbuffers(1, &depthRenderBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRenderBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat_, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderBuffer_);
    return true;
}

// Returns false so that a caller can report, clean up and leave in one statement.
bool FrameBuffer::Fail(const char* title, std::uint32_t error) {
    r_ReportFrameBufferError(title, error);
    DeleteObjects();
    return false;
}

// The driver's sample limit for both formats, or its general maximum when
// it cannot be asked per format.
bool FrameBuffer::SamplesAllowed(std::int32_t samples, std::uint32_t colour) const {
    GLint limit = 0;
    if (PFNGLGETINTERNALFORMATIVPROC query = internalFormatQuery()) {
        // GL lists sample counts from the highest down, so one value is the maximum. With 8 for
        // depth and 4 for colour the limit is 4, and a request for 8 is refused. A query that
        // writes nothing leaves 0, which refuses any count.
        GLint depthLimit = 0, colourLimit = 0;
        query(GL_RENDERBUFFER, depthFormat_, GL_SAMPLES, 1, &depthLimit);
        query(GL_RENDERBUFFER, colour, GL_SAMPLES, 1, &colourLimit);
        limit = std::min(depthLimit, colourLimit);
    } else {
        glGetIntegerv(GL_MAX_SAMPLES, &limit);
    }
    return samples >= 1 && samples <= limit;
}

// Makes two frame buffers: a multisampled one with colour and depth to draw into, and a
// single-sample one with colour alone to resolve into. Unsupported requests are turned down before
// any object exists.
bool FrameBuffer::InitMSAA(std::int32_t samples, bool blit) {
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC storage = multisampleStorage();
    if (storage == nullptr)
        return false;
    r_ClearGlErrors();
    const GLenum colour = colourFormat(alpha_ != 0);
    if (!SamplesAllowed(samples, colour))
        return false;
    glGenFramebuffers(1, &frameBuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
    glGenRenderbuffers(1, &colourRenderBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colourRenderBuffer_);
    storage(GL_RENDERBUFFER, samples, colour, width_, height_);
    // Storage can fail for lack of memory, so the error is caught before the buffer is attached.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return Fail(kInitMsaaTitle, error);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourRenderBuffer_);
    glGenRenderbuffers(1, &depthRenderBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRenderBuffer_);
    storage(GL_RENDERBUFFER, samples, depthFormat_, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderBuffer_);
    bool made = frameBufferComplete();
    if (made) {
        // Must be made before AttachColour, which picks its target by this name being nonzero. It
        // needs no depth, because resolving copies the colour bits alone.
        glGenFramebuffers(1, &resolveFrameBuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFrameBuffer_);
        made = AttachColour(blit, kFrameBufferCopy) && frameBufferComplete();
    }
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return Fail(kInitMsaaTitle, error);
    if (!made)
        DeleteObjects();
    return made;
}

// Also runs on half-built buffers, since names that were never made are 0. Size, formats and alpha
// are kept for a fallback attempt; Release clears those. The copy program is just forgotten, not
// deleted.
void FrameBuffer::DeleteObjects() {
    deleteFrameBuffer(frameBuffer_);
    deleteRenderBuffer(colourRenderBuffer_);
    deleteRenderBuffer(depthRenderBuffer_);
    if (colourTexture_ != 0)
        engine::GLStateCache::deleteTexture(colourTexture_);
    colourTexture_ = 0;
    deleteFrameBuffer(resolveFrameBuffer_);
    deleteRenderBuffer(resolveColourRenderBuffer_);
    copyProgram_ = nullptr;
}

void FrameBuffer::Release() {
    DeleteObjects();
    width_ = height_ = 0;
    depthFormat_ = 0;
    windowWidth_ = windowHeight_ = 0;
    alpha_ = 0;
    checkErrors_ = 1;
}

// --- binding and presentation ---

void FrameBuffer::Bind() {
    if (frameBuffer_ == 0)
        return;
    glViewport(0, 0, width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
}

// Leaves a single-sample frame buffer bound for both reading and drawing, so the caller can read
// the colour whichever layout is in use.
void FrameBuffer::ResolveAndBind() {
    if (frameBuffer_ == 0)
        return;
    glViewport(0, 0, width_, height_);
    if (!IsMultisampled()) {
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFrameBuffer_);
    // The two rectangles are equal because GL does not allow scaling in a blit from a multisampled
    // buffer; any scaling to the window is a separate step.
    blitFunction()(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                   GetFrameBufferSettings().presentFilter);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFrameBuffer_);
}

bool FrameBuffer::Draw() {
    if (frameBuffer_ == 0 || blitFunction() == nullptr)
        return false;
    // Empties the error flags first, so that an error found at the end comes from this
    // presentation.
    if (checkErrors_)
        r_ClearGlErrors();
    std::uint32_t source = frameBuffer_;
    if (IsMultisampled()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFrameBuffer_);
        blitFunction()(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                       GetFrameBufferSettings().presentFilter);
        source = resolveFrameBuffer_;
    }
    // A program is kept exactly when the colour is a texture. With multisampling that texture
    // belongs to the resolve target, which was filled just above.
    if (copyProgram_ != nullptr) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        DrawColourTexture();
    } else {
        BlitToWindow(source);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Only the first Draw after Begin pays for the error query. Later ones return true from here
    // without asking GL.
    if (!checkErrors_)
        return true;
    checkErrors_ = 0;
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return true;
    r_ReportFrameBufferError(kDrawTitle, error);
    return false;
}

void FrameBuffer::DrawColourTexture() {
    engine::GLStateCache::useProgram(copyProgram_->program->getProgram());
    depthOff();
    // The quad covers the window, whatever size the buffer was drawn at.
    glViewport(0, 0, windowWidth_, windowHeight_);
    // No vertex attributes are enabled, so the four corners have to come from the vertex program
    // itself.
    engine::GLStateCache::enableVertexAttribs(0);
    engine::GLStateCache::bindTexture2DUnit(0, colourTexture_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kQuadVertices);
    engine::GLStateCache::bindTexture2DUnit(0, 0);
    engine::GLStateCache::useProgram(0);
}

// Used when there is no copy program, which Begin arranges for equal sizes, so buffer and window
// match pixel for pixel.
void FrameBuffer::BlitToWindow(std::uint32_t readFrameBuffer) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFrameBuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    blitFunction()(0, 0, width_, height_, 0, 0, windowWidth_, windowHeight_, GL_COLOR_BUFFER_BIT,
                   GetFrameBufferSettings().presentFilter);
}
