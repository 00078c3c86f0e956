/*
 * Each step an emitter turns its prototype's rate into a running credit and spends the whole part
 * on spawn tries at random points around itself. Tick lets Emission run only while fewer than
 * maxAlive entities are tracked, and Emission hands each try to SpawnOne. SpawnOne records the new
 * entity's id and a watcher side by side; OnObserverEvent removes the pair when the entity is
 * destroyed, which makes room for another. spawnedIds_ and watchers_ must change together, since
 * one index serves both.
 */
#include "classes/entities/emitter.h"

#include "classes/common/game_random.h"
#include "classes/common/world_steps.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"
#include "classes/entities/prototypes_manager.h"

#include <cmath>
#include <new>

namespace {

// Spreads the cycles of different emitters.
constexpr std::uint32_t kPhaseSalt = 0xFFC64E6Du;
// A float holds 24-bit integers exactly, so the masked phase converts without rounding.
constexpr std::uint32_t kPhaseMask = 0xFFFFFFu;

// A millisecond field as the unsigned count the step conversion takes;
// negative and not-a-number values count as 0.
std::int32_t StepsOfMs(float ms) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(ms >= 1.0f)) {
        return 0;
    }
    // As a float this literal is 2^31; the largest float below it, 2147483520, still fits an
    // int32, so the cast further down can't overflow.
    if (ms >= 2147483647.0f) {
        return MsToWorldSteps(2147483647);
    }
    return MsToWorldSteps(static_cast<std::int32_t>(static_cast<std::uint32_t>(ms)));
}

// The most spawns one step tries: a prototype's count per cycle may ask for
// millions a step, which no step can make.
constexpr std::int32_t kMaxSpawnsPerStep = 1024;

// The centre of the grid cell under a coordinate along one axis; false for
// a coordinate outside the 32-bit range, which no grid reaches.
bool CellCentre(float& value, std::int32_t origin, std::uint32_t cellSize) {
    if (!(value > -2147483648.0f && value < 2147483647.0f)) {
        return false;
    }
    // Unsigned arithmetic wraps where a signed difference could overflow. With origin 100 and cell
    // size 50, a value of 270 gives offset 170, cell 3 and centre 150 + 25 + 100 = 275. cellSize
    // must not be 0; SpawnOne checks that first.
    const std::uint32_t offset =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) - static_cast<std::uint32_t>(origin);
    const std::uint32_t cell = offset / cellSize;
    value = static_cast<float>(
        static_cast<std::int32_t>(cell * cellSize + cellSize / 2 + static_cast<std::uint32_t>(origin)));
    return true;
}

} // namespace

void EmitterPrototype::Load(FileReader& reader) {
    ObjectPrototype::Load(reader);
    ReadLe(reader, emitPrototypeId);
    ReadLe(reader, scatterRadius);
    ReadLe(reader, reserved);
    ReadLe(reader, maxAlive);
    ReadLe(reader, onMs);
    ReadLe(reader, offMs);
    ReadLe(reader, countPerCycle);
    ReadLe(reader, cycles);
}

Entity* EmitterPrototype::CreateEntity() {
    return new (std::nothrow) Emitter();
}

EmitterPrototype* Emitter::GetEmitterPrototype() const {
    return PrototypeAs<EmitterPrototype>(*this, class_code::PrototypeCodeOf(class_code::kEmitter));
}

bool Emitter::TestHolderChain() const {
    return prototype_ != nullptr && prototype_->HasFlag(kHoldsInsideFlag);
}

void Emitter::OnCreated() {
    const EmitterPrototype* prototype = GetEmitterPrototype();
    if (prototype != nullptr && prototype->maxAlive > 0) {
        // Only a first reservation, capped so that a huge maxAlive in the data doesn't claim the
        // memory up front.
        const auto room = static_cast<std::size_t>(prototype->maxAlive < 1024 ? prototype->maxAlive : 1024);
        spawnedIds_.reserve(room);
        watchers_.reserve(room);
    }
}

void Emitter::LeaveWorld() {
    watchers_.clear();
    spawnedIds_.clear();
    Object::LeaveWorld();
}

