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
};

RenderClientState& GetRenderClientState();
