/*
 * Holds the process's one render record, built with its defaults on first call.
 */
#include "classes/render/render_client_state.h"

RenderClientState& GetRenderClientState() {
    static RenderClientState state;
    return state;
}
