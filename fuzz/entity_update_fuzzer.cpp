// libFuzzer target over the entity model's network readers. The first byte
// picks the reader (Entity, Object, Active, Person, Hero, Robot, Item,
// Deposit, Location, Quest or one of the object kinds' ReadUpdate followed by
// Refresh and a few world steps, or the ReadBits of VarMap, TextMap,
// HeroStats and GameEntrySettings), the second byte is the update mask, and
// the rest is the message.

#include "classes/common/net_bit_stream.h"
#include "classes/entities/active.h"
#include "classes/entities/deposit.h"
#include "classes/entities/effect.h"
#include "classes/entities/emitter.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/flare.h"
#include "classes/entities/game_entry_settings.h"
#include "classes/entities/group.h"
#include "classes/entities/hero.h"
#include "classes/entities/hero_levels.h"
#include "classes/entities/hero_stats.h"
#include "classes/entities/item.h"
#include "classes/entities/light.h"
#include "classes/entities/location.h"
#include "classes/entities/object_composite.h"
#include "classes/entities/person.h"
#include "classes/entities/quest.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/entities/var_map.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Every reader below that ticks its entity runs this many steps, after Refresh; the item reader
// has no step loop and only queries its item.
constexpr int kStepsAfterUpdate = 3;

// A trap ends the process at once, which libFuzzer reports as a crash with the input that caused
// it. Unlike assert, it stays active in builds that define NDEBUG.
void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// A world with a small grid that answers everything else with nothing.
class GridWorld : public EntityWorld {
public:
    // 20 columns of 64 units make 1280, so the grid covers -640 to 640 on both axes. The cell
    // count must stay columns times rows (20 * 20 = 400); change one and the other has to follow.
    GridWorld() {
        grid.originX = -640;
        grid.originY = -640;
        grid.cellSize = 64;
        grid.columns = 20;
        grid.rows = 20;
        grid.cells.assign(400, 0x201);
    }
    Entity* CreateEntityFromPrototypeIndex(std::int32_t) override { return nullptr; }
    // Only marks the entity. The readers hold theirs in a unique_ptr or on the stack and go on
    // using it after its ticks, so freeing it here would leave them a dangling entity and a second
    // delete.
    void RemoveEntity(Entity& entity) override { entity.AddFlags(entity_flag::kDeleted); }
    bool AddToSpatialIndex(Object&) override { return true; }
    void RemoveFromSpatialIndex(Object&) override {}
    bool MoveInSpatialIndex(Object&, const engine::Vec3&) override { return true; }
    bool IsInView(std::int32_t, const engine::Vec3&) override { return true; }
    float GetTerrainHeight(float, float) override { return 0.0f; }
    // Hands out a pointer into this world, valid only while the world lives. The worlds used below
    // are static, so they outlast every entity attached to them.
    CellGrid* GetPassabilityGrid() override { return &grid; }
    float GetRange() const override { return 0.0f; }

    CellGrid grid;
};

// Two prototypes, filled on the first call and shared by all later inputs: index 0 has id 100,
// index 1 has id 101 and also carries the exact-position flag. Entities keep referring to them,
// hence the static storage.
ActivePrototype& SharedActivePrototype(bool exactPositions) {
    static ActivePrototype prototypes[2];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 2; ++i) {
            ActivePrototype& prototype = prototypes[i];
            prototype.SetId(100 + i);
            prototype.SetFlags(prototype.GetFlags() | (i == 1 ? prototype_flag::kExactNetworkPosition : 0));
            prototype.motions = {
                {kMotionStay, 0, 10, 0.5f, 0}, {kMotionDeath, 11, 20, 1.0f, 3}, {kMotionShoot, 21, 21, 1.0f, 0}};
            prototype.MutableVars().Set(vars::active_set_shelter, 9);
        }
        made = true;
    }
    return prototypes[exactPositions ? 1 : 0];
}

