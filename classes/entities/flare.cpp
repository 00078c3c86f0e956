/*
 * Carries the flare index from the prototype record to the prototype, on to each new flare and
 * into copies, and numbers new flares from one counter.
 */
#include "classes/entities/flare.h"

#include "classes/entities/file_read.h"

#include <new>

namespace {

constexpr std::int32_t kLastFlareSerial = 1024;
std::int32_t flareSerial = 0;

} // namespace

std::int32_t NextFlareSerial() {
    ++flareSerial;
    // The first call gives 1; the call after 1024 gives 0, then 1 follows again.
    if (flareSerial > kLastFlareSerial) {
        flareSerial = 0;
    }
    return flareSerial;
}

FlarePrototype::FlarePrototype() {
    flags_ |= prototype_flag::kGlobal;
}

void FlarePrototype::Load(FileReader& reader) {
    ObjectPrototype::Load(reader);
    ReadLe(reader, flareIndex);
}

Entity* FlarePrototype::CreateEntity() {
    return new (std::nothrow) Flare();
}

void FlarePrototype::InitEntity(Entity& entity, std::intptr_t data) {
    ObjectPrototype::InitEntity(entity, data);
    auto& flare = static_cast<Flare&>(entity);
    flare.flareIndex = flareIndex;
    flare.serial = NextFlareSerial();
}

void Flare::Load(FileReader& reader) {
    Object::Load(reader);
    ReadLe(reader, flareIndex);
}

void Flare::CopyTo(Entity& target) const {
    Object::CopyTo(target);
    // Only the index is copied here; the target keeps its own serial.
    static_cast<Flare&>(target).flareIndex = flareIndex;
}
