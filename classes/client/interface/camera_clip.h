#pragma once

// The camera-clip player bound to the interface's camera. Until the free
// camera and its clips are built, every flag reads off and its operations
// do nothing.
struct GameCamera;

class CameraClip {
public:
    explicit CameraClip(GameCamera& camera) : camera_(camera) {}

    bool IsCameraMode() const { return false; }
    bool IsUnlocked() const { return false; }
    bool IsScriptedClip() const { return false; }
    void End() {}
    void Update(float /*dt*/) {}
    GameCamera& GetCamera() const { return camera_; }

private:
    GameCamera& camera_;
};
