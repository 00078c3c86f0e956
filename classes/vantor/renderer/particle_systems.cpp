/*
 * Simulates particle systems on the CPU and draws them as textured quads facing the viewer.
 * Starting one picks a script, sizes its particle slots and vertex buffer from it, and files the
 * system in one static table; callers hold a handle. An update moves the emitter, ages and moves
 * the living particles, fills dead slots with new ones and marks the system changed. Drawing then
 * rebuilds and uploads the quads and hands them to r_DrawSurface with the texture coordinates and
 * indices that ps_Init built for all systems.
 */
#include "classes/vantor/renderer/particle_systems.h"

#include "classes/common/runtime_assert.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/render_state_helpers.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_stages.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "engine/renderer/texture_2d.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <numbers>

// Sections: limits and state; the generator; buffers and shared data; start
// and free; update and spawn; quads and drawing.

namespace {

// --- limits and state ---

constexpr float kMsPerSecond = 1000.0f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// The angle between neighbouring entries of the sine and cosine tables.
constexpr float kAngleStep = kTwoPi / static_cast<float>(kParticleAngleSteps);
// Up to this spread a new particle's direction gets no random part.
constexpr float kMinSpread = 0.01f;
// Directions shorter than this are not normalised, which would divide by almost nothing.
constexpr float kMinNormalLength = 2e-37f;
// Added to the squared length of a streak, so that a particle that stands still does not divide by
// zero.
constexpr float kBlurDistanceFloor = 0.001f;
// After this many draws in a sphere the tries are pulled in towards the
// centre; the tries are bounded (the centre after the last) so that no
// radius can hold up the step.
constexpr std::int32_t kSphereTriesBeforeShrink = 4;
constexpr float kSphereShrink = 0.707f;
constexpr std::int32_t kMaxSphereTries = 64;
constexpr std::uint32_t kRandomMultiplier = 1103515245u;
constexpr std::uint32_t kRandomIncrement = 12345u;
constexpr std::uint32_t kRandomMask = 0x7FFFu;
constexpr float kRandomMax = 32767.0f;

struct SystemTable {
    // Ordered by serial: the order systems were started in.
    std::map<std::uint64_t, std::unique_ptr<ParticleSystem>> live;
    std::uint64_t nextSerial = 1;
    // Copied into each handle at the start and raised when all systems are freed, which makes the
    // older handles fail in ps_GetParticleSystem.
    std::uint32_t generation = 1;
    ParticleBufferHooks hooks;
    ParticleSharedData shared;
    // Scratch space for building quads, shared by all systems and overwritten by each rebuild.
    std::vector<float> staging;
};

SystemTable& systems() {
    // Built on first use, so other static objects can reach it whatever their order of
    // construction.
    static SystemTable table;
    return table;
}

// Callers add in 64 bits and come here to narrow. The age of a long dead particle thus stops at
// 2147483647 instead of wrapping to a negative age, which would count as alive.
std::int32_t saturate(std::int64_t value) {
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, kLow, kHigh));
}

// A float as a whole number, saturating at the int32 range; NaN reads 0.
std::int32_t truncateSaturating(double value) {
    // NaN differs from itself. It has to be caught here, since clamp would let it through and
    // converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, kLow, kHigh));
}

} // namespace

// --- the generator ---

float ParticleRandom::Next() {
    state = state * kRandomMultiplier + kRandomIncrement;
    // Uses bits 16 to 30, because the low bits of a generator of this kind repeat in short cycles.
    // The mask's top value divided by kRandomMax is 1, so both 0 and 1 can come out.
    return static_cast<float>((state >> 16) & kRandomMask) / kRandomMax;
}

ParticleRandom& ps_Random() {
    // All systems draw from this one sequence, so the numbers one system gets depend on which
    // others spawned before it.
    static ParticleRandom random;
    return random;
}

// --- buffers and shared data ---

