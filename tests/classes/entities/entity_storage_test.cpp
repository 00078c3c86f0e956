/*
 * Loads world files built in memory into an EntityStorage and checks which entities get a place,
 * which places stay empty and where a load stops. Most tests describe entities as specs, turn them
 * into file bytes, load these and compare the x position of each place, so x serves as a name for
 * the record it came from. Ids are places counted from 1. Further tests cover adding, marking and
 * purging entities, the class codes kept beside the places, the notice sent on destruction and the
 * sample prototype table.
 */
#include "classes/entities/entity_storage.h"

#include "classes/entities/active.h"
#include "classes/entities/modifier.h"
#include "tests/classes/entities/entity_test_support.h"

#include <gtest/gtest.h>

namespace {

using entity_fixtures::EntitySpec;
using entity_fixtures::PrototypeSpec;

// Prototypes have to be in place before a file is loaded, since a record whose prototype is not
// found gives an empty place. The setup therefore adds them for each test, and the tests pick from
// them by index.
class EntityStorageTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        for (const PrototypeSpec& spec : entity_fixtures::SamplePrototypes()) {
            AddPrototype(spec);
        }
        PrototypeSpec grass;
        // Two names that both have to do with grass, but the tests expect just "grass_big" to be
        // left out at quality 0. "Grass" is the counterexample that must stay.
        grass.id = 50;
        grass.name = "grass_big";
        AddPrototype(grass);
        grass.id = 51;
        grass.name = "Grass";
        AddPrototype(grass);
    }
    // Loads into the shared storage and replaces what it held, so one test can call this several
    // times. No load context is passed here, so world and quality come from the installed
    // services.
    EntityFileResult LoadFile(const std::vector<std::uint8_t>& bytes) {
        FileReader reader;
        SetReaderBytes(reader, bytes);
        return storage.Load(reader);
    }
    static EntitySpec ObjectOf(std::int32_t prototype, float x = 0.0f) {
        EntitySpec spec;
        spec.prototypeIndex = prototype;
        spec.position[0] = x;
        return spec;
    }
    // The x of each stored place; -1 for an empty one.
    std::vector<float> Places() const {
        std::vector<float> places;
        for (std::size_t i = 0; i < storage.Size(); ++i) {
            const Entity* entity = storage.At(i);
            // The cast is unchecked: use this after loads whose entities are objects or derive
            // from them, not with a plain entity in the storage.
            places.push_back(entity ? static_cast<const Object*>(entity)->GetStoredPosition().x : -1.0f);
        }
        return places;
    }
    void SetQuality(std::int32_t quality) {
        // The inner function takes its own copy of the quality, because it is called during later
        // loads, when the parameter of SetQuality is gone.
        InstallServices([quality](EntityServices& services) {
            services.getOptions = [quality] {
                EntityClientOptions options;
                options.graphicsQuality = quality;
                return options;
            };
        });
    }

    EntityStorage storage;
};

TEST_F(EntityStorageTest, LoadsEveryClassAndEmptyPlaces) {
    EntitySpec active;
    active.classCode = class_code::kActive;
    active.prototypeIndex = 1644;
    active.hitPoints = 12;
    EntitySpec empty;
    empty.classCode = 0;
    EntitySpec plain;
    plain.classCode = class_code::kEntity;
    plain.prototypeIndex = 131;
    // The four records are an object, an empty place, an active and a plain entity. The empty one
    // counts towards the size, so the active stands at place 2 and has id 3.
    const EntityFileResult result = LoadFile(entity_fixtures::EntityFile({ObjectOf(1011, 5), empty, active, plain}));
    ASSERT_TRUE(result.Ok());
    ASSERT_EQ(storage.Size(), 4u);
    EXPECT_EQ(storage.At(0)->GetType(), class_code::kObject);
    EXPECT_EQ(storage.At(1), nullptr);
    EXPECT_EQ(storage.At(2)->GetType(), class_code::kActive);
    EXPECT_EQ(static_cast<Active*>(storage.At(2))->GetHitPoints(), 12);
    EXPECT_EQ(storage.At(3)->GetType(), class_code::kEntity);
    EXPECT_EQ(storage.Find(1), storage.At(0));
    // The top bit of an id is ignored by the lookup: 0x80000003 finds the same entity as 3, which
    // is at place 2.
    EXPECT_EQ(storage.Find(0x80000003u), storage.At(2));
    EXPECT_EQ(storage.Find(0), nullptr);
    EXPECT_EQ(storage.Find(5), nullptr);
}

