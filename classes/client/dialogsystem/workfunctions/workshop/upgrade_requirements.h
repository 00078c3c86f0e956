#pragma once

// What an item or a robot can be raised in and what the next level costs:
// the upgrade types and the quantity each stands for, the upgrade lines an
// item offers, the bonus items that pay for a skill level, and the reader
// of the server's answer (update 126), which feeds the research window and
// the craft window.

#include <cstdint>
#include <span>

class EntityPrototype;
class NetBitStream;

namespace upgrade {

// Types 0..13 raise a quantity of an item, 14..18 one of a robot, 19..33
// add a skill modifier; 34 stands for no type chosen.
inline constexpr std::int32_t kFirstRobotType = 14;
inline constexpr std::int32_t kLastStatType = 18;
inline constexpr std::int32_t kFirstSkillType = 19;
inline constexpr std::int32_t kLastSkillType = 33;
inline constexpr std::int32_t kNoType = 34;
// A laboratory whose building flags carry this researches skill modifiers.
inline constexpr std::int32_t kSkillLaboratoryFlag = 0x1000;
// Skill lines are offered while their level is below this.
inline constexpr std::int32_t kSkillLevelCap = 8;
// The prototype that an id of 0 stands for.
inline constexpr std::int32_t kDefaultPrototype = 3924;

// One row of the upgrade list: the text key and the type. A row that needs
// a stat is offered only while the item's stat (with effects, truncated) is
// not 0; -1 needs none.
struct Line {
    const char* key;
    std::int32_t type;
    std::int32_t neededStat = -1;
};

// The lines of an item class (weight last, for every class).
std::span<const Line> ClassLines(std::int32_t itemClass);
// The skill lines of a laboratory, in their order.
std::span<const Line> SkillLines();
// Whether a laboratory offers skill lines for items of the class.
bool TakesSkillLines(std::int32_t itemClass);
bool IsSkillType(std::int32_t type);

// The highest level a prototype lets a stat type (0..18) reach: the
// prototype's variable "item_prot_upgrade_limit_<type>"; 0 (not
// upgradable) when unset and for other types.
std::int32_t PrototypeLimit(const EntityPrototype& prototype, std::int32_t type);

} // namespace upgrade

// The id of the quantity an upgrade type stands for: a stat id for types
// 0..18, a skill id for 19..33, 81 for anything else.
std::int32_t UpgradeSlotToParam(std::int32_t type);
// The bonus item that makes the next skill level free, by the level the
// item has now; 0 above level 7.
std::int32_t BonusPrototypeForLevel(std::int32_t level);

class Client;

// Update 126: the server's answer to a requirements request, read into the
// client's upgrade-requirements record and shown in the research window
// or, when that is closed, the craft window. Always consumed; a cut-short
// answer is dropped and the record keeps the last whole one.
bool ResearchReceiveRequirements(Client& client, NetBitStream& stream);
