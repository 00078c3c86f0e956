// The interface's world input, movement and targeting: the world view's
// mouse and key messages, walking by click and by key, the followed object,
// the attack target, the selection and the automatic target choice.
//
// Sections: helpers; mouse input; keys; movement; key walking
// (a step of the per-frame update); targeting; containers and reach.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/active.h"
#include "classes/entities/hero.h"
#include "classes/entities/object.h"
#include "classes/entities/person.h"
#include "classes/entities/reflex.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/world/passability_grid.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "net/peer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// ----- helpers -----

// Engine key codes the world input reads (the keyboard table's).
namespace Key {
constexpr std::int32_t LeftShift = 12;
constexpr std::int32_t RightShift = 13;
constexpr std::int32_t LeftCtrl = 14;
constexpr std::int32_t RightCtrl = 15;
constexpr std::int32_t PageUp = 22;
constexpr std::int32_t PageDown = 25;
constexpr std::int32_t Left = 26;
constexpr std::int32_t Right = 27;
constexpr std::int32_t Up = 28;
constexpr std::int32_t Down = 29;
constexpr std::int32_t Digit1 = 77;
constexpr std::int32_t Digit2 = 78;
constexpr std::int32_t OpenBracket = 119;
constexpr std::int32_t CloseBracket = 121;
constexpr std::int32_t A = 124;
constexpr std::int32_t D = 127;
constexpr std::int32_t F2 = 48;
constexpr std::int32_t S = 142;
constexpr std::int32_t W = 146;
} // namespace Key

// Clicks shorter than this act.
constexpr std::int32_t kClickLimitMs = 300;
// Each move or stop holds keyboard walking this long.
constexpr std::int32_t kWalkHoldMs = 200;
// Key steps wait until more than this has passed since walkHoldMs. ClearWalkCell puts that time
// 200 ms ahead, so after a move or stop the wait is over 275 ms.
constexpr std::int32_t kKeyWalkDelayMs = 75;
// StepKeyWalk does its work again only after more than this many milliseconds since its last
// check.
constexpr std::int32_t kKeyWalkCheckMs = 20;
// A run of refused key steps this old ends the route state.
constexpr std::int32_t kKeyWalkGiveUpMs = 300;
// The next key step may go out early by this share of the ping: at a ping of 100 ms, once less
// than 80 ms of the current step remains.
constexpr float kPingShare = 0.8f;
// Steps are judged by time per cell at the stored walking speed per 40 ms.
constexpr float kSpeedStepMs = 40.0f;
// On each axis, a robot this close to its cell's centre counts as having arrived there.
constexpr float kCellCentreSlack = 20.0f;
// The probes toward the wanted direction: one cell straight, one diagonal,
// half a cell.
constexpr float kWalkProbes[] = {200.0f, 283.0f, 100.0f};
constexpr float kWheelStep = 20.0f;
// Mouse pixels become degrees with the sign turned: a drag of 40 pixels gives -10 degrees.
constexpr float kMouseTurnDegreesPerPixel = -0.25f;
// The pitch the camera may take, as -asin(forward.z).
constexpr float kPitchMin = -0.79626334f;
// In radians. Positive pitch looks down, so the camera may look up about 45.6 degrees and down to
// just under 80.
constexpr float kPitchMax = 1.3962634f;
constexpr float kWorldRange = 65136.0f;
// Kept between the robot and a weapon's limit, so that it stops clearly inside the range and not
// on its edge.
constexpr float kRangeMargin = 300.0f;
// The starting best distance of the nearest-object search; an object at this distance or beyond is
// not found.
constexpr float kFarAway = 1e8f;
// Automatic target choice stops once the last move is older than this: one minute, or three for a
// hero with premium minutes left.
constexpr std::int32_t kAutoTargetIdleMs = 60000;
constexpr std::int32_t kAutoTargetIdlePremiumMs = 180000;
constexpr std::int32_t kAttackFreeCellSearch = 32;
constexpr std::int32_t kRouteFreeCellSearch = 10;

// Prototype flags.
constexpr std::uint32_t kImmobileFlag = 0x400;
constexpr std::uint32_t kContainerFlag = 0x100;

// Requests of the keys.
constexpr std::uint8_t kAutoKindAim = 3;
constexpr std::uint8_t kAutoKindFire = 4;
constexpr std::uint8_t kAutoKindCollect = 2;
constexpr std::uint8_t kAutoKindRepair = 0;
constexpr std::uint8_t kAutoKindEnergy = 1;
constexpr std::int32_t kDanceMotion[] = {17, 3};
constexpr std::int32_t kJumpMotion[] = {18, 1};

// The world view's request to attach the container it is given.
constexpr std::int32_t kOpenContainerCode = 19;

// Marks that there is no move target. HasMoveTarget compares all three coordinates exactly, so the
// whole value has to be assigned and not just one part.
const engine::Vec3 kNoMoveTarget{-1.0f, -1.0f, -1.0f};

engine::Vec3 Sum(const engine::Vec3& a, const engine::Vec3& b) {
    return engine::Vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}

engine::Vec3 Scaled(const engine::Vec3& v, float factor) {
    return engine::Vec3(v.x * factor, v.y * factor, v.z * factor);
}

// The ground square of half side `half` around a point, corners low first.
void SquareAround(const engine::Vec3& centre, float half, engine::Vec3& low, engine::Vec3& high) {
    low = engine::Vec3(centre.x - half, centre.y - half, centre.z);
    high = engine::Vec3(centre.x + half, centre.y + half, centre.z);
}

// Height is left out, so ranges and reach are the same on a slope as on flat ground.
float Distance2D(const engine::Vec3& a, const engine::Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A checked downcast: null goes in and comes out as null, and an entity of another kind gives null
// too, so callers need one test.
Object* AsObject(Entity* entity) {
    if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kObject)) {
        return nullptr;
    }
    return static_cast<Object*>(entity);
}

// An entity without a prototype counts as not having the flag.
bool PrototypeHasFlag(const Entity& entity, std::uint32_t flag) {
    const EntityPrototype* prototype = entity.GetPrototype();
    return prototype != nullptr && prototype->HasFlag(flag);
}

// Where a marker stands over an object: its position raised by half its
// box.
engine::Vec3 MarkerPoint(Object& object) {
    engine::Vec3 point = object.GetPosition();
    point.z += object.GetHeightExtent() * 0.5f;
    return point;
}

GridPos16 CellOf(const World& world, const engine::Vec3& point) {
    return world.passability.PositionToCell16(point);
}

// Snaps a point to the middle of its cell, so two points in one cell give the same result.
engine::Vec3 CellCentreAt(const World& world, const engine::Vec3& point) {
    return world.passability.CellCenter(world.passability.PositionToCell(point.x, point.y));
}

bool IsInWorldRange(const engine::Vec3& point) {
    return std::fabs(point.x) <= kWorldRange && std::fabs(point.y) <= kWorldRange;
}

// A point on a cell of the grid that has any flag at all.
bool IsOnKnownCell(const World& world, const engine::Vec3& point) {
    const std::uint16_t* cell = world.passability.GetCell(world.passability.PositionToCell(point.x, point.y));
    return cell != nullptr && *cell != 0;
}

// The whole-degree heading turned to the nearest multiple of 45: from +1 up
// a remainder of 23 or more rounds up; at 0 and below one under -22 rounds
// further down, any other toward zero.
std::int32_t RoundHeadingTo45(std::int32_t degrees) {
    // In C++ the remainder takes the sign of the dividend, hence the two branches. 68 leaves 23
    // and becomes 90, while 67 leaves 22 and becomes 45; -23 becomes -45, while -22 becomes 0.
    const std::int32_t remainder = degrees % 45;
    if (degrees >= 1) {
        return remainder >= 23 ? degrees + (45 - remainder) : degrees - remainder;
    }
    return remainder < -22 ? degrees - (45 + remainder) : degrees - remainder;
}

