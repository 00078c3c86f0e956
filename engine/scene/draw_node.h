#pragma once

#include "engine/core/color.h"
#include "engine/core/vec.h"
#include "engine/renderer/custom_command.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/render_types.h"
#include "engine/scene/node.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// One vertex of the draw node's buffers: what GL reads with a stride of 20
// bytes (position at 0, normalised colour at 8, texture coordinates at 12).
struct V2F_C4B_T2F {
    Vec2 vertices;
    Color4B colors;
    Tex2F texCoords;
};

inline constexpr std::size_t kV2F_C4B_T2FBytes = 20;
inline constexpr std::size_t kV2F_C4B_T2FColorOffset = 8;
inline constexpr std::size_t kV2F_C4B_T2FTexCoordOffset = 12;
static_assert(sizeof(V2F_C4B_T2F) == kV2F_C4B_T2FBytes);
static_assert(offsetof(V2F_C4B_T2F, colors) == kV2F_C4B_T2FColorOffset);
static_assert(offsetof(V2F_C4B_T2F, texCoords) == kV2F_C4B_T2FTexCoordOffset);

// A node that collects coloured geometry in its own coordinates, in three
// vertex buffers (triangles, points, lines), and draws each non-empty buffer
// with a custom render command of its own. Labels draw their underline and
// strike-through with it, the global map its grid and markers.
//
// Its GL objects and the program state of its triangles are made at its
// first draw, so a draw node can be built without a GL context. Main thread
// only.
class DrawNode : public Node {
public:
    // Room made by init, in vertices.
    static constexpr int kInitialTriangleVertices = 512;
    static constexpr int kInitialPointVertices = 64;
    static constexpr int kInitialLineVertices = 256;
    // The programs of the three buffers.
    static constexpr const char* kTriangleProgram = kShaderPositionLengthTextureColor;
    static constexpr const char* kLineProgram = kShaderPositionLengthTextureColor;
    static constexpr const char* kPointProgram = kShaderPositionColorTexAsPointsize;
    // The uniform that takes the node's displayed opacity (0 to 1).
    static constexpr const char* kAlphaUniform = "u_alpha";

    // A new autoreleased draw node whose lines are defaultLineWidth pixels
    // wide (clear comes back to it); null when init fails.
    static DrawNode* create(float defaultLineWidth);

    ~DrawNode() override;

    // Queues one custom command per non-empty buffer: triangles, points,
    // lines, in that order.
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    bool init() override;

    // Run by the renderer when it executes the buffer's command; each adds one
    // draw call and its vertices to the renderer's statistics.
    virtual void drawTriangleBuffer(const Mat4& transform, std::uint32_t flags);
    virtual void drawLineBuffer(const Mat4& transform, std::uint32_t flags);
    virtual void drawPointBuffer(const Mat4& transform, std::uint32_t flags);

    // Appends a line; the colour's channels become bytes (times 255,
    // truncated).
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color);
    // Empties the three buffers (keeping their room) and restores the
    // default line width.
    void clear();
    // GL line width of the line buffer, in pixels.
    void setLineWidth(float lineWidth) { lineWidth_ = lineWidth; }
    float getLineWidth() const { return lineWidth_; }
    const BlendFunc& getBlendFunc() const { return blendFunc_; }

    // Room and use of the buffers, in vertices.
    int getLineCapacity() const { return lines_.capacity; }
    int getLineCount() const { return lines_.count; }
    const V2F_C4B_T2F* getLineVertices() const { return lines_.vertices.data(); }
    int getTriangleCapacity() const { return triangles_.capacity; }
    int getPointCapacity() const { return points_.capacity; }

private:
    // One of the three buffers: its GL objects, the vertices in client memory
    // and the command that draws them.
    struct VertexBuffer {
        std::uint32_t vertexArray = 0;
        std::uint32_t bufferObject = 0;
        int capacity = 0;
        int count = 0;
        std::vector<V2F_C4B_T2F> vertices;
        bool dirty = false;
        CustomCommand command;
    };

    explicit DrawNode(float defaultLineWidth);

    // When count + more exceeds the room, the room grows by the larger of
    // itself and more, so it at least doubles.
    static void ensureCapacity(VertexBuffer& buffer, int more);
    static void createGLObjects(VertexBuffer& buffer);
    static void deleteGLObjects(VertexBuffer& buffer);
    static void pointAttributes();
    void queueBuffer(Renderer* renderer, VertexBuffer& buffer, const Mat4& transform, std::uint32_t flags,
                     void (DrawNode::*drawBuffer)(const Mat4&, std::uint32_t));
    void setAlphaUniform(GLProgram* program) const;
    // Uploads when dirty, binds the attributes, draws, unbinds and counts.
    void drawBuffer(VertexBuffer& buffer, std::uint32_t mode);

    VertexBuffer triangles_;
    VertexBuffer points_;
    VertexBuffer lines_;
    BlendFunc blendFunc_;
    // Draw without the parent's transform; nothing sets it yet.
    bool isolated_ = false;
    float lineWidth_;
    float defaultLineWidth_;
};

} // namespace engine