namespace {

std::uint32_t glCreateVertexBuffer(std::size_t bytes) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    if (buffer == 0)
        return 0;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Only reserves the storage; glUploadVertices fills it later and must stay within this size.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

void glUploadVertices(std::uint32_t buffer, const float* vertices, std::size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

const ParticleBufferHooks& hooks() {
    return systems().hooks;
}

std::uint32_t createVertexBuffer(std::size_t bytes) {
    // A hook that is not installed falls back to the GL call, each hook on its own.
    return hooks().createVertexBuffer ? hooks().createVertexBuffer(bytes) : glCreateVertexBuffer(bytes);
}

void uploadVertices(std::uint32_t buffer, const float* vertices, std::size_t bytes) {
    if (hooks().uploadVertices)
        hooks().uploadVertices(buffer, vertices, bytes);
    else
        glUploadVertices(buffer, vertices, bytes);
}

std::uint32_t createSharedBuffer(bool indices, const void* data, std::size_t bytes) {
    return hooks().createSharedBuffer ? hooks().createSharedBuffer(indices, data, bytes)
                                      : gl_CreateStaticBuffer(indices, data, bytes);
}

void deleteBuffer(std::uint32_t buffer) {
    // Lets callers free names that were never created, as ps_Init does on its first run.
    if (buffer == 0)
        return;
    if (hooks().deleteBuffer)
        hooks().deleteBuffer(buffer);
    else
        gl_DeleteBuffer(buffer);
}

// The application's minimised flag, which the window's iconify callback
// keeps.
bool windowMinimized() {
    return GetRenderClientState().windowMinimized;
}

void buildTexCoords(std::vector<float>& texCoords) {
    // The corners run in the same order as the vertices of the quad functions: lower left, lower
    // right, upper right, upper left.
    static constexpr float kCorners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    texCoords.resize(static_cast<std::size_t>(kMaxParticlesPerSystem) * 8);
    for (std::size_t quad = 0; quad < static_cast<std::size_t>(kMaxParticlesPerSystem); ++quad)
        std::copy(std::begin(kCorners), std::end(kCorners), texCoords.begin() + quad * 8);
}

void buildIndices(std::vector<std::uint16_t>& indices) {
    indices.resize(static_cast<std::size_t>(kMaxParticlesPerSystem) * kParticleQuadIndices);
    for (std::size_t quad = 0; quad < static_cast<std::size_t>(kMaxParticlesPerSystem); ++quad) {
        // Quad 1 owns vertices 4 to 7 and gets 4, 5, 6 and 4, 6, 7. The indices have 16 bits, so
        // the particle limit times four vertices must not exceed 65536.
        const auto i = static_cast<std::uint16_t>(quad * kParticleQuadVertices);
        const std::uint16_t triangles[kParticleQuadIndices] = {
            i, static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 2),
            i, static_cast<std::uint16_t>(i + 2), static_cast<std::uint16_t>(i + 3)};
        std::copy(std::begin(triangles), std::end(triangles), indices.begin() + quad * kParticleQuadIndices);
    }
}

void buildAngleTables(ParticleSharedData& shared) {
    for (std::int32_t k = 0; k < kParticleAngleSteps; ++k) {
        // Entry k holds the angle at k steps of a full turn, which angleIndex relies on when it
        // divides by kAngleStep. Computed in double to keep rounding out of the table.
        const double angle = static_cast<double>(k) * 2.0 * std::numbers::pi / kParticleAngleSteps;
        shared.sine[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(angle));
        shared.cosine[static_cast<std::size_t>(k)] = static_cast<float>(std::cos(angle));
    }
}

} // namespace

void ps_SetBufferHooks(ParticleBufferHooks installed) {
    // Buffers are deleted through whatever hooks are installed at that moment, so change them
    // while no buffers are held.
    systems().hooks = std::move(installed);
}

const ParticleBufferHooks& ps_GetBufferHooks() {
    return systems().hooks;
}

const ParticleSharedData& ps_SharedData() {
    return systems().shared;
}

void ps_Init() {
    ParticleSharedData& shared = systems().shared;
    // Releases the buffers of an earlier call, so that running this again does not leak them.
    ps_FreeSharedData();
    buildTexCoords(shared.texCoords);
    buildIndices(shared.indices);
    buildAngleTables(shared);
    shared.texCoordBuffer = createSharedBuffer(false, shared.texCoords.data(), shared.texCoords.size() * sizeof(float));
    shared.indexBuffer = createSharedBuffer(true, shared.indices.data(), shared.indices.size() * sizeof(std::uint16_t));
    shared.built = true;
}

