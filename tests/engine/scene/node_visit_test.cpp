/*
 * Checks what a node tree does beyond its placement: the order in which children are visited, when
 * matrices are rebuilt, how children are added, found and removed, and how life-cycle hooks,
 * opacity, colour, components and reference counts behave. The visit tests build a tree of
 * recording nodes that write to one shared journal, run a visit and read back the order,
 * transforms and flags. Tests that follow the life cycle call onEnter and onExit by hand, since no
 * scene runs the nodes for them. Rebuild and running-node counts belong to the class, so they are
 * compared with a value read beforehand.
 */
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "tests/engine/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;
using scene_testing::DrawRecord;
using scene_testing::namesOf;
using scene_testing::RecordingNode;
using scene_testing::SceneGraphTest;

using Names = std::vector<std::string>;

class NodeVisitTest : public SceneGraphTest {
protected:
    // The new node gets the address of the fixture's journal, and the pointer returned is only
    // borrowed: the parent is what keeps the node.
    RecordingNode* add(Node* parent, const std::string& name, int localZ) {
        RecordingNode* node = RecordingNode::create(name, &journal);
        parent->addChild(node, localZ);
        return node;
    }

    // Empties the journal first, so the names come from this visit alone; the records stay behind
    // for tests that go on to look at transforms and flags. Passing 0 as flags tells the root that
    // nothing above it has moved.
    Names visitNames(Node* root) {
        journal.clear();
        root->visit(director->getRenderer(), Mat4::IDENTITY, 0);
        return namesOf(journal);
    }

    std::vector<DrawRecord> journal;
};

// ---- child order and visit order ---------------------------------------------

TEST_F(NodeVisitTest, ChildrenBehindDrawBeforeTheParentAndEqualZKeepsArrival) {
    RecordingNode* parent = RecordingNode::create("parent", &journal);
    RecordingNode* first = add(parent, "first", 0);
    add(parent, "second", 0);
    add(parent, "behind", -1);
    // A negative z draws before the parent, zero and above after it; first and second share z 0
    // and keep the order in which they were added.
    EXPECT_EQ(visitNames(parent), (Names{"behind", "parent", "first", "second"}));

    first->setLocalZOrder(0); // unchanged: nothing moves
    EXPECT_EQ(visitNames(parent), (Names{"behind", "parent", "first", "second"}));

    parent->reorderChild(first, 0); // a fresh arrival puts it after its equal
    EXPECT_EQ(visitNames(parent), (Names{"behind", "parent", "second", "first"}));

    // Drawn from the lowest z up, -5 comes before -1, and both before the parent.
    first->setLocalZOrder(-5);
    EXPECT_EQ(visitNames(parent), (Names{"first", "behind", "parent", "second"}));
}

TEST_F(NodeVisitTest, OrderComparesZAsSignedAndArrivalAsUnsigned) {
    RecordingNode* parent = RecordingNode::create("parent", &journal);
    add(parent, "max", INT32_MAX);
    // Read as unsigned, INT32_MIN would be greater than INT32_MAX and would be drawn last instead
    // of first.
    add(parent, "min", INT32_MIN);
    add(parent, "zero", 0);
    EXPECT_EQ(visitNames(parent), (Names{"min", "parent", "zero", "max"}));
    // Each stamp is one more than the previous one, the first being 1.
    const auto& children = parent->getChildren();
    // The visit has sorted the list, so index 0 is now "min", the second child to be added.
    EXPECT_GE(children.at(0)->getOrderOfArrival(), 1u);
    // "zero" was added straight after "min", with no other child stamped in between.
    EXPECT_EQ(parent->getChildByName("zero")->getOrderOfArrival(),
              parent->getChildByName("min")->getOrderOfArrival() + 1);
}

