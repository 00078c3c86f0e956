// What a player waits for when a world opens and while updates stream in:
// EntityStorage::Load of an entity file of objects and actives, and
// Active::ReadUpdate applied to as many actives, at 100, 1,000 and 10,000
// entities. Each runs beside a raw program doing the same work on plain
// structs: the same fields decoded, the same prototype lookups and drops, each
// entity kept in a record of its own (with the render record every object
// embeds) so that its address stays put, and the same update fields applied.
// A decode alone, which keeps nothing, is named for what it does.
// Figures are per entity (items_per_second).

#include "bench/support/raw_cursor.h"
#include "classes/common/file_helper.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/abstract_factory.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_storage.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/render_entity.h"
#include "classes/entities/var_id.h"
#include "tools/entity_fixtures/entity_fixtures.h"

#include "engine/core/data.h"

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kObjectCode = 0x21000000u;
constexpr std::uint32_t kActiveCode = 0x21100000u;
// BM_ActiveReadUpdate passes this mask along with the bytes of UpdateBytes, so the mask and that
// layout have to change together.
constexpr std::uint8_t kUpdateMask = 0x2 | 0x8 | 0x10;
// ReadRawObject clears these bits from the flags it reads. None of them overlaps the flags below
// that announce optional fields.
constexpr std::uint32_t kRunTimeMarks = 0x270;
constexpr std::uint32_t kOwnVarsFlag = 0x40000;
constexpr std::uint32_t kOwnScaleFlag = 0x800;
constexpr std::uint32_t kOwnShaderFlag = 0x1000;
constexpr std::uint32_t kHideMaskFlag = 0x8000;
constexpr std::uint32_t kDeletedFlag = 0x1;
constexpr std::uint32_t kRotatingFlags = 0x10000 | 0x20000;
// A record whose prototype index is 0 gets this one instead.
constexpr std::int32_t kDefaultPrototype = 3924;
// Used as a bit number in an entity's hide mask, so it selects the bit of value 4.
constexpr std::int32_t kGraphicsQuality = 2; // the client options' default
// 256 << 20 is 268,435,456 bytes (256 MiB), which still fits the int that mallopt takes.
constexpr int kKeptHeapBytes = 256 << 20;

// Writes each sample prototype as a record and reads it back through the prototype's own Load, so
// the manager holds prototypes that went through the real reading code. The static initialiser
// runs the work once per process, and later calls cost only a check.
void InstallPrototypes() {
    static const bool installed = [] {
        for (const entity_fixtures::PrototypeSpec& spec : entity_fixtures::SamplePrototypes()) {
            entity_fixtures::ByteWriter writer;
            entity_fixtures::WritePrototypeRecord(writer, spec);
            FileReader reader;
            engine::Data data;
            data.copy(writer.Bytes().data(), static_cast<std::int32_t>(writer.Size()));
            reader.SetData(std::move(data));
            auto prototype = AbstractFactory::Instance().CreateEntityPrototype(spec.classCode);
            prototype->Load(reader);
            PrototypesManager::Instance().Store(std::move(prototype));
        }
        return true;
    }();
    (void)installed;
}

// One active in four, the rest trees and rocks in turn, on a square of cells.
const std::vector<std::uint8_t>& EntityFileBytes(int count) {
    // The cache keeps one file per entity count. A std::map does not move its values when others
    // are added, so the references returned earlier stay valid.
    static std::map<int, std::vector<std::uint8_t>> files;
    std::vector<std::uint8_t>& bytes = files[count];
    if (!bytes.empty()) {
        return bytes;
    }
    std::vector<entity_fixtures::EntitySpec> entities;
    entities.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        entity_fixtures::EntitySpec spec;
        // A row holds 1,000 entities, 10 units apart: entity 2345 stands at x 3450, y 20.
        spec.position[0] = static_cast<float>(i % 1000) * 10.0f;
        spec.position[1] = static_cast<float>(i / 1000) * 10.0f;
        if (i % 4 == 0) {
            spec.classCode = kActiveCode;
            spec.prototypeIndex = 1644;
            spec.hitPoints = 100;
        } else {
            // The class code keeps the spec's default here. Of every four entities the first is an
            // active, the second and fourth use prototype 1011 and the third 1360, so 100 entities
            // are 25 actives, 50 of 1011 and 25 of 1360.
            spec.prototypeIndex = i % 2 ? 1011 : 1360;
        }
        entities.push_back(spec);
    }
    bytes = entity_fixtures::EntityFile(entities);
    return bytes;
}

