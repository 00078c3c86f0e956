#pragma once

// Screenshots of single layers of the world: during a capture into the
// pass's own frame buffer, each layer's picture carries in its alpha only
// the pixels drawn since the previous layer's. Main thread, GL current.

#include <cstdint>
#include <string>

namespace LayerShot {

// What a frame's shots depend on.
struct Frame {
    bool bufferInUse = false; // the pass draws into its frame buffer
    bool layers = false;      // the screenshot option "layers"
    std::int32_t captureState = 0;
};

// After a layer is queued: draws what is queued, saves the buffer under a
// name ending in "_" + `name` and clears the buffer's alpha for the next
// layer. Nothing (false) outside a layered capture into the frame buffer.
bool Capture(const Frame& frame, const std::string& name);
// The whole frame's shot of a capture into the frame buffer; the buffer
// stays bound for the rest of the pass. False when nothing was taken.
bool CaptureFullFrame(const Frame& frame);

} // namespace LayerShot
