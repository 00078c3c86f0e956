/*
 * Turns descriptions of prototypes and entities into the little-endian bytes of a prototype table
 * or an entity file, and supplies sample prototypes to fill them. Both kinds of file hold a count
 * and then, for each entry, a class code and a record. The class code decides which groups of
 * fields the record has, and little in the bytes marks where a group starts, so the order of the
 * writes and the class tests are the format itself. The samples refer to one another by prototype
 * id, across several of the functions that return them.
 */
#include "tools/entity_fixtures/entity_fixtures.h"

#include "tools/scripted_world/scripted_world_scenario.h"

#include "classes/entities/entity.h"
#include "classes/entities/var_id.h"

#include <bit>
#include <filesystem>
#include <fstream>

namespace entity_fixtures {

namespace {

// The sample robot's prototype.
constexpr std::int32_t kSampleRobot = 1653;
// The robot models' places in the Models list of "worlds/Resources.xml"
// (from 1), and how far their shaders stand after them in the Shaders list.
constexpr std::int32_t kScoutResource = 1;
constexpr std::int32_t kHeavyResource = 2;
// Scout model 1 gets shader 5 and heavy model 2 gets shader 6.
constexpr std::int32_t kRobotShaderOffset = 4;

} // namespace

namespace {

// The kinds tested here have no model, shader, size or scale in their records. The sample weapon
// (0x11140000) is one, so the size it gets in SamplePrototypes never reaches the file.
bool ReadsModelFields(std::uint32_t code) {
    using class_code::IsKindOf;
    return !IsKindOf(code, 0x11140000u) && !IsKindOf(code, 0x11120000u) && !IsKindOf(code, 0x11160000u) &&
           !IsKindOf(code, 0x11500000u);
}

// The count is a single byte, so a list may hold at most 255 pairs. Two pairs take 1 + 2 * 8 = 17
// bytes.
void WriteVars(ByteWriter& writer, const VarPairs& vars) {
    writer.U8(static_cast<std::uint8_t>(vars.size()));
    for (const auto& [id, value] : vars) {
        writer.U32(id);
        writer.I32(value);
    }
}

// Writes no count, so the number of floats has to be one the reader already knows.
void WriteFloats(ByteWriter& writer, const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        writer.F32(values[i]);
    }
}

void WriteItemFields(ByteWriter& writer, const PrototypeSpec& spec) {
    writer.I32(spec.itemClass);
    writer.I32(spec.category);
    writer.U8(spec.effectSize);
    writer.I32(spec.unitWeight);
    writer.U8(spec.reservedB);
    writer.I32(spec.craftPrototype);
    writer.I32(spec.craftWhenDestroyed);
    writer.I32(spec.price);
    writer.I32(spec.jetPrice);
    writer.I32(spec.robotCase);
    writer.U8(spec.heroLevel);
    // The block goes in without a length. Its layout depends on itemClass, so a block of the wrong
    // size shifts everything after it, beginning with the count of built-in modifiers.
    writer.Append(spec.itemClassBlock);
    writer.I32(static_cast<std::int32_t>(spec.builtInModifiers.size()));
    for (std::int32_t id : spec.builtInModifiers) {
        writer.I32(id);
    }
}

// Prototypes and entities share this layout of 41 bytes, so a change here alters both kinds of
// file.
void WriteLight(ByteWriter& writer, const LightSpec& light) {
    writer.I32(light.kind);
    writer.U8(light.flag);
    WriteFloats(writer, light.color, 3);
    writer.F32(light.range);
    WriteFloats(writer, light.attenuation, 3);
    writer.I32(light.periodMs);
    writer.I32(light.flareIndex);
}

// The fields of the object kinds below Object that are no actives; false
// for any other class.
bool WriteObjectKindFields(ByteWriter& writer, const PrototypeSpec& spec) {
    using class_code::IsKindOf;
    using class_code::PrototypeCodeOf;
    // The constants are entity class codes, while a spec carries a prototype's code, hence the
    // conversion in each test. The first kind that matches is the only one written.
    if (IsKindOf(spec.classCode, PrototypeCodeOf(class_code::kFlare))) {
        writer.I32(spec.flareIndex);
    } else if (IsKindOf(spec.classCode, PrototypeCodeOf(class_code::kEffect))) {
        writer.I32(spec.effectBits);
        writer.I32(spec.effectIndex);
        writer.I32(spec.lifeMs);
    } else if (IsKindOf(spec.classCode, PrototypeCodeOf(class_code::kLight))) {
        WriteLight(writer, spec.light);
    } else if (IsKindOf(spec.classCode, PrototypeCodeOf(class_code::kEmitter))) {
        writer.I32(spec.emitPrototypeId);
        writer.I32(spec.scatterRadius);
        writer.I32(spec.emitReserved);
        writer.I32(spec.maxAlive);
        // These two are floats among integers. As both take four bytes, a mix-up would not move
        // the later fields, only give wrong values.
        writer.F32(spec.onMs);
        writer.F32(spec.offMs);
        writer.I32(spec.countPerCycle);
        writer.I32(spec.cycles);
    } else if (IsKindOf(spec.classCode, PrototypeCodeOf(class_code::kObjectComposite))) {
        writer.I32(static_cast<std::int32_t>(spec.parts.size()));
        for (const CompositePartSpec& part : spec.parts) {
            writer.I32(part.prototypeId);
            writer.I32(static_cast<std::int32_t>(part.placements.size()));
            // A placement has no count of its own, so each needs the full number of floats; the
            // samples use 12, nine for the axes and three for the offset.
            for (const std::vector<float>& placement : part.placements) {
                WriteFloats(writer, placement.data(), static_cast<int>(placement.size()));
            }
        }
    } else {
        // Nothing has been written on this path, so the caller can go on with the fields of an
        // active or end the record.
        return false;
    }
    return true;
}

// The fields of the active kinds other than persons and items.
void WriteActiveKindFields(ByteWriter& writer, const PrototypeSpec& spec) {
    using class_code::IsKindOf;
    using class_code::PrototypeCodeOf;
    // A plain active such as the sample container (0x11100000) matches none of these kinds and
    // adds nothing to the common active fields.
    if (IsKindOf(spec.classCode, PrototypeCodeOf(class_code::kLocation))) {
        writer.String(spec.locationKindName);
    } else if (IsKindOf(spec.classCode, PrototypeCodeOf(class_code::kDeposit))) {
        writer.I32(spec.depositKind);
        // A deposit's record goes on with three integers that the spec has no fields for; they are
        // written as zero to keep the length right.
        for (int i = 0; i < 3; ++i) {
            writer.I32(0);
        }
    } else if (IsKindOf(spec.classCode, PrototypeCodeOf(class_code::kGroup))) {
        // Each member takes 13 bytes: three integers and one byte.
        writer.I32(static_cast<std::int32_t>(spec.groupMembers.size()));
        for (const GroupMemberSpec& member : spec.groupMembers) {
            writer.I32(member.prototypeId);
            writer.I32(member.amount);
            writer.I32(member.valueC);
            writer.U8(member.valueD);
        }
    } else if (IsKindOf(spec.classCode, PrototypeCodeOf(class_code::kQuest))) {
        writer.I32(spec.questKind);
    }
}

void WriteModifierFields(ByteWriter& writer, const PrototypeSpec& spec) {
    writer.I32(static_cast<std::int32_t>(spec.effects.size()));
    for (const EffectSpec& effect : spec.effects) {
        writer.I32(effect.stat);
        writer.I32(effect.kind);
        writer.F32(effect.value);
    }
}

} // namespace

