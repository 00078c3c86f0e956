/*
 * Loads item prototypes from a binary record and answers, for a single item, what its stats, price
 * and stack size are. A stat starts from the class block of the prototype, then passes through the
 * effects of the item's own and built-in modifiers, and the caller's addend is usually joined at
 * the end. The merged effects are a cache: changes to the modifiers only mark it stale, and the
 * next stat or text request rebuilds it. Updates from the network replace amount, ammunition and
 * modifiers in a fixed stream order.
 */
#include "classes/entities/item.h"

#include "classes/common/net_bit_stream.h"
#include "classes/common/world_steps.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/file_read.h"
#include "classes/entities/item_render_settings.h"
#include "classes/entities/var_id.h"

#include <algorithm>
#include <cmath>
#include <new>

// Index of this file:
//   class blocks of the prototype record
//   ItemPrototype
//   Item: parameters, stats and prices, effects and modifiers, network
//         update, stacking, repair cost

namespace {

constexpr std::int32_t kModifierIdBytes = 4;
constexpr std::int32_t kSlotKindEquipped = 2;
constexpr std::int32_t kNeverStackingTeleportMode = 2;

// Item update flag bits.
constexpr std::uint8_t kUpdateDestroyed = 0x01;
constexpr std::uint8_t kUpdateStackKey = 0x02;
constexpr std::uint8_t kUpdateModifiers = 0x04;
// The three amount flags are tested from the narrowest to the widest and only the first one set is
// used. With none set the stream carries no amount and the item counts as one unit.
constexpr std::uint8_t kUpdateAmount8 = 0x08;
constexpr std::uint8_t kUpdateAmount16 = 0x10;
constexpr std::uint8_t kUpdateAmount32 = 0x20;
constexpr std::uint8_t kUpdateNoMove = 0x40;

// ----- class blocks -----

// One field of a class block: its width and, for a named field, where it
// goes.
struct BlockField {
    enum Type : std::uint8_t { kInt, kByte, kFloat };
    Type type;
    // Both pointers stay null for a field without a name. Such a field is still read, so that the
    // ones after it start at the right place.
    std::int32_t ItemClassBlock::*intField = nullptr;
    float ItemClassBlock::*floatField = nullptr;
};

using B = ItemClassBlock;
constexpr BlockField I(std::int32_t B::*field) {
    return {BlockField::kInt, field, nullptr};
}
constexpr BlockField F(float B::*field) {
    return {BlockField::kFloat, nullptr, field};
}
constexpr BlockField kInt{BlockField::kInt};
constexpr BlockField kByte{BlockField::kByte};

// The row number is the item class, and the order within a row is the order in the record. Class
// 2, for example, is an integer capacity followed by one byte. Adding, dropping or reordering an
// entry shifts everything read after it, including the price-independent modifier list that
// follows the block.
const std::vector<BlockField>& BlockLayout(std::int32_t itemClass) {
    static const std::vector<BlockField> kLayouts[] = {
        {}, // 0
        {I(&B::impactMin),
         I(&B::impactMax),
         I(&B::energyMin),
         I(&B::energyMax),
         I(&B::shotCost),
         kByte,
         kByte,
         kByte,
         I(&B::rangeMin),
         I(&B::rangeMax),
         kByte,
         kByte,
         I(&B::weaponKind),
         kInt,
         kInt,
         I(&B::magazine),
         I(&B::trailCount),
         F(&B::trailSpread),
         I(&B::shotEffect),
         I(&B::hitEffect),
         I(&B::trailEffect),
         F(&B::damageArea),
         I(&B::fireTimeMs),
         kByte,
         kInt,
         kInt,
         kByte},                                                                                      // 1
        {I(&B::capacity), kByte},                                                                     // 2
        {I(&B::capacity), kByte},                                                                     // 3
        {I(&B::forcefield), kByte},                                                                   // 4
        {I(&B::repairHp)},                                                                            // 5
        {kByte},                                                                                      // 6
        {I(&B::miningAmount)},                                                                        // 7
        {kInt, I(&B::cargoAmount), kByte},                                                            // 8
        {F(&B::velocity), kByte},                                                                     // 9
        {I(&B::armour), kByte},                                                                       // 10
        {I(&B::repairHp), kInt, kInt},                                                                // 11
        {I(&B::energy)},                                                                              // 12
        {},                                                                                           // 13
        {},                                                                                           // 14
        {kInt},                                                                                       // 15
        {I(&B::energy), I(&B::timeMs), I(&B::teleportMode), kInt, kInt, kInt},                        // 16
        {I(&B::energy), kInt, kByte, kByte, kByte, kByte, kInt, kInt, kInt, kByte, kInt, kInt, kInt}, // 17
        {kByte, kByte, kByte, kByte, kByte},                                                          // 18
        {kInt},                                                                                       // 19
        {I(&B::designedPrototype), I(&B::designIndex), I(&B::engineeringLevel)},                      // 20
        {I(&B::weaponKind), I(&B::capacity), F(&B::impactBonus), F(&B::energyBonus)},                 // 21
        {kInt, kInt, kInt, kInt, kByte},                                                              // 22
        {},                                                                                           // 23
        {kInt, kInt, I(&B::energy)},                                                                  // 24
        {kInt, I(&B::energy)},                                                                        // 25
    };
    constexpr auto kCount = static_cast<std::int32_t>(std::size(kLayouts));
    // Class 0, negative classes and classes past the table get the empty layout, so no block is
    // read for them.
    return itemClass > 0 && itemClass < kCount ? kLayouts[itemClass] : kLayouts[0];
}

// Bytes are tested first because they have no named destination. Named values go straight to their
// member; the rest are appended to unnamed in record order, so an index into unnamed counts only
// the nameless fields of that class.
void ReadBlockField(FileReader& reader, const BlockField& field, ItemClassBlock& block) {
    if (field.type == BlockField::kByte) {
        std::uint8_t value = 0;
        ReadLe(reader, value);
        block.unnamed.push_back(value);
    } else if (field.type == BlockField::kFloat && field.floatField != nullptr) {
        ReadLe(reader, block.*field.floatField);
    } else if (field.intField != nullptr) {
        ReadLe(reader, block.*field.intField);
    } else {
        std::int32_t value = 0;
        ReadLe(reader, value);
        block.unnamed.push_back(value);
    }
}

// A float as an unsigned amount, saturating where the conversion is not
// defined.
std::uint32_t ToAmount(float value) {
    // The negated test also catches NaN, which compares false with everything. 4294967296 is the
    // first value too large for 32 bits. Negative values are not handled here; SetParam raises
    // them to 1 before calling.
    if (!(value < 4294967296.0f)) {
        return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

// numerator / denominator, with a zero denominator counting as a full ratio.
float RatioOrFull(float numerator, float denominator) {
    return denominator != 0.0f ? numerator / denominator : 1.0f;
}

} // namespace

// ----- ItemPrototype -----

void ItemPrototype::Load(FileReader& reader) {
    ActivePrototype::Load(reader);
    // The reads follow the record layout and cannot be reordered. The class must be known before
    // the block is reached, because it selects the layout.
    ReadLe(reader, itemClass);
    ReadLe(reader, category);
    ReadLe(reader, effectSize);
    ReadLe(reader, unitWeight);
    ReadLe(reader, reservedB);
    ReadLe(reader, craftPrototype);
    ReadLe(reader, craftWhenDestroyed);
    ReadLe(reader, price);
    ReadLe(reader, jetPrice);
    ReadLe(reader, robotCase);
    ReadLe(reader, heroLevel);
    // Both lists are emptied before they are filled, so loading the same prototype again does not
    // append to the old contents.
    block.unnamed.clear();
    for (const BlockField& field : BlockLayout(itemClass)) {
        ReadBlockField(reader, field, block);
    }
    builtInModifiers.clear();
    std::int32_t count = 0;
    ReadLe(reader, count);
    // The count comes from the record, so it is limited by the bytes left, at four per id, before
    // memory is reserved for it.
    count = CapCountByRemaining(reader, count, kModifierIdBytes);
    builtInModifiers.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t id = 0;
        ReadLe(reader, id);
        builtInModifiers.push_back(id);
    }
}

Entity* ItemPrototype::CreateEntity() {
    // The nothrow form gives null when memory runs out, so the caller has to test the result.
    return new (std::nothrow) Item();
}

void ItemPrototype::InitEntity(Entity& entity, std::intptr_t data) {
    ActivePrototype::InitEntity(entity, data);
    auto& item = static_cast<Item&>(entity);
    item.cooldown_ = static_cast<std::uint16_t>(MsToWorldSteps(block.fireTimeMs));
    // Weapons start with a full magazine and ammunition with its full capacity. Only these two
    // classes use ammo_: it is compared, consumed and read from the stream for them alone.
    if (itemClass == item_class::kWeapon) {
        item.ammo_ = static_cast<std::uint16_t>(block.magazine);
    } else if (itemClass == item_class::kAmmunition) {
        item.ammo_ = static_cast<std::uint16_t>(block.capacity);
    }
}

// ----- Item: parameters -----

Item::Item() = default;

ItemPrototype* Item::GetItemPrototype() const {
    return PrototypeAs<ItemPrototype>(*this, class_code::PrototypeCodeOf(class_code::kItem));
}

std::int32_t Item::GetItemClass() const {
    const ItemPrototype* prototype = GetItemPrototype();
    // Without a prototype the class is 0, which callers can compare with the item classes without
    // a null test of their own.
    return prototype != nullptr ? prototype->itemClass : 0;
}

bool Item::IsNotEquipped() const {
    return slot_.kind != kSlotKindEquipped;
}

float Item::GetParam(std::uint32_t id) const {
    // Reading is narrower than writing: SetParam passes every id but the amount to the base class,
    // while here the base is asked for hit points and nation only and other ids read as 0.
    if (id == param_id::kHitPoints || id == param_id::kNation) {
        return Active::GetParam(id);
    }
    if (id == param_id::kAmount) {
        return static_cast<float>(amount_);
    }
    return 0.0f;
}

void Item::SetParam(std::uint32_t id, float value, std::uint8_t notify) {
    if (id != param_id::kAmount) {
        Active::SetParam(id, value, notify);
        return;
    }
    // A stack always holds at least one unit.
    if (!(std::trunc(value) >= 1.0f)) {
        value = 1.0f;
    }
    // An unchanged amount leaves early and raises no change bit. The fraction is cut on storing,
    // so 2.7 is kept as 2.
    if (value == static_cast<float>(amount_)) {
        return;
    }
    amount_ = ToAmount(value);
    // With notify at 0 the value changes silently, which is how ReadUpdate stores an amount that
    // came from the stream.
    if (notify != 0) {
        changed_ |= param_id::kAmount;
    }
}

void Item::FlushChanges() {
    // The amount multiplies the item's weight, so the holder's totals are out of date once it
    // changes. The bit is tested before the base class flushes the changes, while it is still
    // certain to be there.
    if ((changed_ & param_id::kAmount) != 0) {
        MarkRobotStatsStale(slot_.GetHolder());
    }
    Active::FlushChanges();
}

void Item::CopyTo(Entity& target) const {
    Active::CopyTo(target);
    auto& copy = static_cast<Item&>(target);
    copy.ammo_ = ammo_;
    copy.amount_ = amount_;
    copy.modifiers_ = modifiers_;
    // The merged effects are not copied. The flag makes the copy build its own from the copied
    // modifiers when a stat is first asked for. The target must be an Item, as the cast does not
    // check.
    copy.effectsStale_ = true;
}

// ----- Item: stats and prices -----

bool Item::ClassStatField(std::int32_t stat, float& field) const {
    const ItemPrototype* prototype = GetItemPrototype();
    if (prototype == nullptr) {
        return false;
    }
    const std::int32_t c = prototype->itemClass;
    const ItemClassBlock& b = prototype->block;
    // Writes the field only when the item has the class that owns the stat. Asking a weapon for
    // stat 53, which belongs to armour, gives false, and GetClassStat then returns just the
    // addend.
    auto of = [&](std::int32_t itemClass, float value) {
        if (c != itemClass) {
            return false;
        }
        field = value;
        return true;
    };
    auto f = [](std::int32_t value) { return static_cast<float>(value); };
    using namespace item_class;
    switch (stat) {
    case 39:
        return of(kWeapon, f(b.impactMin));
    case 40:
        return of(kWeapon, f(b.impactMax));
    case 41:
        return of(kWeapon, f(b.energyMin));
    case 42:
        return of(kWeapon, f(b.energyMax));
    case 43:
        return of(kWeapon, 1.0f);
    case 44:
        return of(kWeapon, f(b.rangeMin));
    case 45:
        return of(kWeapon, f(b.rangeMax));
    case 46:
        return of(kRepairKit, f(b.repairHp));
    case 47:
        return of(kEnergyPack, f(b.energy));
    case 48:
        return of(kTeleporter, f(b.energy));
    case 49:
        return of(kTeleporter, f(b.timeMs));
    case 50:
        return of(kWeapon, f(b.shotCost));
    case 51:
        return of(kWeapon, f(b.fireTimeMs));
    case 52:
        return of(kObjectPlacer, f(b.energy));
    case 53:
        return of(kArmour, f(b.armour));
    case 54:
        return of(kShield, f(b.forcefield));
    case 55:
        return of(kCargoHold, f(b.cargoAmount));
    case 57:
        return of(kGenerator, f(b.capacity));
    case 58:
        return of(kAccumulator, f(b.capacity));
    case 59:
        return of(kRepairUnit, f(b.repairHp));
    case 60:
        return of(kMiningUnit, f(b.miningAmount));
    case 61:
        return of(kEngine, b.velocity);
    // These ids, up to 74, have no base value in the block. Returning true with 0 lets effects act
    // on them, but only for the class that owns them.
    case 62:
    case 63:
    case 64:
    case 65:
    case 66:
    case 67:
        return of(kWeapon, 0.0f);
    case 68:
        return of(kArmour, 0.0f);
    case 69:
        return of(kShield, 0.0f);
    case 70:
        return of(kCargoHold, 0.0f);
    case 71:
        return of(kEngine, 0.0f);
    case 72:
        return of(kGenerator, 0.0f);
    case 73:
        return of(kAccumulator, 0.0f);
    case 74:
        return of(kClass6, 0.0f);
    case 75:
        // Open to items of every class, though a prototype is still needed to get this far.
        field = 0.0f;
        return true;
    default:
        return false;
    }
}

float Item::GetClassStat(std::int32_t stat, float add, bool withEffects) {
    if (stat == stat_id::kWeight) {
        const ItemPrototype* prototype = GetItemPrototype();
        float unit = prototype != nullptr ? static_cast<float>(prototype->unitWeight) : 0.0f;
        if (withEffects) {
            unit = ApplyEffects(unit, stat);
        }
        // The unit weight is cut to a whole number before it is multiplied. If effects bring it to
        // 2.6, ten units weigh 20 plus the addend, not 26.
        return std::trunc(unit) * static_cast<float>(amount_) + add;
    }
    float field = 0.0f;
    if (!ClassStatField(stat, field)) {
        return add;
    }
    if (withEffects) {
        field = ApplyEffects(field, stat);
    }
    // The ids past the named fields only ever carry effects.
    if (stat >= 62) {
        // The addend is dropped for these ids, so callers that want to sum them have to add the
        // result themselves.
        return field;
    }
    float value = field + add;
    if (stat == stat_id::kImpactMin || stat == stat_id::kEnergyMin || stat == stat_id::kRangeMin) {
        // A minimum may not pass its maximum, whose id is the next one, as with 39 and 40. A
        // minimum of 10 with an addend of 8 would be 18, but a maximum of 15 holds it at 15. The
        // maximum is taken with effects and without the addend, even when the minimum was asked
        // for without effects. The call does not nest further, as a maximum is not capped in turn.
        value = std::min(value, GetStat(stat + 1, 0.0f, true));
    }
    return value;
}

// The price is for one unit, so the amount plays no part. A design is scaled by its condition and
// ammunition by how full it is: a price of 200 with 20 of 50 rounds left gives 80. The result is
// never below 0, even with a large negative addend.
float Item::GetPrice(float add) {
    const ItemPrototype* prototype = GetItemPrototype();
    if (prototype == nullptr) {
        return std::max(add, 0.0f);
    }
    float price = static_cast<float>(prototype->price);
    if (prototype->itemClass == item_class::kDesign) {
        price *= RatioOrFull(static_cast<float>(hitPoints_), GetStat(stat_id::kMaxHitPoints, 0.0f, false));
    } else if (prototype->itemClass == item_class::kAmmunition) {
        price *= RatioOrFull(static_cast<float>(ammo_), static_cast<float>(prototype->block.capacity));
    }
    return std::max(price + add, 0.0f);
}

// Sorts the stat ids into groups with different rules. Prices and maximum hit points take no
// effects, whatever withEffects says, and class stats go through GetClassStat. An id outside all
// groups gives the addend back unchanged, so a caller can run a total through many items.
float Item::GetStat(std::int32_t stat, float add, bool withEffects) {
    if (stat == stat_id::kPrice) {
        return GetPrice(add);
    }
    if (stat == stat_id::kJetPrice) {
        const ItemPrototype* prototype = GetItemPrototype();
        const float jet = prototype != nullptr ? static_cast<float>(prototype->jetPrice) : 0.0f;
        return std::max(jet + add, 0.0f);
    }
    if (stat == stat_id::kMaxHitPoints) {
        return Active::GetStat(stat, add, false);
    }
    if (stat >= stat_id::kImpactMin && stat <= stat_id::kLastClassStat) {
        return GetClassStat(stat, add, withEffects);
    }
    const bool skillLike = (stat >= stat_id::kFirstSkill && stat <= stat_id::kLastSkill) || (stat >= 76 && stat <= 80);
    if (skillLike && withEffects) {
        // An item has no skill value of its own. The addend is the value the effects work on, so
        // the result already contains it and must not be added to it again.
        return ApplyEffects(add, stat);
    }
    return add;
}

// ----- Item: effects and modifiers -----

void Item::RebuildEffects() {
    // Everything is built anew from the modifiers, so nothing from an earlier state survives.
    // Entries with id 0 and ids without a prototype add no effects.
    effectsStale_ = false;
    rawEffects_.clear();
    effects_.clear();
    for (const ItemModifier& entry : modifiers_) {
        if (entry.id == 0) {
            continue;
        }
        if (const ModifierPrototype* modifier = FindModifierPrototype(entry.id)) {
            modifier->AppendEffects(rawEffects_, entry.level);
        }
    }
    const ItemPrototype* prototype = GetItemPrototype();
    if (prototype != nullptr) {
        for (std::int32_t id : prototype->builtInModifiers) {
            if (const ModifierPrototype* modifier = FindModifierPrototype(id)) {
                // Built-in modifiers have no stored level and count as level 1. They come after
                // the item's own, and that order carries over to how effects are applied.
                modifier->AppendEffects(rawEffects_, 1);
            }
        }
    }
    uniqueCount_ = CountUniqueModifiers(prototype);

    for (const EffectRecord& record : rawEffects_) {
        // Only neighbours with the same stat and kind are merged. Values 3 and 2 side by side
        // become 5, but an equal pair with another record between them stays apart. This keeps the
        // list order, which matters because ApplyEffects feeds each result into the next record.
        if (!effects_.empty() && effects_.back().stat == record.stat && effects_.back().kind == record.kind) {
            effects_.back().value += record.value;
        } else {
            effects_.push_back(record);
        }
    }
}

std::int32_t Item::CountUniqueModifiers(const ItemPrototype* prototype) const {
    // True when the id is among the item's own modifiers or the built-in ones. An id found in both
    // still counts once, and its level has no influence.
    auto present = [&](std::int32_t id) {
        const bool added = std::any_of(modifiers_.begin(), modifiers_.end(),
                                       [&](const ItemModifier& entry) { return entry.id != 0 && entry.id == id; });
        return added || (prototype != nullptr &&
                         std::find(prototype->builtInModifiers.begin(), prototype->builtInModifiers.end(), id) !=
                             prototype->builtInModifiers.end());
    };
    const ItemRenderSettings& settings = GetItemRenderSettings();
    std::int32_t count = 0;
    for (std::int32_t unique : settings.uniqueModifierIds) {
        if (present(unique)) {
            ++count;
        }
    }
    return std::min(count, settings.highestUniqueLevel);
}

// An item holds a few merged records: a scan in list order applies a stat's
// records as a table by stat would, without a table to rebuild.
float Item::ApplyEffects(float value, std::int32_t stat) {
    // Rebuilding waits until a value is needed, so several modifier changes in a row cost one
    // rebuild. Any new reader of effects_ needs the same test first.
    if (effectsStale_) {
        RebuildEffects();
    }
    for (const EffectRecord& record : effects_) {
        if (record.stat == stat) {
            value = ApplyEffectRecord(record, value);
        }
    }
    return value;
}

void Item::GetEffectText(std::int32_t stat, std::string& text) {
    if (effectsStale_) {
        RebuildEffects();
    }
    for (const EffectRecord& record : effects_) {
        if (record.stat == stat) {
            // Appends to what the caller already has in text and puts no separator between several
            // records of one stat.
            text += FormatEffectValue(record);
        }
    }
}

void Item::TellHolderRobot() {
    MarkRobotStatsStale(slot_.GetHolder());
}

void Item::NotifyModifier(std::int32_t event, std::int32_t modifierId, std::int32_t level) {
    TellHolderRobot();
    // The cache is marked stale before the event goes out, so a listener that asks for a stat sees
    // the new modifiers. The pair is a local variable, so a listener has to read it during the
    // call and may not keep the pointer.
    effectsStale_ = true;
    const ItemModifier pair{static_cast<std::uint16_t>(modifierId), static_cast<std::uint8_t>(level)};
    Notify(event, ToNotifyWord(&pair), id_);
}

bool Item::AddModifier(std::int32_t modifierId, std::int32_t level) {
    // A negative level means the highest one, just like a level that is too large. Zero is
    // accepted as it is.
    if (level < 0 || level > kMaxModifierLevel) {
        level = kMaxModifierLevel;
    }
    if (FindModifierPrototype(modifierId) == nullptr) {
        return false;
    }
    const auto id = static_cast<std::uint16_t>(modifierId);
    auto entry = std::find_if(modifiers_.begin(), modifiers_.end(), [id](const ItemModifier& m) { return m.id == id; });
    if (entry != modifiers_.end()) {
        // Adding a modifier the item already has raises the level of the existing entry up to the
        // limit. The sum is made as an int, so it cannot wrap before it is capped. The event that
        // follows reports the level asked for, not the new total.
        entry->level = static_cast<std::uint8_t>(std::min(entry->level + level, kMaxModifierLevel));
    } else {
        modifiers_.push_back({id, static_cast<std::uint8_t>(level)});
    }
    NotifyModifier(kEventModifierAdded, modifierId, level);
    return true;
}

// The count is in levels, not entries. Taking 2 from level 5 leaves 3 and gives true. Taking 5
// from level 2 erases the entry, looks for another with the same id and gives false if there is
// none, so false does not mean that nothing changed. A count of 0 or less does nothing and gives
// true.
bool Item::RemoveModifier(std::int32_t modifierId, std::int32_t count) {
    const auto id = static_cast<std::uint16_t>(modifierId);
    while (count > 0) {
        auto entry =
            std::find_if(modifiers_.begin(), modifiers_.end(), [id](const ItemModifier& m) { return m.id == id; });
        if (entry == modifiers_.end()) {
            return false;
        }
        // Saved before the count is lowered. The event reports what was still to be removed at the
        // start of the pass, which can be more than the entry held.
        const std::int32_t round = count;
        if (count < entry->level) {
            entry->level = static_cast<std::uint8_t>(std::min(entry->level - count, kMaxModifierLevel));
            count = 0;
        } else {
            count -= entry->level;
            modifiers_.erase(entry);
        }
        NotifyModifier(kEventModifierRemoved, modifierId, round);
    }
    return true;
}

void Item::SetModifiers(const std::vector<ItemModifier>& modifiers) {
    // Set here as well as by AddModifier, because an empty list adds nothing and the old effects
    // must still go. The argument may not be the item's own list, which is emptied before the
    // argument is read.
    effectsStale_ = true;
    modifiers_.clear();
    for (const ItemModifier& entry : modifiers) {
        if (entry.id != 0) {
            AddModifier(entry.id, entry.level);
        }
    }
}

bool Item::IsAlwaysReload() {
    return GetItemClass() == item_class::kWeapon && GetStat(stat_id::kSpread, 0.0f, true) != 1.0f;
}

void Item::ConsumeAmmo() {
    const std::int32_t itemClass = GetItemClass();
    // The test for ammunition left keeps the unsigned counter from wrapping from 0 to 65535.
    if ((itemClass == item_class::kWeapon || itemClass == item_class::kAmmunition) && ammo_ > 0) {
        --ammo_;
    }
}

// ----- Item: network update -----

void Item::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    // The base class part comes first in the stream, then flags, stack key, amount, ammunition and
    // modifiers. A read that fails ends the update, and the fields already taken keep their new
    // values.
    Active::ReadUpdate(stream, mask);
    std::uint8_t flags = 0;
    // The base method returns nothing, so its failure is only visible in the stream itself.
    if (stream.IsFailed() || !stream.ReadByte(flags)) {
        return;
    }
    if (flags & kUpdateDestroyed) {
        AddFlags(entity_flag::kDestroyed);
    }
    if ((flags & kUpdateStackKey) && !stream.ReadInt32(stackKey_)) {
        return;
    }
    if (flags & kUpdateNoMove) {
        SetServerVar(vars::item_no_move_to_other_player, 1, true);
    }
    std::uint32_t amount = 1;
    if (flags & kUpdateAmount8) {
        std::uint8_t value = 0;
        if (!stream.ReadByte(value)) {
            return;
        }
        amount = value;
    } else if (flags & kUpdateAmount16) {
        std::uint16_t value = 0;
        if (!stream.ReadUInt16(value)) {
            return;
        }
        amount = value;
    } else if ((flags & kUpdateAmount32) && !stream.ReadUInt32(amount)) {
        return;
    }
    // The 32-bit form is signed; a value below 1 ends as 1 either way.
    const bool wide = (flags & (kUpdateAmount8 | kUpdateAmount16)) == 0;
    // All bits set in the 32-bit form read as -1 here, and SetParam turns that into 1; read as
    // unsigned it would be a stack of over four billion.
    const float value = wide ? static_cast<float>(static_cast<std::int32_t>(amount)) : static_cast<float>(amount);
    SetParam(param_id::kAmount, value, 0);
    const std::int32_t itemClass = GetItemClass();
    // No flag announces the ammunition: its presence follows from the item class. The prototype
    // must therefore be in place before the update is read, or the modifiers after it are read
    // from the wrong position.
    if ((itemClass == item_class::kWeapon || itemClass == item_class::kAmmunition) && !stream.ReadUInt16(ammo_)) {
        return;
    }
    if (flags & kUpdateModifiers) {
        ReadModifierList(stream);
    }
}

