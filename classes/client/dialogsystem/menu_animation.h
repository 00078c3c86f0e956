#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

class DialogItem;
class MenuAnimation;
class MenuAnimationFrame;

// A function an animation calls: at the end of a point with (Param1, the
// address of Param2), and when a frame starts with ("StartFrame", the
// address of a MenuAnimationStart).
using MenuAnimationCallback = void (*)(const std::string& first, const void* second);

// What the "StartFrame" call carries.
struct MenuAnimationStart {
    static constexpr const char* kEventName = "StartFrame";

    MenuAnimation* animation = nullptr;
    const std::string* frameName = nullptr;
};

// One stop of a frame: a target area the item travels to with a starting
// speed and an acceleration, in interface units per update step.
class MenuAnimationPoint {
public:
    void Load(const tinyxml2::XMLElement& element, MenuAnimationFrame& owner);
    // Chooses the target (x before y, from the shared random sequence).
    void Start(DialogItem* movedItem);
    // One step; true when the point was reached.
    bool Step();

    std::int32_t MinX = 0;
    std::int32_t MinY = 0;
    std::int32_t MaxX = 0;
    std::int32_t MaxY = 0;
    bool MoveViewPort = false;
    // 0 on an axis: that axis has no target.
    std::int32_t targetX = 0;
    std::int32_t targetY = 0;
    float Speed0 = 0.0f;
    float Acceleration = 0.0f;
    float steps = 0.0f;
    DialogItem* item = nullptr;
    MenuAnimationCallback callback = nullptr;
    std::string Param1;
    std::string Param2;
    MenuAnimationFrame* frame = nullptr;
};

class MenuAnimationFrame {
public:
    bool IsPlaying() const { return current < points.size(); }

    std::string Name;
    MenuAnimation* animation = nullptr;
    std::vector<MenuAnimationPoint> points;
    // points.size() while the frame is not playing.
    std::size_t current = 0;
    DialogItem* item = nullptr;
};

// Moves one dialog item along a scripted path of named frames, read from an
// element of a menu's DialogData. The owning menu registers its callbacks
// (before Load: points resolve their "Worker" while loading), sets the item,
// starts frames and calls Update once per update step. Main thread only.
class MenuAnimation {
public:
    MenuAnimation() = default;
    MenuAnimation(const MenuAnimation&) = delete;
    MenuAnimation& operator=(const MenuAnimation&) = delete;

    void SetCallback(const std::string& name, MenuAnimationCallback function);
    // Null gives no frames and zero deltas. Never while a frame runs.
    void Load(const tinyxml2::XMLElement* element);
    // Nothing (no callback either) for an unknown name.
    void StartFrame(const std::string& name);
    void Update();
    void Clear();
    // Idle, and no frame or point keeps the item: the owner calls it when
    // its dialog (and so the moved item) goes.
    void Stop();

    // The running frame's name; empty while idle.
    const std::string& RunningFrameName() const;
    bool IsRunning() const { return running_ != nullptr; }
    const MenuAnimationFrame* GetRunningFrame() const { return running_; }
    std::size_t GetFrameCount() const { return frames_.size(); }
    void SetItem(DialogItem* movedItem) { item = movedItem; }
    DialogItem* GetItem() const { return item; }
    MenuAnimationCallback FindCallback(const std::string& name) const;
    const std::vector<MenuAnimationFrame>& GetFrames() const { return frames_; }

    DialogItem* item = nullptr;
    std::int32_t DeltaXPosInit = 0;
    std::int32_t DeltaYPosInit = 0;

private:
    struct NamedCallback {
        std::string name;
        MenuAnimationCallback function = nullptr;
    };

    void EndPoint(MenuAnimationFrame& frame);

    std::vector<MenuAnimationFrame> frames_;
    std::vector<NamedCallback> callbacks_;
    MenuAnimationFrame* running_ = nullptr;
};
