/*
 * Checks the node tree without a window: the order of children, running state, scheduled
 * callbacks, camera masks, and how scenes keep their cameras. Nodes are made with new and entered
 * or left by hand, so each test controls when they run and when they die. Releasing the root frees
 * the children it alone owns. The director and its scheduler are shared by the whole process, so a
 * test must leave no callback or running scene behind.
 */
#include "engine/core/autorelease_pool.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;

// Nodes made here are released by the test; the pool is emptied afterwards
// because scenes autorelease their default camera.
class NodeTest : public ::testing::Test {
protected:
    void TearDown() override { AutoreleasePoolManager::getInstance()->getCurrentPool()->clear(); }

    static Node* child(Node* parent, int localZ) {
        auto* node = new Node();
        parent->addChild(node, localZ);
        // addChild() takes its own reference, so dropping the one from new leaves the parent as
        // sole owner. The returned pointer is valid only while the parent keeps the child.
        node->release();
        return node;
    }

    static std::vector<Node*> childrenOf(Node* parent) {
        // Sorting explicitly makes the result independent of when the node would sort by itself.
        parent->sortAllChildren();
        return std::vector<Node*>(parent->getChildren().begin(), parent->getChildren().end());
    }
};

TEST_F(NodeTest, ChildrenSortByLocalZThenArrival) {
    auto* parent = new Node();
    Node* first = child(parent, 0);
    Node* second = child(parent, 0);
    Node* behind = child(parent, -1);
    EXPECT_EQ(childrenOf(parent), (std::vector<Node*>{behind, first, second}));

    first->setLocalZOrder(0); // unchanged: nothing moves
    EXPECT_EQ(childrenOf(parent), (std::vector<Node*>{behind, first, second}));

    parent->reorderChild(first, 0); // a fresh arrival puts it after its equal
    EXPECT_EQ(childrenOf(parent), (std::vector<Node*>{behind, second, first}));

    // Raising the order from -1 to 1 moves this child from the front to the end, past both
    // children at 0.
    behind->setLocalZOrder(1);
    EXPECT_EQ(childrenOf(parent), (std::vector<Node*>{second, first, behind}));
    parent->release();
}

TEST_F(NodeTest, RunningStateFollowsTheTree) {
    auto* parent = new Node();
    // No scene is needed: a parent entered by hand counts as running, and nodes added below it
    // enter at once.
    parent->onEnter();
    Node* node = child(parent, 0);
    Node* grandchild = child(node, 0);
    EXPECT_TRUE(node->isRunning());
    EXPECT_TRUE(grandchild->isRunning());

    // The parent holds the only reference, so without this one the removal would destroy the node
    // before it is checked.
    node->retain();
    parent->removeChild(node);
    EXPECT_FALSE(node->isRunning());
    EXPECT_FALSE(grandchild->isRunning());
    EXPECT_EQ(node->getParent(), nullptr);
    node->release();
    parent->onExit();
    parent->release();
}

TEST_F(NodeTest, PausedNodeMissesItsUpdatesAndCleanupRemovesThem) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    auto* node = new Node();
    int updates = 0;
    // The last argument is the paused flag. The node has not entered yet, so the callback starts
    // paused; of the three updates that follow, only the one between onEnter() and onExit()
    // counts.
    scheduler->scheduleUpdate([&](float) { ++updates; }, node, 0, !node->isRunning());
    scheduler->update(0.016f);
    node->onEnter();
    scheduler->update(0.016f);
    node->onExit();
    scheduler->update(0.016f);
    EXPECT_EQ(updates, 1);

    // The node runs again, so pausing cannot explain a count that stays at 1: the callback must be
    // gone.
    node->onEnter();
    node->cleanup();
    scheduler->update(0.016f);
    EXPECT_EQ(updates, 1);
    node->onExit();
    node->release();
}

