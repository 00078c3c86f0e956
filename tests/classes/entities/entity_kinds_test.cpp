/*
 * Writes one prototype and one entity of each listed class into a table file and a world file,
 * loads both and compares the results with what was written. The records lie back to back, so a
 * reader that takes too many or too few bytes for its class spoils the records after it; a plain
 * object placed last shows that the position was still right at the end. The table has to be
 * loaded before the world file, since entities refer to prototypes by index. A second test covers
 * the clean-up of group members that follows a table load.
 */
#include "classes/entities/deposit.h"
#include "classes/entities/effect.h"
#include "classes/entities/emitter.h"
#include "classes/entities/entity_storage.h"
#include "classes/entities/flare.h"
#include "classes/entities/group.h"
#include "classes/entities/light.h"
#include "classes/entities/location.h"
#include "classes/entities/modifier.h"
#include "classes/entities/object_composite.h"
#include "classes/entities/quest.h"
#include "tests/classes/entities/entity_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using entity_fixtures::EntitySpec;
using entity_fixtures::PrototypeSpec;

// One prototype of every class, each with a value of its own fields that the
// check below reads back; the table after it proves the record's length.
struct KindCase {
    // The class code of the entity; the prototype's code is derived from it with PrototypeCodeOf,
    // so a case can't pair two classes that don't belong together.
    std::uint32_t entityCode;
    // Each of the four functions may be null, which means default fields or no extra check. The
    // test asks before it calls, because calling an empty std::function throws.
    std::function<void(PrototypeSpec&)> fill;
    std::function<void(const EntityPrototype&)> checkPrototype;
    std::function<void(EntitySpec&)> fillEntity;
    std::function<void(const Entity&)> checkEntity;
};

// The cast is to a reference, so a prototype of the wrong class throws std::bad_cast and fails the
// test instead of being read through the wrong type.
template <typename T>
const T& As(const EntityPrototype& prototype) {
    return dynamic_cast<const T&>(prototype);
}

template <typename T>
const T& As(const Entity& entity) {
    return dynamic_cast<const T&>(entity);
}

