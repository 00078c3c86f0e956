/*
 * Checks entity and prototype behaviour from class codes through record loading, copying, naming,
 * stream updates and change events. Records are built as bytes by fixture writers, sometimes cut
 * short, then read back through a FileReader, so expected values follow from the byte layout. The
 * record tests share a prototype table that the fixture fills before the test body runs, and
 * entities refer to it by index. Many tests loop over a table of cases and stream the case into
 * the failure message, so a failing row can be told from its neighbours.
 */
#include "classes/entities/entity.h"

#include "classes/common/net_bit_stream.h"
#include "classes/entities/active.h"
#include "tests/classes/entities/entity_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using entity_fixtures::EntitySpec;
using entity_fixtures::PrototypeSpec;

// The class tree: each code with its parent.
const std::map<std::uint32_t, std::uint32_t>& Parents() {
    // Parent 0 marks the root and ends a walk. A non-zero parent must itself be a key here,
    // because DescendsFrom looks it up with at(), which throws for a missing key.
    static const std::map<std::uint32_t, std::uint32_t> parents = {
        {class_code::kEntity, 0},
        {class_code::kModifier, class_code::kEntity},
        {class_code::kObject, class_code::kEntity},
        {class_code::kFlare, class_code::kObject},
        {class_code::kEffect, class_code::kObject},
        {class_code::kLight, class_code::kObject},
        {class_code::kEmitter, class_code::kObject},
        {class_code::kObjectComposite, class_code::kObject},
        {class_code::kActive, class_code::kObject},
        {class_code::kPerson, class_code::kActive},
        {class_code::kHero, class_code::kPerson},
        {class_code::kRobot, class_code::kPerson},
        {class_code::kGroup, class_code::kActive},
        {class_code::kDeposit, class_code::kActive},
        {class_code::kItem, class_code::kActive},
        {class_code::kLocation, class_code::kActive},
        {class_code::kQuest, class_code::kActive},
    };
    return parents;
}

// Climbs from code towards the root until it meets kind or runs out at 0, so a class counts as its
// own kind. kHero as kObject passes kPerson and kActive and succeeds; kHero as kItem climbs past
// kEntity to 0 and fails.
bool DescendsFrom(std::uint32_t code, std::uint32_t kind) {
    for (std::uint32_t c = code; c != 0; c = Parents().at(c)) {
        if (c == kind) {
            return true;
        }
    }
    return false;
}

TEST(ClassCodeTest, KindTestsFollowTheTreeForAllSeventeenClasses) {
    // Also catches two class constants with equal values: the map would keep one of them and the
    // size would fall below 17.
    ASSERT_EQ(Parents().size(), 17u);
    for (const auto& [code, parent] : Parents()) {
        // The nested loops cover 17 x 17 = 289 pairs, so false answers are checked as well as true
        // ones. The tree above is the independent reference for the digit-based test in IsKindOf,
        // for entity codes and prototype codes alike.
        for (const auto& [kind, unused] : Parents()) {
            EXPECT_EQ(class_code::IsKindOf(code, kind), DescendsFrom(code, kind)) << std::hex << code << " as " << kind;
            const std::uint32_t prototypeCode = class_code::PrototypeCodeOf(code);
            EXPECT_EQ(class_code::IsKindOf(prototypeCode, class_code::PrototypeCodeOf(kind)), DescendsFrom(code, kind))
                << std::hex << prototypeCode << " as prototype of " << kind;
        }
    }
    // A kind's own variants in the low digits still count as that kind.
    EXPECT_TRUE(class_code::IsKindOf(0x2114ABCDu, class_code::kItem));
    EXPECT_FALSE(class_code::IsKindOf(0x2114ABCDu, class_code::kLocation));
    EXPECT_TRUE(class_code::IsKindOf(0x21112FFFu, class_code::kRobot));
}

