// What a frame of the world view costs the player on a crowded map: N
// passive objects and N / 20 actives, the camera standing still, panning
// (the passive list rebuilt from the kept quadtree hits) and travelling (a
// new focus cell every frame: the quadtree asked again), and the actives
// re-filtered. Figures are per object of the world.
//
// Beside each path, a raw program does the same work on plain arrays: the
// same spheres and ground rectangles in one flat array, filed in a quadtree
// of the same geometry and a grid of the same cells, the same rectangle
// queries, the same plane tests and distance rules, and the same lists
// ordered by distance (a stable sort of key and index). What the raw side
// does not do is chase a pointer into an entity for each object.
// RawSphereLoop is the bare plane test over every sphere: no index, no
// distance rules, no lists.

#include "classes/entities/object.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/world/world.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t kViewWidth = 1600;
constexpr std::int32_t kViewHeight = 900;
constexpr float kVisionRange = 12000.0f;
constexpr float kEyeHeight = 3000.0f;
constexpr float kLookAhead = 8000.0f;
// The travelling camera moves more than a passability cell (200) a frame.
constexpr float kTravelStep = 250.0f;
constexpr float kPanStep = 0.002f; // radians a frame
constexpr float kStillAngle = 0.3f;
// One active for this many passive objects, as on the game's maps.
constexpr int kPassivesPerActive = 20;

// The same rules as the world's passive collection, for the raw side.
constexpr float kPassiveRectFactor = 1.1f;
constexpr float kActiveRangeWeight = 0.5f;
constexpr float kActiveRectCap = 0.9f;
constexpr float kLargePassiveRadius = 500.0f;
constexpr float kSmallPassiveRadius = 250.0f;
constexpr float kNearPassiveRatio = 50.0f;
constexpr float kHalfBaseFactor = 0.5f;

world_fixtures::CrowdSpec SpecFor(const benchmark::State& state) {
    world_fixtures::CrowdSpec spec;
    spec.passives = static_cast<int>(state.range(0));
    spec.actives = std::max(1, spec.passives / kPassivesPerActive);
    return spec;
}

void SetViewState() {
    RenderLayerState& layer = GetRenderLayerState();
    layer.viewportWidth = kViewWidth;
    layer.viewportHeight = kViewHeight;
    GetRenderClientState().visionRange = kVisionRange;
    GetRenderClientState().graphicsQuality = 2;
}

class CrowdObject : public Object {
public:
    explicit CrowdObject(std::uint32_t type) : type_(type) {}
    std::uint32_t GetType() const override { return type_; }
    void Place(float x, float y, float z) { position_ = engine::Vec3(x, y, z); }
    void SetRect(const GroundRect& rect) { groundRect_ = rect; }

private:
    std::uint32_t type_;
};

class CrowdPrototype : public ObjectPrototype {
public:
    CrowdPrototype(std::int32_t id, std::uint32_t flags) {
        SetId(id);
        SetFlags(flags);
    }
};

GroundRect RectOf(const world_fixtures::CrowdObject& placed) {
    const float half = placed.size * 0.5f;
    return {static_cast<std::int32_t>(placed.x - half), static_cast<std::int32_t>(placed.y - half),
            static_cast<std::int32_t>(placed.x + half), static_cast<std::int32_t>(placed.y + half)};
}

// The crowded world of the fixtures, its objects owned here.
struct CrowdedWorld {
    explicit CrowdedWorld(const world_fixtures::CrowdSpec& spec) : world(1, actives) {
        SetViewState();
        const world_fixtures::Crowd crowd = world_fixtures::MakeCrowd(spec);
        for (const world_fixtures::CrowdObject& placed : crowd.passives) {
            CrowdObject& object = Add(passivePrototype, class_code::kObject, placed);
            object.SetRect(RectOf(placed));
            world.quadTree.Add(object);
        }
        for (const world_fixtures::CrowdObject& placed : crowd.actives) {
            world.activeGrid.Add(Add(activePrototype, class_code::kPerson, placed));
        }
    }
    ~CrowdedWorld() { GetRenderClientState() = RenderClientState{}; }

