/*
 * Class codes read from data are turned into C++ objects here. Prototypes and entities have
 * separate code ranges and separate switches: the prototype switch derives its labels from the
 * entity codes through PrototypeCodeOf, while the entity switch uses those codes directly. Both
 * list the same classes, so a new class needs a row in each. The results are unloaded objects
 * owned by the caller, who fills them from a file afterwards.
 */
#include "classes/entities/abstract_factory.h"

#include "classes/entities/active.h"
#include "classes/entities/deposit.h"
#include "classes/entities/effect.h"
#include "classes/entities/emitter.h"
#include "classes/entities/flare.h"
#include "classes/entities/group.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "classes/entities/light.h"
#include "classes/entities/location.h"
#include "classes/entities/modifier.h"
#include "classes/entities/object_composite.h"
#include "classes/entities/person.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/quest.h"
#include "classes/entities/robot.h"

AbstractFactory& AbstractFactory::Instance() {
    // Built on the first call; the language makes this initialisation happen once even when
    // several threads arrive together.
    static AbstractFactory factory;
    return factory;
}

// Being virtual, this lets a derived factory hand out another manager without its callers knowing.
PrototypesManager& AbstractFactory::Prototypes() {
    return PrototypesManager::Instance();
}

std::unique_ptr<EntityPrototype> AbstractFactory::CreateEntityPrototype(std::uint32_t classCode) {
    using class_code::PrototypeCodeOf;
    // The labels are computed at compile time, and the compiler rejects two equal ones, so two
    // classes cannot end up with the same prototype code unnoticed.
    switch (classCode) {
    case PrototypeCodeOf(class_code::kEntity):
        return std::make_unique<EntityPrototype>();
    case PrototypeCodeOf(class_code::kObject):
        return std::make_unique<ObjectPrototype>();
    case PrototypeCodeOf(class_code::kActive):
        return std::make_unique<ActivePrototype>();
    case PrototypeCodeOf(class_code::kPerson):
        return std::make_unique<PersonPrototype>();
    case PrototypeCodeOf(class_code::kHero):
        return std::make_unique<HeroPrototype>();
    case PrototypeCodeOf(class_code::kRobot):
        return std::make_unique<RobotPrototype>();
    case PrototypeCodeOf(class_code::kGroup):
        return std::make_unique<GroupPrototype>();
    case PrototypeCodeOf(class_code::kDeposit):
        return std::make_unique<DepositPrototype>();
    case PrototypeCodeOf(class_code::kItem):
        return std::make_unique<ItemPrototype>();
    case PrototypeCodeOf(class_code::kLocation):
        return std::make_unique<LocationPrototype>();
    case PrototypeCodeOf(class_code::kQuest):
        return std::make_unique<QuestPrototype>();
    case PrototypeCodeOf(class_code::kFlare):
        return std::make_unique<FlarePrototype>();
    case PrototypeCodeOf(class_code::kEffect):
        return std::make_unique<EffectPrototype>();
    case PrototypeCodeOf(class_code::kLight):
        return std::make_unique<LightPrototype>();
    case PrototypeCodeOf(class_code::kEmitter):
        return std::make_unique<EmitterPrototype>();
    case PrototypeCodeOf(class_code::kObjectComposite):
        return std::make_unique<ObjectCompositePrototype>();
    case PrototypeCodeOf(class_code::kModifier):
        return std::make_unique<ModifierPrototype>();
    // make_unique throws when memory runs out, so null means an unknown code and nothing else.
    default:
        return nullptr;
    }
}

// The whole code is compared, with no fallback to a base class: a derived class whose code has no
// row here gives null, not an object of its parent. The object comes from its default constructor,
// without a prototype being passed in.
std::unique_ptr<Entity> AbstractFactory::CreateEntity(std::uint32_t classCode) {
    switch (classCode) {
    case class_code::kEntity:
        return std::make_unique<Entity>();
    case class_code::kObject:
        return std::make_unique<Object>();
    case class_code::kActive:
        return std::make_unique<Active>();
    case class_code::kPerson:
        return std::make_unique<Person>();
    case class_code::kHero:
        return std::make_unique<Hero>();
    case class_code::kRobot:
        return std::make_unique<Robot>();
    case class_code::kGroup:
        return std::make_unique<Group>();
    case class_code::kDeposit:
        return std::make_unique<Deposit>();
    case class_code::kItem:
        return std::make_unique<Item>();
    case class_code::kLocation:
        return std::make_unique<Location>();
    case class_code::kQuest:
        return std::make_unique<Quest>();
    case class_code::kFlare:
        return std::make_unique<Flare>();
    case class_code::kEffect:
        return std::make_unique<Effect>();
    case class_code::kLight:
        return std::make_unique<Light>();
    case class_code::kEmitter:
        return std::make_unique<Emitter>();
    case class_code::kObjectComposite:
        return std::make_unique<ObjectComposite>();
    case class_code::kModifier:
        return std::make_unique<Modifier>();
    default:
        return nullptr;
    }
}
