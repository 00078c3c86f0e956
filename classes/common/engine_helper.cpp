/*
 * Directs drawing into numbered render groups, flips y coordinates against a kept view height, and
 * clips drawing for the lifetime of a ScissorClip object. The clip places its rectangle through
 * FlipY, so both depend on the same kept height. After the view's size changes, ResetFlipYHeight
 * must be called before either follows the new size.
 */
#include "classes/common/engine_helper.h"

#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"
#include "engine/renderer/renderer.h"

#include <GL/glew.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// Sizes closer to zero than this are zero.
constexpr float kZeroTolerance = 1.1920929e-7f;

EngineHelper* helperInstance = nullptr;

// The flag publishes the height: it is set with release order after the height is written, so a
// reader that sees it set through an acquire load also sees that height.
struct FlipYHeight {
    std::mutex mutex;
    std::atomic<bool> taken{false};
    float height = 0.0f;
};

FlipYHeight& flipYHeight() {
    static FlipYHeight kept;
    return kept;
}

float visibleHeight() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    engine::GLView* view = director != nullptr ? director->getOpenGLView() : nullptr;
    return view != nullptr ? view->getVisibleSize().height : 0.0f;
}

bool isZero(float value) {
    return std::fabs(value) < kZeroTolerance;
}

engine::Renderer* directorRenderer() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    return director != nullptr ? director->getRenderer() : nullptr;
}

engine::GLView* directorView() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    return director != nullptr ? director->getOpenGLView() : nullptr;
}

void setScissorTest(bool enabled) {
    if (enabled) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

} // namespace

EngineHelper* EngineHelper::getInstance() {
    if (helperInstance == nullptr) {
        helperInstance = new EngineHelper();
    }
    return helperInstance;
}

void EngineHelper::destroyInstance() {
    delete helperInstance;
    helperInstance = nullptr;
}

EngineHelper::EngineHelper() : renderer_(engine::Director::getInstance()->getRenderer()) {}

bool EngineHelper::PushGroup(int n) {
    // Groups count from 1, so n = 1 selects groups_[0]. Outside the range nothing is pushed, and
    // false tells the caller so.
    if (n < 1 || n > kGroupCount) {
        return false;
    }
    renderer_->pushGroup(groups_[static_cast<std::size_t>(n - 1)].getRenderQueueId());
    return true;
}

void EngineHelper::AddGroupCommands() {
    for (engine::GroupCommand& group : groups_) {
        group.init(0.0f, engine::Mat4::IDENTITY, 0);
        // The renderer receives the addresses of this object's own groups, so the helper has to
        // outlive their use in the frame.
        renderer_->addCommand(&group);
    }
}

float FlipY(float y) {
    FlipYHeight& kept = flipYHeight();
    if (!kept.taken.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(kept.mutex);
        // Checked again under the lock, because another thread may have stored the height while
        // this one waited.
        if (!kept.taken.load(std::memory_order_relaxed)) {
            kept.height = visibleHeight();
            kept.taken.store(true, std::memory_order_release);
        }
    }
    return kept.height - y;
}

void ResetFlipYHeight() {
    std::lock_guard<std::mutex> lock(flipYHeight().mutex);
    flipYHeight().taken.store(false, std::memory_order_release);
}

ScissorClip::ScissorClip(float x, float y, float width, float height) {
    // Only a rectangle with all four values zero means no clipping; a zero width at another
    // position still clips.
    if (isZero(x) && isZero(y) && isZero(width) && isZero(height)) {
        return;
    }
    engine::Renderer* renderer = directorRenderer();
    engine::GLView* view = directorView();
    if (renderer == nullptr || view == nullptr) {
        return;
    }
    // Draws what is queued so far, since the scissor acts when commands are drawn and would
    // otherwise cut earlier ones too.
    renderer->render();
    engine::Rect saved = view->getScissorRect();
    savedX_ = saved.origin.x;
    savedY_ = saved.origin.y;
    savedWidth_ = saved.size.width;
    savedHeight_ = saved.size.height;
    savedEnabled_ = view->isScissorEnabled();
    setScissorTest(true);
    // The given y runs down from the top, while the scissor wants the lower edge measured from the
    // bottom. With a view height of 600, y = 100 and height = 50, FlipY gives 500 and the edge
    // lies at 450.
    view->setScissorInPoints(x, FlipY(y) - height, width, height);
    active_ = true;
}

ScissorClip::~ScissorClip() {
    if (!active_) {
        return;
    }
    engine::Renderer* renderer = directorRenderer();
    engine::GLView* view = directorView();
    if (renderer == nullptr || view == nullptr) {
        return;
    }
    // Commands queued during the clip must be drawn before the old rectangle returns, or they
    // would escape it. Restoring the saved state, not just switching the test off, lets clips
    // nest.
    renderer->render();
    view->setScissorInPoints(savedX_, savedY_, savedWidth_, savedHeight_);
    setScissorTest(savedEnabled_);
}
