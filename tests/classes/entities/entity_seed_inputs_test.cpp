// Drives the fuzz targets' entry functions over the generated files, every
// truncation of them and a few hand-made messages: what the fuzzers start
// from must already run clean under the sanitizers.

#include "classes/common/net_bit_stream.h"
#include "classes/entities/var_id.h"
#include "tools/entity_fixtures/entity_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// These have the shape of libFuzzer's entry function, but each has its own name, so that all four
// can be linked into one test program. They are declared here by hand, and with C linkage a
// changed parameter list would not be noticed by the linker.
extern "C" int EntityFileFuzzEntry(const std::uint8_t* data, std::size_t size);
extern "C" int EntityUpdateFuzzEntry(const std::uint8_t* data, std::size_t size);
extern "C" int PrototypeTableFuzzEntry(const std::uint8_t* data, std::size_t size);
extern "C" int OrderFuzzEntry(const std::uint8_t* data, std::size_t size);

namespace {

// Puts one byte in front of the input, which the entity file entry uses to choose between its two
// kinds of content: 0 goes with a world file and 1 with a prototype table here.
std::vector<std::uint8_t> WithSelector(std::uint8_t selector, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> input{selector};
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

// Runs the entry on each length from 0 up to and including the full size, so an input of 100 bytes
// gives 101 runs. The work grows with the square of the length, which is why inputs should stay
// small.
void FeedAllPrefixes(int (*entry)(const std::uint8_t*, std::size_t), const std::vector<std::uint8_t>& input) {
    for (std::size_t size = 0; size <= input.size(); ++size) {
        // The result is not looked at: a run fails by crashing or by a sanitizer report.
        entry(input.data(), size);
    }
}

TEST(EntityFuzzEntryTest, EntityFilesAndPrototypeTablesWithEveryTruncation) {
    entity_fixtures::EntitySpec object;
    object.prototypeIndex = 1011;
    object.flags = 0x800 | 0x1000 | 0x8000;
    object.hideMask = 0xFF;
    object.vars = {{vars::object_rotate_z, 10}};
    entity_fixtures::EntitySpec active;
    active.classCode = 0x21100000u;
    active.prototypeIndex = 1644;
    active.children = {1, 2, 3};
    entity_fixtures::EntitySpec empty;
    // Class code 0 stands for an empty place. Between two real records it makes the reader go on
    // after a record without an entity.
    empty.classCode = 0;
    const std::vector<std::uint8_t> file = entity_fixtures::EntityFile({object, empty, active});
    FeedAllPrefixes(EntityFileFuzzEntry, WithSelector(0, file));
    const std::vector<std::uint8_t> table =
        entity_fixtures::PrototypeTableFile(entity_fixtures::SamplePrototypes(), false);
    FeedAllPrefixes(EntityFileFuzzEntry, WithSelector(1, table));
}

TEST(EntityFuzzEntryTest, PrototypeTableFilesWithEveryTruncation) {
    std::vector<entity_fixtures::PrototypeSpec> specs = entity_fixtures::SamplePrototypes();
    // Copies an existing record and changes its id, so the record is well formed and the id alone
    // is what sets it apart.
    specs.push_back(specs.front());
    specs.back().id = 10000; // no slot: read and dropped
    FeedAllPrefixes(PrototypeTableFuzzEntry, entity_fixtures::PrototypeTableFile(specs, true));
    // Each input empties the whole table: the other shapes are fed whole.
    const std::vector<std::uint8_t> untagged = entity_fixtures::PrototypeTableFile(specs, false);
    PrototypeTableFuzzEntry(untagged.data(), untagged.size());
    // The class code changes on the same last record, so the records before it are still read in
    // the ordinary way under both versions.
    specs.back().classCode = 0x1DEAD000u;
    for (const std::int32_t version : {2, 3}) {
        const std::vector<std::uint8_t> table = entity_fixtures::PrototypeTableFile(specs, true, version);
        PrototypeTableFuzzEntry(table.data(), table.size());
    }
}

// One message goes to all the readers from 0 to 14, whatever fields each of them expects. For many
// lengths a string, a count or a number is therefore cut in the middle or read from bytes meant
// for something else.
TEST(EntityFuzzEntryTest, UpdatesOfEveryReaderWithEveryTruncation) {
    NetBitStream update;
    update.WriteShortString("Name");
    update.WriteUInt16(3);
    update.WriteUInt16(4);
    update.WriteUInt8(2);
    update.WriteUInt16(90);
    update.WriteUInt8(0x04 | 0x80);
    update.WriteInt32(77);
    update.WriteUInt8(1);
    update.WriteInt32(5);
    update.WriteUInt8(3);
    update.WriteUInt8(2);
    update.WriteInt32(static_cast<std::int32_t>(vars::object_scale.value));
    update.WriteInt32(0x02010100); // a zero divisor byte
    update.WriteInt32(static_cast<std::int32_t>(vars::active_change_motion1.value));
    update.WriteInt32(0x01050001);
    const std::vector<std::uint8_t> message(update.GetData(), update.GetData() + update.GetNumberOfBytesUsed());
    for (std::uint8_t reader = 0; reader < 15; ++reader) {
        // An update input starts with two bytes, the reader's number and the mask, and the message
        // follows them. The shortest prefixes end before the message begins.
        std::vector<std::uint8_t> input{reader, 0x1F};
        input.insert(input.end(), message.begin(), message.end());
        FeedAllPrefixes(EntityUpdateFuzzEntry, input);
        // 0x9F is 0x1F with the top bit added, so the second round differs from the first in that
        // bit alone.
        input[1] = 0x9F; // exact positions
        FeedAllPrefixes(EntityUpdateFuzzEntry, input);
    }
}

TEST(EntityFuzzEntryTest, RobotAndItemUpdatesWithEveryTruncation) {
    // These numbers have to match the ones the update entry uses. If they drift apart the messages
    // still run, but reach another reader, and no check here fails.
    constexpr std::uint8_t kRobotReader = 9;
    constexpr std::uint8_t kItemReader = 10;
    NetBitStream robot;
    robot.WriteUInt8(2);    // nation
    robot.WriteUInt16(90);  // hit points (mask 8)
    robot.WriteUInt8(0xFF); // every flag
    robot.WriteUInt16(300); // value 8
    robot.WriteUInt8(7);    // speed
    robot.WriteUInt32(9);   // grade
    robot.WriteUInt16(12);  // clan
    robot.WriteShortString("Ace");
    robot.WriteUInt8(2);            // value 864
    robot.WriteUInt8(33);           // pilot level
    robot.WriteUInt8(1);            // head state
    robot.WriteUInt32(0xFFFFFFFFu); // its milliseconds, negative
    // As a signed byte 0x80 is -128 and the 0x7F after it is 127, the two ends of the range.
    robot.WriteUInt8(0x80);         // dx -128
    robot.WriteUInt8(0x7F);
    robot.WriteUInt32(0); // max health 0
    NetBitStream item;
    item.WriteUInt8(2);
    item.WriteUInt16(90);
    item.WriteUInt8(0x7F);   // every flag but none
    item.WriteInt32(-1);     // stack key
    item.WriteUInt8(0);      // amount 0
    item.WriteUInt16(65535); // rounds
    item.WriteUInt8(3);
    // The loop writes three entries, matching the count of 3 above it, with the lowest and the
    // highest 16-bit id among them.
    for (std::uint16_t id : {0, 501, 65535}) {
        item.WriteUInt16(id);
        item.WriteUInt8(255);
    }
    // The streams are passed by pointer, so the list does not copy them; both outlive the loop.
    for (const auto& [reader, stream] : {std::pair{kRobotReader, &robot}, std::pair{kItemReader, &item}}) {
        std::vector<std::uint8_t> input{reader, 0x08};
        input.insert(input.end(), stream->GetData(), stream->GetData() + stream->GetNumberOfBytesUsed());
        FeedAllPrefixes(EntityUpdateFuzzEntry, input);
        // 0x09 keeps bit 0x08 from the first round and adds 0x01, so the hit points are still
        // expected at the same spot.
        input[1] = 0x09; // ammunition for the item reader
        FeedAllPrefixes(EntityUpdateFuzzEntry, input);
    }
}

TEST(EntityFuzzEntryTest, DepositCityQuestAndObjectKindUpdatesWithEveryTruncation) {
    constexpr std::uint8_t kDepositReader = 11;
    constexpr std::uint8_t kCityReader = 12;
    constexpr std::uint8_t kQuestReader = 13;
    constexpr std::uint8_t kObjectKindReader = 14;
    NetBitStream deposit;
    deposit.WriteUInt8(2);    // nation
    deposit.WriteInt32(50);   // maximum
    deposit.WriteUInt16(900); // an amount above it
    NetBitStream city;
    city.WriteUInt8(3);
    city.WriteInt32(40);
    city.WriteString("Port"); // the city's text
    city.WriteInt32(-7);      // parameter 512
    city.WriteInt32(0x7FFFFFFF);
    city.WriteInt32(0x80); // flags
    NetBitStream quest;
    quest.WriteUInt8(1);
    quest.WriteInt32(40);
    quest.WriteString("Find the well");
    quest.WriteString("It lies east");
    const std::pair<std::uint8_t, NetBitStream*> messages[] = {
        {kDepositReader, &deposit}, {kCityReader, &city}, {kQuestReader, &quest}};
    // The mask stays 0 for these three readers, so a single round for each message is enough.
    for (const auto& [reader, stream] : messages) {
        std::vector<std::uint8_t> input{reader, 0x00};
        input.insert(input.end(), stream->GetData(), stream->GetData() + stream->GetNumberOfBytesUsed());
        FeedAllPrefixes(EntityUpdateFuzzEntry, input);
    }
    // Each object kind in turn (the mask's upper bits pick it), with a name.
    NetBitStream named;
    named.WriteShortString("Flame");
    for (std::uint8_t kind = 0; kind < 6; ++kind) {
        // The kind sits above the low four bits and 0x01 stays set for the name: kind 5 gives
        // 0x51.
        std::vector<std::uint8_t> input{kObjectKindReader, static_cast<std::uint8_t>(kind << 4 | 0x01)};
        input.insert(input.end(), named.GetData(), named.GetData() + named.GetNumberOfBytesUsed());
        FeedAllPrefixes(EntityUpdateFuzzEntry, input);
    }
}

TEST(EntityFuzzEntryTest, OrderSeedsWithEveryTruncation) {
    const std::filesystem::path folder = std::filesystem::path(TARNHOLD_FIXTURES_DIR) / "orders";
    std::size_t seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        // The extra brackets around the first iterator are needed; without them the line would
        // declare a function instead of a vector.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FeedAllPrefixes(OrderFuzzEntry, bytes);
        ++seeds;
    }
    // Without a lower limit, an empty or half-copied folder would pass with little or nothing run.
    // New seeds may be added freely.
    EXPECT_GE(seeds, 8u);
}

} // namespace
