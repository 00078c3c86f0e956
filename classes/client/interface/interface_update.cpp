// The interface's per-frame work: timers, the camera behind the player's
// robot, aiming under the cursor, the periodic tasks and firing.
//
// Sections: numbers; helpers; the update; timers; camera; aiming; firing;
// free functions.

#include "classes/client/interface/interface.h"

#include "classes/client/client.h"
#include "classes/entities/active.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "classes/entities/reflex.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include "engine/core/mat4.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// ----- numbers -----
constexpr float kDegreeInRadians = 0.017453292f;
constexpr float kZoomSpeed = 1000.0f; // units a second
constexpr float kFastZoomSpeed = 2000.0f;
constexpr float kTurnSpeed = 50.0f; // degrees a second
constexpr float kFastTurnSpeed = 100.0f;
// The camera's pitch, -asin(forward.z), stays in [min, max).
constexpr float kPitchMin = -0.79626334f;
// In radians, with a positive pitch looking down. The upper limit is about 80 degrees down
// (forward.z near -0.985), the lower about 45.6 degrees up (forward.z near 0.715).
constexpr float kPitchMax = 1.3962634f;
// The eye height's spring: smooth time 0.3 s.
constexpr float kSpringOmega = 6.6666665f;
// The largest height gap the spring works on, in world units. A bigger jump is cut to this, so the
// eye starts the step at most 90 units from its target.
constexpr float kSpringMaxChange = 90.0f;
constexpr float kSpringRestSpeed = 0.1f;
constexpr float kEyeAboveGround = 100.0f;
// Tested with >=, so the key has to be held for more than 500 ms; the long press below works the
// same way with 350 ms.
constexpr std::int32_t kAutoAimToggleMs = 501;
constexpr std::int32_t kLongPressMs = 351;
constexpr float kLongPressSlack = 10.0f; // pixels, both axes
constexpr std::int32_t kAutoTargetPeriodMs = 1000;
constexpr std::int32_t kAimStepsPerSecond = 3;
constexpr std::int32_t kPremiumPeriodMs = 60000;
constexpr std::int32_t kFirePeriodMs = 50;
constexpr float kFarSelectionDistance = 800.0f;
constexpr float kRampStepSeconds = 1.0f;
constexpr float kLightFadeSeconds = LightFade::kSeconds;
constexpr std::int32_t kMinOcclusionVisibility = 10;
// Two bits, 0x100000 and 0x400. PrototypeHas accepts either of them, so a prototype with the 0x400
// bit of the next two constants is untargetable too.
constexpr std::uint32_t kUntargetablePrototypeFlags = 0x100400;
constexpr std::uint32_t kNoMenuPrototypeFlag = 0x400;
constexpr std::uint32_t kRestoredPrototypeFlag = 0x400;
// Slots of the robot's weapons; stats of a weapon.
constexpr std::int32_t kWeaponSlot1 = 8;
constexpr std::int32_t kWeaponSlot2 = 9;
constexpr std::int32_t kStatMinRange = 44;
constexpr std::int32_t kStatMaxRange = 45;
constexpr std::int32_t kStatEnergyCost = 50;
constexpr std::uint32_t kEnergyParam = 8;
constexpr std::int32_t kRepairWeaponKind = 5;
constexpr const char* kEntityOptionDialog = "EntityOption";
constexpr std::int32_t kFollowPeriodMs = 500;
constexpr float kFollowDistance = 400.0f;
constexpr std::int32_t kFollowFreeCellSearch = 32;
// Stats of a robot: its load, and the two limits it may carry.
constexpr std::int32_t kStatLoad = 31;
constexpr std::int32_t kStatLoadLimitA = 29;
constexpr std::int32_t kStatLoadLimitB = 30;
// The sun's turn: the sky object's 0.7 turns and 0.7 more; a turn per 21
// world numbers.
constexpr float kSunTurns = 1.4f;
constexpr float kTurnsPerWorldNumber = 0.04761905f;
constexpr float kSunStartHeight = -1.0f;
const engine::Vec3 kWorldUp{0.0f, 0.0f, 1.0f};

// ----- helpers -----

bool IsRobot(const Entity* entity) {
    // False for null, so callers can pass the result of a lookup unchecked and cast to Robot once
    // this holds.
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kRobot);
}

bool IsObject(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kObject);
}

// True when at least one of the given bits is set, not necessarily all of them. An entity without
// a prototype counts as having no flags.
bool PrototypeHas(const Entity& entity, std::uint32_t flags) {
    const EntityPrototype* prototype = entity.GetPrototype();
    return prototype != nullptr && (prototype->GetFlags() & flags) != 0;
}

