/*
 * Decodes a model file held in memory into a ModelRecord. ParseModelFile checks the magic and
 * builds a Parse, which carries the cursor, version, options and fault text through the read
 * functions; loadMdl4 then walks the file from the level count through the skeleton to the
 * surfaces of each level. The code follows no stored offsets, so a section that is not wanted
 * still has to be skipped by its exact size, or what follows is read from the wrong place. Counts
 * are tested against the bytes left before arrays are sized from them. A false return ends the
 * whole parse.
 */
#include "classes/vantor/renderer/model_reader.h"

#include "classes/vantor/renderer/smooth_normals.h"
#include "classes/vantor/renderer/tangent_frames.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// Sections: the cursor; header and skeleton; one surface, in file order;
// levels and the whole file.

namespace {

constexpr std::size_t kMagicBytes = 4;
constexpr std::size_t kNameUnits = 64;
constexpr std::uint64_t kFloatBytes = 4;
constexpr std::uint64_t kVec3Bytes = 12;
constexpr std::uint64_t kTexCoordBytes = 8;
constexpr std::uint64_t kIndexBytes = 4;
constexpr std::uint64_t kStripIndexBytes = 2;
constexpr std::uint64_t kPerVertexWordBytes = 4;
constexpr std::uint64_t kPoseBytes = 40;
constexpr std::uint64_t kBoneTableBytes = 68;
// 4 bytes of bone, 4 of weight and 12 of offset.
constexpr std::uint64_t kShortWeightBytes = 20; // version 4
// The 12 bytes more than version 4 are the floats readWeight puts into unused.
constexpr std::uint64_t kWeightBytes = 32;
// The least a level and a surface take in the file, before their arrays.
constexpr std::uint64_t kLevelBytes = 4 + 24 + 4;
// 128 bytes of name, 24 of bounds and five 4-byte counts, 172 in all.
constexpr std::uint64_t kSurfaceBytes = 2 * kNameUnits + 24 + 5 * 4;
// The largest index that fits the 16-bit index arrays.
constexpr std::int32_t kMaxVertexIndex = 65535;
constexpr float kWideSurface = 1000.0f;
constexpr float kNarrowSurface = 100.0f;
constexpr float kDefaultWeldScale = 1000.0f;
constexpr float kWideWeldScale = 100.0f;
constexpr float kNarrowWeldScale = 10000.0f;
// Length of "textures/", the prefix readName compares.
constexpr std::size_t kTextureFolderLength = 9;

// --- header and skeleton ---

struct Parse {
    ModelCursor cursor;
    std::int32_t version;
    // Options and settings are held by reference, so a Parse must not outlive the call that made
    // it.
    const ModelLoadOptions& options;
    const ModelReadSettings& settings;
    // Null until loadMdl4 sets it. checkWeights follows it without a test, so it has to be set
    // before the first surface is read.
    const ModelSkeleton* skeleton = nullptr;
    std::string fault;

