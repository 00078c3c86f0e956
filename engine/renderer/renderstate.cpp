#include "engine/renderer/renderstate.h"

namespace engine {

// No state block exists yet, so there is nothing to create or release.
void RenderState::initialize() {}

void RenderState::finalize() {}

} // namespace engine