void ps_FreeSharedData() {
    ParticleSharedData& shared = systems().shared;
    deleteBuffer(shared.texCoordBuffer);
    deleteBuffer(shared.indexBuffer);
    // Zeroed names make a second call harmless. The arrays in memory stay until the next ps_Init.
    shared.texCoordBuffer = 0;
    shared.indexBuffer = 0;
    shared.built = false;
}

// --- start and free ---

std::int64_t ps_ScriptCapacity(const ParticleScript& script) {
    // The capacity is how many particles can be alive together: those emitted during one particle
    // life, or during the emitter's life if that is shorter. An emitter life of 0 means endless.
    // With life 2000, count 10 and period 100 that is 200; an emitter life of 500 lowers it to 50.
    const bool lifeBounds = script.emitterLifeMs == 0 || script.emitterLifeMs >= script.lifeMs;
    const std::int64_t span = lifeBounds ? script.lifeMs : script.emitterLifeMs;
    if (script.emissionPeriodMs <= 0)
        return 0;
    // The span is 64 bits wide, so the product is too. The division rounds down and may give 0,
    // which ps_StartParticleSystem refuses.
    return span * script.emissionCount / script.emissionPeriodMs;
}

ParticleSystem* ps_GetParticleSystem(ParticleSystemHandle handle) {
    SystemTable& table = systems();
    // A handle from before the last ps_FreeAllParticleSystems fails here by its generation, one
    // freed singly by its missing serial. The returned pointer holds until the system is freed.
    if (handle.IsNone() || handle.generation != table.generation)
        return nullptr;
    const auto found = table.live.find(handle.serial);
    return found == table.live.end() ? nullptr : found->second.get();
}

std::size_t ps_LiveSystemCount() {
    return systems().live.size();
}

// Gives an empty handle when the slot has no registered script, when the script leaves room for no
// particle, or when no buffer could be made. The unique_ptr cleans up on those paths, and a serial
// is used up only on success.
ParticleSystemHandle ps_StartParticleSystem(std::int32_t slot, const Object* effect) {
    const ParticleScript* shared = ps_GetScript(slot);
    if (shared == nullptr || !shared->registered)
        return {};
    std::unique_ptr<ParticleSystem> system(new (std::nothrow) ParticleSystem());
    if (system == nullptr)
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "ps_StartParticleSystem");
    // The script pointer may lead into ownScript, which the system holds itself, so both last
    // equally long.
    system->script = GetParticleSystemPrototype(effect, shared, system->ownScript);
    const std::int64_t capacity = ps_ScriptCapacity(*system->script);
    if (capacity <= 0)
        return {};
    system->capacity = static_cast<std::int32_t>(std::min<std::int64_t>(capacity, kMaxParticlesPerSystem));
    system->vertexBuffer = createVertexBuffer(static_cast<std::size_t>(system->capacity) * kParticleQuadBytes);
    if (system->vertexBuffer == 0)
        return {};
    Particle dead;
    // A slot is free when its age exceeds the life, so one millisecond past it marks the slots as
    // empty from the start.
    dead.age = saturate(std::int64_t{system->script->lifeMs} + 1);
    try {
        system->particles.assign(static_cast<std::size_t>(system->capacity), dead);
    } catch (const std::bad_alloc&) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "ps_StartParticleSystem");
    }
    SystemTable& table = systems();
    const ParticleSystemHandle handle{table.nextSerial++, table.generation};
    table.live.emplace(handle.serial, std::move(system));
    return handle;
}

void ps_FreeParticleSystem(ParticleSystemHandle handle) {
    // Makes freeing a stale or already freed handle do nothing, and guarantees that the find below
    // succeeds.
    if (ps_GetParticleSystem(handle) == nullptr)
        return;
    SystemTable& table = systems();
    const auto found = table.live.find(handle.serial);
    deleteBuffer(found->second->vertexBuffer);
    table.live.erase(found);
}

void ps_FreeAllParticleSystems() {
    SystemTable& table = systems();
    for (auto& [serial, system] : table.live)
        deleteBuffer(system->vertexBuffer);
    table.live.clear();
    // The serials run on, and together with the new generation this keeps old handles from ever
    // matching a later system.
    ++table.generation;
    ps_ForgetScriptRegistrations();
}