TEST_F(NodeVisitTest, SortingIsLazyAndRemovalKeepsTheOrder) {
    RecordingNode* parent = RecordingNode::create("parent", &journal);
    // The highest z is added first, so arrival order and z order differ: index 0 holds "a" until
    // the visit sorts the list and "b" afterwards.
    Node* a = add(parent, "a", 3);
    add(parent, "b", 1);
    add(parent, "c", 2);
    // Nothing is sorted before the visit asks for it.
    EXPECT_EQ(parent->getChildren().at(0), a);
    EXPECT_EQ(visitNames(parent), (Names{"parent", "b", "c", "a"}));
    parent->removeChild(parent->getChildByName("c"));
    EXPECT_EQ(visitNames(parent), (Names{"parent", "b", "a"}));
}

TEST_F(NodeVisitTest, InvisibleNodeSkipsItsSubtreeAndBecomingVisibleMarksItMoved) {
    RecordingNode* root = RecordingNode::create("root", &journal);
    RecordingNode* hidden = add(root, "hidden", 0);
    add(hidden, "inner", 0);
    // An earlier visit uses up the flags of the new nodes, so the flag found at the end can only
    // come from becoming visible again.
    visitNames(root);
    hidden->setVisible(false);
    EXPECT_EQ(visitNames(root), (Names{"root"}));
    hidden->setVisible(true);
    journal.clear();
    root->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    // Stops the test if a record is missing, as the next line indexes the journal.
    ASSERT_EQ(namesOf(journal), (Names{"root", "hidden", "inner"}));
    // Masked, because other bits may be set in the flags as well.
    EXPECT_EQ(journal[1].flags & Node::FLAGS_TRANSFORM_DIRTY, Node::FLAGS_TRANSFORM_DIRTY);
}

TEST_F(NodeVisitTest, VisitComposesTheParentsTransform) {
    RecordingNode* root = RecordingNode::create("root", &journal);
    root->setPosition(10.0f, 20.0f);
    RecordingNode* child = add(root, "child", 0);
    child->setPosition(1.0f, 2.0f);
    visitNames(root);
    ASSERT_EQ(journal.size(), 2u);
    // The parent's (10, 20) plus the child's own (1, 2) gives (11, 22).
    EXPECT_FLOAT_EQ(journal[1].transform.m[12], 11.0f);
    EXPECT_FLOAT_EQ(journal[1].transform.m[13], 22.0f);
    EXPECT_EQ(child->getModelViewTransform().m[12], 11.0f);
    // The model-view stack is back where it was.
    EXPECT_EQ(director->getMatrix(Director::MatrixStackType::MODELVIEW).m[12], 0.0f);
}

TEST_F(NodeVisitTest, StaticFrameRebuildsNoMatrixAndAMoveRebuildsOnlyItsSubtree) {
    RecordingNode* root = RecordingNode::create("root", &journal);
    RecordingNode* left = add(root, "left", 0);
    add(left, "leftChild", 0);
    add(root, "right", 0);
    // The first visit builds every matrix, which leaves the second with nothing to do.
    visitNames(root);
    std::uint64_t before = Node::getMatrixRebuildCount();
    visitNames(root);
    EXPECT_EQ(Node::getMatrixRebuildCount(), before);

    left->setPosition(5.0f, 0.0f);
    visitNames(root);
    // left's local matrix, then the model-view matrices of left and its child.
    EXPECT_EQ(Node::getMatrixRebuildCount(), before + 3);
    // The child's own x is 0, so the 5 comes from its parent alone. Its local matrix was not
    // rebuilt, which is why it adds one to the count and not two.
    EXPECT_EQ(left->getChildren().at(0)->getModelViewTransform().m[12], 5.0f);
}