// Degrees run counter-clockwise from the x axis: 0 gives (1, 0) and 90 gives (0, 1).
engine::Vec3 HeadingVector(float degrees) {
    const float radians = degrees * static_cast<float>(M_PI) / 180.0f;
    return engine::Vec3(std::cos(radians), std::sin(radians), 0.0f);
}

// The direction code of the first probe point that lies in a neighbouring
// cell of `centre`, kNotAdjacent when none does.
std::int32_t ProbeWalkDirection(const World& world, const engine::Vec3& wanted, const engine::Vec3& centre) {
    // The order matters, as the first neighbouring cell wins. Along a diagonal the 200 probe moves
    // about 141 on each axis and the 283 probe about 200; the short one is the last resort.
    for (const float probe : kWalkProbes) {
        const engine::Vec3 point(centre.x + wanted.x * probe, centre.y + wanted.y * probe, centre.z);
        const std::int32_t direction = world.passability.GetCellDirection(centre, point);
        if (direction != kNotAdjacent) {
            return direction;
        }
    }
    return kNotAdjacent;
}

// The option key codes run parallel to kKeyBindings, so the index of the settings key is also the
// index of its code. A name not in the table gives 0, the value for no key.
std::int32_t BindingCode(Client& client, const char* settingsKey) {
    for (std::size_t i = 0; i < kKeyBindings.size(); ++i) {
        if (std::strcmp(kKeyBindings[i].settingsKey, settingsKey) == 0) {
            return client.GetOptions().keyCodes[i];
        }
    }
    return 0;
}

bool IsBinding(Interface& ui, std::int32_t keyCode, const char* settingsKey) {
    const std::int32_t code = BindingCode(ui.GetClient(), settingsKey);
    // An unbound action has code 0 and must not match, or a message with key code 0 would trigger
    // it.
    return code != 0 && code == keyCode;
}

// The client runs its updates only while connected, so the in-game state
// alone says whether the world view takes input.
bool TakesWorldInput(const Interface& ui) {
    return ui.player.inGameState != Interface::kNotInGame && ui.player.inGameState != Interface::kInLocation;
}

bool IsKeyHeld(const Interface& ui, std::int32_t keyCode) {
    const DialogSystem* dialogs = ui.GetClient().dialogSystem.get();
    // Code 0 stands for an unbound action, which is never held.
    return dialogs != nullptr && keyCode != 0 && dialogs->IsKeyDown(keyCode);
}

// Shift, Ctrl and Alt (named by their left-hand code) count on either side
// of the keyboard.
bool IsModifierHeld(const Interface& ui, std::int32_t leftCode) {
    const DialogSystem* dialogs = ui.GetClient().dialogSystem.get();
    return dialogs != nullptr && IsKeyDownInTable(dialogs->GetKeyTable(), leftCode);
}

bool IsRightButtonPressed(const Interface& ui) {
    const DialogSystem* dialogs = ui.GetClient().dialogSystem.get();
    // The press time doubles as the pressed state; 0 means the button is up.
    return dialogs != nullptr && dialogs->rightPressTimeMs != 0;
}

// Turns a stored id back into an entity. Id 0, an unknown id and an entity already marked deleted
// all give null, so ids can be kept between frames where a pointer could go stale.
Entity* ResolveEntity(const Interface& ui, std::uint32_t entityId) {
    const WorldManager* manager = ui.GetClient().worldManager.get();
    if (entityId == 0 || manager == nullptr) {
        return nullptr;
    }
    Entity* entity = manager->GetEntityById(static_cast<std::int32_t>(entityId));
    return entity != nullptr && !entity->IsDeleted() ? entity : nullptr;
}

const Hero* AsHero(const Entity* entity) {
    if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kHero)) {
        return nullptr;
    }
    return static_cast<const Hero*>(entity);
}

bool HasMoveTarget(const Interface& ui) {
    const engine::Vec3& target = ui.moveTarget;
    return !(target.x == kNoMoveTarget.x && target.y == kNoMoveTarget.y && target.z == kNoMoveTarget.z);
}

// ----- mouse input helpers -----

bool IsGroundClick(const Interface& ui, Entity* target) {
    Robot* robot = AsRobot(target);
    if (robot == nullptr || PrototypeHasFlag(*robot, kImmobileFlag)) {
        return true;
    }
    // In camera mode robots can be picked only while the clip is unlocked.
    if (ui.cameraClip.IsCameraMode() && !ui.cameraClip.IsUnlocked()) {
        return true;
    }
    // A wreck lets the click through to the ground under it; an administrator can still select it.
    if (robot->IsDead() && !ui.administrator) {
        return true;
    }
    return robot == ui.GetPlayerRobot();
}

