#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The client's clocks and what its per-frame tick calls of the subsystems
// that are not part of the client itself. Section index:
//   - WorldClock: stepped world time, client time, frame times
//   - StepAccumulator: frame time into whole world steps
//   - FrameStatistics, RenderCounters: what the overlay shows
//   - ClientFrameHooks: the interface, dialog and render-layer calls

// The world clock: moves only in Client::Update.
struct WorldClock {
    // Advanced only in whole world steps.
    std::int32_t steppedTimeMs = 0;
    // Stepped time plus the part of a step not yet run.
    std::int32_t clientTimeMs = 0;
    float lastFrameSeconds = 0.0f;
    // Every frame time added up (the shaders' time-driven uniforms).
    double totalSeconds = 0.0;
};

// Frame time not yet stepped, in seconds. The part left over is always
// below a step, so a float keeps it exactly enough; the stepped time it feeds
// is counted in whole milliseconds.
class StepAccumulator {
public:
    // One frame adds at most this much (24 days): far beyond any real frame,
    // it only keeps the millisecond count of a damaged frame time in range.
    static constexpr float kMaxFrameSeconds = 24.0f * 24.0f * 3600.0f;

    // Adds a frame time (a negative or non-finite one adds nothing) and
    // takes out the whole steps; returns their number.
    std::uint32_t Advance(float frameSeconds);
    float PendingSeconds() const { return pendingSeconds_; }
    // The pending part in whole milliseconds.
    std::int32_t PendingMs() const;

private:
    float pendingSeconds_ = 0.0f;
};

// Frames per second over windows of at least a second of stepped time.
struct FrameStatistics {
    // currentFps stays 0 until the first window ends.
    static constexpr float kNoMinimumYet = 2147483648.0f;
    static constexpr std::int32_t kWindowMs = 1000;

    float minimumFps = kNoMinimumYet;
    float currentFps = 0.0f;
    std::int32_t windowStartMs = 0;
    std::int32_t framesInWindow = 0;
};

// What the world's visible-object collection counts each frame.
struct RenderCounters {
    std::int32_t visiblePassives = 0;
    std::int32_t quadtreeHits = 0;
    std::int32_t worldEntities = 0;
    std::int32_t visibleActives = 0;
    std::int32_t shadowActives = 0;
    std::int32_t activeCandidates = 0;
    std::int32_t culledPassives = 0;
    std::int32_t culledActives = 0;
};

// The render targets as the overlay's mode 5 shows them.
struct RenderTargetOverlayInfo {
    // The render system draws through a frame buffer of its own.
    bool frameBuffer = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depthBits = 0; // 16, 24, 32, or 0 for another format
    // The frame buffer's two texture filters: linear or not.
    bool firstFilterLinear = false;
    bool secondFilterLinear = false;
    // The shadow map.
    std::int32_t shadowDepthBits = 0;
    bool shadowFilterLinear = false;
    std::int32_t shadowCopyMethod = 0; // 0 TexImage2D, 1 Blit, 2 Shader
};
class ClientOptions;
// The render layer's frame buffer and shadow map settings in effect, with
// the frame buffer's size for the options' scale.
RenderTargetOverlayInfo ReadRenderTargetOverlayInfo(const ClientOptions& options);
// Their lines as the overlay and the system report show them: "\nFrame ..."
// with the filter, then "\nShadow ..." unless shadows are off.
std::string FormatRenderTargetLines(const ClientOptions& options);

// Calls of Client::Update and Client::Draw into the interface's chat and
// objects, the dialog system and the render layer, named after what they stand for. Each may be
// empty: the call is then skipped (queries answer false or none).
struct ClientFrameHooks {
    // DialogSystem::Update, once per world step; DialogSystem::Draw.
    std::function<void()> dialogSystemUpdate;
    std::function<void()> dialogSystemDraw;
    // The interface's watch list loses the entities at rest (before the
    // world's step).
    std::function<void()> purgeWatchList;
    // The interface's snow, marker and sky objects, after the world's step.
    std::function<void()> tickInterfaceObjects;
    // r_PurgeSkinCache, r_ProcessLoadedModels, r_ProcessLoadedTextures; the
    // two uploads share the frame's count of uploads applied.
    std::function<void()> purgeSkinCache;
    std::function<void(std::int32_t& uploadsThisFrame)> processLoadedModels;
    std::function<void(std::int32_t& uploadsThisFrame)> processLoadedTextures;
    // The dialog system's overriding flag: the overlay shows over the
    // camera-clip view while it is set.
    std::function<bool()> isDialogOverriding;
    // The loading background is shown; empty: the client's own background.
    std::function<bool()> isLoadingBackgroundShown;
};
