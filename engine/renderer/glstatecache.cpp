#include "engine/renderer/glstatecache.h"

namespace engine {

namespace GLStateCache {

// Nothing is cached yet: no GL state goes through here so far.
void blendFunc(std::uint32_t /*source*/, std::uint32_t /*destination*/) {}

void invalidateStateCache() {}

} // namespace GLStateCache

} // namespace engine