// Casts a ray from the camera eye through the cursor onto the terrain. False means that there is
// no world, no usable window size or no hit, and then the ground point must not be used.
bool FindGroundUnderCursor(const Interface& ui, float x, float y, engine::Vec3& ground) {
    World* world = ui.GetCurrentWorld();
    const InterfaceServices& services = ui.GetServices();
    if (world == nullptr || !services.windowSize) {
        return false;
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    services.windowSize(width, height);
    // The view size defaults to the window size. The cursor is measured in the window, while the
    // aspect ratio comes from the rendered view where that size is available.
    std::int32_t viewWidth = width;
    std::int32_t viewHeight = height;
    if (services.renderViewSize) {
        services.renderViewSize(viewWidth, viewHeight);
    }
    // A zero size, as a minimised window may report, would divide by zero in the aspect ratio.
    if (width <= 0 || height <= 0 || viewWidth <= 0 || viewHeight <= 0) {
        return false;
    }
    const float aspect = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
    engine::Vec3 onPlane;
    engine::Vec3 direction;
    // Only the direction is used from this call; the point on the plane at height 0 is ignored
    // because the terrain gives the real ground.
    ui.camera.ScreenToPlane(width, height, x, y, 0.0f, aspect, onPlane, &direction);
    NormalizeIfLong(direction);
    return world->terrain.IntersectRay(ui.camera.eye, direction, ground) > 0.0f;
}

// The name a click with Alt puts into the chat: a player's robot's own, any
// other robot's prototype's.
std::string ChatNameOf(const Robot& robot) {
    if (robot.IsInteractive()) {
        return robot.GetDisplayName();
    }
    const EntityPrototype* prototype = robot.GetPrototype();
    return prototype != nullptr ? prototype->GetName() : std::string();
}

void ClickRobot(Interface& ui, Robot& target) {
    // An Alt click ends here, before the attack target, the selection or the marker is changed.
    if (IsModifierHeld(ui, DialogKey::LeftAlt)) {
        const std::string name = ChatNameOf(target);
        ui.SendToChatField(DialogMessage::InsertText, name);
        return;
    }
    // The attack target goes first, since a plain click only selects. The hostility of the marker
    // is then settled before the marker is placed again, the same order as in SetAttackTarget.
    ui.SetAttackTarget(nullptr);
    ui.SelectObject(target.GetId());
    ui.RemoveClickMarker();
    ui.UpdateMarkerHostility(ui.GetPlayerRobot(), &target);
    // Holding the attack key turns round the hostility just worked out for this one click.
    if (IsKeyHeld(ui, BindingCode(ui.GetClient(), "Keyboard:AttackPlayer"))) {
        ui.markerHostile = !ui.markerHostile;
    }
    ui.PlaceClickMarker(MarkerPoint(target));
    if (IsModifierHeld(ui, DialogKey::LeftCtrl)) {
        ui.GetClient().SendChatString("/ghp all");
    }
}

void OnWorldClick(Interface& ui, float x, float y) {
    // Mouse moves don't refresh the aim while the camera is being turned, so it is brought up to
    // date before the click is judged.
    ui.UpdateAimTarget();
    Entity* target = ui.GetAimTarget();
    if (!IsGroundClick(ui, target)) {
        ClickRobot(ui, *AsRobot(target));
        return;
    }
    // Ground clicks don't move the robot while a container action is under way; clicks on robots,
    // handled above, still work.
    if (ui.container.GetState() != Container::kIdle) {
        return;
    }
    engine::Vec3 ground;
    if (FindGroundUnderCursor(ui, x, y, ground)) {
        // Following ends before the walk starts, so a click on the ground replaces the followed
        // object as the goal.
        ui.SetFollowTarget(nullptr);
        ui.MoveTo(ground);
    }
}

void OnLeftUp(Interface& ui, float x, float y) {
    // A press of 299 ms still acts as a click, one of 300 ms doesn't. The time was stored by
    // LeftDown in OnWorldViewInput.
    if (ui.InputNowMs() - ui.buttonDownMs < kClickLimitMs) {
        OnWorldClick(ui, x, y);
        // Typing goes back to where it was before the chat took it.
        if (DialogItem* field = ui.GetChatField()) {
            field->ReleaseFocus();
        }
    }
    ui.buttonDownMs = 0;
    // A left release while the right button is still down must not end the turning of the camera.
    if (!IsRightButtonPressed(ui)) {
        ui.rotateFlag = false;
    }
}

// Right and up rebuilt level from forward, all three unit vectors.
void RebuildLevelBasis(GameCamera& basis) {
    // Right is forward turned a quarter clockwise on the ground, with z at 0 so the horizon stays
    // level. Forward (0, 1, 0) gives right (1, 0, 0) and up (0, 0, 1).
    basis.right = engine::Vec3(basis.forward.y, -basis.forward.x, 0.0f);
    NormalizeIfLong(basis.forward);
    NormalizeIfLong(basis.right);
    basis.up = basis.right.cross(basis.forward);
    NormalizeIfLong(basis.up);
}

// Turns sideways about the vertical axis first, then tilts about the new right vector. The two
// results are kept apart, so that at the pitch limit the tilt is dropped while the sideways turn
// still takes effect.
void TurnCameraByMouse(Interface& ui, float dx, float dy) {
    const engine::Vec3 zAxis(0.0f, 0.0f, 1.0f);
    GameCamera turned = ui.camera;
    turned.forward = RotateAxisAngle(turned.forward, dx * kMouseTurnDegreesPerPixel, zAxis);
    RebuildLevelBasis(turned);
    GameCamera pitched = turned;
    pitched.forward = RotateAxisAngle(pitched.forward, dy * kMouseTurnDegreesPerPixel, pitched.right);
    RebuildLevelBasis(pitched);
    // Rounding can push z slightly past 1, for which asin gives no number; the clamp prevents
    // that.
    const float pitch = -std::asin(std::clamp(pitched.forward.z, -1.0f, 1.0f));
    ui.camera = (pitch >= kPitchMin && pitch < kPitchMax) ? pitched : turned;
    ui.camera.verticalSpeed = 0.0f;
    // The eye depends on the new direction, so it is recomputed after the camera has been
    // replaced.
    ui.UpdateCameraEye();
}

void StepWheel(float step) {
    const float distance = GetCameraDistance() + step;
    // A step that would reach the minimum is dropped, not shortened: with a minimum of 100, a
    // distance of 120 stays at 120 when 20 is taken off. No upper limit is tested here.
    if (distance > GetCameraDistanceMin()) {
        SetCameraDistance(distance);
    }
}

// ----- key helpers -----

bool SetDirectionFlag(MoveKeyState& keys, std::int32_t keyCode, bool pressed, const std::int32_t (&codes)[4]) {
    // This order has to match that of kArrowKeys and kWasdKeys: left, right, up, down.
    bool* flags[] = {&keys.left, &keys.right, &keys.up, &keys.down};
    for (std::size_t i = 0; i < 4; ++i) {
        if (keyCode == codes[i]) {
            *flags[i] = pressed;
            return true;
        }
    }
    return false;
}

// Unlike the direction flags this reports nothing, so a modifier key is not used up and goes on to
// the bindings.
void SetModifierFlag(MoveKeyState& keys, std::int32_t keyCode, bool pressed) {
    switch (keyCode) {
    case Key::LeftShift:
    case Key::RightShift:
        keys.shift = pressed;
        break;
    case Key::LeftCtrl:
    case Key::RightCtrl:
        keys.ctrl = pressed;
        break;
    case Key::PageUp:
        keys.pageUp = pressed;
        break;
    case Key::PageDown:
        keys.pageDown = pressed;
        break;
    default:
        break;
    }
}

constexpr std::int32_t kArrowKeys[4] = {Key::Left, Key::Right, Key::Up, Key::Down};
constexpr std::int32_t kWasdKeys[4] = {Key::A, Key::D, Key::W, Key::S};

// True when the key was a movement key, which is used up.
bool TrackMovementKey(Interface& ui, std::int32_t keyCode, bool pressed) {
    // Taken before the flags change, so that the press of the first movement key can be told from
    // a further one.
    const bool anyBefore = ui.moveKeys.AnyMoveKey();
    bool usedUp = false;
    switch (ui.GetClient().GetOptions().controlScheme) {
    case ClientOptions::kControlArrows:
        usedUp = SetDirectionFlag(ui.moveKeys, keyCode, pressed, kArrowKeys);
        break;
    case ClientOptions::kControlWasd:
        usedUp = SetDirectionFlag(ui.moveKeys, keyCode, pressed, kWasdKeys);
        if (!ui.cameraClip.IsCameraMode()) {
            SetModifierFlag(ui.moveKeys, keyCode, pressed);
            // The call stands left of the "or" so that it runs even when usedUp is already true.
            // In camera mode neither the modifiers nor the arrows are tracked here.
            usedUp = SetDirectionFlag(ui.cameraKeys, keyCode, pressed, kArrowKeys) || usedUp;
        }
        break;
    default:
        break;
    }
    if (!anyBefore && ui.moveKeys.AnyMoveKey()) {
        // Starts the 75 ms delay of StepKeyWalk at the first key. A second key pressed within that
        // time already counts in the first step, which then goes diagonally.
        ui.walkHoldMs = ui.InputNowMs();
    }
    return usedUp;
}

bool RunWeaponBinding(Interface& ui, std::int32_t keyCode) {
    Client& client = ui.GetClient();
    // The open bracket stands in for digit 1 as long as weapon 1 is bound to that digit, and the
    // close bracket does the same for digit 2 and weapon 2. With another binding the brackets do
    // nothing here.
    const bool weapon1 = IsBinding(ui, keyCode, "Keyboard:UseWeapon1") ||
                         (keyCode == Key::OpenBracket && BindingCode(client, "Keyboard:UseWeapon1") == Key::Digit1);
    const bool weapon2 = IsBinding(ui, keyCode, "Keyboard:UseWeapon2") ||
                         (keyCode == Key::CloseBracket && BindingCode(client, "Keyboard:UseWeapon2") == Key::Digit2);
    if (!weapon1 && !weapon2) {
        return false;
    }
    // Without a selected object the key is still used up, but no shot is noted. If both weapons
    // share a key, weapon 1 is taken.
    if (ui.GetSelectedObject() != nullptr) {
        ui.weaponToFire = weapon1 ? 1 : 2;
    }
    return true;
}

bool RunRequestBinding(Interface& ui, std::int32_t keyCode) {
    Client& client = ui.GetClient();
    if (IsBinding(ui, keyCode, "Keyboard:AutoFire")) {
        // Sends the opposite of the current state and changes nothing locally, so the state read
        // here has to be updated from elsewhere.
        client.SendSetAuto(kAutoKindFire, ui.IsAutoFireOn() ? 0 : 1);
    } else if (IsBinding(ui, keyCode, "Keyboard:ChangeWeapon34")) {
        client.SendChangeWeapon34();
    } else if (IsBinding(ui, keyCode, "Keyboard:ChangeWeapon56")) {
        client.SendChangeWeapon56();
    } else if (IsBinding(ui, keyCode, "Keyboard:ChangeWeapon78")) {
        client.SendChangeWeapon78();
    } else if (IsBinding(ui, keyCode, "Keyboard:MotionDance")) {
        client.SendPlayMotion(kDanceMotion[0], kDanceMotion[1]);
    } else if (IsBinding(ui, keyCode, "Keyboard:MotionJump")) {
        client.SendPlayMotion(kJumpMotion[0], kJumpMotion[1]);
    } else {
        return false;
    }
    return true;
}

bool RunToggleBinding(Interface& ui, std::int32_t keyCode) {
    ClientOptions& options = ui.GetClient().GetOptions();
    if (IsBinding(ui, keyCode, "Keyboard:HideNicks")) {
        // The interface flag and the saved option are kept equal; changing just one would let them
        // drift apart.
        ui.headObjects = !ui.headObjects;
        options.showHeadObjects = ui.headObjects;
    } else if (IsBinding(ui, keyCode, "Keyboard:AttachContainer")) {
        ui.FindNearestContainer(true);
    } else if (IsBinding(ui, keyCode, "Keyboard:Stop")) {
        ui.StopMove();
    } else if (IsBinding(ui, keyCode, "Keyboard:AttackRadius")) {
        options.showAttackRadius = !options.showAttackRadius;
    } else {
        return false;
    }
    return true;
}

// One automatic helper: the request kind sent to the server, and the hero variable that tells
// whether the helper is on now.
struct AutoKey {
    const char* binding;
    std::uint8_t kind;
    std::uint32_t variable;
    bool needsPremium;
};
constexpr AutoKey kAutoKeys[] = {
    {"Keyboard:AutoCollect", kAutoKindCollect, vars::auto_collect, false},
    {"Keyboard:AutoRepair", kAutoKindRepair, vars::auto_repair, true},
    {"Keyboard:AutoEnergy", kAutoKindEnergy, vars::auto_energy, true},
};

bool RunAutoBinding(Interface& ui, std::int32_t keyCode) {
    for (const AutoKey& key : kAutoKeys) {
        if (!IsBinding(ui, keyCode, key.binding)) {
            continue;
        }
        const Hero* hero = AsHero(ui.GetPlayerEntity());
        // The request is held back without a hero, or without premium minutes where they are
        // needed. The key counts as used either way.
        if (hero != nullptr && (!key.needsPremium || hero->GetPremiumMinutes() > 0)) {
            ui.GetClient().SendSetAuto(key.kind, hero->GetVar(key.variable) != 0 ? 0 : 1);
        }
        return true;
    }
    return false;
}

bool RunBinding(Interface& ui, std::int32_t keyCode) {
    if (IsBinding(ui, keyCode, "Keyboard:AutoAim")) {
        // The press time stays set until OnKeyDown clears it on release. A target is picked at
        // once only while automatic aiming is off.
        ui.autoAimKeyMs = ui.InputNowMs();
        if (!ui.IsAutoAimOn()) {
            ui.PickAutoTarget();
        }
        return true;
    }
    if (ui.GetClient().GetOptions().controlScheme == ClientOptions::kControlWasd &&
        IsBinding(ui, keyCode, "Keyboard:AutoAim_WASD")) {
        ui.GetClient().SendSetAuto(kAutoKindAim, ui.IsAutoAimOn() ? 0 : 1);
        return true;
    }
    // The first group that knows the key wins, so a key bound to two actions runs only the earlier
    // one.
    return RunWeaponBinding(ui, keyCode) || RunRequestBinding(ui, keyCode) || RunToggleBinding(ui, keyCode) ||
           RunAutoBinding(ui, keyCode);
}

// Runs fixed keys and Ctrl combinations first, then plain bindings. The order matters: the
// modifier test further down would otherwise swallow the Ctrl combinations.
bool OnBoundKeyPressed(Interface& ui, std::int32_t keyCode) {
    Client& client = ui.GetClient();
    if (keyCode == Key::F2) {
        ui.SelectCommandFile();
        return true;
    }
    const bool ctrl = IsModifierHeld(ui, DialogKey::LeftCtrl);
    const bool dIsMovement = client.GetOptions().controlScheme == ClientOptions::kControlWasd;
    // In the WASD scheme D is a movement key, so the debug switch is left out there.
    if (keyCode == Key::D && ctrl && !dIsMovement) {
        client.GetOptions().debugEnabled = !client.GetOptions().debugEnabled;
        return true;
    }
    if (ctrl && IsBinding(ui, keyCode, "Keyboard:ChangeMovement")) {
        ui.ToggleMoveType();
        return true;
    }
    const DialogSystem* dialogs = client.dialogSystem.get();
    if (dialogs != nullptr && dialogs->IsModifierDown()) {
        // With a modifier down the plain bindings are skipped and the key is reported as unused.
        return false;
    }
    return RunBinding(ui, keyCode);
}

// ----- movement helpers -----

void ClearWalkCell(Interface& ui) {
    ui.moveKeys.cellX = 0;
    ui.moveKeys.cellY = 0;
    ui.walkHoldMs = ui.InputNowMs() + kWalkHoldMs;
}

// The stop of a move: the precision type drops its target and route, the
// speed type asks the server to stop.
void StopInPlace(Interface& ui) {
    if (ui.moveType == 0) {
        // The target has to be cleared first: UpdateRoute then removes the cells and markers and
        // returns without looking for a new path.
        ui.moveTarget = kNoMoveTarget;
        ui.UpdateRoute(false);
    } else if (ui.player.inGameState != Interface::kNotInGame) {
        // Cell 0, 0 is the request to stop. The stored result keeps MoveTo from sending more until
        // OnMoveAnswer arrives.
        ui.moveRequestPending = ui.GetClient().SendRobotWalkTo(0, 0);
    }
    ClearWalkCell(ui);
}

void TakeServerMoveTarget(Interface& ui, std::uint16_t column, std::uint16_t row, bool confirmed) {
    World* world = ui.GetCurrentWorld();
    // Move type 0 sets its own target in MoveTo, so the server's cell is taken only for the speed
    // type.
    if (ui.moveType == 0 || world == nullptr) {
        return;
    }
    ui.moveTarget = world->passability.CellCenter(GridPos{column, row});
    ui.UpdateRoute(false);
    Robot* robot = ui.GetPlayerRobot();
    // The robot may already stand on the target in its pause between steps; it is then put into
    // the standing state, as no further step would end the pause.
    if (robot != nullptr && ui.IsOnMoveTargetCell() && robot->GetReflex().words[0] == kReflexWalkPause) {
        robot->SetReflexKind(kReflexStand);
        ui.routeState = 0;
    }
    if (confirmed) {
        ui.routeState = 1;
    }
}

void PlaceRouteMarkers(Interface& ui, World& world) {
    for (const RouteCell& cell : ui.routeCells) {
        engine::Vec3 point = world.passability.CellCenter(GridPos{cell.column, cell.row});
        // The marker is created before its final height is known, because the height comes from
        // the object itself.
        std::unique_ptr<Entity> marker = ui.CreateObject(Interface::kRouteMarkerPrototype, point);
        Object* object = AsObject(marker.get());
        // A cell whose marker can't be made is skipped, so routeObjects may be shorter than
        // routeCells and the two must not be matched by index.
        if (object == nullptr) {
            continue;
        }
        // Puts the marker's lower edge one unit below height 0: a marker 10 high is centred at 4.
        point.z = object->GetHeightExtent() * 0.5f - 1.0f;
        object->SetPosition(point, true);
        ui.routeObjects.push_back(std::move(marker));
    }
}

// ----- key walking helpers -----

void EndKeyWalk(Interface& ui, std::int32_t now) {
    if (!ui.moveKeys.keyWalk) {
        return;
    }
    ui.moveKeys.keyWalk = false;
    ui.moveKeys.cellX = 0;
    ui.moveKeys.cellY = 0;
    ui.walkHoldMs = now + kWalkHoldMs;
    // A remaining route still needs its state; without route cells nothing is left to walk.
    if (ui.routeCells.empty()) {
        ui.routeState = 0;
    }
}

// The network library's average ping to the server; -1 outside the game.
std::int32_t AveragePingMs(const Interface& ui) {
    const Client& client = ui.GetClient();
    net::Peer* peer = client.GetPeer();
    if (peer == nullptr || client.GetConnectionState() != Client::kInGame) {
        return -1;
    }
    return peer->GetAveragePing(peer->GetSystemAddressFromIndex(0));
}

// Allows a step if none is outstanding, if the robot is near the centre of the cell it was sent
// to, or if the rest of the way takes less time than the ping share. Sending early lets the next
// request travel while the current step ends.
bool IsTimeForNextStep(const Interface& ui, Robot& robot, const World& world) {
    if (ui.moveKeys.cellX == 0 && ui.moveKeys.cellY == 0) {
        return true;
    }
    const engine::Vec3 position = robot.GetPosition();
    const GridPos16 cell = CellOf(world, position);
    // The robot hasn't entered the cell of the last step yet, so another request would come too
    // soon.
    if (cell.column != ui.moveKeys.cellX || cell.row != ui.moveKeys.cellY) {
        return false;
    }
    const engine::Vec3 centre = CellCentreAt(world, position);
    if (std::fabs(position.x - centre.x) <= kCellCentreSlack && std::fabs(position.y - centre.y) <= kCellCentreSlack) {
        return true;
    }
    // Until the robot has moved the stored speed is 0: there is no time
    // estimate then, only the closeness to the centre above.
    if (ui.walkingSpeed <= 0.0f) {
        return false;
    }
    // The stored speed covers 40 ms, so 10 means 0.25 units per ms and 25 units take 100 ms. If
    // the two clocks differ by 30 ms, 70 ms remain, and a ping of 100 ms (80 after the share) lets
    // the step go.
    const float stepMs = Distance2D(position, centre) / (ui.walkingSpeed / kSpeedStepMs) -
                         static_cast<float>(ui.InputNowMs() - ui.NowMs());
    return kPingShare * static_cast<float>(AveragePingMs(ui)) > stepMs;
}

// Sends one step to a neighbouring cell. The walk state changes only after the request was
// accepted, so a false result lets the caller try another direction from the same state.
bool TrySendKeyStep(Interface& ui, const World& world, const engine::Vec3& centre, const engine::Vec3& wanted) {
    const std::int32_t direction = ProbeWalkDirection(world, wanted, centre);
    if (direction == kNotAdjacent) {
        return false;
    }
    const GridPos next = StepInDirection(direction, world.passability.PositionToCell(centre.x, centre.y));
    if (!world.passability.TestCell(next)) {
        return false;
    }
    ui.moveRequestPending =
        ui.GetClient().SendRobotWalkDirection(static_cast<std::uint8_t>(direction + kKeyboardMoveOffset));
    // A result of 0 means that nothing was sent, so no answer will come and no cell may be noted.
    if (ui.moveRequestPending == 0) {
        return false;
    }
    // A key step replaces what was planned before: the pending shot and the target of a walk by
    // click.
    ui.weaponToFire = 0;
    ui.moveTarget = kNoMoveTarget;
    // IsTimeForNextStep compares the robot's cell with this one before it lets another step go.
    ui.moveKeys.cellX = static_cast<std::uint16_t>(next.column);
    ui.moveKeys.cellY = static_cast<std::uint16_t>(next.row);
    ui.moveKeys.keyWalk = true;
    // An accepted step ends the run of refusals that NoteRefusedStep measures.
    ui.moveKeys.walkTime = 0;
    return true;
}

bool SendKeyStep(Interface& ui, const World& world, const engine::Vec3& position, const engine::Vec3& wanted) {
    const engine::Vec3 centre = CellCentreAt(world, position);
    if (TrySendKeyStep(ui, world, centre, wanted)) {
        return true;
    }
    const MoveKeyState& keys = ui.moveKeys;
    // Only a diagonal can be split into two directions; for a single axis the refusal is final.
    if (!(keys.up || keys.down) || !(keys.left || keys.right)) {
        return false;
    }
    // Mode 1 tries ahead or back alone, mode 2 then sideways alone. Against a wall met at an
    // angle, the robot thus slides along it instead of stopping.
    for (const std::int32_t mode : {1, 2}) {
        engine::Vec3 axis;
        if (ui.GetKeyMoveDirection(axis, mode) && TrySendKeyStep(ui, world, centre, axis)) {
            return true;
        }
    }
    return false;
}

void NoteRefusedStep(Interface& ui, std::int32_t now) {
    // The value 0 means that no run is open, so the first refusal just notes the time. With a
    // first refusal at 1000, one at 1301 or later ends the route state and closes the run.
    if (ui.moveKeys.walkTime == 0) {
        ui.moveKeys.walkTime = now;
    } else if (now - ui.moveKeys.walkTime > kKeyWalkGiveUpMs) {
        ui.moveKeys.walkTime = 0;
        ui.routeState = 0;
    }
}

// ----- targeting helpers -----

// How far from the target the robot should stand, 0 for where it is. Only
// the weapons it has count: the nearer of their farthest reaches, the
// farther of their nearest.
float WantedAttackDistance(const WeaponRanges& ranges, float distance) {
    float maximum = std::numeric_limits<float>::max();
    float minimum = 0.0f;
    bool any = false;
    for (const auto& [farthest, nearest] : {std::pair{ranges.max1, ranges.min1}, std::pair{ranges.max2, ranges.min2}}) {
        // A farthest reach of 0 or less marks a missing weapon; counting it would pull the common
        // maximum to 0.
        if (farthest <= 0.0f) {
            continue;
        }
        any = true;
        maximum = std::min(maximum, farthest);
        minimum = std::max(minimum, nearest);
    }
    if (!any) {
        return 0.0f;
    }
    // With reaches of 4000 and 6000 and nearest limits of 500 and 0: from 5000 the robot goes to
    // 3700, at 3000 it stays, and from 400 it backs off to 800.
    if (maximum > distance) {
        return minimum > distance ? minimum + kRangeMargin : 0.0f;
    }
    return maximum - kRangeMargin;
}

// Walks the player's robot along the line between it and the target until the wanted distance is
// met. It does nothing without a weapon or when the robot already stands well.
void WalkIntoRange(Interface& ui, Object& target) {
    Robot* robot = ui.GetPlayerRobot();
    World* world = ui.GetCurrentWorld();
    if (robot == nullptr || world == nullptr || !ui.weaponRanges.hasWeapon) {
        return;
    }
    const engine::Vec3 robotPosition = robot->GetPosition();
    const engine::Vec3 targetPosition = target.GetPosition();
    const float wanted =
        WantedAttackDistance(ui.weaponRanges, Distance2D(robotPosition, CellCentreAt(*world, targetPosition)));
    if (wanted == 0.0f) {
        return;
    }
    // Points from the target to the robot, so the same formula serves both for coming closer and
    // for backing away.
    engine::Vec3 toRobot(robotPosition.x - targetPosition.x, robotPosition.y - targetPosition.y, 0.0f);
    NormalizeIfLong(toRobot);
    engine::Vec3 point = Sum(targetPosition, Scaled(toRobot, wanted));
    point.z = targetPosition.z;
    // The ideal point may be blocked, so a free cell near it that can be reached is looked for; if
    // there is none, the robot stays where it is.
    if (world->FindReachableFreeCell(point, kAttackFreeCellSearch, true)) {
        ui.MoveTo(point);
    }
}

float AutoTargetRadius(const Interface& ui) {
    Client& client = ui.GetClient();
    const float range = client.GetVisionRange();
    // Half the vision range is always counted, and the option scales the other half: a range of
    // 10000 with 0.5 gives 7500. A weapon's reach replaces this below.
    float radius = range * 0.5f + range * 0.5f * client.GetOptions().renderRangeActive;
    const WeaponRanges& ranges = ui.weaponRanges;
    if (ranges.max1 > 0.0f) {
        radius = ranges.max1;
    }
    // With two weapons the shorter reach counts, so both can hit: 6000 and 4000 give 4000.
    if (ranges.max2 > 0.0f && ranges.max2 < ranges.max1) {
        radius = ranges.max2;
    }
    return radius;
}

// A candidate whose colour says nothing. When the player's own colour is
// known only a non-interactive robot of another name and not of the
// neutral nation qualifies; otherwise an interactive one of another name
// where players may be attacked, or any other not of the neutral nation.
// (The entity model keeps no status byte, party mark or clan relation yet:
// those tests wait for it.)
bool IsUnknownColourFoe(const Robot& own, const Robot& candidate) {
    constexpr std::uint8_t kNeutralNation = 3;
    // A colour of 0 means that none has been received for the player's robot.
    const bool ownColourKnown = own.GetServerVars().Get(vars::color_rgba) != 0;
    const bool otherName = candidate.GetDisplayName() != own.GetDisplayName();
    if (ownColourKnown) {
        return !candidate.IsInteractive() && otherName && candidate.GetNation() != kNeutralNation;
    }
    if (candidate.IsInteractive()) {
        return otherName && IsPlayerAttackAllowed();
    }
    return candidate.GetNation() != kNeutralNation;
}

bool IsAutoTargetCandidate(Robot& own, Robot& candidate, const World& world) {
    // Equal server ids mean the player's own robot, which the search around it also finds.
    if (candidate.IsDead() || candidate.IsHiddenFromPlayer() || candidate.GetServerId() == own.GetServerId()) {
        return false;
    }
    const engine::Vec3 position = candidate.GetPosition();
    if (world.TestCellBit15(position.x, position.y)) {
        return false;
    }
    // The colour comparison decides first: 0 spares the robot and 1 makes it a target. Any other
    // result is undecided and goes to the name and nation tests.
    switch (candidate.CompareColorWithPlayer()) {
    case 0:
        return false;
    case 1:
        return true;
    default:
        return IsUnknownColourFoe(own, candidate);
    }
}

} // namespace

