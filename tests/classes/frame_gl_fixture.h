#pragma once

#include "classes/common/engine_helper.h"
#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/design_resolution.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite_frame_cache.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace frame_testing {

using testing_support::Pixel;

// A node whose drawing is the test's, in a scene of its own: the game's
// frame draws its sprite shaders from a node's draw the same way.
class DrawHook : public engine::Node {
public:
    static DrawHook* create(std::function<void()> draw) {
        auto* node = new DrawHook();
        node->init();
        node->draw_ = std::move(draw);
        node->autorelease();
        return node;
    }
    void draw(engine::Renderer* /*renderer*/, const engine::Mat4& /*transform*/, std::uint32_t /*flags*/) override {
        if (draw_) {
            draw_();
        }
    }

private:
    std::function<void()> draw_;
};

// A hidden window as large as the largest view the frame tests use, GLEW
// loaded, and a director whose view is the size a test asks for (one
// design unit a pixel, as the game sets it). The game folder is a fresh
// temporary folder, the only search path.
class FrameGlTest : public ::testing::Test {
protected:
    static constexpr int kWindowWidth = 1280;
    static constexpr int kWindowHeight = 1024;

    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(kWindowWidth, kWindowHeight, "frame test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
        while (glGetError() != GL_NO_ERROR) {
        }
        engine::GLStateCache::invalidateStateCache();
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({temp.path() + "/"});
    }

    void TearDown() override {
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        EngineHelper::destroyInstance();
        // The director's end makes a new file-utilities object.
        if (files != nullptr) {
            files->setSearchPaths(savedPaths);
            files = nullptr;
        }
        if (engine::Director* existing = engine::Director::getInstanceIfExists()) {
            existing->end();
            existing->mainLoop();
        }
        if (view != nullptr) {
            view->release();
            view = nullptr;
        }
        ResetFlipYHeight();
        if (window != nullptr) {
            glfwDestroyWindow(window);
            window = nullptr;
        }
        glfwTerminate();
    }

    // The director's view at this size.
    void useView(int width, int height) {
        director = engine::Director::getInstance();
        view = view_fixtures::FakeGLView::create(static_cast<float>(width), static_cast<float>(height));
        director->setGLView(view);
        view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                      engine::ResolutionPolicy::EXACT_FIT);
        ResetFlipYHeight();
    }

    // Clears to black and draws one frame of the test's drawing.
    void drawFrame(std::function<void()> draw) {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(DrawHook::create(std::move(draw)));
        scene->onEnter();
        scene->render(director->getRenderer(), engine::Mat4::IDENTITY, nullptr);
        glFinish();
        scene->onExit();
    }

    // One pixel of the window, origin bottom-left.
    Pixel readPixel(int x, int y) const {
        Pixel rgba{};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    std::string writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        return temp.write(name, std::string(bytes.begin(), bytes.end()));
    }

    testing_support::TempDir temp;
    GLFWwindow* window = nullptr;
    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    engine::Director* director = nullptr;
    view_fixtures::FakeGLView* view = nullptr;
};

} // namespace frame_testing
