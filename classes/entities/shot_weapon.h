#pragma once

#include <cstdint>

class EntityPrototype;

// What a shot needs of its weapon's prototype: the effects it makes and how
// it is held.
struct ShotWeapon {
    // Weapon kinds that fire projectiles; the mortar's effects are larger.
    static constexpr std::int32_t kKindLauncherA = 4;
    static constexpr std::int32_t kKindMortar = 5;
    static constexpr std::int32_t kKindLauncherB = 9;
    static constexpr std::int32_t kKindLauncherC = 12;

    std::int32_t icon = 0;
    std::uint8_t effectSize = 0;
    std::int32_t rangeMax = 0;
    std::int32_t weaponKind = 0;
    std::int32_t trailCount = 0;
    float trailSpread = 0.0f;
    std::int32_t shotEffect = 0;
    std::int32_t hitEffect = 0;
    std::int32_t trailEffect = 0;
    bool launcherEffects = false;    // the prototype's variable asks for a projectile
    bool alwaysAttackMotion = false; // the prototype's variable asks for the attack motion

    bool IsLauncher() const {
        return launcherEffects || weaponKind == kKindLauncherA || weaponKind == kKindMortar ||
               weaponKind == kKindLauncherB || weaponKind == kKindLauncherC;
    }
};

// The shot fields of a weapon prototype; every field 0 for a prototype that
// is not an item, or none.
ShotWeapon ReadShotWeapon(const EntityPrototype* prototype);