// ----- mouse input -----

bool Interface::OnWorldViewInput(std::int32_t message, const void* input) {
    // False leaves the message to others. A scripted camera clip blocks input altogether, so the
    // player can't disturb it.
    if (!TakesWorldInput(*this) || cameraClip.IsScriptedClip() || input == nullptr) {
        return false;
    }
    const auto& record = *static_cast<const DialogInputRecord*>(input);
    switch (static_cast<std::uint32_t>(message)) {
    case DialogMessage::LeftDown:
        buttonDownMs = InputNowMs();
        downX = record.x;
        downY = record.y;
        return true;
    case DialogMessage::LeftUp:
        OnLeftUp(*this, record.x, record.y);
        return true;
    case DialogMessage::RightDown:
        rotateFlag = true;
        return true;
    case DialogMessage::RightUp:
        rotateFlag = false;
        return true;
    case DialogMessage::MouseMove:
        if (rotateFlag) {
            // For a mouse move, value1 and value2 carry the movement since the last message, not a
            // position.
            TurnCameraByMouse(*this, record.value1, record.value2);
        } else {
            UpdateAimTarget();
        }
        return true;
    case DialogMessage::WheelDown:
    case DialogMessage::WheelUp:
        if (!cameraClip.IsCameraMode()) {
            // Wheel down brings the camera closer and wheel up moves it away.
            StepWheel(static_cast<std::uint32_t>(message) == DialogMessage::WheelDown ? -kWheelStep : kWheelStep);
        }
        return true;
    default:
        return false;
    }
}

