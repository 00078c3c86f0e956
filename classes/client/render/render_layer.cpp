#include "classes/client/render/render_layer.h"

#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"

namespace {

std::int32_t viewWidth = 0;
std::int32_t viewHeight = 0;

} // namespace

bool r_Init() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    engine::GLView* view = director != nullptr ? director->getOpenGLView() : nullptr;
    if (view != nullptr) {
        engine::Size visible = view->getVisibleSize();
        viewWidth = static_cast<std::int32_t>(visible.width);
        viewHeight = static_cast<std::int32_t>(visible.height);
    }
    return true;
}

std::int32_t r_GetViewWidth() {
    return viewWidth;
}

std::int32_t r_GetViewHeight() {
    return viewHeight;
}

void r_OnWindowRestored() {}