engine::Vec3 Scaled(const engine::Vec3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

engine::Vec3 Minus(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

engine::Vec3 Plus(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The cast is unchecked: pass only entities known to be items, such as what GetRobotWeapon
// returns.
bool IsReloading(const Entity& weapon) {
    return static_cast<const Item&>(weapon).GetCooldown() != 0;
}

// Gives 0 when the entity has no item prototype, which differs from kRepairWeaponKind, so such a
// weapon is held to the hostile-target rule in StepFire.
std::int32_t WeaponKind(const Entity& weapon) {
    const auto* prototype = PrototypeAs<ItemPrototype>(weapon, class_code::PrototypeCodeOf(class_code::kItem));
    return prototype != nullptr ? prototype->block.weaponKind : 0;
}

float DistanceXY(const engine::Vec3& a, const engine::Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

float PitchOf(const engine::Vec3& forward) {
    // The clamp matters because rounding can leave forward.z just beyond 1, where asin gives NaN
    // and each later comparison would fail. Looking down is positive: forward.z = -0.5 gives about
    // 0.52.
    return -std::asin(std::clamp(forward.z, -1.0f, 1.0f));
}

bool PitchAllowed(const engine::Vec3& forward) {
    const float pitch = PitchOf(forward);
    return pitch >= kPitchMin && pitch < kPitchMax;
}

// Turns the camera about the world's vertical, rebuilding right and up.
void Yaw(GameCamera& camera, float degrees) {
    // Turning about the vertical leaves forward.z, and so the pitch, unchanged, which is why no
    // limit is tested here.
    camera.forward = RotateAxisAngle(camera.forward, degrees, kWorldUp);
    // Taken from forward rather than rotated, so right stays horizontal and the camera cannot
    // roll. Forward (0, 1, 0) gives right (1, 0, 0) and up (0, 0, 1). On a slope the vector is
    // shorter than 1, hence the normalising below.
    camera.right = engine::Vec3(camera.forward.y, -camera.forward.x, 0.0f);
    camera.up = camera.right.cross(camera.forward);
    NormalizeIfLong(camera.forward);
    NormalizeIfLong(camera.right);
    NormalizeIfLong(camera.up);
}

// Turns the camera about its right vector; false, and no change, when the
// pitch would leave its limits.
bool Pitch(GameCamera& camera, float degrees) {
    // Works on copies until the limit is checked, so a refused turn leaves forward and up
    // matching. Positive degrees lift the view, which lowers the value PitchOf returns.
    engine::Vec3 forward = RotateAxisAngle(camera.forward, degrees, camera.right);
    if (!PitchAllowed(forward)) {
        return false;
    }
    engine::Vec3 up = RotateAxisAngle(camera.up, degrees, camera.right);
    NormalizeIfLong(forward);
    NormalizeIfLong(up);
    camera.forward = forward;
    camera.up = up;
    return true;
}

// Whether `tick` has passed a step of `periodMs` since `timer` started; a
// timer starts at the first frame that asks. Steps the timer by one period.
bool PeriodElapsed(std::optional<std::int32_t>& timer, std::int32_t now, std::int32_t periodMs) {
    if (!timer) {
        timer = now;
        return false;
    }
    // Moving the timer by one period instead of to `now` keeps the remainder, and a late caller
    // catches up one period per call. With a period of 50, a timer at 0 and `now` at 170, this
    // call and the next two return true, leaving the timer at 150.
    if (now - *timer < periodMs) {
        return false;
    }
    *timer += periodMs;
    return true;
}

// Whether the prototype's resources have loaded; a prototype without a
// model of its own is ready at once.
bool IsPrototypeReady(EntityPrototype* prototype) {
    // Null counts as ready as well, so a missing prototype does not hold up the caller.
    if (prototype == nullptr ||
        !class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kObject))) {
        return true;
    }
    return static_cast<ObjectPrototype*>(prototype)->IsReady(0);
}

} // namespace

// ----- the update -----

void Interface::Update(float dt) {
    ++frameCounter;
    if (player.inGameState == kNotInGame) {
        return;
    }
    // These steps come before the camera so that ramps, delayed actions, prototype changes and
    // light go on even in frames where there is nothing for the camera to follow.
    StepWorldVariableRamps(dt);
    StepDelayedActions(dt);
    StepAutoAimKey();
    StepPrototypeStack(dt);
    StepScheduledPrototypeChanges(dt);
    StepLightFade(dt);
    StepSunDirection();
    // With no camera target the frame ends here; the long press, aiming, firing and walking below
    // all wait for one.
    if (!StepCamera(dt)) {
        return;
    }
    StepLongPress();
    StepPeriodicTasks();
    // A walk step sent by WalkTowardNextRouteCell or a shot sent by StepFire sets one of these.
    // While either stands, none of the steps below runs, so requests do not pile up. Their period
    // timers fall behind meanwhile and catch up afterwards, one period per call.
    if (moveRequestPending != 0 || sentFlag) {
        return;
    }
    // Walking by key comes first: when it handles the frame, following, firing and the route are
    // left for a later one.
    if (StepKeyWalk()) {
        return;
    }
    Robot* robot = GetPlayerRobot();
    if (robot != nullptr && robot->HasFlag(entity_flag::kWatched)) {
        return;
    }
    StepPremiumTime();
    StepFollow();
    // Has to run before StepFire, since it only sets weaponToFire; StepFire consumes that in the
    // same frame.
    StepAutoFire();
    // True either because a shot went out or because the robot is dead. In both cases the route
    // must not be walked this frame.
    if (StepFire()) {
        return;
    }
    StepMoving();
}

// ----- timers -----

void Interface::StepWorldVariableRamps(float dt) {
    World* world = GetCurrentWorld();
    for (auto& [id, ramp] : worldVariableRamps) {
        // Each variable moves by one per second toward its target. From 3 with a target of 5 it
        // becomes 4, then 5; the step after that finds it equal and restarts the timer.
        ramp.timer += dt;
        if (ramp.timer <= kRampStepSeconds || world == nullptr) {
            continue;
        }
        // Subtracting keeps the surplus, so after a long frame the ramp catches up by one step per
        // frame instead of jumping. The timer also keeps growing while there is no world.
        ramp.timer -= kRampStepSeconds;
        const std::int32_t value = world->variables.Get(id);
        if (value == ramp.target) {
            ramp.timer = 0.0f;
        } else {
            world->SetVariable(id, value + (ramp.target > value ? 1 : -1));
        }
    }
}

void Interface::StepDelayedActions(float dt) {
    for (auto at = delayedActions.begin(); at != delayedActions.end();) {
        at->secondsLeft -= dt;
        // An action runs once its time falls below zero, so a delay of 0 runs at the first frame
        // with a positive dt, not at the moment it is added.
        if (at->secondsLeft >= 0.0f) {
            ++at;
            continue;
        }
        // The action is moved out and its entry erased before the call, so the action does not
        // find itself still waiting in the list. An empty function is simply dropped.
        std::function<void()> action = std::move(at->action);
        at = delayedActions.erase(at);
        if (action) {
            action();
        }
    }
}

bool Interface::IsBoundKeyHeld(std::size_t binding) const {
    // Without a dialog system, or with a binding beyond the configured key codes, the key counts
    // as not held.
    const DialogSystem* dialogs = client_.dialogSystem.get();
    const auto& codes = client_.GetOptions().keyCodes;
    return dialogs != nullptr && binding < codes.size() && dialogs->IsKeyDown(codes[binding]);
}

void Interface::StepAutoAimKey() {
    // Zero means no press is being timed. Any other value is the press time on the InputNowMs
    // clock and must come from that clock to be comparable.
    if (autoAimKeyMs == 0) {
        return;
    }
    if (!IsBoundKeyHeld(kKeyAutoAim)) {
        autoAimKeyMs = 0;
        return;
    }
    if (InputNowMs() - autoAimKeyMs >= kAutoAimToggleMs) {
        client_.SendSetAuto(3, IsAutoAimOn() ? 0 : 1);
        // Ends the timing so that one long hold sends one toggle, even if the key stays down.
        autoAimKeyMs = 0;
    }
}

void Interface::StepPrototypeStack(float dt) {
    if (prototypeStack.prototypes.empty()) {
        return;
    }
    if (!timers.prototypeStackStarted) {
        timers.prototypeStackStarted = true;
        timers.prototypeStackSeconds = dt;
    }
    // The stack is shown from the back, so the prototype added last comes first.
    EntityPrototype* next = prototypeStack.prototypes.back();
    // The show waits for the next robot's model, so that none is skipped
    // unseen while it loads.
    if (!IsPrototypeReady(next) || timers.prototypeStackSeconds <= prototypeStack.interval) {
        // Time keeps adding up while the model loads, so a slow load does not cost a further
        // interval. With an interval of 2 s and a model ready after 5 s, the change follows at
        // once.
        timers.prototypeStackSeconds += dt;
        return;
    }
    // Popped before the robot is looked up, so the stack still empties at its own pace if the
    // entity is gone or is not a robot.
    prototypeStack.prototypes.pop_back();
    Entity* robot = client_.worldManager->GetEntityById(static_cast<std::int32_t>(prototypeStack.entityId));
    if (IsRobot(robot)) {
        static_cast<Robot*>(robot)->ChangePrototype(next);
    }
    timers.prototypeStackSeconds = 0.0f;
}

void Interface::StepScheduledPrototypeChanges(float dt) {
    for (auto entry = scheduledPrototypeChanges.begin(); entry != scheduledPrototypeChanges.end();) {
        Entity* entity = client_.worldManager->GetEntityById(static_cast<std::int32_t>(entry->first));
        // The order of the tests matters: the type check has to pass before the cast to Active. An
        // entity that is gone, has under 1 hit point or carries the 0x400 flag loses its whole
        // list of changes.
        const bool keep = entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive) &&
                          !PrototypeHas(*entity, kRestoredPrototypeFlag) &&
                          static_cast<Active*>(entity)->GetHitPoints() >= 1;
        if (!keep) {
            entry = scheduledPrototypeChanges.erase(entry);
            continue;
        }
        StepScheduledChangesOf(static_cast<Active&>(*entity), entry->second, dt);
        ++entry;
    }
}