// ----- keys -----

bool Interface::OnKeyDown(std::int32_t message, std::int32_t keyCode) {
    if (!TakesWorldInput(*this) || cameraClip.IsScriptedClip()) {
        // Releases that arrive while input is blocked are not tracked, so the flags are cleared;
        // otherwise a key let go meanwhile would keep the robot walking afterwards.
        moveKeys.Clear();
        cameraKeys.Clear();
        return false;
    }
    const bool pressed = static_cast<std::uint32_t>(message) == DialogMessage::KeyDown;
    const DialogKeyTable& keys = client_.dialogSystem->GetKeyTable();
    // The camera clip's Ctrl keys come before movement and bindings, so in camera mode a key it
    // takes has no second effect.
    if (pressed && cameraClip.IsCameraMode() && IsKeyDownInTable(keys, DialogKey::LeftCtrl) &&
        cameraClip.OnHotKey(keyCode, IsKeyDownInTable(keys, DialogKey::LeftShift))) {
        return true;
    }
    if (TrackMovementKey(*this, keyCode, pressed)) {
        return true;
    }
    if (pressed) {
        return OnBoundKeyPressed(*this, keyCode);
    }
    if (IsBinding(*this, keyCode, "Keyboard:AutoAim")) {
        // Ends the hold that RunBinding started when the key went down.
        autoAimKeyMs = 0;
        return true;
    }
    return false;
}