TEST(ClassCodeTest, TheFactoryMakesTheClassesItHasRowsFor) {
    struct Case {
        std::uint32_t code;
        bool made;
    };
    // The last two rows are codes without a class; the factory must answer them with null, not
    // with a base prototype.
    const Case cases[] = {{0x10000000u, true}, {0x11000000u, true}, {0x11100000u, true},  {0x11112000u, true},
                          {0x11140000u, true}, {0x12000000u, true}, {0x12345678u, false}, {0u, false}};
    for (const Case& c : cases) {
        auto prototype = AbstractFactory::Instance().CreateEntityPrototype(c.code);
        // A null prototype is the expected result for some rows, so the check compares against
        // made and the block below is skipped for them.
        ASSERT_EQ(prototype != nullptr, c.made) << std::hex << c.code;
        if (prototype) {
            EXPECT_EQ(prototype->GetType(), c.code);
            // CreateEntity hands over a raw pointer that the caller must delete, hence the
            // unique_ptr. The entity's code is its prototype's code plus a constant offset.
            std::unique_ptr<Entity> entity(prototype->CreateEntity());
            EXPECT_EQ(entity->GetType(), c.code + class_code::kEntityCodeOffset);
        }
    }
}

// Gives the tests two prototypes, 3924 and 12, with the same variables: 100 holds 7 and 101 is
// written as 0. Other indices, such as 13, stay empty on purpose.
class EntityRecordTest : public EntityTest {
protected:
    void SetUp() override {
        // Must run first: the base clears the prototype table, so prototypes added earlier would
        // be lost.
        EntityTest::SetUp();
        PrototypeSpec plain;
        plain.classCode = 0x10000000u;
        plain.id = 3924;
        plain.name = "default";
        plain.vars = {{100, 7}, {101, 0}};
        AddPrototype(plain);
        // The spec is reused, so the second prototype differs from the first in id and name alone.
        plain.id = 12;
        plain.name = "twelve";
        AddPrototype(plain);
    }
    // Writes the spec to bytes, keeps at most cutTo of them and loads the rest into a new entity
    // that the caller owns. The default SIZE_MAX leaves the record whole.
    std::unique_ptr<Entity> Load(const EntitySpec& spec, std::size_t cutTo = SIZE_MAX) {
        entity_fixtures::ByteWriter writer;
        entity_fixtures::WriteEntityRecord(writer, spec);
        std::vector<std::uint8_t> bytes = writer.Bytes();
        // Guards against growth: resize with a larger count would pad the record with zero bytes,
        // and a reader could take them for real fields.
        if (cutTo < bytes.size()) {
            bytes.resize(cutTo);
        }
        FileReader reader;
        SetReaderBytes(reader, bytes);
        auto entity = std::make_unique<Entity>();
        // As the storage loads it: into the world and at the quality of the
        // client when the load was queued.
        entity->LoadWith(
            reader, EntityLoadContext{entity_services::GetFirstWorld(), entity_services::GetOptions().graphicsQuality});
        return entity;
    }
};

TEST_F(EntityRecordTest, ReadsEveryField) {
    EntitySpec spec;
    spec.classCode = class_code::kEntity;
    spec.name = "Gate";
    spec.flags = 0x4000 | 0x1;
    spec.prototypeIndex = 12;
    spec.vars = {{5, 55}, {6, 0}};
    std::unique_ptr<Entity> entity = Load(spec);
    EXPECT_EQ(entity->GetName(), "Gate");
    // kOwnVars is expected although the spec sets just 0x4000 and 0x1, because the spec carries
    // variables.
    EXPECT_EQ(entity->GetFlags(), 0x4000u | 0x1u | entity_flag::kOwnVars);
    ASSERT_NE(entity->GetPrototype(), nullptr);
    EXPECT_EQ(entity->GetPrototype()->GetId(), 12);
    EXPECT_EQ(entity->GetWorld(), &world);
    ASSERT_NE(entity->GetOwnVars(), nullptr);
    // Two pairs were written, but {6, 0} is not stored: a zero value reads the same as a missing
    // one.
    EXPECT_EQ(entity->GetOwnVars()->Size(), 1u);
    EXPECT_EQ(entity->GetVar(5), 55);
    // Neither id comes from the record, so both keep their initial 0.
    EXPECT_EQ(entity->GetServerId(), 0);
    EXPECT_EQ(entity->GetId(), 0u);
}

