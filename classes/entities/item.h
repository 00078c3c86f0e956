#pragma once

#include "classes/entities/active.h"
#include "classes/entities/modifier.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DescriptionText;

// Item classes that the item code tells apart.
namespace item_class {
inline constexpr std::int32_t kWeapon = 1;
inline constexpr std::int32_t kAccumulator = 2;
inline constexpr std::int32_t kGenerator = 3;
inline constexpr std::int32_t kShield = 4;
inline constexpr std::int32_t kRepairUnit = 5;
inline constexpr std::int32_t kClass6 = 6;
inline constexpr std::int32_t kMiningUnit = 7;
inline constexpr std::int32_t kCargoHold = 8;
inline constexpr std::int32_t kEngine = 9;
inline constexpr std::int32_t kArmour = 10;
inline constexpr std::int32_t kRepairKit = 11;
inline constexpr std::int32_t kEnergyPack = 12;
inline constexpr std::int32_t kCargo = 13;
inline constexpr std::int32_t kTeleporter = 16;
inline constexpr std::int32_t kObjectPlacer = 17;
inline constexpr std::int32_t kClass18 = 18;
inline constexpr std::int32_t kDesign = 20;
inline constexpr std::int32_t kAmmunition = 21;
inline constexpr std::int32_t kClass23 = 23;
inline constexpr std::int32_t kEnergyUpgrade = 24;
inline constexpr std::int32_t kInvisibility = 25;
inline constexpr std::int32_t kLast = 25;
} // namespace item_class

// Stat ids (the keys of effect records) that items and robots share.
namespace stat_id {
inline constexpr std::int32_t kPrice = 0;
inline constexpr std::int32_t kJetPrice = 1;
inline constexpr std::int32_t kSpeed = 2;
inline constexpr std::int32_t kFirstSkill = 3;
inline constexpr std::int32_t kTrade = 5;
inline constexpr std::int32_t kLastSkill = 17;
inline constexpr std::int32_t kMaxHitPoints = 34;
inline constexpr std::int32_t kImpactMin = 39;
inline constexpr std::int32_t kImpactMax = 40;
inline constexpr std::int32_t kEnergyMin = 41;
inline constexpr std::int32_t kEnergyMax = 42;
inline constexpr std::int32_t kSpread = 43;
inline constexpr std::int32_t kRangeMin = 44;
inline constexpr std::int32_t kRangeMax = 45;
inline constexpr std::int32_t kShotCost = 50;
inline constexpr std::int32_t kFireTime = 51;
inline constexpr std::int32_t kArmour = 53;
inline constexpr std::int32_t kForcefield = 54;
inline constexpr std::int32_t kCargo = 55;
inline constexpr std::int32_t kWeight = 56;
inline constexpr std::int32_t kGeneratorCapacity = 57;
inline constexpr std::int32_t kAccumulatorCapacity = 58;
inline constexpr std::int32_t kMining = 60;
inline constexpr std::int32_t kLastClassStat = 75;
} // namespace stat_id

// Upgrade types 0..18 have a limit of their own per item prototype.
inline constexpr std::size_t kItemUpgradeLimitCount = 19;

// Item parameters.
namespace param_id {
inline constexpr std::uint32_t kAmount = 0x800000;
} // namespace param_id

// Observer events of an item's modifier list: the object word points at an
// ItemModifier, the extra word is the item's id.
inline constexpr std::int32_t kEventModifierAdded = 8;
inline constexpr std::int32_t kEventModifierRemoved = 9;

// The class block of an item prototype: the named fields of every class (a
// class fills only its own) and the unnamed ones in file order.
struct ItemClassBlock {
    std::int32_t impactMin = 0;
    std::int32_t impactMax = 0;
    std::int32_t energyMin = 0;
    std::int32_t energyMax = 0;
    std::int32_t shotCost = 0;
    std::int32_t rangeMin = 0;
    std::int32_t rangeMax = 0;
    std::int32_t weaponKind = 0;
    std::int32_t magazine = 0;
    std::int32_t trailCount = 0;
    float trailSpread = 0.0f;
    std::int32_t shotEffect = 0;
    std::int32_t hitEffect = 0;
    std::int32_t trailEffect = 0;
    float damageArea = 0.0f;
    std::int32_t fireTimeMs = 0;
    std::int32_t capacity = 0;
    std::int32_t forcefield = 0;
    std::int32_t repairHp = 0;
    std::int32_t miningAmount = 0;
    std::int32_t cargoAmount = 0;
    float velocity = 0.0f;
    std::int32_t armour = 0;
    std::int32_t energy = 0;
    std::int32_t timeMs = 0;
    std::int32_t teleportMode = 0;
    std::int32_t designedPrototype = 0;
    // The design's entry in the render settings' design colours.
    std::int32_t designIndex = 0;
    std::int32_t engineeringLevel = 0;
    float impactBonus = 0.0f;
    float energyBonus = 0.0f;
    // Fields no item code reads, bytes widened, floats as their bits.
    std::vector<std::int32_t> unnamed;
};

