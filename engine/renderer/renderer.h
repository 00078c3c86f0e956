#pragma once

#include "engine/core/geometry.h"
#include "engine/core/mat4.h"
#include "engine/renderer/render_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class GroupCommandManager;
class RenderCommand;
class TrianglesCommand;

// The commands of one render queue, in five groups drawn in this order, and
// the GL state the queue found when its drawing began.
class RenderQueue {
public:
    enum QueueGroup : int {
        NEGATIVE_ORDER = 0,
        OPAQUE_3D = 1,
        TRANSPARENT_3D = 2,
        ZERO_ORDER = 3,
        POSITIVE_ORDER = 4,
        QUEUE_COUNT = 5,
    };

    // Appends the command to the group its global order and 3-D flags pick.
    void push_back(RenderCommand* command);
    std::size_t size() const;
    // Stable: transparent 3-D far first, negative and positive orders
    // ascending; the other two groups keep their order of insertion.
    void sort();
    const std::vector<RenderCommand*>& getSubQueue(QueueGroup group) const { return groups_[group]; }
    // Empties every group; the vectors keep their capacity.
    void clear();

    // Cull face, depth test and depth write as GL holds them now, and back.
    void saveRenderState();
    void restoreRenderState();

private:
    friend class Renderer;

    std::array<std::vector<RenderCommand*>, QUEUE_COUNT> groups_;
    bool savedCullFace_ = false;
    bool savedDepthTest_ = false;
    bool savedDepthWrite_ = false;
    // Set while the queue is being drawn, so that a group that (directly or
    // through others) contains itself is not drawn again inside itself.
    bool drawing_ = false;
};

// Collects the render commands of a frame, orders them and draws them with
// the GL state each group needs. The director owns one: it gives it its GL
// buffers when a GL view arrives, zeroes its counters once a frame while a
// scene runs, and has it draw what is queued; the game queues its own passes
// and calls render itself. Main thread only.
class Renderer {
public:
    // Sizes of the batcher's staging arrays; a triangles command larger than
    // either is refused.
    static constexpr int kMaxBatchVertices = 16384;
    static constexpr int kMaxBatchIndices = 24576;
    static constexpr int kInitialBatchCapacity = 500;
    // The batch list grows by this factor (in double precision, truncated).
    static constexpr double kBatchCapacityGrowth = 1.4;
    static constexpr std::size_t kQueuedTrianglesReserve = 64;

    // One draw call of the batcher: the command whose texture, blend
    // function, program state and transform it uses, and its index range.
    struct TriangleBatch {
        TrianglesCommand* command = nullptr;
        int indexCount = 0;
        int firstIndex = 0;
    };

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Creates the GL objects of the batcher; nothing is drawn before it.
    void initGLView();

    // Appends the command to the queue on top of the group stack. The command
    // must live until render has finished; none may be added while render
    // runs.
    void addCommand(RenderCommand* command);
    // Commands added after pushGroup(id) go into queue id until popGroup.
    void pushGroup(int renderQueueId);
    void popGroup();

    // Sorts, draws and empties every queue.
    void render();
    // Draws the pending triangles commands now.
    void flush();

    // Whether a node of the given size under the given model-view transform
    // can be seen through the running scene's default camera; true for every
    // other camera and when no scene runs.
    bool isInVisibleArea(const Mat4& transform, const Size& contentSize) const;

    // Depth test for the 2-D groups; false also turns GL's depth test off.
    void setDepthTest(bool enable);
    bool getDepthTest() const { return depthTestFor2D_; }

    // Draw calls and vertices (indices for indexed draws) of the current
    // frame; every draw of the engine and the game adds to them.
    void clearDrawStats();
    int getDrawnBatches() const { return drawnBatches_; }
    int getDrawnVertices() const { return drawnVertices_; }
    void addDrawnBatches(int count) { drawnBatches_ += count; }
    void addDrawnVertices(int count) { drawnVertices_ += count; }

    // Entries of the batch list; it only grows.
    int getBatchCapacity() const { return batchCapacity_; }

    GroupCommandManager* getGroupCommandManager() const { return groupCommandManager_; }
    bool isRendering() const { return rendering_; }

private:
    friend class GroupCommandManager;

    // A new empty queue; its id is its index.
    int createRenderQueue();
    void drawRenderQueue(int renderQueueId);
    void drawGroup(int renderQueueId, RenderQueue::QueueGroup group);
    void setGroupState(RenderQueue::QueueGroup group);
    void executeCommand(RenderCommand* command);
    void queueTrianglesCommand(TrianglesCommand* command);
    void executeBatchCommand(RenderCommand* command);
    void drawTriangleBatch();
    // The batcher's steps: stage and merge the pending commands (answering
    // the index of the last batch), upload, draw.
    int fillBatches();
    void stageCommand(const TrianglesCommand& command);
    void growBatchList();
    void uploadVertices();
    void uploadIndices();
    void drawBatches(int lastBatch);
    void unbindBatchBuffers();
    void clean();
    bool createBuffers();
    void createVertexArray();

    std::vector<int> queueIdStack_;
    std::vector<RenderQueue> queues_;
    std::vector<TrianglesCommand*> queuedTriangles_;
    std::array<TexturedVertex, kMaxBatchVertices> vertices_{};
    std::array<std::uint16_t, kMaxBatchIndices> indices_{};
    std::uint32_t vertexArray_ = 0;
    std::uint32_t vertexBuffer_ = 0;
    std::uint32_t indexBuffer_ = 0;
    int vertexBufferBytes_ = 0;
    int indexBufferBytes_ = 0;
    int batchCapacity_ = kInitialBatchCapacity;
    std::vector<TriangleBatch> batches_;
    int filledVertices_ = 0;
    int filledIndices_ = 0;
    bool glViewAssigned_ = false;
    int drawnBatches_ = 0;
    int drawnVertices_ = 0;
    bool rendering_ = false;
    bool depthTestFor2D_ = false;
    GroupCommandManager* groupCommandManager_ = nullptr;
};

} // namespace engine
