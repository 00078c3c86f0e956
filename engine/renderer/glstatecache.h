#pragma once

#include <cstdint>

namespace engine {

// Remembers the GL state set last (program, blend function, textures,
// vertex attributes, vertex array) so that a request for what is already
// current makes no GL call.
namespace GLStateCache {

// Sets the blend function; (ONE, ZERO) turns blending off.
void blendFunc(std::uint32_t source, std::uint32_t destination);
// Forgets everything, so the next request of each kind reaches GL.
void invalidateStateCache();

} // namespace GLStateCache

} // namespace engine
