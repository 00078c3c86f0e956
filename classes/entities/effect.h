#pragma once

#include "classes/entities/object.h"

#include <cstdint>

// A world object that shows one particle system.
class EffectPrototype : public ObjectPrototype {
public:
    static constexpr std::int32_t kDefaultLifeMs = 5000;

    EffectPrototype();

    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kEffect); }
    // The object record, int32 (bit 0: the particles move with the
    // effect), int32 effect index, int32 life in milliseconds.
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;
    // The object's answer, and not while the texture of the effect's
    // particle script is still loading.
    bool IsReady(std::int32_t shaderIndex) override;

    // True: the particles are drawn in the effect's own frame; false: they
    // stay in the world frame of the start and only the emitter follows.
    bool moveWithObject = false;
    // 1-based index into the effect resources; 0 shows no particles.
    std::int32_t effectIndex = 0;
    // 0 keeps the life the effect already has.
    std::int32_t lifeMs = kDefaultLifeMs;
};

class Effect : public Object {
public:
    static constexpr std::int32_t kUnlimited = -1;
    // Where the start and last positions stand until they are set.
    static constexpr float kUnsetCoordinate = 1000000.0f;

    Effect();

    std::uint32_t GetType() const override { return class_code::kEffect; }
    void Draw(std::intptr_t context, std::intptr_t toWorldBatch) override;
    // Starts the particles unless they run; sets the life from the
    // prototype.
    void OnCreated() override;
    void LeaveWorld() override;
    // The object record, then the start and last positions and the steps
    // left.
    void Load(FileReader& reader) override;
    void CopyTo(Entity& target) const override;
    // Advances the particles one step; a limited effect whose steps are
    // spent removes itself and reports false.
    bool Tick() override;

    EffectPrototype* GetEffectPrototype() const;
    std::int32_t GetLifeSteps() const { return lifeSteps_; }
    void SetLifeSteps(std::int32_t steps) { lifeSteps_ = steps; }
    const engine::Vec3& GetStartPosition() const { return startPosition_; }
    void SetStartPosition(const engine::Vec3& position) { startPosition_ = position; }
    bool HasParticles() const { return !render_.particleSystem.IsNone(); }

private:
    void FreeParticles();
    void BuildParticleTransform(const EffectPrototype& prototype);

    std::int32_t lifeSteps_ = kUnlimited;
    engine::Vec3 startPosition_{kUnsetCoordinate, kUnsetCoordinate, kUnsetCoordinate};
    engine::Vec3 lastPosition_{kUnsetCoordinate, kUnsetCoordinate, kUnsetCoordinate};
    bool stopEmitting_ = false;
    bool lifeSet_ = false;
};