void Item::ReadModifierList(NetBitStream& stream) {
    std::uint8_t count = 0;
    if (!stream.ReadByte(count)) {
        return;
    }
    // The entries are gathered in a local list, so a stream that ends halfway leaves the old
    // modifiers untouched. Unlike SetModifiers, this path sends no events and neither merges
    // repeated ids nor limits levels.
    std::vector<ItemModifier> list;
    list.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i) {
        ItemModifier entry;
        if (!stream.ReadUInt16(entry.id) || !stream.ReadByte(entry.level)) {
            return;
        }
        list.push_back(entry);
    }
    modifiers_ = std::move(list);
    effectsStale_ = true;
}

// ----- Item: stacking and repair -----

bool Item::IsSameAs(const Item& other) const {
    if (prototype_ != other.prototype_ || hitPoints_ != other.hitPoints_ ||
        modifiers_.size() != other.modifiers_.size() || stackKey_ != other.stackKey_) {
        return false;
    }
    const ItemPrototype* prototype = GetItemPrototype();
    const std::int32_t itemClass = prototype != nullptr ? prototype->itemClass : 0;
    if ((itemClass == item_class::kWeapon || itemClass == item_class::kAmmunition) && ammo_ != other.ammo_) {
        return false;
    }
    // Class 0 stands for a missing prototype, so the block is only looked at when there is one.
    if ((itemClass == item_class::kTeleporter && prototype->block.teleportMode == kNeverStackingTeleportMode) ||
        itemClass == item_class::kClass23) {
        return false;
    }
    // The comparison goes by position, so the same modifiers in another order make two items
    // different.
    return modifiers_ == other.modifiers_;
}

