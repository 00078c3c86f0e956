#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The renderer console command's debug views, as indices into
// RenderClientState::debugFlags.
enum class RenderDebugFlag : std::uint8_t {
    TerrainPosition = 0,
    TerrainNormal = 1,
    Sun = 2,
    LightMatrix = 3,
    LightLowMatrix = 4,
    Shadow = 5,
    ShadowLow = 6,
    LightOff = 7,
    Normal = 8,
    Frustum = 9,
    BoundingBox = 10,
    Wasd = 11,
    ShadowFront = 12,
    ScreenshotMapMatrix = 13,
};
inline constexpr std::size_t kRenderDebugFlagCount = 14;

// What the render layer reads of the client, as one plain record: the
// client's owners fill it (the options when they apply, the frame tick every
// frame) and tests set it directly, so no render file includes the client.
struct RenderClientState {
    std::int32_t clientTimeMs = 0;  // the client clock
    std::int32_t steppedTimeMs = 0; // the world's stepped time (animation, the skin cache)
    bool windowMinimized = false;
    float framesPerSecond = 0.0f; // measured over the last window of at least a second
    std::int32_t clientState = 0; // the connection state of the client
    bool loadingBackgroundShown = false;

    // Settings in effect that the texture and shader loaders read.
    bool lightingDisabled = false;    // "Render:DisableLight"
    bool normalMapsDisabled = false;  // "Render:DisableNormal2"
    std::int32_t graphicsQuality = 3; // "Render:QualityGraphics"
    std::int32_t anisotropyLevel = 8; // "AnisotropyLevel"
    std::int32_t shadowQuality = 0;   // "Render:QualityShadow" in effect; 0 off
    bool gpuMemoryCacheLimit = true;  // "Render:CahedMemoryGPUMax2"

    // Whether the client object exists: before it does, the settings above
    // are not yet the client's and the helpers that read them keep their
    // start-up behaviour.
    bool clientExists = false;
    // "AntialiasingLevel" in effect: 0 none, 1 FXAA, 2 to 16 samples.
    std::int32_t antialiasingLevel = 0;

    // The renderer command's debug views; all off at start.
    std::array<bool, kRenderDebugFlagCount> debugFlags{};
    bool debugFlag(RenderDebugFlag flag) const { return debugFlags[static_cast<std::size_t>(flag)]; }
    void setDebugFlag(RenderDebugFlag flag, bool on) { debugFlags[static_cast<std::size_t>(flag)] = on; }

    // Marker files of the working and data folders, as found at start.
    bool waitSkipped = false;   // ".skip-wait": uploads and loads never wait for room
    bool dxt5nmNormals = false; // ".dxt5nm": normal maps are DXT5nm-packed

    // What the shader programs read each frame or when the gamma changes.
    bool shadowsOff = true;        // no shadow quality, lighting disabled or GL below 2.9
    float shaderGamma = 0.0f;      // "Render:Shader:Gamma"; the world view swaps in its own
    bool showAttackRadius = false; // the option "AttackRadius"
    bool freeCameraOn = false;
    // The hero's four weapon ranges (world units); 0 until the interface
    // sets them.
    std::array<float, 4> weaponRanges{};
    // The view radius the world view computed last (world units).
    float worldViewRadius = 0.0f;

    // What the world's view update reads: the range factors of passive and
    // active objects ("RenderRange", "RenderRangeActive"), "Render:LightScale",
    // the vision range of "ClientConfig.xml", the current sky colour (the
    // interface sets it from the sky box), the free camera's position, and
    // whether the frustum-capture keys are held.
    float renderRange = 0.25f;
    float renderRangeActive = 1.0f;
    float lightScale = 1.0f;
    float visionRange = 0.0f;
    std::array<float, 3> skyColour{0.67999f, 0.67999f, 0.67999f};
    std::array<float, 3> freeCameraPosition{};
    bool frustumCaptureHeld = false;
    // The three global light axes (x, y, z, each three floats) from which
    // the frame's light matrix is built around the focus.
    std::array<float, 9> lightAxes{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    // What the world's view update writes each frame: the draw distances and
    // their squares, the light-space translation, focus and eye of the frame,
    // the light colour, the ambient factor and the clear colour.
    float nearDrawDistance = 0.0f;
    float farDrawDistance = 0.0f;
    float nearDistanceSquared = 0.0f;
    float farDistanceSquared = 0.0f;
    float baseDistanceSquared = 0.0f;
    std::array<float, 3> lightSpaceRow{};
    std::array<float, 3> viewFocus{};
    std::array<float, 3> viewEye{};
    std::array<float, 3> lightColour{};
    float ambientFactor = 0.6f;
    std::array<float, 3> clearColour{};
    // Counts of the visible-object collection, shown by the scene overlay.
    std::int32_t culledPassives = 0;
    std::int32_t visiblePassives = 0;
    std::int32_t quadtreeHits = 0;
    std::int32_t worldEntities = 0;
    std::int32_t activeCandidates = 0;
    std::int32_t visibleActives = 0;
    std::int32_t shadowActives = 0;
    std::int32_t culledActives = 0;
};

RenderClientState& GetRenderClientState();