// ----- movement -----

void Interface::MoveTo(const engine::Vec3& point) {
    // One request at a time: until OnMoveAnswer clears the pending mark, further clicks are
    // ignored.
    if (player.inGameState != kInGame || moveRequestPending != 0) {
        return;
    }
    Robot* robot = GetPlayerRobot();
    World* world = GetCurrentWorld();
    if (robot == nullptr || world == nullptr) {
        return;
    }
    if (PrototypeHasFlag(*robot, kImmobileFlag)) {
        StopInPlace(*this);
        return;
    }
    if (robot->IsDead()) {
        return;
    }
    const bool walkable =
        container.GetState() != Container::kAttached && IsOnKnownCell(*world, point) && IsInWorldRange(point);
    const GridPos16 cell = CellOf(*world, point);
    // A second click on the present target cell changes nothing, so the route isn't rebuilt and no
    // request is repeated.
    if (walkable && HasMoveTarget(*this) && cell == CellOf(*world, moveTarget)) {
        return;
    }
    // A click on the robot's own cell, off the known grid or while a container is attached works
    // as a stop.
    if (!walkable || cell == CellOf(*world, robot->GetPosition())) {
        StopInPlace(*this);
        return;
    }
    std::vector<engine::Vec3> route;
    // The path only tells here whether the point can be reached. If it can't, the present walk
    // goes on untouched.
    world->FindPath(robot->GetPosition(), point, route);
    if (route.empty()) {
        return;
    }
    ClearWalkCell(*this);
    if (moveType != 0) {
        moveRequestPending = client_.SendRobotWalkTo(cell.column, cell.row);
        return;
    }
    moveTarget = CellCentreAt(*world, point);
    UpdateRoute(false);
    routeState = 1;
}

