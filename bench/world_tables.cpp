// What a player waits for at start and feels while the world is busy:
// PrototypesManager::Load of a table of 9,999 prototypes, and world steps in
// which 10,000 active entities are created, filed, removed and purged. Each
// runs beside a plain baseline doing the same work (a raw decode of the same
// bytes; a vector with a free list), so that the cost of the table and the
// world's own bookkeeping shows.

#include "bench/support/raw_cursor.h"
#include "classes/common/file_helper.h"
#include "classes/entities/entity.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "tools/entity_fixtures/entity_fixtures.h"

#include "engine/core/data.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPrototypeCount = 9999;
constexpr int kEntityCount = 10000;
// Where the created entities stand: a square of this many units a side.
constexpr int kSpread = 100;
constexpr float kSpacing = 50.0f;

const std::vector<std::uint8_t>& TableBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<entity_fixtures::PrototypeSpec> specs(kPrototypeCount);
        for (int i = 0; i < kPrototypeCount; ++i) {
            specs[static_cast<std::size_t>(i)].id = i + 1;
            specs[static_cast<std::size_t>(i)].name = "Prototype" + std::to_string(i + 1);
            specs[static_cast<std::size_t>(i)].vars = {{0x1234u, i}};
        }
        return entity_fixtures::PrototypeTableFile(specs, true);
    }();
    return bytes;
}

void BM_PrototypesManagerLoad(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = TableBytes();
    PrototypesManager& table = PrototypesManager::Instance();
    for (auto _ : state) {
        FileReader reader;
        engine::Data data;
        data.copy(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        reader.SetData(std::move(data));
        const PrototypeTableResult result = table.Load(reader);
        if (!result.Ok() || table.GetPrototypeByIndex(kPrototypeCount) == nullptr) {
            state.SkipWithError("the table did not load whole");
        }
        state.PauseTiming();
        table.Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPrototypeCount);
}
BENCHMARK(BM_PrototypesManagerLoad)->Unit(benchmark::kMillisecond);

// The raw side: the same object records read into plain structs.
struct RawPrototype {
    std::uint32_t type = 0;
    std::int32_t id = 0;
    std::string name;
    std::uint32_t flags = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> vars;
    std::int32_t model[3] = {};
    std::uint8_t bytes[2] = {};
    std::int32_t winterShader = 0;
    float size[3] = {};
    float scale[3] = {};
};

void BM_RawPrototypeDecode(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = TableBytes();
    for (auto _ : state) {
        RawCursor cursor{bytes.data(), bytes.size()};
        cursor.at = 6; // tag and version
        std::vector<std::unique_ptr<RawPrototype>> slots(PrototypesManager::kSlotCount);
        const std::uint32_t count = cursor.U32();
        for (std::uint32_t i = 0; i < count; ++i) {
            auto prototype = std::make_unique<RawPrototype>();
            prototype->type = cursor.U32();
            prototype->id = static_cast<std::int32_t>(cursor.U32());
            prototype->name = cursor.String();
            prototype->flags = cursor.U32();
            prototype->vars.resize(cursor.U8());
            for (auto& [id, value] : prototype->vars) {
                id = cursor.U32();
                value = static_cast<std::int32_t>(cursor.U32());
            }
            for (std::int32_t& value : prototype->model) {
                value = static_cast<std::int32_t>(cursor.U32());
            }
            prototype->bytes[0] = cursor.U8();
            prototype->bytes[1] = cursor.U8();
            prototype->winterShader = static_cast<std::int32_t>(cursor.U32());
            for (float& value : prototype->size) {
                value = std::bit_cast<float>(cursor.U32());
            }
            for (float& value : prototype->scale) {
                value = std::bit_cast<float>(cursor.U32());
            }
            if (prototype->id > 0 && prototype->id < PrototypesManager::kSlotCount) {
                slots[static_cast<std::size_t>(prototype->id)] = std::move(prototype);
            }
        }
        benchmark::DoNotOptimize(slots.data());
    }
    state.SetItemsProcessed(state.iterations() * kPrototypeCount);
}
BENCHMARK(BM_RawPrototypeDecode)->Unit(benchmark::kMillisecond);

engine::Vec3 PlaceOf(int i) {
    return {static_cast<float>(i % kSpread) * kSpacing, static_cast<float>(i / kSpread) * kSpacing, 0.0f};
}

// One step's worth of churn: every entity is created and filed, then removed;
// the world steps purge them in batches.
void BM_WorldCreateRemoveSteps(benchmark::State& state) {
    WorldManager manager;
    WorldLoadTasks tasks;
    tasks.enqueue = [](auto, auto, auto, void*) {};
    manager.SetLoadTasks(tasks);
    manager.LoadWorld({"Bench", 1});
    World& world = *manager.GetCurrentWorld();
    ObjectPrototype prototype;
    prototype.SetId(1);
    prototype.SetFlags(prototype.GetFlags() | prototype_flag::kGlobal);
    std::vector<Entity*> created(kEntityCount);
    for (auto _ : state) {
        for (int i = 0; i < kEntityCount; ++i) {
            auto* object = static_cast<Object*>(world.CreateEntity(prototype, 0));
            object->SetPosition(PlaceOf(i), true);
            object->EnterWorld();
            created[static_cast<std::size_t>(i)] = object;
        }
        for (Entity* entity : created) {
            world.RemoveEntity(*entity);
        }
        for (int step = 0; step < kEntityCount / static_cast<int>(EntityStorage::kPurgeBatch); ++step) {
            manager.Step();
        }
        if (!manager.entities.GetPendingRemoval().empty()) {
            state.SkipWithError("removed entities were left unpurged");
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntityCount);
}
BENCHMARK(BM_WorldCreateRemoveSteps)->Unit(benchmark::kMillisecond);

// The plain side: objects in a vector of owners with a free list, filed in a
// vector per place and freed in the same batches.
void BM_VectorWithFreeList(benchmark::State& state) {
    std::vector<std::unique_ptr<Object>> slots;
    std::vector<std::uint32_t> freeList;
    std::vector<std::uint32_t> pending;
    std::vector<std::vector<Object*>> places(static_cast<std::size_t>(kSpread) * kSpread);
    for (auto _ : state) {
        for (int i = 0; i < kEntityCount; ++i) {
            auto object = std::make_unique<Object>();
            std::uint32_t index = 0;
            if (!freeList.empty()) {
                index = freeList.back();
                freeList.pop_back();
                slots[index] = std::move(object);
            } else {
                index = static_cast<std::uint32_t>(slots.size());
                slots.push_back(std::move(object));
            }
            places[static_cast<std::size_t>(i)].push_back(slots[index].get());
            pending.push_back(index);
        }
        for (int i = 0; i < kEntityCount; ++i) {
            places[static_cast<std::size_t>(i)].clear();
        }
        for (std::size_t start = 0; start < pending.size(); start += EntityStorage::kPurgeBatch) {
            for (std::size_t i = start; i < start + EntityStorage::kPurgeBatch && i < pending.size(); ++i) {
                slots[pending[i]].reset();
                freeList.push_back(pending[i]);
            }
        }
        pending.clear();
        benchmark::DoNotOptimize(slots.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntityCount);
}
BENCHMARK(BM_VectorWithFreeList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
