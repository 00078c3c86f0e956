#pragma once

// What an item or a robot can be raised in and what the next level costs:
// the upgrade types and the quantity each stands for, the limit an item
// prototype sets a type, the rows a window lists for them, the lines an
// item offers in a laboratory, the bonus items that pay for a skill level,
// and the reader of the server's answer to a research or craft request
// (update 126), which feeds the research window and the craft window.

#include <cstdint>
#include <span>

class Client;
class DialogList;
class EntityPrototype;
class NetBitStream;
struct UpgradeRequirements;

// The last upgrade type; 34 and above stand for none.
inline constexpr std::int32_t kLastUpgradeType = 33;

// The id of the quantity an upgrade type stands for: a stat for types
// 0..18, a skill modifier kind for 19..33; 81 for any other.
std::int32_t UpgradeSlotToParam(std::int32_t type);

// The limit of an upgrade type on items of a prototype: its own limit for
// types 0..18, 10 for 19..33, 0 otherwise (and for a prototype that is no
// item's). The prototype table's records carry no limits of their own: a
// prototype's variable "item_prot_upgrade_limit_<type>" gives the limit of
// a type its own limit leaves at 0.
std::int32_t UpgradeLimitOf(const EntityPrototype* prototype, std::int32_t type);

// Adds an enabled row to a list: the key's text followed by " level/limit",
// with the type as its data value.
void AddUpgradeRow(const char* key, std::int32_t type, DialogList& list, std::int32_t level, std::int32_t limit);

// The bonus item that makes the next skill level free, by the level the
// item has now; 0 above level 7.
std::int32_t BonusPrototypeForLevel(std::int32_t level);

namespace upgrade {

// Types 0..13 raise a quantity of an item, 14..18 one of a robot, 19..33
// add a skill modifier; 34 stands for no type chosen.
inline constexpr std::int32_t kFirstSkillType = 19;
inline constexpr std::int32_t kLastSkillType = kLastUpgradeType;
inline constexpr std::int32_t kNoType = 34;
// A laboratory whose building flags carry this researches skill modifiers.
inline constexpr std::int32_t kSkillLaboratoryFlag = 0x1000;
// Skill lines are offered while their level is below this.
inline constexpr std::int32_t kSkillLevelCap = 8;
// The prototype that an id of 0 stands for.
inline constexpr std::int32_t kDefaultPrototype = 3924;

// One row of a laboratory's upgrade list: the text key and the type. A row
// that needs a stat is offered only while the item's stat (with effects,
// truncated) is not 0; -1 needs none.
struct Line {
    const char* key;
    std::int32_t type;
    std::int32_t neededStat = -1;
};

// The lines of an item class (weight last, for every class).
std::span<const Line> ClassLines(std::int32_t itemClass);
// The skill lines of a skill laboratory, in their order.
std::span<const Line> SkillLines();
// Whether a skill laboratory offers skill lines for items of the class.
bool TakesSkillLines(std::int32_t itemClass);
bool IsSkillType(std::int32_t type);

} // namespace upgrade

// Update 126: the server's answer to a requirements request, read into the
// client's upgrade-requirements record and shown in the research window
// or, when that is closed, the craft window. Always consumed; a cut-short
// answer is dropped and the record keeps the last whole one.
bool ResearchReceiveRequirements(Client& client, NetBitStream& stream);

// Reads what updates 126 and 140 share, from the kind on: the kind, the
// flags, the money share, the regls and the two pair lists. False when it
// is cut short (or a list is longer than the rest of the stream could
// hold); the record is then half filled.
bool ReadUpgradeAnswer(NetBitStream& stream, UpgradeRequirements& record);
