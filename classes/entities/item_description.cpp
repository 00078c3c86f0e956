/*
 * Appends an item's tooltip to a DescriptionText from top to bottom, so the order of the calls in
 * Item::FillDescription is the order of the lines on screen. Small helpers each write one line or
 * block; they share nothing but the text being built and the item they read. Values that effects
 * can change are asked from the item with effects switched on, while the rest come straight from
 * the prototype's class block. Blocks end with a line break, and both the modifier section and the
 * final trim count on that to take back exactly one break.
 */
#include "classes/entities/description_text.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"

#include "classes/common/client_services.h"
#include "classes/common/world_steps.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/location.h"
#include "classes/entities/var_id.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

// The tooltip of an item: its name, the values of its class, level, weight,
// condition, rounds, prices while it is for sale, the robot case, the
// modifier lines, notes and the prototype's description, as marked-up text.

namespace {

// Description colours by index.
struct DescriptionColor {
    // Channels run 0..255 here; Color divides them by 255 before handing them to the text.
    float r, g, b;
};
// The index constants below point into this table by position, so inserting or reordering entries
// recolours lines throughout the tooltip.
constexpr DescriptionColor kColors[] = {
    {255, 0, 0},     {0, 255, 0},     {128, 153, 255}, {255, 255, 0},  {255, 255, 255}, {255, 0, 255},
    {100, 250, 100}, {255, 150, 150}, {250, 250, 100}, {50, 200, 255}, {220, 220, 220}, {128, 128, 128},
};
constexpr std::int32_t kEffectColor = 2;
constexpr std::int32_t kGoodColor = 6;
constexpr std::int32_t kBadColor = 7;
constexpr std::int32_t kNoteColor = 8;
constexpr std::int32_t kValueColor = 9;
constexpr std::int32_t kLabelColor = 10;

// Longer formatted values are cut to this length. It bounds the values that pass through Format,
// not the prototype's description, which is appended directly.
constexpr std::size_t kMaxValueChars = 2047;
// What TrimLastChars must remove to undo one AppendLineBreak; it has to stay equal to the number
// of characters such a break adds.
constexpr std::int32_t kLineBreakChars = 2;
// Hero levels 0 and 1 produce no line.
constexpr std::int32_t kMinShownHeroLevel = 2;
constexpr float kHeldRobotPriceShare = 0.25f;
constexpr float kTradeRange = 255.0f;
constexpr float kTradeRaise = 0.5f;

// Slot indexes, not stat ids, although some of the same numbers also occur as stats in this code.
// They count only when the slot's kind is installed.
constexpr std::int32_t kReloadSlots[] = {18, 19, 24, 25, 40, 41};
// Indexed by the prototype's robotCase, so valid cases are 0..4 and the order must not change.
constexpr const char* kCaseKeys[] = {"robot_case_fighter", "robot_case_scout", "robot_case_trader", "robot_case_miner",
                                     "robot_case_any"};

struct ModifierLine {
    std::int32_t stat;
    const char* key;
};
// The order here is the order of display and deliberately not numeric. Stats 18 and 22 share a
// label, as do 19 and 23, so an item with effects on both stats of a pair shows that label twice.
// A stat absent from the table gets no line in the modifier section.
constexpr ModifierLine kModifierLines[] = {
    {34, "tooltip_mod_robot_health"},
    {33, "tooltip_mod_robot_energy"},
    {27, "tooltip_mod_robot_armour"},
    {28, "tooltip_mod_robot_shield"},
    {32, "tooltip_mod_robot_power"},
    {18, "tooltip_mod_robot_weapon_fire"},
    {19, "tooltip_mod_robot_weapon_energy"},
    {20, "tooltip_mod_robot_weapon_rockets"},
    {21, "tooltip_mod_robot_weapon_long_range"},
    {22, "tooltip_mod_robot_weapon_fire"},
    {23, "tooltip_mod_robot_weapon_energy"},
    {24, "tooltip_mod_robot_weapon_long_range_eng"},
    {2, "tooltip_mod_robot_speed"},
    {29, "tooltip_mod_robot_capacity"},
    {35, "tooltip_mod_robot_repair"},
    {36, "tooltip_mod_robot_extract"},
    {3, "tooltip_mod_skill_precision"},
    {4, "tooltip_mod_skill_extraction"},
    {5, "tooltip_mod_skill_trade"},
    {6, "tooltip_mod_skill_engineering"},
    {7, "tooltip_mod_skill_weapon_fire"},
    {8, "tooltip_mod_skill_weapon_energy"},
    {9, "tooltip_mod_skill_weapon_rockets"},
    {10, "tooltip_mod_skill_weapon_long_range"},
    {13, "tooltip_mod_skill_weapon_fire_2"},
    {12, "tooltip_mod_skill_weapon_energy_2"},
    {11, "tooltip_mod_skill_weapon_long_range_eng"},
    {15, "tooltip_mod_skill_shield"},
    {14, "tooltip_mod_skill_armour"},
    {16, "tooltip_mod_skill_hold"},
    {17, "tooltip_mod_skill_energy"},
};

// Opens a coloured span that the caller has to close with AppendSpanEnd. The index is not checked,
// so pass one of the colour constants.
void Color(DescriptionText& text, std::int32_t index) {
    const DescriptionColor& c = kColors[index];
    text.AppendColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
}

// The buffer has one char more than the limit for the terminator, and vsnprintf cuts at its size.
// The argument list is used up afterwards; the caller still owns it and must call va_end.
std::string Format(const char* format, va_list args) {
    char buffer[kMaxValueChars + 1];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

// Writes the label and the value as two separate spans. Passing false for lineBreak leaves the
// line open so that the caller can add effect text behind the value.
void AppendLine(DescriptionText& text, const char* key, std::int32_t valueColor, bool lineBreak,
                const std::string& value) {
    Color(text, kLabelColor);
    text.AppendText(ClientGetText(key));
    text.AppendSpanEnd();
    Color(text, valueColor);
    text.AppendText(value);
    text.AppendSpanEnd();
    if (lineBreak) {
        text.AppendLineBreak();
    }
}

// A value an int holds, truncated; the ends of the range where a float does
// not fit.
int Int(float value) {
    // The comparison is negated so that NaN, for which every ordering test is false, enters this
    // branch too and becomes 0. Values at or below the lower limit become INT32_MIN.
    if (!(value > -2147483648.0f)) {
        return value != value ? 0 : INT32_MIN;
    }
    // 2147483648 is the bound because INT32_MAX has no exact float form. Casting a float outside
    // the int range is undefined, hence the test before the cast.
    return value < 2147483648.0f ? static_cast<int>(value) : INT32_MAX;
}

// The arguments are passed printf style, so the compiler may not catch a mismatch with the format:
// %d needs an int and %f a double, which is why callers cast.
void AppendDescriptionLine(DescriptionText& text, const char* key, std::int32_t valueColor, bool lineBreak,
                           const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string value = Format(format, args);
    va_end(args);
    AppendLine(text, key, valueColor, lineBreak, value);
}

// Like AppendDescriptionLine, but adds the stat's effect text in brackets on the same line when
// there is any. The line break comes last in either case, so callers never add their own.
void AppendStatLine(DescriptionText& text, Item& item, std::int32_t stat, const char* key, std::int32_t valueColor,
                    std::int32_t effectColor, const char* format, ...) {
    std::string effect;
    item.GetEffectText(stat, effect);
    va_list args;
    va_start(args, format);
    const std::string value = Format(format, args);
    va_end(args);
    AppendLine(text, key, valueColor, false, value);
    if (!effect.empty()) {
        Color(text, effectColor);
        text.AppendText("  (" + effect + ")");
        text.AppendSpanEnd();
    }
    text.AppendLineBreak();
}

// Writes nothing and returns false when no effect text exists for the stat. FillDescription uses
// the result to decide whether the modifier section is empty.
bool AppendModifierLine(DescriptionText& text, Item& item, std::int32_t stat, const char* key) {
    std::string effect;
    item.GetEffectText(stat, effect);
    if (effect.empty()) {
        return false;
    }
    AppendLine(text, key, kValueColor, false, "");
    Color(text, kEffectColor);
    text.AppendText(effect);
    text.AppendSpanEnd();
    text.AppendLineBreak();
    return true;
}

// Where the item is for sale: a robot that is itself held, or a location.
struct Seller {
    // Null means the item is not for sale. Otherwise exactly one of the two fields below is set as
    // well, and it decides how prices are reckoned.
    Entity* holder = nullptr;
    Robot* heldRobot = nullptr;
    bool location = false;
};

// Looks at the direct holder only. An unplaced item, an id that resolves to no entity, or a robot
// that is not itself held gives no seller through the robot branch, and AppendPrices then stays
// silent unless the holder is a location.
Seller FindSeller(const Item& item) {
    Seller seller;
    const std::uint32_t holderId = item.GetSlot().holder;
    if (holderId == 0 || holderId == SlotRecord::kNotPlaced) {
        return seller;
    }
    Entity* holder = entity_services::GetEntityById(holderId);
    if (holder == nullptr) {
        return seller;
    }
    Robot* robot = AsRobot(holder);
    if (robot != nullptr && robot->IsHeld()) {
        seller.holder = holder;
        seller.heldRobot = robot;
    } else if (class_code::IsKindOf(holder->GetType(), class_code::kLocation)) {
        seller.holder = holder;
        seller.location = true;
    }
    return seller;
}

// Gives 0 for a holder that is not an Active, which callers read the same way as a sale price that
// was not set.
std::int32_t HolderVar(const Entity& holder, std::uint32_t id) {
    const auto* active = dynamic_cast<const Active*>(&holder);
    return active != nullptr ? active->GetServerVars().Get(id) : 0;
}

void AppendCostLine(DescriptionText& text, float price, const char* key, const Seller& seller, std::uint32_t amount) {
    // Written as a negated test so that NaN is skipped along with zero and negative prices.
    if (!(price > 0.0f)) {
        return;
    }
    if (seller.heldRobot != nullptr) {
        // A held robot's items cost a quarter of the price, raised by its trade stat. For a price
        // of 1000 and trade 51, q is 250 and the raise is 250 * 51 / 255 * 0.5 = 25, so 275 is
        // shown; trade 255 would give 375.
        const float q = price * kHeldRobotPriceShare;
        const float trade = seller.heldRobot->GetStat(stat_id::kTrade, 0.0f, true);
        price = std::floor(q + q * trade / kTradeRange * kTradeRaise);
    }
    // Stacks show the price of one piece and of the whole: 3 pieces at 275 print 275/825. The
    // price passed in must therefore be per piece.
    if (amount < 2) {
        AppendDescriptionLine(text, key, kValueColor, true, " %.0f", static_cast<double>(price));
    } else {
        AppendDescriptionLine(text, key, kValueColor, true, " %.0f/%.0f", static_cast<double>(price),
                              static_cast<double>(static_cast<float>(amount) * price));
    }
}

void AppendJetCostLine(DescriptionText& text, std::int32_t value, const char* key, std::uint32_t amount) {
    if (amount < 2) {
        AppendDescriptionLine(text, key, kValueColor, true, " %d", value);
    } else {
        // Widened to 64 bits before multiplying, since a signed int times the unsigned amount
        // would otherwise be computed in 32-bit unsigned arithmetic.
        AppendDescriptionLine(text, key, kValueColor, true, " %d/%d", value,
                              static_cast<int>(static_cast<std::int64_t>(value) * amount));
    }
}

// Used for weapons and for ammunition, so that kind 5 is labelled as repair on both.
const char* ImpactKey(std::int32_t weaponKind) {
    return weaponKind == 5 ? "game_item_weapon_repair" : "game_item_weapon_impact_damage";
}

const char* BulletsKey(std::int32_t weaponKind) {
    switch (weaponKind) {
    case 3:
        return "game_item_bullets_plasma";
    case 4:
    case 9:
    case 12:
        return "game_item_bullets_grenade";
    case 5:
        return "game_item_bullets_repair";
    case 6:
    case 8:
    case 13:
        return "game_item_bullets_missile";
    case 7:
        return "game_item_bullets_eng";
    case 10:
    case 11:
        return "game_item_bullets_missile_eng";
    default:
        return "game_item_bullets";
    }
}

void AppendWeaponLines(DescriptionText& text, Item& item, const ItemPrototype& prototype) {
    auto stat = [&](std::int32_t id) { return item.GetStat(id, 0.0f, true); };
    const std::int32_t kind = prototype.block.weaponKind;
    // The upper value alone decides whether the damage line appears. The bracketed effect text is
    // also taken from the upper stat, not from the lower one.
    const bool impact = stat(40) != 0.0f;
    if (impact) {
        AppendStatLine(text, item, 40, ImpactKey(kind), kBadColor, kEffectColor, " %d-%d", Int(stat(39)),
                       Int(stat(40)));
    }
    const bool energy = stat(42) != 0.0f;
    if (energy) {
        AppendStatLine(text, item, 42, "game_item_weapon_energy_damage", kBadColor, kEffectColor, " %d-%d",
                       Int(stat(41)), Int(stat(42)));
    }
    // A spread of 1 means no bonus. With impact 10-20, energy 5-35 and spread 1.25, f is 0.25:
    // impact gives 2.5, cut to 2, then energy gives 30 * 0.25 + 2 = 9.5, cut to 9. The impact part
    // is truncated before energy is added, so the result can be lower than truncating the sum
    // once.
    const float f = stat(43) - 1.0f;
    std::int32_t bonus = 0;
    if (impact) {
        bonus = Int((stat(40) - stat(39)) * f);
    }
    if (energy) {
        bonus = Int((stat(42) - stat(41)) * f + static_cast<float>(bonus));
    }
    // Spreads that yield less than one whole point, including those below 1, show no line.
    if (bonus >= 1) {
        AppendStatLine(text, item, 43, "game_item_weapon_min_damage", kBadColor, kEffectColor, " +%d", bonus);
    }
    AppendStatLine(text, item, 45, "game_item_weapon_range", kGoodColor, kEffectColor, " %d-%d", Int(stat(44)),
                   Int(stat(45)));
    // Read from the prototype, so the item's effects do not alter this number.
    AppendDescriptionLine(text, "game_item_weapon_damage_area", kGoodColor, true, " %d",
                          Int(prototype.block.damageArea));
    AppendStatLine(text, item, 50, "game_item_weapon_cost", kNoteColor, kEffectColor, " %d", Int(stat(50)));
    // Shots a minute; a weapon without a fire time shows none rather than
    // an infinite rate.
    const float fireTime = stat(51);
    // The fire time is in milliseconds: 400 gives 60000 / 400 = 150.00.
    const double perMinute = fireTime != 0.0f ? 60000.0 / static_cast<double>(fireTime) : 0.0;
    AppendStatLine(text, item, 51, "game_item_weapon_firetime", kNoteColor, kEffectColor, " %.2f", perMinute);
    const SlotRecord& slot = item.GetSlot();
    const bool reloadSlot =
        slot.kind == kSlotKindInstalled &&
        std::find(std::begin(kReloadSlots), std::end(kReloadSlots), slot.index) != std::end(kReloadSlots);
    if (reloadSlot && item.IsAlwaysReload()) {
        const std::int32_t steps = MsToWorldSteps(Int(fireTime));
        // Guards the division below; a fire time that converts to zero steps has no progress to
        // show.
        if (steps != 0) {
            // The remaining cooldown is capped at the full one, as it may exceed the current fire
            // time, and t then stays at 1 or less. With 5 of 20 steps left, t is 0.25 and the line
            // shows 75 in the note colour; at 0 it shows 100 in the good colour.
            const float t =
                static_cast<float>(std::min<std::int32_t>(item.GetCooldown(), steps)) / static_cast<float>(steps);
            AppendDescriptionLine(text, "game_item_weapon_ready", t > 0.0f ? kNoteColor : kGoodColor, true, " %.0f^",
                                  static_cast<double>((1.0f - t) * 100.0f));
        }
    }
}

// Classes without a case, such as kClass6 and kClass23, add no lines here. The cases using
// AppendStatLine also show the effects in brackets; the others show the resulting value alone.
void AppendClassLines(DescriptionText& text, Item& item, const ItemPrototype& prototype) {
    auto stat = [&](std::int32_t id) { return Int(item.GetStat(id, 0.0f, true)); };
    const ItemClassBlock& b = prototype.block;
    switch (prototype.itemClass) {
    case item_class::kWeapon:
        AppendWeaponLines(text, item, prototype);
        break;
    case item_class::kAccumulator:
        AppendStatLine(text, item, 58, "game_item_energy_accumulator_capacity", kValueColor, kEffectColor, " %d",
                       stat(58));
        break;
    case item_class::kGenerator:
        AppendStatLine(text, item, 57, "game_item_energy_generator_capacity", kValueColor, kEffectColor, " %d",
                       stat(57));
        break;
    case item_class::kShield:
        AppendStatLine(text, item, 54, "game_item_defence_shield_forcefield", kValueColor, kEffectColor, " %d",
                       stat(54));
        break;
    case item_class::kRepairUnit:
        AppendDescriptionLine(text, "game_item_defence_repair_hp", kValueColor, true, " %d", stat(59));
        break;
    case item_class::kMiningUnit:
        AppendDescriptionLine(text, "game_item_special_mining_amount", kValueColor, true, " %d", stat(60));
        break;
    case item_class::kCargoHold:
        AppendStatLine(text, item, 55, "game_item_special_cargo_amount", kValueColor, kEffectColor, " %d", stat(55));
        break;
    case item_class::kEngine:
        // Bypasses the stat lambda, which would cut off the decimal that this format prints.
        AppendDescriptionLine(text, "game_item_special_engine_velocity", kValueColor, true, " %.1f^",
                              static_cast<double>(item.GetStat(61, 0.0f, true)));
        break;
    case item_class::kArmour:
        AppendStatLine(text, item, 53, "game_item_special_armour_armour", kValueColor, kEffectColor, " %d", stat(53));
        break;
    case item_class::kRepairKit:
        AppendDescriptionLine(text, "game_item_used_repair_hp", kValueColor, true, " %d", stat(46));
        break;
    case item_class::kEnergyPack:
        AppendDescriptionLine(text, "game_item_used_energy_energy", kValueColor, true, " %d", stat(47));
        break;
    case item_class::kCargo:
        AppendDescriptionLine(text, "game_item_cargo_amount", kValueColor, true, " %d",
                              static_cast<int>(item.GetAmount()));
        break;
    case item_class::kTeleporter:
        AppendDescriptionLine(text, "game_item_used_teleport_energy", kValueColor, true, " %d", stat(48));
        // Milliseconds to whole seconds by integer division, so 2500 shows as 2.
        AppendDescriptionLine(text, "game_item_used_teleport_time", kValueColor, true, " %d", stat(49) / 1000);
        break;
    case item_class::kObjectPlacer:
        AppendDescriptionLine(text, "game_item_used_set_object_energy", kValueColor, true, " %d", stat(52));
        break;
    case item_class::kDesign:
        AppendDescriptionLine(text, "game_item_heroskill_engineering_level", kValueColor, true, " %d",
                              b.engineeringLevel);
        break;
    case item_class::kAmmunition:
        // The bonuses are fractions: 0.25 is shown as +25. A zero bonus gets no line.
        if (b.impactBonus != 0.0f) {
            AppendDescriptionLine(text, ImpactKey(b.weaponKind), kEffectColor, true, " +%d^",
                                  Int(b.impactBonus * 100.0f));
        }
        if (b.energyBonus != 0.0f) {
            AppendDescriptionLine(text, "game_item_weapon_energy_damage", kEffectColor, true, " +%d^",
                                  Int(b.energyBonus * 100.0f));
        }
        break;
    case item_class::kEnergyUpgrade:
        AppendDescriptionLine(text, "game_item_used_upgrade_robot_energy", kValueColor, true, " %d", b.energy);
        break;
    case item_class::kInvisibility:
        AppendDescriptionLine(text, "game_item_used_invisible_energy", kValueColor, true, " %d", b.energy);
        break;
    default:
        break;
    }
}

// Hit points of 1 already count as broken for most classes, whereas the three classes named here
// are still whole at 1 and break at 0.
bool IsBroken(std::int32_t itemClass, std::int32_t hitPoints) {
    const bool zeroIsBroken =
        itemClass == item_class::kObjectPlacer || itemClass == item_class::kDesign || itemClass == item_class::kClass23;
    return zeroIsBroken ? hitPoints < 1 : hitPoints <= 1;
}

// The leading break leaves an empty line above the note, given that the text before it already
// ended its own line.
void AppendNote(DescriptionText& text, const std::string& note) {
    text.AppendLineBreak();
    Color(text, kNoteColor);
    text.AppendText(note);
    text.AppendSpanEnd();
    text.AppendLineBreak();
}

void AppendPrices(DescriptionText& text, Item& item, std::uint32_t amount) {
    const Seller seller = FindSeller(item);
    if (seller.holder == nullptr) {
        return;
    }
    float price = item.GetStat(stat_id::kPrice, 0.0f, true);
    // The sale price is stored on the holder, not on the item. When set, the regular price is
    // printed first under the old-price label and the sale price takes its place; both go through
    // the same held-robot reduction.
    if (const std::int32_t sale = HolderVar(*seller.holder, vars::sale_cost_money); sale != 0) {
        AppendCostLine(text, price, "game_item_cost_old", seller, amount);
        price = static_cast<float>(sale);
    }
    AppendCostLine(text, price, "game_item_cost", seller, amount);
    // Jet prices appear only in shops, so an item in a held robot or another kind of location
    // stops here.
    if (!seller.location || LocationKindOf(*seller.holder) != location_kind::kShop) {
        return;
    }
    std::int32_t jet = Int(item.GetStat(stat_id::kJetPrice, 0.0f, true));
    // Returns before the sale variable is read, so a jet sale price shows only for items that have
    // a regular jet price.
    if (jet == 0) {
        return;
    }
    if (const std::int32_t sale = HolderVar(*seller.holder, vars::sale_cost_money1); sale != 0) {
        AppendJetCostLine(text, jet, "game_item_cost_jet_old", amount);
        jet = sale;
    }
    AppendJetCostLine(text, jet, "game_item_cost_jet", amount);
}

void AppendRobotCase(DescriptionText& text, const ItemPrototype& prototype) {
    const Robot* player = AsRobot(entity_services::GetPlayerHolder());
    const RobotPrototype* playerPrototype = player != nullptr ? player->GetRobotPrototype() : nullptr;
    // Without a player robot, or without its prototype, there is nothing to compare with and the
    // line takes the good colour.
    const bool fits = playerPrototype == nullptr || playerPrototype->robotCase == prototype.robotCase;
    const std::int32_t robotCase = prototype.robotCase;
    const char* caseKey =
        robotCase >= 0 && robotCase < static_cast<std::int32_t>(std::size(kCaseKeys)) ? kCaseKeys[robotCase] : "";
    // The c_str pointer is used within the same full expression, so a temporary string behind it
    // lives until the call has returned.
    AppendDescriptionLine(text, "game_item_robot_case", fits ? kGoodColor : kBadColor, true, " %s",
                          ClientGetText(caseKey).c_str());
}

void AppendNotes(DescriptionText& text, Item& item, std::int32_t itemClass) {
    // Any spread other than 1 brings the note, even one too small to give the minimum damage line
    // in AppendWeaponLines.
    if (itemClass == item_class::kWeapon && item.GetStat(stat_id::kSpread, 0.0f, true) != 1.0f) {
        AppendNote(text, ClientGetText("game_item_always_reload"));
    }
    if (item.GetServerVars().Get(vars::item_always_holiday_mode) != 0) {
        AppendNote(text, ClientGetText("game_item_always_holiday_mode"));
    }
    if (itemClass != item_class::kDesign) {
        return;
    }
    if (const std::int32_t level = item.GetVar(vars::item_prot_design_craft_level); level != 0) {
        // The text asks the source for variables by id: CraftLevel yields the level, any other id
        // 0. The lambda copies the level, so it does not depend on the local staying alive.
        static constexpr VarId kCraftLevel{"CraftLevel"};
        const VarSource source = [level](std::uint32_t id) { return id == kCraftLevel ? level : 0; };
        AppendNote(text, entity_services::GetTextWithVars("game_item_prot_design_craft_level", source));
    }
    if (item.GetVar(vars::item_prot_design_rand_weapon_min_damage) != 0) {
        AppendNote(text, ClientGetText("game_item_design_rand_weapon_min_damage"));
    }
}

} // namespace

// Appends to whatever the text already holds and does not clear it. An item without a prototype
// leaves the text untouched.
void Item::FillDescription(DescriptionText& text) {
    const ItemPrototype* prototype = GetItemPrototype();
    if (prototype == nullptr) {
        return;
    }
    const std::int32_t itemClass = prototype->itemClass;
    const std::uint32_t amount = amount_;
    text.AppendText(entity_services::GetPrototypeName(*prototype));
    text.AppendLineBreak();
    text.AppendLineBreak();
    AppendClassLines(text, *this, *prototype);
    if (prototype->heroLevel >= kMinShownHeroLevel) {
        AppendDescriptionLine(text, "game_item_hero_level", kBadColor, true, " %d", prototype->heroLevel);
    }
    // The stat is treated as the weight of the whole stack, unlike the price, which is per piece.
    // A weight of 60 for 3 pieces prints 20/60; the division is reached only for amounts of 2 or
    // more, so never with zero.
    const std::int32_t weight = Int(GetStat(stat_id::kWeight, 0.0f, true));
    if (weight != 0) {
        if (amount < 2) {
            AppendStatLine(text, *this, stat_id::kWeight, "game_item_weight", kNoteColor, kValueColor, " %d", weight);
        } else {
            AppendStatLine(text, *this, stat_id::kWeight, "game_item_weight", kNoteColor, kValueColor, " %d/%d",
                           weight / static_cast<std::int32_t>(amount), weight);
        }
    }
    // A broken item gets a status text in place of its hit points; the destroyed flag picks which
    // one.
    if (IsBroken(itemClass, hitPoints_)) {
        Color(text, kBadColor);
        text.AppendText(ClientGetText(HasFlag(entity_flag::kDestroyed) ? "game_item_destruct" : "game_item_broke"));
        text.AppendSpanEnd();
        text.AppendLineBreak();
    } else {
        AppendStatLine(text, *this, stat_id::kMaxHitPoints, "game_item_health", kGoodColor, kValueColor, " %d/%d",
                       hitPoints_, Int(GetStat(stat_id::kMaxHitPoints, 0.0f, true)));
    }
    // A weapon with a magazine of 0 shows no rounds, while ammunition shows them even when its
    // capacity is 0.
    const bool rounds =
        (itemClass == item_class::kWeapon && prototype->block.magazine != 0) || itemClass == item_class::kAmmunition;
    if (rounds) {
        const std::int32_t full =
            itemClass == item_class::kWeapon ? prototype->block.magazine : prototype->block.capacity;
        AppendDescriptionLine(text, BulletsKey(prototype->block.weaponKind), kBadColor, true, " %d/%d",
                              static_cast<int>(ammo_), full);
    }
    AppendPrices(text, *this, amount);
    if (itemClass != item_class::kCargo && itemClass != item_class::kDesign && itemClass != item_class::kClass23) {
        AppendRobotCase(text, *prototype);
    }
    text.AppendLineBreak();
    bool anyModifier = false;
    for (const ModifierLine& line : kModifierLines) {
        // The call must stay on the left of the ||. The other way round, short-circuiting would
        // skip all further lines once one had been written.
        anyModifier = AppendModifierLine(text, *this, line.stat, line.key) || anyModifier;
    }
    // Takes back the separating break written before the loop, so an empty modifier section leaves
    // no gap.
    if (!anyModifier) {
        text.TrimLastChars(kLineBreakChars);
    }
    AppendNotes(text, *this, itemClass);
    std::string description;
    if (entity_services::GetPrototypeDescription(*prototype, description)) {
        // Only a prototype without variables gets an empty line above its description.
        if (prototype->GetVars().Size() == 0) {
            text.AppendLineBreak();
        }
        text.AppendText(description);
        text.AppendLineBreak();
    }
    if (serverVars_.Get(vars::item_no_move_to_other_player) != 0) {
        text.AppendLineBreak();
        text.AppendText(ClientGetText("game_item_no_move_to_other_player"));
        text.AppendLineBreak();
    }
    // Whichever blocks were written, the text ends in a line break at this point, and this removes
    // it. A block added above must end with one too, or this would cut off two characters of its
    // text.
    text.TrimLastChars(kLineBreakChars);
}
