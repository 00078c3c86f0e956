/*
 * Carries a light's values from the record through the prototype to the entity, changes the colour
 * with each world step and adds the light to the frame's list when it is drawn. Tick writes the
 * colour that Draw reads. It scales from the prototype's colour, which stays at full strength, and
 * not from the last scaled one.
 */
#include "classes/entities/light.h"

#include "classes/common/world_steps.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"
#include "classes/entities/flare.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float kPi = 3.14159265358979f;

engine::Vec3 Scaled(const engine::Vec3& v, float f) {
    return {v.x * f, v.y * f, v.z * f};
}

} // namespace

void LightValues::Read(FileReader& reader) {
    ReadLe(reader, lightKind);
    // The flag passes through a byte, because that is its size in the record; any byte other than
    // 0 becomes true.
    std::uint8_t flag = lightFlag ? 1 : 0;
    ReadLe(reader, flag);
    lightFlag = flag != 0;
    ReadLeVec3(reader, color);
    ReadLe(reader, range);
    ReadLeVec3(reader, attenuation);
    ReadLe(reader, periodMs);
    ReadLe(reader, lightFlareIndex);
}

void LightPrototype::Load(FileReader& reader) {
    ObjectPrototype::Load(reader);
    values.Read(reader);
}

Entity* LightPrototype::CreateEntity() {
    return new (std::nothrow) Light();
}

void LightPrototype::InitEntity(Entity& entity, std::intptr_t data) {
    ObjectPrototype::InitEntity(entity, data);
    auto& light = static_cast<Light&>(entity);
    // The light gets its own copy, so that Tick can dim it without changing the prototype that
    // other lights start from.
    light.values = values;
    if (values.lightFlareIndex != 0) {
        light.serial = NextFlareSerial();
    }
}

LightPrototype* Light::GetLightPrototype() const {
    return PrototypeAs<LightPrototype>(*this, class_code::PrototypeCodeOf(class_code::kLight));
}

void Light::Load(FileReader& reader) {
    Object::Load(reader);
    values.Read(reader);
}

void Light::Draw(std::intptr_t, std::intptr_t) {
    const engine::Vec3& c = values.color;
    // A pulsing light is exactly black whenever its phase is 0, and is left out of the frame then.
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) {
        return;
    }
    const engine::Vec3 p = GetPosition();
    const engine::Vec3& a = values.attenuation;
    const FrameLightRecord record = {p.x, p.y, p.z, 1.0f, 0.0f, 0.0f, 0.0f, std::max(kMinRange, values.range),
                                     c.x, c.y, c.z, 1.0f, a.x,  a.y,  a.z};
    entity_services::AddFrameLight(record);
}

bool Light::Tick() {
    const LightPrototype* prototype = GetLightPrototype();
    const engine::Vec3 full = prototype != nullptr ? prototype->values.color : values.color;
    const std::int32_t steps = MsToWorldSteps(values.periodMs);
    if (values.lightKind == LightValues::kPulsing && steps != 0) {
        ++stepCounter;
        // Half a sine wave per period, so the factor never turns negative: with 40 steps, step 10
        // gives 0.71, step 20 gives 1 and step 40 wraps back to 0.
        const float f = std::sin(kPi * static_cast<float>(stepCounter % steps) / static_cast<float>(steps));
        values.color = Scaled(full, f);
    } else if (values.lightKind == LightValues::kFading) {
        if (steps != 0) {
            ++stepCounter;
            // A quarter cosine falls from 1 towards 0: with 40 steps, step 20 gives 0.71 and step
            // 39 about 0.04.
            const float f = std::cos(kPi / 2.0f * static_cast<float>(stepCounter % steps) / static_cast<float>(steps));
            values.color = Scaled(full, f);
        }
        // A period of no steps ends the fade on the first tick. A light with a server id is not
        // removed here.
        if ((steps == 0 || stepCounter >= steps) && serverId_ == 0 && world_ != nullptr) {
            world_->RemoveEntity(*this);
        }
    }
    return true;
}
