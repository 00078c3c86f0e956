// Visiting a scene of 100, 1,000 and 10,000 nodes, as one camera pass of a
// frame does: a flat scene (every node a child of the scene) and a tree three
// levels deep.
// The nodes record their draw calls instead of queuing render commands, so
// the numbers are the scene graph's own cost. Reports the time per node and
// the local and model-view matrices rebuilt per frame, which is 0 when
// nothing moved; the moving case shows what a frame costs when the whole tree
// has to be recomposed.
//
// Beside each case, the raw baseline: the same tree as plain structs (a
// matrix, a dirty flag, a camera mask, a z-order and a vector of children,
// sorted once), visited by a loop that composes what is dirty, tests the node
// against the visiting camera as every engine node is tested, and hands the
// node to the renderer through a virtual draw.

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

// The tree: three levels under the scene, at most this many children on
// each node of the top two, and the rest of the nodes spread evenly over the
// leaf level.
constexpr int kTreeDepth = 3;
constexpr int kUpperFanOut = 10;

// The fan-out of each level for a tree of nodeCount nodes: the top two take
// the largest fan-out that still leaves their leaf parents more children
// than that (4 + 16 + 80 nodes for 100, 9 + 81 + 910 for 1,000, 10 + 100 +
// 9,890 for 10,000).
struct TreeShape {
    explicit TreeShape(int nodeCount) {
        int upper = 1;
        while (upper < kUpperFanOut && (upper + 1) * (upper + 1) * (upper + 2) <= nodeCount) {
            ++upper;
        }
        const int parents = upper * upper;
        fanOut[0] = upper;
        fanOut[1] = upper;
        leaves = nodeCount - upper - parents;
        leafParents = parents;
    }

    // The children of the index-th node of its level.
    int childrenAt(int level, int index) const {
        if (level < kTreeDepth - 1) {
            return fanOut[level];
        }
        return leaves / leafParents + (index < leaves % leafParents ? 1 : 0);
    }

    int fanOut[kTreeDepth - 1] = {};
    int leaves = 0;
    int leafParents = 1;
};

// Stand for a recording renderer: they count their draw calls. A scene
// mixes kinds of nodes (sprites, labels), so drawing is a call through the
// node's table; two kinds here, taken in turn, keep it one on both sides.
struct DrawCount {
    static inline std::int64_t calls = 0;
};

class RecordingSprite : public engine::Node {
public:
    void draw(engine::Renderer* /*renderer*/, const engine::Mat4& /*transform*/, std::uint32_t /*flags*/) override {
        ++DrawCount::calls;
    }
};

class RecordingLabel : public engine::Node {
public:
    void draw(engine::Renderer* /*renderer*/, const engine::Mat4& /*transform*/, std::uint32_t /*flags*/) override {
        ++DrawCount::calls;
    }
};

engine::Node* makeNode(int index) {
    engine::Node* node = index % 2 == 0 ? static_cast<engine::Node*>(new RecordingSprite())
                                        : static_cast<engine::Node*>(new RecordingLabel());
    node->autorelease();
    node->setPosition(static_cast<float>(index % 100), static_cast<float>(index / 100));
    node->setContentSize(engine::Size(8.0f, 8.0f));
    node->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    return node;
}

// Adds the nodes of the level under parent, the index-th node of the level
// above; returns the nodes added.
int addLevel(const TreeShape& shape, engine::Node* parent, int level, int index, int* levelIndex) {
    if (level == kTreeDepth) {
        return 0;
    }
    int count = 0;
    const int children = shape.childrenAt(level, index);
    for (int i = 0; i < children; ++i) {
        engine::Node* node = makeNode(i);
        node->setLocalZOrder(i % 3 - 1);
        parent->addChild(node);
        count += 1 + addLevel(shape, node, level + 1, levelIndex[level]++, levelIndex);
    }
    return count;
}