// --- update and spawn ---

namespace {

using Vec3f = std::array<float, 3>;

float lengthOf(const Vec3f& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vec3f scaled(const Vec3f& v, float factor) {
    return {v[0] * factor, v[1] * factor, v[2] * factor};
}

// The place of a new particle by the emitter's area, and the offset from
// the emitter an outward direction follows.
struct SpawnPlace {
    // False for an area of unknown kind; the particle then keeps the position last stored in its
    // slot.
    bool placed = true;
    Vec3f position{};
    Vec3f offset{};
};

// Draws points in the surrounding cube until one lies in the sphere. With radius 10 the point (9,
// 9, 0) is 12.7 from the centre and rejected; from the fifth try on it would be pulled in to
// (6.36, 6.36, 0), about 9 away, and accepted.
Vec3f sphereOffset(float radius, ParticleRandom& random) {
    for (std::int32_t tries = 1; tries <= kMaxSphereTries; ++tries) {
        Vec3f p = {random.NextSigned() * radius, random.NextSigned() * radius, random.NextSigned() * radius};
        if (tries > kSphereTriesBeforeShrink)
            p = scaled(p, kSphereShrink);
        if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] <= radius * radius)
            return p;
    }
    return {};
}

SpawnPlace placeParticle(const ParticleSystem& system, const ParticleScript& s, ParticleRandom& random) {
    SpawnPlace place;
    const auto& p = system.position;
    switch (static_cast<ParticleArea>(s.area)) {
    case ParticleArea::kPoint: {
        // Picks a random point on the path the emitter covered in this step, so that a fast
        // emitter leaves a trail and not clumps. Moving from x = 0 to 10, a draw of 0.3 places the
        // particle at 3.
        const float r = random.Next();
        for (std::size_t axis = 0; axis < 3; ++axis)
            place.position[axis] = system.previousPosition[axis] + system.movement[axis] * r;
        // A point has no offset of its own, so "outwards" is the script's direction here.
        place.offset = s.direction;
        return place;
    }
    case ParticleArea::kSphere:
        place.offset = sphereOffset(s.sphereRadius, random);
        break;
    case ParticleArea::kBox:
        for (std::size_t axis = 0; axis < 3; ++axis)
            place.offset[axis] = random.NextSigned() * s.boxHalfExtents[axis];
        break;
    default:
        place.placed = false;
        return place;
    }
    for (std::size_t axis = 0; axis < 3; ++axis)
        place.position[axis] = p[axis] + place.offset[axis];
    return place;
}

Vec3f spawnDirection(const ParticleScript& s, const SpawnPlace& place, ParticleRandom& random) {
    const float keep = 1.0f - s.spread;
    // Mixes the direction with noise: a spread of 0.25 keeps 0.75 of it and adds up to 0.25 of
    // random per axis. The outward offset is used only below this threshold. The length does not
    // matter, as spawnParticle normalises the result.
    if (s.spread > kMinSpread) {
        Vec3f d = scaled(s.direction, keep);
        for (float& axis : d)
            axis += random.NextSigned() * s.spread;
        return d;
    }
    return scaled(s.directionOutwards ? place.offset : s.direction, keep);
}

void spawnParticle(const ParticleSystem& system, Particle& particle, ParticleRandom& random) {
    const ParticleScript& s = *system.script;
    // Spreads the births over the step: with a step of 16 ms the ages run from 1 to 16, and a draw
    // of 0.5 gives 8.5, cut to 8.
    particle.age = truncateSaturating(1.0 + random.Next() * (static_cast<double>(system.lastStep) - 1.0));
    const SpawnPlace place = placeParticle(system, s, random);
    if (place.placed)
        particle.position = place.position;
    const Vec3f direction = spawnDirection(s, place, random);
    const float speed = s.minSpeed + random.Next() * (s.maxSpeed - s.minSpeed);
    const float length = lengthOf(direction);
    // A direction of almost no length stays as it is, and the particle hardly moves.
    const Vec3f unit = length < kMinNormalLength ? direction : scaled(direction, 1.0f / length);
    particle.velocity = scaled(unit, speed);
}