// Works on the first matching change only; each path past the id test returns, so the delay of a
// later change starts to run once the earlier one is erased. A change waits out its delay, swaps
// the prototype, then lingers until the entity is revealed.
void Interface::StepScheduledChangesOf(Active& entity, std::list<ScheduledPrototypeChange>& changes, float dt) {
    constexpr float kRevealAfterSeconds = -1.5f;
    for (auto at = changes.begin(); at != changes.end();) {
        // The id stored in the change must still be that of the entity being stepped; otherwise
        // the change is discarded and the next one tried in the same frame.
        if (at->entityId != entity.GetId()) {
            at = changes.erase(at);
            continue;
        }
        // The delay runs on below zero and so doubles as the reveal timer. With a delay of 1.0 and
        // frames of 0.5 s, the prototype changes at -0.5 and the entity is revealed at -2.0, the
        // first value below -1.5.
        at->delaySeconds -= dt;
        if (at->delaySeconds >= 0.0f) {
            return;
        }
        // Compared anew each frame, so if something else changes the prototype before the reveal,
        // the scheduled one is put back first.
        if (entity.GetPrototype() != at->prototype) {
            if (at->prototype != nullptr) {
                entity.ChangePrototype(at->prototype);
            }
            return;
        }
        if (at->delaySeconds < kRevealAfterSeconds) {
            entity.SetServerVar(vars::use_invisible_for_fake_prot, 0, true);
            entity.SetServerVar(vars::use_invisible, 0, true);
            // The iterator is invalid after this, so the return that follows must stay directly
            // behind it.
            changes.erase(at);
        }
        return;
    }
}

void Interface::StepLightFade(float dt) {
    lightFade.timer += dt;
    // The timer is not stopped when the fade ends; capping k at 1 holds the values at newValues.
    // Starting a fade therefore needs the timer set back to 0 as well as new end values.
    const float k = std::min(lightFade.timer / kLightFadeSeconds, 1.0f);
    float(&values)[LightFade::kLightValues] = lightFade.currentValues;
    for (std::size_t i = 0; i < LightFade::kLightValues; ++i) {
        values[i] = (1.0f - k) * lightFade.oldValues[i] + k * lightFade.newValues[i];
    }
    // A plain blend in turns, with no wrap at a full turn: going from 0.9 to 0.1 passes through
    // 0.5 and not through 1.0.
    lightFade.currentAngle = (1.0f - k) * lightFade.oldAngle + k * lightFade.newAngle;
    if (services_.setLights) {
        services_.setLights(values, lightFade.currentAngle);
    }
}

void Interface::StepPeriodicTasks() {
    const std::int32_t now = NowMs();
    // PeriodElapsed stands first so that its timer advances even with auto aim off. The other way
    // round, switching it on later would release a burst of overdue picks.
    if (PeriodElapsed(timers.autoTargetMs, now, kAutoTargetPeriodMs) && IsAutoAimOn()) {
        PickAutoTarget();
    }
    if (player.inGameState == kInLocation) {
        return;
    }
    // Picking the robot under the cursor casts a ray through the terrain, so it is limited to
    // three times a second instead of running each frame.
    if (!timers.aimStep.Tick(kAimStepsPerSecond, InputNowMs())) {
        return;
    }
    UpdateAimTarget();
    DropFarSelection();
}

