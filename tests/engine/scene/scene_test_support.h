#pragma once

#include "engine/core/autorelease_pool.h"
#include "engine/core/mat4.h"
#include "engine/frame/director.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scene_testing {

// One draw call of a node, as the recording nodes below log it: which node,
// with which world matrix and flags, seen through which camera.
struct DrawRecord {
    std::string name;
    engine::Mat4 transform;
    std::uint32_t flags = 0;
    engine::Camera* camera = nullptr;
};

// A node whose draw logs itself instead of queuing render commands.
class RecordingNode : public engine::Node {
public:
    // Autoreleased, named, logging into journal.
    static RecordingNode* create(const std::string& name, std::vector<DrawRecord>* journal) {
        auto* node = new RecordingNode(journal);
        node->setName(name);
        node->autorelease();
        return node;
    }

    void draw(engine::Renderer* /*renderer*/, const engine::Mat4& transform, std::uint32_t flags) override {
        journal_->push_back({getName(), transform, flags, engine::Camera::getVisitingCamera()});
    }

private:
    explicit RecordingNode(std::vector<DrawRecord>* journal) : journal_(journal) {}

    std::vector<DrawRecord>* journal_;
};

inline std::vector<std::string> namesOf(const std::vector<DrawRecord>& journal) {
    std::vector<std::string> names;
    for (const DrawRecord& record : journal) {
        names.push_back(record.name);
    }
    return names;
}

// Gives every test a fresh director: the pool is drained and the director
// purged afterwards. attachView gives the director a window size without a
// window.
class SceneGraphTest : public ::testing::Test {
protected:
    void SetUp() override { director = engine::Director::getInstance(); }

    // Actions left running hold their nodes, and the nodes the director's
    // services: they go first.
    void TearDown() override {
        director->getActionManager()->removeAllActions();
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        if (view != nullptr) {
            view->release();
        }
        if (engine::Director* existing = engine::Director::getInstanceIfExists()) {
            existing->end();
            existing->mainLoop();
        }
    }

    void attachView(float width, float height) {
        view = view_fixtures::FakeGLView::create(width, height);
        director->setGLView(view);
    }

    static void drainPool() { engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear(); }

    engine::Director* director = nullptr;
    view_fixtures::FakeGLView* view = nullptr;
};

} // namespace scene_testing
