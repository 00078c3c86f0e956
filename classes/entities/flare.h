#pragma once

#include "classes/entities/object.h"

#include <cstdint>

// The serial shared by new flares and lights: it goes up by one for each and
// wraps to 0 after 1024.
std::int32_t NextFlareSerial();

// Marks a lens-flare source; draws nothing itself.
class FlarePrototype : public ObjectPrototype {
public:
    FlarePrototype();

    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kFlare); }
    // The object record, then int32 flare index.
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;
    void InitEntity(Entity& entity, std::intptr_t data) override;

    // 1-based index into the flare resources.
    std::int32_t flareIndex = 0;
};

class Flare : public Object {
public:
    std::uint32_t GetType() const override { return class_code::kFlare; }
    void Draw(std::intptr_t, std::intptr_t) override {}
    void Load(FileReader& reader) override;
    void CopyTo(Entity& target) const override;

    std::int32_t flareIndex = 0;
    std::int32_t serial = 0;
};