void Interface::DropFarSelection() {
    Entity* selected = GetSelectedObject();
    Robot* robot = GetPlayerRobot();
    World* world = GetCurrentWorld();
    if (!IsRobot(selected) || robot == nullptr || world == nullptr) {
        return;
    }
    auto& target = static_cast<Object&>(*selected);
    const engine::Vec3 at = target.GetStoredPosition();
    // The same rule as at the end of IsAimable, so a selection is dropped just when the robot
    // could no longer be aimed at for its distance. Exactly 800 units is still kept in both
    // places.
    if (world->TestCellBit15(at.x, at.y) && RobotKind(*robot) != 1 &&
        DistanceXY(at, robot->GetStoredPosition()) > kFarSelectionDistance) {
        ClearSelection();
    }
}

void Interface::StepPremiumTime() {
    // One unit is taken per minute. Minutes that pass while Update returns early are not lost:
    // they are taken on the following frames, one each.
    if (!PeriodElapsed(timers.premiumMs, NowMs(), kPremiumPeriodMs)) {
        return;
    }
    Entity* hero = GetPlayerEntity();
    if (hero != nullptr && class_code::IsKindOf(hero->GetType(), class_code::kHero)) {
        static_cast<Hero*>(hero)->AddPremiumTime(-1);
    }
}

std::int32_t Interface::RobotKind(const Robot& robot) const {
    // The fallback of 0 differs from kind 1, so without the service the distance limit on bit 15
    // cells applies.
    return services_.robotKind ? services_.robotKind(robot) : 0;
}

void Interface::StepSunDirection() {
    World* world = GetCurrentWorld();
    if (world == nullptr) {
        return;
    }
    const float skyAngle = services_.worldSkyAngle ? services_.worldSkyAngle() : 0.0f;
    // In whole turns, not degrees. It uses the fade's newAngle rather than currentAngle, so the
    // sun takes its final place as the fade starts instead of creeping along with it.
    const float angle =
        lightFade.newAngle + skyAngle + static_cast<float>(world->worldId) * kTurnsPerWorldNumber + kSunTurns;
    // An exact float comparison works because the same inputs give the same sum. It also means
    // that a change to sunHeight alone has no effect until the angle changes or lastSunAngle is
    // cleared.
    if (timers.lastSunAngle && *timers.lastSunAngle == angle) {
        return;
    }
    timers.lastSunAngle = angle;
    if (!timers.sunHeight) {
        timers.sunHeight = kSunStartHeight;
    }
    // Negated, so a growing angle turns the sun clockwise seen from above. With all other terms 0,
    // 1.4 turns are 504 degrees and the direction before normalising is about (-0.81, -0.59, -1).
    const float a = -(angle * 360.0f * kDegreeInRadians);
    engine::Vec3 direction(std::cos(a), std::sin(a), *timers.sunHeight);
    NormalizeIfLong(direction);
    if (services_.setLightDirection) {
        services_.setLightDirection(direction);
    }
}

// ----- camera -----

bool Interface::StepCamera(float dt) {
    Entity* target = GetCameraTarget();
    if (target == nullptr) {
        return false;
    }
    auto& object = static_cast<Object&>(*target);
    const engine::Vec3 position = object.GetPosition();
    // Saved before the eye is overwritten below; StepEyeHeight needs last frame's height to ease
    // from.
    const float lastHeight = camera.eye.z;
    bool moved = false;
    if (cameraClip.IsCameraMode()) {
        cameraClip.Update(dt, position);
    } else {
        camera.eye = position;
        moved = TurnAndZoom(dt);
    }
    // The free camera looks at its own target rather than the robot.
    const engine::Vec3 focus = cameraClip.IsCameraMode() ? cameraClip.GetTarget() : position;
    if (services_.setView) {
        // Reversed: the view service gets the direction from the focus back toward the eye, while
        // camera.forward points from the eye to the focus.
        engine::Vec3 direction = Scaled(camera.forward, -1.0f);
        NormalizeIfLong(direction);
        services_.setView(focus, direction);
    }
    // Placed after turning and zooming so that it uses this frame's direction and distance. With
    // the focus at the origin, forward (0, 1, 0) and a distance of 500, the eye is at (0, -500,
    // 0).
    camera.eye = Minus(focus, Scaled(camera.forward, GetCameraDistance()));
    // Easing is for height changes that come from the robot's movement. When the player zoomed or
    // pitched, the eye must follow at once or the view would lag behind the keys.
    if (!cameraClip.IsCameraMode() && !moved) {
        StepEyeHeight(dt, lastHeight);
    }
    // Comes after the spring, which could otherwise ease the eye back into a hill. The raised
    // height is also what the next frame eases from.
    KeepEyeAboveGround();
    CreateSkyObject();
    UpdateSnowObject();
    UpdateWorldCameraObjects();
    FollowCamera(skyLayerObjects);
    return true;
}

Entity* Interface::GetCameraTarget() const {
    Entity* robot = GetHolder();
    if (robot == nullptr) {
        return nullptr;
    }
    // When something holds the robot, the camera follows that holder instead. A target that is not
    // an object gives null, which lets the callers cast to Object after a null check alone.
    Entity* holder = GetHolder(robot);
    Entity* target = holder != nullptr ? holder : robot;
    return IsObject(target) ? target : nullptr;
}

