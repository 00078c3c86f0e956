// What the interface's per-frame work costs in a crowded place: 1,000 frames
// of Interface::Update with the aim target picked under the cursor and the
// automatic target chosen every frame, over 500 robots spread around the
// player's robot in a generated flat world. Beside it, the raw work the
// interface stands on: one terrain ray and the world's robot and active
// queries per frame, called directly on the same world.

#include "classes/client/client.h"
#include "classes/client/interface/interface.h"
#include "tests/classes/client/interface/interface_world.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kFrames = 1000;
constexpr int kRobots = 500;
constexpr float kFrameSeconds = 0.016f;
constexpr float kVisionRange = 3000.0f;
constexpr std::int32_t kWindowWidth = 1280;
constexpr std::int32_t kWindowHeight = 720;
constexpr std::int32_t kWeaponSlot1 = 8;

// The client, its world and the crowd; the player stands in the middle.
struct Crowd {
    Crowd() {
        client.SetVisionRange(kVisionRange);
        InterfaceServices services;
        services.windowSize = [](std::int32_t& width, std::int32_t& height) {
            width = kWindowWidth;
            height = kWindowHeight;
        };
        services.renderViewSize = services.windowSize;
        services.cursorPosition = [](float& x, float& y) {
            x = kWindowWidth * 0.5f;
            y = kWindowHeight * 0.5f;
        };
        ui.SetServices(services);
        const engine::Vec3 middle = InterfaceWorld::CellCentre(20, 20);
        Robot& player = world.AddPlayer(middle, 5001, 5101);
        world.AddWeapon(player, kWeaponSlot1, 8001);
        ui.UpdateWeaponRanges();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> offset(-3000.0f, 3000.0f);
        for (int i = 0; i < kRobots; ++i) {
            const engine::Vec3 at(middle.x + offset(random), middle.y + offset(random), 0.0f);
            world.AddRobot(at, 10000 + i);
        }
        ui.camera.eye = engine::Vec3(middle.x, middle.y - 1000.0f, 700.0f);
        ui.camera.LookAt(middle);
    }

    Client client;
    Interface& ui = client.GetInterface();
    InterfaceWorld world{client};
};

void BM_InterfaceFrames(benchmark::State& state) {
    Crowd crowd;
    Interface& ui = crowd.ui;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            ui.lastMoveTimeMs = ui.NowMs();
            ui.Update(kFrameSeconds);
            ui.UpdateAimTarget();
            ui.PickAutoTarget();
        }
        benchmark::DoNotOptimize(ui.GetSelectedObjectId());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_InterfaceFrames)->Unit(benchmark::kMillisecond);

void BM_RawRaysAndQueries(benchmark::State& state) {
    Crowd crowd;
    World& world = crowd.world.GetWorld();
    const GameCamera& camera = crowd.ui.camera;
    const engine::Vec3 middle = InterfaceWorld::CellCentre(20, 20);
    const float half = kVisionRange - 300.0f;
    const engine::Vec3 low(middle.x - half, middle.y - half, 0.0f);
    const engine::Vec3 high(middle.x + half, middle.y + half, 0.0f);
    std::vector<Object*> actives;
    std::vector<Object*> onRay;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            engine::Vec3 hit;
            world.terrain.IntersectRay(camera.eye, camera.forward, hit);
            world.PickRobotsOnRay(camera.eye, hit, onRay);
            actives.clear();
            world.GetActivesInRect(low, high, actives);
            benchmark::DoNotOptimize(actives.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_RawRaysAndQueries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
