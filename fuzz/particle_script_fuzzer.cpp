// Reads arbitrary bytes as a particle-script file and checks that every
// script it made keeps its slot and the limits of its keywords. The bytes
// after the first zero set an effect's variables (five bytes each: which
// variable, then its little-endian value); the first scripts then run as
// systems of that effect for a few steps, on buffers without GL, and their
// quads are built.

#include "classes/entities/object.h"
#include "classes/entities/var_id.h"
#include "classes/vantor/renderer/particle_systems.h"
#include "classes/vantor/renderer/particles.h"
#include "classes/vantor/renderer/render_layer_state.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kSystemsTried = 4;
// The zero and negative steps check that a system survives time standing still or running back;
// its age must be at least 1 after each step.
constexpr std::int32_t kStepsMs[] = {20, 40, 0, -40, 1000};
constexpr std::size_t kVariableRecordBytes = 5;

// Input bytes pick a name by its position, so reordering or inserting names changes what saved
// inputs do. With these 34 names, byte 36 picks index 2, effect_tmpl_shader.
constexpr const char* kVariables[] = {
    "effect_change_type",
    "effect_tmpl_area_as_object_size",
    "effect_tmpl_shader",
    "effect_tmpl_emitter_rate",
    "effect_tmpl_emitter_life_ms",
    "effect_tmpl_emitter_area",
    "effect_tmpl_emitter_initmax",
    "effect_tmpl_emitter_per_time",
    "effect_tmpl_area_radius",
    "effect_tmpl_area_size_x",
    "effect_tmpl_area_size_y",
    "effect_tmpl_area_size_z",
    "effect_tmpl_acceleration_x",
    "effect_tmpl_acceleration_y",
    "effect_tmpl_acceleration_z",
    "effect_tmpl_direction_x",
    "effect_tmpl_direction_y",
    "effect_tmpl_direction_z",
    "effect_tmpl_spread",
    "effect_tmpl_minspeed",
    "effect_tmpl_maxspeed",
    "effect_tmpl_drag",
    "effect_tmpl_spinrate",
    "effect_tmpl_life_ms",
    "effect_tmpl_size",
    "effect_tmpl_growby",
    "effect_tmpl_motionblurlag",
    "effect_tmpl_colour",
    "effect_tmpl_colourWhite",
    "effect_tmpl_fade_rgb",
    "effect_tmpl_fade_alpha",
    "effect_tmpl_fade_alpha_no",
    "effect_tmpl_motionblur",
    "effect_tmpl_outdirection",
};
constexpr std::size_t kVariableCount = sizeof kVariables / sizeof kVariables[0];

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The float limits are written as conditions that must hold, so a NaN fails them too, since every
// ordered comparison with NaN is false.
void checkScript(const ParticleScript& s) {
    Require(s.emissionCount >= 1 && s.emissionCount <= 20000);
    Require(s.emissionPeriodMs >= 1);
    Require(s.emitterLifeMs >= 0);
    Require(s.lifeMs >= 1);
    Require(s.area <= 2);
    Require(s.size >= 0.0f && s.size <= 10000.0f);
    Require(s.growth >= -10000.0f && s.growth <= 10000.0f);
    Require(s.spread >= 0.0f && s.spread <= 1.0f);
    Require(s.minSpeed >= 0.0f && s.maxSpeed >= s.minSpeed);
    Require(s.drag >= 0.0f && s.motionBlurLag >= 0.0f);
    // The squares are summed in double, so large float components cannot overflow. A zero
    // direction fails, being 1 away from unit length, while float rounding fits within the
    // tolerance.
    const double length = std::sqrt(double{s.direction[0]} * s.direction[0] + double{s.direction[1]} * s.direction[1] +
                                    double{s.direction[2]} * s.direction[2]);
    Require(std::fabs(length - 1.0) < 1e-3);
}

// Buffers are numbers; an upload must fit the buffer it goes to.
struct FakeBuffers {
    // Entry 0 is taken from the start with size 0, so the first vertex buffer gets number 1 and
    // any upload of data to buffer 0 fails.
    std::vector<std::size_t> sizes{0};

    // The hooks capture this, so the object must stay in place and outlive them; the entry point
    // clears them before it goes out of scope.
    ParticleBufferHooks Hooks() {
        ParticleBufferHooks hooks;
        hooks.createVertexBuffer = [this](std::size_t bytes) {
            sizes.push_back(bytes);
            return static_cast<std::uint32_t>(sizes.size() - 1);
        };
        hooks.uploadVertices = [this](std::uint32_t buffer, const float*, std::size_t bytes) {
            Require(buffer < sizes.size() && bytes <= sizes[buffer]);
        };
        hooks.createSharedBuffer = [](bool, const void*, std::size_t) { return std::uint32_t{1}; };
        // Deleting leaves the size entry alone, because buffer numbers are indexes into sizes and
        // must not shift.
        hooks.deleteBuffer = [](std::uint32_t) {};
        return hooks;
    }
};

