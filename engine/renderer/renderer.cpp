#include "engine/renderer/renderer.h"

namespace engine {

Renderer::Renderer() = default;

Renderer::~Renderer() = default;

// Nothing is queued yet, so there are no GL objects to make and nothing to draw.
void Renderer::initGLView() {
    glViewAssigned_ = true;
}

void Renderer::render() {}

void Renderer::setDepthTest(bool enable) {
    depthTestFor2D_ = enable;
}

void Renderer::clearDrawStats() {
    drawnBatches_ = 0;
    drawnVertices_ = 0;
}

} // namespace engine
