// The interface's per-frame work over a world of 500 robots, beside the
// terrain rays and world queries that work comes down to, called directly:
// - 1,000 frames of Interface::Update with aiming under a moving cursor
//   (the mouse-move path's UpdateAimTarget every frame) and the automatic
//   target choice once a second of frames;
// - the same number of cursor rays against the terrain, the robots along
//   each ray, and the same rectangle queries, without the interface.

#include "classes/client/client.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "tests/support/game_world_fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 1000;
constexpr int kFramesPerSecond = 60;
constexpr float kFrameSeconds = 1.0f / kFramesPerSecond;
constexpr int kActives = 500;
constexpr float kSpread = 2500.0f; // robots within this of the player's, each axis
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
// A gently rolling terrain of 257 x 257 samples, 64 units apart.
constexpr int kSide = 257;
constexpr float kCell = 64.0f;
constexpr int kDeltaHeight = 30000;

void FillTerrain(Terrain& terrain) {
    terrain.enabled = true;
    terrain.gridMesh = true;
    terrain.sizeX = terrain.sizeY = kSide;
    terrain.cell = kCell;
    terrain.worldRadius = static_cast<int>(kSide / 2 * kCell);
    terrain.deltaHeight = kDeltaHeight;
    terrain.heights.resize(std::size_t(kSide) * kSide);
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
            terrain.heights[std::size_t(c) + std::size_t(r) * kSide] =
                static_cast<std::uint16_t>(kDeltaHeight + 60 * std::sin(c * 0.1) + 40 * std::cos(r * 0.13));
        }
    }
}

// The cursor's place on frame `frame`: a slow sweep across the window.
void CursorAt(int frame, float& x, float& y) {
    x = static_cast<float>((frame * 7) % kWindowWidth);
    y = static_cast<float>(kWindowHeight / 2 + (frame * 3) % (kWindowHeight / 2));
}

// A client in the game on a generated world: the sample hero in its robot,
// armed, with 500 more robots around it.
struct GeneratedGame {
    GeneratedGame() {
        SetEntityServices({});
        client.worldManager->Init();
        folder = std::filesystem::temp_directory_path() / ("tarnhold-bench-interface-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        loaded = testing_support::LoadSamplePrototypes(*client.worldManager, folder.string());
        world = &testing_support::AddCurrentWorld(*client.worldManager);
        FillTerrain(world->terrain);
        population = testing_support::PopulateGameWorld(*client.worldManager, *world);
        AddRobots();
        InterfaceServices services;
        services.windowSize = [](std::int32_t& width, std::int32_t& height) {
            width = kWindowWidth;
            height = kWindowHeight;
        };
        services.cursorPosition = [this](float& x, float& y) { CursorAt(frame, x, y); };
        services.setWindowTitle = [](const std::string&) {};
        ui().SetServices(std::move(services));
        client.SetClientClock([this] { return inputMs; });
        ui().player.heroServerId = testing_support::GameWorldPopulation::kHeroServerId;
        ui().OnEnterGame();
        ui().UpdateWeaponRanges();
    }
    ~GeneratedGame() {
        client.worldManager->Release();
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
        std::filesystem::remove_all(folder);
    }

    void AddRobots() { testing_support::AddScatteredRobots(*client.worldManager, *world, kActives, kSpread); }

    Interface& ui() { return client.GetInterface(); }

    Client client;
    std::filesystem::path folder;
    bool loaded = false;
    World* world = nullptr;
    testing_support::GameWorldPopulation population;
    int frame = 0;
    std::int32_t inputMs = 1;
};

void BM_InterfaceFrames(benchmark::State& state) {
    GeneratedGame game;
    if (!game.loaded || game.ui().IsInGame() != Interface::kInGame) {
        state.SkipWithError("the generated game could not be entered");
        return;
    }
    for (auto _ : state) {
        for (game.frame = 0; game.frame < kFrames; ++game.frame) {
            game.inputMs += 1000 / kFramesPerSecond;
            game.ui().UpdateAimTarget();
            if (game.frame % kFramesPerSecond == 0) {
                game.ui().PickAutoTarget();
            }
            game.ui().Update(kFrameSeconds);
        }
        benchmark::DoNotOptimize(game.ui().aimTarget.entityId);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_InterfaceFrames)->Unit(benchmark::kMillisecond);

// The same rays and queries without the interface.
void BM_RawRaysAndQueries(benchmark::State& state) {
    GeneratedGame game;
    if (!game.loaded || game.population.robot == nullptr) {
        state.SkipWithError("the generated game could not be made");
        return;
    }
    const GameCamera camera = game.ui().camera;
    const engine::Vec3 centre = game.population.robot->GetPosition();
    const float half = game.ui().weaponRanges.attackRange > 0.0f ? game.ui().weaponRanges.attackRange : 1000.0f;
    const float tangent = std::tan(camera.fieldOfView * 0.5f * 0.017453292f);
    const float aspect = static_cast<float>(kWindowWidth) / kWindowHeight;
    std::vector<Object*> found;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            float x = 0.0f;
            float y = 0.0f;
            CursorAt(frame, x, y);
            const float sx = (x - kWindowWidth / 2) * tangent * aspect / (kWindowWidth / 2);
            const float sy = (kWindowHeight / 2 - y) * tangent / (kWindowHeight / 2);
            engine::Vec3 direction(camera.right.x * sx + camera.forward.x + camera.up.x * sy,
                                   camera.right.y * sx + camera.forward.y + camera.up.y * sy,
                                   camera.right.z * sx + camera.forward.z + camera.up.z * sy);
            engine::Vec3 hit;
            if (game.world->terrain.IntersectRay(camera.eye, direction, hit) > 0.0f) {
                game.world->PickRobotsOnRay(camera.eye, hit, found);
            }
            if (frame % kFramesPerSecond == 0) {
                found.clear();
                game.world->GetActivesInRect(engine::Vec3(centre.x - half, centre.y - half, 0.0f),
                                             engine::Vec3(centre.x + half, centre.y + half, 0.0f), found);
            }
            benchmark::DoNotOptimize(found.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_RawRaysAndQueries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
