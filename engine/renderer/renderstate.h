#pragma once

namespace engine {

// Fixed-function GL state (blending, culling, depth) described as blocks,
// with one process-wide default block that mirrors what GL holds now.
class RenderState {
public:
    // Creates the default block when there is none.
    static void initialize();
    // Releases and forgets the default block.
    static void finalize();
};

} // namespace engine
