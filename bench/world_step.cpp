// What a crowded scene costs the client each 40 ms: WorldManager::Step over
// persons and robots carrying items (four persons to a robot, two items a
// robot), at 250, 2,500 and 25,000 entities that tick, beside the same ticks
// called from a flat list of exactly those entities; the robots' stat rebuild
// after 500 item modifier updates, beside the same updates and rebuild done on
// flat arrays; and 100,000 robot and item updates read from messages, beside
// the same fields read with bare NetBitStream calls.

#include "classes/common/net_bit_stream.h"
#include "classes/entities/item.h"
#include "classes/entities/modifier.h"
#include "classes/entities/person.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kPersonsPerRobot = 4;
constexpr int kItemsPerRobot = 2;
constexpr int kStatActives = 2500;
constexpr int kItemUpdates = 500;
constexpr int kMessages = 100000;
constexpr int kSpread = 50;
constexpr float kSpacing = 100.0f;
constexpr std::int32_t kModifierId = 901;
constexpr std::int32_t kFirstItemSlot = 20;

engine::Vec3 PlaceOf(int i) {
    return {static_cast<float>(i % kSpread) * kSpacing, static_cast<float>(i / kSpread) * kSpacing, 0.0f};
}

// One figure per entity and step: the time of an iteration over `perIteration`.
void CountPerEntity(benchmark::State& state, std::int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
    state.counters["per_entity"] = benchmark::Counter(
        static_cast<double>(perIteration), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A world with `actives` persons and robots, the robots' items installed.
struct Scene {
    explicit Scene(int actives) {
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
        const int robotCount = actives / (kPersonsPerRobot + 1);
        for (int i = 0; i < actives - robotCount; ++i) {
            auto* p = static_cast<Person*>(world.CreateEntity(person, 0));
            p->SetPosition(PlaceOf(i), true);
            p->EnterWorld();
            ticked.push_back(p);
        }
        for (int i = 0; i < robotCount; ++i) {
            auto* r = static_cast<Robot*>(world.CreateEntity(robot, 0));
            r->SetPosition(PlaceOf(i), true);
            r->EnterWorld();
            robots.push_back(r);
            ticked.push_back(r);
            for (int slot = 0; slot < kItemsPerRobot; ++slot) {
                auto* it = static_cast<Item*>(world.CreateEntity(item, 0));
                it->SetModifiers({{kModifierId, 1}});
                r->AttachToSlot(SlotRecord{kSlotKindInstalled, kFirstItemSlot + slot, 0, r->GetId()}, *it);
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
    // The persons and robots in the order the storage holds them.
    std::vector<Object*> ticked;
    std::vector<Robot*> robots;
    std::vector<Item*> items;
};

void SceneSizes(benchmark::internal::Benchmark* b) {
    b->Arg(250)->Arg(2500)->Arg(25000)->Unit(benchmark::kMicrosecond);
}

void BM_WorldStepPersonsAndRobots(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.manager.Step();
    }
    CountPerEntity(state, state.range(0));
}
BENCHMARK(BM_WorldStepPersonsAndRobots)->Apply(SceneSizes);

// The plain side: the same ticks of the same entities, called from a list
// that holds exactly the persons and robots, so no item is passed over and
// nothing is looked up.
void BM_TickFromFlatList(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (Object* object : scene.ticked) {
            object->Tick();
        }
    }
    CountPerEntity(state, state.range(0));
}
BENCHMARK(BM_TickFromFlatList)->Apply(SceneSizes);

// Modifier levels 1..3 in turn over the first kItemUpdates items, which the
// first half of the robots hold.
std::uint8_t UpdatedLevel(int update) {
    return static_cast<std::uint8_t>(1 + update % 3);
}

void BM_RobotStatRebuildAfterItemUpdates(benchmark::State& state) {
    Scene scene(kStatActives);
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kItemUpdates; ++i) {
            Item& updated = *scene.items[static_cast<std::size_t>(i) % scene.items.size()];
            updated.SetModifiers({{kModifierId, UpdatedLevel(i)}});
            MarkRobotStatsStale(updated.GetSlot().GetHolder());
        }
        for (Robot* r : scene.robots) {
            sum += r->GetStat(27, 0.0f, true) + r->GetStat(32, 0.0f, true);
        }
    }
    benchmark::DoNotOptimize(sum);
    CountPerEntity(state, static_cast<std::int64_t>(scene.robots.size()));
}
BENCHMARK(BM_RobotStatRebuildAfterItemUpdates)->Unit(benchmark::kMicrosecond);

// The plain side of the same work in flat arrays: each update sets an item's
// modifier level and rebuilds the item's effect list from the modifier's
// records (level copies of each, kept in effect order, equal neighbours
// merged) and marks its robot; each marked robot then gathers its items'
// effects once, sorts them, and applies them to its 37 base values with its
// items' armour added. It keeps no pilot, skills or prototype lookups, which
// the robot's own rebuild also does.
struct FlatRobots {
    static constexpr int kStats = 37;
    static constexpr std::int32_t kArmourStat = 27;

    explicit FlatRobots(int robotCount)
        : base(static_cast<std::size_t>(robotCount * kStats), 100.0f), full(base.size(), 0.0f),
          stale(static_cast<std::size_t>(robotCount), 1),
          itemEffects(static_cast<std::size_t>(robotCount * kItemsPerRobot)), itemArmour(itemEffects.size(), 40.0f) {
        for (std::size_t i = 0; i < itemEffects.size(); ++i) {
            SetLevel(i, 1);
        }
    }

    void SetLevel(std::size_t item, std::uint8_t level) {
        std::vector<EffectRecord>& list = itemEffects[item];
        list.clear();
        for (const EffectRecord& record : kRecords) {
            list.insert(list.end(), level, record);
        }
        std::stable_sort(list.begin(), list.end(), EffectOrdersBefore);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (kept != 0 && list[kept - 1].stat == list[i].stat && list[kept - 1].kind == list[i].kind) {
                list[kept - 1].value += list[i].value;
            } else {
                list[kept++] = list[i];
            }
        }
        list.resize(kept);
        stale[item / kItemsPerRobot] = 1;
    }

    float Stat(std::size_t robot, int stat) {
        if (stale[robot] != 0) {
            Rebuild(robot);
        }
        return full[robot * kStats + static_cast<std::size_t>(stat)];
    }

    void Rebuild(std::size_t robot) {
        stale[robot] = 0;
        gathered.clear();
        float armour = 0.0f;
        for (std::size_t item = robot * kItemsPerRobot; item != (robot + 1) * kItemsPerRobot; ++item) {
            gathered.insert(gathered.end(), itemEffects[item].begin(), itemEffects[item].end());
            armour += itemArmour[item];
        }
        std::stable_sort(gathered.begin(), gathered.end(), EffectOrdersBefore);
        for (int stat = 0; stat < kStats; ++stat) {
            float value = base[robot * kStats + static_cast<std::size_t>(stat)];
            if (stat == kArmourStat) {
                value += armour;
            }
            for (const EffectRecord& e : gathered) {
                if (e.stat == stat) {
                    value = ApplyEffectRecord(e, value);
                }
            }
            full[robot * kStats + static_cast<std::size_t>(stat)] = value;
        }
    }

    static constexpr EffectRecord kRecords[] = {{27, 2, 10.0f}, {53, 1, 20.0f}, {32, 1, 5.0f}};
    std::vector<float> base;
    std::vector<float> full;
    std::vector<std::uint8_t> stale;
    std::vector<std::vector<EffectRecord>> itemEffects;
    std::vector<float> itemArmour;
    std::vector<EffectRecord> gathered;
};