// A person prototype that idles between pauses, and the hero's.
PersonPrototype& SharedPersonPrototype(bool hero) {
    static PersonPrototype person;
    static HeroPrototype heroPrototype;
    static bool made = false;
    if (!made) {
        // The cast gives both list elements one pointer type; without it the braced list mixes
        // PersonPrototype* and HeroPrototype* and its type can't be deduced.
        for (PersonPrototype* prototype : {&person, static_cast<PersonPrototype*>(&heroPrototype)}) {
            prototype->SetId(prototype == &person ? 110 : 111);
            prototype->speed = 30.0f;
            prototype->motions = {{kMotionStay, 0, 10, 0.5f, 0},
                                  {kMotionWalk, 11, 20, 1.0f, 0},
                                  {kMotionDynStay, 21, 30, 1.0f, 0},
                                  {kMotionDeath, 31, 40, 1.0f, 3}};
        }
        auto stay = std::make_unique<OrderStayAnim>();
        stay->pauseMin = 2;
        stay->pauseMax = 9;
        // The prototype takes over the order, and stay is empty from here on. Only the plain
        // person gets one; the hero's prototype is left with the order it was constructed with.
        person.order = std::move(stay);
        made = true;
    }
    return hero ? static_cast<PersonPrototype&>(heroPrototype) : person;
}

// A person stepping toward a point of the mask, after its update.
void ReadPersonUpdate(bool hero, std::uint8_t mask, NetBitStream& stream, EntityWorld& world) {
    PersonPrototype& prototype = SharedPersonPrototype(hero);
    std::unique_ptr<Person> person(static_cast<Person*>(prototype.CreateEntity()));
    // The world is attached before initialising, reading and ticking, here as in the other
    // readers, so that a call into the world from any of those steps finds one.
    person->SetWorld(&world);
    prototype.InitEntity(*person, 0);
    person->ReadUpdate(stream, mask);
    person->Refresh();
    // The mask doubles as the source of the destination: 20 gives (200, 100), inside the grid,
    // while 200 gives (2000, 1000), far beyond its edge at 640. Both walks on the grid and walks
    // off it are thus tried.
    person->SetReflex(Reflex::Move({mask * 10.0f, mask * 5.0f, 0.0f}, 1.0f, 0.0f));
    for (int step = 0; step < kStepsAfterUpdate; ++step) {
        person->Tick();
    }
    const engine::Vec3 position = person->GetStoredPosition();
    // A NaN coordinate fails this too, since every comparison with NaN is false.
    Require(position.x >= -kMaxWorldCoordinate && position.x <= kMaxWorldCoordinate);
    if (hero) {
        // The downcast holds because the person was made by the hero's prototype whenever hero is
        // true.
        const auto& heroEntity = static_cast<const Hero&>(*person);
        Require(heroEntity.GetLevel() <= kMaxHeroLevel);
        Require(heroEntity.GetPercent() <= Hero::kMaxPercent);
        Require(heroEntity.GetMoney() >= 0 && heroEntity.GetMoney() <= Hero::kMaxMoney);
    }
}

// A pilotable robot after its update: a few steps, then its stats.
void ReadRobotUpdate(std::uint8_t mask, NetBitStream& stream, EntityWorld& world) {
    // One prototype serves all inputs. The assignments repeat on each call but give the same
    // values, and the flag is or-ed in, so repeating them changes nothing.
    static RobotPrototype prototype;
    prototype.SetId(120);
    prototype.SetFlags(prototype.GetFlags() | prototype_flag::kPilotable);
    prototype.capacity2Base = 10;
    Robot robot;
    robot.SetWorld(&world);
    prototype.InitEntity(robot, 0);
    robot.SetId(7);
    robot.ReadUpdate(stream, mask);
    robot.Refresh();
    for (int step = 0; step < kStepsAfterUpdate; ++step) {
        robot.Tick();
    }
    Require(robot.GetHeadStepsLeft() >= 0);
    Require(robot.GetDamageTexts().size() <= static_cast<std::size_t>(kMaxDamageTexts));
    for (std::int32_t stat = 0; stat < 40; ++stat) {
        const float value = robot.GetStat(stat, 0.0f, true);
        // False only for NaN; an infinite stat passes.
        Require(value == value);
    }
}

