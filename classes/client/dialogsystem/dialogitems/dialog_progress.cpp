/*
 * Draws a bar whose picture is stretched over the filled fraction, and lets the player set that
 * fraction with the mouse. SetValue and UpdateGeometry drop the cached quad command, and the next
 * Show builds it again and queues it with the renderer. Dropped commands move to a retired list
 * and are freed at the start of the next Show, because the renderer receives bare pointers. The
 * control variant adds a worker that turns the cursor into a value, holds the mouse capture during
 * a drag and reports to the parent and the hook.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/engine_helper.h"
#include "engine/frame/director.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/renderer.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int32_t kFillFromLeft = 0;
constexpr std::int32_t kFillFromBottom = 1;

float clampValue(float value) {
    // std::clamp would let a value that is not a number through, and it would then differ from any
    // stored value in SetValue.
    if (std::isnan(value)) {
        return 0.0f;
    }
    return std::clamp(value, 0.0f, 1.0f);
}

bool isProgress(const DialogItem* item) {
    const std::uint32_t code = item != nullptr ? item->GetType() : 0;
    return code == DialogClass::Progress || code == DialogClass::ProgressControl;
}

} // namespace

// ---- DialogProgress ----

DialogProgress::DialogProgress(DialogSystem* system) : DialogImage(system) {
    // The plain bar takes no input of its own; DialogProgressControl replaces this worker in its
    // constructor.
    Worker = &DialogImage::DefaultWorker;
    WorkerShow = &DialogProgress::Show;
}

DialogProgress::~DialogProgress() = default;

void DialogProgress::Load(const tinyxml2::XMLElement* element) {
    DialogImage::Load(element);
    if (element == nullptr) {
        return;
    }
    // Starts at 0, so a missing or unreadable attribute gives an empty bar.
    float value = 0.0f;
    if (const char* text = element->Attribute("ProgressValue")) {
        std::sscanf(text, "%f", &value);
    }
    SetValue(value);
    // Reset first, so that without the attribute the bar fills from the left.
    Vertical = 0;
    element->QueryIntAttribute("Vertical", &Vertical);
}

void DialogProgress::UpdateGeometry() {
    DialogImage::UpdateGeometry();
    DropFill();
}

void DialogProgress::SetValue(float value) {
    const float clamped = clampValue(value);
    // Compares after clamping: going from 1 to 1.7 is no change and keeps the cached fill. The
    // fill is rebuilt in Show, by which time the new value is stored.
    if (clamped != ProgressValue) {
        UpdateGeometry();
    }
    ProgressValue = clamped;
}

const engine::QuadCommand* DialogProgress::GetFillCommand() const {
    return fill_.empty() ? nullptr : fill_.front().get();
}

void DialogProgress::DropFill() {
    for (auto& command : fill_) {
        // Ownership moves without destroying the command, so a pointer already queued this frame
        // stays valid.
        retired_.push_back(std::move(command));
    }
    fill_.clear();
}

void DialogProgress::BuildFill() {
    SpriteShader& sprite = GetSprite();
    // Leaves fill_ empty, so Show adds no quad and tries again at the next drawing.
    if (ProgressValue <= 0.0f || sprite.GetFrameCount() == 0) {
        return;
    }
    UpdateScreenRect();
    const DialogRectF& r = GetScreenRect();
    if (Vertical == kFillFromLeft) {
        sprite.SetRect(r.x, r.y, ProgressValue * r.w, r.h, false);
    } else {
        // The top edge sinks as the bar empties: with y 100, height 200 and value 0.25 the fill
        // starts at 100 + 200 - 50 = 250 and is 50 high, ending at the bottom edge, 300.
        sprite.SetRect(r.x, r.y + r.h - ProgressValue * r.h, r.w, ProgressValue * r.h, false);
    }
    auto command = std::make_unique<engine::QuadCommand>();
    // An answer of 0 means no usable command; it is discarded rather than cached.
    if (sprite.FillQuadCommand(*command) != 0) {
        fill_.push_back(std::move(command));
    }
}

std::int32_t DialogProgress::Show(DialogItem* item) {
    if (!isProgress(item)) {
        return 1;
    }
    auto* progress = static_cast<DialogProgress*>(item);
    // Last frame's drawing is done: dropped commands can go now.
    progress->retired_.clear();
    const ItemViewport* viewport = progress->GetViewport();
    const DialogRectF clip = viewport != nullptr ? viewport->pixels : DialogRectF{};
    ScissorClip scope(clip.x, clip.y, clip.w, clip.h);
    if (progress->fill_.empty()) {
        progress->BuildFill();
    }
    engine::Director* director = engine::Director::getInstanceIfExists();
    if (director == nullptr) {
        return 1;
    }
    for (auto& command : progress->fill_) {
        // The renderer gets a bare pointer while fill_ keeps the ownership, so the command must
        // not be destroyed before the frame is drawn.
        director->getRenderer()->addCommand(command.get());
    }
    return 1;
}

// ---- DialogProgressControl ----

DialogProgressControl::DialogProgressControl(DialogSystem* system) : DialogProgress(system) {
    Worker = &DialogProgressControl::DefaultWorker;
}

DialogProgressControl::~DialogProgressControl() = default;

void DialogProgressControl::SetValueFromCursor() {
    const DialogSystem* system = GetDialogSystem();
    const float cx = system != nullptr ? system->logicalX : 0.0f;
    const float cy = system != nullptr ? system->logicalY : 0.0f;
    // A side of length 0 gives no fraction: the value stays.
    if (Vertical == kFillFromLeft && W != 0) {
        // With X 100, W 200 and the cursor at 150 the value is 0.25. A cursor beyond the bar gives
        // a fraction outside 0..1, which SetValue clamps.
        SetValue((cx - static_cast<float>(X)) / static_cast<float>(W));
    } else if (Vertical == kFillFromBottom && H != 0) {
        // Turned round because y grows downward while the bar fills upward: a cursor a quarter of
        // the way down gives 0.75.
        SetValue(1.0f - (cy - static_cast<float>(Y)) / static_cast<float>(H));
    }
}

// Reports without comparing values, so a drag that stays on the same value still notifies. Callers
// set the value first, so that listeners read the new one.
void DialogProgressControl::Notify() {
    NotifyParent(static_cast<std::uint32_t>(DialogMessage::ProgressControlChanged));
    CallHookEvent(DialogHook::ProgressControlChange, 0);
}

std::int32_t DialogProgressControl::DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                                  std::intptr_t param2) {
    if (item == nullptr || item->GetType() != DialogClass::ProgressControl) {
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
    auto* control = static_cast<DialogProgressControl*>(item);
    DialogSystem* system = control->GetDialogSystem();
    if (message == DialogMessage::LeftDown) {
        control->SetValueFromCursor();
        // A second press without a release must not save the capture again, or the control would
        // store its own id as the one to restore.
        if (!control->capturing_) {
            control->capturing_ = true;
            if (system != nullptr) {
                control->savedCaptureId_ = system->GetCaptureId();
                system->SetCaptureId(control->Id);
            }
        }
        control->Notify();
    } else if (message == DialogMessage::MouseMove && control->capturing_) {
        control->SetValueFromCursor();
        control->Notify();
    } else if (message == DialogMessage::LeftUp && control->capturing_) {
        // The release restores the earlier capture and keeps the value of the last press or move.
        control->capturing_ = false;
        if (system != nullptr) {
            system->SetCaptureId(control->savedCaptureId_);
        }
    }
    // Messages handled above also go on to the picture's worker, whose answer is returned.
    return DialogImage::DefaultWorker(item, message, param1, param2);
}
