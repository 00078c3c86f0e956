/*
 * Runs actions on scene nodes under a hand-fed clock and checks what the action manager does with
 * them. Each frame() hands its time to the director's scheduler, which steps the manager; the
 * manager steps its actions in the order they were added, and an action turns the elapsed time
 * into a fraction that update() applies to the node. An action's first step counts almost no time,
 * so several tests spend a frame(0.0f) on it before measuring. Actions of a node that has not been
 * entered stay paused, which is why the fixture enters its node.
 */
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/scene/action_interval.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/node.h"
#include "tests/engine/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace engine;
using scene_testing::SceneGraphTest;

// A second kind of action, for the tests only: moves the node's X position
// to a target and can run a hook from inside its step.
class TestMoveX : public ActionInterval {
public:
    static TestMoveX* create(float duration, float x) {
        auto* action = new TestMoveX(x);
        action->initWithDuration(duration);
        action->autorelease();
        return action;
    }

    TestMoveX* reverse() const override { return nullptr; }
    // Copies the duration and the target position only; the hook, the recorded fractions and the
    // tag stay behind.
    TestMoveX* clone() const override { return create(getDuration(), endX_); }
    void startWithTarget(Node* target) override {
        ActionInterval::startWithTarget(target);
        // Read at the start, not at creation, so an action begun when another ends sets out from
        // where that one left the node.
        startX_ = target->getPositionX();
    }
    void step(float dt) override {
        ActionInterval::step(dt);
        // Runs after the base step, so the hook sees the position and isDone() as this step left
        // them.
        if (onStep) {
            onStep(this);
        }
    }
    void update(float t) override {
        // Recorded before the target is looked at, so an empty list means that update() was not
        // called at all.
        fractions.push_back(t);
        if (getTarget() != nullptr) {
            getTarget()->setPositionX(startX_ + (endX_ - startX_) * t);
        }
    }

    std::function<void(TestMoveX*)> onStep;
    std::vector<float> fractions;

private:
    explicit TestMoveX(float x) : endX_(x) {}

    float startX_ = 0.0f;
    float endX_;
};

class ActionTest : public SceneGraphTest {
protected:
    void SetUp() override {
        SceneGraphTest::SetUp();
        manager = director->getActionManager();
        // The pool holds the only reference at first, so a count above 1 comes from something
        // else, such as the manager's record of the node.
        node = Node::create();
        node->onEnter();
    }

    void TearDown() override {
        node->onExit();
        SceneGraphTest::TearDown();
    }

    // One frame of the director's scheduler, which steps the action manager
    // first of all.
    void frame(float dt) { director->getScheduler()->update(dt); }

    ActionManager* manager = nullptr;
    Node* node = nullptr;
};

TEST_F(ActionTest, ScaleToSteppedByAFakeClock) {
    ScaleTo* action = ScaleTo::create(0.1f, 3.0f);
    action->retain();
    node->runAction(action);
    EXPECT_EQ(action->getTarget(), node);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1);

    frame(0.05f); // the first step counts a tiny time only
    // The tiny time is a millionth of a second: 0.000001 / 0.1 = 0.00001 of the way from 1 to 3,
    // although the frame was 0.05 s long.
    EXPECT_NEAR(node->getScaleX(), 1.0f + 2.0f * 0.00001f, 1e-6f);
    frame(0.05f);
    // (0.000001 + 0.05) / 0.1 = 0.50001 of the way, a scale of about 2.
    EXPECT_NEAR(node->getScaleY(), 1.0f + 2.0f * 0.50001f, 1e-5f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 1);
    frame(0.05f); // clamped to the end, then done and removed
    // Compared exactly: 0.100001 / 0.1 would pass 1, and the clamped fraction gives the end value
    // without rounding.
    EXPECT_EQ(node->getScaleX(), 3.0f);
    EXPECT_EQ(node->getScaleZ(), 3.0f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
    EXPECT_TRUE(action->isDone());
    EXPECT_EQ(action->getTarget(), nullptr); // stopped
    EXPECT_EQ(action->getOwner(), node);
    EXPECT_EQ(action->getReferenceCount(), 2); // the pool's and the test's
    action->release();
}

TEST_F(ActionTest, ZeroDurationEndsOnTheFirstStep) {
    node->runAction(ScaleTo::create(0.0f, 2.0f));
    frame(0.0f);
    EXPECT_EQ(node->getScaleX(), 2.0f);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
}