    CrowdObject& Add(CrowdPrototype& prototype, std::uint32_t type, const world_fixtures::CrowdObject& placed) {
        objects.push_back(std::make_unique<CrowdObject>(type));
        CrowdObject& object = *objects.back();
        object.SetPrototype(&prototype);
        object.Place(placed.x, placed.y, placed.z);
        object.SetRadius(placed.size);
        return object;
    }

    std::vector<std::unique_ptr<CrowdObject>> objects;
    CrowdPrototype passivePrototype{1, 0};
    CrowdPrototype activePrototype{2, prototype_flag::kGlobal};
    EntityStorage actives;
    World world;
};

// The camera above `focus`, looking at a point `kLookAhead` away at `angle`.
GameCamera CameraOver(const engine::Vec3& focus, float angle) {
    GameCamera camera;
    camera.eye = engine::Vec3(focus.x, focus.y, kEyeHeight);
    camera.LookAt({focus.x + std::cos(angle) * kLookAhead, focus.y + std::sin(angle) * kLookAhead, 0.0f});
    return camera;
}

void FollowFocus(const engine::Vec3& focus) {
    RenderClientState& client = GetRenderClientState();
    client.freeCameraOn = true;
    client.freeCameraPosition = {focus.x, focus.y, focus.z};
}

// Moves the focus one step east across the crowd, back to the west edge
// past the east one.
void StepEast(engine::Vec3& focus) {
    focus.x = focus.x > 20000.0f ? -20000.0f : focus.x + kTravelStep;
}

void TravelOneStep(World& world, engine::Vec3& focus) {
    StepEast(focus);
    FollowFocus(focus);
    world.UpdateView(CameraOver(focus, 0.0f));
}

void CountObjects(benchmark::State& state, const world_fixtures::CrowdSpec& spec) {
    state.SetItemsProcessed(state.iterations() * (spec.passives + spec.actives));
}

void Report(benchmark::State& state, const World& world) {
    state.counters["visible_passives"] = static_cast<double>(world.visiblePassives.size());
    state.counters["quadtree_hits"] = static_cast<double>(world.quadTreeHits.size());
    state.counters["visible_actives"] = static_cast<double>(world.visibleActives.size());
}

void UpdateViewStill(benchmark::State& state) {
    const world_fixtures::CrowdSpec spec = SpecFor(state);
    CrowdedWorld crowd(spec);
    const engine::Vec3 focus(0.0f, 0.0f, 0.0f);
    FollowFocus(focus);
    const GameCamera camera = CameraOver(focus, kStillAngle);
    for (auto _ : state) {
        crowd.world.UpdateView(camera);
        benchmark::ClobberMemory();
    }
    CountObjects(state, spec);
    Report(state, crowd.world);
}

void UpdateViewPanning(benchmark::State& state) {
    const world_fixtures::CrowdSpec spec = SpecFor(state);
    CrowdedWorld crowd(spec);
    const engine::Vec3 focus(0.0f, 0.0f, 0.0f);
    FollowFocus(focus);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += kPanStep;
        crowd.world.UpdateView(CameraOver(focus, angle));
        benchmark::ClobberMemory();
    }
    CountObjects(state, spec);
    Report(state, crowd.world);
}

void UpdateViewCrossingCells(benchmark::State& state) {
    const world_fixtures::CrowdSpec spec = SpecFor(state);
    CrowdedWorld crowd(spec);
    engine::Vec3 focus(-20000.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        TravelOneStep(crowd.world, focus);
        benchmark::ClobberMemory();
    }
    CountObjects(state, spec);
    Report(state, crowd.world);
}

