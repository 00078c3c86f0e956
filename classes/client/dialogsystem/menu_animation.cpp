#include "classes/client/dialogsystem/menu_animation.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/game_random.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const std::string kNoFrameName;
const char* const kStartFrameEvent = "StartFrame";

std::int32_t intAttribute(const tinyxml2::XMLElement* element, const char* name) {
    std::int32_t value = 0;
    element->QueryIntAttribute(name, &value);
    return value;
}

float floatAttribute(const tinyxml2::XMLElement* element, const char* name) {
    float value = 0.0f;
    element->QueryFloatAttribute(name, &value);
    return value;
}

std::string textAttribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value != nullptr ? value : "";
}

// The "Value" of a child element; 0 when the child or its value is absent.
std::int32_t childValue(const tinyxml2::XMLElement* element, const char* childName) {
    const tinyxml2::XMLElement* child = element->FirstChildElement(childName);
    return child != nullptr ? intAttribute(child, "Value") : 0;
}

// A speed from the layout, as whole units of one step; out-of-range and
// not-a-number speeds saturate (0 for not a number).
std::int64_t wholeUnits(float speed) {
    if (std::isnan(speed)) {
        return 0;
    }
    constexpr float kLimit = static_cast<float>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int64_t>(std::clamp(speed, -kLimit, kLimit));
}

// One axis of a step: the distance left, at most `speed`, signed towards
// the target; 0 without a target.
std::int32_t axisStep(std::int32_t target, std::int32_t position, std::int64_t speed) {
    if (target == 0) {
        return 0;
    }
    const std::int64_t distance = std::llabs(static_cast<std::int64_t>(target) - position);
    const std::int64_t step = std::min(distance, speed);
    return static_cast<std::int32_t>(target < position ? -step : step);
}

// An axis is reached when it has no target or the item stands on it.
bool axisReached(std::int32_t target, std::int32_t position) {
    return target == 0 || target == position;
}

// The target on one axis: a draw from the range plus the item's alignment
// shift; an axis whose range is 0..0 keeps the target it had.
void chooseTarget(std::int32_t low, std::int32_t high, std::int32_t shift, std::int32_t& target) {
    if (low != 0 || high != 0) {
        target = RandomRange(low, high) + shift;
    }
}

} // namespace

// --- points

void MenuAnimationPoint::Load(const tinyxml2::XMLElement* element, const MenuAnimation& animation) {
    MinX = intAttribute(element, "MinX");
    MinY = intAttribute(element, "MinY");
    MaxX = intAttribute(element, "MaxX");
    MaxY = intAttribute(element, "MaxY");
    MoveViewPort = intAttribute(element, "MoveViewPort") != 0;
    Speed0 = floatAttribute(element, "Speed0");
    Acceleration = floatAttribute(element, "Acceleration");
    Param1 = textAttribute(element, "Param1");
    Param2 = textAttribute(element, "Param2");
    callback = animation.FindCallback(textAttribute(element, "Worker"));
}

void MenuAnimationPoint::Start(DialogItem* movedItem) {
    item = movedItem;
    steps = 0.0f;
    // The x draw comes before the y draw from the shared sequence.
    chooseTarget(MinX, MaxX, item != nullptr ? item->AlignShiftX : 0, targetX);
    chooseTarget(MinY, MaxY, item != nullptr ? item->AlignShiftY : 0, targetY);
}

// --- the animation

void MenuAnimation::SetCallback(const std::string& name, MenuAnimationCallback function) {
    for (NamedCallback& entry : callbacks_) {
        if (entry.name == name) {
            entry.function = function;
            return;
        }
    }
    callbacks_.push_back({name, function});
}

MenuAnimationCallback MenuAnimation::FindCallback(const std::string& name) const {
    for (const NamedCallback& entry : callbacks_) {
        if (entry.name == name) {
            return entry.function;
        }
    }
    return nullptr;
}