bool Interface::TurnAndZoom(float dt) {
    const bool fast = cameraKeys.shift || moveKeys.shift;
    // Opposite keys cancel out: with both held the difference is 0 and nothing turns. Pitch and
    // zoom work alike.
    const float yaw = (cameraKeys.left ? 1.0f : 0.0f) - (cameraKeys.right ? 1.0f : 0.0f);
    const float pitch = (cameraKeys.up ? 1.0f : 0.0f) - (cameraKeys.down ? 1.0f : 0.0f);
    const float zoom = (moveKeys.pageUp ? 1.0f : 0.0f) - (moveKeys.pageDown ? 1.0f : 0.0f);
    bool moved = false;
    if (zoom != 0.0f) {
        const float wanted = GetCameraDistance() + zoom * (fast ? kFastZoomSpeed : kZoomSpeed) * dt;
        moved = SetCameraDistanceInRange(wanted);
    }
    // At dt = 0.02 this is 1 degree, or 2 with shift; the zoom above moves 20 or 40 units.
    const float turn = dt * (fast ? kFastTurnSpeed : kTurnSpeed);
    if (yaw != 0.0f) {
        // Not reported in the result: a yaw leaves the eye's height as it was, so the height
        // spring can go on working.
        Yaw(camera, yaw * turn);
    }
    if (pitch != 0.0f) {
        // Pitch is called on the left of || so that it still runs when the zoom has already set
        // `moved`.
        moved = Pitch(camera, pitch * turn) || moved;
    }
    return moved;
}

void Interface::StepEyeHeight(float dt, float lastHeight) {
    const float target = camera.eye.z;
    const float x = kSpringOmega * dt;
    // An approximation of exp(-x), which keeps this critically damped spring stable even for long
    // frames.
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = std::clamp(lastHeight - target, -kSpringMaxChange, kSpringMaxChange);
    const float t = (camera.verticalSpeed + kSpringOmega * change) * dt;
    camera.verticalSpeed = (camera.verticalSpeed - kSpringOmega * t) * e;
    // Worked through with dt = 0.05, target 100, last height 130 and no speed: x is 0.333, e about
    // 0.717 and t 10, so the new height is 100 + 40 * 0.717, about 128.7, and the speed about
    // -47.8.
    float height = target + (change + t) * e;
    // Past the target the spring has arrived.
    if ((change > 0.0f && height < target) || (change < 0.0f && height > target)) {
        height = target;
        camera.verticalSpeed = 0.0f;
    }
    // A tiny remaining speed is cleared so that the eye comes to rest instead of drifting by
    // fractions of a unit.
    if (std::fabs(camera.verticalSpeed) < kSpringRestSpeed) {
        camera.verticalSpeed = 0.0f;
    }
    camera.eye.z = height;
}

void Interface::KeepEyeAboveGround() {
    World* world = GetCurrentWorld();
    if (player.inGameState == kInLocation || world == nullptr) {
        return;
    }
    const float ground = world->GetTerrainHeight(camera.eye.x, camera.eye.y) + kEyeAboveGround;
    // Only ever raises the eye; a height already 100 or more above the terrain stays as it is.
    camera.eye.z = std::max(camera.eye.z, ground);
}

void Interface::UpdateCameraEye() {
    Entity* target = GetCameraTarget();
    if (target != nullptr && !cameraClip.IsCameraMode()) {
        const engine::Vec3 position = static_cast<Object&>(*target).GetPosition();
        // Places the eye without easing. The next StepCamera takes this height as its starting
        // point, so the spring sees no jump.
        camera.eye = Minus(position, Scaled(camera.forward, GetCameraDistance()));
    }
    // Speed left over from before would carry the eye away from the height just set.
    camera.verticalSpeed = 0.0f;
}

void Interface::StepLongPress() {
    // While the camera is being rotated, this only watches for the end: the right button released,
    // or a timed left press that is no longer held. Clearing buttonDownMs then keeps the rest of
    // the press from opening the dialog.
    if (rotateFlag) {
        const DialogSystem* dialogs = client_.dialogSystem.get();
        const bool rightHeld = dialogs != nullptr && dialogs->rightPressTimeMs != 0;
        const bool leftLost = buttonDownMs != 0 && (dialogs == nullptr || dialogs->leftPressTimeMs == 0);
        if (!rightHeld || leftLost) {
            rotateFlag = false;
            buttonDownMs = 0;
        }
        return;
    }
    if (buttonDownMs == 0 || InputNowMs() - buttonDownMs < kLongPressMs) {
        return;
    }
    // The target may be up to a third of a second old, so it is picked again before the press is
    // judged by it.
    UpdateAimTarget();
    float x = 0.0f;
    float y = 0.0f;
    CursorPosition(x, y);
    Entity* aimed = GetAimTarget();
    // Measured per axis from where the button went down: a move of (10, 10) still counts as still,
    // (11, 0) does not.
    const bool still = std::fabs(x - downX) <= kLongPressSlack && std::fabs(y - downY) <= kLongPressSlack;
    const bool cameraFree = !cameraClip.IsCameraMode() || cameraClip.IsUnlocked();
    if (still && IsRobot(aimed) && !PrototypeHas(*aimed, kNoMenuPrototypeFlag) && cameraFree) {
        if (DialogSystem* dialogs = client_.dialogSystem.get()) {
            dialogs->OpenDialog(kEntityOptionDialog, 0, 0);
        }
        // Ends the press, so it opens the dialog once. When the tests above fail the press stays
        // on, and a later frame can still succeed, for instance when a robot comes under the
        // cursor.
        buttonDownMs = 0;
    }
}

// ----- aiming -----

void Interface::CursorPosition(float& x, float& y) const {
    x = 0.0f;
    y = 0.0f;
    if (services_.cursorPosition) {
        services_.cursorPosition(x, y);
    }
}

void Interface::WindowSize(std::int32_t& width, std::int32_t& height) const {
    // The client's own size is filled in first and serves as the answer when no service is set.
    width = client_.GetWindowWidth();
    height = client_.GetWindowHeight();
    if (services_.windowSize) {
        services_.windowSize(width, height);
    }
}

float Interface::RenderAspect() const {
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (services_.renderViewSize) {
        services_.renderViewSize(width, height);
    } else {
        WindowSize(width, height);
    }
    // A zero height, as with a minimised window, gives 1 instead of a division by zero.
    return height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
}

