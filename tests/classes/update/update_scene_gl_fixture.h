#pragma once

#include "classes/update/update_screen.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "tests/classes/frame_gl_fixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The texts of the scene's menu entries, top to bottom.
using Entries = std::vector<std::string>;

// The menu once the game's data is in place: start it, start it in a
// window, or close.
inline const Entries kLaunchMenu{"menu_setup_launch", "menu_setup_launch_in_window", "menu_setup_launch_close"};

// A GL test of the update scene: starts fresh scenes on a view of a given
// size and runs frames until a condition holds, with a bounded wait.
class UpdateSceneGlTest : public frame_testing::FrameGlTest {
protected:
    static constexpr auto kFramePause = std::chrono::milliseconds(2);

    void releaseScene() {
        if (scene != nullptr) {
            scene->release();
            scene = nullptr;
        }
    }

    // A fresh scene; the previous scene and view are released first.
    UpdateScreen* startScene(int width, int height) {
        releaseScene();
        if (view != nullptr) {
            view->release();
            view = nullptr;
        }
        useView(width, height);
        scene = new UpdateScreen();
        EXPECT_TRUE(scene->init());
        return scene;
    }

    // Runs frames until `done` holds; false when `waitLimit` passes first.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            frame();
            std::this_thread::sleep_for(kFramePause);
        }
        return true;
    }

    // One frame: the downloads' deliveries through the scheduler. Tests
    // whose scene is not the director's running one add its own step.
    virtual void frame() { engine::Director::getInstance()->getScheduler()->update(0.1f); }

    std::chrono::seconds waitLimit{30};
    UpdateScreen* scene = nullptr;
};
