/*
 * Gives an effect its own variant of a shared particle script when its variables ask for one.
 * GetParticleSystemPrototype checks two gate variables: with neither set it hands back the shared
 * script, otherwise it copies the script and passes the copy through the area, emitter, motion and
 * look steps. Their order matters, because later steps overwrite or rescale what earlier ones
 * wrote. A variable that reads 0 leaves its field as the script has it.
 */
#include "classes/vantor/renderer/particle_overrides.h"

#include "classes/common/runtime_assert.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/object.h"
#include "classes/entities/var_id.h"
#include "classes/vantor/renderer/common_program.h"
#include "classes/vantor/renderer/render_layer_state.h"

#include <algorithm>
#include <new>
#include <numbers>

namespace {

constexpr float kMsPerSecond = 1000.0f;
constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;
// The variables are whole numbers, so fractions come in thousandths: 250 stands for 0.25.
constexpr float kPerMille = 1000.0f;
// The floors of the script keywords that the emission divides by or is
// sized with.
constexpr std::int32_t kMaxEmissionCount = 20000;
// Keeps a flat or empty object from giving a box without thickness.
constexpr float kMinAreaExtent = 0.01f;

} // namespace

namespace {

// The variables an effect may change its script with, each id computed once.
namespace tmpl {
constexpr VarId shader{"effect_tmpl_shader"};
constexpr VarId emitterRate{"effect_tmpl_emitter_rate"};
constexpr VarId emitterLife{"effect_tmpl_emitter_life_ms"};
constexpr VarId emitterArea{"effect_tmpl_emitter_area"};
constexpr VarId emitterInitMax{"effect_tmpl_emitter_initmax"};
constexpr VarId emitterPeriod{"effect_tmpl_emitter_per_time"};
constexpr VarId areaRadius{"effect_tmpl_area_radius"};
constexpr VarId areaSize[3] = {VarId{"effect_tmpl_area_size_x"}, VarId{"effect_tmpl_area_size_y"},
                               VarId{"effect_tmpl_area_size_z"}};
constexpr VarId acceleration[3] = {VarId{"effect_tmpl_acceleration_x"}, VarId{"effect_tmpl_acceleration_y"},
                                   VarId{"effect_tmpl_acceleration_z"}};
constexpr VarId direction[3] = {VarId{"effect_tmpl_direction_x"}, VarId{"effect_tmpl_direction_y"},
                                VarId{"effect_tmpl_direction_z"}};
constexpr VarId spread{"effect_tmpl_spread"};
constexpr VarId minSpeed{"effect_tmpl_minspeed"};
constexpr VarId maxSpeed{"effect_tmpl_maxspeed"};
constexpr VarId drag{"effect_tmpl_drag"};
constexpr VarId spinRate{"effect_tmpl_spinrate"};
constexpr VarId life{"effect_tmpl_life_ms"};
constexpr VarId size{"effect_tmpl_size"};
constexpr VarId growBy{"effect_tmpl_growby"};
constexpr VarId motionBlurLag{"effect_tmpl_motionblurlag"};
constexpr VarId colour{"effect_tmpl_colour"};
constexpr VarId colourWhite{"effect_tmpl_colourWhite"};
constexpr VarId fadeRgb{"effect_tmpl_fade_rgb"};
constexpr VarId fadeAlpha{"effect_tmpl_fade_alpha"};
constexpr VarId fadeAlphaNo{"effect_tmpl_fade_alpha_no"};
constexpr VarId motionBlur{"effect_tmpl_motionblur"};
constexpr VarId outDirection{"effect_tmpl_outdirection"};
} // namespace tmpl

// The effect's value of a variable, its prototype's when it has none; 0
// means absent.
class EffectVars {
public:
    explicit EffectVars(const Object& effect) : effect_(effect) {}

