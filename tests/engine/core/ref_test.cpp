/*
 * Checks reference counting through two owners: the autorelease pool, which drops its references
 * when cleared, and an array that retains what it holds. Probe objects append their names to a
 * list as they die, so the tests can see which objects died and in what order. The current pool
 * belongs to a process-wide manager and is shared between tests, so the pool fixture empties it
 * before and after each one.
 */
#include "engine/core/autorelease_pool.h"
#include "engine/core/ref.h"
#include "engine/core/ref_array.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records its destruction by name, and may run something while it dies.
class Probe : public engine::Ref {
public:
    Probe(std::vector<std::string>& deaths, std::string name) : deaths_(deaths), name_(std::move(name)) {}
    ~Probe() override {
        // The name is logged before the hook runs, so an object's own death precedes any that its
        // hook causes.
        deaths_.push_back(name_);
        if (onDestroy) {
            onDestroy();
        }
    }
    std::function<void()> onDestroy;

private:
    // Held by reference, so the list must outlive every probe that writes to it.
    std::vector<std::string>& deaths_;
    std::string name_;
};

engine::AutoreleasePool* currentPool() {
    // The pool is looked up on every call instead of being kept, because destroying the manager
    // would leave a stored pointer dangling.
    return engine::AutoreleasePoolManager::getInstance()->getCurrentPool();
}

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { currentPool()->clear(); }
    // Runs while the fixture's list still exists, so probes left in the pool can still log their
    // deaths.
    void TearDown() override { currentPool()->clear(); }
    std::vector<std::string> deaths;
};

struct ClearCase {
    const char* name;
    int extraRetains;
    int autoreleases;
    bool survives;
    // A new object has count 1, so this is 1 + extraRetains - autoreleases: two extra retains and
    // one autorelease leave 1 + 2 - 1 = 2.
    int countAfterClear;
};

TEST_F(PoolTest, OneClearDropsOneReferencePerEntry) {
    const ClearCase cases[] = {
        {"created and autoreleased", 0, 1, false, 0},
        {"autoreleased and retained once", 1, 1, true, 1},
        {"count 2 autoreleased twice", 1, 2, false, 0},
        {"retained twice autoreleased once", 2, 1, true, 2},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        deaths.clear();
        auto* probe = new Probe(deaths, c.name);
        for (int i = 0; i < c.extraRetains; ++i) {
            probe->retain();
        }
        for (int i = 0; i < c.autoreleases; ++i) {
            // autorelease hands back the same object and leaves the count alone until the clear.
            // Two calls make two entries, hence two releases.
            EXPECT_EQ(probe->autorelease(), probe);
        }
        currentPool()->clear();
        EXPECT_EQ(deaths.empty(), c.survives);
        // The count may be read only if the probe survived, since otherwise it has been deleted.
        // The survivor is no longer in the pool, so its remaining references are dropped by hand.
        if (c.survives) {
            EXPECT_EQ(probe->getReferenceCount(), c.countAfterClear);
            for (int i = 0; i < c.countAfterClear; ++i) {
                probe->release();
            }
        }
    }
}

TEST_F(PoolTest, ReleasesInOrderOfAutorelease) {
    for (const char* name : {"first", "second", "third"}) {
        (new Probe(deaths, name))->autorelease();
    }
    EXPECT_EQ(currentPool()->getObjectCount(), 3u);
    currentPool()->clear();
    EXPECT_EQ(deaths, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(currentPool()->getObjectCount(), 0u);
}

TEST_F(PoolTest, ObjectAutoreleasedByADestructorWaitsForTheNextClear) {
    auto* outer = new Probe(deaths, "outer");
    // The hook adds to the pool while the pool is being cleared. The new entry must neither be
    // lost nor disturb the walk over the old ones, so it stays as the single object until the
    // second clear.
    outer->onDestroy = [this] { (new Probe(deaths, "inner"))->autorelease(); };
    outer->autorelease();

    currentPool()->clear();
    EXPECT_EQ(deaths, std::vector<std::string>{"outer"});
    EXPECT_EQ(currentPool()->getObjectCount(), 1u);

    currentPool()->clear();
    EXPECT_EQ(deaths, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(PoolTest, ClearingAnEmptyPoolDoesNothing) {
    currentPool()->clear();
    EXPECT_EQ(currentPool()->getObjectCount(), 0u);
    EXPECT_TRUE(deaths.empty());
}

TEST_F(PoolTest, DestroyingTheStackClearsItAndTheNextUseBuildsAFreshOne) {
    (new Probe(deaths, "pending"))->autorelease();
    engine::AutoreleasePoolManager::destroyInstance();
    EXPECT_EQ(deaths, std::vector<std::string>{"pending"});

    // Asking for the pool again builds a new manager. Any pool pointer from before the destroy is
    // invalid by now.
    engine::AutoreleasePool* pool = currentPool();
    EXPECT_EQ(pool->getName(), "engine autorelease pool");
    EXPECT_EQ(pool->getObjectCount(), 0u);
}

TEST(RefArrayTest, GrowsByDoublingAndRetainsWhatItHolds) {
    // Declared before the array and so destroyed after it, which lets probes that die with the
    // array still log.
    std::vector<std::string> deaths;
    engine::RefArray array(10);
    std::vector<Probe*> probes;
    for (int i = 0; i < 21; ++i) {
        probes.push_back(new Probe(deaths, std::to_string(i)));
        array.appendObject(probes.back());
        // Drops the creator's reference and leaves the array as sole owner. Had the array not
        // retained the probe, it would die here and show up in the list.
        probes.back()->release();
    }
    EXPECT_EQ(array.getCount(), 21);
    // The capacity goes from 10 to 20 at the eleventh object and to 40 at the twenty-first.
    EXPECT_EQ(array.getCapacity(), 40);
    EXPECT_EQ(array.getIndexOfObject(probes[20]), 20);
    EXPECT_TRUE(deaths.empty());
}

TEST(RefArrayTest, RemovalReleasesAndKeepsTheOrderOfTheRest) {
    std::vector<std::string> deaths;
    engine::RefArray array(2);
    for (const char* name : {"a", "b", "c", "d"}) {
        auto* probe = new Probe(deaths, name);
        array.appendObject(probe);
        probe->release();
    }
    Probe* c = static_cast<Probe*>(array.getObjectAtIndex(2));
    // Removing "b" at index 1 moves "c" from 2 to 1 and releases only "b".
    array.removeObjectAtIndex(1);
    EXPECT_EQ(deaths, std::vector<std::string>{"b"});
    EXPECT_EQ(array.getIndexOfObject(c), 1);
    // With three objects left, index 7 is out of range, and the call must change nothing.
    array.removeObjectAtIndex(7);
    EXPECT_EQ(array.getCount(), 3);

    array.removeAllObjects();
    // Clearing releases from the last object to the first, so d, c and a follow the earlier b.
    EXPECT_EQ(deaths, (std::vector<std::string>{"b", "d", "c", "a"}));
    EXPECT_EQ(array.getCount(), 0);
}

} // namespace
