/*
 * Checks that a list of keys and object pointers keeps the order of a standard multimap: ascending
 * keys, with equal keys in the order they were added. There are two ways to fill it: emplace puts
 * an entry in its place at once, while Append adds it unsorted and needs SortByKey before the
 * order can be relied on. The helpers build the objects, the keys and a reference multimap from
 * the same additions. Later tests cover erasing, and clearing and refilling one list as successive
 * frames would.
 */
#include "classes/world/keyed_object_list.h"

#include "tests/classes/world/world_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::int32_t, Object*>>;

// Distinct objects to list; the list never reads them.
std::vector<std::unique_ptr<TestObject>> MakeObjects(std::size_t count) {
    // Each object is allocated separately, so the addresses put into the lists stay the same when
    // this vector grows or is returned.
    std::vector<std::unique_ptr<TestObject>> objects;
    for (std::size_t i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<TestObject>());
    }
    return objects;
}

Entries Listed(const KeyedObjectList& list) {
    return Entries(list.begin(), list.end());
}

// What a multimap keeps for the same additions: the order the list must keep.
Entries MultimapOrder(const std::vector<std::int32_t>& keys, const std::vector<std::unique_ptr<TestObject>>& objects) {
    // A multimap places a new entry after those with an equal key, which makes it a reference for
    // a stable sort.
    std::multimap<std::int32_t, Object*> reference;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        reference.emplace(keys[i], objects[i].get());
    }
    return Entries(reference.begin(), reference.end());
}

// Many objects on a few keys, far more than a sort handles by insertion
// alone, so that an unstable sort would reorder equal keys.
std::vector<std::int32_t> FewKeysManyTimes() {
    std::vector<std::int32_t> keys;
    for (std::int32_t i = 0; i < 200; ++i) {
        // Since 7 leaves 1 when divided by 3, the keys cycle through 0, 1000 and 2000, so equal
        // keys lie three places apart.
        keys.push_back((i * 7) % 3 * 1000);
    }
    return keys;
}

// Keys drawn from a small range, so that equal keys spread over the sort's
// short runs and its merges.
std::vector<std::int32_t> RandomKeys(std::size_t count, std::uint32_t seed) {
    // The seed makes a failure repeatable. The exact keys do not matter, as the expected order is
    // built from the same ones.
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> key(-20, 20);
    std::vector<std::int32_t> keys(count);
    for (std::int32_t& k : keys) {
        k = key(random);
    }
    return keys;
}

