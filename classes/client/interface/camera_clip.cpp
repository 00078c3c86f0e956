// Sections: helpers; life and the free camera's switch; points and their
// actions; the frame update (flight, then free camera); hot keys; scripted
// clips; the "/camera" sub-commands ("run", "edit").

#include "classes/client/interface/camera_clip.h"

#include "classes/client/client.h"
#include "classes/client/command_manager.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_game.h"
#include "classes/client/interface/camera_clip_file.h"
#include "classes/client/interface/interface.h"
#include "classes/common/command_buffer.h"
#include "classes/common/file_helper.h"
#include "classes/common/game_camera.h"
#include "classes/common/string_helper.h"
#include "classes/entities/entity.h"
#include "classes/entities/object.h"
#include "classes/entities/var_id.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/worker_task_pool.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Key = engine::EventKeyboard::KeyCode;

// The first %s takes the world's name and the second the clip's, so clip "intro" in world "w1"
// gives worlds/w1/clips/intro.kq-camera.xml, which is then looked up in the search paths.
constexpr const char* kClipPathFormat = "worlds/%s/clips/%s.kq-camera.xml";
// The robot's nation parameter; nation 3 flies the camera without limits.
constexpr std::uint32_t kNationParam = 0x20000000u;
constexpr float kUnlockedNation = 3.0f;
constexpr const char* kFlyAlwaysVariable = "camera_fly_always";
// Turning speeds, as shares of base speed x 100, in degrees a second.
constexpr float kTurnShare = 0.2f;
constexpr float kTiltShare = 0.1f;
// The pitch window, as -asin(forward.z) in radians.
constexpr float kPitchMin = -0.7962633f;
// Pitch is positive looking down, so the window runs from about 45.6 degrees up to 80 degrees
// down. It stays short of vertical, where forward.x and forward.y vanish and Turn could not derive
// a right axis from them.
constexpr float kPitchMax = 1.3962634f;
// Range limits of the free camera around the robot.
constexpr float kWideLimit = 15000.0f;
// Below this render range the limits grow with the range: 0.5 gives 0.5 * 10000 + 5000 = 10000
// horizontally and 0.5 * 5000 + 2000 = 4500 in height. From 0.8 on, both are kWideLimit.
constexpr float kNarrowRange = 0.8f;
constexpr float kHorizontalPerRange = 10000.0f;
constexpr float kHorizontalBase = 5000.0f;
constexpr float kHeightPerRange = 5000.0f;
constexpr float kHeightBase = 2000.0f;
// A segment of no length is flown as if this long.
constexpr float kShortestSegment = 0.001f;
// A scripted clip's command loses its quotes only when longer than this.
constexpr std::size_t kQuotedCommandMin = 2;

// The callers pass weights that add up to 1. Blending two unit axes gives a shorter vector, so
// blended axes need Orthonormalize afterwards.
engine::Vec3 Blend(const engine::Vec3& a, const engine::Vec3& b, float w, float v) {
    return {a.x * w + b.x * v, a.y * w + b.y * v, a.z * w + b.z * v};
}