TEST_F(NodeVisitTest, NodeHiddenFromTheCameraKeepsItsTransformButItsChildrenDecide) {
    RecordingNode* root = RecordingNode::create("root", &journal);
    RecordingNode* masked = add(root, "masked", 0);
    RecordingNode* inner = add(masked, "inner", 0);
    // The false keeps the mask from being passed on to the children, so "inner" stays in view of
    // the camera.
    masked->setCameraMask(2, false);
    auto* camera = new Camera();
    // The visiting camera is shared by all nodes, and the visit tests each node's mask against
    // this camera's flag.
    Camera::setVisitingCamera(camera);
    visitNames(root);
    masked->setPosition(7.0f, 0.0f);
    EXPECT_EQ(visitNames(root), (Names{"root", "inner"}));
    // The move to 7 is not taken up while the node is hidden from the camera, and "inner", though
    // drawn, still builds on the old value of its parent.
    EXPECT_EQ(masked->getModelViewTransform().m[12], 0.0f);
    EXPECT_EQ(inner->getModelViewTransform().m[12], 0.0f);

    // 3 sets bits 1 and 2, so the camera now matches the mask 2 as well; the pending move then
    // reaches both nodes.
    camera->setCameraFlag(3);
    EXPECT_EQ(visitNames(root), (Names{"root", "masked", "inner"}));
    EXPECT_EQ(inner->getModelViewTransform().m[12], 7.0f);
    // Cleared before the release, or later visits would go through a pointer to a destroyed
    // camera.
    Camera::setVisitingCamera(nullptr);
    camera->release();
}

// ---- adding, removing, finding ----------------------------------------------------

TEST_F(NodeVisitTest, AddVariantsSetTheNameOrTheTagAndKeepTheOther) {
    Node* parent = Node::create();
    Node* named = Node::create();
    named->setTag(5);
    parent->addChild(named, 0, std::string("n"));
    EXPECT_EQ(named->getTag(), 5);
    EXPECT_EQ(named->getName(), "n");

    Node* tagged = Node::create();
    tagged->setName("kept");
    // An int as third argument picks the variant that sets the tag; the name is left alone.
    parent->addChild(tagged, 0, 9);
    EXPECT_EQ(tagged->getName(), "kept");
    EXPECT_EQ(tagged->getTag(), 9);

    Node* plain = Node::create();
    plain->setLocalZOrder(4);
    parent->addChild(plain);
    // Without a z argument the child keeps the z it already had.
    EXPECT_EQ(plain->getLocalZOrder(), 4);
    // -1 is the tag of a node that was given none; the other two children have 5 and 9, so the
    // match is unique.
    EXPECT_EQ(parent->getChildByTag(-1), plain);
    EXPECT_EQ(parent->getChildByTag(9), tagged);
    EXPECT_EQ(parent->getChildByName("kept"), tagged);
    EXPECT_EQ(parent->getChildByName("missing"), nullptr);

    parent->removeChildByTag(9);
    parent->removeChildByName("n");
    // An unknown name is no error and removes nothing: of the three children, one is left.
    parent->removeChildByName("missing");
    EXPECT_EQ(parent->getChildrenCount(), 1u);
}

TEST_F(NodeVisitTest, EnumerateFollowsThePattern) {
    Node* root = Node::create();
    auto make = [](Node* parent, const char* name) {
        Node* node = Node::create();
        node->setName(name);
        parent->addChild(node);
        return node;
    };
    Node* item1 = make(root, "item1");
    Node* item2 = make(root, "item2");
    make(root, "other");
    Node* deepItem = make(item1, "item3");
    Node* leaf = make(item2, "leaf");
    make(leaf, "leaf");

    // The callback ends the search by returning true. The default of -1 is never equal to a size,
    // so such a search runs to its end.
    auto found = [](const Node* from, const std::string& pattern, int stopAfter = -1) {
        std::vector<std::string> names;
        from->enumerateChildren(pattern, [&](Node* node) {
            names.push_back(node->getName());
            return static_cast<int>(names.size()) == stopAfter;
        });
        return names;
    };
    EXPECT_EQ(found(root, "item.*"), (Names{"item1", "item2"}));
    EXPECT_EQ(found(root, "item"), Names{}); // whole-name match only
    // A leading // searches all levels. A node's direct children are reported before the search
    // goes deeper, so item2 comes before item3, which lies under item1.
    EXPECT_EQ(found(root, "//item.*"), (Names{"item1", "item2", "item3"}));
    EXPECT_EQ(found(root, "//leaf"), (Names{"leaf", "leaf"}));
    // Returning true ends the whole search, not just the current level, so item3 is not reached.
    EXPECT_EQ(found(root, "//item.*", 2), (Names{"item1", "item2"}));
    // Each part between slashes goes down one level, so the second leaf, below the first, is not
    // found.
    EXPECT_EQ(found(root, "item2/leaf"), (Names{"leaf"}));
    EXPECT_EQ(found(deepItem, "other/.."), Names{}); // deepItem's siblings: none named so
    // A trailing /.. starts the search from the parent, so here it looks among the children of
    // root.
    EXPECT_EQ(found(item1, "other/.."), (Names{"other"}));
    EXPECT_EQ(found(root, "other/.."), Names{});  // the root has no parent
    EXPECT_EQ(found(root, "(unclosed"), Names{}); // not an expression: no match
}

