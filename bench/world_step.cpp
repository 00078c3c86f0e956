// What a crowded scene costs the client each 40 ms: WorldManager::Step over
// 2,000 persons and 500 robots carrying items, for 1,000 steps; the robots'
// stat rebuild after 500 item modifier updates, beside the same effect
// records applied to the same base values from flat arrays; and 100,000
// robot and item updates read from messages, beside the same fields read
// with bare NetBitStream calls. Each runs once.

#include "classes/common/net_bit_stream.h"
#include "classes/entities/item.h"
#include "classes/entities/modifier.h"
#include "classes/entities/person.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kPersons = 2000;
constexpr int kRobots = 500;
constexpr int kItemsPerRobot = 2;
constexpr int kSteps = 1000;
constexpr int kItemUpdates = 500;
constexpr int kMessages = 100000;
constexpr int kSpread = 50;
constexpr float kSpacing = 100.0f;
constexpr std::int32_t kModifierId = 901;

engine::Vec3 PlaceOf(int i) {
    return {static_cast<float>(i % kSpread) * kSpacing, static_cast<float>(i / kSpread) * kSpacing, 0.0f};
}

// A world with its persons and robots, the robots' items installed.
struct Scene {
    Scene() {
        WorldLoadTasks tasks;
        tasks.enqueue = [](auto, auto, auto, void*) {};
        manager.SetLoadTasks(tasks);
        manager.Init();
        manager.LoadWorld({"Bench", 1});
        World& world = *manager.GetCurrentWorld();
        auto modifier = std::make_unique<ModifierPrototype>();
        modifier->SetId(kModifierId);
        modifier->effects = {{27, 2, 10.0f}, {53, 1, 20.0f}, {32, 1, 5.0f}};
        PrototypesManager::Instance().Store(std::move(modifier));
        person.SetId(900);
        person.motions = {{kMotionStay, 0, 10, 0.5f, 0}};
        robot.SetId(902);
        robot.SetFlags(robot.GetFlags() | prototype_flag::kPilotable | prototype_flag::kKeepsCell);
        robot.armourBase = 100;
        item.SetId(903);
        item.itemClass = item_class::kArmour;
        item.block.armour = 40;
        item.unitWeight = 5;
        for (int i = 0; i < kPersons; ++i) {
            auto* p = static_cast<Person*>(world.CreateEntity(person, 0));
            p->SetPosition(PlaceOf(i), true);
            p->EnterWorld();
        }
        for (int i = 0; i < kRobots; ++i) {
            auto* r = static_cast<Robot*>(world.CreateEntity(robot, 0));
            r->SetPosition(PlaceOf(i), true);
            r->EnterWorld();
            robots.push_back(r);
            for (int slot = 0; slot < kItemsPerRobot; ++slot) {
                auto* it = static_cast<Item*>(world.CreateEntity(item, 0));
                it->SetModifiers({{kModifierId, 1}});
                r->AttachToSlot(SlotRecord{kSlotKindInstalled, 20 + slot, 0, r->GetId()}, *it);
                items.push_back(it);
            }
        }
    }
    ~Scene() {
        manager.Release();
        PrototypesManager::Instance().Clear();
    }

    WorldManager manager;
    PersonPrototype person;
    RobotPrototype robot;
    ItemPrototype item;
    std::vector<Robot*> robots;
    std::vector<Item*> items;
};

void BM_WorldStepPersonsAndRobots(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            scene.manager.Step();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps * (kPersons + kRobots));
}
BENCHMARK(BM_WorldStepPersonsAndRobots)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RobotStatRebuildAfterItemUpdates(benchmark::State& state) {
    Scene scene;
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kItemUpdates; ++i) {
            Item& updated = *scene.items[static_cast<std::size_t>(i) % scene.items.size()];
            updated.SetModifiers({{kModifierId, static_cast<std::uint8_t>(1 + i % 3)}});
            MarkRobotStatsStale(updated.GetSlot().GetHolder());
        }
        for (Robot* r : scene.robots) {
            sum += r->GetStat(27, 0.0f, true) + r->GetStat(32, 0.0f, true);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRobots);
}
BENCHMARK(BM_RobotStatRebuildAfterItemUpdates)->Iterations(1)->Unit(benchmark::kMillisecond);