TEST_F(EntityRecordTest, EdgeCases) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        // Sets the flag while the spec has no variables, which separates an empty map from no map
        // at all.
        bool withVarsFlag;
        std::int32_t prototypeIndex;
        std::uint32_t expectedFlags;
        bool ownVars;
        std::int32_t expectedPrototype; // 0: none
    };
    // In the third row the flags add up to 0x2F1; loading removes 0x10, 0x20, 0x40 and 0x200,
    // together 0x270, and leaves 0x81.
    const Case cases[] = {
        {"no own variables without the flag", 0, false, 12, 0, false, 12},
        {"an empty own map with the flag and n = 0", 0, true, 12, entity_flag::kOwnVars, true, 12},
        {"run-time marks are dropped, deleted is kept", 0x1 | 0x10 | 0x20 | 0x40 | 0x200 | 0x80, false, 12, 0x81, false,
         12},
        {"index 0 is the default prototype", 0, false, 0, 0, false, 3924},
        {"an empty table entry gives none", 0, false, 13, 0, false, 0},
        {"an index above the table gives none", 0, false, 10000, 0, false, 0},
        {"a negative index gives none", 0, false, -1, 0, false, 0},
    };
    for (const Case& c : cases) {
        EntitySpec spec;
        spec.classCode = class_code::kEntity;
        spec.flags = c.flags | (c.withVarsFlag ? entity_flag::kOwnVars : 0);
        spec.prototypeIndex = c.prototypeIndex;
        std::unique_ptr<Entity> entity = Load(spec);
        EXPECT_EQ(entity->GetFlags(), c.expectedFlags) << c.what;
        EXPECT_EQ(entity->GetOwnVars() != nullptr, c.ownVars) << c.what;
        if (entity->GetOwnVars()) {
            EXPECT_EQ(entity->GetOwnVars()->Size(), 0u) << c.what;
        }
        // 0 can stand for no prototype here because the table holds just the ids 12 and 3924.
        EXPECT_EQ(entity->GetPrototype() ? entity->GetPrototype()->GetId() : 0, c.expectedPrototype) << c.what;
    }
}

TEST_F(EntityRecordTest, TruncatedRecordsKeepWhatWasNotRead) {
    EntitySpec spec;
    spec.classCode = class_code::kEntity;
    spec.name = "Cut";
    spec.flags = 0x4000;
    spec.prototypeIndex = 12;
    // name (4 + 3), flags (4), reserved (4), index (4).
    struct Case {
        std::size_t cutTo;
        const char* name;
        std::uint32_t flags;
        bool prototype;
    };
    // The fields end at bytes 7, 11, 15 and 19. A cut at 10 leaves three of the four flag bytes,
    // so the flags stay 0 and no partial value is taken. A cut at 15 loses the index, and then
    // there is no prototype, not even the default one that index 0 would give.
    const Case cases[] = {{0, "", 0, false},          {7, "Cut", 0, false},       {10, "Cut", 0, false},
                          {11, "Cut", 0x4000, false}, {15, "Cut", 0x4000, false}, {19, "Cut", 0x4000, true}};
    for (const Case& c : cases) {
        std::unique_ptr<Entity> entity = Load(spec, c.cutTo);
        EXPECT_EQ(entity->GetName(), c.name) << c.cutTo;
        EXPECT_EQ(entity->GetFlags(), c.flags) << c.cutTo;
        EXPECT_EQ(entity->GetPrototype() != nullptr, c.prototype) << c.cutTo;
    }
}