    // Returns false so that a reader can record the reason and stop in one return statement.
    bool Fail(std::string why) {
        fault = std::move(why);
        return false;
    }
};

// The whole array in one loop when it is all there (the callers have
// checked that it fits); field by field, keeping what there is, otherwise.
bool readFloats(ModelCursor& cursor, std::vector<float>& values) {
    if (const std::uint8_t* bytes = cursor.Take(values.size() * kFloatBytes)) {
        // On a little-endian machine the file's floats are the array's bytes.
        if constexpr (std::endian::native == std::endian::little) {
            // An empty vector may have a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (!values.empty())
                std::memcpy(values.data(), bytes, values.size() * kFloatBytes);
        } else {
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = ModelCursor::LittleEndianF32(bytes + i * kFloatBytes);
        }
        return true;
    }
    for (float& value : values)
        cursor.ReadF32(value);
    // Running short is no fault here: the values not reached keep what the caller assigned, 0 in
    // this file.
    return true;
}

void readBounds(ModelCursor& cursor, ModelBounds& bounds) {
    for (float& value : bounds.minimum)
        cursor.ReadF32(value);
    for (float& value : bounds.maximum)
        cursor.ReadF32(value);
}

// count records of recordBytes, or the rest of the data when they do not fit.
void skipRecords(ModelCursor& cursor, std::int64_t count, std::uint64_t recordBytes) {
    // Without this a negative count would reach Skip as a negative distance and end the data.
    if (count <= 0)
        return;
    // Fits is asked before the product is formed, so the multiplication cannot overflow; -1 makes
    // Skip go to the end.
    cursor.Skip(cursor.Fits(count, recordBytes)
                    ? static_cast<std::int64_t>(static_cast<std::uint64_t>(count) * recordBytes)
                    : -1);
}

// One index for each bone in each frame. The product is formed in 64 bits, since 70000 frames of
// 70000 bones would already overflow 32.
bool readPoseIndex(Parse& p, ModelSkeleton& skeleton) {
    if (skeleton.frameCount < 0 || skeleton.boneCount < 0)
        return p.Fail("negative skeleton counts");
    const std::int64_t entries = static_cast<std::int64_t>(skeleton.frameCount) * skeleton.boneCount;
    // Tested before the assign, so a corrupt count cannot ask for more entries than the file could
    // fill.
    if (!p.cursor.Fits(entries, kIndexBytes))
        return p.Fail("pose index table beyond the end of the file");
    skeleton.poseIndex.assign(static_cast<std::size_t>(entries), 0);
    for (std::int32_t& index : skeleton.poseIndex)
        p.cursor.ReadI32(index);
    return true;
}

// Runs after readPoseIndex, because the index table comes first in the file and its entries can be
// checked here against the pose count. The caller has made sure that count is above 0.
bool readPoses(Parse& p, ModelSkeleton& skeleton) {
    if (!p.cursor.Fits(skeleton.poseCount, kPoseBytes))
        return p.Fail("pose records beyond the end of the file");
    skeleton.poses.assign(static_cast<std::size_t>(skeleton.poseCount), BonePose{});
    for (BonePose& pose : skeleton.poses) {
        for (float& value : pose.position)
            p.cursor.ReadF32(value);
        for (float& value : pose.rotation)
            p.cursor.ReadF32(value);
        for (float& value : pose.unused)
            p.cursor.ReadF32(value);
    }
    // With 10 poses an index of 9 passes, while 10 or -1 fails the model.
    for (std::int32_t index : skeleton.poseIndex) {
        if (index < 0 || index >= skeleton.poseCount)
            return p.Fail("pose index " + std::to_string(index) + " outside the poses");
    }
    return true;
}

// A length that cannot be read stays 0 and skips nothing; a negative one makes Skip end the data.
void skipLengthPrefixed(ModelCursor& cursor) {
    std::int32_t length = 0;
    cursor.ReadI32(length);
    if (length != 0)
        cursor.Skip(length);
}

// The tables depend on the pose count, the two length-prefixed blocks on the frame count alone.
// With 5 frames and no poses, no table is read but both blocks are still passed over.
bool readSkeleton(Parse& p, ModelSkeleton& skeleton) {
    p.cursor.ReadI32(skeleton.frameCount);
    p.cursor.ReadI32(skeleton.boneCount);
    p.cursor.ReadI32(skeleton.poseCount);
    if (skeleton.poseCount > 0) {
        if (!readPoseIndex(p, skeleton) || !readPoses(p, skeleton))
            return false;
        skipRecords(p.cursor, skeleton.boneCount, kBoneTableBytes);
    }
    if (skeleton.frameCount > 0) {
        skipLengthPrefixed(p.cursor);
        skipLengthPrefixed(p.cursor);
    }
    return true;
}

// --- one surface, in file order ---

void readName(ModelCursor& cursor, ModelSurface& surface) {
    std::string name;
    bool ended = false;
    // Runs through all 64 units even after the name has ended, so that the cursor lands on the
    // bounds that follow.
    for (std::size_t i = 0; i < kNameUnits; ++i) {
        std::uint16_t unit = 0;
        cursor.ReadU16(unit);
        // Only the low byte is kept: 0x0141 becomes 'A', and a unit such as 0x0100 ends the name
        // just as 0 does.
        const auto low = static_cast<char>(unit & 0xFF);
        ended = ended || low == '\0';
        if (!ended)
            name.push_back(low);
    }
    // These names leave shaderName as it was. "textures/a" is dropped, "models/a" is kept; a name
    // shorter than the prefix cannot match it.
    const bool bare = name.empty() || name == "white" || name.compare(0, kTextureFolderLength, "textures/") == 0;
    if (!bare)
        surface.shaderName = std::move(name);
}

// The five counts have to be read in this order. The number of texture coordinate sets goes back
// through sets, since it matters only while this surface is being read.
bool readCounts(Parse& p, ModelSurface& surface, std::int32_t& sets) {
    p.cursor.ReadI32(surface.vertexCount);
    p.cursor.ReadI32(surface.indexCount);
    p.cursor.ReadI32(sets);
    p.cursor.ReadI32(surface.frameCount);
    p.cursor.ReadI32(surface.weightCount);
    // Later code casts these counts to unsigned sizes, where a negative one would turn into a huge
    // number, so it has to stop here.
    if (surface.vertexCount < 0 || surface.indexCount < 0 || sets < 0 || surface.frameCount < 0 ||
        surface.weightCount < 0)
        return p.Fail("negative surface counts");
    // Vertices without a frame have no positions: nothing could draw them.
    if (surface.vertexCount > 0 && surface.frameCount == 0)
        return p.Fail("vertices without a frame");
    // Every vertex has its word in the file, whatever else it has.
    if (!p.cursor.Fits(surface.vertexCount, kPerVertexWordBytes))
        return p.Fail("vertex count " + std::to_string(surface.vertexCount) + " beyond the end of the file");
    return true;
}

// Positions of all frames come first, then normals of all frames. 100 vertices in 3 frames give
// 300 vectors, so 900 floats or 3600 bytes for each of the two arrays.
bool readVertexArrays(Parse& p, ModelSurface& surface) {
    const std::int64_t values = static_cast<std::int64_t>(surface.vertexCount) * surface.frameCount;
    if (!p.cursor.Fits(values, kVec3Bytes))
        return p.Fail("positions beyond the end of the file");
    surface.positions.assign(static_cast<std::size_t>(values) * 3, 0.0f);
    readFloats(p.cursor, surface.positions);
    // The normals are in the file even when lighting is off, so their bytes must still be passed
    // over to reach the texture coordinates.
    if (p.settings.lightingDisabled) {
        skipRecords(p.cursor, values, kVec3Bytes);
        return true;
    }
    if (!p.cursor.Fits(values, kVec3Bytes))
        return p.Fail("normals beyond the end of the file");
    surface.normals.assign(static_cast<std::size_t>(values) * 3, 0.0f);
    return readFloats(p.cursor, surface.normals);
}

bool readTexCoords(Parse& p, ModelSurface& surface, std::int32_t sets) {
    // Zeros are assigned before the set count is looked at, so a surface without any set still has
    // a pair for each vertex.
    surface.texCoords.assign(static_cast<std::size_t>(surface.vertexCount) * 2, 0.0f);
    if (sets == 0)
        return true;
    if (!p.cursor.Fits(surface.vertexCount, kTexCoordBytes))
        return p.Fail("texture coordinates beyond the end of the file");
    std::vector<float>& uv = surface.texCoords;
    if (const std::uint8_t* bytes = p.cursor.Take(uv.size() * kFloatBytes)) {
        // Values come in pairs: the first is kept, the second is turned over, so 0.25 becomes
        // 0.75.
        for (std::size_t i = 0; i < uv.size(); i += 2) {
            uv[i] = ModelCursor::LittleEndianF32(bytes + i * kFloatBytes);
            uv[i + 1] = 1.0f - ModelCursor::LittleEndianF32(bytes + (i + 1) * kFloatBytes);
        }
    } else {
        for (std::size_t i = 0; i < uv.size(); i += 2) {
            p.cursor.ReadF32(uv[i]);
            // Turned over only if it was read; otherwise the untouched 0 would become 1.
            if (p.cursor.ReadF32(uv[i + 1]))
                uv[i + 1] = 1.0f - uv[i + 1];
        }
    }
    // Only the first set is kept. With 3 sets of 100 vertices this skips 2 records of 800 bytes.
    skipRecords(p.cursor, static_cast<std::int64_t>(sets - 1), kTexCoordBytes * surface.vertexCount);
    return true;
}

bool failIndex(Parse& p, const ModelSurface& surface, std::int32_t index) {
    return p.Fail("vertex index " + std::to_string(index) + " outside the " + std::to_string(surface.vertexCount) +
                  " vertices");
}

// Indices take 32 bits in the file and 16 in memory, so each must lie below both the vertex count
// and 65536. The normals and tangents are made from these triangles without another check in this
// file.
bool readIndices(Parse& p, ModelSurface& surface) {
    if (!p.cursor.Fits(surface.indexCount, kIndexBytes))
        return p.Fail("indices beyond the end of the file");
    std::vector<std::uint16_t>& indices = surface.indices;
    indices.assign(static_cast<std::size_t>(surface.indexCount), 0);
    const std::uint8_t* bytes = p.cursor.Take(indices.size() * kIndexBytes);
    if (bytes == nullptr) {
        for (std::uint16_t& kept : indices) {
            std::int32_t index = 0;
            p.cursor.ReadI32(index);
            if (index < 0 || index >= surface.vertexCount || index > kMaxVertexIndex)
                return failIndex(p, surface, index);
            kept = static_cast<std::uint16_t>(index);
        }
        return true;
    }
    // Taken as unsigned, a negative index is larger than any limit, so the
    // largest index read tells whether one is negative, beyond the vertices
    // or beyond 16 bits (the vertex count is not negative here). Only when
    // one is is the first such looked for; the indices behind it stay 0, as
    // when the loop stopped there.
    const std::uint32_t limit = std::min<std::uint32_t>(static_cast<std::uint32_t>(surface.vertexCount),
                                                        static_cast<std::uint32_t>(kMaxVertexIndex) + 1);
    std::uint16_t* kept = indices.data();
    const std::size_t count = indices.size();
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t index = ModelCursor::LittleEndian32(bytes + i * kIndexBytes);
        largest = std::max(largest, index);
        // An index that is too large is cut to 16 bits here for the moment; the fill below clears
        // it before the failure is returned.
        kept[i] = static_cast<std::uint16_t>(index);
    }
    // For 500 vertices the limit is 500, so 499 passes and 500 does not; for 70000 vertices it is
    // 65536.
    if (count == 0 || largest < limit)
        return true;
    std::size_t first = 0;
    // No end test is needed: the largest value reached the limit, so at least one index stops this
    // loop.
    while (ModelCursor::LittleEndian32(bytes + first * kIndexBytes) < limit)
        ++first;
    std::fill(indices.begin() + static_cast<std::ptrdiff_t>(first), indices.end(), std::uint16_t{0});
    // Cast back to signed so that the message shows -1 and not 4294967295.
    return failIndex(p, surface, static_cast<std::int32_t>(ModelCursor::LittleEndian32(bytes + first * kIndexBytes)));
}

