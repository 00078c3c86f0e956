/*
 * Runs a particle system as an object in the world, from its start to its removal. Tick starts the
 * system through OnCreated, advances it by one world step and counts down the life; Draw builds
 * the render entity once and adds it to the scene. Both work on the system handle held in render_,
 * which FreeParticles releases. The prototype's moveWithObject decides throughout whether the
 * particles follow the object or stay anchored at startPosition_.
 */
#include "classes/entities/effect.h"

#include "classes/common/world_steps.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"

#include <new>

namespace {

// The first advance of a new system.
constexpr std::int32_t kStartAdvanceMs = 20;
// Occlusion position modes: at the object, at the start of the trail.
constexpr std::int32_t kOcclusionAtObject = 1;
constexpr std::int32_t kOcclusionAtStart = 2;

} // namespace

EffectPrototype::EffectPrototype() {
    flags_ |= prototype_flag::kGlobal;
}

void EffectPrototype::Load(FileReader& reader) {
    ObjectPrototype::Load(reader);
    std::int32_t bits = 0;
    if (ReadLe(reader, bits)) {
        // Only the lowest bit counts: 3 gives true, 2 gives false.
        moveWithObject = (bits & 1) != 0;
    }
    ReadLe(reader, effectIndex);
    ReadLe(reader, lifeMs);
}

bool EffectPrototype::IsReady(std::int32_t shaderIndex) {
    const bool objectReady = ObjectPrototype::IsReady(shaderIndex);
    if (!objectReady || effectIndex == 0) {
        return objectReady;
    }
    const ResourceEntry* entry = entity_services::GetResource(ResourceKind::Effects, effectIndex);
    // A missing resource or a handle below 1 counts as ready, because there is no texture to wait
    // for; only one still loading holds the effect back.
    return entry == nullptr || entry->handle < 1 || !entity_services::IsParticleTextureLoading(entry->handle);
}

Entity* EffectPrototype::CreateEntity() {
    return new (std::nothrow) Effect();
}

Effect::Effect() {
    flags_ |= entity_flag::kNoShadow;
}

EffectPrototype* Effect::GetEffectPrototype() const {
    return PrototypeAs<EffectPrototype>(*this, class_code::PrototypeCodeOf(class_code::kEffect));
}

// Tick calls this on each step without particles, so it returns at once when a system is already
// running, and a failed start simply leaves the handle empty for the next try.
void Effect::OnCreated() {
    EffectPrototype* prototype = GetEffectPrototype();
    if (HasParticles() || prototype == nullptr) {
        return;
    }
    // The life is set once: a script that fails to start is tried again
    // every step, which must not keep the effect alive for ever.
    if (prototype->lifeMs != 0 && !lifeSet_) {
        lifeSteps_ = MsToWorldSteps(prototype->lifeMs);
    }
    lifeSet_ = true;
    if (prototype->effectIndex != 0) {
        const ResourceEntry* entry = entity_services::GetResource(ResourceKind::Effects, prototype->effectIndex);
        if (entry != nullptr && entry->handle > 0) {
            const ParticleSystemHandle system = entity_services::StartParticleSystem(entry->handle, this);
            if (!system.IsNone()) {
                render_.particleSystem = system;
                render_.particle = 1;
                // The Tick that starts a system advances it again by a full world step, on top of
                // these 20 ms.
                entity_services::UpdateParticleSystem(system, kStartAdvanceMs, nullptr, false);
            }
        }
    }
    prototype->IsReady(GetShaderIndex());
}

void Effect::FreeParticles() {
    if (HasParticles()) {
        entity_services::FreeParticleSystem(render_.particleSystem);
    }
    // The handle is emptied after the free so that the same system is not freed twice, for
    // instance when LeaveWorld follows a Tick that already released it.
    render_.particleSystem = {};
    render_.particle = 0;
}

void Effect::LeaveWorld() {
    FreeParticles();
    Object::LeaveWorld();
}

void Effect::Load(FileReader& reader) {
    Object::Load(reader);
    ReadLeVec3(reader, startPosition_);
    ReadLeVec3(reader, lastPosition_);
    ReadLe(reader, lifeSteps_);
    // Set again after the base load, so the flag holds whatever that load did to flags_.
    flags_ |= entity_flag::kNoShadow;
}

void Effect::CopyTo(Entity& target) const {
    Object::CopyTo(target);
    // The cast is unchecked, so the target must be an Effect.
    auto& copy = static_cast<Effect&>(target);
    copy.lifeSteps_ = lifeSteps_;
    copy.startPosition_ = startPosition_;
    copy.lastPosition_ = lastPosition_;
}

