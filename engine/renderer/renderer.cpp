#include "engine/renderer/renderer.h"

#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/batch_command.h"
#include "engine/renderer/custom_command.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/group_command.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/renderer/triangles_command.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The batcher's vertex layout: position, normalised colour bytes, texture
// coordinates.
constexpr GLsizei kVertexStride = static_cast<GLsizei>(kTexturedVertexBytes);
constexpr GLint kPositionComponents = 3;
constexpr GLint kColorComponents = 4;
constexpr GLint kTexCoordComponents = 2;

constexpr GLuint kPositionAttrib = 0;
constexpr GLuint kColorAttrib = 1;
constexpr GLuint kTexCoordAttrib = 2;
constexpr std::uint32_t kBatchAttribMask = (1u << kPositionAttrib) | (1u << kColorAttrib) | (1u << kTexCoordAttrib);

const void* byteOffset(std::size_t offset) {
    return reinterpret_cast<const void*>(offset);
}

// Points attributes 0 to 2 at the vertex buffer bound to GL_ARRAY_BUFFER.
void setBatchAttribPointers() {
    glVertexAttribPointer(kPositionAttrib, kPositionComponents, GL_FLOAT, GL_FALSE, kVertexStride, byteOffset(0));
    glVertexAttribPointer(kColorAttrib, kColorComponents, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride,
                          byteOffset(kTexturedVertexColorOffset));
    glVertexAttribPointer(kTexCoordAttrib, kTexCoordComponents, GL_FLOAT, GL_FALSE, kVertexStride,
                          byteOffset(kTexturedVertexTexCoordOffset));
}

// Direct GL changes of fixed-function state, each mirrored in the default
// render-state block, which the game reads to learn what GL holds.
RenderState::StateBlock* mirror() {
    return RenderState::StateBlock::defaultState;
}

void setCapability(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

void setDepthTestState(bool enabled) {
    setCapability(GL_DEPTH_TEST, enabled);
    if (RenderState::StateBlock* block = mirror()) {
        block->setDepthTest(enabled);
    }
}

void setDepthWriteState(bool enabled) {
    glDepthMask(enabled ? GL_TRUE : GL_FALSE);
    if (RenderState::StateBlock* block = mirror()) {
        block->setDepthWrite(enabled);
    }
}

void setBlendState(bool enabled) {
    setCapability(GL_BLEND, enabled);
    if (RenderState::StateBlock* block = mirror()) {
        block->setBlend(enabled);
    }
}

void setCullFaceState(bool enabled) {
    setCapability(GL_CULL_FACE, enabled);
    if (RenderState::StateBlock* block = mirror()) {
        block->setCullFace(enabled);
    }
}

bool vertexArraysSupported() {
    return Configuration::getInstance()->supportsShareableVAO;
}

// GLEW has loaded the buffer entry points only once a context was made
// current and initialised; a renderer without a window makes no GL objects.
bool bufferEntryPointsLoaded() {
    return glGenBuffers != nullptr;
}

} // namespace

// --- Render queue ------------------------------------------------------------------

void RenderQueue::push_back(RenderCommand* command) {
    const float order = command->getGlobalOrder();
    if (order < 0.0f) {
        groups_[NEGATIVE_ORDER].push_back(command);
    } else if (order > 0.0f) {
        groups_[POSITIVE_ORDER].push_back(command);
    } else if (!command->is3D()) {
        // Zero, and also an order that is not a number.
        groups_[ZERO_ORDER].push_back(command);
    } else if (command->isTransparent()) {
        groups_[TRANSPARENT_3D].push_back(command);
    } else {
        groups_[OPAQUE_3D].push_back(command);
    }
}

std::size_t RenderQueue::size() const {
    std::size_t total = 0;
    for (const auto& group : groups_) {
        total += group.size();
    }
    return total;
}