TEST_F(ActionTest, SeveralKindsOnSeveralNodesRunSideBySide) {
    Node* other = Node::create();
    other->onEnter();
    TestMoveX* move = TestMoveX::create(1.0f, 100.0f);
    node->runAction(move);
    node->runAction(ScaleTo::create(0.5f, 2.0f));
    other->runAction(TestMoveX::create(0.5f, -10.0f));
    EXPECT_EQ(manager->getNumberOfRunningActions(), 3);
    // Uses up the tiny first step of all three, so the next frame counts its full 0.5 s: half of
    // the 1 s move and the whole of the other two.
    frame(0.0f);
    frame(0.5f);
    EXPECT_NEAR(node->getPositionX(), 50.0f, 1e-3f);
    EXPECT_EQ(node->getScaleX(), 2.0f);
    EXPECT_EQ(other->getPositionX(), -10.0f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 1);
    frame(0.5f);
    EXPECT_EQ(node->getPositionX(), 100.0f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
    other->onExit();
}

// One action after the other: each, when done, starts the next one on its
// node from inside the manager's update; a clone runs the first one again.
TEST_F(ActionTest, ActionsStartedFromAStepRunInSequenceAndRepeat) {
    std::vector<float> positions;
    TestMoveX* first = TestMoveX::create(0.2f, 10.0f);
    first->onStep = [&](TestMoveX* self) {
        // The hook runs on every step, but isDone() holds only after the last, so one successor is
        // started. The target is still set because the manager stops an action after its step has
        // returned.
        if (self->isDone()) {
            self->getTarget()->runAction(TestMoveX::create(0.2f, 0.0f));
        }
    };
    node->runAction(first);
    for (int i = 0; i < 6; ++i) {
        frame(0.1f);
        positions.push_back(node->getPositionX());
    }
    // 0.1 s per frame after the first tick: out in two more frames. The way
    // back is stepped in the frame it was added (its first tick), then
    // takes two frames.
    EXPECT_NEAR(positions[1], 5.0f, 1e-3f);
    EXPECT_NEAR(positions[2], 10.0f, 1e-3f);
    EXPECT_NEAR(positions[3], 5.0f, 1e-3f);
    EXPECT_EQ(positions[4], 0.0f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);

    ScaleTo* zoom = ScaleTo::create(0.1f, 2.0f);
    node->runAction(zoom->clone());
    node->runAction(zoom->clone());
    frame(0.0f);
    frame(0.1f);
    EXPECT_EQ(node->getScaleX(), 2.0f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
}

TEST_F(ActionTest, ActionRemovedDuringItsOwnStepLivesUntilTheStepReturns) {
    TestMoveX* move = TestMoveX::create(1.0f, 10.0f);
    move->onStep = [this](TestMoveX* self) {
        manager->removeAction(self);
        // Still usable here: the manager holds it until the step returns.
        EXPECT_EQ(self->getOwner(), node);
    };
    node->runAction(move);
    frame(0.1f);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
}

TEST_F(ActionTest, RemovingEverythingOfTheTargetFromAStepStopsTheRest) {
    TestMoveX* first = TestMoveX::create(1.0f, 10.0f);
    TestMoveX* second = TestMoveX::create(1.0f, 10.0f);
    second->retain();
    // The first action is stepped before the second, so the second is gone before its turn and
    // must not be reached by the running loop.
    first->onStep = [this](TestMoveX*) { manager->removeAllActionsFromTarget(node); };
    node->runAction(first);
    node->runAction(second);
    frame(0.1f);
    EXPECT_TRUE(second->fractions.empty());
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
    second->release();
}

TEST_F(ActionTest, PausedRecordStaysPausedWhenAnActionIsAdded) {
    Node* sleeper = Node::create(); // not running: its actions start paused
    sleeper->runAction(TestMoveX::create(1.0f, 10.0f));
    // The false asks for an unpaused start, but the node already has a paused record, and the
    // record's state wins.
    manager->addAction(TestMoveX::create(1.0f, 10.0f), sleeper, false);
    frame(0.5f);
    frame(0.5f);
    EXPECT_EQ(sleeper->getPositionX(), 0.0f);
    sleeper->onEnter();
    // This is the first step the actions get, so it moves the node by only about 10 * 0.000001 =
    // 0.00001; more than 0 is all that can be asked.
    frame(0.5f);
    EXPECT_GT(sleeper->getPositionX(), 0.0f);
    sleeper->onExit();
}

TEST_F(ActionTest, RemovalByTagAndFlags) {
    auto tagged = [this](int tag, std::uint32_t flags) {
        TestMoveX* action = TestMoveX::create(1.0f, 1.0f);
        action->setTag(tag);
        action->setFlags(flags);
        node->runAction(action);
        return action;
    };
    TestMoveX* firstSeven = tagged(7, 1);
    TestMoveX* secondSeven = tagged(7, 2);
    tagged(8, 1);
    tagged(7, 4);
    // With several matches the earliest added is returned, and removeActionByTag below takes the
    // same one.
    EXPECT_EQ(manager->getActionByTag(7, node), firstSeven);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(node, 7), 3);

    manager->removeActionByTag(7, node); // the first one only
    EXPECT_EQ(manager->getActionByTag(7, node), secondSeven);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 3);

    manager->removeActionsByFlags(0, node); // removes nothing
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 3);
    // An action goes when it shares a bit with the mask: 2 | 4 = 6 meets the flags 2 and 4, but
    // not the 1 of tag 8.
    manager->removeActionsByFlags(2 | 4, node); // both 7s left, adjacent at the end
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1);
    EXPECT_EQ(manager->getActionByTag(8, node)->getTag(), 8);

    tagged(9, 0);
    tagged(9, 0);
    manager->removeAllActionsByTag(9, node);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(node, 9), 0);
    manager->removeAllActionsByTag(8, node); // the last action: the record goes
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
    // The emptied record has given back its hold on the node, leaving the pool's.
    EXPECT_EQ(node->getReferenceCount(), 1);
}

