// The game screen's per-frame indicator work over a world of 500 zones and
// 5,000 robots, beside a raw loop doing only the seven zone scans:
// - one HUD update: the player's hero and robot looked up, the robot's
//   position moved to its passability cell's centre and that cell's flags
//   read, the seven zone indicators and the four information indicators
//   decided and stepped, the hit-point, energy and level bars;
// - the same update as the game screen's work function runs it on the
//   sample Game layout (Menu_Game's DialogMessage::Update, no window), which
//   adds the weapon panels, the control toggles and the other panels;
// - the seven scans of the zone list from its end for the indicator's zone
//   flag holding the point, without the HUD's rules around them.

#include "bench/support/bench_gl_context.h"
#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_rules.h"
#include "classes/client/dialogsystem/workfunctions/hud_state.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/zones.h"
#include "engine/platform/file_utils.h"
#include "tests/support/game_world_fixture.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kZones = 500;
constexpr int kActives = 5000;
constexpr float kSpread = 20000.0f; // robots within this of the origin, each axis
constexpr int kZoneField = 40000;   // zones lie within this square around the origin
constexpr int kZoneSide = 3000;     // world units
constexpr std::uint32_t kEnergyParam = 8;
constexpr std::int32_t kMaxEnergyStat = 33;
constexpr int kViewWidth = 800; // the game's design size
constexpr int kViewHeight = 600;

// The zone flags the indicators look for, Zone01 to Zone07 (0: none).
constexpr std::array<std::int32_t, hud::kZoneIndicatorCount> kIndicatorZoneFlags = {
    zone_flag::kSafe,
    zone_flag::kPvp,
    zone_flag::kNoTeleport,
    zone_flag::kNoEnterGame,
    zone_flag::kConstCrime,
    zone_flag::kNoRecharge,
    0,
};
constexpr std::array<const char*, 6> kFlagAttributes = {"Safe",        "Pvp",        "NoTeleport",
                                                        "NoEnterGame", "ConstCrime", "NoRecharge"};

// 500 zones at random places, each with one rule; the last few hold the
// origin, where the player's robot stands, so each scan runs most of the
// list before it finds its zone.
std::string ZonesXml() {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> place(-kZoneField / 2, kZoneField / 2);
    std::string xml = "<Zones>";
    for (int i = 0; i < kZones; ++i) {
        const bool atOrigin = i >= kZones - 3;
        const int x = atOrigin ? -kZoneSide / 2 : place(random);
        const int y = atOrigin ? -kZoneSide / 2 : place(random);
        xml += "<Zone Type=\"None\" Id=\"" + std::to_string(i + 1) + "\" Name=\"zone" + std::to_string(i) + "\" " +
               kFlagAttributes[static_cast<std::size_t>(i) % kFlagAttributes.size()] + "=\"1\" X1=\"" +
               std::to_string(x) + "\" Y1=\"" + std::to_string(y) + "\" X2=\"" + std::to_string(x + kZoneSide) +
               "\" Y2=\"" + std::to_string(y + kZoneSide) + "\"/>";
    }
    return xml + "</Zones>";
}

