// The program's entry: the game's entry steps (the update mutex, the
// launcher's switches, the settings store), then the application until the
// window closes. The application here is the first form of the game's
// delegate: it opens the window, paces the frames and runs an empty scene.

#include "classes/program_entry.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/application.h"
#include "engine/platform/gl_view_impl.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene.h"

#include <GL/glew.h>

namespace {

constexpr const char* kWindowTitle = "Tarnhold";
constexpr float kWindowWidth = 1280.0f;
constexpr float kWindowHeight = 720.0f;
constexpr float kFramesPerSecond = 60.0f;
// The grey the game shows where nothing of its own is drawn yet.
constexpr float kBackgroundGrey = 0.38f;
// The listener that clears each frame runs before any other.
constexpr int kClearPriority = -1;

class AppDelegate : public engine::Application {
public:
    void setupGLContextAttributes() override {
        engine::GLView::glContextAttrs = engine::GLContextAttrs{8, 8, 8, 0, 32, 0, 0};
    }

    bool onLaunchFinished() override {
        engine::Director* director = engine::Director::getInstance();
        if (director->getOpenGLView() == nullptr && !createGLView(director)) {
            return false;
        }
        // One design unit is one pixel of the window.
        engine::GLView* view = director->getOpenGLView();
        engine::Size frame = view->getFrameSize();
        view->setDesignResolutionSize(frame.width, frame.height, engine::ResolutionPolicy::EXACT_FIT);
        director->setAnimationInterval(1.0f / kFramesPerSecond);
        clearEachFrame(director);
        auto* scene = new engine::Scene();
        scene->autorelease();
        director->runFirstScene(scene);
        return true;
    }

    void onEnterBackground() override {}
    void onEnterForeground() override {}

private:
    static bool createGLView(engine::Director* director) {
        auto* view = engine::GLViewImpl::createWithRect(kWindowTitle, engine::Rect(0, 0, kWindowWidth, kWindowHeight));
        if (view == nullptr) {
            engine::log("glview fail");
            return false;
        }
        engine::log("glview ok");
        director->setGLView(view);
        return true;
    }

    // The engine leaves clearing to the game's drawing; until the game has
    // any, the frame is cleared to the background grey.
    static void clearEachFrame(engine::Director* director) {
        auto* listener = engine::EventListenerCustom::create("director_before_draw", [](engine::EventCustom*) {
            glClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        });
        director->getEventDispatcher()->addEventListenerWithPriority(listener, kClearPriority);
    }
};

} // namespace

int main(int argc, char** argv) {
    return RunProgramEntry(argc, argv, [] {
        AppDelegate application;
        return application.run();
    });
}
