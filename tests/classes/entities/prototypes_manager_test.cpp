/*
 * Builds prototype tables byte by byte in memory, loads them into the shared prototype manager and
 * checks which records end up in which slot. A test describes its records as specs, turns them
 * into table bytes, and then compares the load result and the stored prototypes. The manager is
 * one instance for the whole process, so prototypes from one load stay until it is cleared.
 */
#include "classes/entities/prototypes_manager.h"

#include "tests/classes/entities/entity_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using entity_fixtures::PrototypeSpec;
using entity_fixtures::PrototypeTableFile;
using Status = PrototypeTableResult::Status;

PrototypeSpec Spec(std::int32_t id, std::string name, std::uint32_t classCode = 0x11000000u, std::uint32_t flags = 0) {
    PrototypeSpec spec;
    spec.classCode = classCode;
    spec.id = id;
    spec.name = std::move(name);
    spec.flags = flags;
    return spec;
}

// Clears the shared manager on both sides of a test, so that prototypes left by other suites do
// not change the counts here and these do not leak into them.
class PrototypesManagerTest : public ::testing::Test {
protected:
    void SetUp() override { PrototypesManager::Instance().Clear(); }
    void TearDown() override { PrototypesManager::Instance().Clear(); }

    PrototypeTableResult LoadBytes(const std::vector<std::uint8_t>& bytes) {
        FileReader reader;
        SetReaderBytes(reader, bytes);
        return table().Load(reader);
    }
    static PrototypesManager& table() { return PrototypesManager::Instance(); }
    static std::size_t StoredCount() {
        std::vector<EntityPrototype*> all;
        table().CollectPrototypes(all);
        return all.size();
    }
};

TEST_F(PrototypesManagerTest, TagAndVersionDecideHowTheTableIsRead) {
    const std::vector<PrototypeSpec> two = {Spec(5, "Five"), Spec(7, "Seven", 0x11100000u)};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Status status;
        std::int32_t version;
        std::size_t stored;
    };
    // The same two records are wrapped in three ways. Without a tag the first four bytes are the
    // count and the version is reported as 1. Version 3 stops the load before any record, yet the
    // version found is still returned.
    const Case cases[] = {
        {"no tag: the count at offset 0", PrototypeTableFile(two, false), Status::Loaded, 1, 2},
        {"tag, version 2", PrototypeTableFile(two, true, 2), Status::Loaded, 2, 2},
        {"tag, version 3: newer, nothing read", PrototypeTableFile(two, true, 3), Status::NewerVersion, 3, 0},
    };
    for (const Case& c : cases) {
        // The cases share one table; without this the third would still count the two prototypes
        // of the second.
        table().Clear();
        const PrototypeTableResult result = LoadBytes(c.bytes);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.version, c.version) << c.what;
        EXPECT_EQ(StoredCount(), c.stored) << c.what;
        if (c.stored != 0) {
            ASSERT_NE(table().GetPrototypeByIndex(7), nullptr) << c.what;
            EXPECT_EQ(table().GetPrototypeByIndex(7)->GetType(), 0x11100000u) << c.what;
        }
    }
}

TEST_F(PrototypesManagerTest, ALaterRecordOfTheSameIdTakesTheSlot) {
    ASSERT_TRUE(LoadBytes(PrototypeTableFile({Spec(9, "First"), Spec(9, "Second")}, true)).Ok());
    ASSERT_NE(table().GetPrototypeByIndex(9), nullptr);
    EXPECT_EQ(table().GetPrototypeByIndex(9)->GetName(), "Second");
    EXPECT_EQ(StoredCount(), 1u);
}

TEST_F(PrototypesManagerTest, Slot1011BecomesImmobileAndOthersKeepTheirFlags) {
    // 0x21 | 0x400 = 0x421: the load adds one bit to slot 1011 and keeps the flags of the record.
    // 1012 passes through the same load and stays at 0.
    ASSERT_TRUE(LoadBytes(PrototypeTableFile({Spec(1011, "Fixed", 0x11000000u, 0x21), Spec(1012, "Free")}, true)).Ok());
    EXPECT_EQ(table().GetPrototypeByIndex(1011)->GetFlags(), 0x421u);
    EXPECT_EQ(table().GetPrototypeByIndex(1012)->GetFlags(), 0u);
}

