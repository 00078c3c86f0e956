// libFuzzer target over the prototype table file: the whole input is read
// as "worlds/EntityPrototypes.bin" into the process's table, which is
// checked and emptied after every input.

#include "classes/common/file_helper.h"
#include "classes/entities/entity.h"
#include "classes/entities/prototypes_manager.h"

#include "engine/core/data.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

// The entity tests feed this entry too; the fuzz target names it
// LLVMFuzzerTestOneInput when it links (fuzz/CMakeLists.txt).
extern "C" int PrototypeTableFuzzEntry(const std::uint8_t* data, std::size_t size) {
    FileReader reader;
    if (size > 0) {
        engine::Data bytes;
        bytes.copy(data, static_cast<std::int32_t>(size));
        reader.SetData(std::move(bytes));
    }
    PrototypesManager& table = PrototypesManager::Instance();
    const PrototypeTableResult result = table.Load(reader);
    Require(reader.GetPosition() <= reader.GetSize());
    Require(result.status != PrototypeTableResult::Status::Unreadable || size == 0);
    Require(result.status != PrototypeTableResult::Status::UnknownTypeId ||
            (result.offset >= 0 && result.offset < static_cast<std::int32_t>(size)));
    // Every prototype sits in the slot of its own id.
    std::vector<EntityPrototype*> all;
    table.CollectPrototypes(all);
    for (EntityPrototype* prototype : all) {
        Require(table.GetPrototypeByIndex(prototype->GetId()) == prototype);
    }
    table.Release();
    return 0;
}