TEST_F(EntityRecordTest, PrototypeRecordSkipsZeroValuesAndGetVarPrefersOwnValues) {
    EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeByIndex(12);
    EXPECT_EQ(prototype->GetName(), "twelve");
    // The fixture wrote 100 and 101, but the zero for 101 is skipped on loading; Get then answers
    // 0 for the absent key.
    EXPECT_EQ(prototype->GetVars().Size(), 1u);
    EXPECT_EQ(prototype->GetVars().Get(101), 0);

    EntitySpec spec;
    spec.classCode = class_code::kEntity;
    spec.prototypeIndex = 12;
    spec.vars = {{100, 9}, {200, 0}};
    std::unique_ptr<Entity> withOwn = Load(spec);
    // The entity's own 9 hides the 7 of its prototype.
    EXPECT_EQ(withOwn->GetVar(100), 9);
    spec.vars = {{300, 1}};
    std::unique_ptr<Entity> other = Load(spec);
    // This entity has a map of its own, but without key 100, so the lookup goes on to the
    // prototype. A key found in neither place gives 0.
    EXPECT_EQ(other->GetVar(100), 7);
    EXPECT_EQ(other->GetVar(999), 0);
}

TEST_F(EntityRecordTest, PrototypeRecordCutShortKeepsDefaults) {
    PrototypeSpec spec;
    spec.classCode = 0x10000000u;
    spec.id = 44;
    spec.name = "n";
    spec.flags = 0x100;
    spec.vars = {{1, 2}, {3, 4}};
    struct Case {
        std::size_t cutTo;
        std::int32_t id;
        std::uint32_t flags;
        std::size_t vars;
    };
    // id 4, name 5, flags 4, n 1, pairs 8 each.
    const Case cases[] = {{2, 0, 0, 0},       {4, 44, 0, 0},      {13, 44, 0x100, 0},
                          {21, 44, 0x100, 0}, {22, 44, 0x100, 1}, {30, 44, 0x100, 2}};
    // The id ends at byte 4, the name at 9, the flags at 13, the count at 14 and the pairs at 22
    // and 30. A cut at 21 is one byte short of the first pair and keeps none; a cut at 22 keeps
    // one, although the count promises two.
    for (const Case& c : cases) {
        // LoadPrototype does not store its result in the table, so these partial prototypes cannot
        // disturb the fixture's entries.
        std::unique_ptr<EntityPrototype> prototype = LoadPrototype(spec, c.cutTo);
        EXPECT_EQ(prototype->GetId(), c.id) << c.cutTo;
        EXPECT_EQ(prototype->GetFlags(), c.flags) << c.cutTo;
        EXPECT_EQ(prototype->GetVars().Size(), c.vars) << c.cutTo;
    }
}

TEST_F(EntityRecordTest, CopiesDropRunTimeMarksAndAlwaysGetTheirOwnMap) {
    Entity source;
    source.SetPrototype(PrototypesManager::Instance().GetPrototypeByIndex(12));
    // 0x270 is the same set of marks that loading drops; 0x4000 is an ordinary flag and must
    // survive the copy.
    source.SetFlags(0x270 | 0x4000);
    source.SetServerId(77);
    source.SetName("Original");
    source.SetId(5);
    source.MarkChanged(2);
    std::unique_ptr<Entity> copy(source.Duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFlags(), 0x4000u);
    EXPECT_EQ(copy->GetServerId(), 77);
    EXPECT_EQ(copy->GetName(), "Original");
    // The id 5 and the pending change 2 belong to the source object and are not carried over,
    // while the server id and the name are.
    EXPECT_EQ(copy->GetId(), 0u);
    EXPECT_EQ(copy->GetChanged(), 0u);
    // The source has not been given variables at this point, yet the copy receives an empty map,
    // not null.
    ASSERT_NE(copy->GetOwnVars(), nullptr);
    EXPECT_EQ(copy->GetOwnVars()->Size(), 0u);

    source.MutableOwnVars().Set(8, 80);
    Entity target;
    target.MutableOwnVars().Set(9, 90);
    // Replaces the target's variables instead of merging them: key 9 is gone afterwards and reads
    // as 0.
    source.CopyTo(target);
    EXPECT_EQ(target.GetOwnVars()->Get(8), 80);
    EXPECT_EQ(target.GetOwnVars()->Get(9), 0);
    source.MutableOwnVars().Set(8, 81);
    EXPECT_EQ(target.GetOwnVars()->Get(8), 80) << "the copy has a map of its own";
}

