#include "classes/entities/abstract_factory.h"

#include "classes/entities/active.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "classes/entities/modifier.h"
#include "classes/entities/person.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"

AbstractFactory& AbstractFactory::Instance() {
    static AbstractFactory factory;
    return factory;
}

PrototypesManager& AbstractFactory::Prototypes() {
    return PrototypesManager::Instance();
}

std::unique_ptr<EntityPrototype> AbstractFactory::CreateEntityPrototype(std::uint32_t classCode) {
    switch (classCode) {
    case 0x10000000u:
        return std::make_unique<EntityPrototype>();
    case 0x11000000u:
        return std::make_unique<ObjectPrototype>();
    case 0x11100000u:
        return std::make_unique<ActivePrototype>();
    case 0x11110000u:
        return std::make_unique<PersonPrototype>();
    case 0x11111000u:
        return std::make_unique<HeroPrototype>();
    case 0x11140000u:
        return std::make_unique<ItemPrototype>();
    case 0x11112000u:
        return std::make_unique<RobotPrototype>();
    case 0x12000000u:
        return std::make_unique<ModifierPrototype>();
    default:
        return nullptr;
    }
}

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
    case class_code::kItem:
        return std::make_unique<Item>();
    case class_code::kRobot:
        return std::make_unique<Robot>();
    case class_code::kModifier:
        return std::make_unique<Modifier>();
    default:
        return nullptr;
    }
}