TEST_F(NodeVisitTest, RemovingAllChildrenOfARunningNodeRunsEachChildsHooksInTurn) {
    Node* parent = Node::create();
    // The parent must be running, or its children would not be entered on being added and would
    // have no exit hooks to run.
    parent->onEnter();
    std::vector<std::string> hooks;
    class HookNode : public Node {
    public:
        HookNode(std::string name, std::vector<std::string>* hooks) : name_(std::move(name)), hooks_(hooks) {}
        // Each override notes its name first and then calls the base version, so the node still
        // goes through its real change of state.
        void onExitTransitionStarting() override {
            hooks_->push_back(name_ + ".exitTransition");
            Node::onExitTransitionStarting();
        }
        void onExit() override {
            hooks_->push_back(name_ + ".exit");
            Node::onExit();
        }
        void cleanup() override {
            hooks_->push_back(name_ + ".cleanup");
            Node::cleanup();
        }

    private:
        std::string name_;
        std::vector<std::string>* hooks_;
    };
    for (const char* name : {"a", "b"}) {
        auto* node = new HookNode(name, &hooks);
        parent->addChild(node);
        // Gives up the reference from new; the parent now holds the only one, so removal destroys
        // the node.
        node->release();
    }
    parent->removeAllChildren();
    // All three hooks of "a" run before the first one of "b"; they are not run hook by hook across
    // the children.
    EXPECT_EQ(hooks, (Names{"a.exitTransition", "a.exit", "a.cleanup", "b.exitTransition", "b.exit", "b.cleanup"}));
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    parent->onExit();
}

TEST_F(NodeVisitTest, ChildAddedToARunningNodeEntersAndFinishesItsTransitionOnlyAfterTheParent) {
    Node* parent = Node::create();
    std::vector<std::string> hooks;
    auto makeChild = [&hooks](const std::string& name) {
        Node* child = Node::create();
        // The name is captured by value because the callback outlives this call, the list by
        // reference because it belongs to the test.
        child->setOnEnterCallback([&hooks, name] { hooks.push_back(name + ".enter"); });
        child->setOnEnterTransitionDidFinishCallback([&hooks, name] { hooks.push_back(name + ".finished"); });
        return child;
    };
    const std::int32_t runningBefore = Node::getRunningNodeCount();
    parent->onEnter();
    // The parent is running but its own transition is not finished, so "early" enters at once and
    // waits for the second hook. "late", added afterwards, gets both on being added.
    parent->addChild(makeChild("early"));
    parent->onEnterTransitionFinished();
    parent->addChild(makeChild("late"));
    EXPECT_EQ(hooks, (Names{"early.enter", "early.finished", "late.enter", "late.finished"}));
    // The parent and its two children; leaving the parent takes all three off the count again.
    EXPECT_EQ(Node::getRunningNodeCount(), runningBefore + 3);
    parent->onExit();
    EXPECT_EQ(Node::getRunningNodeCount(), runningBefore);
}