bool Interface::IsAimable(Entity& entity, Robot& own, World& world) const {
    if (!IsRobot(&entity) || PrototypeHas(entity, kUntargetablePrototypeFlags) || !entity.HasServerId()) {
        return false;
    }
    auto& robot = static_cast<Robot&>(entity);
    // The prototype table carries no value that keeps a dead robot
    // targetable: only the administrator flag does.
    if (robot.IsDead() && !administrator) {
        return false;
    }
    if (robot.IsHiddenFromPlayer()) {
        return false;
    }
    // Without the service each entity counts as fully visible at 255, so occlusion then excludes
    // nobody.
    const std::int32_t visibility = services_.occlusionVisibility ? services_.occlusionVisibility(entity) : 255;
    if (visibility < kMinOcclusionVisibility) {
        return false;
    }
    const engine::Vec3 at = robot.GetStoredPosition();
    // On a cell with bit 15 set, a robot farther than 800 units cannot be aimed at, unless the
    // player's own robot is of kind 1.
    return !world.TestCellBit15(at.x, at.y) || RobotKind(own) == 1 ||
           DistanceXY(at, own.GetStoredPosition()) <= kFarSelectionDistance;
}

void Interface::UpdateAimTarget() {
    if (player.inGameState == kInLocation) {
        return;
    }
    const DialogSystem* dialogs = client_.dialogSystem.get();
    const bool rightHeld = dialogs != nullptr && dialogs->rightPressTimeMs != 0;
    // A left press counts as held only once it is long enough for a long press, so a short click
    // does not keep rotateFlag alive.
    const bool leftHeld = buttonDownMs != 0 && InputNowMs() - buttonDownMs >= kLongPressMs;
    if (rotateFlag && !rightHeld && !leftHeld) {
        rotateFlag = false;
    }
    Robot* own = GetPlayerRobot();
    World* world = GetCurrentWorld();
    if (own == nullptr || world == nullptr) {
        return;
    }
    engine::Vec3 direction;
    if (!CursorRay(own->GetPosition().z, direction)) {
        LoseAimTarget();
        return;
    }
    engine::Vec3 hit;
    if (world->terrain.IntersectRay(camera.eye, direction, hit) <= 0.0f) {
        LoseAimTarget();
        return;
    }
    std::vector<Object*> along;
    // Only robots between the eye and the point where the ray meets the ground are candidates, so
    // one hidden behind a hill is not picked. The first aimable one in the returned order wins.
    world->PickRobotsOnRay(camera.eye, hit, along);
    for (Object* candidate : along) {
        if (IsAimable(*candidate, *own, *world)) {
            aimTarget.visible = true;
            // One frame of grace left means that the next miss clears the target, because
            // LoseAimTarget counts down before it tests.
            aimTarget.framesLeft = 1;
            aimTarget.entityId = candidate->GetId();
            float depth = 0.0f;
            WorldToScreen(candidate->GetPosition(), aimTarget.screenX, aimTarget.screenY, depth);
            // Its label shows it as the target.
            static_cast<Robot*>(candidate)->SetLabelStale(true);
            return;
        }
    }
    LoseAimTarget();
}

bool Interface::CursorRay(float robotHeight, engine::Vec3& direction) const {
    std::int32_t width = 0;
    std::int32_t height = 0;
    WindowSize(width, height);
    const std::int32_t halfW = width / 2;
    const std::int32_t halfH = height / 2;
    // Integer halves, so a window one pixel wide or high also gives 0; either would be a divisor
    // below.
    if (halfW == 0 || halfH == 0) {
        return false;
    }
    float x = 0.0f;
    float y = 0.0f;
    CursorPosition(x, y);
    const float h = std::tan(camera.fieldOfView * 0.5f * kDegreeInRadians);
    // The cursor's offset from the centre, scaled to a plane one unit ahead of the eye. With a 90
    // degree field of view h is 1; in a 1000 by 500 window with aspect 2, x = 750 gives sx = 1, a
    // ray 45 degrees to the right.
    const float sx = (x - static_cast<float>(halfW)) * h * RenderAspect() / static_cast<float>(halfW);
    // Subtracted the other way round because window y grows downward while camera.up points up.
    const float sy = (static_cast<float>(halfH) - y) * h / static_cast<float>(halfH);
    direction = Plus(Plus(Scaled(camera.right, sx), camera.forward), Scaled(camera.up, sy));
    // A nearly level ray cannot reach the robot's height, and the scaling below divides by
    // direction.z.
    if (std::fabs(direction.z) < engine::kMathTolerance) {
        return false;
    }
    // Scaled to reach the robot's height, which turns a ray pointing up from
    // an eye above the robot around.
    direction = Scaled(direction, (robotHeight - camera.eye.z) / direction.z);
    NormalizeIfLong(direction);
    return true;
}

void Interface::LoseAimTarget() {
    // Called for each pick that finds nothing. Assigning a fresh AimTarget clears the id, position
    // and visibility together, so no stale part remains.
    if (--aimTarget.framesLeft <= 0) {
        aimTarget = AimTarget{};
    }
}