void MenuAnimation::Load(const tinyxml2::XMLElement* element) {
    running_ = nullptr;
    frames_.clear();
    DeltaYPosInit = element != nullptr ? childValue(element, "DeltaYPosInit") : 0;
    DeltaXPosInit = element != nullptr ? childValue(element, "DeltaXPosInit") : 0;
    const tinyxml2::XMLElement* list = element != nullptr ? element->FirstChildElement("Frames") : nullptr;
    if (list == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* frameElement = list->FirstChildElement("Frame"); frameElement != nullptr;
         frameElement = frameElement->NextSiblingElement("Frame")) {
        auto frame = std::make_unique<MenuAnimationFrame>();
        frame->animation = this;
        frame->Name = textAttribute(frameElement, "Name");
        for (const tinyxml2::XMLElement* pointElement = frameElement->FirstChildElement("Point");
             pointElement != nullptr; pointElement = pointElement->NextSiblingElement("Point")) {
            MenuAnimationPoint& point = frame->points.emplace_back();
            point.frame = frame.get();
            point.Load(pointElement, *this);
        }
        frame->currentPoint = frame->points.size();
        frames_.push_back(std::move(frame));
    }
}

void MenuAnimation::StartFrame(const std::string& name) {
    auto found =
        std::find_if(frames_.begin(), frames_.end(), [&name](const auto& frame) { return frame->Name == name; });
    if (found == frames_.end()) {
        return;
    }
    MenuAnimationFrame& frame = **found;
    running_ = &frame;
    frame.item = item_;
    frame.currentPoint = 0;
    if (!frame.points.empty()) {
        frame.points.front().Start(frame.item);
    }
    callStartCallbacks(frame.Name);
}

void MenuAnimation::callStartCallbacks(const std::string& frameName) {
    // A copy: a callback may start another frame or register a callback.
    const std::string name = frameName;
    const std::vector<NamedCallback> callbacks = callbacks_;
    const MenuAnimationStart start{this, &name};
    for (const NamedCallback& entry : callbacks) {
        if (entry.function != nullptr) {
            entry.function(kStartFrameEvent, &start);
        }
    }
}

void MenuAnimation::Update() {
    if (running_ == nullptr) {
        return;
    }
    MenuAnimationFrame& frame = *running_;
    if (frame.currentPoint >= frame.points.size()) {
        running_ = nullptr;
        return;
    }
    MenuAnimationPoint& point = frame.points[frame.currentPoint];
    DialogItem* item = point.item;
    if (item == nullptr) {
        // Nothing to move: the point has nowhere to travel.
        reachPoint(frame, point);
        return;
    }
    const std::int64_t speed = wholeUnits(point.Speed0 + point.Acceleration * point.steps);
    const std::int32_t dx = axisStep(point.targetX, item->X, speed);
    const std::int32_t dy = axisStep(point.targetY, item->Y, speed);
    point.steps += 1.0f;
    item->Move(dx, dy, point.MoveViewPort);
    if (axisReached(point.targetX, item->X) && axisReached(point.targetY, item->Y)) {
        reachPoint(frame, point);
    }
}

void MenuAnimation::reachPoint(MenuAnimationFrame& frame, MenuAnimationPoint& point) {
    if (point.callback != nullptr) {
        // Copies: the callback may reload or clear this animation.
        const std::string param1 = point.Param1;
        const std::string param2 = point.Param2;
        point.callback(param1, &param2);
    }
    if (running_ != &frame) {
        // The callback started another frame (or cleared this one), which
        // runs from here on.
        return;
    }
    ++frame.currentPoint;
    if (frame.currentPoint < frame.points.size()) {
        frame.points[frame.currentPoint].Start(frame.item);
        return;
    }
    running_ = nullptr;
}

void MenuAnimation::Clear() {
    running_ = nullptr;
    frames_.clear();
    callbacks_.clear();
}

void MenuAnimation::Stop() {
    running_ = nullptr;
    item_ = nullptr;
    for (const std::unique_ptr<MenuAnimationFrame>& frame : frames_) {
        frame->item = nullptr;
        frame->currentPoint = frame->points.size();
        for (MenuAnimationPoint& point : frame->points) {
            point.item = nullptr;
        }
    }
}

const std::string& MenuAnimation::RunningFrameName() const {
    return running_ != nullptr ? running_->Name : kNoFrameName;
}
