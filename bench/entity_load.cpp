// What a player waits for when a world opens and while updates stream in:
// EntityStorage::Load of an entity file of 100,000 objects and actives, and
// 100,000 Active::ReadUpdate calls. Each runs beside a raw decode of the same
// bytes into plain structs, so that the cost of the entity model's own work
// (allocation, prototype lookups, flags and marks) shows.

#include "bench/support/raw_cursor.h"
#include "classes/common/file_helper.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/abstract_factory.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_storage.h"
#include "classes/entities/prototypes_manager.h"
#include "tools/entity_fixtures/entity_fixtures.h"

#include "engine/core/data.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kEntityCount = 100000;
constexpr int kUpdateCount = 100000;
constexpr std::uint8_t kUpdateMask = 0x2 | 0x8 | 0x10;

void InstallPrototypes() {
    static const bool installed = [] {
        for (const entity_fixtures::PrototypeSpec& spec : entity_fixtures::SamplePrototypes()) {
            entity_fixtures::ByteWriter writer;
            entity_fixtures::WritePrototypeRecord(writer, spec);
            FileReader reader;
            engine::Data data;
            data.copy(writer.Bytes().data(), static_cast<std::int32_t>(writer.Size()));
            reader.SetData(std::move(data));
            auto prototype = AbstractFactory::Instance().CreateEntityPrototype(spec.classCode);
            prototype->Load(reader);
            PrototypesManager::Instance().Store(std::move(prototype));
        }
        return true;
    }();
    (void)installed;
}

const std::vector<std::uint8_t>& EntityFileBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<entity_fixtures::EntitySpec> entities;
        entities.reserve(kEntityCount);
        for (int i = 0; i < kEntityCount; ++i) {
            entity_fixtures::EntitySpec spec;
            spec.position[0] = static_cast<float>(i % 1000) * 10.0f;
            spec.position[1] = static_cast<float>(i / 1000) * 10.0f;
            if (i % 4 == 0) {
                spec.classCode = 0x21100000u;
                spec.prototypeIndex = 1644;
                spec.hitPoints = 100;
            } else {
                spec.prototypeIndex = i % 2 ? 1011 : 1360;
            }
            entities.push_back(spec);
        }
        return entity_fixtures::EntityFile(entities);
    }();
    return bytes;
}

// The raw side: the same fields read into plain structs.
struct RawEntity {
    std::uint32_t code = 0;
    std::uint32_t flags = 0;
    std::int32_t prototype = 0;
    float position[3] = {};
    float basis[9] = {};
    std::int32_t nation = 0;
    std::int32_t hitPoints = 0;
    std::vector<std::uint32_t> children;
};

void BM_EntityStorageLoad(benchmark::State& state) {
    InstallPrototypes();
    const std::vector<std::uint8_t>& bytes = EntityFileBytes();
    for (auto _ : state) {
        FileReader reader;
        engine::Data data;
        data.copy(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        reader.SetData(std::move(data));
        EntityStorage storage;
        const EntityFileResult result = storage.Load(reader);
        benchmark::DoNotOptimize(result);
        if (storage.Size() != static_cast<std::size_t>(kEntityCount)) {
            state.SkipWithError("the file did not load whole");
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntityCount);
}
BENCHMARK(BM_EntityStorageLoad)->Unit(benchmark::kMillisecond);

void BM_RawEntityDecode(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = EntityFileBytes();
    for (auto _ : state) {
        RawCursor cursor{bytes.data(), bytes.size()};
        std::vector<RawEntity> entities(cursor.U32());
        for (RawEntity& entity : entities) {
            entity.code = cursor.U32();
            cursor.SkipString();
            entity.flags = cursor.U32();
            cursor.Skip(4);
            entity.prototype = static_cast<std::int32_t>(cursor.U32());
            for (float& value : entity.position) {
                value = std::bit_cast<float>(cursor.U32());
            }
            for (float& value : entity.basis) {
                value = std::bit_cast<float>(cursor.U32());
            }
            if (entity.code == 0x21100000u) {
                entity.nation = static_cast<std::int32_t>(cursor.U32());
                entity.hitPoints = static_cast<std::int32_t>(cursor.U32());
                cursor.SkipString();
                cursor.Skip(5 * 4);
                entity.children.resize(cursor.U32());
                for (std::uint32_t& child : entity.children) {
                    child = cursor.U32();
                }
            }
        }
        benchmark::DoNotOptimize(entities.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntityCount);
}
BENCHMARK(BM_RawEntityDecode)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> UpdateBytes() {
    NetBitStream stream;
    stream.WriteFloat32(1250.0f);
    stream.WriteFloat32(-730.5f);
    stream.WriteFloat32(12.0f);
    stream.WriteUInt8(3);
    stream.WriteUInt16(95);
    stream.WriteUInt8(2);
    stream.WriteInt32(0x1234);
    stream.WriteInt32(7);
    stream.WriteInt32(0x5678);
    stream.WriteInt32(9);
    return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}

void BM_ActiveReadUpdate(benchmark::State& state) {
    InstallPrototypes();
    ActivePrototype prototype;
    prototype.SetId(77);
    prototype.SetFlags(prototype.GetFlags() | prototype_flag::kExactNetworkPosition);
    prototype.motions = {{kMotionStay, 0, 10, 1.0f, 0}};
    Active active;
    prototype.InitEntity(active, 0);
    const std::vector<std::uint8_t> bytes = UpdateBytes();
    for (auto _ : state) {
        for (int i = 0; i < kUpdateCount; ++i) {
            NetBitStream stream(bytes.data(), bytes.size(), false);
            active.ReadUpdate(stream, kUpdateMask);
        }
        benchmark::DoNotOptimize(active.GetHitPoints());
    }
    state.SetItemsProcessed(state.iterations() * kUpdateCount);
}
BENCHMARK(BM_ActiveReadUpdate)->Unit(benchmark::kMillisecond);

void BM_RawUpdateDecode(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = UpdateBytes();
    struct RawUpdate {
        float position[3];
        std::uint8_t nation;
        std::uint16_t hitPoints;
        std::int32_t vars[4];
    } update{};
    for (auto _ : state) {
        for (int i = 0; i < kUpdateCount; ++i) {
            NetBitStream stream(bytes.data(), bytes.size(), false);
            for (float& value : update.position) {
                stream.ReadFloat32(value);
            }
            stream.ReadByte(update.nation);
            stream.ReadUInt16(update.hitPoints);
            std::uint8_t count = 0;
            stream.ReadByte(count);
            for (std::int32_t& value : update.vars) {
                stream.ReadInt32(value);
            }
            benchmark::DoNotOptimize(update);
        }
    }
    state.SetItemsProcessed(state.iterations() * kUpdateCount);
}
BENCHMARK(BM_RawUpdateDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