// Works on frame 0 only; normals of later frames stay as the file gave them. The output span
// covers the file's own frame 0 normals, so surface.normals must already be sized when this is
// called.
void computeNormals(const Parse& p, ModelSurface& surface) {
    const auto frame0 = static_cast<std::size_t>(surface.vertexCount) * 3;
    std::span<const float> positions(surface.positions.data(), frame0);
    std::span<float> normals(surface.normals.data(), frame0);
    // Takes the face sum path and returns early, so neither smoothAngle nor adjacency is set for
    // such a surface.
    if ((p.options.flags & model_load_flag::kIsolateNormal) != 0) {
        CalculateFaceSumNormals(surface.indices, positions, normals);
        return;
    }
    const bool ownAngle = (p.options.flags & model_load_flag::kAngelSmoothNormal) != 0;
    surface.smoothAngle = ownAngle ? static_cast<float>(p.options.smoothAngleAttribute) : kDefaultSmoothAngle;
    // Adjacency is asked for only on a skinned surface; for others the null pointer says it is not
    // wanted.
    std::vector<std::uint32_t>* adjacency = surface.IsSkinned() ? &surface.adjacency : nullptr;
    CalculateSmoothNormals(surface.indices, WeldScaleOf(surface.bounds), surface.smoothAngle, positions, normals,
                           adjacency, nullptr);
}

