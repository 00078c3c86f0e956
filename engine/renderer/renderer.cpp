#include "engine/renderer/renderer.h"

#include "engine/core/configuration.h"
#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/renderer/customcommand.h"
#include "engine/renderer/glstatecache.h"
#include "engine/renderer/groupcommand.h"
#include "engine/renderer/renderstate.h"
#include "engine/renderer/trianglescommand.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"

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

const void* byteOffset(std::size_t offset) {
    return reinterpret_cast<const void*>(offset);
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
    if (bufferEntryPointsLoaded()) {
        if (vertexArraysSupported()) {
            createVertexArray();
        } else {
            GLuint buffers[2] = {0, 0};
            glGenBuffers(2, buffers);
            vertexBuffer_ = buffers[0];
            indexBuffer_ = buffers[1];
        }
    }
    glViewAssigned_ = true;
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
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, kPositionComponents, GL_FLOAT, GL_FALSE, kVertexStride, byteOffset(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, kColorComponents, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride,
                          byteOffset(kTexturedVertexColorOffset));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, kTexCoordComponents, GL_FLOAT, GL_FALSE, kVertexStride,
                          byteOffset(kTexturedVertexTexCoordOffset));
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
    const int vertexCount = command->getVertexCount();
    const int indexCount = command->getIndexCount();
    if (vertexCount < 0 || indexCount < 0 || vertexCount > kMaxBatchVertices || indexCount > kMaxBatchIndices) {
        log("Renderer: a triangles command of %d vertices and %d indices exceeds the batch limits of %d and %d "
            "and is not drawn",
            vertexCount, indexCount, kMaxBatchVertices, kMaxBatchIndices);
        return;
    }
    if (filledVertices_ + vertexCount > kMaxBatchVertices || filledIndices_ + indexCount > kMaxBatchIndices) {
        flush();
    }
    queuedTriangles_.push_back(command);
    filledVertices_ += vertexCount;
    filledIndices_ += indexCount;
}

// Batch commands draw whole texture atlases, which come with the atlas
// class; until then they have nothing to draw.
void Renderer::executeBatchCommand(RenderCommand* /*command*/) {}

void Renderer::flush() {
    drawTriangleBatch();
}

// The batcher's draw is added together with the program states that its
// batches apply; until then the pending commands are let go undrawn.
void Renderer::drawTriangleBatch() {
    if (queuedTriangles_.empty()) {
        return;
    }
    queuedTriangles_.clear();
    filledVertices_ = 0;
    filledIndices_ = 0;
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
    Director* director = Director::getInstance();
    Scene* scene = director->getRunningScene();
    Camera* camera = Camera::getVisitingCamera();
    // Only the default camera's view is culled; other cameras see everything.
    if (scene == nullptr || camera == nullptr || camera != scene->getDefaultCamera()) {
        return true;
    }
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