Item* AsItem(Entity* entity) {
    if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kItem)) {
        return nullptr;
    }
    return static_cast<Item*>(entity);
}

float SumRepairCost(const std::vector<std::uint32_t>& ids) {
    float sum = 0.0f;
    for (std::uint32_t id : ids) {
        Item* item = AsItem(entity_services::GetEntityById(id));
        if (item == nullptr || item->IsDeleted() || item->HasFlag(entity_flag::kDestroyed)) {
            continue;
        }
        const std::int32_t itemClass = item->GetItemClass();
        if (itemClass == item_class::kDesign || itemClass == item_class::kClass18) {
            continue;
        }
        // Capped at 1 so that hit points above the maximum cannot produce a negative cost. An item
        // whose maximum is 0 counts as whole and costs nothing.
        const float condition = std::min(1.0f, RatioOrFull(static_cast<float>(item->GetHitPoints()),
                                                           item->GetStat(stat_id::kMaxHitPoints, 0.0f, false)));
        // The factors come to half the price for each unit, times the missing share of hit points.
        // One item priced 1000 with 30 of 120 hit points has a condition of 0.25 and costs 375.
        sum += item->GetStat(stat_id::kPrice, 0.0f, false) * 0.25f * static_cast<float>(item->GetAmount()) * 2.0f *
               (1.0f - condition);
    }
    return sum;
}
