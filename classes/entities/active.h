#pragma once

#include "classes/entities/object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Animation motions of an active's model.
enum MotionKind : std::int32_t {
    kMotionNone = 0,
    kMotionStay = 1,
    kMotionWalk = 2,
    kMotionShoot = 3,
    kMotionDeath = 4,
    kMotionOpen = 5,
    kMotionClose = 6,
    kMotionOn = 7,
    kMotionOff = 8,
    kMotionHit = 9,
    kMotionDynStay = 10,
    kMotionSetDrill = 11,
    kMotionCleanDrill = 12,
    kMotionDrill = 13,
    kMotionAttack = 14,
    kMotionRun = 15,
    kMotionShootRight = 16,
    kMotionDance = 17,
    kMotionJump = 18,
};
inline constexpr std::int32_t kMotionKindCount = 19;

// Sound events of an active.
enum ActionKind : std::int32_t {
    kActionNone = 0,
    kActionShot = 1,
    kActionHit = 2,
    kActionDeath = 3,
    kActionMove1 = 4,
    kActionMove2 = 5,
    kActionIdle = 6,
    kActionWork = 7,
    kActionOpen = 8,
    kActionClose = 9,
    kActionOn = 10,
    kActionOff = 11,
    kActionPick = 12,
    kActionUse = 13,
};
inline constexpr std::int32_t kActionKindCount = 14;

// The names as the motion and action lists spell them; -1 for any other.
std::int32_t MotionKindOfName(const std::string& name);
std::int32_t ActionKindOfName(const std::string& name);
std::int32_t MotionPriority(std::int32_t kind);

struct MotionRecord {
    std::int32_t kind = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    float speed = 0.0f; // frames per world step
    std::int32_t weight = 0;
    bool operator==(const MotionRecord&) const = default;
};

struct ActionRecord {
    std::int32_t kind = 0;
    std::int32_t sound = 0; // 1-based index into the Sounds list
    std::int32_t weight = 0;
    bool operator==(const ActionRecord&) const = default;
};

// Where an entity is held. holder: the holder's entity id; 0 in the world
// and not held, kNotPlaced not placed.
struct SlotRecord {
    static constexpr std::uint32_t kNotPlaced = 0xFFFFFFFFu;

    std::int32_t kind = 0;
    std::int32_t index = -1;
    std::int32_t extra = 0;
    std::uint32_t holder = kNotPlaced;
    bool operator==(const SlotRecord&) const = default;

    bool HasHolder() const { return holder != 0 && holder != kNotPlaced; }
    Entity* GetHolder() const;
};

class ActivePrototype : public ObjectPrototype {
public:
    static constexpr std::int32_t kDefaultMaxHitPoints = 100;

    ActivePrototype();

    std::uint32_t GetType() const override { return 0x11100000u; }
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;
    void InitEntity(Entity& entity, std::intptr_t data) override;

    // One record of the kind, drawn by weight when there are several.
    static const MotionRecord* FindMotion(const std::vector<MotionRecord>& list, std::int32_t kind);
    void PlayActionSound(std::int32_t kind, const engine::Vec3& position) const;

    std::vector<MotionRecord> motions;
    std::vector<ActionRecord> actions;
    std::int32_t maxHitPoints = kDefaultMaxHitPoints;
    std::int32_t deathPrototype = 0;
    std::int32_t icon = 0;
    std::int32_t defaultNation = 0;
    std::uint8_t altCellBit = 0;
    std::string extraText;
};

// An object that lives: hit points, nation, motions, slots and server
// variables.
class Active : public Object {
public:
    // Nations whose pilotable robots are not players'.
    static constexpr std::int32_t kNeutralNationA = 1;
    static constexpr std::int32_t kNeutralNationB = 10;
    // The parameter that grades a robot's crimes.
    static constexpr std::uint32_t kCrimeParam = 512;
    static constexpr std::int32_t kLifeDead = 2;
    static constexpr std::size_t kChildListKinds = 7;

    Active();

    std::uint32_t GetType() const override { return class_code::kActive; }
    bool IsHeld() const override { return slot_.HasHolder(); }
    bool TestHolderChain() const override;
    void Draw(std::intptr_t context, std::intptr_t toWorldBatch) override;
    void LeaveWorld() override;
    void Die() override;
    void EnterWorld() override;
    void Refresh() override;
    float GetStat(std::int32_t id, float base, bool withEffects) override;
    float GetParam(std::uint32_t id) const override;
    void SetParam(std::uint32_t id, float value, std::uint8_t notify) override;
    void Load(FileReader& reader) override;
    void ReadUpdate(NetBitStream& stream, std::uint8_t mask) override;
    void CopyTo(Entity& target) const override;
    bool Tick() override;
    void PreloadTick() const override;
    void ChangePrototype(EntityPrototype* prototype) override;

