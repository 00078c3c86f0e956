#pragma once

#include <cstdint>

class FrameBufferShadowMap;

// Copies of a static shadow map into the dynamic one. Main thread, GL
// current.
namespace FrameBufferDepthCopy {

// Blits the depth of the frame buffer bound for reading (the source's, by
// the caller's last Begin) into the destination; false without the blit.
bool BlitDepth(FrameBufferShadowMap& destination, const FrameBufferShadowMap& source);
// Draws the depth texture into whatever frame buffer is bound, through the
// destination's copy program, with colour writes off; the depth and culling
// state are as before afterwards. False without the program.
bool DrawDepthTexture(FrameBufferShadowMap& destination, std::uint32_t texture);

} // namespace FrameBufferDepthCopy