// The order of the cases matters: the place in this list sets the id (the first is 200, the next
// 201) and also the entity's place in the storage. The list is built once and returned by
// reference, so the loops that write and check see the same cases.
const std::vector<KindCase>& Kinds() {
    static const std::vector<KindCase> kinds = {
        {class_code::kEntity, nullptr, nullptr, nullptr, nullptr},
        {class_code::kObject, [](PrototypeSpec& p) { p.size[2] = 40.0f; },
         [](const EntityPrototype& p) { EXPECT_EQ(As<ObjectPrototype>(p).size.z, 40.0f); }, nullptr, nullptr},
        {class_code::kActive, [](PrototypeSpec& p) { p.maxHitPoints = 77; },
         [](const EntityPrototype& p) { EXPECT_EQ(As<ActivePrototype>(p).maxHitPoints, 77); },
         [](EntitySpec& e) { e.hitPoints = 9; }, [](const Entity& e) { EXPECT_EQ(As<Active>(e).GetHitPoints(), 9); }},
        {class_code::kPerson,
         [](PrototypeSpec& p) {
             p.speed = 12.5f;
             p.orderRecord = {0};
         },
         nullptr, [](EntitySpec& e) { e.orderRecord = {0}; }, nullptr},
        {class_code::kHero, [](PrototypeSpec& p) { p.orderRecord = {0}; }, nullptr, nullptr, nullptr},
        {class_code::kRobot,
         [](PrototypeSpec& p) {
             p.orderRecord = {0};
             p.robotRecord = entity_fixtures::RobotRecord({});
         },
         nullptr, [](EntitySpec& e) { e.orderRecord = {0}; }, nullptr},
        {class_code::kGroup,
         [](PrototypeSpec& p) {
             // The second member gives nothing but a prototype id of 0. It is expected back as {0,
             // -1, 0, 0}, so a member without a prototype still keeps its place, with -1 in the
             // second field.
             p.groupMembers = {{3924, 2, 3, 4}, {0}};
         },
         [](const EntityPrototype& p) {
             EXPECT_EQ(As<GroupPrototype>(p).members, (std::vector<GroupMember>{{3924, 2, 3, 4}, {0, -1, 0, 0}}));
         },
         nullptr, nullptr},
        {class_code::kDeposit, [](PrototypeSpec& p) { p.depositKind = 6; },
         [](const EntityPrototype& p) { EXPECT_EQ(As<DepositPrototype>(p).depositKind, 6); }, nullptr, nullptr},
        {class_code::kItem, nullptr, nullptr, nullptr, nullptr},
        {class_code::kLocation, [](PrototypeSpec& p) { p.locationKindName = "Teleport"; },
         [](const EntityPrototype& p) { EXPECT_EQ(As<LocationPrototype>(p).locationKind, location_kind::kTeleport); },
         nullptr, [](const Entity& e) { EXPECT_TRUE(e.TestHolderChain()); }},
        {class_code::kQuest, [](PrototypeSpec& p) { p.questKind = 4; },
         [](const EntityPrototype& p) { EXPECT_EQ(As<QuestPrototype>(p).questKind, 4); }, nullptr, nullptr},
        {class_code::kFlare, [](PrototypeSpec& p) { p.flareIndex = 3; },
         [](const EntityPrototype& p) { EXPECT_EQ(As<FlarePrototype>(p).flareIndex, 3); },
         [](EntitySpec& e) { e.flareIndex = 5; }, [](const Entity& e) { EXPECT_EQ(As<Flare>(e).flareIndex, 5); }},
        {class_code::kEffect,
         [](PrototypeSpec& p) {
             // Both low bits are set, but the check below looks at moveWithObject alone.
             p.effectBits = 0x3;
             p.effectIndex = 2;
             p.lifeMs = 120;
         },
         [](const EntityPrototype& p) {
             const auto& effect = As<EffectPrototype>(p);
             EXPECT_TRUE(effect.moveWithObject);
             EXPECT_EQ(effect.effectIndex, 2);
             EXPECT_EQ(effect.lifeMs, 120);
         },
         [](EntitySpec& e) {
             e.startPosition[0] = 7.0f;
             e.lifeSteps = 11;
         },
         [](const Entity& e) {
             EXPECT_EQ(As<Effect>(e).GetStartPosition().x, 7.0f);
             EXPECT_EQ(As<Effect>(e).GetLifeSteps(), 11);
             EXPECT_TRUE(e.HasFlag(entity_flag::kNoShadow));
         }},
        {class_code::kLight,
         [](PrototypeSpec& p) {
             p.light.kind = 2;
             p.light.range = 300.0f;
             p.light.flareIndex = 1;
         },
         [](const EntityPrototype& p) {
             const LightValues& values = As<LightPrototype>(p).values;
             EXPECT_EQ(values.lightKind, 2);
             EXPECT_EQ(values.range, 300.0f);
             EXPECT_EQ(values.lightFlareIndex, 1);
         },
         [](EntitySpec& e) {
             e.light.color[1] = 0.5f;
             e.light.periodMs = 400;
         },
         [](const Entity& e) {
             EXPECT_EQ(As<Light>(e).values.color.y, 0.5f);
             EXPECT_EQ(As<Light>(e).values.periodMs, 400);
         }},
        {class_code::kEmitter,
         [](PrototypeSpec& p) {
             p.emitPrototypeId = 3924;
             p.offMs = 400.0f;
             p.cycles = 2;
         },
         [](const EntityPrototype& p) {
             const auto& emitter = As<EmitterPrototype>(p);
             EXPECT_EQ(emitter.emitPrototypeId, 3924);
             // The fill above does not set this field, so 200 is a default that has to survive the
             // trip through the file.
             EXPECT_EQ(emitter.scatterRadius, 200);
             EXPECT_EQ(emitter.offMs, 400.0f);
             EXPECT_EQ(emitter.cycles, 2);
         },
         [](EntitySpec& e) {
             // The step count is read back below; the three saved ids are there to give the record
             // a list of variable length, whose size the reader must get right for the next record
             // to load.
             e.emitterStepCount = 12;
             e.savedIds = {4, 5, 6};
         },
         [](const Entity& e) { EXPECT_EQ(As<Emitter>(e).GetStepCount(), 12); }},
        {class_code::kObjectComposite,
         [](PrototypeSpec& p) {
             // One part with two placements of twelve floats, then a part with none. Reading index
             // 11 of the second placement checks the very last float of the list, and the id 1011
             // after it shows that the empty list was not skipped or misread.
             p.parts = {{0, {std::vector<float>(12, 1.0f), std::vector<float>(12, 2.0f)}}, {1011, {}}};
         },
         [](const EntityPrototype& p) {
             const auto& composite = As<ObjectCompositePrototype>(p);
             ASSERT_EQ(composite.parts.size(), 2u);
             ASSERT_EQ(composite.parts[0].placements.size(), 2u);
             EXPECT_EQ(composite.parts[0].placements[1][11], 2.0f);
             EXPECT_EQ(composite.parts[1].prototypeId, 1011);
         },
         nullptr, nullptr},
        {class_code::kModifier,
         [](PrototypeSpec& p) {
             p.effects = {{40, 1, 5.0f}};
         },
         [](const EntityPrototype& p) { EXPECT_EQ(As<ModifierPrototype>(p).effects.size(), 1u); }, nullptr, nullptr},
    };
    return kinds;
}

// The seventeen kinds take ids 200 to 216, well short of kLastId, so the closing record can't
// collide with one of them. Keep that gap when kinds are added.
constexpr std::int32_t kFirstId = 200;
constexpr std::int32_t kLastId = 300; // a plain object after every kind

class EntityKindsTest : public EntityTest {};