void setVariables(ObjectPrototype& prototype, const std::uint8_t* data, std::size_t size) {
    // A tail shorter than one record is ignored: 12 bytes give records at 0 and 5 and leave two
    // unused.
    for (std::size_t at = 0; at + kVariableRecordBytes <= size; at += kVariableRecordBytes) {
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < 4; ++byte)
            value |= std::uint32_t{data[at + 1 + byte]} << (8 * byte);
        // Bytes 2, 0x10, 0x27, 0, 0 set effect_tmpl_shader to 0x2710, which is 10000. Four 0xFF
        // bytes give -1, so negative values are reached as well.
        prototype.MutableVars().Set(VarId(kVariables[data[at] % kVariableCount]), static_cast<std::int32_t>(value));
    }
}

void runSystem(std::int32_t slot, const Object& effect, std::vector<float>& vertices) {
    const ParticleSystemHandle handle = ps_StartParticleSystem(slot, &effect);
    // The pointer is fetched once and used through all steps, so an update must neither free nor
    // move the system. Null means the start was refused, which is an accepted outcome.
    const ParticleSystem* system = ps_GetParticleSystem(handle);
    if (system == nullptr)
        return;
    // This must hold before quads are built, because vertices has room for kMaxParticlesPerSystem
    // particles and no more.
    Require(system->capacity >= 1 && system->capacity <= kMaxParticlesPerSystem);
    Require(static_cast<std::int64_t>(system->capacity) <= ps_ScriptCapacity(*system->script));
    for (const std::int32_t ms : kStepsMs) {
        ps_UpdateParticleSystem(handle, ms, nullptr, false);
        Require(system->age >= 1);
        const std::int32_t quads = ps_BuildQuads(*system, engine::Mat4(), vertices.data());
        Require(quads >= 0 && quads <= system->capacity);
    }
    ps_FreeParticleSystem(handle);
    // A freed handle must no longer find a system.
    Require(ps_GetParticleSystem(handle) == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Scripts outlive a call, so those of the previous input are dropped first; otherwise the
    // result would depend on the order of inputs.
    ps_FreeScripts();
    // The reader works on a zero-terminated text: stop at the first zero.
    const std::string text(reinterpret_cast<const char*>(data), size);
    ps_ReadScript(text.c_str());
    // Slots are numbered from 1 and taken to be filled without gaps, so the first empty one ends
    // the walk.
    for (std::int32_t slot = 1; slot <= kMaxParticleScript; ++slot) {
        const ParticleScript* script = ps_GetScript(slot);
        if (script == nullptr) {
            break;
        }
        checkScript(*script);
    }

    FakeBuffers buffers;
    ps_SetBufferHooks(buffers.Hooks());
    // Resetting the shared random state makes an input behave the same on every run.
    ps_Random() = ParticleRandom{};
    GetRenderLayerState().ready = true;
    ObjectPrototype prototype;
    // Without a zero byte textEnd equals size and no variables are set. With size 8 and the zero
    // at index 2, 8 - 2 - 1 leaves 5 bytes, exactly one record.
    const std::size_t textEnd = std::strlen(text.c_str());
    if (textEnd < size)
        setVariables(prototype, data + textEnd + 1, size - textEnd - 1);
    Object effect;
    // The effect is given the prototype's address, so the prototype is declared first and
    // destroyed last.
    effect.SetPrototype(&prototype);
    // Sized for the largest system allowed, so one buffer serves every run.
    std::vector<float> vertices(static_cast<std::size_t>(kMaxParticlesPerSystem) * kParticleQuadVertices *
                                kParticleVertexFloats);
    for (std::int32_t slot = 1; slot <= kSystemsTried && ps_GetScript(slot) != nullptr; ++slot) {
        ps_ForgetScriptRegistrations();
        runSystem(ps_RegisterSlot(slot), effect, vertices);
    }
    // Systems go while the fake hooks are still installed, and the hooks are cleared before
    // buffers, which they point to, is destroyed.
    ps_FreeAllParticleSystems();
    GetRenderLayerState().ready = false;
    ps_SetBufferHooks({});
    return 0;
}