TEST(KeyedObjectListTest, BothWaysOfFillingKeepAMultimapsOrder) {
    // A run is 16 entries, so 17 needs a second one. 1037 is 64 x 16 + 13, which makes 65 runs and
    // leaves one without a partner in the first merge. The extreme keys would overflow a
    // comparison made by subtracting them.
    const struct Case {
        const char* name;
        std::vector<std::int32_t> keys;
    } cases[] = {
        {"empty", {}},
        {"ascending", {1, 2, 3, 4}},
        {"descending", {40, 30, 20, 10}},
        {"equal keys among others", {5, 3, 5, 1, 3, 5, 0}},
        {"every key equal", {7, 7, 7, 7, 7, 7}},
        {"the ends of the range", {2147483520, 0, -2147483647 - 1, 2147483520, 0}},
        {"few keys many times", FewKeysManyTimes()},
        {"random keys, one past a run", RandomKeys(17, 1)},
        {"random keys, an odd number of runs", RandomKeys(1037, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto objects = MakeObjects(c.keys.size());
        const Entries expected = MultimapOrder(c.keys, objects);

        KeyedObjectList inserted;
        KeyedObjectList appended;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            inserted.emplace(c.keys[i], objects[i].get());
            appended.Append(c.keys[i], objects[i].get());
        }
        // Just the appended list needs this; the other must already be in order after its last
        // emplace.
        appended.SortByKey();
        EXPECT_EQ(Listed(inserted), expected);
        EXPECT_EQ(Listed(appended), expected);
        EXPECT_EQ(appended.size(), c.keys.size());
    }
}

TEST(KeyedObjectListTest, AnObjectAddedToASortedListGoesAfterItsEqualKeys) {
    const auto objects = MakeObjects(5);
    KeyedObjectList list;
    list.Append(20, objects[0].get());
    list.Append(10, objects[1].get());
    list.Append(20, objects[2].get());
    list.SortByKey();
    list.emplace(20, objects[3].get());
    list.emplace(10, objects[4].get());
    EXPECT_EQ(Listed(list), (Entries{{10, objects[1].get()},
                                     {10, objects[4].get()},
                                     {20, objects[0].get()},
                                     {20, objects[2].get()},
                                     {20, objects[3].get()}}));
    EXPECT_EQ(list.begin()->first, 10);
    EXPECT_EQ(list.rbegin()->second, objects[3].get());
}

TEST(KeyedObjectListTest, ErasingAnObjectTakesEachOfItsEntriesAndKeepsTheOrder) {
    const auto objects = MakeObjects(3);
    KeyedObjectList list;
    // Both objects are added under each key, and 4 occurs twice, so the erased object has four
    // entries scattered among the nine. The other five must close up in order.
    for (std::int32_t key : {4, 1, 4, 2}) {
        list.Append(key, objects[0].get());
        list.Append(key, objects[1].get());
    }
    list.Append(3, objects[2].get());
    list.SortByKey();
    list.EraseObject(objects[0].get());
    EXPECT_EQ(Listed(list), (Entries{{1, objects[1].get()},
                                     {2, objects[1].get()},
                                     {3, objects[2].get()},
                                     {4, objects[1].get()},
                                     {4, objects[1].get()}}));
    // Erasing an object that is no longer listed changes nothing.
    list.EraseObject(objects[0].get());
    EXPECT_EQ(list.size(), 5u);
}

TEST(KeyedObjectListTest, ARefillAfterClearingShowsOnlyTheNewEntriesInTheSameStorage) {
    const auto objects = MakeObjects(8);
    KeyedObjectList list;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        list.Append(static_cast<std::int32_t>(100 - i), objects[i].get());
    }
    list.SortByKey();
    // Read after the sort and before the clear, so it is the full size that the shorter refill
    // must keep.
    const std::size_t grown = list.capacity();

    list.clear();
    EXPECT_TRUE(list.empty());
    list.Append(50, objects[7].get());
    list.Append(5, objects[6].get());
    list.SortByKey();
    EXPECT_EQ(Listed(list), (Entries{{5, objects[6].get()}, {50, objects[7].get()}}));
    // The next frame fills the storage the last one grew.
    EXPECT_EQ(list.capacity(), grown);

    KeyedObjectList same;
    same.emplace(5, objects[6].get());
    same.emplace(50, objects[7].get());
    // Equality goes by the entries: this list was filled by emplace and grew its own storage, yet
    // it compares equal.
    EXPECT_EQ(list, same);
    // The same key and object may be listed twice; the extra entry alone makes the lists differ.
    same.emplace(50, objects[7].get());
    EXPECT_NE(list, same);
}

// One list sorted again and again at sizes up and down, as the frames fill
// it: every sort keeps the additions' order among equal keys.
TEST(KeyedObjectListTest, EachSortOfAReusedListKeepsAMultimapsOrder) {
    KeyedObjectList list;
    std::uint32_t seed = 10;
    // Large fills are followed by small ones, such as 1000 by 16, so entries or sort storage left
    // from an earlier pass would show up in a later one.
    for (std::size_t count : {300u, 5u, 1000u, 16u, 33u, 700u}) {
        SCOPED_TRACE(count);
        const std::vector<std::int32_t> keys = RandomKeys(count, seed++);
        const auto objects = MakeObjects(count);
        // The pointers left from the last pass refer to objects already destroyed, so they are
        // cleared before the list is filled and read again.
        list.clear();
        for (std::size_t i = 0; i < count; ++i) {
            list.Append(keys[i], objects[i].get());
        }
        list.SortByKey();
        EXPECT_EQ(Listed(list), MultimapOrder(keys, objects));
    }
}

} // namespace