    virtual void DetachFromSlot(Active& child);
    virtual void AttachToSlot(SlotRecord record, Active& child);
    // Null for a list the class does not keep.
    virtual std::vector<std::uint32_t>* GetChildList(std::int32_t kind, std::int32_t sub);
    virtual void OnVarChanged(std::uint32_t id, std::int32_t value);
    virtual std::int32_t SumChildStat(bool withEffects);
    virtual std::vector<std::uint32_t>* GetSlotList(std::int32_t kind, std::int32_t sub);

    bool SetMotion(std::int32_t kind, std::int32_t mode);
    void SetServerVar(std::uint32_t id, std::int32_t value, bool notify);
    void ApplySlotRecord(const SlotRecord& record);
    // An item put into a robot's weapon slot starts its cooldown anew.
    void RestartWeaponCooldown(const SlotRecord& old, const SlotRecord& record, Active& holder);
    void SetCellFree(const engine::Vec3& position, bool free);
    void SetShelterMarks(const engine::Vec3& position, bool set);
    void ApplyScaleVariable(bool force);
    void BuildMotionOverrides();
    bool IsDead() const;
    // Whether the server, or for robots the prototype, has the entity
    // restored rather than killed.
    virtual bool IsAlwaysRestoreNoDeath() const;
    // A pilotable robot of a playing nation (the two neutral ones excluded):
    // the pilot, cooling and label rules of players apply to it.
    bool IsInteractive() const;
    // The crime grade of parameter 512: 0 below zero, 1 at zero, 2 up to the
    // game-entry settings' threshold, 3 above it.
    std::int32_t GradeParam512() const;
    // Whether the amounts of the child items of `prototypeId` add up to at
    // least `minimum`.
    bool HasItemAmount(std::int32_t prototypeId, std::int64_t minimum) const;

    ActivePrototype* GetActivePrototype() const;
    const std::optional<MotionRecord>& GetMotion() const { return motion_; }
    const std::vector<MotionRecord>* GetMotionOverrides() const { return motionOverrides_.get(); }
    std::int32_t GetMotionKind() const { return motionKind_; }
    float GetFrame() const { return frame_; }
    float GetBlendFrame() const { return blendFrame_; }
    float GetBlendWeight() const { return blendWeight_; }
    std::int32_t GetLifeStage() const { return lifeStage_; }
    std::int32_t GetStepCount() const { return stepCount_; }
    std::int32_t GetHitPoints() const { return hitPoints_; }
    std::uint8_t GetNation() const { return nation_; }
    const std::vector<std::uint32_t>& GetChildren() const { return children_; }
    const SlotRecord& GetSlot() const { return slot_; }
    void SetSlot(const SlotRecord& slot) { slot_ = slot; }
    const SlotRecord& GetPendingSlot() const { return pendingSlot_; }
    const VarMap& GetServerVars() const { return serverVars_; }
    void SetFrame(float frame) { frame_ = frame; }

protected:
    std::int32_t GetServerVar(std::uint32_t id) const override { return serverVars_.Get(id); }
    // Puts `childId` at the record's index of `list`, growing the list; an
    // index outside 0..0xFFFF takes the first free place instead and the
    // record is changed to it.
    static void PutIntoSlotList(std::vector<std::uint32_t>& list, SlotRecord& record, std::uint32_t childId);
    // Hooks of the kinds below.
    virtual float GetMoveSpeed() const { return 0.0f; }
    virtual void OnHitPointsChanging(std::int32_t, bool, std::uint8_t) {}
    virtual void OnDeathSettled() {}
    virtual float GetSinkDivisor() const;
    bool IsPlayerRobot() const;
    const MotionRecord* FindMotionWithOverrides(std::int32_t kind) const;
    void ResetMotionOverrides();
    void MotionStep();
    void DeathStep(std::int32_t phase, float speed);
    void PlayActionSound(std::int32_t kind);
    void ApplyDisguise();
    void OnFakePrototypeChanged(std::int32_t value);
    void OnPlayMotionAsStay(std::int32_t value);

    std::unique_ptr<std::vector<MotionRecord>> motionOverrides_;
    // A copy of the playing record: the lists it came from may be emptied
    // while it plays.
    std::optional<MotionRecord> motion_;
    float frame_ = 0.0f;
    float blendFrame_ = 0.0f;
    float blendWeight_ = 0.0f;
    std::int32_t motionKind_ = 0;
    std::int32_t lifeStage_ = 0;
    std::int32_t stepCount_ = 0;
    std::int32_t hitPoints_ = 0;
    std::uint8_t nation_ = 0;
    std::vector<std::uint32_t> children_;
    SlotRecord slot_;
    SlotRecord pendingSlot_;
    VarMap serverVars_;
};