TEST_F(EntityKindsTest, APrototypeTableAndAWorldFileWithEveryKindLoad) {
    // Guards the list itself: a case that is removed or added by mistake would otherwise just
    // change what the loops below cover.
    ASSERT_EQ(Kinds().size(), 17u);
    std::vector<PrototypeSpec> prototypes;
    std::vector<EntitySpec> entities;
    std::int32_t id = kFirstId;
    for (const KindCase& kind : Kinds()) {
        PrototypeSpec prototype;
        prototype.classCode = class_code::PrototypeCodeOf(kind.entityCode);
        prototype.id = id;
        prototype.name = "kind_" + std::to_string(id);
        if (kind.fill) {
            kind.fill(prototype);
        }
        prototypes.push_back(prototype);
        EntitySpec entity;
        entity.classCode = kind.entityCode;
        // The prototype index equals the id given to the prototype above; this is the link that
        // GetPrototype is checked against after the load.
        entity.prototypeIndex = id;
        entity.name = prototype.name;
        if (kind.fillEntity) {
            kind.fillEntity(entity);
        }
        entities.push_back(entity);
        ++id;
    }
    PrototypeSpec last;
    last.id = kLastId;
    last.name = "after_every_kind";
    prototypes.push_back(last);
    EntitySpec lastEntity;
    lastEntity.prototypeIndex = kLastId;
    // A value found nowhere else in the file, so reading it back from the last entity shows that
    // the reader was still in step.
    lastEntity.position[0] = 123.0f;
    entities.push_back(lastEntity);

    FileReader tableReader;
    SetReaderBytes(tableReader, entity_fixtures::PrototypeTableFile(prototypes, true));
    const PrototypeTableResult table = PrototypesManager::Instance().Load(tableReader);
    // On failure the status and the byte offset are printed, which leads to the record where the
    // table went wrong.
    ASSERT_TRUE(table.Ok()) << static_cast<int>(table.status) << " at " << table.offset;
    FileReader entityReader;
    SetReaderBytes(entityReader, entity_fixtures::EntityFile(entities));
    EntityStorage storage;
    ASSERT_TRUE(storage.Load(entityReader).Ok());
    ASSERT_EQ(storage.Size(), Kinds().size() + 1);

    id = kFirstId;
    // The place and the id move together: place 0 belongs to id 200, place 16 to id 216. This
    // holds because no entity of the file is dropped, as the size check above confirms.
    for (std::size_t i = 0; i < Kinds().size(); ++i, ++id) {
        const KindCase& kind = Kinds()[i];
        SCOPED_TRACE(testing::Message() << std::hex << kind.entityCode);
        const EntityPrototype* prototype = GetPrototypeByIndex(id);
        ASSERT_NE(prototype, nullptr);
        EXPECT_EQ(prototype->GetType(), class_code::PrototypeCodeOf(kind.entityCode));
        EXPECT_EQ(prototype->GetName(), "kind_" + std::to_string(id));
        if (kind.checkPrototype) {
            kind.checkPrototype(*prototype);
        }
        const Entity* entity = storage.At(i);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetType(), kind.entityCode);
        // Compares addresses, not contents: the entity has to point at the table's own prototype.
        EXPECT_EQ(entity->GetPrototype(), prototype);
        if (kind.checkEntity) {
            kind.checkEntity(*entity);
        }
        // The prototype's own class makes the same class of entity.
        std::unique_ptr<Entity> made(const_cast<EntityPrototype*>(prototype)->CreateEntity());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetType(), kind.entityCode);
    }
    const EntityPrototype* after = GetPrototypeByIndex(kLastId);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetName(), "after_every_kind");
    // The cast is unchecked and relies on the default class of EntitySpec being an object with a
    // position. The index is the number of kinds, which is the place right after the last of them.
    EXPECT_EQ(static_cast<const Object*>(storage.At(Kinds().size()))->GetStoredPosition().x, 123.0f);
}

TEST_F(EntityKindsTest, GroupsLoseTheirLightMembersWhenTheTableLoads) {
    PrototypeSpec light;
    light.classCode = class_code::PrototypeCodeOf(class_code::kLight);
    light.id = 20;
    PrototypeSpec robot;
    robot.classCode = class_code::PrototypeCodeOf(class_code::kActive);
    robot.id = 21;
    PrototypeSpec group;
    group.classCode = class_code::PrototypeCodeOf(class_code::kGroup);
    group.id = 22;
    // Prototype 20 is the light and 21 the active one. Of the five members both {20} entries must
    // go, while the member with id 0 has to stay.
    group.groupMembers = {{20}, {21, 1}, {20}, {0}, {21, 2}};
    FileReader reader;
    // The group is written before the light and the active prototype, so the class of its members
    // is not yet known when its own record comes up. The clean-up therefore has to wait for the
    // whole table.
    SetReaderBytes(reader, entity_fixtures::PrototypeTableFile({group, light, robot}, true));
    ASSERT_TRUE(PrototypesManager::Instance().Load(reader).Ok());
    const auto& members = static_cast<const GroupPrototype*>(GetPrototypeByIndex(22))->members;
    // The remaining members keep their order, and the two entries for 21 are not merged: their
    // second fields, 1 and 2, tell them apart.
    EXPECT_EQ(members, (std::vector<GroupMember>{{21, 1, 0, 0}, {0, -1, 0, 0}, {21, 2, 0, 0}}));
}

} // namespace
