#include "classes/vantor/renderer/render_layer_state.h"

RenderLayerState& GetRenderLayerState() {
    static RenderLayerState state;
    return state;
}

void ResetRenderLayerState() {
    RenderLayerState& state = GetRenderLayerState();
    for (engine::RenderState::StateBlock* block : state.stateBlocks) {
        if (block != nullptr) {
            block->release();
        }
    }
    state = RenderLayerState();
}
