#pragma once

#include <cstdint>

// What the render layer reads of the client, as one plain record: the
// client's owners fill it (the options when they apply, the frame tick every
// frame) and tests set it directly, so no render file includes the client.
struct RenderClientState {
    std::int32_t clientTimeMs = 0; // the client clock
    float framesPerSecond = 0.0f;  // measured over the last window of at least a second
    std::int32_t clientState = 0;  // the connection state of the client
    bool loadingBackgroundShown = false;

    // Settings in effect that the texture and shader loaders read.
    bool lightingDisabled = false;    // "Render:DisableLight"
    bool normalMapsDisabled = false;  // "Render:DisableNormal2"
    std::int32_t graphicsQuality = 3; // "Render:QualityGraphics"
    std::int32_t anisotropyLevel = 8; // "AnisotropyLevel"
};

RenderClientState& GetRenderClientState();
