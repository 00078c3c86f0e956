#include "classes/entities/shot_weapon.h"

#include "classes/entities/active.h"
#include "classes/entities/var_id.h"

ShotWeapon ReadShotWeapon(const EntityPrototype* prototype) {
    ShotWeapon weapon;
    if (prototype == nullptr) {
        return weapon;
    }
    weapon.launcherEffects = prototype->GetVars().Get(vars::item_prot_as_launcher_effects) != 0;
    weapon.alwaysAttackMotion = prototype->GetVars().Get(vars::item_always_run_motion_attack) != 0;
    if (class_code::IsKindOf(prototype->GetType(), 0x11100000u)) {
        weapon.icon = static_cast<const ActivePrototype*>(prototype)->icon;
    }
    return weapon;
}
