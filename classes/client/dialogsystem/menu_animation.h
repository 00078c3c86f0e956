#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

class DialogItem;
class MenuAnimation;
class MenuAnimationFrame;

// A function an animation calls by name: at the end of a point with
// (Param1, address of Param2), and when a frame starts with ("StartFrame",
// address of a MenuAnimationStart).
using MenuAnimationCallback = void (*)(const std::string& first, const void* second);

// What a callback gets when a frame starts.
struct MenuAnimationStart {
    MenuAnimation* animation = nullptr;
    const std::string* frameName = nullptr;
};

// One target of a frame: the item travels to a point of the target area
// with a starting speed and an acceleration, in interface units per step.
struct MenuAnimationPoint {
    std::int32_t MinX = 0;
    std::int32_t MinY = 0;
    std::int32_t MaxX = 0;
    std::int32_t MaxY = 0;
    bool MoveViewPort = false;
    // Chosen when the point starts; 0 on an axis is no target on it.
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

    void Load(const tinyxml2::XMLElement* element, const MenuAnimation& animation);
    void Start(DialogItem* movedItem);
};

// A named sequence of points.
class MenuAnimationFrame {
public:
    std::string Name;
    MenuAnimation* animation = nullptr;
    std::vector<MenuAnimationPoint> points;
    // points.size() while the frame is not playing.
    std::size_t currentPoint = 0;
    DialogItem* item = nullptr;
};

// Moves one dialog item along the scripted frames of a menu's layout (its
// DialogData element): the menus slide their panels in and out with it.
// Main thread only, driven once per update step by the owning menu.
class MenuAnimation {
public:
    MenuAnimation() = default;
    MenuAnimation(const MenuAnimation&) = delete;
    MenuAnimation& operator=(const MenuAnimation&) = delete;

    // Replaces the function of a registered name, else appends it. Before
    // Load: points find their "Worker" while loading.
    void SetCallback(const std::string& name, MenuAnimationCallback function);
    MenuAnimationCallback FindCallback(const std::string& name) const;
    // Rebuilds the frames from the element; null leaves no frames and both
    // offsets 0. Never while a frame runs.
    void Load(const tinyxml2::XMLElement* element);
    // Starts the first frame of that name; nothing for an unknown name.
    void StartFrame(const std::string& name);
    // One step of the running frame.
    void Update();
    // Drops the callbacks and the frames.
    void Clear();
    // Idle, with no frame or point keeping the item: the owner calls it when
    // its dialog, and so the moved item, goes.
    void Stop();

    // The running frame's name; empty while idle.
    const std::string& RunningFrameName() const;
    const MenuAnimationFrame* GetRunningFrame() const { return running_; }
    std::size_t GetFrameCount() const { return frames_.size(); }
    void SetItem(DialogItem* item) { item_ = item; }
    DialogItem* GetItem() const { return item_; }

    std::int32_t DeltaXPosInit = 0;
    std::int32_t DeltaYPosInit = 0;

private:
    struct NamedCallback {
        std::string name;
        MenuAnimationCallback function = nullptr;
    };

    void callStartCallbacks(const std::string& frameName);
    void reachPoint(MenuAnimationFrame& frame, MenuAnimationPoint& point);

    std::vector<std::unique_ptr<MenuAnimationFrame>> frames_;
    std::vector<NamedCallback> callbacks_;
    DialogItem* item_ = nullptr;
    MenuAnimationFrame* running_ = nullptr;
};
