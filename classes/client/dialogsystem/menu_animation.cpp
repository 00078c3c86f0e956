#include "classes/client/dialogsystem/menu_animation.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/game_random.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>

namespace {

std::int32_t ChildValue(const tinyxml2::XMLElement& element, const char* name) {
    const tinyxml2::XMLElement* child = element.FirstChildElement(name);
    return child != nullptr ? child->IntAttribute("Value", 0) : 0;
}

std::string TextAttribute(const tinyxml2::XMLElement& element, const char* name) {
    const char* text = element.Attribute(name);
    return text != nullptr ? text : "";
}

// The step towards a target on one axis: at most `speed`, never past it.
std::int32_t StepTowards(std::int32_t target, std::int32_t position, std::int32_t speed) {
    if (target == 0) {
        return 0;
    }
    const std::int64_t distance = std::llabs(static_cast<std::int64_t>(target) - position);
    const std::int64_t step = distance < speed ? distance : speed;
    return static_cast<std::int32_t>(target < position ? -step : step);
}

std::int32_t ChooseTarget(std::int32_t low, std::int32_t high, std::int32_t shift, std::int32_t kept) {
    if (low == 0 && high == 0) {
        return kept;
    }
    return RandomRange(low, high) + shift;
}

} // namespace

// ----- points

void MenuAnimationPoint::Load(const tinyxml2::XMLElement& element, MenuAnimationFrame& owner) {
    frame = &owner;
    MinX = element.IntAttribute("MinX", 0);
    MinY = element.IntAttribute("MinY", 0);
    MaxX = element.IntAttribute("MaxX", 0);
    MaxY = element.IntAttribute("MaxY", 0);
    MoveViewPort = element.IntAttribute("MoveViewPort", 0) != 0;
    Speed0 = element.FloatAttribute("Speed0", 0.0f);
    Acceleration = element.FloatAttribute("Acceleration", 0.0f);
    Param1 = TextAttribute(element, "Param1");
    Param2 = TextAttribute(element, "Param2");
    const char* worker = element.Attribute("Worker");
    callback = worker != nullptr && owner.animation != nullptr ? owner.animation->FindCallback(worker) : nullptr;
}

void MenuAnimationPoint::Start(DialogItem* movedItem) {
    item = movedItem;
    steps = 0.0f;
    const std::int32_t shiftX = item != nullptr ? item->AlignShiftX : 0;
    const std::int32_t shiftY = item != nullptr ? item->AlignShiftY : 0;
    targetX = ChooseTarget(MinX, MaxX, shiftX, targetX);
    targetY = ChooseTarget(MinY, MaxY, shiftY, targetY);
}

bool MenuAnimationPoint::Step() {
    const float speed = Speed0 + Acceleration * steps;
    // A speed beyond the int range still moves by the remaining distance.
    const float capped = std::fabs(speed) < 2.0e9f ? speed : 2.0e9f;
    const auto whole = static_cast<std::int32_t>(capped);
    steps += 1.0f;
    if (item == nullptr) {
        return true;
    }
    const std::int32_t dx = StepTowards(targetX, item->X, whole);
    const std::int32_t dy = StepTowards(targetY, item->Y, whole);
    item->Move(dx, dy, MoveViewPort);
    return (targetX == 0 || item->X == targetX) && (targetY == 0 || item->Y == targetY);
}

// ----- the animation

void MenuAnimation::SetCallback(const std::string& name, MenuAnimationCallback function) {
    for (NamedCallback& entry : callbacks_) {
        if (entry.name == name) {
            entry.function = function;
            return;
        }
    }
    callbacks_.push_back(NamedCallback{name, function});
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
    DeltaYPosInit = element != nullptr ? ChildValue(*element, "DeltaYPosInit") : 0;
    DeltaXPosInit = element != nullptr ? ChildValue(*element, "DeltaXPosInit") : 0;
    const tinyxml2::XMLElement* frames = element != nullptr ? element->FirstChildElement("Frames") : nullptr;
    if (frames == nullptr) {
        return;
    }
    std::size_t count = 0;
    for (auto* f = frames->FirstChildElement("Frame"); f != nullptr; f = f->NextSiblingElement("Frame")) {
        ++count;
    }
    // Points keep the address of their frame: no reallocation after this.
    frames_.reserve(count);
    for (auto* f = frames->FirstChildElement("Frame"); f != nullptr; f = f->NextSiblingElement("Frame")) {
        MenuAnimationFrame& frame = frames_.emplace_back();
        frame.animation = this;
        frame.Name = TextAttribute(*f, "Name");
        for (auto* p = f->FirstChildElement("Point"); p != nullptr; p = p->NextSiblingElement("Point")) {
            frame.points.emplace_back().Load(*p, frame);
        }
        frame.current = frame.points.size();
    }
}

void MenuAnimation::StartFrame(const std::string& name) {
    MenuAnimationFrame* found = nullptr;
    for (MenuAnimationFrame& frame : frames_) {
        if (frame.Name == name) {
            found = &frame;
            break;
        }
    }
    if (found == nullptr) {
        return;
    }
    running_ = found;
    found->item = item;
    found->current = 0;
    if (!found->points.empty()) {
        found->points.front().Start(found->item);
    }
    const std::string frameName = found->Name;
    const MenuAnimationStart start{this, &frameName};
    // A callback may register or replace callbacks: walk a copy.
    const std::vector<NamedCallback> callbacks = callbacks_;
    for (const NamedCallback& entry : callbacks) {
        if (entry.function != nullptr) {
            entry.function(MenuAnimationStart::kEventName, &start);
        }
    }
}

void MenuAnimation::Update() {
    if (running_ == nullptr) {
        return;
    }
    MenuAnimationFrame& frame = *running_;
    if (!frame.IsPlaying()) {
        running_ = nullptr;
        return;
    }
    if (frame.points[frame.current].Step()) {
        EndPoint(frame);
    }
}

void MenuAnimation::EndPoint(MenuAnimationFrame& frame) {
    const std::size_t reached = frame.current;
    MenuAnimationPoint& point = frame.points[reached];
    if (point.callback != nullptr) {
        // The callback may start a frame of this animation, this one too.
        const std::string param1 = point.Param1;
        const std::string param2 = point.Param2;
        point.callback(param1, &param2);
        if (frame.current != reached) {
            return;
        }
    }
    ++frame.current;
    if (frame.current < frame.points.size()) {
        frame.points[frame.current].Start(frame.item);
        return;
    }
    if (running_ == &frame) {
        running_ = nullptr;
    }
}

void MenuAnimation::Clear() {
    running_ = nullptr;
    frames_.clear();
    callbacks_.clear();
}

void MenuAnimation::Stop() {
    running_ = nullptr;
    item = nullptr;
    for (MenuAnimationFrame& frame : frames_) {
        frame.item = nullptr;
        frame.current = frame.points.size();
        for (MenuAnimationPoint& point : frame.points) {
            point.item = nullptr;
        }
    }
}

const std::string& MenuAnimation::RunningFrameName() const {
    static const std::string kIdle;
    return running_ != nullptr ? running_->Name : kIdle;
}
