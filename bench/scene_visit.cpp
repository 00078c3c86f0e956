// Visiting a scene of 10,000 nodes, as one camera pass of a frame does: a
// flat scene (every node a child of the scene) and a tree three levels deep.
// The nodes record their draw calls instead of queuing render commands, so
// the numbers are the scene graph's own cost. Reports the time per node and
// the local and model-view matrices rebuilt per frame, which is 0 when
// nothing moved; the moving case shows what a frame costs when the whole tree
// has to be recomposed.
//
// Beside each case, the raw baseline: the same tree as plain structs (a
// matrix, a dirty flag, a z-order and a vector of children, sorted once),
// visited by a loop that composes what is dirty and calls a virtual draw.

#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kFlatNodes = 10000;
// Three levels under the scene: 10 + 10 * 10 + 100 * 99 = 10,010 nodes.
constexpr int kTreeFanOut[3] = {10, 10, 99};

// Stands for a recording renderer: counts its draw calls.
class RecordingNode : public engine::Node {
public:
    void draw(engine::Renderer* /*renderer*/, const engine::Mat4& /*transform*/, std::uint32_t /*flags*/) override {
        ++drawCalls;
    }

    static inline std::int64_t drawCalls = 0;
};

RecordingNode* makeNode(int index) {
    auto* node = new RecordingNode();
    node->autorelease();
    node->setPosition(static_cast<float>(index % 100), static_cast<float>(index / 100));
    node->setContentSize(engine::Size(8.0f, 8.0f));
    node->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    return node;
}

int addLevel(engine::Node* parent, int level) {
    if (level == 3) {
        return 0;
    }
    int count = 0;
    for (int i = 0; i < kTreeFanOut[level]; ++i) {
        RecordingNode* node = makeNode(i);
        node->setLocalZOrder(i % 3 - 1);
        parent->addChild(node);
        count += 1 + addLevel(node, level + 1);
    }
    return count;
}

engine::Scene* buildScene(bool tree, int* nodeCount) {
    auto* scene = engine::Scene::create();
    scene->retain();
    if (tree) {
        *nodeCount = addLevel(scene, 0);
    } else {
        for (int i = 0; i < kFlatNodes; ++i) {
            scene->addChild(makeNode(i));
        }
        *nodeCount = kFlatNodes;
    }
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    scene->onEnter();
    return scene;
}

// One camera pass: the default camera visiting, the scene visited.
void visitPass(engine::Scene* scene, engine::Renderer* renderer) {
    engine::Camera::setVisitingCamera(scene->getDefaultCamera());
    scene->visit(renderer, engine::Mat4::IDENTITY, 0);
    engine::Camera::setVisitingCamera(nullptr);
}