void computeTangents(const Parse& p, ModelSurface& surface) {
    // Both the load flag and the setting must ask for tangents; otherwise the array stays empty.
    if ((p.options.flags & model_load_flag::kTangent) == 0 || !p.settings.tangentsWanted)
        return;
    surface.tangents.assign(static_cast<std::size_t>(surface.vertexCount) * kTangentRecordFloats, 0.0f);
    const auto frame0 = static_cast<std::size_t>(surface.vertexCount) * 3;
    TangentJob job;
    job.tangents = surface.tangents;
    // These are the normals computeNormals has just handled, which is why it must run first. The
    // spans stop at frame 0 to match the one tangent record per vertex.
    job.normals = std::span<const float>(surface.normals.data(), frame0);
    job.positions = std::span<const float>(surface.positions.data(), frame0);
    job.texCoords = surface.texCoords;
    job.vertexCount = surface.vertexCount;
    job.indices = surface.indices;
    r_GenerateTangents(job);
}

// Has to run between readIndices and readStrip: by then the triangles are checked, and the strip
// has not yet replaced them. Skinned normals are cleared last because computeTangents still reads
// them.
void shadeSurface(const Parse& p, ModelSurface& surface) {
    const bool hasFrame0 = surface.frameCount > 0 && surface.vertexCount > 0;
    if (!surface.HasNormals() || !hasFrame0)
        return;
    computeNormals(p, surface);
    computeTangents(p, surface);
    // Skinned normals are made again whenever the surface is skinned.
    if (surface.IsSkinned())
        surface.normals.clear();
}

