/*
 * Checks the reader that turns the bytes of a model file into levels, surfaces, weights and a
 * skeleton, or fails with a fault text. Model descriptions are changed in memory, written out as
 * file bytes and handed to parse, which keeps the result, the record and the fault together. The
 * cursor tests cover reading, skipping and counting within bounds. The replaced allocation
 * functions at the top serve the whole program, but record sizes only while an AllocationProbe is
 * alive, which shows whether a forged count was believed before it was checked.
 */
#include "classes/vantor/renderer/model_reader.h"

#include "classes/vantor/renderer/model_upload.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

// The largest single allocation while a probe is open, so that a forged count
// shows as the allocation it would have made before the reader failed. Every
// unaligned form is replaced, so that each new meets its own delete.
namespace {
// Atomic because allocations can come from any thread of the program, not only from the one that
// holds the probe.
std::atomic<bool> probing{false};
std::atomic<std::size_t> largestAllocation{0};

// Stands behind every replaced operator new: notes the size if a probe is open, then takes the
// memory from malloc. The size is noted first, so a request that fails is recorded as well.
void* allocate(std::size_t size) {
    if (probing.load(std::memory_order_relaxed)) {
        std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
        // A lost exchange puts the current maximum into seen, and the loop ends as soon as that is
        // no smaller than size, so a larger value is never overwritten by a smaller one.
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc may answer 0 bytes with null, which would look like running out of memory, so at
    // least 1 byte is asked for.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// The nothrow forms must report failure as null; an exception leaving a noexcept function would
// end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Memory from each form above comes from malloc, so every delete gives it back with free.
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using render_fixtures::Bytes;
using render_fixtures::MdlModel;
using render_fixtures::MdlSurface;

// Opens the record for its lifetime. The maximum is cleared before recording starts, and since
// both values are global, one probe at a time can be open.
struct AllocationProbe {
    AllocationProbe() {
        largestAllocation = 0;
        probing = true;
    }
    ~AllocationProbe() { probing = false; }
    std::size_t Largest() const { return largestAllocation.load(); }
};

struct Parsed {
    bool ok = false;
    std::string fault;
    ModelRecord record;
};

// Keeps the record on the heap at one address, since tests compare pointers into it, such as that
// of ownSkeleton. A failed parse returns too, with whatever was read before the fault.
std::unique_ptr<Parsed> parse(const Bytes& file, ModelLoadOptions options = {}, ModelReadSettings settings = {}) {
    auto parsed = std::make_unique<Parsed>();
    parsed->ok = ParseModelFile(file, parsed->record, options, settings, parsed->fault);
    return parsed;
}

// at() throws where a level or surface is missing, which fails the test instead of reading past
// the end.
const ModelSurface& firstSurface(const Parsed& parsed) {
    return parsed.record.lods.at(0).surfaces.at(0);
}

// Takes the model by value, so the change touches only the copy that is returned.
MdlModel withSurface(MdlModel model, const std::function<void(MdlSurface&)>& change) {
    change(model.lods.at(0).surfaces.at(0));
    return model;
}

TEST(ModelCursorTest, ReadsOnlyWhatIsThereAndAFailedSkipEndsTheData) {
    // Little-endian: the first four bytes are 0x12345678, the next four 0x3f800000, which is 1.0f,
    // and one is left over.
    const std::vector<std::uint8_t> data = {0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3f, 0xAA};
    ModelCursor cursor(data);
    std::int32_t value = 7;
    ASSERT_TRUE(cursor.ReadI32(value));
    EXPECT_EQ(value, 0x12345678);
    float real = 0.0f;
    ASSERT_TRUE(cursor.ReadF32(real));
    EXPECT_EQ(real, 1.0f);
    EXPECT_FALSE(cursor.ReadI32(value)) << "one byte left";
    EXPECT_EQ(value, 0x12345678) << "a failed read stores nothing";
    EXPECT_EQ(cursor.Position(), 8u) << "and does not move";

    // Skips 2 with 1 byte left: the cursor goes to the end instead of staying in front of that
    // byte.
    cursor.Skip(2);
    EXPECT_EQ(cursor.Remaining(), 0u);
    std::uint8_t byte = 0;
    EXPECT_FALSE(cursor.ReadBytes(&byte, 1)) << "no last byte is left readable after a skip past the end";

    ModelCursor backwards(data);
    backwards.Skip(-4);
    EXPECT_EQ(backwards.Remaining(), 0u) << "a negative skip ends the data, never moves back";

    ModelCursor empty(std::span<const std::uint8_t>{});
    EXPECT_FALSE(empty.ReadBytes(&byte, 0)) << "nothing to read from";
}

TEST(ModelCursorTest, FitsComparesCountsTimesSizesInSixtyFourBits) {
    const std::vector<std::uint8_t> data(100);
    const ModelCursor cursor(data);
    struct Case {
        std::int64_t count;
        std::uint64_t bytes;
        bool fits;
    };
    // 25 x 4 is exactly the 100 bytes there, 26 x 4 = 104 is too much. 0x7fffffff x 32 cut to 32
    // bits would be -32 if signed and seem to fit.
    const Case cases[] = {
        {25, 4, true},           {26, 4, false},
        {0, 1u << 31, true},     {-1, 1, false},
        {0x40000000, 12, false}, // 32-bit product would wrap to 0
        {0x7fffffff, 32, false}, {1, 0xffffffffffffffffull, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursor.Fits(c.count, c.bytes), c.fits) << c.count << " x " << c.bytes;
}

TEST(ModelReaderTest, MagicsGiveTheVersionAndAnythingElseIsNoModel) {
    struct Case {
        Bytes file;
        std::int32_t version;
    };
    const Case cases[] = {
        {{'M', 'D', 'L', '4'}, 4}, {{'M', 'D', 'L', '5', 0}, 5}, {{'M', 'D', 'L', '6'}, 6}, {{'M', 'D', 'L', '2'}, 0},
        {{'M', 'D', 'L', '7'}, 0}, {{'M', 'D', 'L'}, 0},         {{'m', 'd', 'l', '5'}, 0}, {{}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelFileVersion(c.file), c.version);
        // The magic alone is enough to succeed: with nothing after it the model just has no
        // levels.
        EXPECT_EQ(parse(c.file)->ok, c.version != 0);
    }
}

TEST(ModelReaderTest, ACubeReadsItsLevelSurfaceAndArrays) {
    for (int version : {4, 5}) {
        const auto parsed = parse(render_fixtures::writeMdl(render_fixtures::cubeModel(version)));
        ASSERT_TRUE(parsed->ok) << parsed->fault;
        ASSERT_EQ(parsed->record.lodCount, 1);
        const ModelSurface& cube = firstSurface(*parsed);
        EXPECT_EQ(cube.shaderName, "cube_surface");
        EXPECT_EQ(cube.vertexCount, 24);
        EXPECT_EQ(cube.indexCount, 36);
        EXPECT_EQ(cube.frameCount, 1);
        EXPECT_EQ(cube.bounds.maximum, (std::array<float, 3>{1, 1, 1}));
        // 24 vertices x 3 floats; each of the six faces has four corners of its own.
        ASSERT_EQ(cube.positions.size(), 72u);
        // The first face is +x: its bottom-left corner (1, -1, 1).
        EXPECT_EQ(std::vector<float>(cube.positions.begin(), cube.positions.begin() + 3),
                  (std::vector<float>{1, -1, 1}));
        EXPECT_EQ(std::vector<std::uint16_t>(cube.indices.begin(), cube.indices.begin() + 6),
                  (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
        // The file's v of the bottom-left corner is 1: kept as 1 - v.
        EXPECT_EQ(cube.texCoords[0], 0.0f);
        EXPECT_EQ(cube.texCoords[1], 0.0f);
        EXPECT_TRUE(cube.adjacency.empty()) << "not skinned";
        EXPECT_TRUE(cube.weights.empty());
    }
}

TEST(ModelReaderTest, VersionFourWeightsAreWidenedWithZerosAndVersionFiveKeepsTheirTail) {
    for (const char* magic : {"MDL4", "MDL5"}) {
        MdlModel model = render_fixtures::skinnedStripModel();
        model.magic = magic;
        const auto parsed = parse(render_fixtures::writeMdl(model));
        ASSERT_TRUE(parsed->ok) << parsed->fault;
        const ModelSurface& strip = firstSurface(*parsed);
        // The weights of all vertices lie in one array: the counts 1, 2, 1, 1, 2, 1 add up to 8.
        // Entry 2 is thus the second weight of vertex 1, after entry 0 for vertex 0 and entry 1.
        ASSERT_EQ(strip.weights.size(), 8u);
        const BoneWeight& weight = strip.weights[2];
        EXPECT_EQ(weight.bone, 1);
        EXPECT_EQ(weight.weight, 0.5f);
        EXPECT_EQ(weight.offset, (std::array<float, 3>{-1, 0, 0}));
        // Version 4 stores no tail, so zeros are expected; version 5 gives back the file's values.
        const std::array<float, 3> tail =
            std::string(magic) == "MDL4" ? std::array<float, 3>{} : std::array<float, 3>{7, 8, 9};
        EXPECT_EQ(weight.unused, tail) << magic;
        EXPECT_EQ(strip.weightCounts, (std::vector<std::uint8_t>{1, 2, 1, 1, 2, 1}));
    }
}

TEST(ModelReaderTest, TheSkeletonReadsPosesAndSkipsItsBoneTableAndBlocks) {
    const auto parsed = parse(render_fixtures::writeMdl(render_fixtures::skinnedStripModel()));
    ASSERT_TRUE(parsed->ok) << parsed->fault;
    const ModelSkeleton& skeleton = parsed->record.Skeleton();
    EXPECT_EQ(&skeleton, &parsed->record.ownSkeleton);
    EXPECT_EQ(skeleton.frameCount, 2);
    EXPECT_EQ(skeleton.boneCount, 2);
    // Each of the 2 bones has an entry in each of the 2 frames, 4 in all, and here each names a
    // pose of its own.
    EXPECT_EQ(skeleton.poseIndex, (std::vector<std::int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(skeleton.poses.size(), 4u);
    EXPECT_EQ(skeleton.poses[1].position, (std::array<float, 3>{2, 0, 0}));
    EXPECT_NEAR(skeleton.poses[3].rotation[3], 0.7071068f, 1e-6f);
    // The surface after the skipped parts is where it should be.
    EXPECT_EQ(firstSurface(*parsed).shaderName, "skinned_surface");
}

TEST(ModelReaderTest, VersionSixDrawsFromItsStripUnlessTheCountIsZero) {
    const auto stripped = parse(render_fixtures::writeMdl(render_fixtures::stripQuadModel()));
    ASSERT_TRUE(stripped->ok) << stripped->fault;
    const ModelSurface& quad = firstSurface(*stripped);
    // A strip of 4 indices draws the 2 triangles that the list needs 6 for, and the list is then
    // dropped.
    EXPECT_EQ(quad.stripIndexCount, 4);
    EXPECT_EQ(quad.stripIndices, (std::vector<std::uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(quad.indexCount, 0);
    EXPECT_TRUE(quad.indices.empty());
    EXPECT_NEAR(quad.normals[2], 1.0f, 1e-6f) << "normals were made from the triangles before they went";

    const auto listed = parse(render_fixtures::writeMdl(
        withSurface(render_fixtures::stripQuadModel(), [](MdlSurface& s) { s.strip.clear(); })));
    ASSERT_TRUE(listed->ok) << listed->fault;
    EXPECT_EQ(firstSurface(*listed).indexCount, 6);
    EXPECT_EQ(firstSurface(*listed).stripIndexCount, 0);

    // A skinned strip keeps its triangles for the normals made when it is skinned.
    MdlModel skinned = render_fixtures::skinnedStripModel();
    skinned.magic = "MDL6";
    skinned.lods[0].surfaces[0].strip = {0, 3, 1, 4, 2, 5};
    const auto kept = parse(render_fixtures::writeMdl(skinned));
    ASSERT_TRUE(kept->ok) << kept->fault;
    // 12 list indices and 6 strip indices both come to 4 triangles, as a strip makes its length
    // less 2.
    EXPECT_EQ(firstSurface(*kept).indexCount, 12);
    EXPECT_EQ(firstSurface(*kept).stripIndexCount, 6);
}

TEST(ModelReaderTest, BareNamesGetNoShaderName) {
    struct Case {
        std::string name;
        std::string kept;
    };
    // Nothing is kept of an empty name, of exactly "white" or of one beginning with "textures/"; a
    // near match such as "texture/rock" or "whitewash" stays whole.
    const Case cases[] = {
        {"white", ""},
        {"", ""},
        {"textures/rock", ""},
        {"textures/", ""},
        {"texture/rock", "texture/rock"},
        {"whitewash", "whitewash"},
        {"robots/hull", "robots/hull"},
        // 64 units and no zero unit: all 64 characters are the name.
        {std::string(64, 'n'), std::string(64, 'n')},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(render_fixtures::writeMdl(
            withSurface(render_fixtures::cubeModel(5), [&](MdlSurface& s) { s.name = c.name; })));
        ASSERT_TRUE(parsed->ok) << parsed->fault;
        EXPECT_EQ(firstSurface(*parsed).shaderName, c.kept) << "name \"" << c.name << "\"";
    }
}

TEST(ModelReaderTest, OnlyTheFirstTextureSetIsKeptFlippedAndNoSetGivesZeros) {
    const auto none = parse(render_fixtures::writeMdl(
        withSurface(render_fixtures::stripQuadModel(), [](MdlSurface& s) { s.texCoordSets.clear(); })));
    ASSERT_TRUE(none->ok) << none->fault;
    // 4 vertices x 2 coordinates: without any set the array still has its full size.
    EXPECT_EQ(firstSurface(*none).texCoords, std::vector<float>(8, 0.0f));

    const auto two = parse(render_fixtures::writeMdl(withSurface(render_fixtures::stripQuadModel(), [](MdlSurface& s) {
        // The v of each pair becomes 1 - v: (0.25, 0.25) is kept as (0.25, 0.75) and (1, 0) as (1,
        // 1). The nines of the second set must appear nowhere.
        s.texCoordSets = {{0.25f, 0.25f, 1, 0, 0, 1, 0.5f, 0.75f}, {9, 9, 9, 9, 9, 9, 9, 9}};
    })));
    ASSERT_TRUE(two->ok) << two->fault;
    EXPECT_EQ(firstSurface(*two).texCoords, (std::vector<float>{0.25f, 0.75f, 1, 1, 0, 0, 0.5f, 0.25f}));
    EXPECT_EQ(firstSurface(*two).stripIndexCount, 4) << "the second set was skipped whole";
}

TEST(ModelReaderTest, WithLightingOffNoSurfaceHasNormalsOrTangentsAndTheUploadOmitsThem) {
    const Bytes cube = render_fixtures::writeMdl(render_fixtures::cubeModel(5));
    ModelLoadOptions tangents;
    tangents.flags = model_load_flag::kTangent;
    const auto lit = parse(cube, tangents);
    ModelReadSettings dark;
    dark.lightingDisabled = true;
    // The same tangents are asked for, but the setting wins over the load's flag.
    const auto unlit = parse(cube, tangents, dark);
    ASSERT_TRUE(lit->ok && unlit->ok);
    EXPECT_EQ(firstSurface(*lit).normals.size(), 72u);
    EXPECT_EQ(firstSurface(*lit).tangents.size(), 144u);
    EXPECT_TRUE(firstSurface(*unlit).normals.empty());
    EXPECT_TRUE(firstSurface(*unlit).tangents.empty());
    EXPECT_EQ(firstSurface(*unlit).indexCount, 36) << "the normals were skipped, not misread";
    // Positions 12, normals 12, tangents 24, coordinates 8 per vertex; 2 per index.
    EXPECT_EQ(ModelUploadBytes(lit->record), 24u * (12 + 12 + 24 + 8) + 36 * 2);
    // 552 bytes, where the lit record needs 24 x 56 + 72 = 1416.
    EXPECT_EQ(ModelUploadBytes(unlit->record), 24u * (12 + 8) + 36 * 2);

    ModelReadSettings noNormalMaps;
    noNormalMaps.tangentsWanted = false;
    EXPECT_TRUE(firstSurface(*parse(cube, tangents, noNormalMaps)).tangents.empty());
}

TEST(ModelReaderTest, ANegativeLevelCountGivesAModelWithoutLevels) {
    MdlModel model;
    // Sets the count in the file by itself; the model has no levels to go with it.
    model.lodCount = -3;
    const auto parsed = parse(render_fixtures::writeMdl(model));
    ASSERT_TRUE(parsed->ok) << parsed->fault;
    EXPECT_EQ(parsed->record.lodCount, 0);
    EXPECT_TRUE(parsed->record.lods.empty());
    // Without levels there is nothing to point at: the answer is null and the level becomes 0, so
    // null must be checked before level 0 is used.
    std::int8_t level = 5;
    EXPECT_EQ(r_ModelLod(parsed->record, level), nullptr);
    EXPECT_EQ(level, 0);
}

TEST(ModelReaderTest, TheLevelIndexIsCorrectedInPlace) {
    const Bytes cube = render_fixtures::writeMdl(render_fixtures::cubeModel(5));
    MdlModel three = render_fixtures::cubeModel(5);
    three.lods.push_back(three.lods[0]);
    three.lods.push_back(three.lods[0]);
    const auto one = parse(cube);
    const auto many = parse(render_fixtures::writeMdl(three));
    struct Case {
        const Parsed* model;
        std::int8_t asked;
        std::int8_t corrected;
    };
    // Negative requests go to level 0 and those past the end to the last, so 100 becomes 2 with
    // three levels and 3 becomes 0 with one.
    const Case cases[] = {
        {one.get(), 3, 0},  {one.get(), -1, 0}, {many.get(), -2, 0},
        {many.get(), 1, 1}, {many.get(), 2, 2}, {many.get(), 100, 2},
    };
    for (const Case& c : cases) {
        std::int8_t level = c.asked;
        const ModelLod* lod = r_ModelLod(c.model->record, level);
        EXPECT_EQ(level, c.corrected) << int{c.asked};
        EXPECT_EQ(lod, &c.model->record.lods[static_cast<std::size_t>(c.corrected)]);
    }
}

// Every malformed file fails, names its fault, and never allocates anything
// near what its counts claim.
// The arrays are decoded a whole array at a time and the indices checked
// with one comparison each: random surfaces (vertex frames, texture sets,
// lighting on and off, sizes up to beyond 16-bit indices) give the file's
// values to the bit, and a bad index anywhere (negative, at the vertex
// count, beyond 16 bits) fails with the first one named and the indices
// before it kept, as a check per read did.
TEST(ModelReaderTest, ArraysMatchTheFileOverRandomSurfacesAndTheFirstBadIndexFails) {
    // A fixed seed gives the same trials on every run.
    std::mt19937 random(84);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    // Compares bit patterns, because -0.0f == 0.0f would hide a lost sign.
    const auto bitsOf = [](const std::vector<float>& values) {
        std::vector<std::uint32_t> bits;
        for (float v : values)
            bits.push_back(std::bit_cast<std::uint32_t>(v));
        return bits;
    };
    for (int trial = 0; trial < 40; ++trial) {
        // Trial 0 has more vertices than a 16-bit index can reach, trial 1 has none, and the
        // others have 1 to 400.
        const int vertices = trial == 0 ? 70000 : trial == 1 ? 0 : 1 + int(random() % 400);
        const int frames = 1 + int(random() % 2);
        MdlModel model;
        model.lods.resize(1);
        MdlSurface& surface = model.lods[0].surfaces.emplace_back();
        surface.frames = frames;
        for (int i = 0; i < vertices * frames * 3; ++i) {
            surface.positions.push_back(i % 97 == 5 ? -0.0f : value(random));
            surface.normals.push_back(value(random));
        }
        surface.texCoordSets.resize(random() % 3);
        for (std::vector<float>& set : surface.texCoordSets) {
            for (int i = 0; i < vertices * 2; ++i)
                set.push_back(value(random));
        }
        const int indexCount = vertices == 0 ? 0 : 3 * (1 + int(random() % 300));
        // Kept below 65536 even in trial 0, since the reader stores indices in 16 bits.
        for (int i = 0; i < indexCount; ++i)
            surface.indices.push_back(int(random() % std::uint32_t(std::min(vertices, 65536))));
        ModelReadSettings settings;
        settings.lightingDisabled = trial % 2 == 1;
        const std::string what = "trial " + std::to_string(trial) + ", " + std::to_string(vertices) + " vertices";

        const auto parsed = parse(render_fixtures::writeMdl(model), {}, settings);
        ASSERT_TRUE(parsed->ok) << what << ": " << parsed->fault;
        const ModelSurface& read = firstSurface(*parsed);
        EXPECT_EQ(bitsOf(read.positions), bitsOf(surface.positions)) << what;
        std::vector<float> texCoords(std::size_t(vertices) * 2, 0.0f);
        if (!surface.texCoordSets.empty()) {
            for (std::size_t i = 0; i < texCoords.size(); i += 2) {
                texCoords[i] = surface.texCoordSets[0][i];
                texCoords[i + 1] = 1.0f - surface.texCoordSets[0][i + 1];
            }
        }
        EXPECT_EQ(bitsOf(read.texCoords), bitsOf(texCoords)) << what;
        EXPECT_EQ(read.indices, std::vector<std::uint16_t>(surface.indices.begin(), surface.indices.end())) << what;
        if (!settings.lightingDisabled && frames == 2) {
            // Frame 0's normals are made again; the second frame's are read.
            const std::size_t frame1 = std::size_t(vertices) * 3;
            ASSERT_EQ(read.normals.size(), 2 * frame1) << what;
            EXPECT_EQ(
                bitsOf(std::vector<float>(read.normals.begin() + std::ptrdiff_t(frame1), read.normals.end())),
                bitsOf(std::vector<float>(surface.normals.begin() + std::ptrdiff_t(frame1), surface.normals.end())))
                << what;
        }

        if (indexCount == 0)
            continue;
        // Trial 0 has more vertices than 16 bits reach: 65536 is one of them.
        const std::int32_t bads[] = {-1, vertices, 65536 + vertices, std::numeric_limits<std::int32_t>::min()};
        // The trial number picks the kind of fault. In trial 0, 65536 is below the 70000 vertices,
        // but cut to 16 bits it would silently become vertex 0.
        const std::int32_t bad = trial == 0 ? 65536 : bads[trial % 4];
        const std::size_t at = random() % std::size_t(indexCount);
        MdlModel broken = model;
        broken.lods[0].surfaces[0].indices[at] = bad;
        // A later bad index is not the one named.
        if (at + 1 < std::size_t(indexCount))
            broken.lods[0].surfaces[0].indices.back() = -7;
        const auto failed = parse(render_fixtures::writeMdl(broken), {}, settings);
        EXPECT_FALSE(failed->ok) << what;
        EXPECT_EQ(failed->fault,
                  "vertex index " + std::to_string(bad) + " outside the " + std::to_string(vertices) + " vertices")
            << what;
        // The array of a failed read has its full size: what came before the bad index is there
        // and the rest is zero. With at = 2, entries 0 and 1 are kept.
        std::vector<std::uint16_t> kept(surface.indices.begin(), surface.indices.begin() + std::ptrdiff_t(at));
        kept.resize(std::size_t(indexCount), 0);
        EXPECT_EQ(firstSurface(*failed).indices, kept) << what;
    }
}

TEST(ModelReaderTest, MalformedFilesFailWithoutLargeAllocations) {
    constexpr std::size_t kSmallAllocation = 1 << 20;
    for (const auto& [name, file] : render_fixtures::malformedModels()) {
        std::unique_ptr<Parsed> parsed;
        {
            // The inner block closes the probe, so that later allocations are not recorded.
            AllocationProbe probe;
            parsed = parse(file);
            EXPECT_LT(probe.Largest(), kSmallAllocation) << name;
        }
        EXPECT_FALSE(parsed->ok) << name;
        // A file without a known magic fails with no fault text required, so callers cannot rely
        // on one.
        if (ModelFileVersion(file) != 0) {
            EXPECT_FALSE(parsed->fault.empty()) << name;
        }
    }
}

TEST(ModelReaderTest, TruncatedFilesNeverReadPastTheirEnd) {
    for (const auto& [name, whole] : render_fixtures::sampleModels()) {
        // Cuts at each length short of the whole, so the end falls inside each field in turn.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            // A copy of its own size, so that a read past it shows under ASan.
            const Bytes cut = render_fixtures::truncatedCopy(whole, length);
            const auto parsed = parse(cut);
            if (!parsed->ok) {
                // Below 4 bytes there is no magic to name a fault for. A cut that still parses is
                // accepted, as only reads past the end matter.
                EXPECT_TRUE(length < 4 || !parsed->fault.empty()) << name << " cut at " << length;
            }
        }
    }
}

TEST(ModelReaderTest, AFileThatStopsAfterItsHeaderKeepsWhatWasRead) {
    const Bytes cube = render_fixtures::writeMdl(render_fixtures::cubeModel(5));
    const auto magicOnly = parse(render_fixtures::truncatedCopy(cube, 4));
    ASSERT_TRUE(magicOnly->ok);
    EXPECT_EQ(magicOnly->record.lodCount, 0);
    // The levels' distances are there, the skeleton counts not: no skeleton,
    // and the level needs more bytes than are left.
    const auto cutAfterDistances = parse(render_fixtures::truncatedCopy(cube, 12));
    EXPECT_FALSE(cutAfterDistances->ok);
}

TEST(ModelReaderTest, WeldScaleFollowsTheSurfaceSize) {
    struct Case {
        float across;
        float scale;
    };
    // Below 100 across the scale is 10000, from 100 to 1000 it is 1000 and above that 100, both
    // limits belonging to the middle. An extent of 0 also gets 1000, not the 10000 of small
    // surfaces.
    const Case cases[] = {{0, 1000}, {50, 10000}, {99.9f, 10000}, {100, 1000}, {1000, 1000}, {1000.5f, 100}};
    for (const Case& c : cases) {
        ModelBounds bounds;
        bounds.maximum = {c.across, 0, 0};
        EXPECT_EQ(WeldScaleOf(bounds), c.scale) << c.across;
    }
}

TEST(ModelReaderTest, LoadFlagsChooseFaceSumsOrTheSmoothingAngle) {
    // Two faces of the cube meet at 90 degrees: 60 keeps them apart, 100 welds.
    const Bytes cube = render_fixtures::writeMdl(render_fixtures::cubeModel(5));
    // No flags: the angle is 60 and the face's normal (1, 0, 0) stays unmixed.
    const auto flat = parse(cube);
    EXPECT_EQ(firstSurface(*flat).smoothAngle, 60.0f);
    EXPECT_NEAR(firstSurface(*flat).normals[0], 1.0f, 1e-6f);

    ModelLoadOptions wide;
    wide.flags = model_load_flag::kAngelSmoothNormal;
    wide.smoothAngleAttribute = 100;
    const auto smooth = parse(cube, wide);
    EXPECT_EQ(firstSurface(*smooth).smoothAngle, 100.0f);
    // Corner (1, -1, 1) lies in both triangles of +x and of -y, in one of +z.
    EXPECT_NEAR(firstSurface(*smooth).normals[0], 2.0f / 3.0f, 1e-5f);
    // The sum is 2 x (1, 0, 0) + 2 x (0, -1, 0) + (0, 0, 1) = (2, -2, 1) with length 3, so
    // dividing gives 2/3, -2/3 and 1/3.
    EXPECT_NEAR(firstSurface(*smooth).normals[1], -2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(firstSurface(*smooth).normals[2], 1.0f / 3.0f, 1e-5f);

    // Face sums never cross vertices: each face's own vertices keep its normal.
    MdlModel tilted = render_fixtures::cubeModel(5);
    // The file's normals are zeroed, so a correct result can only come from the triangles.
    tilted.lods[0].surfaces[0].normals.assign(72, 0.0f);
    ModelLoadOptions isolate;
    isolate.flags = model_load_flag::kIsolateNormal;
    const auto sums = parse(render_fixtures::writeMdl(tilted), isolate);
    EXPECT_NEAR(firstSurface(*sums).normals[0], 1.0f, 1e-6f);
    EXPECT_NEAR(firstSurface(*sums).normals[1], 0.0f, 1e-6f);
}

TEST(ModelReaderTest, ASkinnedSurfaceKeepsItsAdjacencyAndDropsItsNormals) {
    const auto parsed = parse(render_fixtures::writeMdl(render_fixtures::skinnedStripModel()));
    ASSERT_TRUE(parsed->ok) << parsed->fault;
    const ModelSurface& strip = firstSurface(*parsed);
    // The normals depend on the pose and are made when the surface is skinned, so none are kept
    // here.
    EXPECT_TRUE(strip.normals.empty());
    EXPECT_FALSE(strip.adjacency.empty());
    // The table closes with a value that cannot be one of the strip's 6 vertices.
    EXPECT_EQ(strip.adjacency.back(), 0xFFFFFFFFu);
}

} // namespace