// A weapon or an ammunition item after its update: its stats, stacking and
// rounds.
void ReadItemUpdate(std::uint8_t mask, NetBitStream& stream, EntityWorld& world) {
    static ItemPrototype prototypes[2];
    // Bit 0 of the mask picks the class: even masks make a weapon with id 130, odd ones ammunition
    // with id 131. The same mask goes on to ReadUpdate, so a weapon never sees an update with bit
    // 0 set, nor ammunition one without it.
    ItemPrototype& prototype = prototypes[mask & 1];
    prototype.SetId(130 + (mask & 1));
    prototype.itemClass = (mask & 1) != 0 ? item_class::kAmmunition : item_class::kWeapon;
    prototype.block.impactMax = 40;
    Item item;
    item.SetWorld(&world);
    prototype.InitEntity(item, 0);
    item.ReadUpdate(stream, mask);
    item.Refresh();
    // Tested before ConsumeAmmo, so that it speaks for the update alone.
    Require(item.GetAmount() >= 1);
    for (std::int32_t stat = 0; stat < 80; ++stat) {
        const float value = item.GetStat(stat, 0.0f, true);
        // Only stats 0 and 1 must be non-negative, and for them NaN fails as well. The higher
        // stats are called just to see that they return.
        Require(stat > 1 || value >= 0.0f);
    }
    item.ConsumeAmmo();
    // A weapon must count as the same as itself, even after a round was consumed; ammunition may
    // answer either way.
    Require(item.IsSameAs(item) || item.GetItemClass() != item_class::kWeapon);
}

// A deposit, a city or a quest after its update, and a few steps.
void ReadActiveKindUpdate(std::uint8_t which, std::uint8_t mask, NetBitStream& stream, EntityWorld& world) {
    static DepositPrototype deposit;
    static LocationPrototype city;
    static QuestPrototype quest;
    city.locationKind = location_kind::kCity;
    ActivePrototype* prototypes[] = {&deposit, &city, &quest};
    // The caller passes 11, 12 or 13, so the remainders are 2, 0 and 1: 11 reads a quest, 12 a
    // deposit and 13 a city. Renumbering the cases or reordering the array changes this pairing.
    ActivePrototype& prototype = *prototypes[which % 3];
    std::unique_ptr<Entity> entity(prototype.CreateEntity());
    auto& active = static_cast<Active&>(*entity);
    active.SetWorld(&world);
    prototype.InitEntity(active, 0);
    active.ReadUpdate(stream, mask);
    active.Refresh();
    for (int step = 0; step < kStepsAfterUpdate; ++step) {
        active.Tick();
    }
    // The cast gives null for a city or a quest, which skips the check. An amount of zero passes
    // whatever the maximum is.
    if (auto* field = dynamic_cast<Deposit*>(&active)) {
        Require(field->GetAmount() <= field->GetMaxAmount() || field->GetAmount() == 0);
    }
}

// An effect, light, emitter, group, composite or flare (by the mask) after
// an update and a few steps; the world deletes nothing, so every kind may
// remove itself.
void ReadObjectKindUpdate(std::uint8_t mask, NetBitStream& stream, EntityWorld& world) {
    static EffectPrototype effect;
    static LightPrototype light;
    static EmitterPrototype emitter;
    static GroupPrototype group;
    static ObjectCompositePrototype composite;
    static FlarePrototype flare;
    light.values.lightKind = LightValues::kFading;
    light.values.periodMs = 100;
    emitter.emitPrototypeId = 1;
    emitter.maxAlive = 3;
    ObjectPrototype* prototypes[] = {&effect, &light, &emitter, &group, &composite, &flare};
    // The high four bits choose the kind: 0x30 gives 3, a group, and 0x60 wraps to 0, an effect.
    // The whole mask still reaches ReadUpdate, so the kind and the upper update bits are tied
    // together.
    ObjectPrototype& prototype = *prototypes[(mask >> 4) % 6];
    std::unique_ptr<Entity> entity(prototype.CreateEntity());
    auto& object = static_cast<Object&>(*entity);
    object.SetWorld(&world);
    prototype.InitEntity(object, 0);
    object.OnCreated();
    object.ReadUpdate(stream, mask);
    object.Refresh();
    for (int step = 0; step < kStepsAfterUpdate; ++step) {
        object.Tick();
    }
    // Called while the object still exists and even if it removed itself during a tick, since
    // removal only set a flag. The unique_ptr frees it afterwards.
    object.LeaveWorld();
}

