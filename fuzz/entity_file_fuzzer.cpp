// libFuzzer target over the entity model's file readers. The first byte
// picks the reader: even bytes read the rest as a world's entity file into a
// storage, odd bytes as a prototype table (int32 count, then per entry a
// class code and the prototype's record). The sample prototypes stand in the
// table, so entity records can name them.

#include "classes/common/file_helper.h"
#include "classes/entities/abstract_factory.h"
#include "classes/entities/entity.h"
#include "classes/entities/entity_storage.h"
#include "classes/entities/file_read.h"
#include "classes/entities/prototypes_manager.h"
#include "tools/entity_fixtures/entity_fixtures.h"

#include "engine/core/data.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void InstallSamplePrototypes() {
    static const bool installed = [] {
        const std::vector<std::uint8_t> table =
            entity_fixtures::PrototypeTableFile(entity_fixtures::SamplePrototypes(), false);
        FileReader reader;
        engine::Data data;
        data.copy(table.data(), static_cast<std::int32_t>(table.size()));
        reader.SetData(std::move(data));
        std::int32_t count = 0;
        ReadLe(reader, count);
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint32_t code = 0;
            ReadLe(reader, code);
            if (auto prototype = AbstractFactory::Instance().CreateEntityPrototype(code)) {
                prototype->Load(reader);
                PrototypesManager::Instance().Store(std::move(prototype));
            }
        }
        return true;
    }();
    (void)installed;
}

void SetReaderOver(FileReader& reader, const std::uint8_t* data, std::size_t size) {
    if (size > 0) {
        engine::Data bytes;
        bytes.copy(data, static_cast<std::int32_t>(size));
        reader.SetData(std::move(bytes));
    }
}

void ReadEntityFile(const std::uint8_t* data, std::size_t size) {
    FileReader reader;
    SetReaderOver(reader, data, size);
    EntityStorage storage;
    const EntityFileResult result = storage.Load(reader);
    Require(reader.GetPosition() <= reader.GetSize() || !reader.HasData());
    Require(result.Ok() || result.offset >= 0);
    for (std::size_t i = 0; i < storage.Size(); ++i) {
        if (Entity* entity = storage.At(i)) {
            Require(entity->GetPrototype() != nullptr);
            Require(!entity->IsDeleted());
        }
    }
}

void ReadPrototypeRecords(const std::uint8_t* data, std::size_t size) {
    FileReader reader;
    SetReaderOver(reader, data, size);
    std::int32_t count = 0;
    ReadLe(reader, count);
    count = CapCountByRemaining(reader, count, 4);
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t code = 0;
        if (!ReadLe(reader, code)) {
            break;
        }
        if (code == 0) {
            continue;
        }
        std::unique_ptr<EntityPrototype> prototype = AbstractFactory::Instance().CreateEntityPrototype(code);
        if (!prototype) {
            break;
        }
        prototype->Load(reader);
        Require(reader.GetPosition() <= reader.GetSize());
    }
}

} // namespace

// The entity tests feed this entry too; the fuzz target names it
// LLVMFuzzerTestOneInput when it links (fuzz/CMakeLists.txt).
extern "C" int EntityFileFuzzEntry(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    InstallSamplePrototypes();
    if ((data[0] & 1) == 0) {
        ReadEntityFile(data + 1, size - 1);
    } else {
        ReadPrototypeRecords(data + 1, size - 1);
    }
    return 0;
}
