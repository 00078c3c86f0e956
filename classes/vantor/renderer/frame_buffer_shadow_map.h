#pragma once

#include <cstdint>

class ShaderProgram;

// A depth-only frame buffer the shadow pass renders into: a square depth
// texture that compares against the reference depth, and reads as lit
// (depth 1) outside its area. The world view keeps three. Main thread, GL
// current.
class FrameBufferShadowMap {
public:
    FrameBufferShadowMap() = default;
    ~FrameBufferShadowMap() = default;
    FrameBufferShadowMap(const FrameBufferShadowMap&) = delete;
    FrameBufferShadowMap& operator=(const FrameBufferShadowMap&) = delete;

    // False while the client has shadows off, for a size beyond the driver's
    // texture limit (nothing made) and on a GL error (shown once).
    bool Init(std::int32_t size);
    void Release();
    void DeleteObjects();
    // Binds the map for the shadow pass; the depth is cleared unless kept.
    bool Begin(bool keepDepth);
    // Shows the map's depth as grey in a square of a quarter of the visible
    // width at the bottom left, or with the second slot at three quarters.
    bool DrawDebug(bool secondSlot);

    std::uint32_t FrameBuffer() const { return frameBuffer_; }
    std::uint32_t DepthTexture() const { return depthTexture_; }
    std::int32_t Size() const { return width_; }
    ShaderProgram* CopyProgram() const { return copyProgram_; }

private:
    bool CreateObjects(std::int32_t size);
    void BuildDebugQuad(bool secondSlot);

    std::uint32_t frameBuffer_ = 0;
    std::uint32_t depthTexture_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint32_t depthFormat_ = 0;
    ShaderProgram* copyProgram_ = nullptr;
    // The debug view's square, made at its first draw.
    std::uint32_t debugVertexArray_ = 0;
    std::uint32_t debugVertexBuffer_ = 0;
    ShaderProgram* debugProgram_ = nullptr;
};
