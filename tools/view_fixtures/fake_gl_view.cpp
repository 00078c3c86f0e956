#include "tools/view_fixtures/fake_gl_view.h"

namespace view_fixtures {

FakeGLView* FakeGLView::create(float width, float height) {
    FakeGLView* view = new FakeGLView();
    view->setFrameSize(width, height);
    return view;
}

void FakeGLView::end() {
    ++endCount_;
    hasWindow_ = false;
    // As the desktop view does: the director's reference goes with the window.
    release();
}

void FakeGLView::swapBuffers() {
    ++swapCount_;
    if (journal != nullptr) {
        journal->push_back("swapBuffers");
    }
}

void FakeGLView::pollEvents() {
    ++pollCount_;
    if (journal != nullptr) {
        journal->push_back("pollEvents");
    }
    if (onPoll) {
        onPoll();
    }
}

} // namespace view_fixtures
