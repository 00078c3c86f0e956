#pragma once

#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view_impl.h"

#include <string>

namespace testing_support {

// A real 800 x 600 desktop window with a depth and stencil buffer, set as the
// director's view. `view` is kept even when the window cannot be opened, so
// CloseDesktopView still releases it. False when it could not be opened.
inline bool OpenDesktopView(engine::GLViewImpl*& view, const std::string& title) {
    engine::GLViewImpl::glContextAttrs = engine::GLContextAttrs{8, 8, 8, 8, 24, 8, 0};
    view = new engine::GLViewImpl();
    if (!view->initWithRect(title, engine::Rect(0, 0, 800, 600), 1.0f))
        return false;
    engine::Director::getInstance()->setGLView(view);
    return true;
}

// Ends the director and releases the view of OpenDesktopView.
inline void CloseDesktopView(engine::GLViewImpl* view) {
    // The nodes go before the director, whose end purges the font caches.
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        director->end();
        director->mainLoop();
    }
    if (view != nullptr) {
        view->release();
    }
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace testing_support
