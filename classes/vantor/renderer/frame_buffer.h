#pragma once

#include <cstdint>

class ShaderProgram;

// The off-screen frame buffer the world is drawn into, and its presentation
// to the window: a blit at window size, or a textured quad through a copy
// program (plain or FXAA) at any other size; with MSAA the samples are first
// resolved into a single-sample target. One for the process, reached through
// GetFrameBuffer. Main thread, GL current.
class FrameBuffer {
public:
    // Creates the buffer for the client's antialiasing level at the render
    // size; a failed MSAA or FXAA buffer falls back to the plain one when
    // allowed. A size beyond the driver's limits is refused before anything
    // is made. The frame-buffer and render-buffer bindings are as before.
    bool Begin(std::int32_t width, std::int32_t height, bool fallBackToPlain, bool alpha, bool forceCopy);
    bool Init(bool blit);
    bool InitFXAA();
    bool InitMSAA(std::int32_t samples, bool blit);
    void DeleteObjects();
    void Release();
    void Bind();
    void ResolveAndBind();
    // Presents the buffer to the window.
    bool Draw();

    bool Exists() const { return frameBuffer_ != 0; }
    bool IsMultisampled() const { return resolveFrameBuffer_ != 0; }
    bool PresentsByBlit() const { return copyProgram_ == nullptr; }
    std::uint32_t Handle() const { return frameBuffer_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

private:
    bool InitWithColourTexture(bool blit, const char* program, const char* title);
    bool AttachColour(bool blit, const char* program);
    bool AttachDepth();
    bool Fail(const char* title, std::uint32_t error);
    bool SamplesAllowed(std::int32_t samples, std::uint32_t colourFormat) const;
    void DrawColourTexture();
    void BlitToWindow(std::uint32_t readFrameBuffer);

    std::uint32_t frameBuffer_ = 0;
    std::uint32_t colourRenderBuffer_ = 0;
    std::uint32_t depthRenderBuffer_ = 0;
    std::uint32_t colourTexture_ = 0;
    ShaderProgram* copyProgram_ = nullptr;
    std::uint32_t resolveFrameBuffer_ = 0;
    std::uint32_t resolveColourRenderBuffer_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint32_t depthFormat_ = 0;
    std::int32_t windowWidth_ = 0;
    std::int32_t windowHeight_ = 0;
    std::uint8_t checkErrors_ = 1;
    std::uint8_t alpha_ = 0;
};

FrameBuffer& GetFrameBuffer();