void RenderQueue::sort() {
    std::stable_sort(groups_[TRANSPARENT_3D].begin(), groups_[TRANSPARENT_3D].end(),
                     [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
    const auto byOrder = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    std::stable_sort(groups_[NEGATIVE_ORDER].begin(), groups_[NEGATIVE_ORDER].end(), byOrder);
    std::stable_sort(groups_[POSITIVE_ORDER].begin(), groups_[POSITIVE_ORDER].end(), byOrder);
}

void RenderQueue::clear() {
    for (auto& group : groups_) {
        group.clear();
    }
}

void RenderQueue::saveRenderState() {
    savedDepthTest_ = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    savedCullFace_ = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    savedDepthWrite_ = depthWrite == GL_TRUE;
}

// Blending is not restored: it stays as the last group (or command) left it.
void RenderQueue::restoreRenderState() {
    setCullFaceState(savedCullFace_);
    setDepthTestState(savedDepthTest_);
    setDepthWriteState(savedDepthWrite_);
}

// --- Construction and GL set-up ------------------------------------------------------

Renderer::Renderer()
    : queueIdStack_{0}, queues_(1), batches_(static_cast<std::size_t>(kInitialBatchCapacity)),
      groupCommandManager_(new GroupCommandManager(this)) {
    queuedTriangles_.reserve(kQueuedTrianglesReserve);
}

Renderer::~Renderer() {
    for (RenderQueue& queue : queues_) {
        queue.clear();
    }
    groupCommandManager_->release();
    if (vertexBuffer_ != 0 || indexBuffer_ != 0) {
        const GLuint buffers[] = {vertexBuffer_, indexBuffer_};
        glDeleteBuffers(2, buffers);
    }
    if (vertexArray_ != 0) {
        glDeleteVertexArrays(1, &vertexArray_);
        GLStateCache::bindVAO(0);
    }
}

void Renderer::initGLView() {
    createBuffers();
    glViewAssigned_ = true;
}

// GLEW loads the buffer entry points only once a context was made current;
// without them no GL objects are made, and the first flush that finds the
// entry points loaded makes them then.
bool Renderer::createBuffers() {
    if (vertexBuffer_ != 0) {
        return true;
    }
    if (!bufferEntryPointsLoaded()) {
        return false;
    }
    if (vertexArraysSupported()) {
        createVertexArray();
    } else {
        GLuint buffers[2] = {0, 0};
        glGenBuffers(2, buffers);
        vertexBuffer_ = buffers[0];
        indexBuffer_ = buffers[1];
    }
    return vertexBuffer_ != 0;
}

// The vertex array records the batcher's attribute layout once; its storage
// is allocated on the first flush.
void Renderer::createVertexArray() {
    glGenVertexArrays(1, &vertexArray_);
    GLStateCache::bindVAO(vertexArray_);
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    vertexBuffer_ = buffers[0];
    indexBuffer_ = buffers[1];
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glEnableVertexAttribArray(kPositionAttrib);
    glEnableVertexAttribArray(kColorAttrib);
    glEnableVertexAttribArray(kTexCoordAttrib);
    setBatchAttribPointers();
    GLStateCache::bindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

int Renderer::createRenderQueue() {
    queues_.emplace_back();
    return static_cast<int>(queues_.size()) - 1;
}

// --- Queuing ---------------------------------------------------------------------

void Renderer::addCommand(RenderCommand* command) {
    if (command == nullptr) {
        return;
    }
    if (rendering_) {
        log("Renderer: a command was added while rendering and is not drawn");
        return;
    }
    const int queueId = queueIdStack_.back();
    if (queueId < 0 || static_cast<std::size_t>(queueId) >= queues_.size()) {
        log("Renderer: render queue %d does not exist; the command is not drawn", queueId);
        return;
    }
    queues_[static_cast<std::size_t>(queueId)].push_back(command);
}

void Renderer::pushGroup(int renderQueueId) {
    queueIdStack_.push_back(renderQueueId);
}

// Queue 0 stays at the bottom of the stack.
void Renderer::popGroup() {
    if (queueIdStack_.size() > 1) {
        queueIdStack_.pop_back();
    } else {
        log("Renderer: popGroup without a matching pushGroup is ignored");
    }
}

// --- Drawing ------------------------------------------------------------------------

void Renderer::render() {
    rendering_ = true;
    if (glViewAssigned_) {
        for (RenderQueue& queue : queues_) {
            queue.sort();
        }
        drawRenderQueue(0);
    }
    clean();
}

void Renderer::drawRenderQueue(int renderQueueId) {
    if (renderQueueId < 0 || static_cast<std::size_t>(renderQueueId) >= queues_.size()) {
        return;
    }
    const auto index = static_cast<std::size_t>(renderQueueId);
    if (queues_[index].drawing_) {
        log("Renderer: render queue %d contains itself; the inner one is not drawn", renderQueueId);
        return;
    }
    queues_[index].drawing_ = true;
    queues_[index].saveRenderState();
    for (int group = 0; group < RenderQueue::QUEUE_COUNT; ++group) {
        drawGroup(renderQueueId, static_cast<RenderQueue::QueueGroup>(group));
    }
    // Indexed afresh: a command may have made a new queue, which can move
    // the queues in memory.
    queues_[index].restoreRenderState();
    queues_[index].drawing_ = false;
}

// An empty group changes no GL state.
void Renderer::drawGroup(int renderQueueId, RenderQueue::QueueGroup group) {
    const auto index = static_cast<std::size_t>(renderQueueId);
    if (queues_[index].groups_[group].empty()) {
        return;
    }
    setGroupState(group);
    for (std::size_t i = 0; i < queues_[index].groups_[group].size(); ++i) {
        executeCommand(queues_[index].groups_[group][i]);
    }
    flush();
}

// The blend function itself is each command's own, set through the GL
// state cache.
void Renderer::setGroupState(RenderQueue::QueueGroup group) {
    switch (group) {
    case RenderQueue::OPAQUE_3D:
        setDepthTestState(true);
        setDepthWriteState(true);
        setBlendState(false);
        setCullFaceState(true);
        break;
    case RenderQueue::TRANSPARENT_3D:
        setDepthTestState(true);
        setDepthWriteState(false);
        setBlendState(true);
        setCullFaceState(true);
        break;
    default:
        setDepthTestState(depthTestFor2D_);
        setDepthWriteState(depthTestFor2D_);
        setBlendState(true);
        setCullFaceState(false);
        break;
    }
}

void Renderer::executeCommand(RenderCommand* command) {
    switch (command->getKind()) {
    case RenderCommand::Kind::TRIANGLES:
        queueTrianglesCommand(static_cast<TrianglesCommand*>(command));
        break;
    case RenderCommand::Kind::GROUP:
        flush();
        drawRenderQueue(static_cast<GroupCommand*>(command)->getRenderQueueId());
        break;
    case RenderCommand::Kind::CUSTOM: {
        flush();
        auto* custom = static_cast<CustomCommand*>(command);
        if (custom->func) {
            custom->func();
        }
        break;
    }
    case RenderCommand::Kind::BATCH:
        flush();
        executeBatchCommand(command);
        break;
    default:
        break;
    }
}

// A command larger than the staging arrays could never be copied into them;
// it is refused rather than allowed to write past their ends.
void Renderer::queueTrianglesCommand(TrianglesCommand* command) {
    const TrianglesCommand::Triangles& triangles = command->getTriangles();
    const int vertexCount = triangles.vertCount;
    const int indexCount = triangles.indexCount;
    if (vertexCount < 0 || indexCount < 0 || vertexCount > kMaxBatchVertices || indexCount > kMaxBatchIndices) {
        log("Renderer: a triangles command of %d vertices and %d indices exceeds the batch limits of %d and %d "
            "and is not drawn",
            vertexCount, indexCount, kMaxBatchVertices, kMaxBatchIndices);
        return;
    }
    if ((vertexCount > 0 && triangles.verts == nullptr) || (indexCount > 0 && triangles.indices == nullptr)) {
        log("Renderer: a triangles command without its vertices or indices is not drawn");
        return;
    }
    if (filledVertices_ + vertexCount > kMaxBatchVertices || filledIndices_ + indexCount > kMaxBatchIndices) {
        flush();
    }
    queuedTriangles_.push_back(command);
    filledVertices_ += vertexCount;
    filledIndices_ += indexCount;
}

// The atlas draws its own quads and counts its draw.
void Renderer::executeBatchCommand(RenderCommand* command) {
    auto* batch = static_cast<BatchCommand*>(command);
    GLProgram* program = batch->getGLProgram();
    TextureAtlas* atlas = batch->getTextureAtlas();
    if (program == nullptr || atlas == nullptr) {
        return;
    }
    GLStateCache::useProgram(program->getProgram());
    program->setBuiltinUniforms(batch->getModelView());
    GLStateCache::bindTexture2DUnit(0, batch->getTextureName());
    GLStateCache::blendFunc(batch->getBlendFunc().src, batch->getBlendFunc().dst);
    atlas->drawQuads(atlas->getTotalQuads());
}

void Renderer::flush() {
    drawTriangleBatch();
}

// Merges the pending triangles commands into as few draw calls as their
// materials allow. Without GL buffers (no context was ever made current)
// they are let go undrawn.
void Renderer::drawTriangleBatch() {
    if (queuedTriangles_.empty()) {
        return;
    }
    if (createBuffers()) {
        const int lastBatch = fillBatches();
        uploadVertices();
        uploadIndices();
        drawBatches(lastBatch);
        unbindBatchBuffers();
    }
    queuedTriangles_.clear();
    filledVertices_ = 0;
    filledIndices_ = 0;
}

// A command joins the current batch when it may be batched and has the
// material of the command before it, which itself could be batched.
int Renderer::fillBatches() {
    filledVertices_ = 0;
    filledIndices_ = 0;
    int current = 0;
    batches_[0] = TriangleBatch{};
    bool previousMergeable = false;
    std::uint32_t previousMaterial = 0;
    bool first = true;
    for (TrianglesCommand* command : queuedTriangles_) {
        stageCommand(*command);
        const int indexCount = command->getIndexCount();
        const bool mergeable = !command->isSkipBatching();
        const bool joins = mergeable && (first || (previousMergeable && command->getMaterialId() == previousMaterial));
        if (!joins && !first) {
            const TriangleBatch& previous = batches_[static_cast<std::size_t>(current)];
            ++current;
            batches_[static_cast<std::size_t>(current)] =
                TriangleBatch{nullptr, 0, previous.firstIndex + previous.indexCount};
        }
        TriangleBatch& batch = batches_[static_cast<std::size_t>(current)];
        batch.command = command;
        batch.indexCount += indexCount;
        previousMergeable = mergeable;
        previousMaterial = command->getMaterialId();
        first = false;
        if (current + 1 >= batchCapacity_) {
            growBatchList();
        }
    }
    return current;
}

// Positions are moved by the command's model-view matrix here, so that
// commands of different transforms can share one draw; indices are offset
// by the vertices staged before them, in 16-bit arithmetic.
void Renderer::stageCommand(const TrianglesCommand& command) {
    const TrianglesCommand::Triangles& triangles = command.getTriangles();
    TexturedVertex* out = vertices_.data() + filledVertices_;
    std::copy_n(triangles.verts, triangles.vertCount, out);
    const float* m = command.getModelView().m;
    for (int i = 0; i < triangles.vertCount; ++i) {
        const Vec3 p = out[i].position;
        out[i].position =
            Vec3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                 m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    }
    const auto offset = static_cast<std::uint16_t>(filledVertices_);
    std::uint16_t* indices = indices_.data() + filledIndices_;
    for (int i = 0; i < triangles.indexCount; ++i) {
        indices[i] = static_cast<std::uint16_t>(triangles.indices[i] + offset);
    }
    filledVertices_ += triangles.vertCount;
    filledIndices_ += triangles.indexCount;
}

void Renderer::growBatchList() {
    batchCapacity_ = static_cast<int>(static_cast<double>(batchCapacity_) * kBatchCapacityGrowth);
    batches_.resize(static_cast<std::size_t>(batchCapacity_));
}

// With a vertex array the buffer is specified anew each flush; without one
// it is re-specified only to grow, and the attribute layout is set again.
void Renderer::uploadVertices() {
    const int bytes = filledVertices_ * static_cast<int>(kTexturedVertexBytes);
    if (vertexArray_ != 0) {
        GLStateCache::bindVAO(vertexArray_);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glBufferData(GL_ARRAY_BUFFER, bytes, vertices_.data(), GL_STATIC_DRAW);
        vertexBufferBytes_ = std::max(vertexBufferBytes_, bytes);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    if (vertexBufferBytes_ < bytes) {
        glBufferData(GL_ARRAY_BUFFER, bytes, vertices_.data(), GL_STATIC_DRAW);
        vertexBufferBytes_ = bytes;
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices_.data());
    }
    GLStateCache::enableVertexAttribs(kBatchAttribMask);
    setBatchAttribPointers();
}

void Renderer::uploadIndices() {
    const int bytes = filledIndices_ * static_cast<int>(sizeof(std::uint16_t));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    if (indexBufferBytes_ < bytes) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, indices_.data(), GL_STATIC_DRAW);
        indexBufferBytes_ = bytes;
    } else {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, bytes, indices_.data());
    }
}