void ReadEntityUpdate(std::uint8_t which, std::uint8_t mask, NetBitStream& stream) {
    static GridWorld world;
    std::unique_ptr<Entity> entity;
    // The top bit of the mask selects the exact-position prototype: 0x85 gives id 101, 0x05 gives
    // id 100.
    ActivePrototype& prototype = SharedActivePrototype((mask & 0x80) != 0);
    if (which == 0) {
        entity = std::make_unique<Entity>();
    } else if (which == 1) {
        entity = std::make_unique<Object>();
    } else {
        entity = std::make_unique<Active>();
    }
    entity->SetWorld(&world);
    if (which == 0) {
        // A bare Entity is only given its prototype; no InitEntity runs for it.
        entity->SetPrototype(&prototype);
    } else if (which == 1) {
        // The qualified name forces the ObjectPrototype version of the call. The entity here is an
        // Object, not an Active, so initialisation meant for an Active must not run on it.
        prototype.ObjectPrototype::InitEntity(*entity, 0);
    } else {
        prototype.InitEntity(*entity, 0);
    }
    entity->ReadUpdate(stream, mask);
    entity->Refresh();
    // Null for a bare Entity, which therefore gets neither the steps nor the coordinate checks.
    if (auto* object = dynamic_cast<Object*>(entity.get())) {
        for (int step = 0; step < kStepsAfterUpdate; ++step) {
            object->Tick();
        }
        const engine::Vec3 position = object->GetStoredPosition();
        Require(position.x >= -kMaxWorldCoordinate && position.x <= kMaxWorldCoordinate);
        Require(position.y >= -kMaxWorldCoordinate && position.y <= kMaxWorldCoordinate);
    }
}

} // namespace

// The entity tests feed this entry too; the fuzz target names it
// LLVMFuzzerTestOneInput when it links (fuzz/CMakeLists.txt).
extern "C" int EntityUpdateFuzzEntry(const std::uint8_t* data, std::size_t size) {
    // Both leading bytes are needed. An input of exactly two bytes is accepted and gives an empty
    // message, so the readers also meet a stream that ends at once.
    if (size < 2) {
        return 0;
    }
    // Folds the byte into 0 to 14, so 16 selects the same reader as 1.
    const std::uint8_t which = data[0] % 15;
    const std::uint8_t mask = data[1];
    NetBitStream stream(data + 2, size - 2, true);
    switch (which) {
    case 0:
    case 1:
    case 2:
        ReadEntityUpdate(which, mask, stream);
        break;
    case 3: {
        VarMap map;
        map.ReadBits(stream);
        break;
    }
    case 4: {
        TextMap map;
        map.ReadBits(stream);
        break;
    }
    case 5: {
        HeroStats stats;
        stats.ReadBits(stream);
        break;
    }
    case 7:
    case 8: {
        static GridWorld world;
        // Case 7 reads a plain person, case 8 a hero.
        ReadPersonUpdate(which == 8, mask, stream, world);
        break;
    }
    case 9: {
        static GridWorld world;
        ReadRobotUpdate(mask, stream, world);
        break;
    }
    case 10: {
        static GridWorld world;
        ReadItemUpdate(mask, stream, world);
        break;
    }
    case 11:
    case 12:
    case 13: {
        static GridWorld world;
        ReadActiveKindUpdate(which, mask, stream, world);
        break;
    }
    case 14: {
        static GridWorld world;
        ReadObjectKindUpdate(mask, stream, world);
        break;
    }
    // After the remainder, 6 is the only value without a case of its own, so this is the settings
    // reader.
    default: {
        GameEntrySettings settings;
        const bool ok = settings.ReadBits(stream);
        // The return value and the stream's failure state must agree in both directions.
        Require(ok == !stream.IsFailed());
        // A successful read leaves one requirement more than the entry count: 4 entries need 5.
        // After a failed read the size is not checked.
        Require(!ok || settings.requirements.size() == static_cast<std::size_t>(settings.entryCount) + 1);
        break;
    }
    }
    // Holds for every reader, also after a failed read: the offset must not have moved past the
    // message's last bit.
    Require(stream.GetReadOffset() <= stream.GetNumberOfBitsUsed());
    return 0;
}
