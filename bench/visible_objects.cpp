// What a frame of the world view costs the player on a crowded map: 10,000
// passive objects and 500 actives, the camera standing still, panning (the
// passive list rebuilt from the kept quadtree hits) and travelling (a new
// focus cell every frame: the quadtree asked again), and the actives
// re-filtered. Beside them, a raw loop runs the same five plane tests over
// a plain vector of the same spheres, with no index, lists or sorting.

#include "classes/entities/object.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/world/world.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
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

// The crowded world of the fixtures, its objects owned here.
struct CrowdedWorld {
    CrowdedWorld() : world(1, actives) {
        RenderLayerState& layer = GetRenderLayerState();
        layer.viewportWidth = kViewWidth;
        layer.viewportHeight = kViewHeight;
        GetRenderClientState().visionRange = kVisionRange;
        GetRenderClientState().graphicsQuality = 2;
        const world_fixtures::Crowd crowd = world_fixtures::MakeCrowd();
        for (const world_fixtures::CrowdObject& placed : crowd.passives) {
            CrowdObject& object = Add(passivePrototype, class_code::kObject, placed);
            const float half = placed.size * 0.5f;
            object.SetRect({static_cast<std::int32_t>(placed.x - half), static_cast<std::int32_t>(placed.y - half),
                            static_cast<std::int32_t>(placed.x + half), static_cast<std::int32_t>(placed.y + half)});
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
// past the east one, and updates the view that follows it.
void TravelOneStep(World& world, engine::Vec3& focus) {
    focus.x = focus.x > 20000.0f ? -20000.0f : focus.x + kTravelStep;
    FollowFocus(focus);
    world.UpdateView(CameraOver(focus, 0.0f));
}

void Report(benchmark::State& state, const World& world) {
    state.counters["visible_passives"] = static_cast<double>(world.visiblePassives.size());
    state.counters["quadtree_hits"] = static_cast<double>(world.quadTreeHits.size());
    state.counters["visible_actives"] = static_cast<double>(world.visibleActives.size());
}

void UpdateViewStill(benchmark::State& state) {
    CrowdedWorld crowd;
    const engine::Vec3 focus(0.0f, 0.0f, 0.0f);
    FollowFocus(focus);
    const GameCamera camera = CameraOver(focus, 0.3f);
    for (auto _ : state) {
        crowd.world.UpdateView(camera);
        benchmark::ClobberMemory();
    }
    Report(state, crowd.world);
}

void UpdateViewPanning(benchmark::State& state) {
    CrowdedWorld crowd;
    const engine::Vec3 focus(0.0f, 0.0f, 0.0f);
    FollowFocus(focus);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += kPanStep;
        crowd.world.UpdateView(CameraOver(focus, angle));
        benchmark::ClobberMemory();
    }
    Report(state, crowd.world);
}

void UpdateViewCrossingCells(benchmark::State& state) {
    CrowdedWorld crowd;
    engine::Vec3 focus(-20000.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        TravelOneStep(crowd.world, focus);
        benchmark::ClobberMemory();
    }
    Report(state, crowd.world);
}

// Both lists each frame: a panning view with the actives re-filtered and
// their candidates asked of the grid again.
void CollectPassivesAndActives(benchmark::State& state) {
    CrowdedWorld crowd;
    engine::Vec3 focus(-20000.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        TravelOneStep(crowd.world, focus);
        bool rebuilt = false;
        crowd.world.CollectAndDrawActives(rebuilt, false, focus.x, focus.y, 0.0f);
        benchmark::DoNotOptimize(rebuilt);
    }
    Report(state, crowd.world);
}

// The baseline: the same spheres in a plain vector, the same five plane
// tests of the same frustum, counted.
struct Sphere {
    float x, y, z, r;
};

void RawSphereLoop(benchmark::State& state) {
    const world_fixtures::Crowd crowd = world_fixtures::MakeCrowd();
    std::vector<Sphere> spheres;
    for (const world_fixtures::CrowdObject& o : crowd.passives) {
        spheres.push_back({o.x, o.y, o.z, o.size * 0.5f});
    }
    for (const world_fixtures::CrowdObject& o : crowd.actives) {
        spheres.push_back({o.x, o.y, o.z, o.size});
    }
    WorldView view;
    view.BuildFrustum(CameraOver({0.0f, 0.0f, 0.0f}, 0.3f), 40000.0f, 10.0f,
                      static_cast<float>(kViewWidth) / static_cast<float>(kViewHeight));
    const ViewVolume& v = view.volume;
    static constexpr int kOrder[] = {0, 1, 5, 3, 2};
    std::int64_t visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const Sphere& s : spheres) {
            bool inside = true;
            for (int plane : kOrder) {
                const engine::Vec3& n = v.planeN[static_cast<std::size_t>(plane)];
                if (n.x * s.x + n.y * s.y + n.z * s.z + v.planeD[static_cast<std::size_t>(plane)] < -s.r) {
                    inside = false;
                    break;
                }
            }
            visible += inside ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = static_cast<double>(visible);
}

BENCHMARK(UpdateViewStill);
BENCHMARK(UpdateViewPanning);
BENCHMARK(UpdateViewCrossingCells);
BENCHMARK(CollectPassivesAndActives);
BENCHMARK(RawSphereLoop);

} // namespace

BENCHMARK_MAIN();