bool Interface::WorldToScreen(const engine::Vec3& point, float& x, float& y, float& depth) const {
    constexpr float kNearPlane = 10.0f;
    constexpr float kFarPlane = 20000.0f;
    constexpr float kMinW = 0.001f;
    std::int32_t width = 0;
    std::int32_t height = 0;
    WindowSize(width, height);
    if (width <= 0 || height <= 0) {
        return false;
    }
    engine::Mat4 view;
    engine::Mat4::createLookAt(camera.eye, Plus(camera.eye, camera.forward), camera.up, &view);
    engine::Mat4 projection;
    engine::Mat4::createPerspective(camera.fieldOfView, static_cast<float>(width) / static_cast<float>(height),
                                    kNearPlane, kFarPlane, &projection);
    engine::Mat4 both;
    engine::Mat4::multiply(projection, view, &both);
    // The matrix is applied to the point as a column, row by row, so the fourth column holds the
    // translation.
    const float cx = both.at(0, 0) * point.x + both.at(0, 1) * point.y + both.at(0, 2) * point.z + both.at(0, 3);
    const float cy = both.at(1, 0) * point.x + both.at(1, 1) * point.y + both.at(1, 2) * point.z + both.at(1, 3);
    const float cz = both.at(2, 0) * point.x + both.at(2, 1) * point.y + both.at(2, 2) * point.z + both.at(2, 3);
    const float cw = both.at(3, 0) * point.x + both.at(3, 1) * point.y + both.at(3, 2) * point.z + both.at(3, 3);
    // Rejects points behind the eye or outside the near and far planes; the limit on cw also
    // guards the divisions below. The sides are not tested, so a true result can carry coordinates
    // outside the window.
    if (cw < kMinW || cz < -cw || cz > cw) {
        return false;
    }
    x = (cx / cw * 0.5f + 0.5f) * static_cast<float>(width);
    // Flipped because window y starts at the top: at a height of 600, cy / cw = 0.5 gives 600 -
    // 0.75 * 600 = 150.
    y = static_cast<float>(height) - (cy / cw * 0.5f + 0.5f) * static_cast<float>(height);
    depth = cz / cw * 0.5f + 0.5f;
    return true;
}

// ----- firing -----

void Interface::ChooseWeaponForTarget(std::int32_t slot, float distance) {
    // A choice already made is kept, so calling this for two slots in turn makes the first call
    // the preferred one.
    if (weaponToFire != 0) {
        return;
    }
    Entity* weapon = GetRobotWeapon(slot);
    Robot* robot = GetPlayerRobot();
    if (weapon == nullptr || robot == nullptr || IsReloading(*weapon)) {
        return;
    }
    const float minimum = weapon->GetStat(kStatMinRange, 0.0f, true);
    const float maximum = weapon->GetStat(kStatMaxRange, 0.0f, true);
    const auto energy = static_cast<std::int32_t>(robot->GetParam(kEnergyParam));
    const auto cost = static_cast<std::int32_t>(weapon->GetStat(kStatEnergyCost, 0.0f, true));
    // The minimum belongs to the range, the maximum does not: for 100 to 500, a distance of 100
    // passes and 500 fails. Energy and cost are cut to whole numbers first, so 9.9 counts as 9.
    if (minimum <= distance && distance < maximum && energy >= cost) {
        weaponToFire = slot == kWeaponSlot1 ? 1 : 2;
    }
}

void Interface::StepAutoFire() {
    if (!PeriodElapsed(timers.fireMs, NowMs(), kFirePeriodMs)) {
        return;
    }
    // A request still waiting in weaponToFire is left alone, so automatic fire does not replace a
    // weapon already chosen.
    if (!(IsAutoFireOn() || attackTargetId != 0) || selectedObjectId == 0 || weaponToFire != 0) {
        return;
    }
    Robot* robot = GetPlayerRobot();
    Entity* selected = GetSelectedObject();
    if (robot == nullptr || selected == nullptr) {
        return;
    }
    if (robot->IsDead()) {
        SelectObject(0);
        return;
    }
    if (!IsRobot(selected)) {
        return;
    }
    // Measured to the centre of the target's cell, not to its exact position, so small movements
    // within a cell do not change whether a weapon is in range.
    const float distance = DistanceXY(robot->GetStoredPosition(), CellCentreOf(*selected));
    // The weapons alternate: after weapon 1, slot 2 is tried first, and slot 1 is the fallback if
    // slot 2 is reloading, out of range or too costly.
    const bool firedFirstLast = timers.lastFiredWeapon == 1;
    ChooseWeaponForTarget(firedFirstLast ? kWeaponSlot2 : kWeaponSlot1, distance);
    ChooseWeaponForTarget(firedFirstLast ? kWeaponSlot1 : kWeaponSlot2, distance);
}

engine::Vec3 Interface::CellCentreOf(Entity& entity) const {
    World* world = GetCurrentWorld();
    const engine::Vec3 at = static_cast<Object&>(entity).GetStoredPosition();
    return world != nullptr ? world->passability.CellCenter(world->passability.PositionToCell(at.x, at.y)) : at;
}

bool Interface::StepFire() {
    Robot* robot = GetPlayerRobot();
    if (robot == nullptr) {
        return false;
    }
    if (robot->IsDead()) {
        weaponToFire = 0;
        ClearRouteObjects();
        routeCells.clear();
        return true;
    }
    if (weaponToFire != 1 && weaponToFire != 2) {
        return false;
    }
    const std::int32_t slot = weaponToFire == 1 ? kWeaponSlot1 : kWeaponSlot2;
    // Taken before the checks below, so a shot that cannot be made is dropped instead of retried.
    // Automatic fire asks again at its next 50 ms step.
    weaponToFire = 0;
    Entity* weapon = GetRobotWeapon(slot);
    Entity* target = GetSelectedObject();
    if (weapon == nullptr || target == nullptr || IsReloading(*weapon) || !IsServerRobot(target)) {
        return false;
    }
    auto& item = static_cast<Item&>(*weapon);
    if (item.GetSlot().kind == 1 && !IsServerItem(weapon)) {
        return false;
    }
    // Unless the marker is hostile, only a repair weapon may be used on the target.
    if (!markerHostile && WeaponKind(item) != kRepairWeaponKind) {
        return false;
    }
    sentFlag = client_.SendUseWeapon(static_cast<std::uint32_t>(target->GetServerId()), slot == kWeaponSlot1);
    if (sentFlag) {
        // Recorded only after a successful send, so a failed attempt does not use up that weapon's
        // turn in the alternation.
        timers.lastFiredWeapon = slot == kWeaponSlot1 ? 1 : 2;
    }
    return sentFlag;
}

// ----- following and walking the route -----