// Velocity changes before position, so the acceleration already counts in this step. Drag uses
// `dt` and the motion `moveDt`; they differ only when spreadOverLife makes one long move.
void moveParticle(Particle& particle, const ParticleScript& s, float dt, float moveDt) {
    for (std::size_t axis = 0; axis < 3; ++axis)
        particle.velocity[axis] += s.acceleration[axis] * moveDt;
    // A drag of 2 over 0.1 seconds leaves 80 percent of the velocity.
    if (s.drag > 0.0f)
        particle.velocity = scaled(particle.velocity, 1.0f - s.drag * dt);
    for (std::size_t axis = 0; axis < 3; ++axis)
        particle.position[axis] += particle.velocity[axis] * moveDt;
}

void movePositions(ParticleSystem& system, const float* newPosition) {
    const bool first = system.age == 0;
    std::copy_n(system.position.begin(), 3, system.previousPosition.begin());
    // Four floats are read: the place and a fourth value that stops emission when it is not 0, see
    // emissionOf. A null pointer keeps the last place, so the movement is 0.
    if (newPosition != nullptr)
        std::copy_n(newPosition, 4, system.position.begin());
    // On the first step there is no earlier place; without this the trail would begin at whatever
    // position the system was created with.
    if (first)
        std::copy_n(system.position.begin(), 3, system.previousPosition.begin());
    for (std::size_t axis = 0; axis < 3; ++axis)
        system.movement[axis] = system.position[axis] - system.previousPosition[axis];
}

// How many particles this step emits.
std::int64_t emissionOf(const ParticleSystem& system, bool first, bool stop) {
    const ParticleScript& s = *system.script;
    // Takes the total due by now minus what has been emitted, so that fractions are not lost
    // between steps. With 10 per 100 ms, age 16 makes 1 due, and age 32 makes 3 due, of which 2
    // are new. After the age has wrapped to 1 the result is negative, which sets the emitted count
    // back.
    std::int64_t n = std::int64_t{s.emissionCount} * system.age / s.emissionPeriodMs - system.emitted;
    if (first && s.emitAllAtStart)
        n = system.capacity;
    if (stop || system.position[3] != 0.0f)
        n = 0;
    // Past the emitter's life nothing more comes. Otherwise the number is cut to the free slots,
    // counted with the living of the last step; the rest stays due, because only the cut number is
    // added to `emitted`.
    if (s.emitterLifeMs != 0 && s.emitterLifeMs < system.age)
        n = 0;
    else if (n > 0 && system.live + n > system.capacity)
        n = system.capacity - system.live;
    return n;
}

std::int32_t ageLiving(ParticleSystem& system, std::int32_t a, float dt) {
    const ParticleScript& s = *system.script;
    std::int32_t live = 0;
    for (Particle& particle : system.particles) {
        particle.age = saturate(std::int64_t{particle.age} + a);
        // An age equal to the life is still alive, the same limit that spawn and ps_BuildQuads
        // use.
        if (particle.age > s.lifeMs)
            continue;
        ++live;
        moveParticle(particle, s, dt, dt);
    }
    return live;
}

void spawn(ParticleSystem& system, std::int64_t n) {
    const std::int32_t life = system.script->lifeMs;
    std::size_t slot = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        // The search goes on from the last slot filled, so one pass over the slots serves the
        // whole batch.
        while (slot < system.particles.size() && system.particles[slot].age <= life)
            ++slot;
        if (slot == system.particles.size()) {
            // No slot is left, so the particle is taken off the count again and stays due.
            --system.emitted;
            continue;
        }
        spawnParticle(system, system.particles[slot], ps_Random());
        // Steps past the slot even when a long step gave the new particle an age beyond its life,
        // which would make it look free again.
        ++slot;
    }
}