// The plain side: each robot's base values and its items' effect records in
// flat arrays, applied in the same order.
void BM_FlatEffectArrays(benchmark::State& state) {
    constexpr int kStats = 37;
    std::vector<float> base(static_cast<std::size_t>(kRobots * kStats), 100.0f);
    const EffectRecord records[] = {{27, 2, 10.0f}, {32, 1, 5.0f}, {53, 1, 20.0f}};
    std::vector<EffectRecord> effects;
    for (int i = 0; i < kRobots * kItemsPerRobot; ++i) {
        effects.insert(effects.end(), std::begin(records), std::end(records));
    }
    float sum = 0.0f;
    for (auto _ : state) {
        for (int r = 0; r < kRobots; ++r) {
            const EffectRecord* begin = effects.data() + static_cast<std::size_t>(r * kItemsPerRobot * 3);
            for (int stat = 0; stat < kStats; ++stat) {
                float value = base[static_cast<std::size_t>(r * kStats + stat)];
                for (const EffectRecord* e = begin; e != begin + kItemsPerRobot * 3; ++e) {
                    if (e->stat == stat) {
                        value = ApplyEffectRecord(*e, value);
                    }
                }
                sum += value;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRobots);
}
BENCHMARK(BM_FlatEffectArrays)->Iterations(1)->Unit(benchmark::kMillisecond);

// A robot update (mask 8, flags 0x10 with a head state) and an item update
// (an 8-bit amount and two modifiers).
NetBitStream RobotMessage() {
    NetBitStream s;
    s.WriteUInt8(2);
    s.WriteUInt16(900);
    s.WriteUInt8(0x10);
    s.WriteUInt16(3);
    s.WriteUInt8(1);
    s.WriteUInt16(0);
    s.WriteUInt8(3);
    s.WriteUInt8(12);
    s.WriteUInt8(3);
    s.WriteUInt32(400);
    s.WriteUInt8(127);
    s.WriteUInt8(0);
    return s;
}

NetBitStream ItemMessage() {
    NetBitStream s;
    s.WriteUInt8(2);
    s.WriteUInt16(90);
    s.WriteUInt8(0x04 | 0x08);
    s.WriteUInt8(7);
    s.WriteUInt8(2);
    s.WriteUInt16(kModifierId);
    s.WriteUInt8(1);
    s.WriteUInt16(kModifierId + 1);
    s.WriteUInt8(2);
    return s;
}

void BM_RobotAndItemUpdates(benchmark::State& state) {
    Scene scene;
    const NetBitStream robotMessage = RobotMessage();
    const NetBitStream itemMessage = ItemMessage();
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            const bool robot = i % 2 == 0;
            const NetBitStream& message = robot ? robotMessage : itemMessage;
            NetBitStream copy(message.GetData(), message.GetNumberOfBytesUsed(), false);
            Entity& target = robot ? static_cast<Entity&>(*scene.robots[static_cast<std::size_t>(i) % kRobots])
                                   : *scene.items[static_cast<std::size_t>(i) % scene.items.size()];
            target.ReadUpdate(copy, 0x8);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_RobotAndItemUpdates)->Iterations(1)->Unit(benchmark::kMillisecond);

// The plain side: the same fields of the same messages read into locals.
void BM_BareStreamReads(benchmark::State& state) {
    const NetBitStream robotMessage = RobotMessage();
    const NetBitStream itemMessage = ItemMessage();
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            const bool robot = i % 2 == 0;
            const NetBitStream& message = robot ? robotMessage : itemMessage;
            NetBitStream s(message.GetData(), message.GetNumberOfBytesUsed(), false);
            std::uint8_t b = 0;
            std::uint16_t w = 0;
            std::uint32_t d = 0;
            s.ReadByte(b);
            s.ReadUInt16(w);
            s.ReadByte(b);
            if (robot) {
                s.ReadUInt16(w);
                s.ReadByte(b);
                s.ReadUInt16(w);
                s.ReadByte(b);
                s.ReadByte(b);
                s.ReadByte(b);
                s.ReadUInt32(d);
                s.ReadByte(b);
                s.ReadByte(b);
            } else {
                s.ReadByte(b);
                s.ReadByte(b);
                for (int m = 0; m < 2; ++m) {
                    s.ReadUInt16(w);
                    s.ReadByte(b);
                }
            }
            sum += b + w + d;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BareStreamReads)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