// ---- interface details ----------------------------------------------------------

// Replaces the targets of some forwarding operations.
class OverridingNode : public Node {
public:
    void setLocalZOrder(std::int32_t localZOrder) override { Node::setLocalZOrder(localZOrder * 10); }
    AffineTransform getNodeToParentAffineTransform() const override { return AffineTransform(2, 0, 0, 2, 0, 0); }
    float getPositionZ() const override { return 42.0f; }
};

TEST_F(NodeVisitTest, AliasOperationsForwardThroughTheVirtualCall) {
    auto* node = new OverridingNode();
    node->setLocalZOrderAlias(3);
    // 3 * 10 = 30 shows that the alias went through the override and did not call the base version
    // directly.
    EXPECT_EQ(node->getLocalZOrderAlias(), 30);
    EXPECT_EQ(node->getNodeToParentAffineTransformAlias().a, 2.0f);
    EXPECT_EQ(node->getPositionZAlias(), 42.0f);
    node->setContentSize(Size(1, 1));
    // The box is built from the overridden transform as well: a width of 1 scaled by 2.
    EXPECT_EQ(node->getBoundingBoxAlias().size.width, 2.0f);
    node->release();
}

TEST_F(NodeVisitTest, DescriptionScaleAndRotationGetters) {
    Node* node = Node::create();
    node->setTag(7);
    EXPECT_EQ(node->getDescription(), "<Node | Tag = 7");
    node->setScale(2.0f, 3.0f);
    // With unequal scales the single getter gives the X value, and the two-value setter leaves Z
    // at 1.
    EXPECT_EQ(node->getScale(), 2.0f);
    EXPECT_EQ(node->getScaleZ(), 1.0f);
    node->setRotationSkewX(10.0f);
    node->setRotationSkewY(20.0f);
    // When the two Z angles differ, the Z-X one is reported.
    EXPECT_EQ(node->getRotation3D().z, 10.0f);
    EXPECT_EQ(node->getRotationSkewXAlias(), 10.0f);
    EXPECT_EQ(node->getRotationSkewYAlias(), 20.0f);
}

TEST_F(NodeVisitTest, OpacityAndColourCascadeOnlyWhereEnabled) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    child->setOpacity(200);
    parent->setOpacity(128);
    // The parent's opacity does not reach the child until cascading is switched on.
    EXPECT_EQ(child->getDisplayedOpacity(), 200);

    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 100); // 200 * 128 / 255, truncated
    parent->setCascadeOpacityEnabled(false);
    // The child's own 200 was kept apart from the displayed value, so switching the cascade off
    // brings it back.
    EXPECT_EQ(child->getDisplayedOpacity(), 200);

    parent->setCascadeColorEnabled(true);
    parent->setColor(Color3B(255, 128, 0));
    child->setColor(Color3B(100, 100, 100));
    // Each channel is child * parent / 255, truncated: 100 * 255 / 255 = 100, 100 * 128 / 255 =
    // 50, and 0.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(100, 50, 0));
    EXPECT_EQ(child->getColor(), Color3B(100, 100, 100));
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(100, 100, 100));
    EXPECT_EQ(parent->getDisplayedColor(), Color3B(255, 128, 0));

    // A child added to a cascading parent takes its colour at once.
    parent->setCascadeOpacityEnabled(true);
    // A new node starts at full opacity, so it shows 255 * 128 / 255 = 128 without any further
    // setter call.
    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);
}

TEST_F(NodeVisitTest, UserObjectIsRetainedAndSwapped) {
    Node* node = Node::create();
    Node* object = Node::create();
    node->setUserObject(object);
    // One reference from creation and one held by the node.
    EXPECT_EQ(object->getReferenceCount(), 2);
    // Setting the same object again must leave the count balanced, neither adding a reference nor
    // losing the node's.
    node->setUserObject(object);
    EXPECT_EQ(object->getReferenceCount(), 2);
    node->setUserObject(nullptr);
    EXPECT_EQ(object->getReferenceCount(), 1);
}