engine::Scene* buildScene(bool tree, int size, int* nodeCount) {
    auto* scene = engine::Scene::create();
    scene->retain();
    if (tree) {
        int levelIndex[kTreeDepth] = {};
        *nodeCount = addLevel(TreeShape(size), scene, 0, 0, levelIndex);
    } else {
        for (int i = 0; i < size; ++i) {
            scene->addChild(makeNode(i));
        }
        *nodeCount = size;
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
    engine::Scene* scene = buildScene(tree, static_cast<int>(state.range(0)), &nodeCount);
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

// What the plain nodes hand their drawing to; it keeps nothing, as the
// engine's recording nodes queue nothing.
struct PlainRenderer {};

// The root stands for the scene, which draws nothing itself.
struct PlainNode {
    virtual ~PlainNode() = default;
    virtual void draw(PlainRenderer* /*renderer*/, const engine::Mat4& /*transform*/) {}

    // A node the visiting camera does not see keeps its transform and draws
    // nothing, but its children decide for themselves.
    void visit(PlainRenderer* renderer, const engine::Mat4& parentTransform, bool parentDirty) {
        if (!visible) {
            return;
        }
        const bool seen = (cameraMask & visitingCameraFlag) != 0;
        const bool dirty = parentDirty || transformDirty;
        if (dirty && seen) {
            engine::Mat4::multiply(parentTransform, local, &modelView);
            transformDirty = false;
            ++matrixRebuilds;
        }
        std::size_t i = 0;
        for (; i < children.size() && children[i]->zOrder < 0; ++i) {
            children[i]->visit(renderer, modelView, dirty);
        }
        if (seen) {
            draw(renderer, modelView);
        }
        for (; i < children.size(); ++i) {
            children[i]->visit(renderer, modelView, dirty);
        }
    }

    engine::Mat4 local;
    engine::Mat4 modelView;
    bool transformDirty = true;
    bool visible = true;
    std::uint16_t cameraMask = 1;
    int zOrder = 0;
    std::vector<PlainNode*> children;

    static inline std::uint64_t matrixRebuilds = 0;
    // The flag of the camera whose pass this is.
    static inline std::uint16_t visitingCameraFlag = 0;
};

struct PlainSprite : PlainNode {
    void draw(PlainRenderer* /*renderer*/, const engine::Mat4& /*transform*/) override { ++DrawCount::calls; }
};

struct PlainLabel : PlainNode {
    void draw(PlainRenderer* /*renderer*/, const engine::Mat4& /*transform*/) override { ++DrawCount::calls; }
};

// Owns the nodes, sprites and labels in turn as on the engine's side.
struct PlainTree {
    PlainNode* add(PlainNode* parent, int index, int zOrder) {
        if (index % 2 == 0) {
            nodes.push_back(std::make_unique<PlainSprite>());
        } else {
            nodes.push_back(std::make_unique<PlainLabel>());
        }
        PlainNode* node = nodes.back().get();
        node->local.m[12] = static_cast<float>(index % 100);
        node->local.m[13] = static_cast<float>(index / 100);
        node->zOrder = zOrder;
        parent->children.push_back(node);
        return node;
    }

    // As the engine's tree: the nodes of the level under parent, the
    // index-th node of the level above.
    int addLevel(const TreeShape& shape, PlainNode* parent, int level, int index, int* levelIndex) {
        if (level == kTreeDepth) {
            return 0;
        }
        int count = 0;
        const int children = shape.childrenAt(level, index);
        for (int i = 0; i < children; ++i) {
            PlainNode* node = add(parent, i, i % 3 - 1);
            count += 1 + addLevel(shape, node, level + 1, levelIndex[level]++, levelIndex);
        }
        std::stable_sort(parent->children.begin(), parent->children.end(),
                         [](const PlainNode* a, const PlainNode* b) { return a->zOrder < b->zOrder; });
        return count;
    }

    PlainNode root;
    std::vector<std::unique_ptr<PlainNode>> nodes;
};

// One camera pass over the plain tree.
void visitPlainPass(PlainTree* plain, PlainRenderer* renderer) {
    PlainNode::visitingCameraFlag = 1;
    plain->root.visit(renderer, engine::Mat4::IDENTITY, false);
    PlainNode::visitingCameraFlag = 0;
}

void visitPlainTree(benchmark::State& state, bool tree, bool moving) {
    PlainTree plain;
    PlainRenderer renderer;
    const int size = static_cast<int>(state.range(0));
    int nodeCount = 0;
    if (tree) {
        int levelIndex[kTreeDepth] = {};
        nodeCount = plain.addLevel(TreeShape(size), &plain.root, 0, 0, levelIndex);
    } else {
        for (int i = 0; i < size; ++i) {
            plain.add(&plain.root, i, 0);
        }
        nodeCount = size;
    }
    visitPlainPass(&plain, &renderer);
    const std::uint64_t rebuildsBefore = PlainNode::matrixRebuilds;
    float offset = 0.0f;
    for (auto _ : state) {
        if (moving) {
            offset = offset == 0.0f ? 1.0f : 0.0f;
            plain.root.local.m[12] = offset;
            plain.root.transformDirty = true;
        }
        visitPlainPass(&plain, &renderer);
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

// Node counts of the scene.
void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_VisitFlatStatic)->Apply(sizes);
BENCHMARK(BM_RawFlatStatic)->Apply(sizes);
BENCHMARK(BM_VisitTreeStatic)->Apply(sizes);
BENCHMARK(BM_RawTreeStatic)->Apply(sizes);
BENCHMARK(BM_VisitTreeMoving)->Apply(sizes);
BENCHMARK(BM_RawTreeMoving)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