TEST_F(EntityRecordTest, DebugStringAndDisplayName) {
    Entity entity;
    entity.SetPrototype(PrototypesManager::Instance().GetPrototypeByIndex(12));
    entity.SetId(0x80000003u);
    // The name is right-aligned in 32 columns, so the six letters of "twelve" follow 26 spaces.
    // The value from SetId appears at the end in hex; the leading id is a different number and is
    // still 0.
    const std::string expected = "id       0 pr  12 " + std::string(32 - 6, ' ') + "twelve cl    0 index 80000003";
    EXPECT_EQ(std::string(entity.DebugString()), expected);
    EXPECT_EQ(entity.GetDisplayName(), "twelve");
    // From here the display name is checked in order of priority: the service's text replaces the
    // prototype's raw name, and a name set on the entity beats both.
    InstallServices([](EntityServices& services) {
        services.getPrototypeName = [](const EntityPrototype& p) { return "entity_name_" + std::to_string(p.GetId()); };
    });
    EXPECT_EQ(entity.GetDisplayName(), "entity_name_12");
    entity.SetName("Own");
    EXPECT_EQ(entity.GetDisplayName(), "Own");
}

TEST(EntityUpdateTest, ReadsTheNameOnlyWithMaskBitZero) {
    struct Case {
        const char* what;
        std::uint8_t mask;
        bool cut;
        const char* name;
        std::uint32_t changed;
    };
    const Case cases[] = {
        {"mask bit 0 reads the name", 0x1, false, "Renamed", 1},
        {"without the bit nothing is read", 0x2, false, "Old", 0},
        {"a cut name leaves the old one", 0x1, true, "Old", 0},
    };
    for (const Case& c : cases) {
        NetBitStream whole;
        whole.WriteShortString("Renamed");
        // Four bytes cannot hold the seven letters of "Renamed", so the cut falls inside the
        // string.
        NetBitStream stream(whole.GetData(), c.cut ? 4 : whole.GetNumberOfBytesUsed(), true);
        Entity entity;
        entity.SetName("Old");
        entity.ReadUpdate(stream, c.mask);
        EXPECT_EQ(entity.GetName(), c.name) << c.what;
        EXPECT_EQ(entity.GetChanged(), c.changed) << c.what;
        // Failure is expected for the cut row alone; with mask 0x2 the reader must not touch the
        // stream.
        EXPECT_EQ(stream.IsFailed(), c.cut) << c.what;
    }
}

TEST_F(EntityRecordTest, ChangeMasksFlushAsOneEvent) {
    // Registers itself on construction and keeps the three words of each notification for
    // comparison.
    struct Spy : Observer {
        explicit Spy(Observers* subject) { Register(subject); }
        void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override {
            seen.push_back({static_cast<NotifyWord>(event), object, extra});
        }
        std::vector<std::array<NotifyWord, 3>> seen;
    };
    Entity entity;
    // Declared after the entity, so it is destroyed first, while its subject still exists.
    Spy spy(&entity);
    entity.FlushChanges();
    EXPECT_TRUE(spy.seen.empty());
    entity.MarkChanged(2);
    // Pending bits are merged: 2 | 32 = 34 reaches the observer as a single event at the flush.
    entity.MarkChanged(32);
    entity.FlushChanges();
    // Goes out at once without a flush, with the mask in the third word and 0 in the second, so
    // observers can tell the two masks apart.
    entity.NotifyChangedEx(4);
    ASSERT_EQ(spy.seen.size(), 2u);
    EXPECT_EQ(spy.seen[0], (std::array<NotifyWord, 3>{1, 34, 0}));
    EXPECT_EQ(spy.seen[1], (std::array<NotifyWord, 3>{1, 0, 4}));
    EXPECT_EQ(entity.GetChanged(), 0u);
}

} // namespace