// A client in the game on a world with the zones and the robots.
struct ZonedGame {
    ZonedGame() {
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({TARNHOLD_DATA_DIR "/game/"});
        LoadLayouts();
        SetEntityServices({});
        client.worldManager->Init();
        folder = std::filesystem::temp_directory_path() / ("tarnhold-bench-hud-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        loaded = testing_support::LoadSamplePrototypes(*client.worldManager, folder.string());
        world = &testing_support::AddCurrentWorld(*client.worldManager);
        population = testing_support::PopulateGameWorld(*client.worldManager, *world);
        AddRobots();
        tinyxml2::XMLDocument document;
        document.Parse(ZonesXml().c_str());
        world->zones.Load(document.RootElement());
        ui().player.heroServerId = testing_support::GameWorldPopulation::kHeroServerId;
        ui().OnEnterGame();
    }
    ~ZonedGame() {
        client.dialogSystem->CloseAllDialogs();
        client.dialogSystem->RemoveDeletedItems();
        client.worldManager->Release();
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
        std::filesystem::remove_all(folder);
        ShutdownClient();
        SetClientFactory({});
        files->setSearchPaths(savedPaths);
    }

    static Client* MakeClient() {
        SetClientFactory([] { return new Client(); });
        return CreateClient();
    }

    // The sample interface, read on a worker as the client's start reads it;
    // entering the game then opens the Game dialog.
    void LoadLayouts() {
        std::thread worker(
            [this] { layoutsLoaded = client.dialogSystem->LoadConfig(files->fullPathForFilename("ui/ui.xml")); });
        worker.join();
    }

    void AddRobots() { testing_support::AddScatteredRobots(*client.worldManager, *world, kActives, kSpread); }

    bool Ready() { return loaded && ui().GetPlayerRobot() != nullptr && world->zones.GetZones().size() == kZones; }

    // The robot's passability cell: its centre and its flags.
    void RobotCell(Robot& robot, std::int32_t& x, std::int32_t& y, std::uint16_t& flags) const {
        engine::Vec3 centre;
        world->passability.SnapToCellCenter(robot.GetPosition(), centre);
        x = static_cast<std::int32_t>(centre.x);
        y = static_cast<std::int32_t>(centre.y);
        const std::uint16_t* cell = world->passability.GetCell(world->passability.PositionToCell(centre.x, centre.y));
        flags = cell != nullptr ? *cell : 0;
    }

    Interface& ui() { return client.GetInterface(); }
    DialogItem* GameRoot() { return client.dialogSystem->GetGameMenuData().gameRoot; }

    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    bool layoutsLoaded = false;
    // The process's client, which the game screen's work function reaches.
    Client& client = *MakeClient();
    std::filesystem::path folder;
    bool loaded = false;
    World* world = nullptr;
    testing_support::GameWorldPopulation population;
};

// What the HUD keeps between frames: the indicators' shown values.
struct ShownIndicators {
    std::array<std::int32_t, hud::kZoneIndicatorCount> zones{};
    std::array<std::int32_t, hud::kInfoIndicatorCount> infos{};
};

float HudUpdate(ZonedGame& game, ShownIndicators& shown) {
    Entity* hero = game.ui().GetPlayerEntity();
    Robot* robot = game.ui().GetPlayerRobot();
    if (hero == nullptr || robot == nullptr) {
        return 0.0f;
    }
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t cellFlags = 0;
    game.RobotCell(*robot, x, y, cellFlags);
    const auto zoneSteps = hud::UpdateIndicators(
        shown.zones, hud::ZoneIndicatorsInMode(game.ui().IsInGame(), game.world->zones, x, y, cellFlags));
    const GameEntrySettings& rules = game.client.worldManager->rules;
    const auto infoSteps = hud::UpdateIndicators(
        shown.infos, hud::InfoIndicatorStates(rules.expMultiplier, rules.fullParams, game.ui().sky.listFlag ? 1 : 0));
    benchmark::DoNotOptimize(zoneSteps);
    benchmark::DoNotOptimize(infoSteps);
    const float hitPoints = hud::HitPointsBarValue(robot->GetParam(param_id::kHitPoints),
                                                   robot->GetStat(stat_id::kMaxHitPoints, 0.0f, true));
    const float energy = hud::EnergyBarValue(robot->GetParam(kEnergyParam), robot->GetStat(kMaxEnergyStat, 0.0f, true));
    const float level = hud::LevelBarValue(static_cast<std::int32_t>(hero->GetParam(hero_param::kLevel)),
                                           hero->GetParam(hero_param::kExperience));
    return hitPoints + energy + level;
}

void BM_HudUpdate(benchmark::State& state) {
    ZonedGame game;
    if (!game.Ready()) {
        state.SkipWithError("the zoned game could not be entered");
        return;
    }
    ShownIndicators shown;
    for (auto _ : state) {
        // Start every update from unshown indicators, so each one steps.
        shown = ShownIndicators{};
        benchmark::DoNotOptimize(HudUpdate(game, shown));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HudUpdate)->Unit(benchmark::kMicrosecond);

// Menu_Game's own per-frame update on the sample Game layout.
void BM_MenuGameUpdate(benchmark::State& state) {
    ZonedGame game;
    if (!game.Ready() || !game.layoutsLoaded || game.GameRoot() == nullptr) {
        state.SkipWithError("the zoned game could not open its game screen");
        return;
    }
    const std::int32_t root = game.GameRoot()->Id;
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.client.dialogSystem->CallWorker(root, DialogMessage::Update, 0, 0));
    }
    // The robot stands in a safe zone: a screen that did the work shows it.
    const DialogItem* safe = game.client.dialogSystem->GetGameMenuData().hud.items.Zone[0];
    if (safe == nullptr || safe->UserData != 1) {
        state.SkipWithError("the safe-zone indicator did not show");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MenuGameUpdate)->Unit(benchmark::kMicrosecond);

// The seven scans alone: the zone list from its end, the first zone with
// the indicator's flag holding the robot's position (an indicator without a
// zone flag scans nothing).
void BM_RawZoneScans(benchmark::State& state) {
    ZonedGame game;
    if (!game.Ready()) {
        state.SkipWithError("the zoned game could not be made");
        return;
    }
    const engine::Vec3 position = game.population.robot->GetPosition();
    const auto x = static_cast<std::int32_t>(position.x);
    const auto y = static_cast<std::int32_t>(position.y);
    const auto& zones = game.world->zones.GetZones();
    for (auto _ : state) {
        std::array<const Zone*, hud::kZoneIndicatorCount> found{};
        for (std::size_t i = 0; i < kIndicatorZoneFlags.size(); ++i) {
            const std::int32_t flag = kIndicatorZoneFlags[i];
            for (auto it = zones.rbegin(); flag != 0 && it != zones.rend(); ++it) {
                const Zone& zone = **it;
                if ((zone.flags & flag) != 0 && zone.x1 <= x && x < zone.x2 && zone.y1 <= y && y < zone.y2) {
                    found[i] = &zone;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawZoneScans)->Unit(benchmark::kMicrosecond);

} // namespace

// The game screen's labels need the director's view and its GL context, as
// in the game; without them every label would be refused (and logged) and
// the screen would measure less than it does.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::GlContext gl;
    if (!gl.open("hud_update", kViewWidth, kViewHeight))
        return 1;
    gl.attachDirector();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
