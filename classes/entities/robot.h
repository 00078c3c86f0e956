#pragma once

#include "classes/entities/modifier.h"
#include "classes/entities/person.h"
#include "classes/entities/robot_label.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class DescriptionText;
class Item;

// Robot parameters beyond the Active's.
namespace param_id {
inline constexpr std::uint32_t kRobotValue8 = 8;
inline constexpr std::uint32_t kRobotSpeedFactor = 16;
inline constexpr std::uint32_t kRobotGrade = 512;
inline constexpr std::uint32_t kRobotPilotLevel = 0x2000000;
inline constexpr std::uint32_t kRobotClan = 0x10000000;
} // namespace param_id

inline constexpr std::int32_t kRobotSlotCount = 43;
// Slots 0..41 change the robot's stats; the last one only shows its texts.
inline constexpr std::int32_t kRobotEffectSlotCount = 42;
inline constexpr std::int32_t kMaxDamageTexts = 10;
// The font set of the damage texts.
inline constexpr const char* kDamageFontSet = "small";

// Robot cases (the item's `robotCase` as well; 4 fits every robot).
inline constexpr std::int32_t kRobotCaseScout = 1;

// Head states.
enum RobotHeadState : std::int32_t {
    kHeadNone = 0,
    kHeadTeleportation = 1,
    kHeadExtraction = 2,
    kHeadRestore = 3,
};

// Slot kinds of a robot's two lists.
inline constexpr std::int32_t kSlotKindInstalled = 1;
inline constexpr std::int32_t kSlotKindOverride = 2;

class RobotPrototype : public PersonPrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kRobot); }
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;
    // The person's start, then the speed factor from the prototype's speed.
    void InitEntity(Entity& entity, std::intptr_t data) override;
    std::int32_t GetInvisibleShader() const override { return invisibleShader; }
    // The hit points a robot repairs itself by and the seconds between two
    // repairs (the robot windows' repair rate); 0 when it repairs nothing.
    // This record carries neither.
    std::int32_t GetRepairAmount() const { return 0; }
    std::int32_t GetRepairPeriod() const { return 0; }

    // The index of the equipment-list prototype and the byte that goes with
    // it: this record carries neither.
    std::int32_t GetEquipmentListIndex() const { return 0; }
    bool HasEquipmentListByte() const { return false; }
    // The group prototype whose entries are the restore price; 0 when the
    // robot cannot be restored.
    std::int32_t GetRestoreGroup() const { return restoreGroup; }

    std::int32_t armourBase = 0;
    std::int32_t shieldBase = 0;
    std::int32_t capacityBase = 0;
    std::int32_t capacity2Base = 0;
    std::uint8_t byteA = 0;
    std::int32_t price = -1;
    std::int32_t jetPrice = -1;
    std::int32_t robotCase = 0;
    std::int32_t wordA = 0;
    std::int32_t invisibleShader = 0;
    std::int32_t wordB = 0;
    std::uint8_t byteB = 0;
    std::int32_t labelSize = 0;
    std::int32_t wordD = 0;
    std::uint8_t byteC = 0;
    std::int32_t restoreWithoutDeath = 0;
    std::int32_t wordE = 0;
    std::int32_t wordF = 0;
    std::array<std::uint8_t, 4> bytesDToG{};
    // The record's last word before the muzzle offsets: the restore group.
    std::int32_t restoreGroup = 0;
    engine::Vec3 muzzleOffset1;
    engine::Vec3 muzzleOffset2;
    std::uint8_t byteH = 0;
};

// A floating damage or repair number over the robot.
struct DamageText {
    std::string text;
    std::uint32_t colorRgba = 0; // red in the lowest byte
    std::int32_t fontSize = 0;
    std::int32_t height = 0;
    std::int32_t offset = 0; // units above the label's top, growing as it rises
};

// A derived stat: without and with the items' effects.
struct RobotStat {
    float base = 0.0f;
    float full = 0.0f;
};

// The walking machine: a person with 43 item slots, stats derived from its
// prototype, pilot and items, weapon cool-downs, damage texts and markers,
// and a timed head state.
class Robot : public Person {
public:
    static constexpr std::int32_t kDefaultValue864 = 3;

    Robot();
    ~Robot() override;