    // Runs `apply` with the value when the variable is present.
    template <typename Apply>
    void With(VarId id, Apply apply) const {
        const std::int32_t value = effect_.GetVar(id);
        if (value != 0)
            apply(value);
    }
    bool Has(VarId id) const { return effect_.GetVar(id) != 0; }

private:
    // A reference, so the effect must outlive this reader.
    const Object& effect_;
};

// A shader-list index outside the list, or a layer not started, gives none.
ShaderRef shaderOfListIndex(std::int32_t index) {
    // The list counts from 1, and the index equal to the count is still valid.
    if (index < 1 || index > entity_services::ResourceCount(ResourceKind::Shaders))
        return {};
    const ResourceEntry* entry = entity_services::GetResource(ResourceKind::Shaders, index);
    if (entry == nullptr || !GetRenderLayerState().ready)
        return {};
    return r_RegisterShaderOrTexture(entry->name);
}

void applyAreaAsObjectSize(const Object& effect, ParticleScript& s) {
    const engine::Vec3 size = effect.GetSize();
    s.area = static_cast<std::uint8_t>(ParticleArea::kBox);
    // The object's size is the full edge and the script wants half of it: 100 gives 50, and 0
    // gives the floor of 0.01.
    s.boxHalfExtents = {std::max(size.x / 2.0f, kMinAreaExtent), std::max(size.y / 2.0f, kMinAreaExtent),
                        std::max(size.z / 2.0f, kMinAreaExtent)};
}

// The emitter's overrides. Those the emission divides by or is sized with
// keep the script keywords' floors; the rest are taken as they come.
void applyEmitterOverrides(const EffectVars& vars, ParticleScript& s) {
    // The result replaces the script's shader even when the lookup gives none.
    vars.With(tmpl::shader, [&](std::int32_t v) { s.shader = shaderOfListIndex(v); });
    // The clamp works on both ends: -5 becomes 1 and 50000 becomes 20000.
    vars.With(tmpl::emitterRate, [&](std::int32_t v) { s.emissionCount = std::clamp(v, 1, kMaxEmissionCount); });
    vars.With(tmpl::emitterLife, [&](std::int32_t v) { s.emitterLifeMs = v; });
    // Runs after applyAreaAsObjectSize, so an explicit area wins over the object's box. Only the
    // low byte is kept.
    vars.With(tmpl::emitterArea, [&](std::int32_t v) { s.area = static_cast<std::uint8_t>(v); });
    vars.With(tmpl::emitterInitMax, [&](std::int32_t) { s.emitAllAtStart = true; });
    // The period is the divisor of the emission count, so it must not reach 0.
    vars.With(tmpl::emitterPeriod, [&](std::int32_t v) { s.emissionPeriodMs = std::max(v, 1); });
    vars.With(tmpl::areaRadius, [&](std::int32_t v) { s.sphereRadius = static_cast<float>(v); });
    // These values are half extents already and are stored without halving, unlike the object's
    // size.
    for (std::size_t axis = 0; axis < 3; ++axis)
        vars.With(tmpl::areaSize[axis], [&](std::int32_t v) { s.boxHalfExtents[axis] = static_cast<float>(v); });
    for (std::size_t axis = 0; axis < 3; ++axis)
        vars.With(tmpl::acceleration[axis], [&](std::int32_t v) { s.acceleration[axis] = static_cast<float>(v); });
    for (std::size_t axis = 0; axis < 3; ++axis)
        vars.With(tmpl::direction[axis], [&](std::int32_t v) { s.direction[axis] = static_cast<float>(v); });
}

void applyMotionOverrides(const EffectVars& vars, ParticleScript& s) {
    // 250 gives 0.25, 1500 is held at 1 and a negative value at 0, so the share left for the main
    // direction, 1 - spread, stays within 0 to 1.
    vars.With(tmpl::spread,
              [&](std::int32_t v) { s.spread = std::clamp(static_cast<float>(v) / kPerMille, 0.0f, 1.0f); });
    vars.With(tmpl::minSpeed, [&](std::int32_t v) { s.minSpeed = static_cast<float>(v); });
    vars.With(tmpl::maxSpeed, [&](std::int32_t v) { s.maxSpeed = static_cast<float>(v); });
    vars.With(tmpl::drag, [&](std::int32_t v) { s.drag = static_cast<float>(v); });
    // Degrees become radians: 180 is stored as pi. This has to happen before the life override
    // below, which rescales the stored angle.
    vars.With(tmpl::spinRate, [&](std::int32_t v) { s.spin = static_cast<float>(v) * kRadiansPerDegree; });
    // The spin is the angle turned over a whole life, so a new life rescales it to keep the
    // turning speed: pi over 2000 ms becomes 2 pi over 4000 ms. The old lifeMs is the divisor and
    // may be replaced only after the division.
    vars.With(tmpl::life, [&](std::int32_t v) {
        const std::int32_t life = std::max(v, 1);
        s.spin = s.spin / (static_cast<float>(s.lifeMs) / kMsPerSecond) * (static_cast<float>(life) / kMsPerSecond);
        s.lifeMs = life;
    });
    vars.With(tmpl::size, [&](std::int32_t v) { s.size = static_cast<float>(v); });
    vars.With(tmpl::growBy, [&](std::int32_t v) { s.growth = static_cast<float>(v); });
    // A lag switches the blur on by itself. 150 is a lag of 0.15 seconds.
    vars.With(tmpl::motionBlurLag, [&](std::int32_t v) {
        s.motionBlurLag = static_cast<float>(v) / kPerMille;
        s.motionBlur = true;
    });
}

void applyLookOverrides(const EffectVars& vars, ParticleScript& s) {
    vars.With(tmpl::colour, [&](std::int32_t v) {
        const auto bits = static_cast<std::uint32_t>(v);
        // The lowest byte goes first: 0x40302010 is stored as 0x10, 0x20, 0x30, 0x40.
        for (std::size_t byte = 0; byte < 4; ++byte)
            s.colour[byte] = static_cast<std::uint8_t>(bits >> (8 * byte));
        // Also clears the flag for any other colour, so that a script that was opaque white takes
        // on the new one.
        s.opaqueWhite = bits == 0xFFFFFFFFu;
    });
    // Comes after the colour, so it wins when both are set.
    vars.With(tmpl::colourWhite, [&](std::int32_t) { s.opaqueWhite = true; });
    vars.With(tmpl::fadeRgb, [&](std::int32_t) { s.fadeRgb = true; });
    vars.With(tmpl::fadeAlpha, [&](std::int32_t) { s.fadeAlpha = true; });
    // Comes after fadeAlpha, so "no" wins when both are set.
    vars.With(tmpl::fadeAlphaNo, [&](std::int32_t) { s.fadeAlpha = false; });
    vars.With(tmpl::motionBlur, [&](std::int32_t) { s.motionBlur = true; });
    // Replaces the direction set by the script or by the direction variables. It still counts for
    // point emitters, which have no offset of their own and use it as their outward direction, and
    // for scripts with a spread above the minimum.
    vars.With(tmpl::outDirection, [&](std::int32_t) {
        s.directionOutwards = true;
        s.direction = {0.0f, 0.0f, 1.0f};
    });
}

} // namespace

// The result points either at the shared script or into `owns`, so `owns` must live as long as the
// result is used. A null effect gives the shared script and a null script gives null.
const ParticleScript* GetParticleSystemPrototype(const Object* effect, const ParticleScript* script,
                                                 std::unique_ptr<ParticleScript>& owns) {
    if (effect == nullptr || script == nullptr)
        return script;
    const EffectVars vars(*effect);
    // A name in front of :: is looked up among namespaces and types only, so the local `vars` does
    // not hide the namespace of that name.
    const bool asObjectSize = vars.Has(vars::effect_tmpl_area_as_object_size);
    if (!vars.Has(vars::effect_change_type) && !asObjectSize)
        return script;
    owns.reset(new (std::nothrow) ParticleScript(*script));
    if (owns == nullptr)
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "GetParticleSystemPrototype");
    ParticleScript& own = *owns;
    // Runs before the emitter step, so that explicit area and extent variables have the last word.
    if (asObjectSize)
        applyAreaAsObjectSize(*effect, own);
    applyEmitterOverrides(vars, own);
    applyMotionOverrides(vars, own);
    applyLookOverrides(vars, own);
    return owns.get();
}