TEST_F(PrototypesManagerTest, ACountOfZeroOrBelowLoadsNothingAndSucceeds) {
    for (const std::int32_t count : {0, -1, -2147483647 - 1}) {
        entity_fixtures::ByteWriter writer;
        writer.U8('K');
        writer.U8('Q');
        writer.I32(2);
        writer.I32(count);
        // A record that must not be read.
        writer.U32(0x11000000u);
        // Id 1011 is the slot that gets an extra flag on load. It stays empty here, so the load
        // must also succeed with no prototype there.
        entity_fixtures::WritePrototypeRecord(writer, Spec(1011, "Fixed"));
        const PrototypeTableResult result = LoadBytes(writer.Bytes());
        EXPECT_TRUE(result.Ok()) << count;
        EXPECT_EQ(StoredCount(), 0u) << count;
    }
}

TEST_F(PrototypesManagerTest, AnUnknownTypeIdIsReportedWithItsOffset) {
    std::vector<PrototypeSpec> specs = {Spec(3, "Three"), Spec(4, "Four", 0x1DEAD000u), Spec(6, "Six")};
    const std::vector<std::uint8_t> bytes = PrototypeTableFile(specs, true);
    // The first record is written alone to measure it. The reported offset is that of the unknown
    // type id itself: 14 bytes up to the first record, plus its size.
    entity_fixtures::ByteWriter first;
    entity_fixtures::WritePrototypeRecord(first, specs[0]);
    const PrototypeTableResult result = LoadBytes(bytes);
    EXPECT_EQ(result.status, Status::UnknownTypeId);
    EXPECT_EQ(result.typeId, 0x1DEAD000u);
    // Tag, version, count, then the first entry's type id and record.
    EXPECT_EQ(result.offset, static_cast<std::int32_t>(2 + 4 + 4 + 4 + first.Size()));
    EXPECT_EQ(table().GetPrototypeByIndex(6), nullptr);
}

TEST_F(PrototypesManagerTest, RecordsWithoutASlotAreReadAndDropped) {
    const PrototypeTableResult result = LoadBytes(
        PrototypeTableFile({Spec(10000, "TooFar"), Spec(-5, "Negative"), Spec(0, "Zero"), Spec(9999, "Last")}, true));
    // Slots run from 1 to 9999. The ids 10000, -5 and 0 fall outside, which gives the three
    // dropped, and dropping them does not fail the load.
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.droppedIds, 3);
    // The records after the dropped ones are still found where they stand.
    ASSERT_NE(table().GetPrototypeByIndex(9999), nullptr);
    EXPECT_EQ(table().GetPrototypeByIndex(9999)->GetName(), "Last");
    EXPECT_EQ(StoredCount(), 1u);
}

TEST_F(PrototypesManagerTest, AForgedCountIsCappedByTheBytesLeft) {
    entity_fixtures::ByteWriter writer;
    // There is no tag, so the count comes first. It promises 2147483647 entries where one follows;
    // the load has to end with the data and still succeed.
    writer.I32(0x7FFFFFFF);
    writer.U32(0x11000000u);
    entity_fixtures::WritePrototypeRecord(writer, Spec(12, "Only"));
    const PrototypeTableResult result = LoadBytes(writer.Bytes());
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(StoredCount(), 1u);
}

TEST_F(PrototypesManagerTest, ShortFilesLoadNothingAndNoDataIsUnreadable) {
    // No bytes at all are unreadable, while input too short for its header is an empty table: a
    // lone byte, a tag without a version and three of the four count bytes succeed.
    EXPECT_EQ(LoadBytes({}).status, Status::Unreadable);
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{'K', 'Q'}, std::vector<std::uint8_t>{1, 0, 0}}) {
        EXPECT_TRUE(LoadBytes(bytes).Ok());
        EXPECT_EQ(StoredCount(), 0u);
    }
    EXPECT_EQ(table().Load("/nonexistent/EntityPrototypes.bin").status, Status::Unreadable);
}

TEST_F(PrototypesManagerTest, LoadsAFileAndCollectsInIndexOrder) {
    testing_support::TempDir dir;
    const std::string path = dir.file("EntityPrototypes.bin");
    // The ids are written as 30, 2, 17, so the order 2, 17, 30 checked below comes from the slots
    // and not from the file.
    ASSERT_TRUE(entity_fixtures::WriteFileBytes(
        path, PrototypeTableFile({Spec(30, "Thirty"), Spec(2, "Two"), Spec(17, "NextCircle")}, true)));
    ASSERT_TRUE(table().Load(path).Ok());
    std::vector<EntityPrototype*> all;
    table().CollectPrototypes(all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->GetId(), 2);
    EXPECT_EQ(all[1]->GetId(), 17);
    EXPECT_EQ(all[2]->GetId(), 30);
    // Found although the record spells it NextCircle: the lookup ignores case.
    EXPECT_EQ(table().FindIndexByName("nextcircle"), 17);
    table().Release();
    EXPECT_EQ(StoredCount(), 0u);
}

} // namespace