void Interface::StopMove() {
    StopInPlace(*this);
    // StopInPlace leaves the followed object alone, so a full stop has to drop it as well.
    SetFollowTarget(nullptr);
}

// Takes the server's answer to a walk or stop request. The pending mark is cleared on all paths,
// refusals included, since MoveTo would otherwise stay blocked.
void Interface::OnMoveAnswer(bool confirmed, std::uint16_t column, std::uint16_t row, bool stop) {
    moveRequestPending = 0;
    if (stop) {
        if (confirmed) {
            // If a movement key is held when the stop is confirmed, the robot is about to walk
            // again, so the route state stays on.
            routeState = moveKeys.AnyMoveKey() ? 1 : 0;
        } else {
            // With no cell noted, IsTimeForNextStep no longer waits for the robot to enter one.
            moveKeys.cellX = 0;
            moveKeys.cellY = 0;
            moveKeys.keyWalk = moveKeys.keyWalk && moveKeys.AnyMoveKey();
        }
        return;
    }
    // Column or row 0 means that the answer carries no target.
    if (column != 0 && row != 0) {
        TakeServerMoveTarget(*this, column, row, confirmed);
    }
    ClearWalkCell(*this);
}

// Rebuilds the route and its markers from the robot to moveTarget. The old route is cleared first,
// so without a target, or with the robot already in the target's cell, no route remains.
void Interface::UpdateRoute(bool keepFirst) {
    ClearRouteObjects();
    std::vector<RouteCell> oldCells = std::move(routeCells);
    routeCells.clear();
    Robot* robot = GetPlayerRobot();
    World* world = GetCurrentWorld();
    if (robot == nullptr || world == nullptr || !HasMoveTarget(*this) ||
        CellOf(*world, moveTarget) == CellOf(*world, robot->GetPosition())) {
        return;
    }
    std::vector<engine::Vec3> route;
    world->FindPath(robot->GetPosition(), moveTarget, route);
    if (route.empty()) {
        // The search works on a copy, so moveTarget is kept if the speed type goes on with its old
        // route.
        engine::Vec3 freeCell = moveTarget;
        if (!world->FindReachableFreeCell(freeCell, kRouteFreeCellSearch, false)) {
            moveTarget = kNoMoveTarget;
            return;
        }
        // In the speed type the server chose the target, so it is not moved here: the old cells
        // stay, less one from the back if keepFirst is set. The precision type takes the free cell
        // as its target and searches again.
        if (moveType != 0) {
            routeCells = std::move(oldCells);
            if (keepFirst && !routeCells.empty()) {
                routeCells.pop_back();
            }
        } else {
            moveTarget = freeCell;
            world->FindPath(robot->GetPosition(), moveTarget, route);
        }
    }
    for (const engine::Vec3& point : route) {
        const GridPos16 cell = CellOf(*world, point);
        routeCells.push_back(RouteCell{cell.column, cell.row});
    }
    PlaceRouteMarkers(*this, *world);
}

bool Interface::IsOnMoveTargetCell() const {
    // While walking by key there is no target cell to arrive at, as each key step clears
    // moveTarget.
    if (moveKeys.keyWalk && moveKeys.AnyMoveKey()) {
        return false;
    }
    Robot* robot = GetPlayerRobot();
    const World* world = GetCurrentWorld();
    return robot != nullptr && world != nullptr && CellOf(*world, robot->GetPosition()) == CellOf(*world, moveTarget);
}

void Interface::ToggleMoveType() {
    SetMoveType(moveType == 0);
}

void Interface::SetMoveType(bool speed) {
    // The type can't change during a walk, because the two types keep their target and stop in
    // different ways.
    if (routeState == 1) {
        return;
    }
    moveType = speed ? 1 : 0;
    client_.GetOptions().moveType = speed;
    if (player.inGameState != kNotInGame) {
        const char* key = speed ? "interface_change_move_type_speed" : "interface_change_move_type_precision";
        AddSystemMessage("%s", client_.GetText(key).c_str());
    }
}

// Mode 0 uses both axes, 1 only ahead and back, 2 only the sides. With the camera's right along x
// the heading is 0: up gives (0, 1), and up with right about (0.71, 0.71). On false the direction
// is not set.
bool Interface::GetKeyMoveDirection(engine::Vec3& direction, std::int32_t mode) {
    if (!moveKeys.AnyMoveKey()) {
        return false;
    }
    // While Ctrl is held the heading stays, so the robot keeps its course
    // while the camera turns.
    if (!moveKeys.ctrl) {
        const float degrees = std::atan2(camera.right.y, camera.right.x) * 180.0f / static_cast<float>(M_PI);
        keyHeadingDegrees = RoundHeadingTo45(static_cast<std::int32_t>(degrees));
    }
    const float ahead = mode == 2 ? 0.0f : static_cast<float>(moveKeys.up) - static_cast<float>(moveKeys.down);
    const float aside = mode == 1 ? 0.0f : static_cast<float>(moveKeys.right) - static_cast<float>(moveKeys.left);
    // Opposite keys cancel each other, so a key may be held without there being a direction.
    if (ahead == 0.0f && aside == 0.0f) {
        return false;
    }
    // Forward is the heading turned a quarter to the left; the sum of the
    // two unit vectors gives the diagonal.
    const auto heading = static_cast<float>(keyHeadingDegrees);
    direction = Sum(Scaled(HeadingVector(heading + 90.0f), ahead), Scaled(HeadingVector(heading), aside));
    direction.z = 0.0f;
    NormalizeIfLong(direction);
    return true;
}

// ----- key walking -----

bool Interface::StepKeyWalk() {
    Robot* robot = GetPlayerRobot();
    World* world = GetCurrentWorld();
    const std::int32_t now = InputNowMs();
    if (robot == nullptr || world == nullptr || robot->IsDead() || player.inGameState != kInGame ||
        container.GetState() == Container::kAttached || now - walkHoldMs <= kKeyWalkDelayMs) {
        return false;
    }
    // The timer is empty before the first check, which therefore passes.
    if (timers.keyWalkCheckMs && now - *timers.keyWalkCheckMs <= kKeyWalkCheckMs) {
        return false;
    }
    timers.keyWalkCheckMs = now;
    engine::Vec3 wanted;
    if (!GetKeyMoveDirection(wanted, 0)) {
        EndKeyWalk(*this, now);
        return false;
    }
    // A walk by click is stopped first. StopMove also sets the hold time again, so the key step
    // follows in a later call.
    if (!routeCells.empty()) {
        StopMove();
        return false;
    }
    const float busy = robot->GetStat(31, 0.0f, true);
    // No step goes out while stat 31 is above the larger of stats 29 and 30; an equal value still
    // allows it.
    if (busy > std::max(robot->GetStat(29, 0.0f, true), robot->GetStat(30, 0.0f, true)) ||
        !IsTimeForNextStep(*this, *robot, *world)) {
        return false;
    }
    if (SendKeyStep(*this, *world, robot->GetPosition(), wanted)) {
        return true;
    }
    NoteRefusedStep(*this, now);
    return false;
}