    std::uint32_t GetType() const override { return class_code::kRobot; }
    bool TestHolderChain() const override;
    void LeaveWorld() override;
    void Die() override;
    void EnterWorld() override;
    void Refresh() override;
    float GetStat(std::int32_t stat, float value, bool full) override;
    float GetParamEx(std::uint32_t id) const override;
    float GetParam(std::uint32_t id) const override;
    void SetParamEx(std::uint32_t id, float value, std::uint8_t notify) override;
    void SetParam(std::uint32_t id, float value, std::uint8_t notify) override;
    void ReadUpdate(NetBitStream& stream, std::uint8_t mask) override;
    void CopyTo(Entity& target) const override;
    // Rebuilds a stale label, then submits what was built in its render
    // groups.
    void UpdateLabel() override;
    // Rebuilds the label; a non-zero `placement` keeps its parts from
    // overlapping the labels placed before it in the frame.
    void DrawLabel(std::intptr_t placement) override;
    void InitLabelState();
    void ReleaseLabelState();
    // Whether a label part was placed within the last two seconds; else its
    // time is forgotten.
    bool LabelHoverRecent(std::size_t element);
    const RobotLabelState* GetLabelState() const { return label_.get(); }
    bool Tick() override;
    void PreloadTick() const override;
    void PreloadTickParts() const override;
    void DetachFromSlot(Active& item) override;
    void AttachToSlot(SlotRecord record, Active& item) override;
    std::vector<std::uint32_t>* GetChildList(std::int32_t kind, std::int32_t sub) override;
    // The robot's own lists by kind, as GetChildList answers them.
    virtual std::vector<std::uint32_t>* GetRobotList(std::int32_t kind) { return GetChildList(kind, 0); }
    std::int32_t SumChildStat(bool withEffects) override;
    void MarkStatsStale() override { statsStale_ = true; }
    void TextColorChanged(std::uint32_t oldValue) override;
    void OutlineColorChanged(std::uint32_t oldValue) override;
    // The name label's two colours (0: none); the label is made anew when
    // one switches between none and a colour.
    virtual void SetNameColor1(std::uint32_t value);
    virtual void SetNameColor2(std::uint32_t value);

    RobotPrototype* GetRobotPrototype() const;
    // The installed item of a slot, else the override one; 0 when empty.
    std::uint32_t GetSlotItem(std::int32_t index) const;
    bool IsSlotEnabled(std::int32_t index) const;
    // The hero inside, cached until the slots change.
    Entity* GetPilot() const;
    // Mode 0: asks the server to put the item into the first free slot of
    // its category (nothing when none is free); mode 1: lets it choose.
    static constexpr std::int32_t kInstallIntoFreeSlot = 0;
    static constexpr std::int32_t kInstallWhereServerChooses = 1;
    void InstallItem(Item& item, std::int32_t mode, std::int32_t value);
    // Puts an item into an empty override slot; refused for a taken slot
    // or a stack of more than one.
    bool PutIntoOverride(Active& item, std::int32_t index);
    void SetHeadState(std::int32_t state, std::int32_t ms);
    void ShowDamageText(std::int32_t amount, bool allowWord);
    // The maximum health the label and the damage markers measure against:
    // the server's "robot_max_health", or stat 34 with its effects when
    // that is 0, and for the player's own robot also while the game-entry
    // settings' full parameters are off.
    float ShownMaxHealth();
    void UpdateDamageMarkers();
    void RemoveDamageMarkers();
    void AppendEffectTexts(std::string& text, std::int32_t stat);
    float ApplyEffects(std::int32_t stat, float value);
    bool CanCoolSlowly(Item& item) const;
    // A weapon installed in a slot that may fire: never for a robot of the
    // neutral nations, nor for a weapon whose spread is 1.
    bool IsWeaponArmed(Item& item) const;
    bool IsHiddenFromPlayer() const;
    // Inside an enabled zone of the world, or on a cell marked as one.
    bool IsInZone();
    bool IsAlwaysRestoreNoDeath() const override;
    // 2 when either colour is unknown, else 0 for equal and 1 for different.
    std::int32_t CompareColorWithPlayer() const;
    void RecomputeStats();

