// What a visit hands to drawing: the transform after changes made between
// clean frames, and the director's model-view top that drawing may read
// instead of its argument, however that drawing uses the stack.
#include "engine/frame/director.h"
#include "engine/scene/node.h"
#include "tests/engine/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace engine;
using scene_testing::DrawRecord;
using scene_testing::RecordingNode;
using scene_testing::SceneGraphTest;

constexpr Director::MatrixStackType kModelView = Director::MatrixStackType::MODELVIEW;

Mat4 translation(float x, float y) {
    Mat4 matrix;
    matrix.m[12] = x;
    matrix.m[13] = y;
    return matrix;
}

// A node whose drawing runs a probe, which reads or changes the stack.
class ProbeNode : public Node {
public:
    static ProbeNode* create(std::function<void(ProbeNode*)> probe) {
        auto* node = new ProbeNode(std::move(probe));
        node->autorelease();
        return node;
    }

    void draw(Renderer* /*renderer*/, const Mat4& /*transform*/, std::uint32_t /*flags*/) override { probe_(this); }

private:
    explicit ProbeNode(std::function<void(ProbeNode*)> probe) : probe_(std::move(probe)) {}

    std::function<void(ProbeNode*)> probe_;
};

class NodeModelViewTest : public SceneGraphTest {
protected:
    void visit(Node* root) {
        journal.clear();
        root->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    }

    const Mat4& top() const { return director->getMatrix(kModelView); }

    std::vector<DrawRecord> journal;
};