TEST_F(EntityStorageTest, DroppedEntitiesTakeNoPlace) {
    EntitySpec hidden = ObjectOf(1011, 2);
    hidden.flags = entity_flag::kHideMask;
    hidden.hideMask = 0x01; // shown only at quality 0; the default is 2
    EntitySpec deleted = ObjectOf(1011, 4);
    deleted.flags = entity_flag::kDeleted;
    ASSERT_TRUE(LoadFile(entity_fixtures::EntityFile({ObjectOf(1011, 1), hidden, ObjectOf(1011, 3), deleted})).Ok());
    // Dropped records leave no gap, unlike empty ones: the entity with x 3 moves up to place 1.
    EXPECT_EQ(Places(), std::vector<float>({1, 3}));
}

TEST_F(EntityStorageTest, ALoadTakesItsWorldAndQualityFromItsQueueingNotFromTheClient) {
    // The client has since moved on to another world and quality: the
    // load, running off the main thread, must not see either.
    RecordingEntityWorld later;
    InstallServices([&later](EntityServices& services) {
        services.getFirstWorld = [&later]() -> EntityWorld* { return &later; };
        services.getOptions = [] {
            EntityClientOptions options;
            options.graphicsQuality = 0;
            return options;
        };
    });
    EntitySpec hidden = ObjectOf(1011, 2);
    hidden.flags = entity_flag::kHideMask;
    // Bit n of the mask stands for quality n, so 0x04 is quality 2. With the client's present
    // quality of 0 the entity would be dropped, which is how the test tells the two sources apart.
    hidden.hideMask = 0x04; // shown at quality 2 only
    FileReader reader;
    SetReaderBytes(reader, entity_fixtures::EntityFile({ObjectOf(1011, 1), hidden}));
    // The context carries both the world and the quality of the queued load, and both have to win
    // over the services installed above.
    ASSERT_TRUE(storage.Load(reader, EntityLoadContext{&world, 2}).Ok());
    EXPECT_EQ(Places(), std::vector<float>({1, 2})) << "kept at the queued quality 2";
    for (std::size_t i = 0; i < storage.Size(); ++i) {
        EXPECT_EQ(storage.At(i)->GetWorld(), &world) << i;
    }
}

TEST_F(EntityStorageTest, GrassIsLeftOutAtTheLowestQualityOnly) {
    const std::vector<std::uint8_t> file =
        entity_fixtures::EntityFile({ObjectOf(50, 1), ObjectOf(51, 2), ObjectOf(1011, 3)});
    SetQuality(0);
    ASSERT_TRUE(LoadFile(file).Ok());
    // At quality 0 the object of prototype 50 is gone without leaving an empty place; the one of
    // 51 stays although its name is Grass.
    EXPECT_EQ(Places(), std::vector<float>({2, 3}));
    SetQuality(1);
    ASSERT_TRUE(LoadFile(file).Ok());
    EXPECT_EQ(Places(), std::vector<float>({1, 2, 3}));
}

TEST_F(EntityStorageTest, AnUnknownClassCodeStopsWithItsOffset) {
    EntitySpec robot = ObjectOf(1644);
    robot.classCode = 0x7EADBEEFu;
    // A file with just the first record is as long as the offset at which the second record starts
    // in the longer file. This gives the expected offset without writing record sizes into the
    // test.
    const std::vector<std::uint8_t> first = entity_fixtures::EntityFile({ObjectOf(1011, 1)});
    const EntityFileResult result =
        LoadFile(entity_fixtures::EntityFile({ObjectOf(1011, 1), robot, ObjectOf(1011, 3)}));
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.status, EntityFileResult::Status::UnknownClassCode);
    EXPECT_EQ(result.classCode, 0x7EADBEEFu);
    EXPECT_EQ(result.offset, static_cast<std::int32_t>(first.size()));
    // What was read before the unknown code stays in the storage; the third record is not reached,
    // as the length of an unknown record can't be known.
    EXPECT_EQ(Places(), std::vector<float>({1}));
}

TEST_F(EntityStorageTest, RecordsWithoutAPrototypeLeaveAnEmptyPlace) {
    EntitySpec missing = ObjectOf(2222, 2); // an empty table entry
    EntitySpec beyond = ObjectOf(10000, 3);
    EntitySpec wrongClass = ObjectOf(1644, 4); // an active prototype may stand behind an object...
    EntitySpec activeOnObject = ObjectOf(1011, 5);
    activeOnObject.classCode = class_code::kActive; // ...but an object prototype not behind an active
    const EntityFileResult result = LoadFile(entity_fixtures::EntityFile(
        {ObjectOf(1011, 1), missing, beyond, wrongClass, activeOnObject, ObjectOf(1011, 6)}));
    ASSERT_TRUE(result.Ok());
    // The three are the empty table entry, the index past the table and the active record on an
    // object prototype. The load still counts as a success.
    EXPECT_EQ(result.droppedWithoutPrototype, 3);
    EXPECT_EQ(Places(), std::vector<float>({1, -1, -1, 4, -1, 6}));
}

