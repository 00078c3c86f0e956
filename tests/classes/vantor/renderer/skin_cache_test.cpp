/*
 * Exercises the cache that keeps skinned vertices in GL buffers, so that surfaces with the same
 * key, pose key and vertex count are skinned once. The fixture replaces clock, window state,
 * memory queries and buffer calls with hooks on its own members, which lets a test move time and
 * read back uploaded data. Most tests either skin a small strip or reserve bytes with an empty
 * entry, then advance the clock, run the purge and compare the figures. Cache, hooks and pose list
 * are global, so each test has to begin from a reset.
 */
#include "classes/vantor/renderer/skin_cache.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/model_reader.h"
#include "classes/vantor/renderer/shader_program.h"
#include "classes/vantor/renderer/skinning.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "tests/classes/vantor/renderer/one_bone_line.h"
#include "tests/classes/vantor/renderer/render_test_math.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names the getInteger hook is asked for, used as keys into the integers map. The values behind
// them are in KB.
constexpr std::uint32_t kNvxAvailable = 0x9049;
constexpr std::uint32_t kNvxDedicated = 0x9047;
constexpr std::uint32_t kAtiFree = 0x87FC;

// The cache on a clock the test moves, with buffers kept in memory so that
// what would reach GL can be read back. Every case starts and ends with an
// empty cache and pose list.
class SkinCacheTest : public ::testing::Test {
protected:
    // The reset comes before the hooks are installed, so that entries left from earlier are not
    // released through this fixture's buffer map.
    void SetUp() override {
        r_ResetSkinCache();
        r_FreePoseList();
        InstallHooks();
    }
    // GoogleTest calls this before the fixture is destroyed, so a deleteBuffer call made by the
    // reset still finds the buffers map alive.
    void TearDown() override {
        r_ResetSkinCache();
        r_FreePoseList();
        GetRenderClientState() = RenderClientState{};
    }

    // The hooks read the members at the moment they are called, so a test can change now or
    // minimized without installing anything again. The exception is the answer on video memory,
    // which the cache keeps; installing the hooks makes it ask anew.
    void InstallHooks() {
        SkinCacheHooks hooks;
        hooks.clockMs = [this] { return now; };
        hooks.windowMinimized = [this] { return minimized; };
        hooks.gpuMemoryLimitOn = [this] { return limitOn; };
        hooks.platformVideoMemoryKb = [this] { return platformKb; };
        hooks.hasNvxMemoryInfo = [this] { return nvx; };
        hooks.hasAtiMemInfo = [this] { return ati; };
        hooks.getInteger = [this](std::uint32_t name) { return integers[name]; };
        // Names count up from 1 and are not reused, so 0 can stand for no buffer and lastBuffer
        // tells how many were ever made. The size must be a whole number of floats, because the
        // copy is sized in floats but filled in bytes.
        hooks.createBuffer = [this](const void* data, std::size_t bytes) -> std::uint32_t {
            std::vector<float> copy(bytes / sizeof(float));
            std::memcpy(copy.data(), data, bytes);
            buffers[++lastBuffer] = std::move(copy);
            return lastBuffer;
        };
        // A deleted buffer vanishes from the map, so a test proves deletion by looking for its
        // name.
        hooks.deleteBuffer = [this](std::uint32_t buffer) { buffers.erase(buffer); };
        r_SetSkinCacheHooks(hooks);
    }

    // The strip skinned at frame 1 (fraction 1) into a context for the keys.
    SurfaceContext SkinStrip(const SkinCacheKey& key, std::int32_t poseKey, bool tangents = true) {
        // With fraction 1 the blend between frames 0 and 1 lands wholly on frame 1, the pose
        // kFoldedStrip describes. The pose must be built before the context, because entity.frameA
        // is read afterwards as the pose base.
        RenderEntity entity;
        entity.frameA = 0;
        entity.frameB = 1;
        entity.frameFraction = 1.0f;
        EXPECT_EQ(r_BuildPoseFromFrames(*strip, 0, entity), pose_result::kSkeletal);
        SurfaceContext context = ContextOf(entity.frameA);
        context.skinKey = key;
        context.poseKey = poseKey;
        r_SkinModel(context, tangents);
        return context;
    }

