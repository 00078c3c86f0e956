#pragma once

#include "classes/entities/render_entity.h"
#include "classes/vantor/renderer/particle_overrides.h"
#include "classes/vantor/renderer/particles.h"
#include "engine/core/mat4.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Object;

// Live particle systems: started from a script for an effect, simulated on
// the CPU once per world step and drawn as camera-facing quads built in eye
// space. Effects hold them by handle; a handle of a system that has ended,
// or of one started before the last flush of all systems, reaches nothing.
// Main thread only.
//
// Sections: limits; records; the generator; shared data and buffers;
// systems; drawing.

// --- limits ---

constexpr std::int32_t kMaxParticlesPerSystem = 4096;
constexpr std::int32_t kParticleVertexFloats = 4; // x, y, z, remaining life
constexpr std::int32_t kParticleQuadVertices = 4;
constexpr std::int32_t kParticleQuadIndices = 6;
constexpr std::size_t kParticleVertexBytes = kParticleVertexFloats * sizeof(float);
constexpr std::size_t kParticleQuadBytes = kParticleQuadVertices * kParticleVertexBytes;
constexpr std::int32_t kParticleAngleSteps = 5120;

// --- records ---

struct Particle {
    std::int32_t age = 0; // ms; dead once above the script's life
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
};

struct ParticleSystem {
    std::int32_t capacity = 0;
    std::int32_t emitted = 0;
    std::int32_t age = 0;      // ms since start, at least 1 once updated
    std::int32_t lastStep = 0; // ms of the last update
    std::int32_t live = 0;
    std::uint32_t vertexBuffer = 0;
    std::int32_t vertexCount = 0;
    bool changed = true;
    // x, y, z and a stop word: a non-zero fourth value stops the emission.
    std::array<float, 4> position{};
    std::array<float, 3> previousPosition{};
    std::array<float, 3> movement{};
    // The shared script of the slot, or ownScript when the effect's
    // variables changed it.
    const ParticleScript* script = nullptr;
    std::unique_ptr<ParticleScript> ownScript;
    std::vector<Particle> particles;

    bool OwnsScript() const { return ownScript != nullptr; }
};

// --- the generator ---

// Every random draw of the particle work comes from one linear congruential
// generator of its own, apart from the game's other random numbers, so that
// effects repeat exactly from the same start.
struct ParticleRandom {
    static constexpr std::uint32_t kStart = 1;
    std::uint32_t state = kStart;

    // 0..1 in steps of 1/32767.
    float Next();
    // -1..1.
    float NextSigned() { return Next() * 2.0f - 1.0f; }
};
ParticleRandom& ps_Random();

// --- shared data and buffers ---

// Where the systems keep their vertices. Empty members use GL; tests and
// tools without a GL context install their own. A created buffer of 0
// means none could be made.
struct ParticleBufferHooks {
    std::function<std::uint32_t(std::size_t bytes)> createVertexBuffer;
    std::function<void(std::uint32_t buffer, const float* vertices, std::size_t bytes)> uploadVertices;
    // The shared texture-coordinate (false) or index (true) buffer.
    std::function<std::uint32_t(bool indices, const void* data, std::size_t bytes)> createSharedBuffer;
    std::function<void(std::uint32_t buffer)> deleteBuffer;
};
void ps_SetBufferHooks(ParticleBufferHooks hooks);
const ParticleBufferHooks& ps_GetBufferHooks();

struct ParticleSharedData {
    std::vector<float> texCoords;       // 4096 quads of (0,0) (1,0) (1,1) (0,1)
    std::vector<std::uint16_t> indices; // (i, i+1, i+2) (i, i+2, i+3) per quad
    std::array<float, kParticleAngleSteps> sine{};
    std::array<float, kParticleAngleSteps> cosine{};
    std::uint32_t texCoordBuffer = 0;
    std::uint32_t indexBuffer = 0;
    bool built = false;
};
const ParticleSharedData& ps_SharedData();

// Builds the shared coordinates, indices and angle tables and their buffers.
void ps_Init();
// Deletes the shared buffers (the render layer's end).
void ps_FreeSharedData();

// --- systems ---

// The number of particles a script keeps alive at most, before the limit
// of 4096: (the emitter's life, or the particle life when that is shorter
// or the emitter endless) x count / period, in 64 bits.
std::int64_t ps_ScriptCapacity(const ParticleScript& script);

// A new system for the slot's script; none for an empty, unknown or
// unregistered slot, an empty emission or when no vertex buffer can be made.
ParticleSystemHandle ps_StartParticleSystem(std::int32_t slot, const Object* effect);
// Advances a system by `elapsedMs` (at least 1 is used), moving its emitter
// to `newPosition` (x, y, z, stop word) when given. False once it has ended;
// also false for a handle that reaches no system.
bool ps_UpdateParticleSystem(ParticleSystemHandle handle, std::int32_t elapsedMs, const float* newPosition, bool stop);
// Ends a system; a handle that reaches none frees nothing.
void ps_FreeParticleSystem(ParticleSystemHandle handle);
// Ends every system; handles given out before reach nothing afterwards.
// Every script resolves its shader again at its next registration.
void ps_FreeAllParticleSystems();

// The system of a handle, or null.
ParticleSystem* ps_GetParticleSystem(ParticleSystemHandle handle);
std::size_t ps_LiveSystemCount();

// --- drawing ---

// Writes the quads of the live particles, seen through `eye` (view x the
// entity's instance), into `vertices` (room for 4096 quads); the number of
// quads written.
std::int32_t ps_BuildQuads(const ParticleSystem& system, const engine::Mat4& eye, float* vertices);

// The registered shader of the entity's system as a draw-list handle: 0
// none, a shader handle, or the texture base plus the GL texture name.
std::int32_t ps_ParticleShaderHandle(const RenderEntity& entity);

// Rebuilds the quads when the system changed or the view is continuous,
// and draws them in the colour pass.
void ps_DrawParticleSystem(RenderEntity& entity);
