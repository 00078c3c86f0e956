#pragma once

#include "engine/core/geometry.h"
#include "engine/core/ref.h"
#include "engine/core/vec.h"
#include "engine/platform/design_resolution.h"
#include "engine/platform/window_picture.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class EventTouch;
class Touch;

// A viewport in GL pixels.
struct ScreenViewport {
    float left = 0.0f;
    float bottom = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The GL context attributes the application asks for before the window is
// made: colour, depth and stencil bits and the multisampling count.
struct GLContextAttrs {
    std::int32_t redBits = 0;
    std::int32_t greenBits = 0;
    std::int32_t blueBits = 0;
    std::int32_t alphaBits = 0;
    std::int32_t depthBits = 0;
    std::int32_t stencilBits = 0;
    std::int32_t multisamplingCount = 0;
};

// The engine's view onto the OpenGL drawing surface. It owns the mapping
// between the frame (the drawable size in points), the design resolution the
// game lays out in, and the viewport (where the design area lies in the
// frame), and turns it into the GL viewport, the cameras' default viewport
// and the scissor box. It also turns raw platform touches into engine touches
// held in fifteen process-wide slots. The director holds the one current
// view, polls its events at the start of each frame and swaps its buffers at
// the end; the run loop asks it whether the window should close. A platform
// view derives from it and adds the window, the GL context and the input.
class GLView : public Ref {
public:
    // Simultaneous touches the view keeps; more are ignored.
    static constexpr std::size_t kMaxTouches = 15;

    ~GLView() override;

    // Asks the window to close and forgets it, and gives up the director's
    // reference to the view.
    virtual void end() = 0;
    // True while the view has its window and GL context.
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    // Shows or hides an on-screen keyboard where the platform has one.
    virtual void setImeKeyboardVisible(bool visible) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollInputEvents() { pollEvents(); }
    virtual void pollEvents() {}

    virtual Size getFrameSize() const { return frameSize_; }
    // Stores the frame size; a design size still unset becomes the same. The
    // mapping is not recomputed here.
    virtual void setFrameSize(float width, float height);
    virtual void setFrameZoomFactor(float /*zoomFactor*/) {}
    virtual float getFrameZoomFactor() const { return 1.0f; }
    // A cursor from an image file; the hot spot is a fraction of the image,
    // y measured from the bottom.
    virtual void setCursor(const std::string& /*filename*/, Vec2 /*hotSpot*/) {}
    virtual void setDefaultCursor() {}
    virtual void setCursorVisible(bool /*visible*/) {}
    // GL pixels per frame unit from the monitor's density.
    virtual int getHighDensityFactor() const { return 1; }
    virtual bool setContentScaleFactor(float /*scale*/) { return false; }
    virtual float getContentScaleFactor() const { return 1.0f; }
    virtual bool isHighDensityDisplay() const { return false; }

    // The part of the design area that shows: smaller than the design under
    // NO_BORDER, where the frame cuts it off.
    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    virtual Rect getSafeAreaRect() const;

    // Ignored when either size is exactly 0; otherwise stores the design size
    // and the policy and recomputes the mapping.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual Size getDesignResolutionSize() const { return designResolutionSize_; }

    // Viewport and scissor in design units (points), converted to the frame.
    // The viewport goes to the cameras' default viewport, which each camera
    // applies when its scene renders.
    virtual void setViewPortInPoints(float x, float y, float width, float height);
    virtual void setScissorInPoints(float x, float y, float width, float height);
    virtual bool isScissorEnabled();
    virtual Rect getScissorRect() const;

    virtual void setViewName(const std::string& name);
    const std::string& getViewName() const { return viewName_; }

    // Platform touches: parallel arrays of `count` platform ids and frame
    // points (y downwards from the top of the frame, as the platform gives
    // them). Each phase is dispatched as one touch event through the
    // director's event dispatcher.
    virtual void handleTouchesBegin(int count, const std::intptr_t ids[], const float xs[], const float ys[]);
    // Forces are optional: null arrays give 0.
    virtual void handleTouchesMove(int count, const std::intptr_t ids[], const float xs[], const float ys[],
                                   const float forces[], const float maxForces[]);
    virtual void handleTouchesMove(int count, const std::intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesEnd(int count, const std::intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesCancel(int count, const std::intptr_t ids[], const float xs[], const float ys[]);

    virtual void setIcon(const std::vector<std::string>& /*filenames*/) const {}
    virtual void setIcon(const std::string& /*filename*/) const {}
    virtual void setDefaultIcon() const {}

    // The native window the view draws in (an X11 window id), 0 for none.
    // Message boxes and dialogs use it as their owner.
    virtual std::uint64_t getWin32Window() = 0;

    // Recomputes the mapping from the frame and design sizes and the policy,
    // then hands the new design size to the director and resets the GL
    // viewport to the whole frame. Nothing happens until all sizes are above 0.
    void updateDesignResolutionSize();

    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Where the design area lies in the frame, in frame units.
    const Rect& getViewPortRect() const { return viewPortRect_; }
    ResolutionPolicy getResolutionPolicy() const { return resolutionPolicy_; }

    // Set by the application before the view is created.
    static GLContextAttrs glContextAttrs;
    // The viewport of every camera that draws to the screen (the cameras know
    // it as Camera::defaultViewport): set whenever this view's viewport
    // changes, zero until then.
    static ScreenViewport screenViewport;

    // The touch bookkeeping shared by all views: a slot holds its touch (the
    // touch's one reference) from its begin to its end or cancel; bit i of
    // the mask is set while slot i is in use; platform ids map to slots.
    static Touch* touchSlots[kMaxTouches];
    static std::int32_t usedTouchSlotBits;
    static std::map<std::intptr_t, int> touchIdToSlot;

    // How the cursor and icon pictures are read; without one, none is.
    void setPictureReader(WindowPictureReader reader) { pictureReader_ = std::move(reader); }

protected:
    GLView();

    bool readPicture(const std::string& filename, WindowPicture* picture) const {
        return pictureReader_ && pictureReader_(filename, picture);
    }

    // The viewport and scissor of the base, with every term multiplied by
    // `pixelsPerFrameUnit` (a platform's density and zoom).
    void applyViewPort(float x, float y, float width, float height, float pixelsPerFrameUnit);
    void applyScissor(float x, float y, float width, float height, float pixelsPerFrameUnit);
    Rect scissorRectIn(float pixelsPerFrameUnit) const;

    Size frameSize_;
    Size designResolutionSize_;
    Rect viewPortRect_;
    std::string viewName_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    ResolutionPolicy resolutionPolicy_ = ResolutionPolicy::UNSET;

private:
    WindowPictureReader pictureReader_;

    // A platform point in the frame, in design units (y still downwards).
    Vec2 touchPoint(float x, float y) const;
    int lowestFreeTouchSlot() const;
    void endOrCancelTouches(int code, int count, const std::intptr_t ids[], const float xs[], const float ys[]);
    static void dispatchTouchEvent(EventTouch* event);
};

} // namespace engine
