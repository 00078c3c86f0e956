// Sections: the upgrade types, their limits and rows; a laboratory's
// lines; the bonus items; reading update 126.

#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_craft.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_research.h"
#include "classes/client/interface/interface.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/item.h"
#include "classes/entities/var_id.h"
#include "classes/world/world_manager.h"
#include "engine/core/log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

// Types 0 to 13 map onto consecutive quantity ids starting at 62, so type 0 gives 62 and type 13
// gives 75.
constexpr std::int32_t kLastItemType = 13;
constexpr std::int32_t kFirstItemParam = 62;
// The header has a constant of this name inside namespace upgrade. Code at global scope, such as
// UpgradeSlotToParam, uses this one, while IsSkillType uses the header's, so the two values must
// stay equal.
constexpr std::int32_t kFirstSkillType = 19;
constexpr std::int32_t kSkillTypeOffset = 16;
constexpr std::int32_t kNoParam = 81;
constexpr std::size_t kMaxRowBytes = 2048;
constexpr const char* kLimitVariablePrefix = "item_prot_upgrade_limit_";

} // namespace

// Tries the item range first, then the single cases, then the skill range. The switch has to come
// before the skill range because types 28 and 29 lie inside 19..33 but do not follow its offset.
std::int32_t UpgradeSlotToParam(std::int32_t type) {
    if (type >= 0 && type <= kLastItemType) {
        return type + kFirstItemParam;
    }
    switch (type) {
    case 14:
        return 76;
    case 15:
        return 80;
    case 16:
        return 79;
    case 17:
        return 77;
    case 18:
        return 78;
    // These two are crossed over: the offset of 16 would give 12 for type 28 and 13 for type 29.
    case 28:
        return 13;
    case 29:
        return 12;
    default:
        break;
    }
    // The remaining skill types shift down by 16, so 19 gives 3 and 33 gives 17.
    if (type >= kFirstSkillType && type <= kLastUpgradeType) {
        return type - kSkillTypeOffset;
    }
    return kNoParam;
}

// Looks for the limit in the prototype's own array, then in its variable, and passes the result
// through GetRequirementLimit together with the type. A null prototype fails the cast like one of
// another class, and both give 0.
std::int32_t UpgradeLimitOf(const EntityPrototype* prototype, std::int32_t type) {
    const auto* item = dynamic_cast<const ItemPrototype*>(prototype);
    // Guards the array index below. The sign is tested before the cast, since a negative type
    // would turn into a huge unsigned number. For types past the array the limit starts at 0 and
    // the variable is not consulted.
    const bool ownLimit = type >= 0 && static_cast<std::size_t>(type) < kItemUpgradeLimitCount;
    std::int32_t limit = item != nullptr && ownLimit ? item->upgradeLimits[static_cast<std::size_t>(type)] : 0;
    if (item != nullptr && ownLimit && limit == 0) {
        // The type number completes the variable's name: type 7 reads "item_prot_upgrade_limit_7".
        limit = item->GetVars().Get(VarId(kLimitVariablePrefix + std::to_string(type)));
    }
    return item != nullptr ? GetRequirementLimit(limit, type) : 0;
}

void AddUpgradeRow(const char* key, std::int32_t type, DialogList& list, std::int32_t level, std::int32_t limit) {
    Client* client = GetClient();
    // Without a client there is no text table, so the key itself becomes the label; it must not be
    // null.
    std::string text = client != nullptr ? client->GetText(key) : key;
    // Large enough for any two 32-bit values: 11 characters each with the sign, plus the space,
    // the slash and the terminator make 25.
    char values[32];
    std::snprintf(values, sizeof values, " %i/%i", level, limit);
    text += values;
    // Keeps a row at 2047 bytes or fewer, counting the level and limit already appended.
    if (text.size() >= kMaxRowBytes) {
        text.resize(kMaxRowBytes - 1);
    }
    list.AddElementEx(text, type, true, 0, 0);
}

