#pragma once

#include "engine/core/color.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/render_types.h"
#include "tests/support/glew_fixture.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <GL/glew.h>

namespace renderer_testing {

// The plain colours the suites draw with.
constexpr engine::Color4B kRed{255, 0, 0, 255};
constexpr engine::Color4B kGreen{0, 255, 0, 255};
constexpr engine::Color4B kBlue{0, 0, 255, 255};
constexpr engine::Color4B kWhite{255, 255, 255, 255};

// Blending by the source's alpha, as sprites and labels draw.
const engine::BlendFunc kAlphaBlend{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

// Whether the context writes depth now, asked of GL itself.
inline bool depthMask() {
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask == GL_TRUE;
}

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