void Interface::StepFollow() {
    if (!PeriodElapsed(timers.followMs, NowMs(), kFollowPeriodMs) || followedObjectId == 0) {
        return;
    }
    Robot* robot = GetPlayerRobot();
    World* world = GetCurrentWorld();
    Entity* followed = client_.worldManager->GetEntityById(static_cast<std::int32_t>(followedObjectId));
    if (robot == nullptr || world == nullptr) {
        return;
    }
    if (robot->IsDead()) {
        SetFollowTarget(nullptr);
        return;
    }
    // The followed id is kept when the robot cannot be found, so following resumes by itself if it
    // appears again.
    if (!IsRobot(followed)) {
        return;
    }
    const engine::Vec3 from = robot->GetStoredPosition();
    const engine::Vec3 to = static_cast<Object*>(followed)->GetStoredPosition();
    const float distance = DistanceXY(from, to);
    if (distance <= kFollowDistance) {
        return;
    }
    // The point short of the followed robot on the line from ours.
    const float keep = (distance - kFollowDistance) / distance;
    // With the robots 1000 apart, keep is 0.6 and the point lies 600 along the line, 400 short of
    // the followed robot.
    engine::Vec3 point(from.x + (to.x - from.x) * keep, from.y + (to.y - from.y) * keep, to.z);
    // The point is distance - 400 away, so a walk starts only beyond 800: at 700 apart it would be
    // 300 away and is skipped. The last test drops a walk that would end no nearer to the followed
    // robot than ours already is.
    if (DistanceXY(point, from) <= kFollowDistance ||
        !world->FindReachableFreeCell(point, kFollowFreeCellSearch, true) || DistanceXY(point, to) >= distance) {
        return;
    }
    MoveTo(point);
}

namespace {

bool IsOverloaded(Robot& robot) {
    // The larger of the two limits counts, and a load equal to it still passes: 100 against limits
    // of 80 and 100 is not overloaded.
    return robot.GetStat(kStatLoad, 0.0f, true) >
           std::max(robot.GetStat(kStatLoadLimitA, 0.0f, true), robot.GetStat(kStatLoadLimitB, 0.0f, true));
}

// Ends a walk the client is running for the robot.
void StopWalking(Robot& robot) {
    // Only a walk or its pause is ended; a robot in another reflex is left to finish it.
    const std::int32_t kind = robot.GetReflex().words[0];
    if (kind == kReflexMove || kind == kReflexWalkPause) {
        robot.SetReflexKind(kReflexStand);
    }
}

GridPos16 CellOf(const World& world, const engine::Vec3& point) {
    return world.passability.PositionToCell16(point);
}

} // namespace

void Interface::StepMoving() {
    Robot* robot = GetPlayerRobot();
    World* world = GetCurrentWorld();
    if (robot == nullptr || world == nullptr) {
        return;
    }
    if (player.inGameState != kInGame) {
        if (!moveKeys.AnyMoveKey()) {
            robot->SetReflexKind(kReflexStand);
        }
        return;
    }
    // Without an active route the robot stops, unless a movement key is held, since the walk may
    // then belong to the keys.
    if (routeState != 1 || routeCells.empty()) {
        if (!moveKeys.AnyMoveKey()) {
            StopWalking(*robot);
        }
        return;
    }
    if (moveType != 0) {
        return; // the server walks the robot
    }
    if (IsOverloaded(*robot)) {
        StopWalking(*robot);
        return;
    }
    // A special action the robot runs (its head state: extracting,
    // teleporting, repairing ...) or a container link holds the walk.
    if (robot->GetHeadState() != kHeadNone || container.GetState() != Container::kIdle) {
        return;
    }
    WalkTowardNextRouteCell(*robot, *world);
}

void Interface::WalkTowardNextRouteCell(Robot& robot, World& world) {
    const engine::Vec3 at = robot.GetPosition();
    // Cells are compared, not exact points, so arriving anywhere in the target's cell ends the
    // walk.
    if (CellOf(world, at) == CellOf(world, moveTarget)) {
        StopWalking(robot);
        return;
    }
    // The route is stored with its far end first, so the next cell to reach is at the back; the
    // path found below is read the same way.
    const RouteCell& next = routeCells.back();
    const engine::Vec3 cell = world.passability.CellCenter(GridPos{next.column, next.row});
    std::vector<engine::Vec3> path;
    world.FindPath(at, cell, path);
    if (path.empty()) {
        // The way to the next cell is blocked, so the robot stops and the route is updated; a
        // later frame tries again.
        StopWalking(robot);
        UpdateRoute(false);
        return;
    }
    // Just one step is asked for. The pending flag then holds back the next until it is cleared,
    // so the direction is worked out afresh from the robot's position each time.
    const std::int32_t direction = world.GetCellDirection(at, path.back());
    moveRequestPending = client_.SendRobotWalkDirection(static_cast<std::uint8_t>(direction));
}

// ----- free functions -----

engine::Vec3 RotateAxisAngle(const engine::Vec3& v, float angleDegrees, const engine::Vec3& axis) {
    // The axis may have any usable length, since a copy is normalised; an unnormalised one would
    // scale the result. Positive angles follow the right-hand rule: (1, 0, 0) turned 90 degrees
    // about (0, 0, 1) gives (0, 1, 0).
    engine::Vec3 n = axis;
    NormalizeIfLong(n);
    const float a = angleDegrees * kDegreeInRadians;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float k = 1.0f - c;
    // The standard axis-angle matrix, applied to v.
    return {
        (n.x * n.x * k + c) * v.x + (n.x * n.y * k - n.z * s) * v.y + (n.x * n.z * k + n.y * s) * v.z,
        (n.y * n.x * k + n.z * s) * v.x + (n.y * n.y * k + c) * v.y + (n.y * n.z * k - n.x * s) * v.z,
        (n.z * n.x * k - n.y * s) * v.x + (n.z * n.y * k + n.x * s) * v.y + (n.z * n.z * k + c) * v.z,
    };
}