// The index is unsigned, so only the upper end needs a test.
bool checkStripIndex(Parse& p, const ModelSurface& surface, std::uint16_t index) {
    if (index < surface.vertexCount)
        return true;
    return p.Fail("strip index " + std::to_string(index) + " outside the vertices");
}

bool readStrip(Parse& p, ModelSurface& surface) {
    std::int32_t count = 0;
    p.cursor.ReadI32(count);
    // No strip is not an error: the surface then keeps its triangle list.
    if (count <= 0)
        return true;
    if (!p.cursor.Fits(count, kStripIndexBytes))
        return p.Fail("strip beyond the end of the file");
    surface.stripIndices.assign(static_cast<std::size_t>(count), 0);
    for (std::uint16_t& index : surface.stripIndices) {
        p.cursor.ReadU16(index);
        if (!checkStripIndex(p, surface, index))
            return false;
    }
    // Set only after every index has passed, so a strip that fails leaves the count alone.
    surface.stripIndexCount = count;
    // A skinned surface keeps its triangles: its normals are made from them
    // every time it is skinned.
    if (!surface.IsSkinned()) {
        // List and count are emptied together so that they keep agreeing.
        surface.indices.clear();
        surface.indexCount = 0;
    }
    return true;
}

void readWeight(ModelCursor& cursor, BoneWeight& weight, std::int32_t version) {
    cursor.ReadI32(weight.bone);
    cursor.ReadF32(weight.weight);
    for (float& value : weight.offset)
        cursor.ReadF32(value);
    // This test must agree with the record size readWeights chooses, or the Fits check there would
    // cover the wrong number of bytes.
    if (version >= 5) {
        for (float& value : weight.unused)
            cursor.ReadF32(value);
    }
}

