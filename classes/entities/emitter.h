#pragma once

#include "classes/entities/object.h"

#include <cstdint>
#include <memory>
#include <vector>

// What an emitter spawns and how often.
class EmitterPrototype : public ObjectPrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kEmitter); }
    // The object record (without the model fields), then the eight fields
    // below in their order.
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;

    // 0 spawns nothing.
    std::int32_t emitPrototypeId = 0;
    // Half the side of the square the spawned entities land in.
    std::int32_t scatterRadius = 200;
    std::int32_t reserved = 200;
    std::int32_t maxAlive = 1;
    // The spawning and the pausing part of a cycle, in milliseconds.
    float onMs = 1.0f;
    float offMs = 0.0f;
    std::int32_t countPerCycle = 1;
    // The emitter stops after countPerCycle x cycles spawns; 0 never stops.
    std::int32_t cycles = 0;
};

// An invisible object that keeps spawning entities of one prototype around
// itself, at most a given number alive at once.
class Emitter : public Object {
public:
    // The prototype flag that makes what the emitter holds count as inside.
    static constexpr std::uint32_t kHoldsInsideFlag = 0x40000;
    // Both marks a cell needs to take a spawned entity.
    static constexpr std::uint16_t kSpawnCellBits = 0x201;

    std::uint32_t GetType() const override { return class_code::kEmitter; }
    bool TestHolderChain() const override;
    void Draw(std::intptr_t, std::intptr_t) override {}
    void OnCreated() override;
    void LeaveWorld() override;
    // Forgets a spawned entity when it is destroyed.
    void OnObserverEvent(std::int32_t event, ObserverEventArgs* args) override;
    void Load(FileReader& reader) override;
    void CopyTo(Entity& target) const override;
    // Spawns while fewer than the most alive are; always true.
    bool Tick() override;

    // One step of spawning: a try for each whole spawn of the credit, 1024
    // at most; the whole spawns past those are dropped.
    void Emission();

    EmitterPrototype* GetEmitterPrototype() const;
    const std::vector<std::uint32_t>& GetSpawnedIds() const { return spawnedIds_; }
    std::int32_t GetStepCount() const { return stepCount_; }
    std::int32_t GetSpawnedTotal() const { return spawnedTotal_; }

private:
    // Tries one spawn at a random point of the square.
    void SpawnOne(const EmitterPrototype& emitter);

    std::vector<std::uint32_t> spawnedIds_;
    std::vector<std::unique_ptr<ObserverEntity>> watchers_;
    std::int32_t stepCount_ = 0;
    float spawnCredit_ = 0.0f;
    std::int32_t spawnedTotal_ = 0;
    std::int32_t emitterValueA_ = 0;
    std::int32_t emitterValueB_ = -1;
    std::int32_t emitterValueC_ = 0;
    std::int32_t emitterValueD_ = 0;
    std::int32_t emitterValueE_ = 100;
};