// The first step of an emit-all-at-start system: the particles look as if
// they had been emitted evenly over one life already.
void spreadOverLife(ParticleSystem& system, std::int32_t a, float dt) {
    const ParticleScript& s = *system.script;
    const auto count = static_cast<double>(system.capacity);
    // The step is at least 1 ms, so the division holds. A life of 2000 with a step of 16 makes 125
    // steps.
    const auto steps = static_cast<double>(s.lifeMs / a);
    for (std::size_t i = 0; i < system.particles.size(); ++i) {
        Particle& particle = system.particles[i];
        // Runs from 1 for slot 0 down to 1 / count for the last. With 100 slots and a life of
        // 2000, slot 50 gets 0.5: it becomes 1000 ms older and moves once by half the steps.
        const double f = 1.0 - static_cast<double>(i) / count;
        particle.age = truncateSaturating(static_cast<double>(particle.age) + static_cast<double>(s.lifeMs) * f);
        moveParticle(particle, s, dt, static_cast<float>(steps * f * dt));
    }
    // The emitter now counts as one life old, and emissionOf goes on from there.
    system.age = s.lifeMs;
}

} // namespace

// Returns false when the handle is stale or the system has ended. An ended system is not freed
// here; its owner still has to call ps_FreeParticleSystem.
bool ps_UpdateParticleSystem(ParticleSystemHandle handle, std::int32_t elapsedMs, const float* newPosition, bool stop) {
    ParticleSystem* system = ps_GetParticleSystem(handle);
    if (system == nullptr)
        return false;
    const ParticleScript& s = *system->script;
    // While the window is minimised, endless systems stand still. Those with a limited life go on,
    // so that they can end.
    if (windowMinimized() && s.emitterLifeMs == 0)
        return true;
    // Every step lasts at least a millisecond: the spread of an
    // emit-all-at-start system divides by it.
    const std::int32_t a = std::max(elapsedMs, 1);
    // Read before the age moves on, since age 0 is what marks the first step; movePositions makes
    // the same test.
    const bool first = system->age == 0;
    movePositions(*system, newPosition);
    system->lastStep = a;
    const std::int64_t age = std::int64_t{system->age} + a;
    // An overflowing age restarts at 1 and not at 0, which would be taken for a first step.
    system->age = age > std::numeric_limits<std::int32_t>::max() ? 1 : static_cast<std::int32_t>(age);
    const float dt = static_cast<float>(a) / kMsPerSecond;
    const std::int64_t n = emissionOf(*system, first, stop);
    system->emitted = saturate(system->emitted + n);
    // The living are aged before the new particles are added, because those already get their age
    // within this step from spawnParticle.
    system->live = ageLiving(*system, a, dt);
    // A negative n only corrects the emitted count, so it must not lower the number of living.
    system->live = saturate(system->live + std::max<std::int64_t>(n, 0));
    spawn(*system, n);
    if (first && s.emitAllAtStart)
        spreadOverLife(*system, a, dt);
    system->changed = true;
    // Needs both: the emitter's time is over and the last particle is gone. An emitter life of 0
    // never ends.
    const bool ended = system->live == 0 && s.emitterLifeMs != 0 && system->age >= s.emitterLifeMs;
    return !ended;
}

// --- quads and drawing ---

namespace {

struct QuadInput {
    float x = 0.0f, y = 0.0f, z = 0.0f; // eye-space centre
    float half = 0.0f;                  // half the side
    float remaining = 0.0f;             // life left, 1 at birth
};

float* putVertex(float* out, float x, float y, float z, float remaining) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = remaining;
    return out + kParticleVertexFloats;
}

// Built in eye space with one depth for all corners, so the quad faces the viewer.
float* plainQuad(const QuadInput& q, float* out) {
    out = putVertex(out, q.x - q.half, q.y - q.half, q.z, q.remaining);
    out = putVertex(out, q.x + q.half, q.y - q.half, q.z, q.remaining);
    out = putVertex(out, q.x + q.half, q.y + q.half, q.z, q.remaining);
    return putVertex(out, q.x - q.half, q.y + q.half, q.z, q.remaining);
}

// The table entry of an angle; the angle is reduced to one turn first, so
// that any angle, however large, indexes inside the table.
std::size_t angleIndex(float angle) {
    const double turn = std::fmod(std::fabs(static_cast<double>(angle)), 2.0 * std::numbers::pi);
    // An infinite angle becomes NaN in fmod and takes entry 0.
    if (!(turn == turn))
        return 0;
    // The remainder catches a turn so close to the full circle that rounding yields the entry
    // after the last.
    return static_cast<std::size_t>(turn / kAngleStep) % kParticleAngleSteps;
}

