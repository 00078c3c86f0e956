#pragma once

#include "engine/frame/director.h"
#include "engine/renderer/gl_state_cache.h"
#include "tests/support/glew_fixture.h"
#include "tools/view_fixtures/fake_gl_view.h"

namespace renderer_testing {

// A GL context with GLEW loaded, and a director that has a 64 x 64 view, so
// its renderer has made its GL objects and its default render-state block
// exists. Each test gets a fresh context, so the state cache starts empty; the
// director is purged at the end, which also forgets the cache and the block.
class RendererGlTest : public testing_support::GlewTest {
protected:
    void SetUp() override {
        GlewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        engine::GLStateCache::invalidateStateCache();
        director = engine::Director::getInstance();
        view = view_fixtures::FakeGLView::create(static_cast<float>(kWidth), static_cast<float>(kHeight));
        director->setGLView(view);
    }

    void TearDown() override {
        if (engine::Director* existing = engine::Director::getInstanceIfExists()) {
            existing->end();
            existing->mainLoop();
        }
        if (view != nullptr) {
            view->release();
            view = nullptr;
        }
        GlewTest::TearDown();
    }

    engine::Director* director = nullptr;
    view_fixtures::FakeGLView* view = nullptr;
};

} // namespace renderer_testing
