#pragma once

#include "engine/platform/gl_view.h"

#include <functional>
#include <string>
#include <vector>

namespace view_fixtures {

// A GL view without a window: it records the frame's calls, can run a hook
// at each event poll (where a real window would deliver input) and closes
// when asked, as a window closed by the user would.
class FakeGLView : public engine::GLView {
public:
    // Count 1, not autoreleased: the creator holds the reference that the
    // director's end gives up through end().
    static FakeGLView* create(float width, float height);

    void end() override;
    bool isOpenGLReady() override { return hasWindow_; }
    void swapBuffers() override;
    void setImeKeyboardVisible(bool /*visible*/) override {}
    bool windowShouldClose() override { return closeRequested_ || !hasWindow_; }
    void pollEvents() override;
    std::uint64_t getWin32Window() override { return 0; }

    // The user closes the window: the run loop ends after this pass.
    void requestClose() { closeRequested_ = true; }

    int pollCount() const { return pollCount_; }
    int swapCount() const { return swapCount_; }
    int endCount() const { return endCount_; }

    // Runs inside each pollEvents, that is at the start of every frame.
    std::function<void()> onPoll;
    // When set, "pollEvents" and "swapBuffers" are appended to it.
    std::vector<std::string>* journal = nullptr;

private:
    FakeGLView() = default;

    bool hasWindow_ = true;
    bool closeRequested_ = false;
    int pollCount_ = 0;
    int swapCount_ = 0;
    int endCount_ = 0;
};

} // namespace view_fixtures