// ---- components --------------------------------------------------------------

class CountingComponent : public Component {
public:
    // The name is the key by which a node finds the component for removal.
    explicit CountingComponent(const std::string& name) { setName(name); }
    void onEnter() override { ++enters; }
    void onExit() override { ++exits; }
    // Sums the time steps, so a test can tell which scheduler updates arrived.
    void update(float dt) override { elapsed += dt; }

    int enters = 0;
    int exits = 0;
    float elapsed = 0.0f;
};

TEST_F(NodeVisitTest, ComponentsFollowTheirNodesLifeAndUpdates) {
    Node* node = Node::create();
    auto* component = new CountingComponent("count");
    EXPECT_FALSE(node->removeComponent("count"));
    EXPECT_TRUE(node->addComponent(component));
    // A second add is refused and reported as false, so the component is not held or updated
    // twice.
    EXPECT_FALSE(node->addComponent(component));
    EXPECT_EQ(component->getOwner(), node);

    // Scheduled paused while the node does not run.
    director->getScheduler()->update(0.5f);
    EXPECT_EQ(component->elapsed, 0.0f);
    node->onEnter();
    director->getScheduler()->update(0.25f);
    // Exactly 0.25: the 0.5 that passed while the node was not running is dropped, not made up for
    // later.
    EXPECT_FLOAT_EQ(component->elapsed, 0.25f);
    node->onExit();
    EXPECT_EQ(component->enters, 1);
    EXPECT_EQ(component->exits, 1);

    EXPECT_TRUE(node->removeComponent(component));
    EXPECT_EQ(component->getOwner(), nullptr);
    // The node has given back its reference; the one left is the test's own from new, which is
    // released at the end.
    EXPECT_EQ(component->getReferenceCount(), 1);
    node->addComponent(component);
    node->removeAllComponents();
    EXPECT_EQ(component->getReferenceCount(), 1);
    component->release();
}

// ---- the autorelease pool with nodes ----------------------------------------------

class ClearJournalNode : public Node {
public:
    ClearJournalNode(int id, std::vector<int>* released) : id_(id), released_(released) {}
    // Notes the id before running the callback, so an object destroyed from within the callback
    // would be listed after this one.
    ~ClearJournalNode() override {
        released_->push_back(id_);
        if (onDestroy) {
            onDestroy();
        }
    }
    // May be left empty. It runs in the middle of the node's destruction, so it must not keep a
    // pointer to the node.
    std::function<void()> onDestroy;

private:
    int id_;
    std::vector<int>* released_;
};

TEST_F(NodeVisitTest, PoolReleasesInOrderAndKeepsWhatAParentHolds) {
    std::vector<int> released;
    // Autorelease hands the only reference to the pool, so the returned pointer lasts until the
    // next drain unless something else retains the node.
    auto made = [&released](int id) {
        auto* node = new ClearJournalNode(id, &released);
        node->autorelease();
        return node;
    };
    Node* parent = Node::create();
    // A second reference, so the parent outlives the pool's release and goes on holding node 2.
    parent->retain();
    made(1);
    Node* kept = made(2);
    parent->addChild(kept);
    made(3)->onDestroy = [&] { made(4); }; // autoreleased during the clear
    drainPool();
    // Nodes 1 and 3 had only the pool's reference and go in the order they were added. Node 2
    // drops from two references to one, and node 4, made while 3 was being destroyed, waits for
    // the next drain.
    EXPECT_EQ(released, (std::vector<int>{1, 3}));
    EXPECT_EQ(kept->getReferenceCount(), 1);
    drainPool();
    EXPECT_EQ(released, (std::vector<int>{1, 3, 4}));
    // The last reference to the parent: destroying it lets go of node 2, which is destroyed in
    // turn.
    parent->release();
    EXPECT_EQ(released, (std::vector<int>{1, 3, 4, 2}));
}

} // namespace