TEST_F(EntityStorageTest, TruncatedAndForgedFilesEndAtTheData) {
    const std::vector<std::uint8_t> whole =
        entity_fixtures::EntityFile({ObjectOf(1011, 1), ObjectOf(1011, 2), ObjectOf(1011, 3)});
    // Each shorter length is tried, from no bytes at all to one byte less than the whole. A file
    // that ends early is not an error for the loader; it just yields no more than the three
    // entities.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_TRUE(LoadFile(part).Ok()) << cut;
        ASSERT_LE(storage.Size(), 3u) << cut;
    }
    std::vector<std::uint8_t> forged = whole;
    // The first four bytes are the count, lowest byte first. These values make it 0x7FFFFFFF, far
    // more than the file holds, and the three real records must still load without trouble from
    // the count.
    forged[0] = 0xFF;
    forged[1] = 0xFF;
    forged[2] = 0xFF;
    forged[3] = 0x7F;
    ASSERT_TRUE(LoadFile(forged).Ok());
    EXPECT_EQ(Places(), std::vector<float>({1, 2, 3}));
    // With the top byte at 0xFF as well the count is -1, and nothing is read. The earlier load's
    // three entities are gone too.
    forged[3] = 0xFF; // negative
    ASSERT_TRUE(LoadFile(forged).Ok());
    EXPECT_EQ(storage.Size(), 0u);
}

TEST_F(EntityStorageTest, PurgeWaitsForAHundredAndReusesTheEarliestPlaceFirst) {
    EntityStorage global;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 150; ++i) {
        ids.push_back(global.Add(std::make_unique<Entity>()));
    }
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(ids.back(), 150u);
    // Removal order: 30, 31, ..., 128 (99 of them), then 10.
    for (std::uint32_t id = 30; id < 129; ++id) {
        global.At(id - 1)->AddFlags(entity_flag::kDeleted);
        // Removal accepts ids with the top bit set, just as the lookup does, and the purge below
        // has to free the right places from them.
        global.MarkRemoved(id | 0x80000000u);
    }
    global.PurgeRemoved(1);
    EXPECT_NE(global.At(29), nullptr) << "99 removals delete nothing";
    EXPECT_EQ(global.Find(30), nullptr) << "a deleted entity is absent to lookups";
    // This is the hundredth removal, and with it the purge in mode 1 goes ahead. Entity 10 was
    // never flagged as deleted: being marked for removal is enough.
    global.MarkRemoved(10);
    global.PurgeRemoved(1);
    EXPECT_EQ(global.At(29), nullptr);
    EXPECT_EQ(global.At(9), nullptr);
    EXPECT_TRUE(global.GetPendingRemoval().empty());
    // Places are reused in the order of their removal, not from the lowest number up: 30 was
    // removed first, so it comes before 10.
    EXPECT_EQ(global.Add(std::make_unique<Entity>()), 30u);
    EXPECT_EQ(global.Add(std::make_unique<Entity>()), 31u);

    global.MarkRemoved(1);
    global.PurgeRemoved(0);
    EXPECT_EQ(global.At(0), nullptr) << "other modes purge any number";
    global.Clear();
    // Place 32 would be next in line for reuse, so getting id 1 shows that Clear forgets the freed
    // places along with the entities.
    EXPECT_EQ(global.Add(std::make_unique<Entity>()), 1u);
}

// Every place's class code is its entity's, 0 for an empty place and for
// one past the end.
void ExpectClassCodesMatchThePlaces(const EntityStorage& storage, const char* after) {
    // The loop runs one step past the last place on purpose, because a lookup there has to give 0
    // rather than a leftover code.
    for (std::size_t i = 0; i <= storage.Size(); ++i) {
        const Entity* entity = storage.At(i);
        EXPECT_EQ(storage.ClassCodeAt(i), entity != nullptr ? entity->GetType() : 0u) << after << ", place " << i;
    }
}

