/*
 * Keeps the visiting view in one file-local pointer, null at start and not owned.
 */
#include "engine/renderer/render_view.h"

namespace engine {

namespace {

RenderView* s_visitingView = nullptr;

} // namespace

RenderView* RenderView::getVisiting() {
    return s_visitingView;
}

void RenderView::setVisiting(RenderView* view) {
    s_visitingView = view;
}

} // namespace engine