TEST_F(ActionTest, StoppingAllActionsAndCleanupOnRemoval) {
    node->runAction(TestMoveX::create(1.0f, 10.0f));
    node->runAction(ScaleTo::create(1.0f, 2.0f));
    EXPECT_EQ(node->getReferenceCount(), 2); // the pool's and the record's
    manager->removeAllActionsFromTarget(node);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
    EXPECT_EQ(node->getReferenceCount(), 1);

    Node* parent = Node::create();
    parent->onEnter();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    parent->addChild(child);
    child->addChild(grandchild);
    child->runAction(TestMoveX::create(1.0f, 10.0f));
    grandchild->runAction(TestMoveX::create(1.0f, 10.0f));
    child->retain();
    parent->removeChild(child, false); // no cleanup: the actions stay, paused
    EXPECT_EQ(manager->getNumberOfRunningActions(), 2);
    frame(0.5f);
    EXPECT_EQ(child->getPositionX(), 0.0f);
    parent->addChild(child);
    parent->removeChild(child); // with cleanup: the whole subtree's go
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
    child->release();
    parent->onExit();
}

TEST_F(ActionTest, NodeHeldOnlyByItsActionsIsReleasedByTheNextUpdate) {
    bool destroyed = false;
    class WatchedNode : public Node {
    public:
        explicit WatchedNode(bool* destroyed) : destroyed_(destroyed) {}
        ~WatchedNode() override { *destroyed_ = true; }

    private:
        bool* destroyed_;
    };
    // Made with new, so no pool holds it: once the test releases it, the manager's record has the
    // only reference.
    auto* watched = new WatchedNode(&destroyed);
    watched->onEnter();
    watched->runAction(TestMoveX::create(10.0f, 10.0f));
    watched->onExit();
    watched->release();
    EXPECT_FALSE(destroyed);
    // onExit() paused the actions, so they are set running again before the update. The pointer is
    // still valid because the record holds the node.
    manager->resumeTarget(watched);
    frame(0.1f);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0);
}

TEST_F(ActionTest, PauseAllAndResumeTheSameTargets) {
    Node* resting = Node::create();
    resting->runAction(TestMoveX::create(1.0f, 10.0f)); // paused already
    node->runAction(TestMoveX::create(1.0f, 10.0f));
    // Only targets paused by this call are returned. The resting node was paused before, so
    // resumeTargets leaves it asleep.
    RefVector<Node> paused = manager->pauseAllRunningActions();
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused.at(0), node);
    frame(0.0f);
    frame(0.5f);
    EXPECT_EQ(node->getPositionX(), 0.0f);
    manager->resumeTargets(paused);
    frame(0.5f);
    EXPECT_GT(node->getPositionX(), 0.0f);
    EXPECT_EQ(resting->getPositionX(), 0.0f);
}

TEST_F(ActionTest, ScaleToDescribesAndClonesItself) {
    ScaleTo* action = ScaleTo::create(0.25f, 1.5f);
    action->setTag(-3);
    EXPECT_EQ(action->getDescription(), "<Action | Tag = -3");
    EXPECT_EQ(action->reverse(), nullptr);
    ScaleTo* copy = action->clone();
    EXPECT_EQ(copy->getDuration(), 0.25f);
    EXPECT_EQ(copy->getTag(), Action::kInvalidTag);
    node->runAction(copy);
    frame(0.0f);
    frame(0.25f);
    EXPECT_EQ(node->getScaleY(), 1.5f);
}

} // namespace
