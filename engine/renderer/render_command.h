#pragma once

#include <cstdint>

namespace engine {

class Mat4;

// Base of everything the renderer draws. A command belongs to its creator,
// which initialises it every frame before queuing it; the renderer keeps only
// a pointer until its render pass has finished. The kind decides how the
// renderer executes it; the global order picks its group in the queue, and
// 3-D commands are further split by transparency and sorted by depth.
class RenderCommand {
public:
    enum class Kind : std::int32_t {
        UNKNOWN = 0,
        CUSTOM = 2,
        BATCH = 3,
        GROUP = 4,
        // Quad commands are triangles commands too.
        TRIANGLES = 7,
    };

    // Render flag: the command is drawn as 3-D (depth-sorted when transparent).
    static constexpr std::uint32_t FLAGS_RENDER_AS_3D = 8;

    virtual ~RenderCommand();

    // Stores the global order and, from the flags, whether the command is
    // 3-D; a 3-D command queued while a camera is visited takes its depth in
    // front of that camera from the transform's translation.
    void init(float globalOrder, const Mat4& modelViewTransform, std::uint32_t flags);

    Kind getKind() const { return kind_; }
    float getGlobalOrder() const { return globalOrder_; }
    // Only meaningful for 3-D commands: transparent ones are drawn after the
    // opaque ones, far first.
    bool isTransparent() const { return transparent_; }
    void setTransparent(bool transparent) { transparent_ = transparent; }
    // A triangles command with this flag gets a draw call of its own.
    bool isSkipBatching() const { return skipBatching_; }
    void setSkipBatching(bool skip) { skipBatching_ = skip; }
    bool is3D() const { return is3D_; }
    // Distance in front of the camera that was visited when it was queued.
    float getDepth() const { return depth_; }

protected:
    explicit RenderCommand(Kind kind) : kind_(kind) {}
    RenderCommand(const RenderCommand&) = default;
    RenderCommand& operator=(const RenderCommand&) = default;

    Kind kind_ = Kind::UNKNOWN;
    float globalOrder_ = 0.0f;
    bool transparent_ = true;
    bool skipBatching_ = false;
    bool is3D_ = false;
    float depth_ = 0.0f;
};

} // namespace engine