// Both lists each frame: a travelling view with the actives re-filtered and
// their candidates asked of the grid again.
void CollectPassivesAndActives(benchmark::State& state) {
    const world_fixtures::CrowdSpec spec = SpecFor(state);
    CrowdedWorld crowd(spec);
    engine::Vec3 focus(-20000.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        TravelOneStep(crowd.world, focus);
        bool rebuilt = false;
        crowd.world.CollectAndDrawActives(rebuilt, false, focus.x, focus.y, 0.0f);
        benchmark::DoNotOptimize(rebuilt);
    }
    CountObjects(state, spec);
    Report(state, crowd.world);
}

// ---- the raw side

struct RawSphere {
    float x, y, z, r;
};

// One object as a flat record: the sphere the view tests (centre and
// radius), the ground rectangle the quadtree files it by, its class and
// flags for the same class and flag rules.
struct RawObject {
    RawSphere sphere;
    GroundRect rect;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
};

bool StrictlyOverlaps(const GroundRect& a, const GroundRect& b) {
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

bool Contains(const GroundRect& outer, const GroundRect& inner) {
    return !(inner.minX < outer.minX || outer.maxX < inner.maxX || inner.minY < outer.minY || outer.maxY < inner.maxY);
}

// A quadtree of the world's geometry over indices into the record array:
// the same nodes, the same filing (the deepest node that contains the
// rectangle) and the same post-order query.
class RawQuadTree {
public:
    RawQuadTree() { Build(QuadTree::kWorldDepth, {-kHalf, -kHalf, kHalf, kHalf}); }

    void Add(const GroundRect& rect, std::uint32_t index) {
        std::size_t node = 0;
        for (bool deeper = true; deeper;) {
            deeper = false;
            for (std::size_t child : nodes_[node].children) {
                if (child != kNone && Contains(nodes_[child].bounds, rect)) {
                    node = child;
                    deeper = true;
                    break;
                }
            }
        }
        nodes_[node].items.push_back(index);
    }

    void Query(std::size_t node, const GroundRect& rect, const std::vector<RawObject>& objects,
               std::vector<std::uint32_t>& out) const {
        const Node& n = nodes_[node];
        for (std::size_t child : n.children) {
            if (child != kNone && StrictlyOverlaps(nodes_[child].bounds, rect)) {
                Query(child, rect, objects, out);
            }
        }
        for (std::uint32_t index : n.items) {
            if (StrictlyOverlaps(objects[index].rect, rect)) {
                out.push_back(index);
            }
        }
    }

private:
    static constexpr std::int32_t kHalf = QuadTree::kWorldHalfExtent;
    static constexpr std::size_t kNone = ~std::size_t{0};
    struct Node {
        GroundRect bounds;
        std::array<std::size_t, 4> children{kNone, kNone, kNone, kNone};
        std::vector<std::uint32_t> items;
    };

    std::size_t Build(int depth, const GroundRect& b) {
        const std::size_t index = nodes_.size();
        nodes_.push_back({b, {kNone, kNone, kNone, kNone}, {}});
        if (depth == 0) {
            return index;
        }
        const std::int32_t h = (b.maxX - b.minX) / 2;
        const GroundRect quarters[] = {{b.minX, b.minY + h, b.minX + h, b.maxY},
                                       {b.minX + h, b.minY + h, b.maxX, b.maxY},
                                       {b.minX + h, b.minY, b.maxX, b.minY + h},
                                       {b.minX, b.minY, b.minX + h, b.minY + h}};
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t child = Build(depth - 1, quarters[i]);
            nodes_[index].children[i] = child;
        }
        return index;
    }

    std::vector<Node> nodes_;
};

