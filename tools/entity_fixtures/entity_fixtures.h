#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writers of the entity model's binary files for tests, fuzzing seeds and the
// sample game data: prototype and entity records, the prototype table and a
// world's entity file. Each writer lays the fields out as the readers expect
// them, field by field, little-endian.
namespace entity_fixtures {

class ByteWriter {
public:
    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value);
    // int32 length and the bytes.
    void String(const std::string& text);
    void Append(const std::vector<std::uint8_t>& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

using VarPairs = std::vector<std::pair<std::uint32_t, std::int32_t>>;

struct MotionSpec {
    std::string name;
    std::int32_t start = 0;
    std::int32_t end = 0;
    float speed = 1.0f;
    std::int32_t weight = 0;
};

struct ActionSpec {
    std::string name;
    std::int32_t sound = 0;
    std::int32_t weight = 0;
    // The words follow only names the reader knows; clear it for another.
    bool wordsFollow = true;
};

// An effect record of a modifier prototype.
struct EffectSpec {
    std::int32_t stat = 0;
    std::int32_t kind = 0;
    float value = 0.0f;
};

// A member entry of a group prototype.
struct GroupMemberSpec {
    std::int32_t prototypeId = 0;
    std::int32_t amount = -1;
    std::int32_t valueC = 0;
    std::uint8_t valueD = 0;
};

// The fields a light and its prototype share, with a new prototype's
// defaults.
struct LightSpec {
    std::int32_t kind = 1;
    std::uint8_t flag = 0;
    float color[3] = {1.0f, 1.0f, 1.0f};
    float range = 1000.0f;
    float attenuation[3] = {0.0f, 0.02f, 0.0001f};
    std::int32_t periodMs = 0;
    std::int32_t flareIndex = 0;
};

// A part of a composite: its prototype and its placements (three axis rows,
// then the position row).
struct CompositePartSpec {
    std::int32_t prototypeId = 0;
    std::vector<std::vector<float>> placements; // 12 floats each
};

// A prototype record; the fields past the class's level are not written.
struct PrototypeSpec {
    std::uint32_t classCode = 0x11000000u; // 0 writes an empty table entry
    std::int32_t id = 0;
    std::string name;
    std::uint32_t flags = 0;
    VarPairs vars;
    // ObjectPrototype
    std::int32_t model = 0;
    std::int32_t shader = 0;
    std::int32_t detailShader = 0;
    std::uint8_t detailParam = 0;
    std::uint8_t useLod = 1;
    std::int32_t winterShader = 0;
    float size[3] = {1.0f, 1.0f, 1.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    // ActivePrototype
    std::int32_t maxHitPoints = 100;
    std::string extraText;
    std::vector<MotionSpec> motions;
    std::vector<ActionSpec> actions;
    std::int32_t deathPrototype = 0;
    std::int32_t icon = 0;
    std::int32_t defaultNation = 0;
    std::uint8_t altCellBit = 0;
    // PersonPrototype: the order record is its 32-bit words after the kind
    // (floats as their bits).
    float speed = 5.0f;
    std::int32_t attachedPrototype = 0;
    std::int32_t orderKind = 0;
    std::vector<std::uint32_t> orderRecord;
    // HeroPrototype
    std::int32_t heroWord = 0;
    // RobotPrototype: its fields after the person's, as RobotRecord lays
    // them out
    std::vector<std::uint8_t> robotRecord;
    // ItemPrototype (the class block as the test lays it out)
    std::int32_t itemClass = 0;
    std::int32_t category = 0;
    std::uint8_t effectSize = 0;
    std::int32_t unitWeight = 0;
    std::uint8_t reservedB = 0;
    std::int32_t craftPrototype = 0;
    std::int32_t craftWhenDestroyed = 0;
    std::int32_t price = 0;
    std::int32_t jetPrice = 0;
    std::int32_t robotCase = 0;
    std::uint8_t heroLevel = 0;
    std::vector<std::uint8_t> itemClassBlock;
    std::vector<std::int32_t> builtInModifiers;
    // ModifierPrototype
    std::vector<EffectSpec> effects;
    // LocationPrototype
    std::string locationKindName = "none";
    // DepositPrototype (three further values written as 0)
    std::int32_t depositKind = 0;
    // GroupPrototype
    std::vector<GroupMemberSpec> groupMembers;
    // QuestPrototype
    std::int32_t questKind = 0;
    // EffectPrototype
    std::int32_t effectBits = 0; // bit 0: the particles move with the effect
    std::int32_t effectIndex = 0;
    std::int32_t lifeMs = 5000;
    // EmitterPrototype
    std::int32_t emitPrototypeId = 0;
    std::int32_t scatterRadius = 200;
    std::int32_t emitReserved = 200;
    std::int32_t maxAlive = 1;
    float onMs = 1.0f;
    float offMs = 0.0f;
    std::int32_t countPerCycle = 1;
    std::int32_t cycles = 0;
    // FlarePrototype
    std::int32_t flareIndex = 0;
    // LightPrototype
    LightSpec light;
    // ObjectCompositePrototype
    std::vector<CompositePartSpec> parts;
};

// An entity record; the fields past the class's level are not written.
struct EntitySpec {
    std::uint32_t classCode = 0x21000000u; // 0 writes an empty place
    std::string name;
    std::uint32_t flags = 0;
    std::int32_t reserved = 0;
    std::int32_t prototypeIndex = 0;
    VarPairs vars; // written with flag 0x40000
    // Object
    float position[3] = {0.0f, 0.0f, 0.0f};
    float basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float scale[3] = {1.0f, 1.0f, 1.0f}; // flag 0x800
    std::int32_t shaderIndex = 0;        // flag 0x1000
    std::uint8_t hideMask = 0;           // flag 0x8000
    // Active
    std::int32_t nation = 0;
    std::int32_t hitPoints = 0;
    std::string text;
    std::int32_t stepCount = 0;
    std::int32_t holder = 0;
    std::int32_t slotKind = 0;
    std::int32_t slotIndex = -1;
    std::int32_t slotExtra = 0;
    std::vector<std::uint32_t> children;
    // Person (not Hero): the order kind and record words, as for prototypes.
    std::int32_t orderKind = 0;
    std::vector<std::uint32_t> orderRecord;
    // Effect
    float startPosition[3] = {0.0f, 0.0f, 0.0f};
    float lastPosition[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t lifeSteps = -1;
    // Emitter: the kept values, then saved ids that the reader drops
    float spawnCredit = 0.0f;
    std::int32_t emitterValueA = 0;
    std::int32_t emitterStepCount = 0;
    std::int32_t emitterValueB = -1;
    std::int32_t emitterValueC = 0;
    std::int32_t emitterValueE = 100;
    std::vector<std::int32_t> savedIds;
    // Flare
    std::int32_t flareIndex = 0;
    // Light
    LightSpec light;
};

// The robot prototype's own fields: the named ones given, the kept ones 0,
// the muzzle offsets (1, 2, 3) and (4, 5, 6), and a discarded list of
// `discarded` words.
struct RobotRecordSpec {
    std::int32_t armourBase = 0;
    std::int32_t shieldBase = 0;
    std::int32_t capacityBase = 0;
    std::int32_t capacity2Base = 0;
    std::int32_t price = -1;
    std::int32_t jetPrice = -1;
    std::int32_t robotCase = 0;
    std::int32_t invisibleShader = 0;
    std::int32_t labelSize = 0;
    std::int32_t restoreWithoutDeath = 0;
    std::int32_t discarded = 0;
    // The group prototype that prices the robot's restore; 0: none.
    std::int32_t restoreGroup = 0;
};
std::vector<std::uint8_t> RobotRecord(const RobotRecordSpec& robot);

void WritePrototypeRecord(ByteWriter& writer, const PrototypeSpec& spec);
void WriteEntityRecord(ByteWriter& writer, const EntitySpec& spec);

// The prototype table: optional "KQ" and int32 version, int32 count, then per
// entry the class code and the record.
std::vector<std::uint8_t> PrototypeTableFile(const std::vector<PrototypeSpec>& prototypes, bool withTag,
                                             std::int32_t version = 2);
// A world's entity file: int32 count, then per entry the class code and the
// record.
std::vector<std::uint8_t> EntityFile(const std::vector<EntitySpec>& entities);

// The sample game's prototypes: the ids and names the client looks up.
std::vector<PrototypeSpec> SamplePrototypes();
// The robots of the scripted world (tools/scripted_world), each naming its
// model and shader in the sample "worlds/Resources.xml": the walkers' scout
// and the player's heavy robot. The sample data's table holds both lists.
// The prototypes of the sample world's places and things, one of each
// further kind (tools/scripted_world/scripted_world_scenario.h names them).
std::vector<PrototypeSpec> SampleWorldKindPrototypes();
std::vector<PrototypeSpec> SampleRobotPrototypes();
// The workshop's items: the craft components, the design that makes the
// sample weapon of them and an item of an uncraft group
// (scripted_world_scenario.h names them).
std::vector<PrototypeSpec> SampleCraftPrototypes();
// The sample world's sky: an object prototype naming the sky box's model and
// the sky shader (scripted_world_scenario.h).
PrototypeSpec SampleSkyPrototype();
// The wreck the player's robot leaves in the scripted world: the heavy
// robot with its model, marked destroyed (prototype flag 0x400).
PrototypeSpec SampleWreckPrototype();
// The trade of the scripted world: the trade container (an active with
// prototype flag 0x100), the status item (class 14), money of unit values 1
// and 10000 (class 15) and regls of unit value 1 (class 19).
std::vector<PrototypeSpec> SampleTradePrototypes();

// The laboratory's sample: the bonus items of the skill levels, the
// modifier a research adds and a laboratory building
// (scripted_world_scenario.h names them).
std::vector<PrototypeSpec> SampleResearchPrototypes();

// Writes bytes to a file, making its folders; false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace entity_fixtures