    // The context borrows its arrays from the strip held by the fixture and owns none of them, so
    // it must not outlive the test.
    SurfaceContext ContextOf(std::int32_t poseBase) const {
        const ModelSurface& surface = Surface();
        SurfaceContext context;
        context.skinned = 1;
        context.flags = pose_result::kSkeletal;
        context.vertexCount = surface.vertexCount;
        context.indexCount = surface.indexCount;
        context.indices = surface.indices.data();
        context.texCoords = surface.texCoords.data();
        context.weights = surface.weights.data();
        context.weightCounts = surface.weightCounts.data();
        context.weightCount = static_cast<std::int32_t>(surface.weights.size());
        context.adjacency = &surface.adjacency;
        context.frameA = poseBase;
        return context;
    }

    const ModelSurface& Surface() const { return strip->lods[0].surfaces[0]; }

    // Static because it runs as a member initialiser, before the fixture is complete. The model is
    // written and parsed in memory; if parsing fails, the reader's fault text goes into the test
    // output.
    static std::unique_ptr<ModelRecord> LoadStrip() {
        auto model = std::make_unique<ModelRecord>();
        std::string fault;
        EXPECT_TRUE(ParseModelFile(render_fixtures::writeMdl(render_fixtures::skinnedStripModel()), *model,
                                   ModelLoadOptions{}, ModelReadSettings{}, fault))
            << fault;
        return model;
    }

    // Fills the cache up to `bytes` with one entry nobody draws.
    void Occupy(std::uint64_t bytes) {
        // The reserved bytes count against the budget although no buffer is ever attached. The
        // entry takes its size as an int32, so larger amounts cannot be reserved in one call.
        // Handle 999 keeps it apart from the keys the tests draw with.
        ASSERT_NE(r_AddSkinCacheEntry({999, 0, 0}, 0, 1, static_cast<std::int32_t>(bytes)), nullptr);
    }

    // Milliseconds, moved only by the tests.
    std::int32_t now = 0;
    bool minimized = false;
    bool limitOn = true;
    // 0 stands for a platform that cannot tell its video memory.
    std::int32_t platformKb = 0;
    bool nvx = false;
    bool ati = false;
    std::map<std::uint32_t, std::int32_t> integers;
    std::map<std::uint32_t, std::vector<float>> buffers;
    std::uint32_t lastBuffer = 0;
    std::unique_ptr<ModelRecord> strip = LoadStrip();
};