// weightCounts says how many entries of the flat weights array belong to each vertex, so counts of
// 2, 1 and 3 need exactly 6 weights. A different sum would let a walk over the counts run past the
// array or leave entries over.
bool checkWeights(Parse& p, const ModelSurface& surface) {
    std::int64_t sum = 0;
    for (std::uint8_t count : surface.weightCounts)
        sum += count;
    if (sum != surface.weightCount)
        return p.Fail("weight counts add up to " + std::to_string(sum) + ", not " +
                      std::to_string(surface.weightCount));
    // A model without bones of its own may be animated with another's.
    const std::int32_t bones = p.skeleton->boneCount;
    // With 20 bones, 19 passes and 20 fails; with a bone count of 0 only negative numbers are
    // refused.
    for (const BoneWeight& weight : surface.weights) {
        if (weight.bone < 0 || (bones > 0 && weight.bone >= bones))
            return p.Fail("bone " + std::to_string(weight.bone) + " outside the skeleton");
    }
    return true;
}

// One count byte per vertex comes first, then the weight records, whose size depends on the
// version. The cross-checks wait until both arrays are in.
bool readWeights(Parse& p, ModelSurface& surface) {
    if (!p.cursor.Fits(surface.vertexCount, 1))
        return p.Fail("weight counts beyond the end of the file");
    surface.weightCounts.assign(static_cast<std::size_t>(surface.vertexCount), 0);
    p.cursor.ReadBytes(surface.weightCounts.data(), surface.weightCounts.size());
    const std::uint64_t weightBytes = p.version == 4 ? kShortWeightBytes : kWeightBytes;
    if (!p.cursor.Fits(surface.weightCount, weightBytes))
        return p.Fail("weights beyond the end of the file");
    surface.weights.assign(static_cast<std::size_t>(surface.weightCount), BoneWeight{});
    for (BoneWeight& weight : surface.weights)
        readWeight(p.cursor, weight, p.version);
    return checkWeights(p, surface);
}

// The order of calls is the order of the file. Only version 6 has a strip, and it stands between
// the indices and the weights.
bool readSurface(Parse& p, ModelSurface& surface) {
    readName(p.cursor, surface);
    readBounds(p.cursor, surface.bounds);
    std::int32_t sets = 0;
    if (!readCounts(p, surface, sets) || !readVertexArrays(p, surface) || !readTexCoords(p, surface, sets))
        return false;
    // One 4-byte word per vertex that is not kept.
    skipRecords(p.cursor, surface.vertexCount, kPerVertexWordBytes);
    if (!readIndices(p, surface))
        return false;
    shadeSurface(p, surface);
    if (p.version == 6 && !readStrip(p, surface))
        return false;
    // With a weight count of 0 not even the count bytes per vertex are read, so the next surface
    // is taken to start right here.
    return surface.weightCount == 0 || readWeights(p, surface);
}

// --- levels and the whole file ---

bool readLod(Parse& p, ModelLod& lod) {
    readBounds(p.cursor, lod.bounds);
    p.cursor.ReadI32(lod.surfaceCount);
    if (lod.surfaceCount < 0)
        return p.Fail("negative surface count");
    // Measured with the 172 bytes a surface takes at least, before the resize: 1000 surfaces need
    // 172000 bytes left.
    if (!p.cursor.Fits(lod.surfaceCount, kSurfaceBytes))
        return p.Fail("surface count " + std::to_string(lod.surfaceCount) + " beyond the end of the file");
    lod.surfaces.resize(static_cast<std::size_t>(lod.surfaceCount));
    for (ModelSurface& surface : lod.surfaces) {
        if (!readSurface(p, surface))
            return false;
    }
    return true;
}