// ----- a laboratory's lines

namespace upgrade {
namespace {

// The first two rows name a stat the item must have; the others keep the default of -1 and need
// none.
constexpr Line kWeaponLines[] = {
    {"game_item_weapon_energy_damage", 0, stat_id::kEnergyMax},
    {"game_item_weapon_impact_damage", 1, stat_id::kImpactMax},
    {"game_item_weapon_range", 3},
    {"game_item_weapon_firetime", 4},
    {"game_item_weapon_cost", 5},
    {"game_item_weight", 13},
};
constexpr Line kAccumulatorLines[] = {{"game_item_energy_accumulator_capacity", 11}, {"game_item_weight", 13}};
constexpr Line kGeneratorLines[] = {{"game_item_energy_generator_capacity", 10}, {"game_item_weight", 13}};
constexpr Line kShieldLines[] = {{"game_item_special_shield", 7}, {"game_item_weight", 13}};
constexpr Line kCargoHoldLines[] = {{"game_item_special_cargo_amount", 8}, {"game_item_weight", 13}};
constexpr Line kArmourLines[] = {{"game_item_special_armour_armour", 6}, {"game_item_weight", 13}};
constexpr Line kOtherLines[] = {{"game_item_weight", 13}};

// Holds each type from 19 to 33 exactly once. The order is that of display, not of number, so a
// row's position says nothing about its type.
constexpr Line kSkillLines[] = {
    {"tooltip_mod_skill_armour", 30},
    {"tooltip_mod_skill_shield", 31},
    {"tooltip_mod_skill_hold", 32},
    {"tooltip_mod_skill_energy", 33},
    {"tooltip_mod_skill_engineering", 22},
    {"tooltip_mod_skill_weapon_fire", 23},
    {"tooltip_mod_skill_weapon_energy", 24},
    {"tooltip_mod_skill_weapon_rockets", 25},
    {"tooltip_mod_skill_weapon_long_range", 26},
    {"tooltip_mod_skill_weapon_fire_2", 28},
    {"tooltip_mod_skill_weapon_energy_2", 29},
    {"tooltip_mod_skill_weapon_long_range_eng", 27},
    {"tooltip_mod_skill_precision", 19},
    {"tooltip_mod_skill_extraction", 20},
    {"tooltip_mod_skill_trade", 21},
};

} // namespace

// The spans point at constant tables with static lifetime, so callers may keep them. A class
// without a case of its own is offered weight alone.
std::span<const Line> ClassLines(std::int32_t itemClass) {
    switch (itemClass) {
    case item_class::kWeapon:
        return kWeaponLines;
    case item_class::kAccumulator:
        return kAccumulatorLines;
    case item_class::kGenerator:
        return kGeneratorLines;
    case item_class::kShield:
        return kShieldLines;
    case item_class::kCargoHold:
        return kCargoHoldLines;
    case item_class::kArmour:
        return kArmourLines;
    default:
        return kOtherLines;
    }
}

std::span<const Line> SkillLines() {
    return kSkillLines;
}

bool TakesSkillLines(std::int32_t itemClass) {
    using namespace item_class;
    // The same six classes that have their own case in ClassLines; a class added there does not
    // get skill lines until it is listed here too.
    constexpr std::array kClasses = {kWeapon, kAccumulator, kGenerator, kShield, kCargoHold, kArmour};
    return std::find(kClasses.begin(), kClasses.end(), itemClass) != kClasses.end();
}

bool IsSkillType(std::int32_t type) {
    return type >= kFirstSkillType && type <= kLastSkillType;
}

} // namespace upgrade

// ----- the bonus items

std::int32_t BonusPrototypeForLevel(std::int32_t level) {
    // Indexed directly by level: level 0 gives 3586, level 7 gives 5844, and a negative level or 8
    // and above gives 0.
    constexpr std::array<std::int32_t, 8> kBonusByLevel = {3586, 3587, 3588, 3715, 3895, 4403, 4404, 5844};
    return level >= 0 && level < static_cast<std::int32_t>(kBonusByLevel.size())
               ? kBonusByLevel[static_cast<std::size_t>(level)]
               : 0;
}

