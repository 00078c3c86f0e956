/*
 * Carries out one world step of whatever a person is doing now. Work looks at the kind of the
 * person's stored reflex and runs the matching step, which sets motions, may move the person, and
 * writes the follow-up reflex back into the person. A move spans many steps, keeping its speed in
 * the record, and on arrival turns into a pause or a stand. A shot first spends steps turning,
 * then fires once and becomes a stand. What a reflex word means depends on the kind, so records
 * are best made by OfKind, Move and Shoot.
 */
#include "classes/entities/reflex.h"

#include "classes/common/game_random.h"
#include "classes/common/world_steps.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/order.h"
#include "classes/entities/person.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/shot_weapon.h"
#include "classes/entities/var_id.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

// Index of this file:
//   record builders, geometry helpers
//   stand, move and walk pause
//   shooting: hit point, effects, the shot motion

namespace {

// A step's turn toward its goal is at most this many degrees.
constexpr float kTurnDegrees = 20.0f;
// A move has arrived within this distance in x and y; the step is tested
// every this many units.
constexpr float kArriveReach = 20.0f;
// Stands in for a zero ray component, so that the divisions in RayBoxExit stay finite.
constexpr float kRayStepZero = 0.00001f;
// Walk pauses after an arrival, in world steps and milliseconds.
constexpr std::int32_t kKeyboardPauseSteps = 7;
constexpr std::int32_t kPilotablePauseSteps = 3;
constexpr std::int32_t kDefaultWalkStayWaitMs = 150;
// A robot whose speed stat is below this, and whose prototype sets no wait, stands at once on
// arrival instead of pausing.
constexpr float kStandSpeed = 20.0f;
constexpr std::int32_t kStatSpeed = 2;
// Robots hit by a shot are sought this far around the target.
constexpr float kHitSearchReach = 100.0f;
// Drops the low 12 bits, so class codes that differ from kRobot only there still match.
constexpr std::uint32_t kRobotClassMask = 0xFFFFF000u;
constexpr float kHitScatter = 20.0f;
// Weapons with a maximum range below this play the attack motion, if the person has one.
constexpr float kCloseCombatRange = 1000.0f;
// Shots draw trails up to this many; a larger count from a damaged record
// would stall the step.
constexpr std::int32_t kMaxTrails = 64;

// Both ends can occur: a draw of kMaxDraw gives exactly 1.
float Draw01() {
    return static_cast<float>(GameRandom::Shared().NextDraw()) / static_cast<float>(GameRandom::kMaxDraw);
}

// r * 20 / 32767 - 10: an offset of up to 10 units either way.
float Scatter() {
    return static_cast<float>(GameRandom::Shared().NextDraw()) * kHitScatter /
               static_cast<float>(GameRandom::kMaxDraw) -
           kHitScatter / 2.0f;
}

engine::Vec3 Add(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

engine::Vec3 Sub(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

engine::Vec3 Scale(const engine::Vec3& v, float k) {
    return {v.x * k, v.y * k, v.z * k};
}

// Takes a vector from the basis's own axes to world axes: (2, 0, 0) becomes twice basis[0].
engine::Vec3 TurnInto(const Basis& basis, const engine::Vec3& v) {
    return Add(Add(Scale(basis[0], v.x), Scale(basis[1], v.y)), Scale(basis[2], v.z));
}

// Tests a square, not a circle, and ignores height. With a reach of 20 an offset of (19, 19) is
// inside although it is almost 27 away, while (20, 0) is outside.
bool Within(const engine::Vec3& a, const engine::Vec3& b, float reach) {
    return std::fabs(a.x - b.x) < reach && std::fabs(a.y - b.y) < reach;
}

bool IsPlayerRobot(const Person& person) {
    // Compares ids, so the holder and the person need not be the same pointer.
    const Entity* holder = entity_services::GetPlayerHolder();
    return holder != nullptr && holder->GetId() == person.GetId();
}

bool IsRobot(const Entity& entity) {
    return class_code::IsKindOf(entity.GetType(), class_code::kRobot);
}

// Converting a float outside the int32 range is undefined, so NaN, infinities and magnitudes from
// 2.0e9 up become 0. Other values lose their fraction: -3.7 gives -3.
std::int32_t Trunc(float value) {
    return std::isfinite(value) && std::fabs(value) < 2.0e9f ? static_cast<std::int32_t>(value) : 0;
}

// ----- stand, move and walk pause -----

void StartWalkPause(Person& person, std::int32_t end) {
    // The end is a world step, not a duration. An end of 0 never runs out: the pause lasts until
    // something else replaces the reflex.
    Reflex pause = Reflex::OfKind(kReflexWalkPause);
    pause.SetInt(Reflex::kPauseEnd, end);
    person.SetReflex(pause);
}

void Arrive(Person& person) {
    const EntityInterfaceView view = entity_services::GetInterfaceView();
    const bool ownRobot = view.inGame && IsPlayerRobot(person);
    const std::int32_t step = person.GetStepCount();
    // The own robot has reached this move's target but not yet the cell it was sent to. It keeps
    // its walk motion while the route goes on. With keyboard control the pause is limited:
    // arriving at step 100 sets the end to 107, and WalkPause switches to a stand at step 108.
    // Other controls get the endless pause.
    if (ownRobot && !entity_services::IsOnMoveTargetCell()) {
        entity_services::UpdateRoute(0);
        const std::string& control = entity_services::GetOptions().gameControl;
        StartWalkPause(person, control == "WASD" || control == "Arrows" ? step + kKeyboardPauseSteps : 0);
    } else {
        const EntityPrototype* prototype = person.GetPrototype();
        if (!IsRobot(person)) {
            person.SetReflexKind(kReflexStand);
        } else if (prototype != nullptr && prototype->HasFlag(prototype_flag::kPilotable)) {
            StartWalkPause(person, step + kPilotablePauseSteps);
        } else {
            // With no wait set, a speed stat of 15 leads to a stand and a stat of 30 to the
            // default 150 ms. A wait of 400 is used whatever the speed. The milliseconds become
            // world steps before they are added to the current step.
            std::int32_t wait = prototype != nullptr ? prototype->GetVars().Get(vars::reflex_walk_stay_wait_ms) : 0;
            if (wait == 0 && person.GetStat(kStatSpeed, 0.0f, true) < kStandSpeed) {
                person.SetReflexKind(kReflexStand);
            } else {
                wait = wait == 0 ? kDefaultWalkStayWaitMs : wait;
                StartWalkPause(person, step + MsToWorldSteps(wait));
            }
        }
        // Reached only when the own robot stands on its target cell, so the whole walk is over and
        // not just one leg of it.
        if (ownRobot) {
            entity_services::ClearMoveFlag();
            entity_services::UpdateRoute(0);
        }
    }
    // Asked after the new reflex is in place, so the rest test sees the person as the arrival left
    // it.
    if (person.HasFlag(entity_flag::kWatched) && entity_services::IsEntityAtRest(person)) {
        entity_services::UnwatchEntity(person);
    }
}

void MoveStep(Person& person) {
    // This refers to the reflex inside the person, so the speed written below carries over to the
    // next step. Arrive replaces that reflex, so nothing may read this one afterwards.
    Reflex& reflex = person.MutableReflex();
    const engine::Vec3 p = person.GetStoredPosition();
    const engine::Vec3 target = reflex.Vec(Reflex::kTargetX);
    // A person already within reach does not move; the travel is then zero and the loop below
    // arrives at its first test.
    if (!Within(target, p, kArriveReach)) {
        engine::Vec3 d = Sub(target, p);
        d.normalize();
        person.TurnTowards(kTurnDegrees, d);
        float speed = reflex.Float(Reflex::kSpeed);
        const float accel = reflex.Float(Reflex::kAccel);
        // Speed grows by the acceleration and is then cut to the speed stat: 18 with an
        // acceleration of 5 and a stat of 20 becomes 23, then 20. Without acceleration the
        // record's speed is used unchanged, even above the stat.
        if (accel > 0.0f) {
            const float most = person.GetStat(kStatSpeed, 0.0f, true);
            if (speed < most) {
                speed += accel;
            }
            if (most < speed) {
                speed = most;
            }
            reflex.SetFloat(Reflex::kSpeed, speed);
        }
        person.SetPosition(Add(p, Scale(d, speed)), false);
        person.SetMotion(kMotionWalk, 1);
    }
    // Arrival is tested along the whole step, so a fast mover cannot pass
    // its target between two steps.
    const engine::Vec3 q = person.GetStoredPosition();
    const engine::Vec3 travel = Sub(q, p);
    float length = travel.length();
    if (std::isnan(length)) {
        return;
    }
    if (length < engine::kMathTolerance) {
        length = 0.0f;
    }
    // A zero length would divide by zero; the zero vector makes the loop test the start point
    // alone.
    const engine::Vec3 u = length > 0.0f ? Scale(travel, 1.0f / length) : engine::Vec3();
    // A step of 50 is tested at 0, 20 and 40 from its start. A target 55 ahead is 15 from the last
    // of these, so it counts as reached. One 65 ahead is missed now, but is within reach at the
    // start of the next step.
    for (std::int32_t k = 0; kArriveReach * static_cast<float>(k) <= length; ++k) {
        if (Within(target, Add(p, Scale(u, kArriveReach * static_cast<float>(k))), kArriveReach)) {
            Arrive(person);
            return;
        }
    }
}

void WalkPause(Person& person) {
    const std::int32_t end = person.GetReflex().Int(Reflex::kPauseEnd);
    // The end step itself still belongs to the pause.
    if (end == 0 || person.GetStepCount() <= end) {
        person.SetMotion(kMotionWalk, 1);
        return;
    }
    person.MutableReflex() = Reflex::OfKind(kReflexStand);
    person.SetMotion(kMotionStay, 1);
}

void Dying(Person& person) {
    // Going back to a stand makes this run once. The death motion is requested last, after the two
    // that reset the current one.
    person.MutableReflex() = Reflex::OfKind(kReflexStand);
    person.SetMotion(kMotionStay, 1);
    person.SetMotion(kMotionNone, 1);
    person.SetMotion(kMotionDeath, 1);
}

// ----- shooting -----

struct Shot {
    // The person and weapon are references, so a Shot must not outlive the ShootStep call that
    // builds it. The muzzle is a world position, and the direction is level.
    Person& person;
    const ShotWeapon& weapon;
    engine::Vec3 target;
    engine::Vec3 muzzle;
    engine::Vec3 direction;
    engine::Vec3 hit;
    float effectScale = 1.0f;
};

float EffectScale(const ShotWeapon& weapon) {
    // Drawn before the branch, so each call uses one random number either way. Without an icon the
    // scale is 0.5 to 1.5. With one it follows the effect size: 64 on a mortar gives 64 / 32 * 0.5
    // + 0.5 = 1.5, plus up to 0.1.
    const float r = Draw01();
    if (weapon.icon == 0) {
        return r + 0.5f;
    }
    const float divisor = weapon.weaponKind == ShotWeapon::kKindMortar ? 32.0f : 70.0f;
    return static_cast<float>(weapon.effectSize) / divisor * 0.5f + 0.5f + r * 0.1f;
}

Object* FirstRobotNear(const engine::Vec3& point) {
    EntityWorld* world = entity_services::GetFirstWorld();
    if (world == nullptr) {
        return nullptr;
    }
    std::vector<Object*> found;
    world->GetActivesInRect({point.x - kHitSearchReach, point.y - kHitSearchReach, 0.0f},
                            {point.x + kHitSearchReach, point.y + kHitSearchReach, 0.0f}, found);
    // Takes the first robot in the order the world lists them, which need not be the nearest.
    for (Object* object : found) {
        if (object != nullptr && (object->GetType() & kRobotClassMask) == class_code::kRobot) {
            return object;
        }
    }
    return nullptr;
}

// A plausible point on the robot near the target, else the target scattered.
engine::Vec3 HitPoint(const Shot& shot, bool searchRobot) {
    engine::Vec3 hit = shot.target;
    Object* robot = searchRobot ? FirstRobotNear(hit) : nullptr;
    if (robot == nullptr) {
        hit.x += Scatter();
        hit.y += Scatter();
        hit.z += Scatter();
        return hit;
    }
    const engine::Vec3 size = robot->GetSize();
    // The hit height lies between 20% and 80% of h, which is capped at twice the muzzle height. A
    // robot 100 tall and a muzzle at 30 give h = 60 and an offset from 12 to 48.
    const float h = std::min(size.z, 2.0f * shot.muzzle.z);
    const float zOffset = h * 0.2f + (h * 0.8f - h * 0.2f) * Draw01();
    // Two opposite corners of the robot's box, centred on the origin and turned with the robot.
    // Turning may make a component of the first larger than that of the second; RayBoxExit takes
    // either order.
    const engine::Vec3 a = TurnInto(robot->GetBasis(), Scale(size, -0.5f));
    const engine::Vec3 b = TurnInto(robot->GetBasis(), Scale(size, 0.5f));
    // The ray runs from the box's centre back toward the shooter, so it leaves through the side
    // that faces the shot. For an unturned robot 40 wide and a shot along +x, the exit is at x =
    // -20. This is a separate variable because RayBoxExit may change it.
    engine::Vec3 back = Scale(shot.direction, -1.0f);
    const engine::Vec3 exit = RayBoxExit(engine::Vec3(), back, a, b);
    hit.x = shot.target.x + exit.x;
    hit.y = shot.target.y + exit.y + Scatter();
    // The height comes from the robot's box and the muzzle; the target's own z plays no part here.
    hit.z = exit.z + zOffset + Scatter();
    return hit;
}

std::string ShotText(const char* format, const Shot& shot, const engine::Vec3& place, std::int32_t prototype,
                     const Entity* effect) {
    const EntityPrototype* effectPrototype = GetPrototypeByIndex(prototype);
    char text[512];
    // The format must take four integers, a string and an integer, in that order. Text beyond 511
    // characters is cut off.
    std::snprintf(text, sizeof(text), format, Trunc(shot.target.x), Trunc(shot.target.y), Trunc(place.x),
                  Trunc(place.y), effectPrototype != nullptr ? effectPrototype->GetName().c_str() : "",
                  effect != nullptr ? static_cast<int>(effect->GetId()) : 0);
    return text;
}

// Enters the effect into the world; an entry that fails is reported and
// the effect removed, and the shot goes on.
bool EnterEffect(EntityWorld& world, Object& effect, const Shot& shot, const engine::Vec3& place,
                 std::int32_t prototype, bool isHit) {
    try {
        effect.EnterWorld();
        return true;
    } catch (const std::exception& error) {
        const char* format =
            isHit ? "REFLEX_TYPE_SHOOT::CreateHitEffect Hit target x:%d y:%d exception place in root position x:%d "
                    "y:%d prot:%s index:%d\n"
                  : "REFLEX_TYPE_SHOOT::CreateHitEffect Effect target x:%d y:%d exception place x:%d y:%d prot:%s "
                    "index:%d\n";
        // The message reads the effect's id, so it is built before the effect is removed.
        entity_services::AddRobotMessage(ShotText(format, shot, place, prototype, &effect) + error.what());
        world.RemoveEntity(effect);
        return false;
    }
}

Object* MakeEffect(const Shot& shot, std::int32_t prototype, const engine::Vec3& place, const engine::Vec3& direction,
                   const char* failure, bool isHit = false) {
    EntityWorld* world = shot.person.GetWorld();
    // Checked before anything is created, so an effect out of view costs no entity. Null from this
    // function means that no effect was left in the world.
    if (prototype == 0 || world == nullptr || !world->IsInView(prototype, place)) {
        return nullptr;
    }
    Entity* entity = world->CreateEntityFromPrototypeIndex(prototype);
    if (entity == nullptr) {
        return nullptr;
    }
    if (!class_code::IsKindOf(entity->GetType(), class_code::kObject)) {
        world->RemoveEntity(*entity);
        return nullptr;
    }
    auto& effect = static_cast<Object&>(*entity);
    // Direction, scale and place are all set before the effect enters the world. From here on each
    // failure removes the entity again.
    effect.SetDirection(direction, true);
    effect.SetScale({shot.effectScale, shot.effectScale, shot.effectScale});
    if (!effect.SetPosition(place, true)) {
        entity_services::AddRobotMessage(ShotText(failure, shot, place, prototype, &effect));
        world->RemoveEntity(effect);
        return nullptr;
    }
    return EnterEffect(*world, effect, shot, place, prototype, isHit) ? &effect : nullptr;
}

bool InsideWorld(const engine::Vec3& point) {
    // A NaN coordinate fails these comparisons and so counts as outside. Height is not tested.
    return point.x >= -kMaxWorldCoordinate && point.x <= kMaxWorldCoordinate && point.y >= -kMaxWorldCoordinate &&
           point.y <= kMaxWorldCoordinate;
}

void LauncherEffects(const Shot& shot) {
    Object* projectile =
        MakeEffect(shot, shot.weapon.shotEffect, shot.muzzle, shot.direction,
                   "REFLEX_TYPE_SHOOT::CreateHitEffect Shot rocket target x:%d y:%d bad position x:%d y:%d prot:%s "
                   "index:%d");
    if (projectile == nullptr) {
        return;
    }
    if (!InsideWorld(shot.hit)) {
        entity_services::AddRobotMessage(ShotText(
            "REFLEX_TYPE_SHOOT::CreateHitEffect Hit rocket target x:%d y:%d bad position x:%d y:%d prot:%s index:%d",
            shot, shot.hit, shot.weapon.shotEffect, projectile));
        return;
    }
    // The projectile gets the hit point and the hit effect's prototype as an order, so no hit
    // effect is made here. The record lives on this stack frame and is passed as an integer, so
    // its address is good only during the call.
    RocketOrderUpdate update;
    update.flags = RocketOrderUpdate::kTarget | RocketOrderUpdate::kDirection | RocketOrderUpdate::kPrototype;
    update.target = shot.hit;
    update.direction = shot.direction;
    update.prototype = shot.weapon.hitEffect;
    projectile->UpdateOrder(kOrderRocket, reinterpret_cast<std::intptr_t>(&update));
}

void GunEffects(const Shot& shot) {
    MakeEffect(shot, shot.weapon.shotEffect, shot.muzzle, shot.direction,
               "REFLEX_TYPE_SHOOT::CreateHitEffect Shot target x:%d y:%d bad position x:%d y:%d prot:%s index:%d");
    EntityWorld* world = shot.person.GetWorld();
    if (shot.weapon.trailEffect != 0 && world != nullptr && world->IsInView(shot.weapon.trailEffect, shot.muzzle)) {
        const float s = shot.weapon.trailSpread;
        // A count of zero or less makes no trails.
        const std::int32_t count = std::min(shot.weapon.trailCount, kMaxTrails);
        for (std::int32_t i = 0; i < count; ++i) {
            engine::Vec3 direction = shot.direction;
            // Each component shifts by up to the spread either way: with 0.1, a draw of 0 gives
            // -0.1 and a draw of 1 gives +0.1. Normalizing afterwards brings the direction back to
            // unit length.
            direction.z += Draw01() * 2.0f * s - s;
            direction.y += Draw01() * 2.0f * s - s;
            direction.x += Draw01() * 2.0f * s - s;
            direction.normalize();
            MakeEffect(shot, shot.weapon.trailEffect, shot.muzzle, direction,
                       "REFLEX_TYPE_SHOOT::CreateHitEffect Trail target x:%d y:%d bad position x:%d y:%d prot:%s "
                       "index:%d");
        }
    }
    MakeEffect(shot, shot.weapon.hitEffect, shot.hit, shot.direction,
               "REFLEX_TYPE_SHOOT::CreateHitEffect Hit target x:%d y:%d bad position x:%d y:%d prot:%s index:%d", true);
}

bool HasMotion(const Person& person, std::int32_t kind) {
    const ActivePrototype* prototype = person.GetActivePrototype();
    return prototype != nullptr && ActivePrototype::FindMotion(prototype->motions, kind) != nullptr;
}

void EndShot(Person& person, const ShotWeapon& weapon, bool firstSide) {
    // Ends the shoot reflex, so each one fires a single shot.
    person.MutableReflex() = Reflex::OfKind(kReflexStand);
    person.SetMotion(kMotionStay, 1);
    person.SetMotion(kMotionNone, 1);
    // A weapon with range 600 uses the attack motion if the person has it. Otherwise a shot from
    // the second side uses the right-hand motion when present, and what remains falls back to
    // kMotionShoot, whose presence is not checked.
    const bool closeCombat = static_cast<float>(weapon.rangeMax) < kCloseCombatRange || weapon.alwaysAttackMotion;
    if (closeCombat && HasMotion(person, kMotionAttack)) {
        person.SetMotion(kMotionAttack, 1);
    } else if (!firstSide && HasMotion(person, kMotionShootRight)) {
        person.SetMotion(kMotionShootRight, 1);
    } else {
        person.SetMotion(kMotionShoot, 1);
    }
}

void ShootStep(Person& person) {
    // A copy, because EndShot overwrites the person's own reflex.
    const Reflex reflex = person.GetReflex();
    const engine::Vec3 target = reflex.Vec(Reflex::kShotTargetX);
    const engine::Vec3 p = person.GetPosition();
    // Until the turn reports success the shoot reflex stays in place, so the next step turns
    // further and nothing is fired yet.
    if (!person.TurnTowards(kTurnDegrees, DirectionXY(p, target))) {
        return;
    }
    const std::int32_t weaponId = reflex.Int(Reflex::kWeapon);
    const ShotWeapon weapon =
        ReadShotWeapon(GetPrototypeByIndex(weaponId != 0 ? weaponId : EntityPrototype::kDefaultPrototypeIndex));
    const std::uint32_t flags = reflex.words[Reflex::kShotFlags];
    Shot shot{person, weapon, target, {}, {}, {}};
    shot.effectScale = EffectScale(weapon);
    // The muzzle is stored relative to the person's own axes, so it is turned only now that the
    // person faces the target.
    const engine::Vec3 offset = TurnInto(person.GetBasis(), reflex.Vec(Reflex::kMuzzleX));
    shot.muzzle = Add(p, offset);
    // Shifting the target by the same offset keeps the shot parallel to the line from person to
    // target. With the person at (0, 0), the target at (100, 0) and an offset of (0, 10), the shot
    // runs from (0, 10) toward (100, 10), along (1, 0).
    shot.direction = DirectionXY(shot.muzzle, Add(target, offset));
    shot.hit = HitPoint(shot, (flags & Reflex::kNoRobotSearch) == 0);
    // Only the effects depend on the option; the motion and the end of the reflex below happen
    // regardless.
    if (entity_services::GetOptions().canShowEffect || IsPlayerRobot(person)) {
        if (weapon.IsLauncher()) {
            LauncherEffects(shot);
        } else {
            GunEffects(shot);
        }
    }
    EndShot(person, weapon, (flags & Reflex::kFirstSide) != 0);
}

} // namespace

// ----- records and helpers -----

Reflex Reflex::OfKind(std::int32_t kind) {
    Reflex reflex;
    reflex.SetInt(kKind, kind);
    return reflex;
}

Reflex Reflex::Move(const engine::Vec3& target, float accel, float speed) {
    // Acceleration comes before speed in the parameters; both are floats, so swapped arguments
    // would compile.
    Reflex reflex = OfKind(kReflexMove);
    reflex.SetVec(kTargetX, target);
    reflex.SetFloat(kAccel, accel);
    reflex.SetFloat(kSpeed, speed);
    return reflex;
}

Reflex Reflex::Shoot(std::int32_t weapon, const engine::Vec3& target, const engine::Vec3& muzzle, bool firstSide,
                     bool noRobotSearch) {
    Reflex reflex = OfKind(kReflexShoot);
    reflex.SetInt(kWeapon, weapon);
    reflex.SetVec(kShotTargetX, target);
    reflex.SetVec(kMuzzleX, muzzle);
    // The flags are bits, so they go into the word directly and not through SetInt.
    reflex.words[kShotFlags] = (firstSide ? kFirstSide : 0u) | (noRobotSearch ? kNoRobotSearch : 0u);
    return reflex;
}

engine::Vec3 RayBoxExit(const engine::Vec3& origin, engine::Vec3& direction, const engine::Vec3& a,
                        const engine::Vec3& b) {
    // Pointers into the caller's vector: a zero component is replaced there too, not just in this
    // calculation.
    float* d[3] = {&direction.x, &direction.y, &direction.z};
    const float o[3] = {origin.x, origin.y, origin.z};
    const float lo[3] = {a.x, a.y, a.z};
    const float hi[3] = {b.x, b.y, b.z};
    float enter = -INFINITY;
    float exit = INFINITY;
    for (int axis = 0; axis < 3; ++axis) {
        if (*d[axis] == 0.0f) {
            *d[axis] = kRayStepZero;
        }
        const float t1 = (lo[axis] - o[axis]) / *d[axis];
        const float t2 = (hi[axis] - o[axis]) / *d[axis];
        // Each axis gives the span of t in which the ray lies between its two planes, and the
        // overlap of the three spans is the part inside the box. A miss is not detected, so the
        // ray has to meet the box.
        enter = std::max(enter, std::min(t1, t2));
        exit = std::min(exit, std::max(t1, t2));
    }
    // From inside the box the entry lies at or behind the origin, so the exit is taken. From
    // outside, with the box ahead, the entry point is returned instead.
    const float t = enter <= 0.0f ? exit : enter;
    return Add(origin, Scale(direction, t));
}

engine::Vec3 DirectionXY(const engine::Vec3& from, const engine::Vec3& to) {
    // Height is dropped, so turns and shots built on this stay level.
    engine::Vec3 d(to.x - from.x, to.y - from.y, 0.0f);
    d.normalize();
    return d;
}

void Reflex::Work(Person& person) {
    // The kind is read once, so a reflex set by the step being run is acted on at the next call. A
    // kind not listed does nothing.
    switch (person.GetReflex().Kind()) {
    case kReflexStand:
        person.SetMotion(kMotionStay, 1);
        break;
    case kReflexIdle:
        person.SetMotion(kMotionDynStay, 1);
        break;
    case kReflexMove:
        MoveStep(person);
        break;
    case kReflexShoot:
        ShootStep(person);
        break;
    case kReflexDying:
        Dying(person);
        break;
    case kReflexWalkPause:
        WalkPause(person);
        break;
    default:
        break;
    }
}
