/*
 * Keeps the state of a player character: progress and skills in plain members, an attribute block
 * held by value, and lists of storage ids. The inline getters read the members directly, while the
 * virtual parameter methods take an id and carry the value as a float. Ordinary and extended ids
 * go through separate pairs of methods, because they are two separate sets of numbers. The member
 * initialisers agree with the level tables: level 1, no experience, next threshold 42.
 */
#pragma once

#include "classes/entities/hash_map32.h"
#include "classes/entities/hero_stats.h"
#include "classes/entities/person.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class HeroPrototype : public PersonPrototype {
public:
    // Written as a literal, while Hero takes its code from class_code, so a renumbering has to be
    // made in both places.
    std::uint32_t GetType() const override { return 0x11111000u; }
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;

    std::int32_t extraWord = 0; // kept, read by nothing
};

// Hero parameter ids (single bits) and the extended ones.
namespace hero_param {
// Each id is one bit, so several can be combined in one 32-bit mask. HeroStats::IndexOfParam has
// no key for some of them: this one, for example, gives 0.
inline constexpr std::uint32_t kLevel = 32;
inline constexpr std::uint32_t kExperience = 64;
inline constexpr std::uint32_t kNextLevelExperience = 128;
inline constexpr std::uint32_t kFreePoints = 256;
inline constexpr std::uint32_t kGrade = 512;
inline constexpr std::uint32_t kMoney = 1024;
inline constexpr std::uint32_t kPrecision = 2048;
inline constexpr std::uint32_t kExtraction = 4096;
inline constexpr std::uint32_t kTrade = 8192;
inline constexpr std::uint32_t kEngineering = 0x4000;
inline constexpr std::uint32_t kWeaponSkill = 0x8000;
inline constexpr std::uint32_t kShieldSkill = 0x40000;
inline constexpr std::uint32_t kArmourSkill = 0x80000;
inline constexpr std::uint32_t kHold = 0x100000;
inline constexpr std::uint32_t kEnergySkill = 0x200000;
inline constexpr std::uint32_t kPercent = 0x400000;
inline constexpr std::uint32_t kHolderLevel = 0x2000000;
inline constexpr std::uint32_t kPaidAmount = 0x1000000;
// Extended parameters.
inline constexpr std::uint32_t kExLevel2 = 1;
// Extended ids count from bit 0 again, so a number alone does not say which set it belongs to; the
// extended argument of TellHolder makes that choice explicit.
inline constexpr std::uint32_t kExExperience2 = 2;
inline constexpr std::uint32_t kExWord = 4;
inline constexpr std::uint32_t kExFlag2 = 8;
inline constexpr std::uint32_t kExHolderFlag2 = 16;
} // namespace hero_param

// The player character: a person that sits in a robot and carries the
// character's progress, kept as clamped parameters that it passes on to the
// robot holding it.
class Hero : public Person {
public:
    static constexpr std::int32_t kSkillByteMax = 255;
    static constexpr std::int32_t kSkillWordMax = 300;
    // Equal to the final entry of both level tables, so experience at this cap is not below any
    // threshold and LevelForExperience gives 101 for it.
    static constexpr float kMaxExperience = 1e16f;
    static constexpr float kMaxExperience2 = 1.9343648e11f;
    // Stays below the int32 limit of 2147483647, so a clamped amount fits money_.
    static constexpr double kMaxMoney = 2000000000.0;
    static constexpr float kMaxPaidAmount = 50000.0f;
    static constexpr std::int32_t kMaxPercent = 100;
    static constexpr float kDefaultNextLevelExperience = 42.0f;

    Hero();

