/*
 * Builds a request for the OS layer from the two texts and the game window's handle, and writes
 * both texts to the log when that layer reports that no box was shown.
 */
#include "engine/platform/message_box.h"

#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"
#include "os/message_box.h"

#include <cstdint>

namespace engine {

namespace {

// The box belongs to the game window once the director has a GL view.
std::uint64_t messageBoxOwnerWindow() {
    // Director and view can each be missing, for instance while the window is still being made;
    // the owner is then 0.
    Director* director = Director::getInstanceIfExists();
    GLView* view = director != nullptr ? director->getOpenGLView() : nullptr;
    return view != nullptr ? view->getWin32Window() : 0;
}

} // namespace

void showMessageBox(const char* message, const char* title) {
    os::MessageBoxRequest request;
    request.message = message != nullptr ? message : "";
    request.title = title != nullptr ? title : "";
    request.ownerWindow = messageBoxOwnerWindow();
    if (os::showMessageBox(request) == os::MessageBoxOutcome::NotShown) {
        log("Message box \"%s\": %s", request.title.c_str(), request.message.c_str());
    }
}

} // namespace engine