void Renderer::drawBatches(int lastBatch) {
    for (int i = 0; i <= lastBatch; ++i) {
        const TriangleBatch& batch = batches_[static_cast<std::size_t>(i)];
        const TrianglesCommand& command = *batch.command;
        GLStateCache::bindTexture2DUnit(0, command.getTextureName());
        if (command.getAlphaTextureName() != 0) {
            GLStateCache::bindTexture2DUnit(1, command.getAlphaTextureName());
        }
        GLStateCache::blendFunc(command.getBlendFunc().src, command.getBlendFunc().dst);
        if (GLProgramState* state = command.getGLProgramState()) {
            state->apply(command.getModelView());
        }
        glDrawElements(GL_TRIANGLES, batch.indexCount, GL_UNSIGNED_SHORT,
                       byteOffset(static_cast<std::size_t>(batch.firstIndex) * sizeof(std::uint16_t)));
        ++drawnBatches_;
        drawnVertices_ += batch.indexCount;
    }
}

void Renderer::unbindBatchBuffers() {
    if (vertexArray_ != 0) {
        GLStateCache::bindVAO(0);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Renderer::clean() {
    for (RenderQueue& queue : queues_) {
        queue.clear();
    }
    queuedTriangles_.clear();
    filledVertices_ = 0;
    filledIndices_ = 0;
    rendering_ = false;
}

// --- Depth and counters ----------------------------------------------------------------

void Renderer::setDepthTest(bool enable) {
    depthTestFor2D_ = enable;
    if (!enable) {
        setDepthTestState(false);
    }
}

void Renderer::clearDrawStats() {
    drawnBatches_ = 0;
    drawnVertices_ = 0;
}

// --- Culling ------------------------------------------------------------------------------

bool Renderer::isInVisibleArea(const Mat4& transform, const Size& contentSize) const {
    RenderView* camera = RenderView::getVisiting();
    // Only the default camera's view is culled; other cameras see everything.
    if (camera == nullptr || !camera->isCullingView()) {
        return true;
    }
    Director* director = Director::getInstance();
    const Vec2 origin = director->getVisibleOrigin();
    const Size visible = director->getVisibleSize();
    const Size window = director->getWindowSize();
    const float* m = transform.m;
    const float hx = contentSize.width / 2.0f;
    const float hy = contentSize.height / 2.0f;

    // The node's centre in world space, then on the screen in points.
    const float x = m[0] * hx + m[4] * hy + m[12];
    const float y = m[1] * hx + m[5] * hy + m[13];
    const float z = m[2] * hx + m[6] * hy + m[14];
    const float* vp = camera->getViewProjectionMatrix().m;
    const float w = vp[3] * x + vp[7] * y + vp[11] * z + vp[15];
    const float screenX = ((vp[0] * x + vp[4] * y + vp[8] * z + vp[12]) / w + 1.0f) * 0.5f * window.width;
    const float screenY = ((vp[1] * x + vp[5] * y + vp[9] * z + vp[13]) / w + 1.0f) * 0.5f * window.height;

    // The visible rectangle grown by the node's half extents; a centre that
    // is not a number fails every comparison and is culled.
    const float halfWidth = std::max(std::fabs(hx * m[0] - hy * m[4]), std::fabs(hx * m[0] + hy * m[4]));
    const float halfHeight = std::max(std::fabs(hx * m[1] - hy * m[5]), std::fabs(hx * m[1] + hy * m[5]));
    const float left = origin.x - halfWidth;
    const float right = origin.x + visible.width + halfWidth;
    const float bottom = origin.y - halfHeight;
    const float top = origin.y + visible.height + halfHeight;
    return screenX >= left && screenX <= right && screenY >= bottom && screenY <= top;
}

} // namespace engine