    std::uint32_t GetType() const override { return class_code::kHero; }
    float GetParamEx(std::uint32_t id) const override;
    float GetParam(std::uint32_t id) const override;
    void SetParamEx(std::uint32_t id, float value, std::uint8_t notify) override;
    void SetParam(std::uint32_t id, float value, std::uint8_t notify) override;
    void FlushChanges() override;
    void ReadUpdate(NetBitStream& stream, std::uint8_t mask) override;
    void CopyTo(Entity& target) const override;
    void DetachFromSlot(Active& child) override;
    void AttachToSlot(SlotRecord record, Active& child) override;
    std::vector<std::uint32_t>* GetChildList(std::int32_t kind, std::int32_t sub) override;
    std::vector<std::uint32_t>* GetSlotList(std::int32_t kind, std::int32_t sub) override;

    void AddPremiumTime(std::int32_t minutes);
    // Every non-zero id of every list of the storage map of kind 5 (slot
    // kind 3) or 6 (slot kind 4), in map order, as a list of the caller's.
    std::vector<std::uint32_t> CollectStorage(std::int32_t kind) const;

    std::uint8_t GetLevel() const { return level_; }
    // The account's rights: 0 player, 1 prefect, 2 admin, 3 moderator.
    std::int32_t GetUserLevel() const { return userLevel_; }
    void SetUserLevel(std::int32_t level) { userLevel_ = level; }
    float GetExperience() const { return experience_; }
    float GetNextLevelExperience() const { return nextLevelExperience_; }
    std::uint8_t GetLevel2() const { return level2_; }
    float GetExperience2() const { return experience2_; }
    std::uint16_t GetFreePoints() const { return freePoints_; }
    std::int32_t GetGrade() const { return grade_; }
    // Exact for every amount, unlike a float parameter value: a float holds all whole numbers only
    // up to 16777216, far below kMaxMoney.
    std::int32_t GetMoney() const { return money_; }
    std::int32_t GetPaidAmount() const { return paidAmount_; }
    std::uint8_t GetPercent() const { return percent_; }
    std::uint8_t GetFlag2() const { return flag2_; }
    // The cast keeps the bits and changes only the reading: a stored -1 comes back as 4294967295.
    std::uint32_t GetExWord() const { return static_cast<std::uint32_t>(words_[3]); }
    std::int32_t GetPremiumMinutes() const { return premiumMinutes_; }
    std::int32_t GetPremiumKind() const { return premiumKind_; }
    bool GetUpdateFlag() const { return updateFlag_; }
    const HeroStats& GetStats() const { return stats_; }

private:
    std::vector<std::uint32_t>* StorageList(std::int32_t kind, std::int32_t sub, bool create);
    bool SetOwnParam(std::uint32_t id, float value, std::uint8_t notify);
    void TellHolder(std::uint32_t id, float value, std::uint8_t notify, bool extended);

    std::string text_;
    bool updateFlag_ = false;
    // Starts at 1 because LevelForExperience never gives less, even for zero experience.
    std::uint8_t level_ = 1;
    std::int32_t userLevel_ = 0;
    float experience_ = 0.0f;
    float nextLevelExperience_ = kDefaultNextLevelExperience;
    std::uint8_t level2_ = 1;
    float experience2_ = 0.0f;
    std::uint16_t freePoints_ = 0;
    std::int32_t grade_ = 0;
    std::int32_t money_ = 0;
    std::int32_t paidAmount_ = 0;
    HeroStats stats_;
    std::uint8_t percent_ = 0;
    std::uint8_t flag2_ = 0;
    std::array<std::int32_t, 5> words_{};
    std::int32_t premiumMinutes_ = 0;
    std::int32_t premiumKind_ = 0;
    std::vector<std::uint32_t> storage3_;
    std::vector<std::uint32_t> storage4_;
    // Each key has its own list of ids. A list may contain zeros, which CollectStorage leaves out
    // of its result.
    HashMap32<std::vector<std::uint32_t>> storage3ByIndex_;
    HashMap32<std::vector<std::uint32_t>> storage4ByIndex_;
    // The merged lists of kinds 5 and 6, each the hero's own and rebuilt
    // on every request.
    std::array<std::vector<std::uint32_t>, 2> merged_;
};
