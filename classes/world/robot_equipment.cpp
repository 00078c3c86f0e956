/*
 * Turns prototypes, robots and pilots into the plain fact structs that the equipment rules work
 * on, and hands those to the rule functions of the same names. CanInstallItem gathers the facts of
 * robot, item and pilot and forwards them in one call. World::EquipDefaultItems instead gives the
 * rules a host object, through which they look up, create, place and remove items without knowing
 * the world. The facts are copied out on each call, so nothing here keeps state between calls.
 */
#include "classes/world/robot_equipment.h"

#include "classes/common/game_random.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/game_entry_settings.h"
#include "classes/entities/hero_levels.h"
#include "classes/entities/item.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"

namespace {

// Applies only while no GameEntrySettings are set; otherwise their minInstallLevel counts.
constexpr std::int32_t kDefaultMinInstallLevel = 50;

// EquipDefaultItems' hands in the world and the robot.
class RobotEquipmentHost : public EquipmentHost {
public:
    RobotEquipmentHost(World& world, Robot& robot) : world_(world), robot_(robot) {}

    // The result points at facts_, which the next successful lookup overwrites, so a caller must
    // finish with one item's facts before it asks for another's.
    const ItemFacts* FindItemPrototype(std::int32_t index) override {
        EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeForRecord(index);
        // The kind check has to come before the static_cast below, which would otherwise read item
        // fields from a prototype of another kind.
        if (prototype == nullptr ||
            !class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kItem))) {
            return nullptr;
        }
        facts_ = ItemFactsOf(static_cast<const ItemPrototype&>(*prototype));
        return &facts_;
    }
    // Unlike the lookup above, this accepts a prototype of whatever kind the index names; null
    // means that no prototype was found or the world created nothing.
    Entity* CreateItem(std::int32_t index, std::int8_t data) override {
        EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeForRecord(index);
        return prototype != nullptr ? world_.CreateEntity(*prototype, data) : nullptr;
    }
    bool PutIntoOverride(Entity& item, std::int32_t slot) override {
        // An entity that is not an item yields null here and is refused before it reaches the
        // robot.
        Item* asItem = AsItem(&item);
        return asItem != nullptr && robot_.PutIntoOverride(*asItem, slot);
    }
    void RemoveItem(Entity& item) override { world_.RemoveEntity(item); }

private:
    World& world_;
    Robot& robot_;
    ItemFacts facts_;
};

} // namespace

ItemFacts ItemFactsOf(const ItemPrototype& prototype) {
    ItemFacts facts;
    facts.category = prototype.category;
    facts.robotCase = prototype.robotCase;
    facts.heroLevel = prototype.heroLevel;
    facts.itemClass = prototype.itemClass;
    facts.weaponKind = prototype.block.weaponKind;
    facts.impactMax = prototype.block.impactMax;
    facts.energyMax = prototype.block.energyMax;
    return facts;
}

RobotFacts RobotFactsOf(const RobotPrototype* prototype) {
    RobotFacts facts;
    // A null prototype is allowed and gives the default facts.
    if (prototype != nullptr) {
        facts.interactive = prototype->HasFlag(prototype_flag::kPilotable);
        facts.robotCase = prototype->robotCase;
    }
    return facts;
}

const std::vector<EquipmentEntry>* EquipmentListOf(const RobotPrototype& prototype) {
    // The robot prototype's record in "worlds/EntityPrototypes.bin" has no
    // field naming an equipment-list prototype, so no robot names one
    // (GetEquipmentListIndex is always 0) and every robot comes without
    // default items: EquipDefaultItems answers false. Should the record
    // gain the field, the list is the entries of the group prototype it
    // names.
    (void)prototype.GetEquipmentListIndex();
    return nullptr;
}

bool CanInstallItem(Robot& robot, Item& item) {
    const ItemPrototype* itemPrototype = item.GetItemPrototype();
    if (itemPrototype == nullptr) {
        return false;
    }
    const RobotFacts robotFacts = RobotFactsOf(robot.GetRobotPrototype());
    const ItemFacts itemFacts = ItemFactsOf(*itemPrototype);
    Entity* pilot = robot.GetPilot();
    // Stays unused for a robot without a pilot: the rules then get a null pointer instead of these
    // facts.
    PilotFacts pilotFacts;
    if (pilot != nullptr) {
        pilotFacts.level = pilot->GetParam(param_id::kLevel);
        // Skill levels are worked out only when the rules ask for one, from the experience the
        // pilot holds in that parameter. The lambda keeps the bare pilot pointer, so these facts
        // must not outlive this call.
        pilotFacts.skillLevel = [pilot](std::uint32_t skill) {
            return LevelForExperienceExtended(pilot->GetParamEx(skill));
        };
    }
    const GameEntrySettings* settings = entity_services::GetGameEntrySettings();
    const std::int32_t minInstallLevel = settings != nullptr ? settings->minInstallLevel : kDefaultMinInstallLevel;
    return ::CanInstallItem(robotFacts, itemFacts, pilot != nullptr ? &pilotFacts : nullptr, minInstallLevel);
}

bool World::EquipDefaultItems(Entity& entity) {
    Robot* robot = AsRobot(&entity);
    const RobotPrototype* prototype = robot != nullptr ? robot->GetRobotPrototype() : nullptr;
    if (prototype == nullptr) {
        return false;
    }
    RobotEquipmentHost host(*this, *robot);
    // The leading :: is needed: inside a World member the plain name finds this method and hides
    // the free function.
    return ::EquipDefaultItems(EquipmentListOf(*prototype), host, GameRandom::Shared());
}