// The strip at frame 1, worked out by hand: bone 1 stands at x = 2 and is
// turned so that its (ox, oy) lands at (oy + 2, -ox); the middle column
// shares both bones half and half.
const std::array<Vec3f, 6> kFoldedStrip = {{{0, 0, 0}, {1.5f, 0.5f, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, {3, 0, 0}}};

// Expects three packed floats per vertex. The assertion on null leaves only this helper, so the
// calling test carries on after the failure.
void expectPositions(const float* positions, const std::string& what) {
    ASSERT_NE(positions, nullptr) << what;
    for (std::size_t v = 0; v < kFoldedStrip.size(); ++v)
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(positions[3 * v + i], kFoldedStrip[v][i], kTolerance) << what << " vertex " << v;
}

// An entry costs 48 bytes a vertex with tangents: 12 for the position, 12 for the normal and 24
// for six tangent floats. Six vertices make 288 bytes, and the third strip, without tangents, adds
// 24 x 6 = 144.
TEST_F(SkinCacheTest, TwoEntitiesOfOnePoseKeyDrawFromOneEntry) {
    const SkinCacheKey key{3, 0, 0};
    const SurfaceContext first = SkinStrip(key, 42);
    EXPECT_EQ(first.positions, nullptr) << "drawn from the buffers";
    ASSERT_NE(first.buffers.positions, 0u);
    ASSERT_NE(first.buffers.normals, 0u);
    ASSERT_NE(first.buffers.tangents, 0u);
    expectPositions(buffers[first.buffers.positions].data(), "cached positions");
    EXPECT_EQ(buffers[first.buffers.tangents].size(), 6u * 6u);
    EXPECT_EQ(r_SkinCacheFigures().entries, 1);
    EXPECT_EQ(r_SkinCacheFigures().cachedBytes, 48u * 6u);
    EXPECT_EQ(r_SkinCacheFigures().hits, 0);

    // Time passes between the two draws but stays far below the age at which entries are purged.
    now += 300;
    const SurfaceContext second = SkinStrip(key, 42);
    EXPECT_EQ(second.buffers.positions, first.buffers.positions);
    EXPECT_EQ(second.buffers.normals, first.buffers.normals);
    EXPECT_EQ(second.buffers.tangents, first.buffers.tangents);
    EXPECT_EQ(lastBuffer, 3u) << "nothing made for the second";
    EXPECT_EQ(r_SkinCacheFigures().hits, 1);
    EXPECT_EQ(r_SkinCacheFigures().entries, 1);

    // Another pose key is another entry.
    const SurfaceContext third = SkinStrip(key, 43, false);
    EXPECT_NE(third.buffers.positions, first.buffers.positions);
    EXPECT_EQ(third.buffers.tangents, 0u);
    EXPECT_EQ(r_SkinCacheFigures().entries, 2);
    EXPECT_EQ(r_SkinCacheFigures().cachedBytes, 48u * 6u + 24u * 6u);
}

TEST_F(SkinCacheTest, KeysThatOnceSummedAlikeStayApart) {
    // Folded into one wrapping 32-bit sum these pairs were one key, and the
    // second surface drew the first one's vertices.
    struct Case {
        const char* name;
        SkinCacheKey first;
        SkinCacheKey second;
    };
    const Case cases[] = {
        {"handles 4096 apart", {1, 0, 0}, {4097, 0, 0}},
        {"surface 64 against the next handle", {1, 0, 64}, {2, 0, 0}},
        {"surface against level", {5, 1, 0}, {5, 0, 1}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty cache; otherwise an entry from the case before could
        // answer the look-up of the second key.
        r_FreeSkinCache();
        SkinCacheEntry* entry = r_AddSkinCacheEntry(c.first, 7, 6, 72);
        ASSERT_NE(entry, nullptr) << c.name;
        // A made-up buffer name is enough for the entry to count as filled. It is cleared at the
        // end of the loop so that the flush does not try to delete a buffer that was never
        // created.
        entry->positions = 11;
        EXPECT_EQ(r_FindSkinCacheEntry(c.first, 7, 6), entry) << c.name;
        EXPECT_EQ(r_FindSkinCacheEntry(c.second, 7, 6), nullptr) << c.name;
        entry->positions = 0;
    }
}

// An entry is found only when key, pose key and vertex count agree and its position buffer exists.
// Failed look-ups leave the hit count alone: of the first three here only the last one counts, and
// it also moves lastUse to the current time.
TEST_F(SkinCacheTest, ALookUpNeedsTheVertexCountAndBuffers) {
    SkinCacheEntry* entry = r_AddSkinCacheEntry({1, 0, 0}, 5, 6, 72);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(r_FindSkinCacheEntry({1, 0, 0}, 5, 6), nullptr) << "granted, not yet filled";
    entry->positions = r_CreateSkinBuffer(kFoldedStrip.data(), sizeof(kFoldedStrip));
    EXPECT_EQ(r_FindSkinCacheEntry({1, 0, 0}, 5, 7), nullptr) << "another vertex count";
    now += 10;
    EXPECT_EQ(r_FindSkinCacheEntry({1, 0, 0}, 5, 6), entry);
    EXPECT_EQ(entry->lastUse, now);
    EXPECT_EQ(r_SkinCacheFigures().hits, 1);

    // Freed by the renderer command: the names go, and the surface is skinned
    // again instead of drawn from no buffer.
    const std::uint32_t buffer = entry->positions;
    // This releases the buffers but leaves the entry in the cache with its names at 0. Skinning
    // the same key again then takes its place rather than adding a second one.
    r_FreeSkinCacheEntry(*entry);
    EXPECT_EQ(entry->positions, 0u);
    EXPECT_EQ(buffers.count(buffer), 0u);
    EXPECT_EQ(r_FindSkinCacheEntry({1, 0, 0}, 5, 6), nullptr);
    const SurfaceContext context = SkinStrip({1, 0, 0}, 5, false);
    ASSERT_NE(context.buffers.positions, 0u);
    expectPositions(buffers[context.buffers.positions].data(), "skinned again");
    EXPECT_EQ(r_SkinCacheFigures().entries, 1) << "the new entry replaced the old";
}

// The strip needs 288 bytes and only 100 remain, so no entry is granted. The result then stays in
// memory, and the context points at arrays instead of naming buffers: a caller must handle both
// forms.
TEST_F(SkinCacheTest, AnExhaustedBudgetStillDraws) {
    Occupy(kSkinCacheStartBudget - 100);
    const SurfaceContext context = SkinStrip({1, 0, 0}, 9);
    EXPECT_EQ(context.buffers.positions, 0u);
    expectPositions(context.positions, "skinned into the arrays");
    ASSERT_NE(context.normals, nullptr);
    ASSERT_NE(context.tangents, nullptr);
    EXPECT_EQ(r_SkinCacheFigures().entries, 1) << "no entry granted";
    EXPECT_EQ(lastBuffer, 0u);
}

// The two requests together exceed the budget by a single byte. The refusal itself brings the
// purge age down from 20 s to 5 s, so that a later purge makes room sooner.
TEST_F(SkinCacheTest, ARefusedEntryShortensTheAge) {
    Occupy(kSkinCacheStartBudget / 2);
    EXPECT_EQ(r_SkinCacheFigures().purgeAge, kSkinCachePurgeAgeMs);
    EXPECT_EQ(r_AddSkinCacheEntry({1, 0, 0}, 0, 1, static_cast<std::int32_t>(kSkinCacheStartBudget / 2 + 1)), nullptr);
    EXPECT_EQ(r_SkinCacheFigures().purgeAge, kSkinCacheShortAgeMs);
    EXPECT_EQ(r_SkinCacheFigures().entries, 1);
}

// Just over nine tenths of the budget is enough to shorten the age. At 4999 ms the entry is 1 ms
// too young for the 5 s limit, and that purge restores 20 s; hence it also survives the one at
// 6000 ms.
TEST_F(SkinCacheTest, ACacheNearItsBudgetPurgesAfterFiveSeconds) {
    const std::int32_t start = now;
    Occupy(kSkinCacheStartBudget * 9 / 10 + 1);
    EXPECT_EQ(r_SkinCacheFigures().purgeAge, kSkinCacheShortAgeMs);
    struct Step {
        std::int32_t at;
        // A purge that was skipped shows only in lastPurge staying where it was, since the number
        // of entries is the same either way.
        std::int32_t entriesAfter;
        std::int32_t lastPurgeAfter;
    };
    // The purge waits for more than a second since the last; each purge
    // puts the age back to 20 s, but the first one runs with 5 s.
    const Step steps[] = {
        {start + 1000, 1, 0},
        {start + 4999, 1, start + 4999},
        {start + 5000, 1, start + 4999},
        {start + 6000, 1, start + 6000},
    };
    for (const Step& step : steps) {
        now = step.at;
        r_PurgeSkinCache();
        EXPECT_EQ(r_SkinCacheFigures().entries, step.entriesAfter) << step.at - start;
        EXPECT_EQ(r_SkinCacheFigures().lastPurge, step.lastPurgeAfter) << step.at - start;
    }
    EXPECT_EQ(r_SkinCacheFigures().purgeAge, kSkinCachePurgeAgeMs);

    // Near the budget again: the next purge takes what rested for 5 s.
    ASSERT_NE(r_AddSkinCacheEntry({998, 0, 0}, 0, 1, 16), nullptr);
    // This is 1001 ms after the last purge, just enough for another to run. The large entry has
    // rested for 7001 ms and goes; the small one is 1001 ms old and stays.
    now = start + 7001;
    r_PurgeSkinCache();
    EXPECT_EQ(r_SkinCacheFigures().entries, 1) << "the rested one went, the new one stays";
    EXPECT_EQ(r_SkinCacheFigures().cachedBytes, 16u);
}

TEST_F(SkinCacheTest, EntriesRestFor20SecondsBeforeTheyGo) {
    const SurfaceContext context = SkinStrip({1, 0, 0}, 9);
    const std::uint32_t buffer = context.buffers.positions;
    const std::int32_t start = now;
    now = start + 19999;
    r_PurgeSkinCache();
    EXPECT_EQ(r_SkinCacheFigures().entries, 1);
    // The purge at 19999 ms blocks another one for a second, so the clock has to pass 20999 as
    // well as the 20 s limit.
    now = start + 20000 + 1001;
    r_PurgeSkinCache();
    EXPECT_EQ(r_SkinCacheFigures().entries, 0);
    EXPECT_EQ(r_SkinCacheFigures().cachedBytes, 0u);
    EXPECT_EQ(buffers.count(buffer), 0u) << "its buffers deleted";
}

// While minimised, the purge only moves its own time forward. Restoring then sets both the last
// purge and the last use of entries 5 s ahead: restored at 60000, they stand at 65000. Nothing
// runs at 64000; at 66001 a purge runs but finds an entry only 1001 ms old; at 86001 it has rested
// for 21001 ms and goes.
TEST_F(SkinCacheTest, AMinimisedWindowPurgesNothingAndARestoreGivesFiveSeconds) {
    const std::int32_t start = now;
    SkinStrip({1, 0, 0}, 9);
    minimized = true;
    now = start + 60000;
    r_PurgeSkinCache();
    EXPECT_EQ(r_SkinCacheFigures().entries, 1);
    EXPECT_EQ(r_SkinCacheFigures().lastPurge, now);

    minimized = false;
    r_OnWindowRestored();
    EXPECT_EQ(r_SkinCacheFigures().lastPurge, now + 5000);
    now += 4000;
    r_PurgeSkinCache();
    EXPECT_EQ(r_SkinCacheFigures().entries, 1) << "the last purge lies ahead";
    now += 2001;
    r_PurgeSkinCache();
    EXPECT_EQ(r_SkinCacheFigures().entries, 1) << "used 5 s ahead, not 20 s ago";
    now += 20000;
    r_PurgeSkinCache();
    EXPECT_EQ(r_SkinCacheFigures().entries, 0);
}

// The clock starts 255 ms below the int32 maximum, so the next reading is negative. Ages and gaps
// must come from the wrapped difference, not from comparing the readings themselves.
TEST_F(SkinCacheTest, TheClockMayWrap) {
    now = 0x7FFFFF00;
    SkinStrip({1, 0, 0}, 9);
    // Brings the last purge up to the end of the range, so that the following gap is the 3000 ms
    // that crosses the wrap.
    r_PurgeSkinCache();
    // The sum is formed unsigned and converted afterwards, since overflowing a signed int is
    // undefined behaviour.
    now = static_cast<std::int32_t>(0x7FFFFF00u + 3000u); // past the int32 end
    r_PurgeSkinCache();
    EXPECT_EQ(r_SkinCacheFigures().entries, 1);
    EXPECT_EQ(r_SkinCacheFigures().lastPurge, now);
    now = static_cast<std::int32_t>(0x7FFFFF00u + 21000u);
    r_PurgeSkinCache();
    EXPECT_EQ(r_SkinCacheFigures().entries, 0);
}

// SIZE is the number of entries and USE the hits since the last purge, which sets them back to 0.
// The byte count of two small strips rounds to 0.00MB. Memory figures that are not known are left
// out of the text.
TEST_F(SkinCacheTest, ThePurgeWritesTheStatisticsText) {
    struct Case {
        const char* name;
        std::int32_t platformKb;
        bool nvx;
        bool ati;
        const char* text;
    };
    const Case cases[] = {
        {"no memory figures", 0, false, false, "Cached SIZE:   2  USE:   1 MemGPU:0.00MB"},
        {"the platform's total", 3 * 1048576 / 2, false, false,
         "Cached SIZE:   2  USE:   1 MemGPU:0.00MB\nGPU Memory Total:1.50GB"},
        {"the driver's free and dedicated memory", 0, true, false,
         "Cached SIZE:   2  USE:   1 MemGPU:0.00MB\nGPU Memory Free:512.00MB Use:2.00GB"},
        {"the other driver's free memory", 1024, false, true,
         "Cached SIZE:   2  USE:   1 MemGPU:0.00MB\nGPU Memory Total:1.00MB Free:768.00MB"},
    };
    // In KB: 524288 is 512 MB, 2097152 is 2 GB and 786432 is 768 MB.
    integers[kNvxAvailable] = 524288;
    integers[kNvxDedicated] = 2097152;
    integers[kAtiFree] = 786432;
    for (const Case& c : cases) {
        r_ResetSkinCache();
        platformKb = c.platformKb;
        nvx = c.nvx;
        ati = c.ati;
        InstallHooks();
        // The first call makes an entry, the second is served from it and the third, on another
        // surface index, makes the second entry: two entries and one hit.
        SkinStrip({1, 0, 0}, 9, false);
        SkinStrip({1, 0, 0}, 9, false);
        SkinStrip({1, 0, 1}, 9, false);
        now += 1001;
        r_PurgeSkinCache();
        EXPECT_EQ(r_SkinCacheStatistics(), c.text) << c.name;
        EXPECT_EQ(r_SkinCacheFigures().hits, 0) << c.name;
    }
}

// With a known free amount the budget becomes the bytes in use plus a fifth of that amount: 500000
// KB gives 100000 KB, or 102400000 bytes, on top of the 1000 in use. Exactly 65536 KB free is not
// enough. Without figures the budget rises once more than eight tenths of the starting one is in
// use.
TEST_F(SkinCacheTest, TheBudgetFollowsTheFreeMemoryWhenAllowed) {
    struct Case {
        const char* name;
        bool nvx;
        std::int32_t freeKb;
        bool limitOn;
        std::uint64_t occupied;
        std::uint64_t budget;
    };
    const std::uint64_t nearFull = kSkinCacheStartBudget * 8 / 10 + 1;
    const Case cases[] = {
        {"a fifth of the free memory on top", true, 500000, true, 1000, 1000 + 100000u * 1024u},
        {"not with the setting off", true, 500000, false, 1000, kSkinCacheStartBudget},
        {"not with 64 MB or less free", true, 65536, true, 1000, kSkinCacheStartBudget},
        {"no figures: 64 MB", false, 0, true, 1000, kSkinCacheStartBudget},
        {"no figures, nearly full: 96 MB", false, 0, true, nearFull, kSkinCacheRaisedBudget},
    };
    for (const Case& c : cases) {
        r_ResetSkinCache();
        nvx = c.nvx;
        integers[kNvxAvailable] = c.freeKb;
        limitOn = c.limitOn;
        InstallHooks();
        Occupy(c.occupied);
        // A purge works out the budget, and it runs only when more than 1000 ms have passed since
        // the last.
        now += 1001;
        r_PurgeSkinCache();
        EXPECT_EQ(r_SkinCacheFigures().budget, c.budget) << c.name;
    }
}

TEST_F(SkinCacheTest, MemoryFiguresComeFromThePlatformAndTheDriver) {
    struct Case {
        const char* name;
        std::int32_t platformKb;
        bool nvx;
        bool ati;
        bool known;
        std::array<std::int32_t, 3> figures;
    };
    integers[kNvxAvailable] = 111;
    integers[kNvxDedicated] = 222;
    integers[kAtiFree] = 333;
    const Case cases[] = {
        {"nothing (as on llvmpipe)", 0, false, false, false, {0, 0, 0}},
        {"the platform alone", 4096, false, false, true, {4096, 0, 0}},
        {"NVX", 0, true, false, true, {0, 111, 222}},
        {"ATI", 0, false, true, true, {0, 333, 0}},
        {"NVX before ATI", 8, true, true, true, {8, 111, 222}},
    };
    for (const Case& c : cases) {
        platformKb = c.platformKb;
        nvx = c.nvx;
        ati = c.ati;
        // Needed in each case, because the cache would otherwise go on using the answer it worked
        // out for the case before.
        InstallHooks();
        EXPECT_EQ(r_HasGpuMemoryInfo(), c.known) << c.name;
        // Starting from -1 shows that unknown figures are really written as 0 and not merely left
        // alone. The order is total, free, dedicated.
        std::array<std::int32_t, 3> figures{-1, -1, -1};
        r_GetGpuMemoryInfo(figures[0], figures[1], figures[2]);
        EXPECT_EQ(figures, c.figures) << c.name;
    }
}

TEST_F(SkinCacheTest, TheAnswerOnVideoMemoryIsWorkedOutOnce) {
    platformKb = 0;
    EXPECT_FALSE(r_HasGpuMemoryInfo());
    // The hooks are deliberately not installed again here, as that would drop the kept answer.
    platformKb = 4096;
    EXPECT_FALSE(r_HasGpuMemoryInfo()) << "kept from the first question";
}

TEST_F(SkinCacheTest, TheFlushEmptiesTheCacheButKeepsTheBudget) {
    SkinStrip({1, 0, 0}, 9);
    // With the strip already cached this takes the cache past the mark for raising the budget, and
    // the purge that follows raises it.
    Occupy(kSkinCacheStartBudget * 9 / 10);
    now += 1001;
    r_PurgeSkinCache();
    // Without this the check after the flush could pass on a budget that had never changed.
    ASSERT_EQ(r_SkinCacheFigures().budget, kSkinCacheRaisedBudget);
    r_FreeSkinCache();
    const SkinCacheFigures figures = r_SkinCacheFigures();
    EXPECT_EQ(figures.entries, 0);
    EXPECT_EQ(figures.cachedBytes, 0u);
    EXPECT_EQ(figures.purgeAge, kSkinCachePurgeAgeMs);
    EXPECT_EQ(figures.budget, kSkinCacheRaisedBudget);
    EXPECT_TRUE(buffers.empty()) << "every buffer deleted";
}

TEST_F(SkinCacheTest, TheModelFlushTakesThePoseListAndTheCacheAlong) {
    // Has to come before the models are freed, as the flush reaches the cache and the pose list
    // through what is installed here.
    r_InstallSurfaceHooks();
    SkinStrip({1, 0, 0}, 9);
    ASSERT_GT(r_PoseList().Capacity(), 0);
    r_FreeAllModels();
    EXPECT_EQ(r_SkinCacheFigures().entries, 0);
    EXPECT_TRUE(buffers.empty());
    EXPECT_EQ(r_PoseList().Capacity(), 0);
    // The listener and the time hook are global and would live on into later tests; TearDown has
    // no call for them.
    r_SetModelFlushListener({});
    SetEngineTimeUniformsHook(nullptr);
}

// The surface has ten vertices more than the shared arrays hold. The last vertex is the telling
// one: an upload cut off at the shared size would never reach it.
TEST_F(SkinCacheTest, ALargeCachedSurfaceIsUploadedWhole) {
    // Beyond the shared arrays: skinned into arrays of its own, which go once
    // the buffers hold the result.
    const std::int32_t vertices = kSkinScratchVertices + 10;
    // The list must have room before matrix 0 is written, and used marks that one pose as taken.
    // Element 14 is the z translation, so the skinned line ends up at z = 5.
    r_GrowPoseList(1);
    r_PoseList().matrices[0].m[14] = 5.0f;
    r_PoseList().used = 1;
    const renderer_testing::OneBoneLine line(vertices);
    SurfaceContext context = line.Context();
    r_SkinModel(context, false, {false, true});
    EXPECT_EQ(context.positions, nullptr);
    ASSERT_NE(context.buffers.positions, 0u);
    const std::vector<float>& uploaded = buffers[context.buffers.positions];
    ASSERT_EQ(uploaded.size(), static_cast<std::size_t>(vertices) * 3);
    // The line's vertices stand at x = 0, 1, 2 and so on, so the last three floats are the last
    // vertex: x is the vertex count less one, and z is the bone's 5.
    EXPECT_EQ(uploaded[uploaded.size() - 3], static_cast<float>(vertices - 1));
    EXPECT_EQ(uploaded.back(), 5.0f);
}

} // namespace
