#pragma once

#include <cstdint>
#include <memory>

class Entity;
class EntityPrototype;
class PrototypesManager;

// Makes empty prototypes and entities from their class codes, one row for
// each of the 17 classes; any other code gives null, and the caller reports
// the damaged file.
class AbstractFactory {
public:
    static AbstractFactory& Instance();

    virtual ~AbstractFactory() = default;
    virtual PrototypesManager& Prototypes();
    // A new prototype with its constructor's defaults, not yet loaded.
    virtual std::unique_ptr<EntityPrototype> CreateEntityPrototype(std::uint32_t classCode);
    // A new bare entity of an entity class code, for the entity files.
    virtual std::unique_ptr<Entity> CreateEntity(std::uint32_t classCode);
};