// The levels are sized first because their number stands ahead of the skeleton, but they are
// filled only after it, since the bone numbers in their surfaces are checked against it.
bool loadMdl4(Parse& p, ModelRecord& record) {
    p.cursor.ReadI32(record.lodCount);
    // A negative level count is read as no levels, whereas a negative surface count fails the
    // model.
    record.lodCount = std::max(record.lodCount, 0);
    if (!p.cursor.Fits(record.lodCount, kLevelBytes))
        return p.Fail("level count " + std::to_string(record.lodCount) + " beyond the end of the file");
    record.lods.resize(static_cast<std::size_t>(record.lodCount));
    skipRecords(p.cursor, record.lodCount, kFloatBytes); // distances the client does not use
    // Points into the caller's record, which must stay where it is while the surfaces are read.
    p.skeleton = &record.ownSkeleton;
    if (!readSkeleton(p, record.ownSkeleton))
        return false;
    for (ModelLod& lod : record.lods) {
        if (!readLod(p, lod))
            return false;
    }
    return true;
}

} // namespace

// --- the cursor ---

void ModelCursor::Skip(std::int64_t count) {
    // Compared with the bytes left rather than added to the position, so a huge count cannot
    // overflow.
    if (count < 0 || static_cast<std::uint64_t>(count) >= Remaining())
        position_ = data_.size();
    else
        position_ += static_cast<std::size_t>(count);
}

bool ModelCursor::Fits(std::int64_t count, std::uint64_t recordBytes) const {
    if (count < 0)
        return false;
    // Also keeps a record size of 0 away from the division below.
    if (count == 0 || recordBytes == 0)
        return true;
    // Dividing avoids a product that could overflow: 100 bytes left and 12-byte records give 8, so
    // 8 records fit and 9 do not.
    return static_cast<std::uint64_t>(count) <= Remaining() / recordBytes;
}

std::int32_t ModelFileVersion(std::span<const std::uint8_t> file) {
    // The size is tested first, so neither the compare nor the fourth byte reads past a short
    // file.
    if (file.size() < kMagicBytes || std::memcmp(file.data(), "MDL", 3) != 0)
        return 0;
    const char version = static_cast<char>(file[3]);
    // The digit itself is the version: '5' gives 5, while '7' gives 0.
    return version >= '4' && version <= '6' ? version - '0' : 0;
}

// With an unknown magic the record is not touched; after a later failure it may be partly filled
// and holds no complete model.
bool ParseModelFile(std::span<const std::uint8_t> file, ModelRecord& record, const ModelLoadOptions& options,
                    const ModelReadSettings& settings, std::string& fault) {
    Parse p{ModelCursor(file), ModelFileVersion(file), options, settings, nullptr, {}};
    if (p.version == 0) {
        fault = "not a model file";
        return false;
    }
    // The version was read from the span, so the cursor still stands in front of the magic.
    p.cursor.Skip(kMagicBytes);
    const bool read = loadMdl4(p, record);
    // Moved out on success too, which replaces any text the caller had there with an empty one.
    fault = std::move(p.fault);
    return read;
}

// Measures the diagonal of the box. Sides of 30, 40 and 0 give 50 and so 10000; sides of 600, 800
// and 0 give exactly 1000, which is not beyond the limit and so gets 1000. A diagonal of 0 or one
// that is not a number fails both tests and gets the default as well.
float WeldScaleOf(const ModelBounds& bounds) {
    const float dx = bounds.maximum[0] - bounds.minimum[0];
    const float dy = bounds.maximum[1] - bounds.minimum[1];
    const float dz = bounds.maximum[2] - bounds.minimum[2];
    const float across = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (across > kWideSurface)
        return kWideWeldScale;
    if (across > 0.0f && across < kNarrowSurface)
        return kNarrowWeldScale;
    return kDefaultWeldScale;
}
