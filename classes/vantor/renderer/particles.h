#pragma once

#include "classes/common/shader_ref.h"

#include <array>
#include <cstdint>
#include <string>

// Particle scripts: named descriptions of smoke, sparks, fire and exhausts,
// read once at render start-up from one text ("shaders/particle.all"). Each
// script takes a slot of a fixed table; effects name it by slot. Main thread
// only.

// Slots of the script table: slot 0 means no script, 1 to 1023 are valid.
constexpr std::int32_t kParticleScriptSlotCount = 1024;
constexpr std::int32_t kMaxParticleScript = kParticleScriptSlotCount - 1;

enum class ParticleArea : std::uint8_t { kPoint = 0, kSphere = 1, kBox = 2 };

// One script. Times are milliseconds, distances world units; the spin is
// the total turn in radians over a particle's life.
struct ParticleScript {
    std::string shaderName;
    ShaderRef shader;
    bool registered = false;
    std::int32_t emissionCount = 1;
    std::int32_t emitterLifeMs = 1000; // 0: the emitter never stops
    std::uint8_t area = static_cast<std::uint8_t>(ParticleArea::kPoint);
    bool emitAllAtStart = false;
    std::int32_t emissionPeriodMs = 1000;
    float sphereRadius = 0.0f;
    std::array<float, 3> boxHalfExtents{};
    std::array<float, 3> acceleration{};
    std::array<float, 3> direction{0.0f, 0.0f, 1.0f};
    float spread = 0.0f;
    float minSpeed = 0.0f;
    float maxSpeed = 0.0f;
    float drag = 0.0f;
    float spin = 0.0f;
    std::int32_t lifeMs = 1000;
    float size = 0.1f;
    float growth = 0.0f;
    float motionBlurLag = 0.0f;
    std::array<std::uint8_t, 4> colour{255, 255, 255, 255};
    bool opaqueWhite = true;
    bool fadeRgb = false;
    bool fadeAlpha = false;
    bool motionBlur = false;
    bool directionOutwards = false;
};

// Reads a whole particle-script text into the table. A repeated name keeps
// its slot and gets a fresh script; a name not followed by "{" ends the
// reading, as does a full table.
void ps_ReadScript(const std::string& text);

// The slot of a name (exact bytes), or 0.
std::int32_t ps_FindScript(const std::string& name);
// The script of a slot, or null for an empty or invalid slot.
const ParticleScript* ps_GetScript(std::int32_t slot);

// Shutdown: every script goes and slots start again at 1.
void ps_FreeScripts();

// The slot of a name, resolving its script's shader on first use (the
// shader of the script's shader name, else the texture of that name); 0
// for an unknown name and before the render layer has started.
std::int32_t ps_RegisterScript(const std::string& name);
// The same for a slot; 0 for an empty or invalid one.
std::int32_t ps_RegisterSlot(std::int32_t slot);
// Every script resolves its shader again at its next registration (after
// the textures were flushed).
void ps_ForgetScriptRegistrations();
