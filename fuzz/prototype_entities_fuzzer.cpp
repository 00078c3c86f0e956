// libFuzzer target over the prototype table with the entities it describes:
// the whole input is read as "worlds/EntityPrototypes.bin", then one entity
// of every emitter, composite and group prototype is made in a small world
// (its grid all open ground), as the world makes one: created, placed,
// ticked once, drawn once and asked whether its prototype is ready. What
// those make in turn (spawns, members, members' members) is made as well,
// up to a bound. Everything goes with the input.

#include "classes/common/file_helper.h"
#include "classes/common/game_random.h"
#include "classes/entities/emitter.h"
#include "classes/entities/entity.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/group.h"
#include "classes/entities/object.h"
#include "classes/entities/object_composite.h"
#include "classes/entities/prototypes_manager.h"
#include "engine/core/data.h"
#include "tests/support/recording_entity_world.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Entities one input may make, the described ones and what they make.
constexpr std::size_t kMaxMade = 20000;
constexpr std::int32_t kGridSide = 20;
constexpr std::int32_t kCellSize = 100;
constexpr std::uint16_t kOpenCell = 0x201;

bool IsDescribedKind(const EntityPrototype& prototype) {
    for (const std::uint32_t kind : {class_code::kEmitter, class_code::kObjectComposite, class_code::kGroup}) {
        if (class_code::IsKindOf(prototype.GetType(), class_code::PrototypeCodeOf(kind))) {
            return true;
        }
    }
    return false;
}

struct SmallWorld {
    SmallWorld() {
        world.hasGrid = true;
        world.grid.originX = -kGridSide * kCellSize / 2;
        world.grid.originY = -kGridSide * kCellSize / 2;
        world.grid.cellSize = kCellSize;
        world.grid.columns = kGridSide;
        world.grid.rows = kGridSide;
        world.grid.cells.assign(static_cast<std::size_t>(kGridSide * kGridSide), kOpenCell);
        world.createEntity = [this](std::int32_t index) { return Make(index); };
        EntityServices services = world.MakeServices();
        services.addModelToScene = [](RenderEntity&) {};
        SetEntityServices(std::move(services));
    }
    ~SmallWorld() {
        // Spawns watch their emitter's entity: the last made go first.
        while (!made.empty()) {
            made.back()->Notify(kEventDestroyed, ToNotifyWord(made.back().get()), 0);
            made.pop_back();
        }
        SetEntityServices({});
    }

    Entity* Make(std::int32_t index) {
        EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeForRecord(index);
        if (prototype == nullptr || made.size() >= kMaxMade) {
            return nullptr;
        }
        std::unique_ptr<Entity> entity(prototype->CreateEntity());
        if (entity == nullptr) {
            return nullptr;
        }
        made.push_back(std::move(entity));
        Entity& kept = *made.back();
        kept.SetWorld(&world);
        prototype->InitEntity(kept, 0);
        kept.SetId(static_cast<std::uint32_t>(made.size()));
        world.ownEntities.emplace_back(kept.GetId(), &kept);
        kept.OnCreated();
        return &kept;
    }

    RecordingEntityWorld world;
    std::vector<std::unique_ptr<Entity>> made;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FileReader reader;
    if (size > 0) {
        engine::Data bytes;
        bytes.copy(data, static_cast<std::int32_t>(size));
        reader.SetData(std::move(bytes));
    }
    PrototypesManager& table = PrototypesManager::Instance();
    table.Load(reader);
    std::vector<EntityPrototype*> all;
    table.CollectPrototypes(all);
    GameRandom::Shared().Seed(1);
    {
        SmallWorld small;
        for (EntityPrototype* prototype : all) {
            if (!IsDescribedKind(*prototype)) {
                continue;
            }
            Entity* entity = small.Make(prototype->GetId());
            if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kObject)) {
                continue;
            }
            auto* object = static_cast<Object*>(entity);
            object->SetPosition({0.0f, 0.0f, 0.0f}, true);
            object->EnterWorld();
            object->Tick();
            object->Draw(0, 0);
            if (auto* described = dynamic_cast<ObjectPrototype*>(prototype)) {
                described->IsReady(0);
            }
        }
    }
    table.Release();
    return 0;
}