// ----- reading update 126

namespace {

constexpr std::size_t kPairBits = 2 * 32;

// Reads a count and then that many pairs of 32-bit numbers. On failure the list may hold the pairs
// read so far, so the caller must discard it.
bool ReadPairs(NetBitStream& stream, std::vector<UpgradeRequirements::Pair>& pairs) {
    std::int32_t count = 0;
    // The count is checked against the bits left before any memory is reserved: with 640 bits
    // unread, 10 pairs pass and 11 are refused. The negative test comes first because the cast
    // would make such a count enormous.
    if (!stream.ReadInt32(count) || count < 0 ||
        static_cast<std::uint64_t>(count) > stream.GetNumberOfUnreadBits() / kPairBits) {
        return false;
    }
    pairs.clear();
    pairs.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        UpgradeRequirements::Pair pair;
        if (!stream.ReadInt32(pair.first) || !stream.ReadInt32(pair.second)) {
            return false;
        }
        pairs.push_back(pair);
    }
    return true;
}

// The craft window's answers: kind 100 what making the item costs, 101 what
// taking it apart gives.
void ShowInCraftWindow(const UpgradeRequirements& record) {
    // The record's kind selects the view; a record of any other kind changes nothing in the craft
    // window.
    if (record.kind == static_cast<std::int32_t>(craft_kind::kCraft)) {
        CraftShowUpgrade(record.target, record.requirements, record.modifiers);
    } else if (record.kind == static_cast<std::int32_t>(craft_kind::kUncraft)) {
        CraftShowUncraft(record.target, record.requirements, record.modifiers);
    }
}

} // namespace

bool ReadUpgradeAnswer(NetBitStream& stream, UpgradeRequirements& record) {
    // The chain runs left to right and stops at the first failed read, so its order is the order
    // of the fields in the stream and must not be rearranged.
    return stream.ReadInt32(record.kind) && stream.ReadUInt8(record.flags) && stream.ReadUInt16(record.moneyShare) &&
           stream.ReadUInt16(record.regls) && ReadPairs(stream, record.requirements) &&
           ReadPairs(stream, record.modifiers);
}

bool ResearchReceiveRequirements(Client& client, NetBitStream& stream) {
    // Read into a local record first, so a cut-short answer cannot damage the one the interface
    // keeps.
    UpgradeRequirements record;
    std::int32_t targetServerId = 0;
    if (!stream.ReadInt32(targetServerId) || !ReadUpgradeAnswer(stream, record)) {
        engine::log("upgrade requirements of %zu bits are cut short and are dropped", stream.GetNumberOfBitsUsed());
        return true;
    }
    // An entity the client does not know leaves no target: the research
    // window shows the answer against its own item, the craft window shows
    // nothing for it.
    const Entity* target =
        client.worldManager != nullptr ? client.worldManager->GetEntityByNetworkId(targetServerId) : nullptr;
    // The server's id is exchanged for the client's own entity id, which is what the windows are
    // handed as target.
    record.target = target != nullptr ? static_cast<std::int32_t>(target->GetId()) : 0;
    UpgradeRequirements& kept = client.GetInterface().upgradeRequirements;
    // Stored before any window is called, and whether or not one is open. The local record is
    // moved from here, so the code below uses only the kept one.
    kept = std::move(record);
    DialogSystem* dialogs = client.dialogSystem.get();
    if (dialogs != nullptr && dialogs->IsDialogOpen(kResearchDialog)) {
        ResearchShowRequirements(kept);
    } else if (dialogs != nullptr && dialogs->IsDialogOpen("LocCraft")) {
        ShowInCraftWindow(kept);
    }
    return true;
}