bool Effect::Tick() {
    if (!HasParticles()) {
        OnCreated();
    }
    const EffectPrototype* prototype = GetEffectPrototype();
    bool running = false;
    if (HasParticles()) {
        if (prototype != nullptr && prototype->moveWithObject) {
            // No offset is passed here, because the transform built in Draw already carries the
            // object's movement.
            running =
                entity_services::UpdateParticleSystem(render_.particleSystem, kWorldStepMs, nullptr, stopEmitting_);
        } else {
            const engine::Vec3 position = GetPosition();
            // The transform stays at the start position, so the movement goes in as an offset:
            // from x 100 to x 130 it is 30. The fourth value is 1 once emission is to stop.
            const float offset[4] = {position.x - startPosition_.x, position.y - startPosition_.y,
                                     position.z - startPosition_.z, stopEmitting_ ? 1.0f : 0.0f};
            running =
                entity_services::UpdateParticleSystem(render_.particleSystem, kWorldStepMs, offset, stopEmitting_);
            lastPosition_ = position;
        }
        if (!running) {
            // An unlimited effect starts its particles again on the next
            // step; a limited one ends with them.
            if (lifeSteps_ == kUnlimited) {
                FreeParticles();
            } else {
                // A life of 0 makes the countdown below remove the effect in this same step.
                lifeSteps_ = 0;
            }
        }
    }
    if (lifeSteps_ == kUnlimited) {
        return true;
    }
    // The value before the decrement is tested, so a life of 2 lasts through two steps and the
    // effect is removed on the third.
    const std::int32_t before = lifeSteps_--;
    if (before == 0) {
        if (world_ != nullptr) {
            world_->RemoveEntity(*this);
        }
        return false;
    }
    return true;
}

// Elements 0 to 11 take the three basis axes, four apiece with a 0 at the end, and 12 to 14 the
// position. An anchored effect gets the identity basis, so turning the object does not turn its
// particles.
void Effect::BuildParticleTransform(const EffectPrototype& prototype) {
    engine::Mat4& m = instance_.transform;
    const Basis basis = prototype.moveWithObject ? basis_ : IdentityBasis();
    const engine::Vec3 position = prototype.moveWithObject ? GetPosition() : startPosition_;
    for (int axis = 0; axis < 3; ++axis) {
        m.m[axis * 4 + 0] = basis[axis].x;
        m.m[axis * 4 + 1] = basis[axis].y;
        m.m[axis * 4 + 2] = basis[axis].z;
        m.m[axis * 4 + 3] = 0.0f;
    }
    m.m[12] = position.x;
    m.m[13] = position.y;
    m.m[14] = position.z;
    m.m[15] = 1.0f;
}

void Effect::Draw(std::intptr_t, std::intptr_t) {
    EffectPrototype* prototype = GetEffectPrototype();
    if (!render_.visible || prototype == nullptr) {
        return;
    }
    bool builtNow = false;
    if (!render_.built) {
        // Until both the resources and a running system are there, nothing is built, and the next
        // Draw asks again.
        if (!prototype->IsReady(GetShaderIndex()) || !HasParticles()) {
            return;
        }
        // The handle is held aside across Clear and put back after it, so the running system stays
        // attached to the rebuilt render entity.
        const ParticleSystemHandle system = render_.particleSystem;
        render_.Clear();
        if (prototype->HasFlag(prototype_flag::kFixedLod)) {
            render_.lodMode = RenderEntity::kLodModeFixed;
        }
        instance_.owner = this;
        // render_ keeps a pointer to this effect's own member, so the instance must stay at its
        // address while the list holds it.
        render_.instances.push_back(&instance_);
        render_.particleSystem = system;
        render_.particle = 1;
        render_.active = 1;
        render_.built = 1;
        builtNow = true;
    }
    // A newly built entity needs its transform even if the object never moved; later the matrix is
    // rebuilt only after a move or turn.
    if (builtNow || moved_ || rotated_) {
        moved_ = 0;
        rotated_ = 0;
        BuildParticleTransform(*prototype);
    }
    const bool follows = prototype->moveWithObject;
    // The occlusion point matches the transform: the object's position when the particles follow
    // it, the start position otherwise.
    entity_services::UpdateOcclusion(render_, follows ? kOcclusionAtObject : kOcclusionAtStart,
                                     follows ? GetPosition() : startPosition_);
    entity_services::AddModelToScene(render_);
}