    std::int32_t GetHeadState() const { return headState_; }
    std::int32_t GetHeadStepsLeft() const { return headStepsLeft_; }
    std::int32_t GetHeadStepsTotal() const { return headStepsTotal_; }
    const std::vector<std::uint32_t>& GetSlots() const { return slots_; }
    const std::vector<std::uint32_t>& GetOverrides() const { return overrides_; }
    const std::deque<DamageText>& GetDamageTexts() const { return damageTexts_; }
    bool AreStatsStale() const { return statsStale_; }
    bool IsLabelStale() const { return labelStale_; }
    void SetLabelStale(bool stale) { labelStale_ = stale; }
    bool OccupiesCell() const { return occupiesCell_; }
    bool GetHideFlag() const { return hideFlag_; }
    // The party mark: the server's party notices set it on the robots of
    // the player's party, and the robot's own updates carry it too.
    void SetHideFlag(bool on) { hideFlag_ = on; }
    bool IsOwnGroupFlag() const { return ownGroup_; }
    bool IsPlayerFlag() const { return isPlayer_; }
    std::int32_t GetValue864() const { return value864_; }
    const std::string& GetTitle() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

protected:
    bool RestoresWithoutDeath() const override;
    // A change notified once shows as a damage text.
    void OnHitPointsChanging(std::int32_t change, bool toZero, std::uint8_t notify) override;
    // Low pilotable robots and those of big labels sink ten times slower.
    float GetSinkDivisor() const override;
    bool IsOwnGroup() const override { return ownGroup_; }
    void MarkLabelStale() override { labelStale_ = true; }
    std::int32_t GetInvisibleShaderIndex() const override;

private:
    void CoolSlots(std::initializer_list<std::int32_t> slots, bool slowly);
    void CoolSlowWeapons();
    float PilotParam(std::uint32_t id) const;
    float Skill(std::int32_t stat) const;
    void StoreStat(std::int32_t stat, float base, float full);
    std::vector<EffectRecord> CollectEffects(std::int32_t slotCount) const;
    void PlaceMarker(std::int32_t prototypeId, std::int32_t otherId);
    bool KeepsCell() const;
    std::int32_t DefenceUpgrade();
    void LeaveHeadState();
    void EnterHeadState(std::int32_t state, std::int32_t ms);
    void BuildNameLabel(const RobotLabelLook::TextStyle& style, const std::string& text, std::int32_t relation);
    float PlaceUpgradeMarks(const RobotLabelLook& look, float right, float top);
    void PlaceDamageTexts(float line, float centreX);

    std::int32_t headState_ = kHeadNone;
    std::int32_t headStepsLeft_ = 0;
    std::array<std::int32_t, 4> headData_{};
    float speedFactor_ = 1.0f;
    std::int32_t grade_ = 0;
    std::uint8_t pilotLevel_ = 0;
    std::uint8_t flag16_ = 0;
    std::uint32_t clanId_ = 0;
    std::uint16_t value8_ = 0;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> overrides_;
    // Stats 0..36, indexed by id; an unset stat reads as 0 like an absent one.
    static constexpr std::size_t kCachedStatCount = 37;
    std::array<RobotStat, kCachedStatCount> statCache_{};
    // The sorted effects of the last rebuild, kept so that a rebuild
    // allocates nothing once the list has grown to the robot's size.
    std::vector<EffectRecord> rebuildEffects_;
    bool statsStale_ = false;
    // The pilot is remembered by id, so a removed hero is never reached.
    mutable std::uint32_t pilotId_ = 0;
    bool hideFlag_ = false;
    bool ownGroup_ = false;
    bool isPlayer_ = false;
    std::int32_t value864_ = kDefaultValue864;
    std::int32_t headStepsTotal_ = 0;
    std::deque<DamageText> damageTexts_;
    bool labelStale_ = false;
    bool occupiesCell_ = true;
    std::string title_;
    std::unique_ptr<RobotLabelState> label_;
};

// The robot of an entity, or null for any other class.
Robot* AsRobot(Entity* entity);
const Robot* AsRobot(const Entity* entity);
// The slots an item category may take, in the order a free one is chosen;
// the universal slots follow for the categories that may use them.
std::vector<std::int32_t> RobotSlotsForItem(const EntityPrototype& itemPrototype);