// A change after frames in which nothing moved must still reach drawing: the
// clean-node path skips the composition only while nothing is dirty.
TEST_F(NodeModelViewTest, ChangeAfterCleanFramesDrawsAtTheNewPlace) {
    struct Case {
        const char* change;
        std::function<void(Node* parent, Node* child)> apply;
        float x;
        float y;
    };
    const Case cases[] = {
        {"the child moves", [](Node*, Node* child) { child->setPosition(4.0f, 6.0f); }, 14.0f, 26.0f},
        {"the parent moves", [](Node* parent, Node*) { parent->setPosition(30.0f, 40.0f); }, 31.0f, 42.0f},
        {"the child scales", [](Node*, Node* child) { child->setScale(3.0f); }, 11.0f, 22.0f},
        // Anchor (0.5, 0.5) of a 4 x 8 content takes (2, 4) off the position.
        {"the child's content size changes",
         [](Node*, Node* child) {
             child->setAnchorPoint(Vec2(0.5f, 0.5f));
             child->setContentSize(Size(4.0f, 8.0f));
         },
         9.0f, 18.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        RecordingNode* parent = RecordingNode::create("parent", &journal);
        parent->setPosition(10.0f, 20.0f);
        RecordingNode* child = RecordingNode::create("child", &journal);
        child->setPosition(1.0f, 2.0f);
        parent->addChild(child);
        visit(parent);
        visit(parent);
        c.apply(parent, child);
        visit(parent);
        ASSERT_EQ(journal.size(), 2u);
        EXPECT_FLOAT_EQ(journal[1].transform.m[12], c.x);
        EXPECT_FLOAT_EQ(journal[1].transform.m[13], c.y);
        EXPECT_NE(journal[1].flags & Node::FLAGS_TRANSFORM_DIRTY, 0u);
        // And the frame after it is clean again, at the same place.
        visit(parent);
        EXPECT_FLOAT_EQ(journal[1].transform.m[12], c.x);
        EXPECT_EQ(journal[1].flags, 0u);
    }
}

// Drawing that reads the stack sees its own node's transform, whatever it
// does with the stack, and leaves the stack as the visit found it.
TEST_F(NodeModelViewTest, DrawingReadsItsOwnTransformFromTheStack) {
    struct Case {
        const char* drawing;
        std::function<void(ProbeNode*, std::vector<float>*)> probe;
        std::vector<float> seenX;
    };
    const Case cases[] = {
        {"reads the top", [this](ProbeNode*, std::vector<float>* seen) { seen->push_back(top().m[12]); }, {5.0f}},
        {"pushes, loads and pops",
         [this](ProbeNode*, std::vector<float>* seen) {
             director->pushMatrix(kModelView);
             seen->push_back(top().m[12]);
             director->loadMatrix(kModelView, translation(99.0f, 0.0f));
             seen->push_back(top().m[12]);
             director->popMatrix(kModelView);
             seen->push_back(top().m[12]);
         },
         {5.0f, 99.0f, 5.0f}},
        {"loads the identity on the top it was given",
         [this](ProbeNode*, std::vector<float>* seen) {
             director->loadIdentityMatrix();
             seen->push_back(top().m[12]);
         },
         {0.0f}},
        // As dialogs draw their labels: a detached node visited from the top.
        {"visits another node from the top",
         [this](ProbeNode* self, std::vector<float>* seen) {
             RecordingNode* nested = RecordingNode::create("nested", &journal);
             nested->setPosition(2.0f, 0.0f);
             nested->visit(director->getRenderer(), top(), Node::FLAGS_TRANSFORM_DIRTY);
             seen->push_back(journal.back().transform.m[12]);
             seen->push_back(top().m[12]);
             seen->push_back(self->getModelViewTransform().m[12]);
         },
         {7.0f, 5.0f, 5.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        std::vector<float> seen;
        RecordingNode* root = RecordingNode::create("root", &journal);
        root->setPosition(3.0f, 0.0f);
        Node* holder = Node::create();
        holder->setPosition(2.0f, 0.0f);
        root->addChild(holder);
        holder->addChild(ProbeNode::create([&](ProbeNode* self) { c.probe(self, &seen); }));
        // A sibling drawn after the probe reads the stack too.
        holder->addChild(ProbeNode::create([&](ProbeNode*) { seen.push_back(top().m[12] + 1000.0f); }));
        director->loadMatrix(kModelView, translation(-1.0f, 0.0f));
        visit(root);
        std::vector<float> expected = c.seenX;
        expected.push_back(1005.0f);
        EXPECT_EQ(seen, expected);
        // The stack is as the visit found it: its top, and one pop away
        // from the frame's base.
        EXPECT_EQ(top().m[12], -1.0f);
        director->loadMatrix(kModelView, Mat4::IDENTITY);
        director->pushMatrix(kModelView);
        director->popMatrix(kModelView);
        EXPECT_EQ(top().m[12], 0.0f);
    }
}

// A node that runs a probe at the start of its own visit, before drawing.
class VisitProbeNode : public Node {
public:
    static VisitProbeNode* create(std::function<void()> probe) {
        auto* node = new VisitProbeNode(std::move(probe));
        node->autorelease();
        return node;
    }

    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override {
        probe_();
        Node::visit(renderer, parentTransform, parentFlags);
    }

private:
    explicit VisitProbeNode(std::function<void()> probe) : probe_(std::move(probe)) {}

    std::function<void()> probe_;
};

// A leaf drawn in the walk over its parent's children leaves the end of its
// scope to the walk: whatever runs next, outside any drawing, must find the
// top as the visit found it, and a leaf visited from outside a walk ends its
// scope itself.
TEST_F(NodeModelViewTest, ScopeOfALeafEndsBeforeAnythingElseReadsTheStack) {
    std::vector<float> seen;
    RecordingNode* root = RecordingNode::create("root", &journal);
    root->setPosition(3.0f, 0.0f);
    RecordingNode* leaf = RecordingNode::create("leaf", &journal);
    leaf->setPosition(2.0f, 0.0f);
    root->addChild(leaf);
    root->addChild(VisitProbeNode::create([&] { seen.push_back(top().m[12]); }));
    // Drawn last: the walk over the root's children ends with it.
    RecordingNode* last = RecordingNode::create("last", &journal);
    last->setPosition(4.0f, 0.0f);
    root->addChild(last);
    director->loadMatrix(kModelView, translation(-1.0f, 0.0f));
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        seen.clear();
        visit(root);
        EXPECT_EQ(seen, std::vector<float>{-1.0f});
        EXPECT_EQ(top().m[12], -1.0f);
    }
    // As dialogs visit their labels: from the top, outside any walk.
    last->visit(director->getRenderer(), top(), Node::FLAGS_TRANSFORM_DIRTY);
    EXPECT_FLOAT_EQ(journal.back().transform.m[12], 3.0f);
    EXPECT_EQ(top().m[12], -1.0f);
}

// A leaf whose drawing changes the stack and visits a node that changes it
// too, and whose child reads it: each drawing reads its own top, and the
// stack ends as it began.
TEST_F(NodeModelViewTest, NestedDrawingThatChangesTheStackLeavesItAsItFoundIt) {
    std::vector<float> seen;
    RecordingNode* root = RecordingNode::create("root", &journal);
    root->addChild(ProbeNode::create([&](ProbeNode* self) {
        director->pushMatrix(kModelView);
        director->loadMatrix(kModelView, translation(50.0f, 0.0f));
        ProbeNode* nested = ProbeNode::create([&](ProbeNode*) {
            seen.push_back(top().m[12]);
            director->pushMatrix(kModelView);
            director->loadIdentityMatrix();
            seen.push_back(top().m[12]);
        });
        nested->setPosition(7.0f, 0.0f);
        ProbeNode* nestedChild = ProbeNode::create([&](ProbeNode*) { seen.push_back(top().m[12]); });
        nestedChild->setPosition(1.0f, 0.0f);
        nested->addChild(nestedChild);
        nested->visit(director->getRenderer(), top(), Node::FLAGS_TRANSFORM_DIRTY);
        seen.push_back(top().m[12]);
        director->popMatrix(kModelView);
        seen.push_back(top().m[12]);
        seen.push_back(self->getModelViewTransform().m[12]);
    }));
    root->addChild(ProbeNode::create([&](ProbeNode*) { seen.push_back(top().m[12] + 1000.0f); }));
    root->setPosition(5.0f, 0.0f);
    director->loadMatrix(kModelView, translation(-1.0f, 0.0f));
    visit(root);
    EXPECT_EQ(seen, (std::vector<float>{57.0f, 0.0f, 58.0f, 50.0f, 5.0f, 5.0f, 1005.0f}));
    EXPECT_EQ(top().m[12], -1.0f);
}

// A moved leaf whose drawing adds a child visits that child in the same
// pass, outside its own scope.
TEST_F(NodeModelViewTest, ChildAddedByAMovedLeafsDrawingIsVisitedInTheSamePass) {
    std::vector<float> seen;
    RecordingNode* root = RecordingNode::create("root", &journal);
    ProbeNode* leaf = ProbeNode::create([&](ProbeNode* self) {
        if (self->getChildrenCount() == 0) {
            self->addChild(VisitProbeNode::create([&] { seen.push_back(top().m[12]); }));
        }
    });
    leaf->setPosition(6.0f, 0.0f);
    root->addChild(leaf);
    director->loadMatrix(kModelView, translation(-1.0f, 0.0f));
    visit(root);
    EXPECT_EQ(seen, std::vector<float>{-1.0f});
    EXPECT_EQ(top().m[12], -1.0f);
}

TEST_F(NodeModelViewTest, NodeWithAnEmptyCameraMaskIsDrawnWhenNoCameraVisits) {
    RecordingNode* root = RecordingNode::create("root", &journal);
    root->setCameraMask(0, false);
    visit(root);
    EXPECT_EQ(journal.size(), 1u);
}

} // namespace