void Emitter::OnObserverEvent(std::int32_t event, ObserverEventArgs* args) {
    if (event != kEventDestroyed || args == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < watchers_.size(); ++i) {
        if (watchers_[i].get() == args->observer) {
            // Erasing destroys the observer that args points to, so args->observer must not be
            // used from here on.
            watchers_.erase(watchers_.begin() + static_cast<std::ptrdiff_t>(i));
            spawnedIds_.erase(spawnedIds_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// spawnedTotal_ is not in the record, so a load doesn't bring back how much of the cycles limit
// was used; CopyTo does carry it over.
void Emitter::Load(FileReader& reader) {
    Object::Load(reader);
    ReadLe(reader, spawnCredit_);
    ReadLe(reader, emitterValueA_);
    ReadLe(reader, stepCount_);
    ReadLe(reader, emitterValueB_);
    ReadLe(reader, emitterValueC_);
    ReadLe(reader, emitterValueE_);
    // The ids of a saved emitter name entities of another run.
    std::int32_t count = 0;
    ReadLe(reader, count);
    count = CapCountByRemaining(reader, count, 4);
    for (std::int32_t i = 0; i <= count; ++i) {
        std::int32_t unused = 0;
        ReadLe(reader, unused);
    }
}

// The ids and watchers stay behind, because those watchers report to this emitter; a fresh copy
// tracks no entities.
void Emitter::CopyTo(Entity& target) const {
    Object::CopyTo(target);
    auto& copy = static_cast<Emitter&>(target);
    copy.spawnCredit_ = spawnCredit_;
    copy.spawnedTotal_ = spawnedTotal_;
    copy.emitterValueA_ = emitterValueA_;
    copy.stepCount_ = stepCount_;
    copy.emitterValueB_ = emitterValueB_;
    copy.emitterValueC_ = emitterValueC_;
    copy.emitterValueD_ = emitterValueD_;
    copy.emitterValueE_ = emitterValueE_;
}

bool Emitter::Tick() {
    const EmitterPrototype* prototype = GetEmitterPrototype();
    // Compared as signed 64-bit, so a negative maxAlive spawns nothing instead of turning into a
    // huge count. While the emitter is full, stepCount_ stands still and the cycle pauses with it.
    if (prototype != nullptr && static_cast<std::int64_t>(spawnedIds_.size()) < prototype->maxAlive) {
        Emission();
        ++stepCount_;
    }
    return true;
}

void Emitter::Emission() {
    const EmitterPrototype* prototype = GetEmitterPrototype();
    if (prototype == nullptr || prototype->emitPrototypeId == 0) {
        return;
    }
    const std::int32_t on = StepsOfMs(prototype->onMs);
    const std::int32_t off = StepsOfMs(prototype->offMs);
    const auto phase = static_cast<float>(((id_ ^ kPhaseSalt) + static_cast<std::uint32_t>(stepCount_)) & kPhaseMask);
    const auto cycle = static_cast<float>(on + off);
    const bool withinTotal = prototype->cycles == 0 || static_cast<std::int64_t>(spawnedTotal_) <
                                                           static_cast<std::int64_t>(prototype->countPerCycle) *
                                                               static_cast<std::int64_t>(prototype->cycles);
    // The test of on comes before the division, which keeps a cycle of 0 out of it. With on 10 and
    // off 30, phase 85 leaves 85 - 2 x 40 = 5 and spawns, while phase 95 leaves 15 and pauses.
    if (on == 0 || !withinTotal || phase - std::trunc(phase / cycle) * cycle >= static_cast<float>(on)) {
        return;
    }
    // A credit from a saved record may be anything; one that no longer
    // changes by 1 (from about 2^24 up) would never run out.
    if (!std::isfinite(spawnCredit_)) {
        spawnCredit_ = 0.0f;
    }
    // Three spawns over 10 steps add 0.3 a step: the fourth step reaches about 1.2, tries one
    // spawn and keeps 0.2 for later steps.
    spawnCredit_ += static_cast<float>(prototype->countPerCycle) / static_cast<float>(on);
    if (!(spawnCredit_ >= 1.0f)) {
        return;
    }
    const float whole = std::floor(spawnCredit_);
    spawnCredit_ -= whole;
    // Compared as floats before the cast, since whole may exceed an int32. A credit of 1500.25
    // makes 1024 tries and leaves 0.25.
    const std::int32_t tries =
        whole < static_cast<float>(kMaxSpawnsPerStep) ? static_cast<std::int32_t>(whole) : kMaxSpawnsPerStep;
    for (std::int32_t i = 0; i < tries; ++i) {
        SpawnOne(*prototype);
    }
}

void Emitter::SpawnOne(const EmitterPrototype& emitter) {
    auto* spawned = dynamic_cast<ObjectPrototype*>(GetPrototypeByIndex(emitter.emitPrototypeId));
    CellGrid* grid = world_ != nullptr ? world_->GetPassabilityGrid() : nullptr;
    if (spawned == nullptr || grid == nullptr) {
        return;
    }
    GameRandom& random = GameRandom::Shared();
    const float r1 = static_cast<float>(random.NextDraw());
    const float r2 = static_cast<float>(random.NextDraw());
    const auto radius = static_cast<float>(emitter.scatterRadius);
    const auto maxDraw = static_cast<float>(GameRandom::kMaxDraw);
    // Maps a draw to -radius..+radius: with radius 200, a draw at a quarter of kMaxDraw gives 100
    // - 200 = -100.
    float x = position_.x + r1 * 2.0f * radius / maxDraw - radius;
    float y = position_.y + r2 * 2.0f * radius / maxDraw - radius;
    float z = 0.0f;
    if (!spawned->HasFlag(prototype_flag::kExactNetworkPosition)) {
        if (grid->cellSize == 0) {
            return;
        }
        if (!CellCentre(x, grid->originX, grid->cellSize) || !CellCentre(y, grid->originY, grid->cellSize)) {
            return; // off every grid: lost like a spawn on a closed cell
        }
        const float half = spawned->size.z / 2.0f;
        z = spawned->HasFlag(prototype_flag::kNegativeNetworkHeight) ? -half : half;
    } else {
        // Puts both bottoms at one height: an emitter at z 100 with height 40 and a spawned height
        // of 10 give 100 - 20 + 5 = 85.
        z = position_.z - emitter.size.z / 2.0f + spawned->size.z / 2.0f;
    }
    const std::uint16_t* cell = grid->CellAt(x, y);
    if (cell == nullptr || (*cell & kSpawnCellBits) != kSpawnCellBits) {
        return; // the spawn is lost, not retried
    }
    // Counted before the creation, so a failed creation uses up the total too, unlike a closed
    // cell.
    ++spawnedTotal_;
    Entity* entity = world_->CreateEntityFromPrototypeIndex(emitter.emitPrototypeId);
    if (entity == nullptr) {
        return;
    }
    spawnedIds_.push_back(entity->GetId());
    watchers_.push_back(std::make_unique<ObserverEntity>(entity, this));
    // The type check guards the cast, and the position is set before EnterWorld so that the entity
    // enters at its spawn point.
    if (class_code::IsKindOf(entity->GetType(), class_code::kObject)) {
        static_cast<Object*>(entity)->SetPosition({x, y, z}, true);
    }
    entity->EnterWorld();
}