// ----- targeting -----

void Interface::SetFollowTarget(Entity* object) {
    // The old observer is released before the new one is made, so the interface watches one
    // followed object at a time.
    followedObserver.reset();
    followedObjectId = 0;
    if (object == nullptr) {
        return;
    }
    followedObjectId = object->GetId();
    followedObserver = std::make_unique<ObserverInterface>(object, *this);
}

void Interface::SelectObject(std::uint32_t entityId) {
    // Selecting the same entity again is skipped while its observer exists. Without the observer,
    // the same id is resolved and watched anew.
    if (entityId == selectedObjectId && (entityId == 0 || selectedObserver != nullptr)) {
        return;
    }
    // The old selection is released as its destruction would release it.
    if (selectedObserver != nullptr) {
        // The event needs the observer, so it is sent before the reset below destroys it.
        Observer* observer = selectedObserver.get();
        ObserverEventArgs record{observer, 0, 0};
        OnObserverEvent(&record, observer, kEventDestroyed);
    }
    selectedObserver.reset();
    selectedObjectId = 0;
    Entity* entity = ResolveEntity(*this, entityId);
    // An id that no longer leads to an entity leaves nothing selected, as the old selection is
    // already gone.
    if (entity == nullptr) {
        return;
    }
    selectedObjectId = entityId;
    selectedObserver = std::make_unique<ObserverInterface>(entity, *this);
}

void Interface::ClearSelection() {
    SelectObject(0);
    RemoveClickMarker();
}

void Interface::SetAttackTarget(Entity* object) {
    const std::uint32_t id = object != nullptr ? object->GetId() : 0;
    // The observer is kept if the same object is set again. The rest still runs, so a repeated
    // call places the marker anew and walks into range again.
    if (object == nullptr || id != attackTargetId) {
        attackObserver.reset();
        attackTargetId = 0;
    }
    if (object == nullptr) {
        return;
    }
    if (attackObserver == nullptr) {
        attackObserver = std::make_unique<ObserverInterface>(object, *this);
    }
    attackTargetId = id;
    // The attack target is also the selection, so the two ids agree after this call if the entity
    // can be resolved.
    SelectObject(id);
    markerHostile = true;
    if (Object* target = AsObject(object)) {
        PlaceClickMarker(MarkerPoint(*target));
        WalkIntoRange(*this, *target);
    }
}

// Selects and marks the nearest suitable robot within weapon range. It doesn't set an attack
// target, so the robot does not walk toward it.
void Interface::PickAutoTarget() {
    Robot* robot = GetPlayerRobot();
    World* world = GetCurrentWorld();
    const Hero* hero = AsHero(GetPlayerEntity());
    if (robot == nullptr || world == nullptr || hero == nullptr || robot->IsDead() || !weaponRanges.hasWeapon) {
        return;
    }
    const std::int32_t idleLimit = hero->GetPremiumMinutes() > 0 ? kAutoTargetIdlePremiumMs : kAutoTargetIdleMs;
    if (NowMs() - lastMoveTimeMs > idleLimit) {
        return;
    }
    const float radius = AutoTargetRadius(*this);
    // The larger of the nearest limits counts, so that neither weapon is too close to its target.
    const float minimum = std::max(weaponRanges.min1, weaponRanges.min2);
    const engine::Vec3 centre = robot->GetPosition();
    // A radius of 4000 gives a square of half side 3700 whose corners lie about 5233 away, so the
    // distance test below is still needed to cut them off.
    const float half = radius - kRangeMargin;
    engine::Vec3 low;
    engine::Vec3 high;
    SquareAround(centre, half, low, high);
    std::vector<Object*> actives;
    world->GetActivesInRect(low, high, actives);
    std::vector<std::uint32_t> candidates;
    for (Object* object : actives) {
        Robot* candidate = AsRobot(object);
        if (candidate == nullptr || !IsAutoTargetCandidate(*robot, *candidate, *world)) {
            continue;
        }
        const float distance = Distance2D(centre, candidate->GetPosition());
        if (distance < radius && distance >= minimum) {
            candidates.push_back(candidate->GetId());
        }
    }
    Object* nearest = AsObject(FindNearestFromList(candidates, centre));
    if (nearest == nullptr) {
        return;
    }
    SelectObject(nearest->GetId());
    RemoveClickMarker();
    // Decided before the marker is placed, the same order as for a click on a robot.
    UpdateMarkerHostility(robot, nearest);
    PlaceClickMarker(MarkerPoint(*nearest));
}

// Ids that no longer resolve to an object are passed over, and an empty list gives null. At equal
// distances the earlier entry wins, because only a smaller distance replaces the best.
Entity* Interface::FindNearestFromList(const std::vector<std::uint32_t>& list, const engine::Vec3& point) const {
    Entity* nearest = nullptr;
    float best = kFarAway;
    for (const std::uint32_t id : list) {
        Object* object = AsObject(ResolveEntity(*this, id));
        if (object == nullptr) {
            continue;
        }
        const float distance = Distance2D(point, object->GetPosition());
        if (distance < best) {
            best = distance;
            nearest = object;
        }
    }
    return nearest;
}

// ----- containers and reach -----

Entity* Interface::FindNearestContainer(bool tellDialog) {
    Robot* robot = GetPlayerRobot();
    World* world = GetCurrentWorld();
    if (robot == nullptr || world == nullptr || robot->IsHeld()) {
        return nullptr;
    }
    const auto half = static_cast<float>(client_.worldManager->rules.attachRadius);
    const engine::Vec3 centre = robot->GetPosition();
    engine::Vec3 low;
    engine::Vec3 high;
    SquareAround(centre, half, low, high);
    std::vector<Object*> objects;
    world->GetActivesInRect(low, high, objects);
    std::vector<std::uint32_t> containers;
    for (Object* object : objects) {
        // Locations also pass the flag test but can't be attached, and a held container already
        // belongs to someone, so both are left out.
        if (PrototypeHasFlag(*object, kContainerFlag) && !IsLocation(object) && !object->IsHeld()) {
            containers.push_back(object->GetId());
        }
    }
    Entity* nearest = FindNearestFromList(containers, centre);
    DialogSystem* dialogs = client_.dialogSystem.get();
    const DialogItem* worldView = dialogs != nullptr ? dialogs->GetHudWorldView() : nullptr;
    if (tellDialog && nearest != nullptr && worldView != nullptr) {
        // The entity is passed as a raw pointer inside an integer parameter, so the receiver has
        // to turn it back into the same type.
        dialogs->CallWorker(worldView->Id, DialogMessage::Command, kOpenContainerCode,
                            reinterpret_cast<std::intptr_t>(nearest));
    }
    return nearest;
}

bool Interface::IsInReach(Entity* object) const {
    Object* target = AsObject(object);
    if (target == nullptr || !PrototypeHasFlag(*target, kContainerFlag)) {
        return false;
    }
    // A location counts as in reach at any distance, even without a player robot, but it needs the
    // container flag like the rest.
    if (IsLocation(target)) {
        return true;
    }
    Robot* robot = GetPlayerRobot();
    const World* world = GetCurrentWorld();
    if (robot == nullptr || world == nullptr) {
        return false;
    }
    // Measured between cell centres, so the result changes only when the robot or the container
    // enters another cell, not with small moves inside one.
    const float distance =
        Distance2D(CellCentreAt(*world, target->GetPosition()), CellCentreAt(*world, robot->GetPosition()));
    return distance <= static_cast<float>(client_.worldManager->rules.attachRadius);
}
