/*
 * Pins down how variable names become 32-bit ids, how maps with 32-bit keys store, drop and grow
 * their entries, and how the integer and text maps are filled from a network bit stream. The id
 * and hash tests compare against fixed or recomputed values, while the stream tests write a
 * message by hand and let the map read it back. A message is a count followed by key and value
 * pairs, and the integer map's message has a presence bit in front. Each test builds its own maps
 * and streams, so the tests can run in any order.
 */
#include "classes/entities/var_map.h"

#include "classes/common/net_bit_stream.h"
#include "classes/entities/hash_map32.h"
#include "classes/entities/var_id.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(VarIdTest, MatchesTheCrcRegisterWithoutInversion) {
    struct Case {
        const char* name;
        std::uint32_t id;
    };
    // "abc" is the documented example; a one-byte name is the table entry of
    // its byte (register 0 xor byte).
    const Case cases[] = {
        {"", 0u},
        {"abc", 0xCA6598D0u},
        {"a", 0x3AB551CEu},
    };
    // Both ways to an id are checked against the same number, so the free function and the VarId
    // constructor cannot drift apart.
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeVarId(c.name), c.id) << c.name;
        EXPECT_EQ(VarId(c.name).value, c.id) << c.name;
    }
}

TEST(VarIdTest, BuiltInNamesAreSeventyNineDistinctIdsReadyBeforeAnyLoad) {
    // Compiles only if both sides are constant expressions, so the compiler works out this id and
    // no start-up code has to run first.
    static_assert(vars::object_scale.value == ComputeVarId("object_scale"));
    ASSERT_EQ(vars::kBuiltInNames.size(), 79u);
    // Sets drop duplicates: 79 entries left in each prove that no name is listed twice and that no
    // two names share an id.
    std::set<std::string_view> names(vars::kBuiltInNames.begin(), vars::kBuiltInNames.end());
    std::set<std::uint32_t> ids;
    for (std::string_view name : vars::kBuiltInNames) {
        ids.insert(ComputeVarId(name));
        // 0 is the id of the empty name, so a built-in name with that id could not be told from no
        // name.
        EXPECT_NE(ComputeVarId(name), 0u) << name;
    }
    EXPECT_EQ(names.size(), 79u);
    EXPECT_EQ(ids.size(), 79u);
    EXPECT_EQ(vars::world_no_aim_player.value, ComputeVarId("world_no_aim_player"));
    EXPECT_EQ(vars::kBuiltInNames.back(), "world_no_aim_player");
}

TEST(VarMapTest, ZeroMeansAbsent) {
    VarMap map;
    map.Set(7, 5);
    // Storing 0 under a new key adds no entry, so the size below is 1 and not 2.
    map.Set(8, 0);
    EXPECT_EQ(map.Get(7), 5);
    EXPECT_EQ(map.Get(8), 0);
    EXPECT_EQ(map.Size(), 1u);
    // Storing 0 over the value 5 removes the entry, and the size falls from 1 to 0.
    map.Set(7, 0);
    EXPECT_EQ(map.Get(7), 0);
    EXPECT_EQ(map.Size(), 0u);
    map.Set(ComputeVarId("object_scale"), 3);
    EXPECT_EQ(map.GetByName("object_scale"), 3);
}

TEST(VarMapTest, GrowsInPowersOfTwoKeepingLoadAtMostOne) {
    VarMap map;
    EXPECT_EQ(map.BucketCount(), 8u);
    for (std::uint32_t key = 1; key <= 1000; ++key) {
        // The multiplier is odd, so modulo 2^32 the 1000 products stay distinct while they spread
        // over the key range.
        map.Set(key * 2654435761u, static_cast<std::int32_t>(key));
        ASSERT_LE(map.Size(), map.BucketCount());
        // A power of two shares no bit with the number below it: 16 & 15 is 0, but 12 & 11 is 8.
        ASSERT_EQ(map.BucketCount() & (map.BucketCount() - 1), 0u);
    }
    // Read back only after all the growth, so an entry lost while moving to a larger table shows
    // here.
    for (std::uint32_t key = 1; key <= 1000; ++key) {
        ASSERT_EQ(map.Get(key * 2654435761u), static_cast<std::int32_t>(key));
    }
}

TEST(HashMap32Test, HashesTheFourBytesLowestFirst) {
    // FNV-1a of the bytes 01 00 00 00 differs from that of 00 00 00 01: the
    // byte order is part of the bucket layout.
    EXPECT_NE(HashKey32(1), HashKey32(0x01000000u));
    // The published 32-bit FNV-1a offset basis and prime.
    std::uint32_t expected = 0x811C9DC5u;
    // The bytes of 0x12345678 from the lowest up. Each is mixed in by xor before the
    // multiplication, which wraps modulo 2^32.
    for (std::uint8_t byte : {0x78, 0x56, 0x34, 0x12}) {
        expected = (expected ^ byte) * 0x01000193u;
    }
    EXPECT_EQ(HashKey32(0x12345678u), expected);
}