TEST_F(NodeTest, DestroyedNodeLeavesNothingScheduled) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    auto* node = new Node();
    int calls = 0;
    scheduler->schedule([&](float) { ++calls; }, node, 0.0f, engine::Timer::kRepeatForever, 0.0f, false, "t");
    // This drops the only reference. The timer was scheduled unpaused, so only the node's
    // destruction can keep it from firing.
    node->release();
    scheduler->update(0.0f);
    // A second step catches a timer that merely starts on its first one.
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 0);
}

TEST_F(NodeTest, CameraMaskReachesTheChildrenUnlessAskedNotTo) {
    auto* parent = new Node();
    Node* node = child(parent, 0);
    EXPECT_EQ(node->getCameraMask(), Node::kDefaultCameraMask);
    parent->setCameraMask(6);
    EXPECT_EQ(node->getCameraMask(), 6);
    // With false the parent alone changes to 2, and the child keeps the 6 it got from the previous
    // call.
    parent->setCameraMask(2, false);
    EXPECT_EQ(parent->getCameraMask(), 2);
    EXPECT_EQ(node->getCameraMask(), 6);
    parent->release();
}

TEST_F(NodeTest, SceneIsFoundFromBelowOnly) {
    auto* scene = new Scene();
    Node* node = child(scene, 0);
    Node* deeper = child(node, 0);
    auto* loose = new Node();
    EXPECT_EQ(deeper->getScene(), scene);
    // A scene asked for its own scene answers null, just like a node outside any scene.
    EXPECT_EQ(scene->getScene(), nullptr);
    EXPECT_EQ(loose->getScene(), nullptr);
    loose->release();
    scene->release();
}

// ---- scenes and cameras ----------------------------------------------------

TEST_F(NodeTest, NewSceneHasItsDefaultCameraAsOnlyChildAndListsItOnEntering) {
    auto* scene = new Scene();
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren().at(0), scene->getDefaultCamera());
    EXPECT_EQ(scene->getDefaultCamera()->getDepth(), 0);
    // The camera is a child from the start, but the list covers only cameras that have entered, so
    // it is empty before onEnter() and again after onExit().
    EXPECT_TRUE(scene->getCameras().empty());

    scene->onEnter();
    EXPECT_EQ(scene->getCameras(), std::vector<Camera*>{scene->getDefaultCamera()});
    scene->onExit();
    EXPECT_TRUE(scene->getCameras().empty());
    scene->release();
}

TEST_F(NodeTest, CamerasOrderByDepthThenByEntering) {
    auto* scene = new Scene();
    // The scene runs before the cameras are added, so each one enters, and is listed, on being
    // added. The default camera at depth 0 falls between -1 and 1.
    scene->onEnter();
    auto camera = [&](int depth) {
        auto* made = new Camera();
        made->setDepth(static_cast<std::int8_t>(depth));
        scene->addChild(made);
        made->release();
        return made;
    };
    Camera* front = camera(1);
    Camera* back = camera(-1);
    Camera* alsoFront = camera(1);
    Camera* standard = scene->getDefaultCamera();
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{back, standard, front, alsoFront}));

    // Going from depth 1 to 2 reorders the list at once, placing this camera after the one that
    // entered later.
    front->setDepth(2);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{back, standard, alsoFront, front}));

    // The scene was the sole owner, so this pointer must not be followed afterwards.
    scene->removeChild(back);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{standard, alsoFront, front}));
    scene->onExit();
    scene->release();
}

TEST_F(NodeTest, DefaultCameraIsTheRunningScenes) {
    // This holds only if earlier tests left the director without a running scene.
    EXPECT_EQ(Camera::getDefaultCamera(), nullptr);
    auto* scene = new Scene();
    Director::getInstance()->setRunningScene(scene);
    EXPECT_EQ(Camera::getDefaultCamera(), scene->getDefaultCamera());
    // The director is reset before the release, so it is not left with a scene that this test has
    // given up.
    Director::getInstance()->setRunningScene(nullptr);
    scene->release();
}

} // namespace
