#pragma once

#include "engine/core/geometry.h"
#include "engine/core/ref.h"
#include "engine/core/vec.h"

#include <string>

namespace engine {

enum class ResolutionPolicy : int {
    EXACT_FIT = 0,
    NO_BORDER = 1,
    SHOW_ALL = 2,
    FIXED_HEIGHT = 3,
    FIXED_WIDTH = 4,
    UNSET = 5,
};

// The engine's view onto the OpenGL drawing surface: its frame (the drawable
// size in points), the design resolution the game lays out in, and the
// viewport between them. The director holds the one current view, polls its
// events at the start of each frame and swaps its buffers at the end; the run
// loop asks it whether the window should close. A platform view derives from
// it and adds the window, the GL context and the input.
class GLView : public Ref {
public:
    ~GLView() override;

    // Asks the window to close and forgets it, and gives up the director's
    // reference to the view.
    virtual void end() = 0;
    // True while the view has its window and GL context.
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setImeKeyboardVisible(bool visible) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollInputEvents() { pollEvents(); }
    virtual void pollEvents() {}

    virtual Size getFrameSize() const { return frameSize_; }
    // Stores the frame size; a design size still unset becomes the same.
    virtual void setFrameSize(float width, float height);
    virtual Size getVisibleSize() const { return designResolutionSize_; }
    virtual Vec2 getVisibleOrigin() const { return Vec2(); }
    virtual Size getDesignResolutionSize() const { return designResolutionSize_; }
    // The cameras' default viewport, given in design units.
    virtual void setViewPortInPoints(float x, float y, float width, float height);

    virtual void setViewName(const std::string& name);
    const std::string& getViewName() const { return viewName_; }

protected:
    GLView();

    Size frameSize_;
    Size designResolutionSize_;
    // Where the design area lies in the frame: origin x, origin y, width, height.
    float viewPortRect_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::string viewName_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    ResolutionPolicy resolutionPolicy_ = ResolutionPolicy::UNSET;
};

} // namespace engine
