#pragma once

// The camera-clip player of the interface: a free camera that flies over
// the world apart from the robot, a path of camera points with actions (a
// caption, a console command, a sound, a music) that the player records,
// edits, saves, loads and flies, and scripted clips that a world's clip
// file plays once before the camera returns to the robot. Main thread
// only, except the reading of a scripted clip's file on a worker.
//
// Sections: the point record; the player; the process-wide clip load
// serial. The clip file is camera_clip_file.h; the editor dialog's work
// function is menu_editor_game_clip.h.

#include "engine/core/vec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ChatWords;
class Interface;
struct GameCamera;

// One point of a camera path.
struct CameraClipPoint {
    engine::Vec3 position; // the camera's target
    engine::Vec3 right;    // rotation 1
    engine::Vec3 forward;  // rotation 2
    engine::Vec3 up;       // rotation 3
    // Speed of the segment that starts here, hundreds of world units a
    // second; 0 takes the player's base speed.
    std::int32_t speed = 0;
    // Camera distance at the point; 0 leaves it when the camera jumps here.
    float range = 0.0f;
    std::string text;       // caption on arrival
    float textTime = 0.0f;  // its seconds; 0 counts as 1
    std::int32_t sound = 0; // 1-based sound played on arrival
    std::int32_t music = 0; // 1-based sound looped as music on arrival
    std::string command;    // console text queued on arrival
};

class CameraClip {
public:
    // Base speeds the free camera takes.
    static constexpr std::int32_t kMaxBaseSpeed = 20;
    // World units a second per unit of speed, and the Shift factor.
    static constexpr float kSpeedUnit = 100.0f;
    static constexpr float kShiftFactor = 5.0f;

    CameraClip(GameCamera& camera, Interface& ui);
    ~CameraClip();
    CameraClip(const CameraClip&) = delete;
    CameraClip& operator=(const CameraClip&) = delete;

    bool IsCameraMode() const { return cameraMode_; }
    bool IsUnlocked() const { return unlocked_; }
    bool IsScriptedClip() const { return scriptedClip_; }
    bool IsPaused() const { return paused_; }
    bool IsHeightLocked() const { return heightLock_; }
    std::int32_t GetBaseSpeed() const { return baseSpeed_; }
    std::int32_t GetPlayIndex() const { return playIndex_; }
    std::int32_t GetEditIndex() const { return editIndex_; }
    std::int32_t GetConstantMove() const { return constantMove_; }
    std::int32_t GetConstantTurn() const { return constantTurn_; }
    const engine::Vec3& GetTarget() const { return target_; }
    GameCamera& GetCamera() const { return camera_; }
    const std::vector<CameraClipPoint>& GetPoints() const { return points_; }
    std::vector<CameraClipPoint>& GetPoints() { return points_; }
    void SetPaused(bool paused) { paused_ = paused; }
    void SetTarget(const engine::Vec3& target) { target_ = target; }

    // One "/camera" sub-command; further words come from `words`. False
    // makes the chat show "/camera help".
    bool Command(std::string_view word, ChatWords& words);
    // One frame of flight and free-camera control; `reference` is the
    // player's robot's position, which the range limits keep to.
    void Update(float dt, const engine::Vec3& reference);
    // Camera mode on with a base speed, a new speed, a reset to the robot,
    // or (0) off.
    void SetFreeCamera(std::int32_t speed);
    // Ends everything and empties the path.
    void End();
    void GoToPoint(std::int32_t index);
    void RunPointActions(const CameraClipPoint& point);
    // A point made from the camera, before `index` or appended for -1.
    CameraClipPoint& InsertPoint(std::int32_t index, const engine::Vec3& target);
    // Loads the world's clip of that name on a worker and flies it.
    void PlayClip(const std::string& name, std::int32_t leadInSpeed, std::int32_t leadOutSpeed, std::string command);
    // A scripted clip's points arrived: flies them (fewer than 2: only the
    // command runs). `serial` is the load serial the load started with.
    void StartLoadedClip(std::uint32_t serial, std::vector<CameraClipPoint> points, std::int32_t leadInSpeed,
                         std::int32_t leadOutSpeed, const std::string& command);
    // The camera keys with Ctrl held, while the camera mode is on and no
    // scripted clip runs; true when the key was one of them.
    bool OnHotKey(std::int32_t keyCode, bool shift);
    // Writes the path to a clip file (".kq-camera.xml" appended when the
    // name lacks it), answering in the chat.
    bool WriteFile(const std::string& name);
    // Reads a clip file's bytes into the path; `withMessages` answers in
    // the chat. A rejected file leaves the path as it was.
    bool ReadFile(std::string_view bytes, bool withMessages);
    void OpenLoadDialog();
    void OpenSaveDialog();
    // Expires with the clip: answers that arrive in a later frame (the file
    // chooser's) check it first.
    std::weak_ptr<char> LifeToken() const { return lifeToken_; }

private:
    bool RunCommand(std::string_view word, ChatWords& words);
    bool EditCommand(ChatWords& words);
    void StartEditing();
    bool Run(ChatWords& words);
    bool EditWithWord(std::string_view word, ChatWords& words);
    bool EditPointValue(std::string_view word, ChatWords& words);
    bool EditAllValue(std::string_view word, ChatWords& words);
    bool EditText(std::string_view word, ChatWords& words);
    bool IsValidEditIndex() const;
    void UpdateFlight(float dt, bool shift);
    void UpdateFreeCamera(float dt, const engine::Vec3& reference, bool shift);
    void Turn(float degrees);
    void Tilt(float degrees);
    engine::Vec3 RobotTarget() const;
    void Say(const char* text);
    void QueueCommand(const std::string& command) const;

    GameCamera& camera_;
    Interface& ui_;
    engine::Vec3 target_;
    std::int32_t baseSpeed_ = 1;
    bool cameraMode_ = false;
    bool unlocked_ = false;
    bool heightLock_ = false;
    bool scriptedClip_ = false;
    bool fixedSpeed_ = false;
    bool moveOnlyFlight_ = false;
    std::int32_t constantMove_ = 0;
    std::int32_t constantTurn_ = 0;
    std::vector<CameraClipPoint> points_;
    std::int32_t editIndex_ = -1;
    std::int32_t playIndex_ = -1;
    bool paused_ = false;
    std::shared_ptr<char> lifeToken_ = std::make_shared<char>();
};

// The clip load serial: a scripted clip whose load started under another
// serial is dropped. The interface raises it when it is built or reset.
std::uint32_t GetClipLoadSerial();
void RaiseClipLoadSerial();
