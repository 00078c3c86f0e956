#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the "frame" console command and the world render pass share about
// the off-screen frame buffer and the shadow maps, and which parts of the
// world the pass draws. Process-wide records; main thread only.

namespace gl_format {
constexpr std::uint32_t kDepth16 = 0x81A5;  // GL_DEPTH_COMPONENT16
constexpr std::uint32_t kDepth24 = 0x81A6;  // GL_DEPTH_COMPONENT24
constexpr std::uint32_t kDepth32F = 0x8CAC; // GL_DEPTH_COMPONENT32F
constexpr std::uint32_t kLinear = 0x2601;   // GL_LINEAR
constexpr std::uint32_t kNearest = 0x2600;  // GL_NEAREST
} // namespace gl_format

// The off-screen frame buffer: rebuilt before the next frame while the
// rebuild flag is set, in use while the active flag is.
struct FrameBufferSettings {
    std::uint8_t rebuild = 1;
    std::uint8_t active = 0;
    std::uint32_t depthFormat = gl_format::kDepth32F;
    std::uint32_t textureFilter = gl_format::kLinear; // the colour texture's filters
    std::uint32_t presentFilter = gl_format::kLinear; // every colour blit
};

// How a static shadow map is copied into the dynamic one.
namespace shadow_copy {
constexpr std::int32_t kTexImage2D = 0;
constexpr std::int32_t kBlit = 1;
constexpr std::int32_t kShader = 2;
} // namespace shadow_copy

struct ShadowMapSettings {
    std::uint8_t rebuild = 1;
    std::uint32_t depthFormat = gl_format::kDepth32F;
    std::uint32_t filter = gl_format::kLinear;
    std::int32_t copyMode = shadow_copy::kTexImage2D;
};

// The world render pass draws each part only while its switch is on.
struct RenderSwitches {
    std::uint8_t terrain = 1;
    std::uint8_t skyBox = 1;
    std::uint8_t passiveObjects = 1;
    std::uint8_t activeObjects = 1;
};

FrameBufferSettings& GetFrameBufferSettings();
ShadowMapSettings& GetShadowMapSettings();
RenderSwitches& GetRenderSwitches();

// How a GL error of the frame buffers is shown: the engine's message box,
// once at a time, unless a test installs its own. Empty puts it back.
using FrameBufferErrorReport = std::function<void(const char* title, const std::string& text)>;
void r_SetFrameBufferErrorReport(FrameBufferErrorReport report);
// Shows "OpenGL error 0x%04X" with the title.
void r_ReportFrameBufferError(const char* title, std::uint32_t error);

// --- what the frame buffers ask of the driver ---

// Drops every pending GL error (bounded, so a lost context cannot loop).
void r_ClearGlErrors();
// The driver's largest render buffer and texture edge; 0 when GL does not
// answer.
std::int32_t r_MaxRenderbufferSize();
std::int32_t r_MaxTextureSize();