float Distance(const engine::Vec3& a, const engine::Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

engine::Vec3 Cross(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

std::int32_t Sign(std::int32_t value) {
    return (value > 0) - (value < 0);
}

// Joins two command texts with one separator: "a" and "b" give "a;b", and "a;" and "b" give the
// same.
void AppendCommand(std::string& command, const std::string& more) {
    if (!command.empty() && command.back() != ';') {
        command += ';';
    }
    command += more;
}

// What a scripted clip's load carries to the worker and back.
struct ClipLoadTask {
    // The load counter's value when the clip was requested; StartLoadedClip drops the result if
    // the counter has moved since.
    std::uint32_t serial = 0;
    std::string name;
    std::int32_t leadInSpeed = 0;
    std::int32_t leadOutSpeed = 0;
    std::string command;
    std::string worldName;
    // Filled on the worker. They stay empty when the file is missing or empty, which
    // StartLoadedClip handles like a clip too short to fly.
    std::vector<CameraClipPoint> points;
};

// One counter shared by all CameraClip objects. It lives outside them, so a finished load can be
// checked without reading a member.
std::uint32_t& LoadSerial() {
    static std::uint32_t serial = 0;
    return serial;
}

} // namespace

std::uint32_t GetClipLoadSerial() {
    return LoadSerial();
}

void RaiseClipLoadSerial() {
    ++LoadSerial();
}

// ----- life and the free camera's switch

CameraClip::CameraClip(GameCamera& camera, Interface& ui) : camera_(camera), ui_(ui) {}

// A load still under way holds a plain pointer to this object. Raising the serial makes its
// StartLoadedClip return before it reads any member.
CameraClip::~CameraClip() {
    RaiseClipLoadSerial();
}

// The text goes in as an argument, not as the format, so a percent sign in it is shown as it
// stands.
void CameraClip::Say(const char* text) {
    ui_.AddRobotMessage("%s", text);
}

void CameraClip::QueueCommand(const std::string& command) const {
    cmd_QueueText(command);
}

// The object's z counts from the ground, so the terrain height is added to get a world position.
// Without a robot of the object kind the present target is kept; the kind test must come before
// the cast.
engine::Vec3 CameraClip::RobotTarget() const {
    Entity* robot = ui_.GetHolder();
    World* world = ui_.GetCurrentWorld();
    if (robot == nullptr || !class_code::IsKindOf(robot->GetType(), class_code::kObject)) {
        return target_;
    }
    engine::Vec3 position = static_cast<Object&>(*robot).GetPosition();
    if (world != nullptr) {
        position.z += world->terrain.GetHeight(position.x, position.y);
    }
    return position;
}

// Speed 0 switches the mode off. While it is on, a new speed changes just the speed, and the
// present speed again moves the camera back to the robot: at 5, a call with 8 keeps the place and
// a call with 5 resets it.
void CameraClip::SetFreeCamera(std::int32_t speed) {
    speed = std::clamp(speed, 0, kMaxBaseSpeed);
    const bool wasOn = cameraMode_;
    const std::int32_t oldSpeed = baseSpeed_;
    cameraMode_ = speed != 0;
    baseSpeed_ = speed;
    if (speed == 0) {
        // The old speed is kept instead of 0, because UpdateFlight falls back on baseSpeed_ for
        // points without a speed of their own.
        baseSpeed_ = oldSpeed;
        Say("Режим свободной камеры отключен");
        return;
    }
    if (!wasOn || speed == oldSpeed) {
        target_ = RobotTarget();
    }
    if (wasOn) {
        std::string text;
        if (speed != oldSpeed) {
            StringFormat(text, "Новая базовая скорость камеры %d", speed);
        } else {
            text = "Камера сброшена в начальную позицию";
        }
        Say(text.c_str());
        return;
    }
    // UpdateFreeCamera ignores the keys while the chat field has the focus, so the focus must
    // leave it for the arrows to work at once.
    ReturnFocusFromChatInput(*ui_.GetClient().dialogSystem);
    Entity* robot = ui_.GetHolder();
    Entity* player = ui_.GetPlayerEntity();
    // Decided when the mode is switched on and kept until End; a later change of nation or
    // variable has no effect before the next switch-on.
    unlocked_ = (robot != nullptr && robot->GetParam(kNationParam) == kUnlockedNation) ||
                (player != nullptr && player->GetVar(ComputeVarId(kFlyAlwaysVariable)) != 0);
    std::string first;
    StringFormat(first, "Активирован режим камеры. Базовая скорость %d", speed);
    Say(first.c_str());
    Say("Стрелки - движение. Ctrl + стрелки - вращение.");
    Say("Ctrl + G/B - постоянно двигаться вперед/назад");
    Say("Ctrl + цифра - задать базовую скорость +Shift=+10");
    Say("Home/End - подъем/опускание. Page Up/Down - приближение/отдаление. Shift ускорение. Ctrl + R - сбросить. Для "
        "отключения Ctrl + 0. \\c<100 100 100>/camera help\\b - дополнительные команды");
}

void CameraClip::End() {
    Client& client = ui_.GetClient();
    // The distance from the player's options is restored only while the game menu exists; the
    // state below is cleared in either case.
    if (client.dialogSystem != nullptr && client.dialogSystem->GetGameMenuData().gameRoot != nullptr) {
        ResetCameraDistance(client.GetOptions().cameraDistance);
        ui_.UpdateCameraEye();
    }
    cameraMode_ = unlocked_ = heightLock_ = scriptedClip_ = fixedSpeed_ = moveOnlyFlight_ = paused_ = false;
    constantMove_ = constantTurn_ = 0;
    baseSpeed_ = 1;
    // -1 means no point. Both indexes must be dropped together with the list, or they would point
    // into an empty vector.
    editIndex_ = playIndex_ = -1;
    points_.clear();
}

// ----- points and their actions

void CameraClip::GoToPoint(std::int32_t index) {
    // An index outside the list is ignored, which covers -1 and an empty list.
    if (index < 0 || index >= static_cast<std::int32_t>(points_.size())) {
        return;
    }
    const CameraClipPoint& point = points_[static_cast<std::size_t>(index)];
    target_ = point.position;
    camera_.eye = point.position;
    camera_.right = point.right;
    camera_.forward = point.forward;
    camera_.up = point.up;
    camera_.Orthonormalize();
    // A range of 0 means the point sets no distance, so the present one stays.
    if (point.range != 0.0f) {
        ResetCameraDistance(point.range);
    }
    // During playback the point's command, sound and music run too. When a point is merely
    // visited, just its caption shows, so stepping through a clip does not set them off.
    if (playIndex_ >= 0) {
        RunPointActions(point);
    } else if (!point.text.empty()) {
        ShowTimedCaption(point.text.c_str(), static_cast<std::int32_t>(point.textTime));
    }
}

void CameraClip::RunPointActions(const CameraClipPoint& point) {
    if (!point.text.empty()) {
        ShowTimedCaption(point.text.c_str(), static_cast<std::int32_t>(point.textTime));
    }
    if (!point.command.empty()) {
        QueueCommand(point.command);
    }
    DialogSystem& dialogs = *ui_.GetClient().dialogSystem;
    if (point.sound > 0) {
        dialogs.PlaySound(point.sound);
    }
    if (point.music > 0) {
        dialogs.PlayMusic(point.music);
    }
}

// Inserts before the index, or appends when the index is outside the list, as with -1. The new
// point takes the camera's present axes, distance and base speed. The returned reference holds
// until the list next changes.
CameraClipPoint& CameraClip::InsertPoint(std::int32_t index, const engine::Vec3& target) {
    CameraClipPoint point;
    point.position = target;
    point.right = camera_.right;
    point.forward = camera_.forward;
    point.up = camera_.up;
    point.range = GetCameraDistance();
    point.speed = baseSpeed_;
    if (index < 0 || index >= static_cast<std::int32_t>(points_.size())) {
        points_.push_back(std::move(point));
        return points_.back();
    }
    return *points_.insert(points_.begin() + index, std::move(point));
}

// ----- the frame update

void CameraClip::Update(float dt, const engine::Vec3& reference) {
    const DialogSystem& dialogs = *ui_.GetClient().dialogSystem;
    const bool shift = IsKeyDownInTable(dialogs.GetKeyTable(), DialogKey::LeftShift);
    // A flight needs a point after the present one: with 3 points, indexes 0 and 1 fly and 2 does
    // not.
    const bool flying = playIndex_ >= 0 && playIndex_ < static_cast<std::int32_t>(points_.size()) - 1;
    if (flying) {
        const bool scripted = scriptedClip_;
        UpdateFlight(dt, shift);
        if (scripted) {
            // UpdateFlight sets -1 on reaching the last point, and a scripted clip then ends
            // altogether. The return below also keeps the player's keys from steering such a clip.
            if (playIndex_ < 0) {
                End();
            }
            return;
        }
    }
    UpdateFreeCamera(dt, reference, shift);
}

// Progress along the segment is not stored but recovered from target_ in each frame. On a segment
// of 1000 with 400 left, flown is 0.6; a step of 50 adds 0.05, so the new place is 0.65 of the
// way.
void CameraClip::UpdateFlight(float dt, bool shift) {
    if (paused_) {
        dt = 0.0f;
    }
    const CameraClipPoint p0 = points_[static_cast<std::size_t>(playIndex_)];
    const CameraClipPoint p1 = points_[static_cast<std::size_t>(playIndex_) + 1];
    float length = Distance(p0.position, p1.position);
    float flown = 1.0f;
    // Two points at one place would divide by zero below. With flown left at 1 the segment counts
    // as finished in this frame.
    if (length == 0.0f) {
        length = kShortestSegment;
    } else {
        flown = 1.0f - Distance(target_, p1.position) / length;
    }
    // The segment's speed comes from the point it starts at; a speed of 0 there, or fixedSpeed_,
    // selects the base speed.
    const std::int32_t speed = fixedSpeed_ || p0.speed == 0 ? baseSpeed_ : p0.speed;
    const float s = static_cast<float>(speed) * kSpeedUnit * (shift ? kShiftFactor : 1.0f);
    float v = s / length * dt + flown;
    if (v >= 1.0f) {
        // The overshoot is dropped, so the camera lands exactly on p1 and the next segment starts
        // from there in the next frame.
        v = 1.0f;
        RunPointActions(p1);
        ++playIndex_;
        // With 3 points, arriving at index 2 ends the flight. Otherwise an active edit index
        // follows the flight, so it names the point just passed.
        if (playIndex_ >= static_cast<std::int32_t>(points_.size()) - 1) {
            playIndex_ = -1;
        } else if (editIndex_ >= 0) {
            editIndex_ = playIndex_;
        }
    }
    const float w = 1.0f - v;
    camera_.eye = Blend(p0.position, p1.position, w, v);
    // A move-only flight leaves the axes alone, because UpdateFreeCamera lets the player turn and
    // tilt during it.
    if (!moveOnlyFlight_) {
        camera_.right = Blend(p0.right, p1.right, w, v);
        camera_.forward = Blend(p0.forward, p1.forward, w, v);
        camera_.up = Blend(p0.up, p1.up, w, v);
    }
    // The next frame measures its progress from this value, so it must hold the place just
    // reached.
    target_ = camera_.eye;
    camera_.Orthonormalize();
    ResetCameraDistance(w * p0.range + v * p1.range);
}

// Turns about the world's vertical axis and rebuilds right with z at 0, so the horizon stays
// level: forward (0, 1, 0) gives right (1, 0, 0) and up (0, 0, 1).
void CameraClip::Turn(float degrees) {
    engine::Vec3 forward = RotateAxisAngle(camera_.forward, degrees, {0.0f, 0.0f, 1.0f});
    engine::Vec3 right{forward.y, -forward.x, 0.0f};
    engine::Vec3 up = Cross(right, forward);
    NormalizeIfLong(forward);
    NormalizeIfLong(right);
    NormalizeIfLong(up);
    camera_.forward = forward;
    camera_.right = right;
    camera_.up = up;
}

void CameraClip::Tilt(float degrees) {
    engine::Vec3 up = RotateAxisAngle(camera_.up, degrees, camera_.right);
    engine::Vec3 right = camera_.right;
    engine::Vec3 forward = Cross(up, right);
    NormalizeIfLong(right);
    NormalizeIfLong(forward);
    NormalizeIfLong(up);
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    // Rounding can push the quotient just past 1, where asin has no result, hence the clamp; the
    // length test avoids dividing by zero.
    const float pitch = -std::asin(std::clamp(forward.z / (length > 0.0f ? length : 1.0f), -1.0f, 1.0f));
    // A step that would leave the window is refused whole, before any axis is stored, so the
    // camera can stop slightly short of the limit.
    if (pitch < kPitchMin || pitch >= kPitchMax) {
        return;
    }
    camera_.right = right;
    camera_.forward = forward;
    camera_.up = up;
}

// Gathers each motion as -1, 0 or 1, first from the constant motions and then from the keys.
// Distance and axes change before the position, so a step already follows this frame's direction.
void CameraClip::UpdateFreeCamera(float dt, const engine::Vec3& reference, bool shift) {
    const float s = static_cast<float>(baseSpeed_) * kSpeedUnit * (shift ? kShiftFactor : 1.0f);
    // Shift speeds up movement and zoom but not turning, so turning has its own speed without the
    // factor.
    const float turnSpeed = static_cast<float>(baseSpeed_) * kSpeedUnit;
    const bool flight = playIndex_ >= 0;
    std::int32_t move = 0, side = 0, turn = 0, tilt = 0, climb = 0, zoom = 0;
    if (!flight) {
        move = Sign(constantMove_);
        turn = Sign(constantTurn_);
    } else if (moveOnlyFlight_) {
        turn = Sign(constantTurn_);
    }
    DialogSystem& dialogs = *ui_.GetClient().dialogSystem;
    const std::int32_t chatInput = dialogs.GetGameMenuData().data.chatInputId;
    // While the player types in the chat field the keys are not read, but a constant move or turn
    // goes on.
    if (chatInput == 0 || dialogs.GetFocusId() != chatInput) {
        const DialogKeyTable& keys = dialogs.GetKeyTable();
        const auto down = [&keys](Key key) { return IsKeyDownInTable(keys, static_cast<std::int32_t>(key)); };
        const auto axis = [&down](Key plus, Key minus) { return (down(plus) ? 1 : 0) - (down(minus) ? 1 : 0); };
        const bool ctrl = IsKeyDownInTable(keys, DialogKey::LeftCtrl);
        if (!ctrl && !flight) {
            // A held arrow overrides the constant move, and both arrows together give 0. With
            // neither held, the constant move stays.
            move = down(Key::KEY_UP_ARROW) || down(Key::KEY_DOWN_ARROW) ? axis(Key::KEY_UP_ARROW, Key::KEY_DOWN_ARROW)
                                                                        : move;
            side = axis(Key::KEY_LEFT_ARROW, Key::KEY_RIGHT_ARROW);
        }
        if (ctrl && (!flight || moveOnlyFlight_)) {
            turn = down(Key::KEY_LEFT_ARROW) || down(Key::KEY_RIGHT_ARROW)
                       ? axis(Key::KEY_LEFT_ARROW, Key::KEY_RIGHT_ARROW)
                       : turn;
            tilt = axis(Key::KEY_UP_ARROW, Key::KEY_DOWN_ARROW);
        }
        if (!flight) {
            climb = axis(Key::KEY_HOME, Key::KEY_END);
            zoom = axis(Key::KEY_PG_UP, Key::KEY_PG_DOWN);
        }
    }
    if (zoom != 0) {
        ResetCameraDistance(std::max(0.0f, GetCameraDistance() + s * dt * static_cast<float>(zoom)));
    }
    if (turn != 0) {
        Turn(static_cast<float>(turn) * kTurnShare * turnSpeed * dt);
    }
    if (tilt != 0) {
        Tilt(static_cast<float>(tilt) * kTiltShare * turnSpeed * dt);
    }
    // During a flight UpdateFlight sets the position, so the player's part ends here.
    if (flight) {
        return;
    }
    engine::Vec3 f = camera_.forward;
    // Dropping z before normalizing keeps the full speed on the level: (0.6, 0, -0.8) becomes (1,
    // 0, 0), not a step of 0.6.
    if (heightLock_) {
        f.z = 0.0f;
    }
    NormalizeIfLong(f);
    const float step = s * dt;
    engine::Vec3 candidate{target_.x + f.x * step * static_cast<float>(move),
                           target_.y + f.y * step * static_cast<float>(move),
                           target_.z + f.z * step * static_cast<float>(move)};
    const float flat = std::sqrt(f.x * f.x + f.y * f.y);
    // (-f.y, f.x) points to the left of the view. Dividing by its length makes the side step full
    // at any pitch, and the test avoids a division by zero when looking straight up or down.
    if (side != 0 && flat > 0.0f) {
        candidate.x += -f.y / flat * step * static_cast<float>(side);
        candidate.y += f.x / flat * step * static_cast<float>(side);
    }
    World* world = ui_.GetCurrentWorld();
    if (climb != 0) {
        const float raised = candidate.z + step * static_cast<float>(climb);
        const float ground = world != nullptr ? world->terrain.GetHeight(candidate.x, candidate.y) : 0.0f;
        // A climb or descent that would end at or below the ground is refused, leaving the height
        // from the forward move. Without a world the ground counts as 0.
        if (raised > ground) {
            candidate.z = raised;
        }
    }
    if (unlocked_) {
        target_ = candidate;
    } else {
        float range = world != nullptr && world->renderRange > 0.0f ? world->renderRange
                                                                    : ui_.GetClient().GetOptions().renderRange;
        float horizontal = kWideLimit;
        float height = kWideLimit;
        if (range < kNarrowRange) {
            horizontal = range * kHorizontalPerRange + kHorizontalBase;
            height = range * kHeightPerRange + kHeightBase;
        }
        // Height and ground position are tested apart, so a camera stopped by one limit can still
        // move along the other. A refused value keeps the old one: with a height limit of 4500, a
        // candidate 4600 above the reference leaves z unchanged.
        if (candidate.z > reference.z && candidate.z - reference.z < height) {
            target_.z = candidate.z;
        }
        const float dx = candidate.x - reference.x;
        const float dy = candidate.y - reference.y;
        if (std::sqrt(dx * dx + dy * dy) < horizontal) {
            target_.x = candidate.x;
            target_.y = candidate.y;
        }
    }
    camera_.eye = target_;
}

// ----- hot keys

bool CameraClip::OnHotKey(std::int32_t keyCode, bool shift) {
    const auto key = static_cast<Key>(keyCode);
    if (key >= Key::KEY_1 && key <= Key::KEY_9) {
        // Key 3 gives speed 3, and with Shift 13.
        const std::int32_t speed = keyCode - static_cast<std::int32_t>(Key::KEY_1) + 1 + (shift ? 10 : 0);
        // The present speed is skipped, because SetFreeCamera would take it as a reset to the
        // robot.
        if (speed != baseSpeed_) {
            SetFreeCamera(speed);
        }
        return true;
    }
    switch (key) {
    case Key::KEY_0:
        SetFreeCamera(0);
        return true;
    case Key::KEY_G:
        // A second press stops the motion, and G during a backward move turns it straight to
        // forward.
        constantMove_ = constantMove_ != 1 ? 1 : 0;
        return true;
    case Key::KEY_B:
        constantMove_ = constantMove_ != -1 ? -1 : 0;
        return true;
    case Key::KEY_R:
        // Passing the present speed selects the reset branch of SetFreeCamera.
        SetFreeCamera(baseSpeed_);
        return true;
    default:
        return false;
    }
}

// ----- scripted clips

void CameraClip::PlayClip(const std::string& name, std::int32_t leadInSpeed, std::int32_t leadOutSpeed,
                          std::string command) {
    // Each end is stripped on its own, so "sit" in quotes becomes sit, and a single quote at one
    // end goes too. A text of just two quotes is left as it is.
    if (command.size() > kQuotedCommandMin) {
        if (command.back() == '"') {
            command.pop_back();
        }
        if (!command.empty() && command.front() == '"') {
            command.erase(0, 1);
        }
    }
    // A second clip does not interrupt the running one; its command is still queued, so whatever
    // should follow the clip happens.
    if (scriptedClip_) {
        QueueCommand(command);
        return;
    }
    auto task = std::make_shared<ClipLoadTask>();
    task->serial = GetClipLoadSerial();
    task->name = name;
    task->leadInSpeed = leadInSpeed;
    task->leadOutSpeed = leadOutSpeed;
    task->command = std::move(command);
    World* world = ui_.GetCurrentWorld();
    // The world's name is copied here, so the worker needs nothing but the task. Both callbacks
    // share the task, which keeps it alive until the last of them is gone.
    task->worldName = world != nullptr ? world->worldName : std::string();
    engine::WorkerTaskPool::getInstance()->enqueue(
        engine::WorkerTaskPool::TaskKind::FILE_IO,
        [task] {
            std::string path;
            StringFormat(path, kClipPathFormat, task->worldName.c_str(), task->name.c_str());
            const std::string found = FindFileInSearchPaths(path);
            if (found.empty()) {
                return;
            }
            const std::string bytes = ReadClipFileBytes(found);
            if (!bytes.empty()) {
                ClipFileInfo info;
                ParseClipFile(bytes, task->points, info);
            }
        },
        [this, task](void*) {
            StartLoadedClip(task->serial, std::move(task->points), task->leadInSpeed, task->leadOutSpeed,
                            task->command);
        },
        nullptr);
}

void CameraClip::StartLoadedClip(std::uint32_t serial, std::vector<CameraClipPoint> points, std::int32_t leadInSpeed,
                                 std::int32_t leadOutSpeed, const std::string& command) {
    if (serial != GetClipLoadSerial()) {
        return;
    }
    // One point makes no segment to fly, so the clip is skipped and its command runs at once.
    if (points.size() < 2) {
        QueueCommand(command);
        return;
    }
    // End must come first: it clears the old points and flags and may reset the camera distance,
    // which is read below.
    End();
    points_ = std::move(points);
    scriptedClip_ = true;
    cameraMode_ = true;
    baseSpeed_ = 1;
    playIndex_ = 0;
    ReturnFocusFromChatInput(*ui_.GetClient().dialogSystem);
    const float distance = GetCameraDistance();
    // A point's position is what the camera looks at, not where it stands, so the present view is
    // the eye moved forward by the distance: from (0, 0, 0) along (0, 1, 0) at 300 it is (0, 300,
    // 0).
    const engine::Vec3 view{camera_.eye.x + camera_.forward.x * distance, camera_.eye.y + camera_.forward.y * distance,
                            camera_.eye.z + camera_.forward.z * distance};
    if (leadInSpeed != 0) {
        // The present view becomes the first point, so the clip starts without a jump and flies to
        // its own first point at this speed.
        InsertPoint(0, view).speed = leadInSpeed;
    }
    if (leadOutSpeed == 0) {
        // Without a way back the clip's own last point is the end, so the command joins that
        // point's command, and the distance returns there to its value from before the flight.
        AppendCommand(points_.back().command, command);
        points_.back().range = distance;
    } else {
        CameraClipPoint& last = InsertPoint(-1, view);
        last.speed = leadOutSpeed;
        // The command runs on arrival back at the view from which the clip started.
        last.command = command;
    }
    // playIndex_ is already 0, so this also runs the first point's actions, which UpdateFlight
    // does just for points it arrives at.
    GoToPoint(0);
    // Read again, because GoToPoint may have set the point's own range. It also put the eye on the
    // target, so the eye is moved back by that distance.
    const float back = GetCameraDistance();
    camera_.eye = {camera_.eye.x - camera_.forward.x * back, camera_.eye.y - camera_.forward.y * back,
                   camera_.eye.z - camera_.forward.z * back};
}

void CameraClip::OpenLoadDialog() {
    OpenClipFileDialog(*this, ui_.GetClient(), false);
}

void CameraClip::OpenSaveDialog() {
    OpenClipFileDialog(*this, ui_.GetClient(), true);
}