float* spunQuad(const QuadInput& q, float angle, float* out) {
    const ParticleSharedData& shared = systems().shared;
    const std::size_t index = angleIndex(angle);
    // The table is looked up by the angle's size alone. Sine changes its sign with the angle and
    // cosine does not, so only the sine is flipped.
    const float sine = angle < 0.0f ? -shared.sine[index] : shared.sine[index];
    const float r = q.half * sine;
    const float c = q.half * shared.cosine[index];
    out = putVertex(out, q.x - c + r, q.y - c - r, q.z, q.remaining);
    out = putVertex(out, q.x + c + r, q.y + r - c, q.z, q.remaining);
    out = putVertex(out, q.x + c - r, q.y + c + r, q.z, q.remaining);
    return putVertex(out, q.x - r - c, q.y + c - r, q.z, q.remaining);
}

// A streak from where the particle was `lag` seconds ago (at most its age)
// to where it is, as wide as the particle.
float* blurredQuad(const QuadInput& q, const Particle& particle, const ParticleScript& s, const engine::Mat4& eye,
                   float* out) {
    // Caps the lag at the particle's age in seconds, so that the streak does not reach back before
    // its birth.
    const float k = std::min(static_cast<float>(particle.age) / kMsPerSecond, s.motionBlurLag);
    float tail[3];
    // Runs constant acceleration backwards to find the earlier place; drag is left out.
    for (std::size_t axis = 0; axis < 3; ++axis)
        tail[axis] = particle.position[axis] - particle.velocity[axis] * k + s.acceleration[axis] / 2.0f * k * k;
    MatrixTransformPoint(eye, tail);
    const float dx = q.x - tail[0];
    const float dy = q.y - tail[1];
    // The offsets stand at right angles to the streak. For a streak of 10 along x and a half side
    // of 2, `along` comes to about 2 and `across` to 0, so the corners lie 2 above and below it.
    const float d = q.half / (dx * dx + dy * dy + kBlurDistanceFloor);
    const float across = dy * std::fabs(dy) * d;
    const float along = dx * std::fabs(dx) * d;
    out = putVertex(out, q.x + across, q.y - along, q.z, q.remaining);
    out = putVertex(out, q.x - across, q.y + along, q.z, q.remaining);
    out = putVertex(out, tail[0] - across, tail[1] + along, tail[2], q.remaining);
    return putVertex(out, tail[0] + across, tail[1] - along, tail[2], q.remaining);
}

} // namespace

std::int32_t ps_BuildQuads(const ParticleSystem& system, const engine::Mat4& eye, float* vertices) {
    // Lets spun quads be built without ps_Init and its buffers. The flag stays false, so such a
    // call fills the tables each time.
    if (!systems().shared.built)
        buildAngleTables(systems().shared);
    const ParticleScript& s = *system.script;
    const auto life = static_cast<float>(s.lifeMs);
    std::int32_t quads = 0;
    float* out = vertices;
    for (std::size_t slot = 0; slot < system.particles.size(); ++slot) {
        const Particle& particle = system.particles[slot];
        if (particle.age > s.lifeMs)
            continue;
        // With life 2000 and age 500 this is 0.25; a growth of 8 and a size of 4 then give a half
        // side of 6, with 0.75 of the life remaining.
        const float spent = static_cast<float>(particle.age) / life;
        QuadInput q;
        float centre[3] = {particle.position[0], particle.position[1], particle.position[2]};
        MatrixTransformPoint(eye, centre);
        q.x = centre[0];
        q.y = centre[1];
        q.z = centre[2];
        q.half = spent * s.growth + s.size;
        q.remaining = 1.0f - spent;
        // Blur takes precedence over spin. Even and odd slots turn in opposite directions, and a
        // particle stays in its slot, so it keeps its direction for life.
        if (s.motionBlur)
            out = blurredQuad(q, particle, s, eye, out);
        else if (s.spin != 0.0f)
            out = spunQuad(q, spent * s.spin * (slot % 2 == 0 ? -1.0f : 1.0f), out);
        else
            out = plainQuad(q, out);
        ++quads;
    }
    return quads;
}