// Low byte first: 0x1234 is stored as 34 12.
void ByteWriter::U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
}

// Shifting the value makes the result the same on any host byte order: 0x11140000 is stored as 00
// 00 14 11.
void ByteWriter::U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        U8(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Stores the bit pattern, not a converted number: 1.0 is 0x3f800000 and goes out as 00 00 80 3f.
void ByteWriter::F32(float value) {
    U32(std::bit_cast<std::uint32_t>(value));
}

// A four-byte length and then the characters, with no terminating null: "Stay" takes eight bytes,
// an empty string four.
void ByteWriter::String(const std::string& text) {
    I32(static_cast<std::int32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

// Writes what follows the class code, which PrototypeTableFile has already put out. Every record
// starts with id, name, flags and vars; from there each test either adds a group of fields or ends
// the record, going from the general class to the special one.
void WritePrototypeRecord(ByteWriter& writer, const PrototypeSpec& spec) {
    writer.I32(spec.id);
    writer.String(spec.name);
    writer.U32(spec.flags);
    WriteVars(writer, spec.vars);
    if (class_code::IsKindOf(spec.classCode, 0x12000000u)) {
        WriteModifierFields(writer, spec);
    }
    // A modifier ends here, after its effects, as does any other class that is not an object.
    if (!class_code::IsKindOf(spec.classCode, 0x11000000u)) {
        return;
    }
    if (ReadsModelFields(spec.classCode)) {
        writer.I32(spec.model);
        writer.I32(spec.shader);
        writer.I32(spec.detailShader);
        writer.U8(spec.detailParam);
        writer.U8(spec.useLod);
        writer.I32(spec.winterShader);
        WriteFloats(writer, spec.size, 3);
        WriteFloats(writer, spec.scale, 3);
    }
    // The left side does the writing as well as the test, so it has to come first. An effect or a
    // light ends here because its fields were written, a plain object because it is no active;
    // only actives go on.
    if (WriteObjectKindFields(writer, spec) || !class_code::IsKindOf(spec.classCode, 0x11100000u)) {
        return;
    }
    writer.I32(spec.maxHitPoints);
    writer.String(spec.extraText);
    writer.I32(static_cast<std::int32_t>(spec.motions.size()));
    for (const MotionSpec& motion : spec.motions) {
        writer.String(motion.name);
        writer.I32(motion.start);
        writer.I32(motion.end);
        writer.F32(motion.speed);
        writer.I32(motion.weight);
    }
    writer.I32(static_cast<std::int32_t>(spec.actions.size()));
    for (const ActionSpec& action : spec.actions) {
        writer.String(action.name);
        // Without wordsFollow an action is its name alone. Nothing in the bytes tells the two
        // forms apart, so the spec has to match what the reader expects for that action.
        if (action.wordsFollow) {
            writer.I32(action.sound);
            writer.I32(action.weight);
        }
    }
    writer.I32(spec.deathPrototype);
    writer.I32(spec.icon);
    writer.I32(spec.defaultNation);
    writer.U8(spec.altCellBit);
    // Items end with their own fields and get none of the person fields below.
    if (class_code::IsKindOf(spec.classCode, 0x11140000u)) {
        WriteItemFields(writer, spec);
        return;
    }
    // Only persons go past this point; the other actives end with the fields of their kind, if
    // they have any.
    if (!class_code::IsKindOf(spec.classCode, 0x11110000u)) {
        WriteActiveKindFields(writer, spec);
        return;
    }
    writer.F32(spec.speed);
    writer.I32(spec.attachedPrototype);
    writer.I32(spec.orderKind);
    // The words have no count in front of them; how many there are depends on the order kind. The
    // sample guard (kind 2) has four and the rocket (kind 5) two.
    for (std::uint32_t word : spec.orderRecord) {
        writer.U32(word);
    }
    if (class_code::IsKindOf(spec.classCode, 0x11111000u)) {
        writer.I32(spec.heroWord);
    }
    // The robot record also goes in without a length, so it has to be complete, as RobotRecord
    // builds it.
    if (class_code::IsKindOf(spec.classCode, 0x11112000u)) {
        writer.Append(spec.robotRecord);
    }
}

// Builds the block that a robot prototype carries in robotRecord. The constant zeros hold the
// places of values the spec does not offer, and leaving one out would shift all that follows. The
// result is 100 bytes plus four for each discarded value.
std::vector<std::uint8_t> RobotRecord(const RobotRecordSpec& robot) {
    ByteWriter w;
    w.I32(robot.armourBase);
    w.I32(robot.shieldBase);
    w.I32(robot.capacityBase);
    w.I32(robot.capacity2Base);
    w.U8(0);
    w.I32(robot.price);
    w.I32(robot.jetPrice);
    w.I32(robot.robotCase);
    w.I32(0);
    w.I32(robot.invisibleShader);
    w.I32(0);
    w.U8(0);
    w.I32(robot.labelSize);
    w.I32(0);
    w.U8(0);
    w.I32(robot.restoreWithoutDeath);
    w.I32(0);
    w.I32(0);
    for (int i = 0; i < 4; ++i) {
        w.U8(0);
    }
    w.I32(robot.restoreGroup);
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) {
        w.F32(f);
    }
    w.U8(0);
    // The count is followed by that many integers: 2 gives 2, 0, 1, and 0 gives the count alone.
    w.I32(robot.discarded);
    for (std::int32_t i = 0; i < robot.discarded; ++i) {
        w.I32(i);
    }
    return w.Bytes();
}

namespace {

// Here the spec carries an entity's class code, so the constants are compared directly, without
// PrototypeCodeOf. An object of any other kind adds nothing.
void WriteObjectEntityFields(ByteWriter& writer, const EntitySpec& spec) {
    using class_code::IsKindOf;
    if (IsKindOf(spec.classCode, class_code::kEffect)) {
        WriteFloats(writer, spec.startPosition, 3);
        WriteFloats(writer, spec.lastPosition, 3);
        writer.I32(spec.lifeSteps);
    } else if (IsKindOf(spec.classCode, class_code::kEmitter)) {
        writer.F32(spec.spawnCredit);
        writer.I32(spec.emitterValueA);
        writer.I32(spec.emitterStepCount);
        writer.I32(spec.emitterValueB);
        writer.I32(spec.emitterValueC);
        writer.I32(spec.emitterValueE);
        writer.I32(static_cast<std::int32_t>(spec.savedIds.size()));
        for (std::int32_t id : spec.savedIds) {
            writer.I32(id);
        }
        // This word is written whether or not there are saved ids, so an emitter without any ends
        // in two zero words: the count and this one.
        writer.I32(0);
    } else if (IsKindOf(spec.classCode, class_code::kFlare)) {
        writer.I32(spec.flareIndex);
    } else if (IsKindOf(spec.classCode, class_code::kLight)) {
        WriteLight(writer, spec.light);
    }
}

} // namespace

void WriteEntityRecord(ByteWriter& writer, const EntitySpec& spec) {
    // Giving vars is enough to set their flag, so the flag and the data cannot disagree. Scale,
    // shader and hide mask get no such help: without their flags in the spec their values are left
    // out.
    const std::uint32_t flags = spec.flags | (spec.vars.empty() ? 0u : entity_flag::kOwnVars);
    writer.String(spec.name);
    writer.U32(flags);
    writer.I32(spec.reserved);
    writer.I32(spec.prototypeIndex);
    // Tests the completed flags, not spec.flags. With the flag set by hand and no vars, a count of
    // zero is written.
    if (flags & entity_flag::kOwnVars) {
        WriteVars(writer, spec.vars);
    }
    if (!class_code::IsKindOf(spec.classCode, class_code::kObject)) {
        return;
    }
    WriteFloats(writer, spec.position, 3);
    WriteFloats(writer, spec.basis, 9);
    // These three are optional but keep this order. The reader can tell which are present only
    // from the flags written near the start of the record.
    if (flags & entity_flag::kOwnScale) {
        WriteFloats(writer, spec.scale, 3);
    }
    if (flags & entity_flag::kOwnShader) {
        writer.I32(spec.shaderIndex);
    }
    if (flags & entity_flag::kHideMask) {
        writer.U8(spec.hideMask);
    }
    // An object that is no active ends with the fields of its kind, and the active fields below
    // are left out.
    if (!class_code::IsKindOf(spec.classCode, class_code::kActive)) {
        WriteObjectEntityFields(writer, spec);
        return;
    }
    writer.I32(spec.nation);
    writer.I32(spec.hitPoints);
    writer.String(spec.text);
    writer.I32(spec.stepCount);
    writer.I32(spec.holder);
    writer.I32(spec.slotKind);
    writer.I32(spec.slotIndex);
    writer.I32(spec.slotExtra);
    writer.I32(static_cast<std::int32_t>(spec.children.size()));
    for (std::uint32_t child : spec.children) {
        writer.U32(child);
    }
    // A hero is a person too, but its entity record stops before the order, so it needs a test of
    // its own.
    if (!class_code::IsKindOf(spec.classCode, class_code::kPerson) ||
        class_code::IsKindOf(spec.classCode, class_code::kHero)) {
        return;
    }
    writer.I32(spec.orderKind);
    for (std::uint32_t word : spec.orderRecord) {
        writer.U32(word);
    }
}

std::vector<std::uint8_t> PrototypeTableFile(const std::vector<PrototypeSpec>& prototypes, bool withTag,
                                             std::int32_t version) {
    ByteWriter writer;
    // The tag is six bytes, the two letters and the version, in front of the count. Without it the
    // file starts with the count and the version is not used.
    if (withTag) {
        writer.U8('K');
        writer.U8('Q');
        writer.I32(version);
    }
    writer.I32(static_cast<std::int32_t>(prototypes.size()));
    for (const PrototypeSpec& spec : prototypes) {
        writer.U32(spec.classCode);
        // A zero class code is an empty place: only its four bytes are written, but it is included
        // in the count, so the entries after it keep their positions.
        if (spec.classCode != 0) {
            WritePrototypeRecord(writer, spec);
        }
    }
    return writer.Bytes();
}

// Has the same frame as the prototype table, but without a tag. An empty list gives four zero
// bytes.
std::vector<std::uint8_t> EntityFile(const std::vector<EntitySpec>& entities) {
    ByteWriter writer;
    writer.I32(static_cast<std::int32_t>(entities.size()));
    for (const EntitySpec& spec : entities) {
        writer.U32(spec.classCode);
        if (spec.classCode != 0) {
            WriteEntityRecord(writer, spec);
        }
    }
    return writer.Bytes();
}

namespace {

// The sample robots' record, naming the restore price given (0: none).
RobotRecordSpec SampleRobotRecord(std::int32_t restoreGroup) {
    // The values are matched to the members of RobotRecordSpec by position, so reordering that
    // struct would silently change their meaning. The restore group is set by name instead.
    RobotRecordSpec record{100, 50, 1000, 0, 5000, -1, 0, 0, 1, 0, 2};
    record.restoreGroup = restoreGroup;
    return record;
}

} // namespace

// Gives the basic set that other samples build on: SampleRobotPrototypes copies its robot, and
// sample groups and the composite name ids from it. Most entries start from one of the two
// lambdas, and the more special ones then replace the class code and add fields.
std::vector<PrototypeSpec> SamplePrototypes() {
    auto object = [](std::int32_t id, const char* name, float height) {
        PrototypeSpec spec;
        spec.classCode = 0x11000000u;
        spec.id = id;
        spec.name = name;
        spec.flags = 0x40; // as the constructor sets them
        spec.size[0] = 100.0f;
        spec.size[1] = 100.0f;
        spec.size[2] = height;
        return spec;
    };
    auto active = [](std::int32_t id, const char* name) {
        PrototypeSpec spec;
        spec.classCode = 0x11100000u;
        spec.id = id;
        spec.name = name;
        spec.flags = 0x41;
        spec.size[0] = 200.0f;
        spec.size[1] = 200.0f;
        spec.size[2] = 300.0f;
        // The frame ranges follow one another without overlap: 0 to 30, 31 to 60 and 61 to 90. The
        // guard's extra motion goes on at 91.
        spec.motions = {{"Stay", 0, 30, 0.5f, 0}, {"Walk", 31, 60, 1.0f, 0}, {"Death", 61, 90, 1.0f, 0}};
        spec.actions = {{"Death", 1, 0}, {"Idle", 2, 0}};
        return spec;
    };
    std::vector<PrototypeSpec> prototypes = {
        active(131, "sample_container"),         active(132, "sample_deposit"),
        active(134, "sample_location"),          object(1011, "sample_tree", 400.0f),
        object(1360, "sample_rock", 150.0f),     active(1644, "sample_monster"),
        object(3924, "default_object", 100.0f),  object(3936, "sample_remnant", 50.0f),
        object(3937, "sample_grass", 20.0f),     object(3940, "NextCircle", 10.0f),
        active(3941, "Ex_HeroMoney1"),           active(3942, "Ex_HeroMoney2"),
        active(3943, "Ex_HeroSkillEngineering"),
    };
    // Place 5, counted from 0, is the sample monster (1644), and 3936 is the sample remnant. An
    // entry added in front of the monster would put the remnant on another prototype.
    prototypes[5].deathPrototype = 3936;
    // Persons: a guard that idles between pauses, a rocket and the hero.
    PrototypeSpec guard = active(1650, "sample_guard");
    // The class code replaces the one set by active(). Without it the record would end before
    // speed and order, and the values below would not be written.
    guard.classCode = 0x11110000u;
    guard.speed = 12.0f;
    guard.motions.push_back({"Dyn.Stay", 91, 120, 0.5f, 0});
    guard.orderKind = 2;
    guard.orderRecord = {0, 0, 25, 75}; // state, next step, pause 25..75
    PrototypeSpec rocket = active(1651, "sample_rocket");
    rocket.classCode = 0x11110000u;
    rocket.speed = 60.0f;
    rocket.orderKind = 5;
    // Order words are written as raw integers, so a float has to be given by its bits: 0x40000000
    // has exponent 128, and 2 to the power 128 - 127 is 2.0.
    rocket.orderRecord = {0, 0x40000000u}; // state, acceleration 2.0
    PrototypeSpec hero = active(1652, "sample_hero");
    hero.classCode = 0x11111000u;
    hero.orderRecord = {0}; // the plain order's state
    prototypes.insert(prototypes.end(), {guard, rocket, hero});
    // A robot, a weapon with a built-in modifier, and the modifier.
    PrototypeSpec robot = active(1653, "sample_robot");
    robot.classCode = 0x11112000u;
    // Together with the flags from active() this makes 0x241.
    robot.flags |= 0x200;
    robot.orderRecord = {0};
    robot.robotRecord = RobotRecord(SampleRobotRecord(0));
    PrototypeSpec weapon = active(1654, "sample_weapon");
    weapon.classCode = 0x11140000u;
    weapon.itemClass = 1;
    weapon.category = 1;
    weapon.unitWeight = 10;
    weapon.price = 400;
    weapon.robotCase = 4;
    // The block for item class 1 comes to 87 bytes. The widths matter as much as the values:
    // writing one of the single bytes as an integer would move every later field by three.
    ByteWriter block;
    for (std::int32_t v : {10, 20, 0, 0, 3}) {
        block.I32(v);
    }
    for (int i = 0; i < 3; ++i) {
        block.U8(0);
    }
    block.I32(100);
    block.I32(900);
    block.U8(0);
    block.U8(0);
    for (std::int32_t v : {0, 0, 0, 30, 0}) {
        block.I32(v);
    }
    block.F32(0.0f);
    for (std::int32_t v : {0, 0, 0}) {
        block.I32(v);
    }
    block.F32(0.0f);
    block.I32(1000);
    block.U8(0);
    block.I32(0);
    block.I32(0);
    block.U8(0);
    weapon.itemClassBlock = block.Bytes();
    // This is the id of the modifier made just below, and the two have to be changed together.
    weapon.builtInModifiers = {1655};
    // Adds one var for each limit, with the type number at the end of its name, such as
    // "item_prot_upgrade_limit_1" for type 1. The file holds only the computed id, not the name.
    for (const auto& [type, limit] : scripted_world::kWeaponUpgradeLimits) {
        weapon.vars.emplace_back(ComputeVarId("item_prot_upgrade_limit_" + std::to_string(type)), limit);
    }
    PrototypeSpec modifier;
    modifier.classCode = 0x12000000u;
    modifier.id = 1655;
    modifier.name = "sample_modifier";
    modifier.effects = {{40, 1, 5.0f}, {27, 2, 10.0f}};
    prototypes.insert(prototypes.end(), {robot, weapon, modifier});
    return prototypes;
}

// Gives an example of each further object and active kind, so that the branches of
// WriteObjectKindFields and WriteActiveKindFields have data. Some entries name ids from
// SamplePrototypes, so the two lists belong in one table.
std::vector<PrototypeSpec> SampleWorldKindPrototypes() {
    using namespace scripted_world;
    // Takes an entity class code and stores the matching prototype code. The flags are chosen from
    // the entity code: a location gets 0x41, a light 0x40.
    auto kind = [](std::uint32_t entityCode, std::int32_t id, const char* name) {
        PrototypeSpec spec;
        spec.classCode = class_code::PrototypeCodeOf(entityCode);
        spec.id = id;
        spec.name = name;
        // Actives are found through the position grid (flag bit 0).
        spec.flags = class_code::IsKindOf(entityCode, class_code::kActive) ? 0x41 : 0x40;
        spec.size[0] = 200.0f;
        spec.size[1] = 200.0f;
        spec.size[2] = 200.0f;
        return spec;
    };
    PrototypeSpec city = kind(class_code::kLocation, kCityPrototype, "sample_city");
    city.locationKindName = "City";
    PrototypeSpec shop = kind(class_code::kLocation, kShopPrototype, "sample_shop");
    shop.locationKindName = "Shop";
    // A building the player's robot can reach and use: the shop window
    // attaches to it.
    shop.flags |= 0x100;
    PrototypeSpec deposit = kind(class_code::kDeposit, kDepositPrototype, "sample_ore");
    deposit.depositKind = 1;
    PrototypeSpec group = kind(class_code::kGroup, kGroupPrototype, "sample_group");
    // Only the ids are given, so amount and the other two values keep their defaults. The members
    // are the default object and the sample rock.
    group.groupMembers = {{3924}, {1360}};
    PrototypeSpec quest = kind(class_code::kQuest, kQuestPrototype, "sample_quest");
    quest.questKind = 1;
    PrototypeSpec effect = kind(class_code::kEffect, kEffectPrototype, "sample_smoke");
    effect.effectIndex = 1; // "smoke_small" of the resource lists
    effect.lifeMs = 0;      // as long as it stands
    PrototypeSpec emitter = kind(class_code::kEmitter, kEmitterPrototype, "sample_emitter");
    // Emits the smoke effect made above, by id, so the effect has to stay in the same table.
    emitter.emitPrototypeId = kEffectPrototype;
    emitter.onMs = 2000.0f;
    emitter.offMs = 2000.0f;
    PrototypeSpec flare = kind(class_code::kFlare, kFlarePrototype, "sample_flare");
    flare.flareIndex = 1;
    PrototypeSpec light = kind(class_code::kLight, kLightPrototype, "sample_light");
    light.light.color[2] = 0.6f;
    light.light.range = 600.0f;
    PrototypeSpec composite = kind(class_code::kObjectComposite, kCompositePrototype, "sample_rocks");
    // Nine numbers for unturned axes, then the offset. The two placements put the same rock (1360)
    // at -150 and 150 on the first axis, 300 units apart.
    const std::vector<float> left = {1, 0, 0, 0, 1, 0, 0, 0, 1, -150, 0, 0};
    const std::vector<float> right = {1, 0, 0, 0, 1, 0, 0, 0, 1, 150, 0, 0};
    composite.parts = {{1360, {left, right}}};
    PrototypeSpec cloud = kind(class_code::kGroup, kTeleportCloudPrototype, "teleport_cloud");
    cloud.groupMembers = {{kEffectPrototype}};
    PrototypeSpec restorePrice = kind(class_code::kGroup, kRestorePricePrototype, "sample_restore_price");
    // The robots of SampleRobotPrototypes name this group as their restore price, so a table with
    // those robots needs this entry too. It asks for money, engineering and one item.
    restorePrice.groupMembers = {{kHeroMoneyPrototype, kRestorePriceMoney},
                                 {kHeroEngineeringPrototype, kRestorePriceEngineering},
                                 {kItemPrototype, 1}};
    return {city, deposit, group, quest, effect, emitter, flare, light, composite, cloud, shop, restorePrice};
}

std::vector<PrototypeSpec> SampleResearchPrototypes() {
    using namespace scripted_world;
    std::vector<PrototypeSpec> prototypes;
    // Makes one bonus item for each id in kSkillBonusPrototypes. The number in the name counts
    // from 0, so a longer list of ids needs no change here.
    for (std::size_t level = 0; level < kSkillBonusPrototypes.size(); ++level) {
        PrototypeSpec bonus;
        bonus.classCode = class_code::PrototypeCodeOf(class_code::kItem);
        bonus.id = kSkillBonusPrototypes[level];
        bonus.name = "sample_research_bonus_" + std::to_string(level);
        bonus.flags = 0x41;
        bonus.itemClass = 13; // cargo, with no class block
        bonus.robotCase = 4;
        bonus.icon = 1;
        prototypes.push_back(bonus);
    }
    PrototypeSpec upgrade;
    upgrade.classCode = class_code::PrototypeCodeOf(class_code::kModifier);
    upgrade.id = kUpgradeModifierPrototype;
    upgrade.name = "sample_upgrade_impact";
    upgrade.effects = {{63, 1, 1.0f}, {40, 1, 2.0f}};
    prototypes.push_back(upgrade);
    PrototypeSpec laboratory;
    laboratory.classCode = class_code::PrototypeCodeOf(class_code::kLocation);
    laboratory.id = kLaboratoryPrototype;
    laboratory.name = "sample_laboratory";
    laboratory.flags = 0x41;
    // The city, the shop and the laboratory share one class code; this string is what tells the
    // kinds of location apart.
    laboratory.locationKindName = "Government";
    prototypes.push_back(laboratory);
    return prototypes;
}

std::vector<PrototypeSpec> SampleRobotPrototypes() {
    using namespace scripted_world;
    // As the sample robot, with a model, a shader and the model's size.
    PrototypeSpec sampleRobot;
    // Looks the robot up by id, so its place in the list does not matter, but kSampleRobot has to
    // stay equal to the id used there. Without a match the copy would be an empty spec with no
    // class code.
    for (const PrototypeSpec& spec : SamplePrototypes()) {
        if (spec.id == kSampleRobot) {
            sampleRobot = spec;
        }
    }
    auto robot = [&](std::int32_t id, const char* name, std::int32_t resource, float halfSide, float height) {
        PrototypeSpec spec = sampleRobot;
        spec.id = id;
        spec.name = name;
        spec.model = resource;
        spec.shader = resource + kRobotShaderOffset;
        // The spec holds full sides while the constants are halves: a half side of 50 gives 100.
        // The height is already a full length.
        spec.size[0] = 2.0f * halfSide;
        spec.size[1] = 2.0f * halfSide;
        spec.size[2] = height;
        // Replaces the copied record, which names no restore price, with one that names the price
        // group of SampleWorldKindPrototypes. The record is plain bytes by now, so it is built
        // anew and not edited.
        spec.robotRecord = RobotRecord(SampleRobotRecord(kRestorePricePrototype));
        return spec;
    };
    return {robot(kWalkerPrototype, "sample_scout", kScoutResource, kWalkerHalfSide, kWalkerHeight),
            robot(kHeroRobotPrototype, "sample_heavy", kHeavyResource, kHeroRobotHalfSide, kHeroRobotHeight)};
}

std::vector<PrototypeSpec> SampleCraftPrototypes() {
    using namespace scripted_world;
    constexpr std::uint32_t kItemCode = 0x11140000u;
    constexpr std::int32_t kCargoClass = 13;
    constexpr std::int32_t kDesignClass = 20;
    auto item = [](std::int32_t id, const char* name, std::int32_t itemClass) {
        PrototypeSpec spec;
        spec.classCode = kItemCode;
        spec.id = id;
        spec.name = name;
        spec.flags = 0x41;
        spec.itemClass = itemClass;
        spec.unitWeight = 1;
        spec.price = 50;
        return spec;
    };
    PrototypeSpec design = item(kCraftDesignPrototype, "sample_weapon_design", kDesignClass);
    ByteWriter block;
    // The block of a design is these three integers, 12 bytes in all, and their order is the
    // layout. The cargo items have no block and leave theirs empty.
    for (std::int32_t v : {kCraftResultPrototype, kCraftProduced, kCraftEngineering}) {
        block.I32(v);
    }
    design.itemClassBlock = block.Bytes();
    PrototypeSpec scrap = item(kUncraftItemPrototype, "sample_scrap_gun", kCargoClass);
    // The uncraft group is no field of the record but a var, found by the id computed from its
    // name.
    scrap.vars = {{ComputeVarId("item_prot_uncraft_group"), kUncraftGroup}};
    return {item(kCraftPlatePrototype, "sample_plate", kCargoClass),
            item(kCraftWirePrototype, "sample_wire", kCargoClass), design, scrap};
}

PrototypeSpec SampleSkyPrototype() {
    using namespace scripted_world;
    PrototypeSpec spec;
    spec.classCode = 0x11000000u;
    spec.id = kSkyPrototype;
    spec.name = "sample_sky";
    spec.flags = 0x40; // as the constructor sets them
    spec.model = kSkyModelResource;
    spec.shader = kSkyShaderResource;
    // Sets all three sides to twice the half side, which makes the sky a cube. The reference is
    // needed, as a copy of each side would leave the spec unchanged.
    for (float& side : spec.size) {
        side = 2.0f * kSkyHalfSide;
    }
    return spec;
}

PrototypeSpec SampleWreckPrototype() {
    constexpr std::uint32_t kDestroyedRobotFlag = 0x400;
    PrototypeSpec wreck;
    // Starts from the finished heavy robot, so the wreck keeps its model, shader, size and robot
    // record, and a change to that robot carries over to the wreck.
    for (const PrototypeSpec& spec : SampleRobotPrototypes()) {
        if (spec.id == scripted_world::kHeroRobotPrototype) {
            wreck = spec;
        }
    }
    wreck.id = scripted_world::kWreckPrototype;
    wreck.name = "sample_wreck";
    // Added to the robot's 0x241 this gives 0x641.
    wreck.flags |= kDestroyedRobotFlag;
    return wreck;
}

std::vector<PrototypeSpec> SampleTradePrototypes() {
    using namespace scripted_world;
    constexpr std::uint32_t kTradeContainerFlag = 0x100;
    PrototypeSpec container;
    container.classCode = 0x11100000u;
    container.id = kTradeContainerPrototype;
    container.name = "sample_trade_container";
    // Comes to 0x141.
    container.flags = 0x41 | kTradeContainerFlag; // an active's flags (0x41) and the trade flag
    auto item = [](std::int32_t id, const char* name, std::int32_t itemClass, std::int32_t unitValue) {
        PrototypeSpec spec;
        spec.classCode = 0x11140000u;
        spec.id = id;
        spec.name = name;
        spec.flags = 0x41; // as every active's
        spec.itemClass = itemClass;
        spec.price = unitValue;
        spec.robotCase = 4;
        // Money and regls have one int32 of their class; the status item none.
        ByteWriter block;
        // Class 14 gets an empty block, classes 15 and 19 four zero bytes. The record gives no
        // block length, so a wrong choice here would put the modifier count four bytes off.
        if (itemClass != 14) {
            block.I32(0);
        }
        spec.itemClassBlock = block.Bytes();
        return spec;
    };
    return {container, item(kTradeStatusPrototype, "sample_trade_status", 14, 0),
            item(kMoneyUnitPrototype, "sample_money_1", 15, 1),
            item(kMoneyTenThousandPrototype, "sample_money_10000", 15, 10000),
            item(kReglsUnitPrototype, "sample_regls_1", 19, 1)};
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    const std::filesystem::path target(path);
    // A bare file name has no parent, and asking for an empty folder to be made would only give an
    // error. Other errors are left to the open below, which fails when the folder is missing.
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
    }
    // Binary mode matters here: on Windows, text mode would add a byte before each byte of value
    // 10 and shift the rest of the file.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace entity_fixtures
