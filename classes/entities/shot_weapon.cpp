/*
 * Copies what a shot needs out of a prototype, in stages that narrow by type: first two variables
 * as flags, then the icon, then the item fields. A stage that does not apply leaves the defaults
 * of ShotWeapon in place.
 */
#include "classes/entities/shot_weapon.h"

#include "classes/entities/item.h"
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
    // The cast below is unchecked, so anything that is not an item has to leave here with what was
    // gathered so far.
    if (!class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kItem))) {
        return weapon;
    }
    const auto& item = static_cast<const ItemPrototype&>(*prototype);
    weapon.effectSize = item.effectSize;
    weapon.rangeMax = item.block.rangeMax;
    weapon.weaponKind = item.block.weaponKind;
    weapon.trailCount = item.block.trailCount;
    weapon.trailSpread = item.block.trailSpread;
    weapon.shotEffect = item.block.shotEffect;
    weapon.hitEffect = item.block.hitEffect;
    weapon.trailEffect = item.block.trailEffect;
    return weapon;
}
