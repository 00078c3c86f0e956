#pragma once

#include "classes/entities/object.h"

#include <cstdint>

// The values a light and its prototype share, with a new prototype's
// defaults.
struct LightValues {
    static constexpr std::int32_t kSteady = 1;
    static constexpr std::int32_t kPulsing = 2;
    static constexpr std::int32_t kFading = 3;

    std::int32_t lightKind = kSteady;
    bool lightFlag = false;
    engine::Vec3 color{1.0f, 1.0f, 1.0f};
    float range = 1000.0f;
    engine::Vec3 attenuation{0.0f, 0.02f, 0.0001f};
    std::int32_t periodMs = 0;
    // Not 0: the light gets a flare serial.
    std::int32_t lightFlareIndex = 0;

    // int32 kind, uint8 flag, 3 floats colour, float range, 3 floats
    // attenuation, int32 period, int32 flare index.
    void Read(FileReader& reader);
};

class LightPrototype : public ObjectPrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kLight); }
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;
    void InitEntity(Entity& entity, std::intptr_t data) override;

    LightValues values;
};

// A point light of the frame: steady, pulsing or fading out.
class Light : public Object {
public:
    // The shortest reach a light is given.
    static constexpr float kMinRange = 0.1f;

    std::uint32_t GetType() const override { return class_code::kLight; }
    // Adds the light to the frame's light list unless it is black.
    void Draw(std::intptr_t, std::intptr_t) override;
    void Load(FileReader& reader) override;
    // Pulses or fades the colour; a fading light the client made removes
    // itself at the end of its fade. Always true.
    bool Tick() override;

    LightPrototype* GetLightPrototype() const;

    LightValues values;
    std::int32_t serial = 0;
    std::int32_t stepCounter = 0;
};