// The reader takes over a copy made here, so the cached file bytes stay untouched for the next
// iteration.
void FillReader(FileReader& reader, const std::vector<std::uint8_t>& bytes) {
    engine::Data data;
    data.copy(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    reader.SetData(std::move(data));
}

void BM_EntityStorageLoad(benchmark::State& state) {
    InstallPrototypes();
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t>& bytes = EntityFileBytes(count);
    for (auto _ : state) {
        // The clock stands still while the reader is filled and the storage is built, so that Load
        // alone is timed.
        state.PauseTiming();
        auto reader = std::make_unique<FileReader>();
        FillReader(*reader, bytes);
        auto storage = std::make_unique<EntityStorage>();
        state.ResumeTiming();
        const EntityFileResult result = storage->Load(*reader);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        if (storage->Size() != static_cast<std::size_t>(count)) {
            state.SkipWithError("the file did not load whole");
        }
        // Freed before the clock resumes, so that tearing down the loaded entities is not charged
        // to the load.
        storage.reset();
        reader.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_EntityStorageLoad)->Arg(100)->Arg(1000)->Arg(10000);

// ----- the raw side -----

// What a raw loader keeps of a prototype: its class, its name and what the
// records' loading reads of it, looked up once when the table is built.
struct RawPrototype {
    std::uint32_t classCode = 0;
    std::string name;
    float radius = 1.0f;
    float size[3] = {};
    bool rotates = false;
    bool grouped = false;
    bool noShadow = false;
};

using RawPrototypeTable = std::vector<std::unique_ptr<RawPrototype>>;

// Built on the first call and kept for the whole process, with the index as the prototype's id and
// null where there is none. InstallPrototypes has to run before that first call: a prototype the
// manager does not return leaves its entry at the defaults, and the static table would keep them.
const RawPrototypeTable& RawPrototypes() {
    static const RawPrototypeTable table = [] {
        // One more than the last index, so that kLastIndex itself has a slot.
        RawPrototypeTable prototypes(PrototypesManager::kLastIndex + 1);
        for (const entity_fixtures::PrototypeSpec& spec : entity_fixtures::SamplePrototypes()) {
            if (spec.id <= 0 || spec.id > PrototypesManager::kLastIndex) {
                continue;
            }
            auto prototype = std::make_unique<RawPrototype>();
            prototype->classCode = spec.classCode;
            prototype->name = spec.name;
            const EntityPrototype* loaded = PrototypesManager::Instance().GetPrototypeByIndex(spec.id);
            // A dynamic_cast of null gives null, so this needs no check of its own. A prototype of
            // another class keeps radius 1 and size 0.
            if (const auto* object = dynamic_cast<const ObjectPrototype*>(loaded)) {
                prototype->radius = object->radius;
                prototype->size[0] = object->size.x;
                prototype->size[1] = object->size.y;
                prototype->size[2] = object->size.z;
            }
            if (loaded != nullptr) {
                const VarMap& vars = loaded->GetVars();
                prototype->rotates = vars.Get(vars::object_rotate_x) != 0 || vars.Get(vars::object_rotate_y) != 0 ||
                                     vars.Get(vars::object_rotate_z) != 0;
                prototype->grouped = vars.Get(vars::object_group) != 0;
                prototype->noShadow = vars.Get(vars::shadow_map_disable) != 0;
            }
            prototypes[static_cast<std::size_t>(spec.id)] = std::move(prototype);
        }
        return prototypes;
    }();
    return table;
}

// A prototype class fits an entity class when it is that class's prototype
// class or one below it.
bool RawFits(std::uint32_t prototypeCode, std::uint32_t entityCode) {
    // Taking 0x10000000 off an entity class gives its prototype class: 0x21100000 becomes
    // 0x11100000. The mask then covers the hex digits that class uses, and a prototype fits when
    // it agrees in those digits, whatever its lower ones are.
    const std::uint32_t level = entityCode - 0x10000000u;
    std::uint32_t mask = 0xF0000000u;
    // Goes down digit by digit while anything at or below the digit is set, so a zero between two
    // used digits is compared too. For 0x11000000 the mask ends as 0xFF000000 and a prototype of
    // 0x11100000 fits; for 0x11100000 it ends as 0xFFF00000 and a prototype of 0x11000000 does
    // not.
    for (int shift = 24; shift >= 0 && (level & (0xFFFFFFFFu >> (28 - shift))) != 0; shift -= 4) {
        mask |= 0xFu << shift;
    }
    return (prototypeCode & mask) == level;
}

struct RawObject {
    // Records are held and deleted through a RawObject pointer, so without a virtual destructor
    // deleting a RawActive would be undefined behaviour.
    virtual ~RawObject() = default;

    std::uint32_t flags = 0;
    std::string name;
    // Points into the static table of RawPrototypes, which owns the prototype and outlives the
    // records. Null when the index or the class does not fit.
    const RawPrototype* prototype = nullptr;
    std::vector<std::pair<std::uint32_t, std::int32_t>> ownVars;
    float position[3] = {};
    float basis[9] = {};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    std::int32_t shaderIndex = 0;
    std::uint8_t hideMask = 0;
    float radius = 0.0f;
    // Lowest x, lowest y, highest x and highest y, as BM_RawUpdateDecodeAndApply fills them.
    std::int32_t groundRect[4] = {};
    // The render record every object embeds, at its start values.
    RenderEntity render;
    RenderInstance instance;
};

struct RawActive : RawObject {
    std::int32_t nation = 0;
    std::int32_t hitPoints = 0;
    std::int32_t stepCount = 0;
    std::int32_t slot[4] = {0, 0, -1, 0};
    // An update resets the first three words to 0, 0 and -1 and leaves the fourth alone.
    std::int32_t pendingSlot[4] = {0, 0, -1, 0};
    std::vector<std::uint32_t> children;
    std::unordered_map<std::uint32_t, std::int32_t> serverVars;
    std::uint32_t changed = 0;
    bool hasMotionOverrides = false;
};

float RawFloat(RawCursor& cursor) {
    // Takes the four bytes as the float's bit pattern; a numeric conversion would give a different
    // value.
    return std::bit_cast<float>(cursor.U32());
}

// The object's part of a record; false when the record names no usable
// prototype.
bool ReadRawObject(RawCursor& cursor, std::uint32_t code, RawObject& object) {
    // The reads below follow the order of the fields in the record. Each one moves the cursor, so
    // leaving one out or swapping two would shift everything after it.
    object.name = cursor.String();
    object.flags = cursor.U32() & ~kRunTimeMarks;
    cursor.Skip(4);
    std::int32_t index = static_cast<std::int32_t>(cursor.U32());
    index = index == 0 ? kDefaultPrototype : index;
    const RawPrototypeTable& prototypes = RawPrototypes();
    // A negative index or one past the table gives null and never reaches the lookup.
    const RawPrototype* prototype =
        index > 0 && static_cast<std::size_t>(index) < prototypes.size() ? prototypes[index].get() : nullptr;
    // A prototype of the wrong class counts as missing. The function still reads on, because the
    // rest of the record has to be consumed first.
    object.prototype = prototype != nullptr && RawFits(prototype->classCode, code) ? prototype : nullptr;
    if (object.flags & kOwnVarsFlag) {
        const std::uint8_t pairs = cursor.U8();
        for (int i = 0; i < pairs; ++i) {
            // The id is read in a statement of its own because C++ does not fix the order in which
            // call arguments are evaluated; two reads inside the call could swap id and value.
            const std::uint32_t id = cursor.U32();
            object.ownVars.emplace_back(id, static_cast<std::int32_t>(cursor.U32()));
        }
    }
    for (float& value : object.position) {
        value = RawFloat(cursor);
    }
    for (float& value : object.basis) {
        value = RawFloat(cursor);
    }
    if (object.flags & kOwnScaleFlag) {
        for (float& value : object.scale) {
            value = RawFloat(cursor);
        }
    }
    if (object.flags & kOwnShaderFlag) {
        object.shaderIndex = static_cast<std::int32_t>(cursor.U32());
    }
    // Without the flag no byte is read and the mask is 0, which the test further down takes as not
    // hidden.
    object.hideMask = object.flags & kHideMaskFlag ? cursor.U8() : 0;
    // Only here has the whole object part been read, so the cursor stands behind it even for an
    // unusable record and the caller can go on.
    if (object.prototype == nullptr) {
        return false;
    }
    object.radius = object.prototype->radius;
    if (object.prototype->rotates) {
        object.flags |= kRotatingFlags;
    }
    if (object.prototype->grouped) {
        object.render.visible = 0;
    }
    if (object.prototype->noShadow) {
        // This bit is also one of the two in kRotatingFlags, so a rotating object already has it
        // set.
        object.flags |= 0x20000;
    }
    // A mask other than 0 must have the bit of the current quality set. With quality 2, mask 0x04
    // keeps the entity, while 0x03 shifts to 0 and marks it deleted. The caller then drops it.
    const bool shown = ((object.hideMask >> kGraphicsQuality) & 1) != 0;
    if (object.hideMask != 0 && !shown) {
        object.flags |= kDeletedFlag;
    }
    return true;
}

void ReadRawActive(RawCursor& cursor, RawActive& active) {
    active.nation = static_cast<std::int32_t>(cursor.U32());
    active.hitPoints = static_cast<std::int32_t>(cursor.U32());
    cursor.SkipString();
    active.stepCount = static_cast<std::int32_t>(cursor.U32());
    for (std::int32_t& word : active.slot) {
        word = static_cast<std::int32_t>(cursor.U32());
    }
    const std::uint32_t count = cursor.U32();
    // The count cannot exceed the whole words left in the file: with 40 bytes left, at most 10
    // children are read, whatever the count says. This also bounds the memory that resize asks
    // for.
    const std::size_t most = (cursor.size - cursor.at) / 4;
    active.children.resize(count < most ? count : most);
    for (std::uint32_t& child : active.children) {
        child = cursor.U32();
    }
}

// Returns null when the object part has no usable prototype, with the cursor behind the record all
// the same. A code other than the active's is read as a plain object, so the caller has to sort
// out foreign codes first.
std::unique_ptr<RawObject> ReadRawRecord(RawCursor& cursor, std::uint32_t code) {
    std::unique_ptr<RawObject> record;
    if (code == kActiveCode) {
        auto active = std::make_unique<RawActive>();
        const bool usable = ReadRawObject(cursor, code, *active);
        // Read even when the record is already known to be unusable; otherwise the next record
        // would start in the middle of this one.
        ReadRawActive(cursor, *active);
        if (usable) {
            record = std::move(active);
        }
    } else {
        record = std::make_unique<RawObject>();
        if (!ReadRawObject(cursor, code, *record)) {
            record.reset();
        }
    }
    return record;
}

// The same file into records of plain structs, each held by pointer in a
// table of places: the same fields read, the same prototype lookups, the
// same entities dropped.
void BM_RawEntityDecodeAndStore(benchmark::State& state) {
    InstallPrototypes();
    // Builds the table before the clock starts, and after InstallPrototypes because it copies from
    // the manager.
    RawPrototypes();
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t>& bytes = EntityFileBytes(count);
    for (auto _ : state) {
        // On the heap so that one reset, with the clock stopped, frees the table and its records.
        auto places = std::make_unique<std::vector<std::unique_ptr<RawObject>>>();
        RawCursor cursor{bytes.data(), bytes.size()};
        const std::uint32_t entries = cursor.U32();
        places->reserve(entries);
        for (std::uint32_t i = 0; i < entries && cursor.at < cursor.size; ++i) {
            const std::uint32_t code = cursor.U32();
            if (code != kObjectCode && code != kActiveCode) {
                // For an unknown class only the code is consumed. It leaves an empty place, as a
                // record without a usable prototype does.
                places->emplace_back();
                continue;
            }
            std::unique_ptr<RawObject> record = ReadRawRecord(cursor, code);
            if (record != nullptr && (record->flags & kDeletedFlag) != 0) {
                // An entity hidden at this quality takes no place at all, unlike an unusable one.
                // The size check below therefore notices hidden entities but not empty places.
                continue;
            }
            places->push_back(std::move(record));
        }
        benchmark::DoNotOptimize(places->data());
        state.PauseTiming();
        if (places->size() != static_cast<std::size_t>(count)) {
            state.SkipWithError("the file did not decode whole");
        }
        places.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RawEntityDecodeAndStore)->Arg(100)->Arg(1000)->Arg(10000);

// A decode that keeps nothing: the floor of reading the bytes.
void BM_RawEntityDecodeOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t>& bytes = EntityFileBytes(count);
    for (auto _ : state) {
        // This loop looks at no flags and so fits only records without own variables, scale,
        // shader or hide mask. A sample entity that gains one of these needs the matching read
        // here, or the cursor goes out of step.
        RawCursor cursor{bytes.data(), bytes.size()};
        const std::uint32_t entries = cursor.U32();
        // Adding the words up gives the reads a result that is used, so the compiler cannot remove
        // them.
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint32_t code = cursor.U32();
            cursor.SkipString();
            sum += cursor.U32();
            cursor.Skip(4);
            sum += cursor.U32();
            // Three words of position and nine of basis.
            for (int word = 0; word < 12; ++word) {
                sum += cursor.U32();
            }
            if (code == kActiveCode) {
                sum += cursor.U32() + cursor.U32();
                cursor.SkipString();
                // The step count and the four slot words.
                cursor.Skip(5 * 4);
                const std::uint32_t children = cursor.U32();
                for (std::uint32_t child = 0; child < children; ++child) {
                    sum += cursor.U32();
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RawEntityDecodeOnly)->Arg(100)->Arg(1000)->Arg(10000);

// ----- updates -----

std::vector<std::uint8_t> UpdateBytes() {
    // The layout is the one BM_RawUpdateDecodeAndApply reads back: three floats of position, a
    // byte of nation, two bytes of hit points, a byte with the number of pairs, then the pairs of
    // id and value. That makes 12 + 1 + 2 + 1 + 16 = 32 bytes.
    NetBitStream stream;
    stream.WriteFloat32(1250.0f);
    stream.WriteFloat32(-730.5f);
    stream.WriteFloat32(12.0f);
    stream.WriteUInt8(3);
    stream.WriteUInt16(95);
    // Has to equal the number of id and value pairs written below.
    stream.WriteUInt8(2);
    stream.WriteInt32(0x1234);
    stream.WriteInt32(7);
    stream.WriteInt32(0x5678);
    stream.WriteInt32(9);
    // Copies the bytes out, since the stream ends with this function.
    return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}

ActivePrototype& UpdatedPrototype() {
    // The prototype is itself static inside the lambda, so the reference stays valid after the
    // call and all the actives share one prototype.
    static ActivePrototype& prototype = []() -> ActivePrototype& {
        static ActivePrototype made;
        made.SetId(77);
        made.SetFlags(made.GetFlags() | prototype_flag::kExactNetworkPosition);
        made.motions = {{kMotionStay, 0, 10, 1.0f, 0}};
        return made;
    }();
    return prototype;
}

// One update to each of `count` actives a pass.
void BM_ActiveReadUpdate(benchmark::State& state) {
    InstallPrototypes();
    const int count = static_cast<int>(state.range(0));
    // Made once, outside the timed loop, and updated again in each pass. After the first pass an
    // active receives the same values it was sent before.
    std::vector<std::unique_ptr<Active>> actives;
    for (int i = 0; i < count; ++i) {
        actives.push_back(std::make_unique<Active>());
        UpdatedPrototype().InitEntity(*actives.back(), 0);
    }
    const std::vector<std::uint8_t> bytes = UpdateBytes();
    for (auto _ : state) {
        for (const std::unique_ptr<Active>& active : actives) {
            // A new stream for each active starts again at the first byte; a shared one would be
            // used up after the first update.
            NetBitStream stream(bytes.data(), bytes.size(), false);
            active->ReadUpdate(stream, kUpdateMask);
        }
        benchmark::DoNotOptimize(actives.back()->GetHitPoints());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ActiveReadUpdate)->Arg(100)->Arg(1000)->Arg(10000);

// The same fields decoded with the bit stream and applied to plain records:
// the position checked and stored (and the ground rectangle with it), nation
// and hit points changed and marked, the pending slot reset, the server
// variables kept and the motion overrides looked up.
void BM_RawUpdateDecodeAndApply(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<RawActive>> actives;
    for (int i = 0; i < count; ++i) {
        actives.push_back(std::make_unique<RawActive>());
    }
    const std::vector<std::uint8_t> bytes = UpdateBytes();
    for (auto _ : state) {
        for (const std::unique_ptr<RawActive>& active : actives) {
            NetBitStream stream(bytes.data(), bytes.size(), false);
            float position[3];
            for (float& value : position) {
                stream.ReadFloat32(value);
            }
            // A NaN fails the comparisons, so a broken x or y leaves the old position and
            // rectangle in place. The height only has to be finite.
            if (std::fabs(position[0]) <= 65136.0f && std::fabs(position[1]) <= 65136.0f &&
                std::isfinite(position[2])) {
                std::copy(std::begin(position), std::end(position), active->position);
                // These records never get a radius from a prototype, so it stays 0. The cast cuts
                // towards zero: the sample's 1250 and -730.5 give the rectangle 1250, -730, 1250,
                // -730.
                active->groundRect[0] = static_cast<std::int32_t>(position[0] - active->radius);
                active->groundRect[1] = static_cast<std::int32_t>(position[1] - active->radius);
                active->groundRect[2] = static_cast<std::int32_t>(position[0] + active->radius);
                active->groundRect[3] = static_cast<std::int32_t>(position[1] + active->radius);
            }
            std::uint8_t nation = 0;
            std::uint16_t hitPoints = 0;
            stream.ReadByte(nation);
            stream.ReadUInt16(hitPoints);
            // True only in the first pass, when the nation is still 0 and the update brings 3.
            // Later passes pay for the comparison alone, and the same goes for the hit points.
            if (nation != active->nation) {
                active->nation = nation;
            }
            if (hitPoints != active->hitPoints) {
                active->hitPoints = hitPoints;
            }
            active->pendingSlot[0] = 0;
            active->pendingSlot[1] = 0;
            active->pendingSlot[2] = -1;
            std::uint8_t pairs = 0;
            stream.ReadByte(pairs);
            for (int i = 0; i < pairs; ++i) {
                std::int32_t id = 0;
                std::int32_t value = 0;
                // A stream that ends early stops the loop, so a half-read pair is never stored.
                if (!stream.ReadInt32(id) || !stream.ReadInt32(value)) {
                    break;
                }
                // A value of 0 is not stored, and it does not remove an earlier one. The sample's
                // two values are not 0, so the map grows in the first pass and is only overwritten
                // afterwards.
                if (value != 0) {
                    active->serverVars[static_cast<std::uint32_t>(id)] = value;
                }
            }
            const auto motion = active->serverVars.find(vars::active_change_motion1);
            active->hasMotionOverrides = motion != active->serverVars.end() && motion->second != 0;
        }
        benchmark::DoNotOptimize(actives.back()->hitPoints);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RawUpdateDecodeAndApply)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace

// Memory freed between iterations stays with the process, as a running
// client's heap does: otherwise the allocator hands the top of the heap back
// whenever a size's teardown happens to free it, and the next iteration pays
// the kernel's page faults or not depending on which sizes ran before.
int main(int argc, char** argv) {
    // Set before the benchmarks allocate their data, so that the first size measured runs under
    // the same rule as the last.
    mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
    mallopt(M_MMAP_THRESHOLD, kKeptHeapBytes);
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the arguments it knows, so whatever is left is a mistyped option and
    // ends the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