void BM_FlatEffectRebuildAfterItemUpdates(benchmark::State& state) {
    const int robotCount = kStatActives / (kPersonsPerRobot + 1);
    FlatRobots flat(robotCount);
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kItemUpdates; ++i) {
            flat.SetLevel(static_cast<std::size_t>(i) % flat.itemEffects.size(), UpdatedLevel(i));
        }
        for (std::size_t r = 0; r < static_cast<std::size_t>(robotCount); ++r) {
            sum += flat.Stat(r, 27) + flat.Stat(r, 32);
        }
    }
    benchmark::DoNotOptimize(sum);
    CountPerEntity(state, robotCount);
}
BENCHMARK(BM_FlatEffectRebuildAfterItemUpdates)->Unit(benchmark::kMicrosecond);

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
    Scene scene(kStatActives);
    const NetBitStream robotMessage = RobotMessage();
    const NetBitStream itemMessage = ItemMessage();
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            const bool robot = i % 2 == 0;
            const NetBitStream& message = robot ? robotMessage : itemMessage;
            NetBitStream copy(message.GetData(), message.GetNumberOfBytesUsed(), false);
            Entity& target =
                robot ? static_cast<Entity&>(*scene.robots[static_cast<std::size_t>(i) % scene.robots.size()])
                      : *scene.items[static_cast<std::size_t>(i) % scene.items.size()];
            target.ReadUpdate(copy, 0x8);
        }
    }
    CountPerEntity(state, kMessages);
}
BENCHMARK(BM_RobotAndItemUpdates)->Unit(benchmark::kMillisecond);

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
    CountPerEntity(state, kMessages);
}
BENCHMARK(BM_BareStreamReads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