// The actives filed on cells of the passability grid's geometry, each cell's
// indices contiguous (a start offset per cell).
class RawGrid {
public:
    RawGrid(const PassabilityGrid& grid, const std::vector<RawObject>& objects, std::size_t first)
        : originX_(grid.originX), originY_(grid.originY), cellSize_(static_cast<std::int32_t>(grid.cellSize)),
          columns_(grid.columns), rows_(grid.rows),
          starts_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) + 1, 0) {
        std::vector<std::pair<std::size_t, std::uint32_t>> filed;
        for (std::size_t i = first; i < objects.size(); ++i) {
            filed.emplace_back(CellOf(objects[i].sphere.x, objects[i].sphere.y), static_cast<std::uint32_t>(i));
        }
        std::stable_sort(filed.begin(), filed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [cell, index] : filed) {
            ++starts_[cell + 1];
            items_.push_back(index);
        }
        for (std::size_t i = 1; i < starts_.size(); ++i) {
            starts_[i] += starts_[i - 1];
        }
    }

    // Every index of the cells the rectangle covers, row by row.
    void Query(float x0, float y0, float x1, float y1, std::vector<std::uint32_t>& out) const {
        const std::int32_t c0 = ColumnOf(std::min(x0, x1));
        const std::int32_t c1 = ColumnOf(std::max(x0, x1));
        const std::int32_t r0 = RowOf(std::min(y0, y1));
        const std::int32_t r1 = RowOf(std::max(y0, y1));
        for (std::int32_t row = r0; row <= r1; ++row) {
            const std::size_t rowStart = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
            const std::uint32_t begin = starts_[rowStart + static_cast<std::size_t>(c0)];
            const std::uint32_t end = starts_[rowStart + static_cast<std::size_t>(c1) + 1];
            out.insert(out.end(), items_.begin() + begin, items_.begin() + end);
        }
    }

private:
    std::int32_t Clamped(float value, std::int32_t origin, std::int32_t count) const {
        const auto cell =
            static_cast<std::int32_t>(std::floor((value - static_cast<float>(origin)) / static_cast<float>(cellSize_)));
        return std::clamp(cell, 0, count - 1);
    }
    std::int32_t ColumnOf(float x) const { return Clamped(x, originX_, columns_); }
    std::int32_t RowOf(float y) const { return Clamped(y, originY_, rows_); }
    std::size_t CellOf(float x, float y) const {
        return static_cast<std::size_t>(RowOf(y)) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(ColumnOf(x));
    }

    std::int32_t originX_;
    std::int32_t originY_;
    std::int32_t cellSize_;
    std::int32_t columns_;
    std::int32_t rows_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> items_;
};

using KeyedList = std::vector<std::pair<std::int32_t, std::uint32_t>>;