void visitScene(benchmark::State& state, bool tree, bool moving) {
    engine::Director* director = engine::Director::getInstance();
    int nodeCount = 0;
    engine::Scene* scene = buildScene(tree, &nodeCount);
    visitPass(scene, director->getRenderer()); // sorts and composes once
    const std::uint64_t rebuildsBefore = engine::Node::getMatrixRebuildCount();
    float offset = 0.0f;
    for (auto _ : state) {
        if (moving) {
            // Moving the scene itself recomposes every node below it.
            offset = offset == 0.0f ? 1.0f : 0.0f;
            scene->setPositionX(offset);
        }
        visitPass(scene, director->getRenderer());
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["nodes"] = nodeCount;
    state.counters["time_per_node"] =
        benchmark::Counter(nodeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["matrix_rebuilds_per_frame"] =
        static_cast<double>(engine::Node::getMatrixRebuildCount() - rebuildsBefore) / frames;
    scene->onExit();
    scene->release();
}

// --- The raw baseline: a plain struct tree -----------------------------------

struct PlainNode {
    virtual ~PlainNode() = default;
    virtual void draw(const engine::Mat4& /*transform*/) { ++drawCalls; }

    void visit(const engine::Mat4& parentTransform, bool parentDirty) {
        if (!visible) {
            return;
        }
        const bool dirty = parentDirty || transformDirty;
        if (dirty) {
            engine::Mat4::multiply(parentTransform, local, &modelView);
            ++matrixRebuilds;
        }
        transformDirty = false;
        std::size_t i = 0;
        for (; i < children.size() && children[i]->zOrder < 0; ++i) {
            children[i]->visit(modelView, dirty);
        }
        draw(modelView);
        for (; i < children.size(); ++i) {
            children[i]->visit(modelView, dirty);
        }
    }

    engine::Mat4 local;
    engine::Mat4 modelView;
    bool transformDirty = true;
    bool visible = true;
    int zOrder = 0;
    std::vector<PlainNode*> children;

    static inline std::int64_t drawCalls = 0;
    static inline std::uint64_t matrixRebuilds = 0;
};

// Owns the nodes; the root stands for the scene.
struct PlainTree {
    PlainNode* add(PlainNode* parent, int index, int zOrder) {
        nodes.push_back(std::make_unique<PlainNode>());
        PlainNode* node = nodes.back().get();
        node->local.m[12] = static_cast<float>(index % 100);
        node->local.m[13] = static_cast<float>(index / 100);
        node->zOrder = zOrder;
        parent->children.push_back(node);
        return node;
    }

    int addLevel(PlainNode* parent, int level) {
        if (level == 3) {
            return 0;
        }
        int count = 0;
        for (int i = 0; i < kTreeFanOut[level]; ++i) {
            PlainNode* node = add(parent, i, i % 3 - 1);
            count += 1 + addLevel(node, level + 1);
        }
        std::stable_sort(parent->children.begin(), parent->children.end(),
                         [](const PlainNode* a, const PlainNode* b) { return a->zOrder < b->zOrder; });
        return count;
    }

    PlainNode root;
    std::vector<std::unique_ptr<PlainNode>> nodes;
};

void visitPlainTree(benchmark::State& state, bool tree, bool moving) {
    PlainTree plain;
    int nodeCount = 0;
    if (tree) {
        nodeCount = plain.addLevel(&plain.root, 0);
    } else {
        for (int i = 0; i < kFlatNodes; ++i) {
            plain.add(&plain.root, i, 0);
        }
        nodeCount = kFlatNodes;
    }
    plain.root.visit(engine::Mat4::IDENTITY, false);
    const std::uint64_t rebuildsBefore = PlainNode::matrixRebuilds;
    float offset = 0.0f;
    for (auto _ : state) {
        if (moving) {
            offset = offset == 0.0f ? 1.0f : 0.0f;
            plain.root.local.m[12] = offset;
            plain.root.transformDirty = true;
        }
        plain.root.visit(engine::Mat4::IDENTITY, false);
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["nodes"] = nodeCount;
    state.counters["time_per_node"] =
        benchmark::Counter(nodeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["matrix_rebuilds_per_frame"] =
        static_cast<double>(PlainNode::matrixRebuilds - rebuildsBefore) / frames;
}

void BM_VisitFlatStatic(benchmark::State& state) {
    visitScene(state, false, false);
}

void BM_VisitTreeStatic(benchmark::State& state) {
    visitScene(state, true, false);
}

void BM_VisitTreeMoving(benchmark::State& state) {
    visitScene(state, true, true);
}

void BM_RawFlatStatic(benchmark::State& state) {
    visitPlainTree(state, false, false);
}

void BM_RawTreeStatic(benchmark::State& state) {
    visitPlainTree(state, true, false);
}

void BM_RawTreeMoving(benchmark::State& state) {
    visitPlainTree(state, true, true);
}

BENCHMARK(BM_VisitFlatStatic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawFlatStatic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisitTreeStatic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawTreeStatic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisitTreeMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawTreeMoving)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