namespace {

std::int32_t handleOf(const ShaderRef& shader) {
    if (shader.isShader())
        return shader.handle();
    // Textures are numbered from kTextureHandleBase, so one integer can stand for either kind; 0
    // means neither.
    if (shader.isTexture())
        return kTextureHandleBase + static_cast<std::int32_t>(shader.texturePointer()->getName());
    return 0;
}

std::uint32_t packColour(const std::array<std::uint8_t, 4>& colour) {
    // The first byte lands in the lowest bits, undoing the split that applyLookOverrides makes:
    // 0x10, 0x20, 0x30, 0x40 become 0x40302010.
    return std::uint32_t{colour[0]} | std::uint32_t{colour[1]} << 8 | std::uint32_t{colour[2]} << 16 |
           std::uint32_t{colour[3]} << 24;
}

// The quads are rebuilt once per world step, not per frame, unless the view
// asks for every frame.
void rebuildWhenChanged(ParticleSystem& system, const RenderEntity& entity) {
    const RenderView& view = GetRenderLayerState().currentView;
    if (!system.changed && !view.continuous)
        return;
    const RenderInstance* own = entity.OwnInstance();
    // The view and the instance's transform are worked into the vertices here, so they take effect
    // only when the quads are rebuilt.
    const engine::Mat4 eye = MatrixProduct(view.viewMatrix, own != nullptr ? own->transform : engine::Mat4());
    std::vector<float>& staging = systems().staging;
    // Sized for the largest system allowed, so ps_BuildQuads cannot run past the end whichever
    // system is drawn.
    staging.resize(static_cast<std::size_t>(kMaxParticlesPerSystem) * kParticleQuadVertices * kParticleVertexFloats);
    const std::int32_t quads = ps_BuildQuads(system, eye, staging.data());
    uploadVertices(system.vertexBuffer, staging.data(), static_cast<std::size_t>(quads) * kParticleQuadBytes);
    system.vertexCount = quads * kParticleQuadVertices;
    system.changed = false;
}

std::uint32_t surfaceFlags(const ParticleScript& s, const RenderEntity& entity, std::uint32_t& colour) {
    std::uint32_t flags = 0;
    // The entity's colour beats the script's, and 0 means it has none. For an opaque white script
    // without an entity colour, `colour` is left unwritten and the flag stays off.
    if (entity.color != 0) {
        flags |= surface_flag::kColourOverride;
        colour = entity.color;
    } else if (!s.opaqueWhite) {
        flags |= surface_flag::kColourOverride;
        colour = packColour(s.colour);
    }
    if (s.fadeAlpha)
        flags |= surface_flag::kParticleFadeAlpha;
    if (s.fadeRgb)
        flags |= surface_flag::kParticleFadeRgb;
    return flags;
}

} // namespace

std::int32_t ps_ParticleShaderHandle(const RenderEntity& entity) {
    const ParticleSystem* system = ps_GetParticleSystem(entity.particleSystem);
    return system != nullptr ? handleOf(system->script->shader) : 0;
}

void ps_DrawParticleSystem(RenderEntity& entity) {
    ParticleSystem* system = ps_GetParticleSystem(entity.particleSystem);
    if (system == nullptr || system->live <= 0)
        return;
    rebuildWhenChanged(*system, entity);
    const std::int32_t quads = system->vertexCount / kParticleQuadVertices;
    // `live` can include particles spawned past their life in a long step, which get no quad, so
    // the built count is checked as well.
    if (quads <= 0)
        return;
    const ParticleScript& s = *system->script;
    const ParticleSharedData& shared = systems().shared;
    SurfaceContext context;
    context.particle = 1;
    context.vertexCount = system->vertexCount;
    // Living quads are packed without gaps, so the shared indices serve from their start: 50 quads
    // are 200 vertices and 300 indices.
    context.indexCount = quads * kParticleQuadIndices;
    context.buffers.positions = system->vertexBuffer;
    context.buffers.texCoords = shared.texCoordBuffer;
    context.buffers.indices = shared.indexBuffer;
    context.shader = s.shader;
    // Also fills in colourOverride when it sets the matching flag.
    context.flags = surfaceFlags(s, entity, context.colourOverride);
    context.queryOwner = entity.OwnInstance();
    r_DrawSurface(context);
}