void SortByKey(KeyedList& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::int32_t KeyOf(float distance) {
    return static_cast<std::int32_t>(std::min(distance, 2147483520.0f));
}

// The distance along the ground as the world measures it.
float DistanceXY(float x0, float y0, float x1, float y1) {
    const float dx = x0 - x1;
    const float dy = y0 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

bool SphereVisible(const ViewVolume& v, const RawSphere& s) {
    static constexpr int kOrder[] = {ViewVolume::kLeft, ViewVolume::kRight, ViewVolume::kNear, ViewVolume::kBottom,
                                     ViewVolume::kTop};
    for (int plane : kOrder) {
        const engine::Vec3& n = v.planeN[static_cast<std::size_t>(plane)];
        if (n.x * s.x + n.y * s.y + n.z * s.z + v.planeD[static_cast<std::size_t>(plane)] < -s.r) {
            return false;
        }
    }
    return true;
}

// The crowd as flat records (passives first, then actives), the quadtree,
// the grid, and the lists a frame fills.
struct RawCrowd {
    explicit RawCrowd(const world_fixtures::CrowdSpec& spec) : reference(spec) {
        const world_fixtures::Crowd crowd = world_fixtures::MakeCrowd(spec);
        for (const world_fixtures::CrowdObject& o : crowd.passives) {
            objects.push_back({{o.x, o.y, o.z, o.size * 0.5f}, RectOf(o), class_code::kObject, 0});
        }
        firstActive = objects.size();
        for (const world_fixtures::CrowdObject& o : crowd.actives) {
            objects.push_back({{o.x, o.y, o.z, o.size}, {}, class_code::kPerson, 0});
        }
        for (std::size_t i = 0; i < firstActive; ++i) {
            tree.Add(objects[i].rect, static_cast<std::uint32_t>(i));
        }
        grid = std::make_unique<RawGrid>(reference.world.passability, objects, firstActive);
        base = reference.world.GetViewBaseDistance();
        farLimit = reference.world.GetViewDistances().farDistance;
    }

    // The frame's frustum, as the view builds it.
    void BuildFrustum(const GameCamera& camera, const engine::Vec3& focus) {
        eye = camera.eye;
        const float farDistance = ComputeFarDistance(camera, focus, base, kViewWidth, kViewHeight);
        view.BuildFrustum(camera, farDistance, r_NearPlane(),
                          static_cast<float>(kViewWidth) / static_cast<float>(kViewHeight));
    }

    void QueryPassives(const engine::Vec3& focus) {
        const float half = base * kPassiveRectFactor;
        const GroundRect rect{static_cast<std::int32_t>(focus.x - half), static_cast<std::int32_t>(focus.y - half),
                              static_cast<std::int32_t>(focus.x + half), static_cast<std::int32_t>(focus.y + half)};
        hits.clear();
        tree.Query(0, rect, objects, hits);
    }

    bool KeepPassive(const RawObject& o, const engine::Vec3& focus) {
        const RawSphere& s = o.sphere;
        if (!SphereVisible(view.volume, s)) {
            return false;
        }
        if (o.type == 0x21300000u) {
            ticked.push_back(static_cast<std::uint32_t>(&o - objects.data()));
            return true;
        }
        if ((o.flags & entity_flag::kRotating) != 0) {
            ticked.push_back(static_cast<std::uint32_t>(&o - objects.data()));
        }
        if (s.r >= kLargePassiveRadius) {
            return true;
        }
        const float d = DistanceXY(s.x, s.y, focus.x, focus.y);
        if (d > farLimit) {
            return false;
        }
        return !(d > base * kHalfBaseFactor && s.r < kSmallPassiveRadius);
    }

    void CollectPassives(const engine::Vec3& focus) {
        visiblePassives.clear();
        nearPassives.clear();
        ticked.clear();
        for (std::uint32_t index : hits) {
            const RawObject& o = objects[index];
            if (!KeepPassive(o, focus)) {
                continue;
            }
            const float distance = DistanceXY(o.sphere.x, o.sphere.y, eye.x, eye.y);
            const std::int32_t key = KeyOf(distance);
            visiblePassives.emplace_back(key, index);
            if (o.sphere.r * o.sphere.r / distance > kNearPassiveRatio) {
                nearPassives.emplace_back(key, index);
            }
        }
        SortByKey(visiblePassives);
        SortByKey(nearPassives);
    }

    void CollectActives(const engine::Vec3& focus) {
        float half = kVisionRange * kActiveRangeWeight * (1.0f + GetRenderClientState().renderRangeActive);
        if (half > base * kPassiveRectFactor) {
            half = base * kPassiveRectFactor * kActiveRectCap;
        }
        candidates.clear();
        grid->Query(std::trunc(focus.x - half), std::trunc(focus.y - half), std::trunc(focus.x + half),
                    std::trunc(focus.y + half), candidates);
        visibleActives.clear();
        for (std::uint32_t index : candidates) {
            const RawObject& o = objects[index];
            if (!SphereVisible(view.volume, o.sphere) || (o.flags & prototype_flag::kNeverDead) != 0) {
                continue;
            }
            const float dx = eye.x - o.sphere.x;
            const float dy = eye.y - o.sphere.y;
            const float dz = eye.z - o.sphere.z;
            visibleActives.emplace_back(KeyOf(std::sqrt(dx * dx + dy * dy + dz * dz)), index);
        }
        SortByKey(visibleActives);
    }

    void Report(benchmark::State& state) const {
        state.counters["visible_passives"] = static_cast<double>(visiblePassives.size());
        state.counters["quadtree_hits"] = static_cast<double>(hits.size());
        state.counters["visible_actives"] = static_cast<double>(visibleActives.size());
    }

    // The project's world of the same crowd, for the view's distances and
    // the grid's geometry only.
    CrowdedWorld reference;
    std::vector<RawObject> objects;
    std::size_t firstActive = 0;
    RawQuadTree tree;
    std::unique_ptr<RawGrid> grid;
    float base = 0.0f;
    float farLimit = 0.0f;
    WorldView view;
    engine::Vec3 eye;
    std::vector<std::uint32_t> hits;
    std::vector<std::uint32_t> ticked;
    std::vector<std::uint32_t> candidates;
    KeyedList visiblePassives;
    KeyedList nearPassives;
    KeyedList visibleActives;
};

// The kept hits re-tested and re-sorted for a turning camera.
void RawPanning(benchmark::State& state) {
    const world_fixtures::CrowdSpec spec = SpecFor(state);
    RawCrowd crowd(spec);
    const engine::Vec3 focus(0.0f, 0.0f, 0.0f);
    crowd.QueryPassives(focus);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += kPanStep;
        crowd.BuildFrustum(CameraOver(focus, angle), focus);
        crowd.CollectPassives(focus);
        benchmark::ClobberMemory();
    }
    CountObjects(state, spec);
    crowd.Report(state);
}

// The quadtree asked again every frame, then the same tests and sort.
void RawCrossingCells(benchmark::State& state) {
    const world_fixtures::CrowdSpec spec = SpecFor(state);
    RawCrowd crowd(spec);
    engine::Vec3 focus(-20000.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        StepEast(focus);
        crowd.BuildFrustum(CameraOver(focus, 0.0f), focus);
        crowd.QueryPassives(focus);
        crowd.CollectPassives(focus);
        benchmark::ClobberMemory();
    }
    CountObjects(state, spec);
    crowd.Report(state);
}

void RawPassivesAndActives(benchmark::State& state) {
    const world_fixtures::CrowdSpec spec = SpecFor(state);
    RawCrowd crowd(spec);
    engine::Vec3 focus(-20000.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        StepEast(focus);
        crowd.BuildFrustum(CameraOver(focus, 0.0f), focus);
        crowd.QueryPassives(focus);
        crowd.CollectPassives(focus);
        crowd.CollectActives(focus);
        benchmark::ClobberMemory();
    }
    CountObjects(state, spec);
    crowd.Report(state);
}

// The bare plane test: the same spheres in a plain vector, the same five
// planes of one frustum, counted.
void RawSphereLoop(benchmark::State& state) {
    const world_fixtures::CrowdSpec spec = SpecFor(state);
    const world_fixtures::Crowd crowd = world_fixtures::MakeCrowd(spec);
    std::vector<RawSphere> spheres;
    for (const world_fixtures::CrowdObject& o : crowd.passives) {
        spheres.push_back({o.x, o.y, o.z, o.size * 0.5f});
    }
    for (const world_fixtures::CrowdObject& o : crowd.actives) {
        spheres.push_back({o.x, o.y, o.z, o.size});
    }
    WorldView view;
    view.BuildFrustum(CameraOver({0.0f, 0.0f, 0.0f}, kStillAngle), 40000.0f, 10.0f,
                      static_cast<float>(kViewWidth) / static_cast<float>(kViewHeight));
    std::int64_t visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const RawSphere& s : spheres) {
            visible += SphereVisible(view.volume, s) ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    CountObjects(state, spec);
    state.counters["visible"] = static_cast<double>(visible);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->RangeMultiplier(10)->Range(100, 10000);
}

BENCHMARK(UpdateViewStill)->Apply(Sizes);
BENCHMARK(UpdateViewPanning)->Apply(Sizes);
BENCHMARK(RawPanning)->Apply(Sizes);
BENCHMARK(UpdateViewCrossingCells)->Apply(Sizes);
BENCHMARK(RawCrossingCells)->Apply(Sizes);
BENCHMARK(CollectPassivesAndActives)->Apply(Sizes);
BENCHMARK(RawPassivesAndActives)->Apply(Sizes);
BENCHMARK(RawSphereLoop)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