class ItemPrototype : public ActivePrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kItem); }
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;
    // Also starts the weapon's cooldown and fills its magazine.
    void InitEntity(Entity& entity, std::intptr_t data) override;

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
    ItemClassBlock block;
    std::vector<std::int32_t> builtInModifiers;
    // The highest level each upgrade type 0..18 reaches on items of this
    // prototype; 0: the type is not upgradable. The table's record carries
    // no such field, so they stay 0 unless set in memory.
    std::array<std::uint8_t, kItemUpgradeLimitCount> upgradeLimits{};
};

// One entry of an item's modifier list.
struct ItemModifier {
    std::uint16_t id = 0;
    std::uint8_t level = 0;
    bool operator==(const ItemModifier&) const = default;
};

// What robots and heroes carry: an Active of one of 25 classes with an
// amount, rounds, a weapon cooldown and modifiers whose effects change its
// own stats and those of the robot carrying it.
class Item : public Active {
public:
    Item();

    std::uint32_t GetType() const override { return class_code::kItem; }
    bool IsNotEquipped() const override;
    float GetStat(std::int32_t stat, float add, bool withEffects) override;
    float GetParam(std::uint32_t id) const override;
    void SetParam(std::uint32_t id, float value, std::uint8_t notify) override;
    void FlushChanges() override;
    void ReadUpdate(NetBitStream& stream, std::uint8_t mask) override;
    void CopyTo(Entity& target) const override;

    bool AddModifier(std::int32_t modifierId, std::int32_t level);
    // False when some of `count` levels found no entry to come from.
    bool RemoveModifier(std::int32_t modifierId, std::int32_t count);
    void SetModifiers(const std::vector<ItemModifier>& modifiers);

    void RebuildEffects();
    float ApplyEffects(float value, std::int32_t stat);
    // Appends the text of every effect record of the stat.
    void GetEffectText(std::int32_t stat, std::string& text);
    bool IsAlwaysReload();
    bool IsSameAs(const Item& other) const;
    // One round less for weapons and ammunition that have any.
    void ConsumeAmmo();
    void FillDescription(DescriptionText& text);

    ItemPrototype* GetItemPrototype() const;
    // 0 without an item prototype.
    std::int32_t GetItemClass() const;
    std::uint16_t GetCooldown() const { return cooldown_; }
    void SetCooldown(std::uint16_t steps) { cooldown_ = steps; }
    std::uint16_t GetAmmo() const { return ammo_; }
    void SetAmmo(std::uint16_t ammo) { ammo_ = ammo; }
    std::uint32_t GetAmount() const { return amount_; }
    std::int32_t GetStackKey() const { return stackKey_; }
    const std::vector<ItemModifier>& GetModifiers() const { return modifiers_; }
    const std::vector<EffectRecord>& GetRawEffects() const { return rawEffects_; }
    const std::vector<EffectRecord>& GetEffects() const { return effects_; }
    bool AreEffectsStale() const { return effectsStale_; }
    std::int32_t GetUniqueCount() const { return uniqueCount_; }

private:
    friend class ItemPrototype;

    // The item's field behind a class stat, when the item is of its class.
    bool ClassStatField(std::int32_t stat, float& field) const;
    float GetClassStat(std::int32_t stat, float add, bool withEffects);
    float GetPrice(float add);
    void TellHolderRobot();
    void NotifyModifier(std::int32_t event, std::int32_t modifierId, std::int32_t level);
    void ReadModifierList(NetBitStream& stream);
    // The item's modifiers, added or built in, that the settings name as unique.
    std::int32_t CountUniqueModifiers(const ItemPrototype* prototype) const;

    std::uint16_t cooldown_ = 0;
    std::uint16_t ammo_ = 0;
    std::uint32_t amount_ = 1;
    std::vector<ItemModifier> modifiers_;
    std::vector<EffectRecord> rawEffects_;
    std::vector<EffectRecord> effects_;
    bool effectsStale_ = true;
    std::int32_t uniqueCount_ = 0;
    std::int32_t stackKey_ = 0;
};

// The entity of an id when it is an item, else null.
Item* AsItem(Entity* entity);
// The repair menu's price of the listed items.
float SumRepairCost(const std::vector<std::uint32_t>& ids);
// Marks the robot's derived stats stale; nothing for anything else.
void MarkRobotStatsStale(Entity* entity);