TEST_F(EntityStorageTest, ClassCodesFollowEveryWayAPlaceFillsOrEmpties) {
    EntitySpec active = ObjectOf(1644);
    active.classCode = class_code::kActive;
    EntitySpec empty;
    empty.classCode = 0;
    ASSERT_TRUE(LoadFile(entity_fixtures::EntityFile({ObjectOf(1011, 1), empty, active})).Ok());
    ExpectClassCodesMatchThePlaces(storage, "a load");
    EXPECT_EQ(storage.ClassCodeAt(2), class_code::kActive);
    // The first load filled three places and this one fills a single place. Codes left over from
    // the longer load would show at places 1 and 2.
    ASSERT_TRUE(LoadFile(entity_fixtures::EntityFile({active})).Ok());
    ExpectClassCodesMatchThePlaces(storage, "a shorter load over it");
    EXPECT_EQ(storage.ClassCodeAt(2), 0u);

    // Add returns an id, and the place is one lower, hence the added - 1 in the lines below.
    const std::uint32_t added = storage.Add(std::make_unique<Modifier>());
    ExpectClassCodesMatchThePlaces(storage, "an add");
    storage.At(added - 1)->AddFlags(entity_flag::kDeleted);
    storage.MarkRemoved(added);
    // Mode 0 purges at once; mode 1 would wait for a hundred removals and the place would still be
    // filled.
    storage.PurgeRemoved(0);
    ExpectClassCodesMatchThePlaces(storage, "a purge");
    EXPECT_EQ(storage.ClassCodeAt(added - 1), 0u);
    // The new entity has another class than the modifier that stood here, so a code that is not
    // rewritten on reuse would be caught.
    ASSERT_EQ(storage.Add(std::make_unique<Entity>()), added) << "the place is reused";
    ExpectClassCodesMatchThePlaces(storage, "a reused place");
    EXPECT_EQ(storage.ClassCodeAt(added - 1), class_code::kEntity);

    EntitySpec unknown = ObjectOf(1011);
    unknown.classCode = 0x7EADBEEFu;
    EXPECT_FALSE(LoadFile(entity_fixtures::EntityFile({ObjectOf(1011, 1), unknown})).Ok());
    ExpectClassCodesMatchThePlaces(storage, "a load stopped at an unknown class");
    storage.Clear();
    EXPECT_EQ(storage.ClassCodeAt(0), 0u) << "a clear";
}

TEST_F(EntityStorageTest, DestructionTellsTheObservers) {
    int destroyed = 0;
    {
        auto doomed = std::make_unique<EntityStorage>();
        // Counts just the destruction event: the comparison adds 1 for it and 0 for any other
        // event. The counter lives outside the inner block, so it can be read after both the
        // storage and the spy are gone.
        struct Spy : ObserverDestroy {
            Spy(Observers* subject, int& count) : ObserverDestroy(subject), count_(count) {}
            void OnNotify(std::int32_t event, NotifyWord, NotifyWord) override { count_ += event == kEventDestroyed; }
            int& count_;
        } spy(doomed.get(), destroyed);
        // The storage is destroyed while the spy is still alive; at the end of the block the spy
        // would go first and could not be told.
        doomed.reset();
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(EntityStorageTest, TheSamplePrototypeTableHoldsTheNamesTheClientLooksUp) {
    const std::vector<std::uint8_t> table =
        entity_fixtures::PrototypeTableFile(entity_fixtures::SamplePrototypes(), true);
    // Ends the test before the header bytes below are read from a table that is too short.
    ASSERT_GE(table.size(), 6u);
    EXPECT_EQ(table[0], 'K');
    EXPECT_EQ(table[1], 'Q');
    EXPECT_EQ(table[2], 2);
    for (std::int32_t id : {131, 132, 134, 1011, 1360, 1644, 3924, 3936, 3937}) {
        EXPECT_NE(GetPrototypeByIndex(id), nullptr) << id;
    }
    for (const char* name : {"NextCircle", "Ex_HeroMoney1", "Ex_HeroMoney2", "Ex_HeroSkillEngineering"}) {
        EXPECT_NE(PrototypesManager::Instance().FindIndexByName(name), 0) << name;
    }
    // Names are matched without regard to case. The loop above has already shown that the index is
    // not 0, so two failed lookups can't pass as equal here.
    EXPECT_EQ(PrototypesManager::Instance().FindIndexByName("nextcircle"),
              PrototypesManager::Instance().FindIndexByName("NextCircle"));
    // Index 0 means no prototype, and 10000 lies past the end of the table; both have to give
    // null.
    EXPECT_EQ(GetPrototypeByIndex(0), nullptr);
    EXPECT_EQ(GetPrototypeByIndex(10000), nullptr);
}

} // namespace