// An empty map makes its buckets only when a value goes in: every way of
// coming to be empty must find nothing, erase nothing and take a value again.
TEST(HashMap32Test, EveryEmptyMapFindsNothingAndTakesValuesAgain) {
    struct Case {
        const char* what;
        HashMap32<std::int32_t> (*make)();
    };
    const Case cases[] = {
        {"never filled", [] { return HashMap32<std::int32_t>(); }},
        {"cleared after growing",
         [] {
             HashMap32<std::int32_t> map;
             for (std::uint32_t key = 1; key <= 20; ++key) {
                 map.Set(key, 1);
             }
             // The shared checks expect kMinBuckets afterwards, so Clear has to give up the grown
             // table as well as the entries.
             map.Clear();
             return map;
         }},
        {"emptied by erasing",
         [] {
             HashMap32<std::int32_t> map;
             map.Set(5, 1);
             map.Erase(5);
             return map;
         }},
        {"copied while empty",
         [] {
             const HashMap32<std::int32_t> empty;
             HashMap32<std::int32_t> copy = empty;
             return copy;
         }},
    };
    for (const Case& c : cases) {
        HashMap32<std::int32_t> map = c.make();
        EXPECT_EQ(map.Find(5), nullptr) << c.what;
        EXPECT_FALSE(map.Erase(5)) << c.what;
        EXPECT_EQ(map.BucketCount(), HashMap32<std::int32_t>::kMinBuckets) << c.what;
        int visited = 0;
        map.ForEach([&visited](std::uint32_t, std::int32_t) { ++visited; });
        EXPECT_EQ(visited, 0) << c.what;
        // Nine entries would put more than one on average in 8 buckets, hence the 16 expected
        // below.
        for (std::uint32_t key = 1; key <= 9; ++key) {
            map.Set(key, static_cast<std::int32_t>(key * 10));
        }
        EXPECT_EQ(map.Size(), 9u) << c.what;
        EXPECT_EQ(map.BucketCount(), 16u) << c.what;
        ASSERT_NE(map.Find(9), nullptr) << c.what;
        EXPECT_EQ(*map.Find(9), 90) << c.what;
    }
}

struct Pair {
    std::int32_t id;
    std::int32_t value;
};

// The count is written as given and not taken from the pairs, so a case can announce 3 pairs and
// send one. Without the presence bit nothing follows.
NetBitStream VarMessage(bool present, std::int32_t count, const std::vector<Pair>& pairs) {
    NetBitStream stream;
    stream.WriteBit(present);
    if (present) {
        stream.WriteInt32(count);
        for (const Pair& pair : pairs) {
            stream.WriteInt32(pair.id);
            stream.WriteInt32(pair.value);
        }
    }
    return stream;
}

TEST(VarMapTest, ReadBitsCases) {
    struct Case {
        const char* what;
        bool present;
        std::int32_t count;
        std::vector<Pair> pairs;
        std::vector<Pair> expected; // after starting from {1: 10, 2: 20}
        bool failed;
    };
    // A zero from the stream is passed over: the pair {1, 0} leaves key 1 at 10, where Set(1, 0)
    // would remove it. Pairs complete before the data ends are kept, even though the stream then
    // counts as failed.
    const Case cases[] = {
        {"absent leaves the map", false, 0, {}, {{1, 10}, {2, 20}}, false},
        {"pairs insert and overwrite", true, 2, {{2, 22}, {3, 33}}, {{1, 10}, {2, 22}, {3, 33}}, false},
        {"a zero value does not erase", true, 1, {{1, 0}}, {{1, 10}, {2, 20}}, false},
        {"a negative count reads nothing", true, -5, {}, {{1, 10}, {2, 20}}, false},
        {"a cut pair stops the read", true, 3, {{3, 33}}, {{1, 10}, {2, 20}, {3, 33}}, true},
        {"a forged count ends at the data", true, 0x7FFFFFFF, {{4, 44}}, {{1, 10}, {2, 20}, {4, 44}}, true},
    };
    for (const Case& c : cases) {
        VarMap map;
        map.Set(1, 10);
        map.Set(2, 20);
        NetBitStream stream = VarMessage(c.present, c.count, c.pairs);
        map.ReadBits(stream);
        EXPECT_EQ(stream.IsFailed(), c.failed) << c.what;
        // The size catches stray entries that looking up the expected keys alone would miss.
        EXPECT_EQ(map.Size(), c.expected.size()) << c.what;
        for (const Pair& pair : c.expected) {
            EXPECT_EQ(map.Get(static_cast<std::uint32_t>(pair.id)), pair.value) << c.what;
        }
    }
}

TEST(TextMapTest, ReadBitsInsertsOverwritesAndStopsAtACut) {
    NetBitStream stream;
    stream.WriteInt32(3);
    stream.WriteInt32(5);
    stream.WriteString("first");
    stream.WriteInt32(5);
    stream.WriteString("second");
    // Key 9 arrives without its text and must leave no entry. Key 5 came twice and keeps the later
    // text, so one entry remains.
    stream.WriteInt32(9); // the third text is missing
    TextMap map;
    map.ReadBits(stream);
    ASSERT_NE(map.Get(5), nullptr);
    EXPECT_EQ(*map.Get(5), "second");
    EXPECT_EQ(map.Get(9), nullptr);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_TRUE(stream.IsFailed());
}

} // namespace
