/*
 * Switches multisampling, sets up and hands out the shared render-state blocks, and makes and
 * deletes static buffers. The switch position and the block pointers live in the layer state, not
 * here, so other parts see the same values. r_InitStateBlocks has to run before r_GetStateBlock
 * has a block to give. The buffer helpers look at GLEW's function pointers first and do nothing
 * while these are null.
 */
#include "classes/vantor/renderer/render_state_helpers.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "engine/renderer/gl_program.h"

#include <GL/glew.h>

namespace {

// Below this "AntialiasingLevel" (0 none, 1 FXAA) there are no samples.
constexpr std::int32_t kMinMultisampleLevel = 2;
constexpr GLint kTexCoordComponents = 2;

bool multisampleAllowed() {
    const RenderClientState& client = GetRenderClientState();
    return !client.clientExists || client.antialiasingLevel >= kMinMultisampleLevel;
}

engine::RenderState::StateBlock*& blockSlot(SharedStateBlock block) {
    return GetRenderLayerState().stateBlocks[static_cast<std::size_t>(block)];
}

engine::RenderState::StateBlock& createdBlock(SharedStateBlock block) {
    engine::RenderState::StateBlock*& slot = blockSlot(block);
    // The slot's reference is taken once, with the creation, so later calls set the same block
    // again without adding references.
    if (slot == nullptr) {
        slot = engine::RenderState::StateBlock::create();
        slot->retain();
    }
    return *slot;
}

void setOpaqueDepth(engine::RenderState::StateBlock& block, bool culled) {
    block.setCullFace(culled);
    block.setDepthTest(true);
    block.setDepthWrite(true);
}

} // namespace

void gl_SetMultisample(bool wanted) {
    const bool on = wanted && multisampleAllowed();
    const MultisampleSwitch requested = on ? MultisampleSwitch::On : MultisampleSwitch::Off;
    MultisampleSwitch& current = GetRenderLayerState().multisample;
    // The comparison is with the recorded switch, not with GL: a direct glEnable of GL_MULTISAMPLE
    // elsewhere would leave the record wrong.
    if (current == requested) {
        return;
    }
    current = requested;
    if (on) {
        glEnable(GL_MULTISAMPLE);
    } else {
        glDisable(GL_MULTISAMPLE);
    }
}

void r_InitStateBlocks() {
    engine::RenderState::StateBlock& culledBlended = createdBlock(SharedStateBlock::CulledBlended);
    setOpaqueDepth(culledBlended, true);
    culledBlended.setBlend(true);
    // One and zero write the source colour unchanged, so enabling blending here does not alter the
    // colours drawn.
    culledBlended.setBlendFunc(GL_ONE, GL_ZERO);

    engine::RenderState::StateBlock& culled = createdBlock(SharedStateBlock::Culled);
    setOpaqueDepth(culled, true);
    culled.setBlend(false);

    engine::RenderState::StateBlock& twoSided = createdBlock(SharedStateBlock::TwoSided);
    setOpaqueDepth(twoSided, false);
    twoSided.setBlend(false);
}

engine::RenderState::StateBlock* r_GetStateBlock(SharedStateBlock block) {
    return blockSlot(block);
}

void r_SetTexCoordPointer(const void* clientArray, std::uint32_t bufferName) {
    const bool inBuffer = bufferName > 0;
    // With a buffer bound GL reads the pointer as an offset into it, without one as an address, so
    // the binding comes first. The buffer stays bound.
    glBindBuffer(GL_ARRAY_BUFFER, inBuffer ? bufferName : 0);
    glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, kTexCoordComponents, GL_FLOAT, GL_FALSE, 0,
                          inBuffer ? nullptr : clientArray);
}

std::uint32_t gl_CreateStaticBuffer(bool indices, const void* data, std::size_t bytes) {
    // Without a GL context there is nothing to keep the result in.
    if (glGenBuffers == nullptr || glBufferData == nullptr)
        return 0;
    const GLenum target = indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    if (buffer == 0)
        return 0;
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    return buffer;
}

void gl_DeleteBuffer(std::uint32_t buffer) {
    if (glDeleteBuffers == nullptr)
        return;
    const GLuint name = buffer;
    // GL ignores the name 0, so the result of a failed creation may be passed here.
    glDeleteBuffers(1, &name);
}
