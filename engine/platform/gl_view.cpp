/*
 * Converts between three spaces: design coordinates used by the game, frame units of the window,
 * and pixels given to OpenGL. The scale and viewport offset computed in updateDesignResolutionSize
 * feed the viewport, scissor and touch conversions, so a design resolution has to be set before
 * those give meaningful results. Touches reported by the platform are matched to numbered slots,
 * converted to design coordinates and sent out as one event per batch. The slot tables and the
 * recorded viewport are static, hence shared by all views.
 */
#include "engine/platform/gl_view.h"

#include "engine/core/event_bus.h"
#include "engine/core/event_touch.h"
#include "engine/core/touch.h"
#include "engine/frame/director.h"

#include <GL/glew.h>

#include <cmath>
#include <limits>

namespace engine {

GLContextAttrs GLView::glContextAttrs;
ScreenViewport GLView::screenViewport;
// A touch stays in its slot from begin to end or cancel, and the slot index is the id the Touch
// carries.
Touch* GLView::touchSlots[GLView::kMaxTouches] = {};
// Bit n is set while slot n is taken; it changes together with touchSlots and touchIdToSlot.
std::int32_t GLView::usedTouchSlotBits = 0;
// Platform ids can be arbitrary numbers, so they are mapped to small slot indices here. An id
// without an entry is not being tracked.
std::map<std::intptr_t, int> GLView::touchIdToSlot;

namespace {

constexpr float kEpsilon = std::numeric_limits<float>::epsilon();

constexpr int kNoFreeSlot = -1;

} // namespace

GLView::GLView() = default;

GLView::~GLView() = default;

// --- Sizes -----------------------------------------------------------------

void GLView::setFrameSize(float width, float height) {
    frameSize_ = Size(width, height);
    // Until a design size is set, the frame size stands in for it. Scale and viewport are not
    // recomputed here: a resize takes effect in them at the next updateDesignResolutionSize.
    if (std::abs(designResolutionSize_.width) < kEpsilon && std::abs(designResolutionSize_.height) < kEpsilon) {
        designResolutionSize_ = frameSize_;
    }
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    // A zero side would leave no usable scale, so the whole call is ignored and the earlier size
    // and policy stay.
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    designResolutionSize_ = Size(width, height);
    resolutionPolicy_ = policy;
    updateDesignResolutionSize();
}

// The design size is both input and output: the mapping may return an adjusted one, which is
// stored and becomes the starting point of the next call. When no mapping can be computed, all
// members keep their values.
void GLView::updateDesignResolutionSize() {
    DesignResolution mapping;
    if (!computeDesignResolution(frameSize_, designResolutionSize_, resolutionPolicy_, &mapping)) {
        return;
    }
    scaleX_ = mapping.scaleX;
    scaleY_ = mapping.scaleY;
    designResolutionSize_ = mapping.designSize;
    viewPortRect_ = mapping.viewport;

    Director* director = Director::getInstance();
    // The director needs the new size before its projection is applied again. Passing the current
    // projection back changes no setting; it only repeats the setup with that size.
    director->setWindowSize(getDesignResolutionSize());
    director->markStatsLabelsStale();
    director->setProjection(director->getProjection());
    // Covers the whole frame; the offset of the design area within it is added by applyViewPort
    // and applyScissor.
    glViewport(0, 0, static_cast<GLsizei>(frameSize_.width), static_cast<GLsizei>(frameSize_.height));
}

Size GLView::getVisibleSize() const {
    // With NO_BORDER the design area may reach beyond the frame, so the visible part is the frame
    // divided by the scale. A 1000 by 500 frame at scale 2 shows 500 by 250 design units.
    if (resolutionPolicy_ == ResolutionPolicy::NO_BORDER) {
        return Size(frameSize_.width / scaleX_, frameSize_.height / scaleY_);
    }
    return designResolutionSize_;
}

Vec2 GLView::getVisibleOrigin() const {
    if (resolutionPolicy_ == ResolutionPolicy::NO_BORDER) {
        // Half of what is cut off lies on each side: of a design height of 500 with 250 visible,
        // the view starts at 125.
        return Vec2((designResolutionSize_.width - frameSize_.width / scaleX_) * 0.5f,
                    (designResolutionSize_.height - frameSize_.height / scaleY_) * 0.5f);
    }
    return Vec2();
}

Rect GLView::getVisibleRect() const {
    Vec2 origin = getVisibleOrigin();
    Size size = getVisibleSize();
    return Rect(origin.x, origin.y, size.width, size.height);
}

Rect GLView::getSafeAreaRect() const {
    return getVisibleRect();
}

void GLView::setViewName(const std::string& name) {
    if (&name != &viewName_) {
        viewName_ = name;
    }
}

// --- Viewport and scissor --------------------------------------------------

void GLView::setViewPortInPoints(float x, float y, float width, float height) {
    applyViewPort(x, y, width, height, 1.0f);
}

void GLView::setScissorInPoints(float x, float y, float width, float height) {
    applyScissor(x, y, width, height, 1.0f);
}

bool GLView::isScissorEnabled() {
    return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
}

Rect GLView::getScissorRect() const {
    return scissorRectIn(1.0f);
}

// Records the rectangle without calling OpenGL. Positions are scaled and offset, sizes only
// scaled: x 10 with scale 2 and offset 100 gives 120 pixels, or 240 at two pixels per frame unit.
void GLView::applyViewPort(float x, float y, float width, float height, float pixelsPerFrameUnit) {
    float f = pixelsPerFrameUnit;
    screenViewport =
        ScreenViewport{x * scaleX_ * f + viewPortRect_.origin.x * f, y * scaleY_ * f + viewPortRect_.origin.y * f,
                       width * scaleX_ * f, height * scaleY_ * f};
}

// Same conversion as applyViewPort, but sent to OpenGL at once, with fractions cut off by the
// integer casts.
void GLView::applyScissor(float x, float y, float width, float height, float pixelsPerFrameUnit) {
    float f = pixelsPerFrameUnit;
    glScissor(static_cast<GLint>(x * scaleX_ * f + viewPortRect_.origin.x * f),
              static_cast<GLint>(y * scaleY_ * f + viewPortRect_.origin.y * f),
              static_cast<GLsizei>(width * scaleX_ * f), static_cast<GLsizei>(height * scaleY_ * f));
}

// Undoes applyScissor: pixel 120 with offset 100 and scale 2 gives 10 again. The box is read back
// from OpenGL, so fractions cut off when it was set are not recovered.
Rect GLView::scissorRectIn(float pixelsPerFrameUnit) const {
    float f = pixelsPerFrameUnit;
    GLfloat box[4] = {};
    glGetFloatv(GL_SCISSOR_BOX, box);
    return Rect((box[0] - viewPortRect_.origin.x * f) / (scaleX_ * f),
                (box[1] - viewPortRect_.origin.y * f) / (scaleY_ * f), box[2] / (scaleX_ * f), box[3] / (scaleY_ * f));
}

// --- Touches ---------------------------------------------------------------

Vec2 GLView::touchPoint(float x, float y) const {
    // Takes off the viewport offset before dividing by the scale, the reverse of the order in
    // applyViewPort at one pixel per unit.
    return Vec2((x - viewPortRect_.origin.x) / scaleX_, (y - viewPortRect_.origin.y) / scaleY_);
}

// Freed slots are reused from the bottom: with bits 1011 set, slot 2 is next.
int GLView::lowestFreeTouchSlot() const {
    for (std::size_t slot = 0; slot < kMaxTouches; ++slot) {
        if ((usedTouchSlotBits & (1 << slot)) == 0) {
            return static_cast<int>(slot);
        }
    }
    return kNoFreeSlot;
}

void GLView::dispatchTouchEvent(EventTouch* event) {
    Director::getInstance()->getEventBus()->dispatchEvent(event);
}

void GLView::handleTouchesBegin(int count, const std::intptr_t ids[], const float xs[], const float ys[]) {
    std::vector<Touch*> began;
    for (int i = 0; i < count; ++i) {
        // An id already tracked keeps its slot and Touch; a second begin for it would otherwise
        // occupy another slot.
        if (touchIdToSlot.count(ids[i]) != 0) {
            continue;
        }
        int slot = lowestFreeTouchSlot();
        if (slot == kNoFreeSlot) {
            // With all slots taken the touch is dropped. Its id is never entered in the map, so
            // its later moves and end are ignored too.
            continue;
        }
        usedTouchSlotBits |= 1 << slot;
        // The reference made here is given up in endOrCancelTouches, after the final event.
        auto* touch = new Touch();
        touchSlots[slot] = touch;
        Vec2 point = touchPoint(xs[i], ys[i]);
        touch->setTouchInfo(slot, point.x, point.y);
        touchIdToSlot[ids[i]] = slot;
        began.push_back(touch);
    }
    if (began.empty()) {
        return;
    }
    EventTouch event;
    event.setTouches(began);
    event.setEventCode(EventTouch::EventCode::BEGAN);
    dispatchTouchEvent(&event);
}

void GLView::handleTouchesMove(int count, const std::intptr_t ids[], const float xs[], const float ys[],
                               const float forces[], const float maxForces[]) {
    std::vector<Touch*> moved;
    for (int i = 0; i < count; ++i) {
        auto found = touchIdToSlot.find(ids[i]);
        if (found == touchIdToSlot.end()) {
            continue;
        }
        Touch* touch = touchSlots[found->second];
        if (touch == nullptr) {
            return;
        }
        Vec2 point = touchPoint(xs[i], ys[i]);
        // Platforms without pressure data pass null arrays, which are read as a force of 0.
        touch->setTouchInfo(found->second, point.x, point.y, forces != nullptr ? forces[i] : 0.0f,
                            maxForces != nullptr ? maxForces[i] : 0.0f);
        moved.push_back(touch);
    }
    if (moved.empty()) {
        return;
    }
    EventTouch event;
    event.setTouches(moved);
    event.setEventCode(EventTouch::EventCode::MOVED);
    dispatchTouchEvent(&event);
}

void GLView::handleTouchesMove(int count, const std::intptr_t ids[], const float xs[], const float ys[]) {
    handleTouchesMove(count, ids, xs, ys, nullptr, nullptr);
}

void GLView::handleTouchesEnd(int count, const std::intptr_t ids[], const float xs[], const float ys[]) {
    endOrCancelTouches(static_cast<int>(EventTouch::EventCode::ENDED), count, ids, xs, ys);
}

void GLView::handleTouchesCancel(int count, const std::intptr_t ids[], const float xs[], const float ys[]) {
    endOrCancelTouches(static_cast<int>(EventTouch::EventCode::CANCELLED), count, ids, xs, ys);
}

// Shared by end and cancel, which differ only in the event code; it comes as an int and is cast
// back for the event.
void GLView::endOrCancelTouches(int code, int count, const std::intptr_t ids[], const float xs[], const float ys[]) {
    std::vector<Touch*> finished;
    for (int i = 0; i < count; ++i) {
        auto found = touchIdToSlot.find(ids[i]);
        if (found == touchIdToSlot.end()) {
            continue;
        }
        int slot = found->second;
        Touch* touch = touchSlots[slot];
        if (touch == nullptr) {
            return;
        }
        Vec2 point = touchPoint(xs[i], ys[i]);
        touch->setTouchInfo(slot, point.x, point.y);
        finished.push_back(touch);
        // The slot is freed before the event goes out, so a touch that begins during dispatch can
        // already use it.
        touchSlots[slot] = nullptr;
        usedTouchSlotBits &= ~(1 << slot);
        touchIdToSlot.erase(found);
    }
    if (finished.empty()) {
        return;
    }
    EventTouch event;
    event.setTouches(finished);
    event.setEventCode(static_cast<EventTouch::EventCode>(code));
    dispatchTouchEvent(&event);
    // Listeners still read these touches during dispatch, so they are released only afterwards.
    for (Touch* touch : finished) {
        touch->release();
    }
}

} // namespace engine
