/*
 * Moves a knob along a straight track and keeps its place as a fraction from 0 to 1. Load settles
 * the track's origin and length, and SetPosition turns a fraction into the knob's coordinates,
 * tells the parent and the hook, and carries the children along. During a drag PositionAtCursor
 * does the reverse, from cursor to fraction. The worker routes press, move and release to the drag
 * methods, which share dragging_, grabOffset_ and the saved capture id. Move shifts knob and track
 * together, whereas SetPosition shifts the knob along a track that stays put.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/engine_helper.h"
#include "engine/core/vec.h"
#include "engine/frame/director.h"
#include "engine/scene/drawing_primitives.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The editor's track line: light green, partly transparent.
constexpr float kTrackRed = 100.0f / 255.0f;
constexpr float kTrackGreen = 1.0f;
constexpr float kTrackBlue = 100.0f / 255.0f;
constexpr float kTrackAlpha = 150.0f / 255.0f;
// The end points' size, in multiples of the content scale.
constexpr float kTrackPointSize = 5.0f;

std::int32_t saturatedSum(std::int64_t a, std::int64_t b, std::int64_t c = 0) {
    // Adds in 64 bits and then limits the result, so INT32_MAX plus 1 stays INT32_MAX instead of
    // overflowing.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b + c, INT32_MIN, INT32_MAX));
}

// A fraction from layout text or arithmetic, kept inside 0..1; a value that
// is not a number counts as 0.
float clampFraction(float value) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    return std::clamp(value, 0.0f, 1.0f);
}

// int() of a float product, saturated so that a huge track cannot overflow.
std::int32_t truncated(double value) {
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so both cases
    // are settled before the cast.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

float cursorX(const DialogItem& item) {
    const DialogSystem* system = item.GetDialogSystem();
    return system != nullptr ? system->logicalX : 0.0f;
}

float cursorY(const DialogItem& item) {
    const DialogSystem* system = item.GetDialogSystem();
    return system != nullptr ? system->logicalY : 0.0f;
}

// Checks the type code before the cast; null or another class of item gives null.
DialogSlider* asSlider(DialogItem* item) {
    if (item == nullptr || !DialogClass::IsSlider(item->GetType())) {
        return nullptr;
    }
    return static_cast<DialogSlider*>(item);
}

} // namespace

DialogSlider::DialogSlider(DialogSystem* system) : DialogButton(system) {
    Worker = &DialogSlider::DefaultWorker;
    WorkerLoop = &DialogItem::DefaultLoop;
    WorkerShow = &DialogButton::DefaultShow;
}

DialogSlider::~DialogSlider() = default;

void DialogSlider::Load(const tinyxml2::XMLElement* element) {
    DialogButton::Load(element);
    if (element == nullptr) {
        return;
    }
    // Set before the track is read, since the direction decides which side of the rectangle
    // becomes the length.
    Vertical = kHorizontal;
    element->QueryIntAttribute("Vertical", &Vertical);
    const char* lineRect = element->Attribute("LineRect");
    const NamedRect* rect =
        lineRect != nullptr && GetDialogSystem() != nullptr ? GetDialogSystem()->FindRect(lineRect) : nullptr;
    // A rectangle that is found overrides ScrollSize. An unknown name, or no dialog system to look
    // it up in, falls back to the knob's own place as origin.
    if (rect != nullptr) {
        trackOriginX_ = rect->X;
        trackOriginY_ = rect->Y;
        ScrollSize = Vertical == kVertical ? rect->H : rect->W;
    } else {
        trackOriginX_ = X;
        trackOriginY_ = Y;
        // Without the attribute the length is 0, which means no track: dragging then leaves the
        // position alone and no line is drawn.
        ScrollSize = 0;
        element->QueryIntAttribute("ScrollSize", &ScrollSize);
    }
    float fraction = 0.0f;
    const char* sliderPos = element->Attribute("SliderPos");
    // Comes last because SetPosition needs the direction, origin and length. Without a readable
    // number it is not called, so the knob stays where the layout put it and nobody is notified.
    if (sliderPos != nullptr && std::sscanf(sliderPos, "%f", &fraction) == 1) {
        SetPosition(fraction);
    }
}

void DialogSlider::Save(tinyxml2::XMLElement* element) const {
    DialogItem::Save(element);
    if (element == nullptr) {
        return;
    }
    // The two sizes are written as a pair; if either is 0, both attributes are removed, so that an
    // element being reused keeps no stale value.
    if (TextureW != 0 && TextureH != 0) {
        element->SetAttribute("TextureW", TextureW);
        element->SetAttribute("TextureH", TextureH);
    } else {
        element->DeleteAttribute("TextureW");
        element->DeleteAttribute("TextureH");
    }
    if (Angle > 0.0f) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(Angle));
        element->SetAttribute("Angle", text);
    } else {
        element->DeleteAttribute("Angle");
    }
    if (Vertical == kVertical) {
        element->SetAttribute("Vertical", 1);
    } else {
        element->DeleteAttribute("Vertical");
    }
    // Load prefers LineRect to ScrollSize, so a name left here would override the length written
    // next.
    element->DeleteAttribute("LineRect");
    element->SetAttribute("ScrollSize", ScrollSize);
}

void DialogSlider::Move(std::int32_t dx, std::int32_t dy, bool moveViewport) {
    DialogButton::Move(dx, dy, moveViewport);
    // The origin has to follow the knob, or the next SetPosition would put the knob back on the
    // old track.
    trackOriginX_ = saturatedSum(trackOriginX_, dx);
    trackOriginY_ = saturatedSum(trackOriginY_, dy);
}

void DialogSlider::SetPosition(float fraction) {
    position_ = clampFraction(fraction);
    const std::int32_t oldX = X;
    const std::int32_t oldY = Y;
    // Cut to whole units: with origin 50, no align shift, length 200 and fraction 0.25 the knob
    // lands at 50 + 50 = 100. The place is computed from the origin and not from the last X, so
    // rounding does not build up.
    const std::int32_t along = truncated(static_cast<double>(ScrollSize) * position_);
    if (Vertical == kHorizontal) {
        X = saturatedSum(trackOriginX_, AlignShiftX, along);
    } else if (Vertical == kVertical) {
        Y = saturatedSum(trackOriginY_, AlignShiftY, along);
    }
    // The parent and the hook hear of the change when the fraction and the knob's coordinates are
    // already new, but before the geometry is updated and the children are moved.
    NotifyParent(static_cast<std::uint32_t>(DialogMessage::PositionChanged));
    CallHookEvent(DialogHook::SliderChange, 0);
    UpdateGeometry();
    const std::int32_t dx = X - oldX;
    const std::int32_t dy = Y - oldY;
    // The children are shifted by the distance the knob really moved, so a change of fraction too
    // small to move it by a whole unit leaves them alone.
    if (!HasFlag(DialogItemFlag::HasChildren) || GetDialogSystem() == nullptr || (dx == 0 && dy == 0)) {
        return;
    }
    std::vector<DialogItem*> children;
    GetDialogSystem()->GetChildren(Id, children);
    for (DialogItem* child : children) {
        child->Move(dx, dy, false);
    }
}

float DialogSlider::PositionAtCursor() const {
    // Without a track there is nothing to divide by: the knob stays.
    if (ScrollSize == 0) {
        return position_;
    }
    double along = 0.0;
    if (Vertical == kHorizontal) {
        // The reverse of SetPosition: with the cursor at 110, grab offset 10, origin 50 and no
        // align shift the knob is 50 units along, which on a track of 200 is 0.25.
        along = static_cast<double>(truncated(cursorX(*this) - static_cast<double>(grabOffset_))) - trackOriginX_ -
                AlignShiftX;
    } else if (Vertical == kVertical) {
        along = static_cast<double>(truncated(cursorY(*this) - static_cast<double>(grabOffset_))) - trackOriginY_ -
                AlignShiftY;
    } else {
        return 0.0f;
    }
    // A cursor beyond either end of the track is held at 0 or 1.
    return clampFraction(static_cast<float>(along / ScrollSize));
}

std::int32_t DialogSlider::OnLeftDown() {
    dragging_ = true;
    if (DialogSystem* system = GetDialogSystem()) {
        savedCaptureId_ = system->GetCaptureId();
        system->SetCaptureId(Id);
    }
    if (Vertical == kHorizontal) {
        // Remembers where on the knob it was gripped: a press at 105 on a knob at 100 gives 5, so
        // the knob does not jump to put its edge under the cursor.
        grabOffset_ = truncated(cursorX(*this) - static_cast<double>(X));
    } else if (Vertical == kVertical) {
        grabOffset_ = truncated(cursorY(*this) - static_cast<double>(Y));
    } else {
        grabOffset_ = 0;
    }
    // Sent through the Worker pointer, so that a replaced worker sees it too. The drag flag and
    // the grab offset must be set by now, because OnMouseMove reads both.
    Worker(this, DialogMessage::MouseMove, 0, 0);
    return kWorkHandled;
}

std::int32_t DialogSlider::OnMouseMove() {
    if (dragging_) {
        const float p = PositionAtCursor();
        // Avoids a report when nothing changed. A press alone can still change the fraction: 0.333
        // on a track of 200 puts the knob at 66 units, which reads back as 0.33.
        if (p != position_) {
            SetPosition(p);
        }
    }
    // Answers handled even without a drag, so DefaultWorker does not pass mouse moves on to the
    // button's worker.
    return kWorkHandled;
}

std::int32_t DialogSlider::OnLeftUp() {
    // A release without a press on this slider must not touch the capture, since savedCaptureId_
    // would be out of date.
    if (dragging_) {
        dragging_ = false;
        if (DialogSystem* system = GetDialogSystem()) {
            system->SetCaptureId(savedCaptureId_);
        }
        grabOffset_ = 0;
    }
    return kWorkHandled;
}

std::int32_t DialogSlider::DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                         std::intptr_t param2) {
    DialogSlider* slider = asSlider(item);
    if (slider == nullptr) {
        return DialogButton::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::LeftDown:
        return slider->OnLeftDown();
    case DialogMessage::MouseMove:
        return slider->OnMouseMove();
    case DialogMessage::LeftUp:
        return slider->OnLeftUp();
    default:
        return DialogButton::DefaultWorker(item, message, param1, param2);
    }
}

void DialogSlider::Draw() {
    DialogButton::Draw();
    if (ScrollSize == 0) {
        return;
    }
    const DialogServices& services =
        GetDialogSystem() != nullptr ? static_cast<const DialogServices&>(*GetDialogSystem()) : GetDialogServices();
    const float s = services.GetInterfaceScale();
    // The line runs through the middle of the knob: with origin 50, no align shift, W 20 and scale
    // 2 it starts at x = (50 + 10) * 2 = 120. Dividing as float keeps the half unit of an odd
    // size.
    float x = (static_cast<float>(trackOriginX_) + static_cast<float>(AlignShiftX) + static_cast<float>(W) / 2) * s;
    float y = (static_cast<float>(trackOriginY_) + static_cast<float>(AlignShiftY) + static_cast<float>(H) / 2) * s;
    // The interface offset is added separately for the two directions, and just where the scale is
    // below that direction's threshold.
    if (s < services.GetOffsetThresholdX()) {
        x += services.GetInterfaceOffsetX();
    }
    if (s < services.GetOffsetThresholdY()) {
        y += services.GetInterfaceOffsetY();
    }
    const float length = std::floor(static_cast<float>(ScrollSize) * s);
    const engine::Vec2 start(x, FlipY(y));
    // The length is added before the flip, while y still grows downward like the knob's travel. A
    // Vertical value other than kVertical is drawn as a horizontal line.
    const engine::Vec2 end =
        Vertical == kVertical ? engine::Vec2(x, FlipY(y + length)) : engine::Vec2(x + length, FlipY(y));
    engine::DrawPrimitives::setDrawColor4F(kTrackRed, kTrackGreen, kTrackBlue, kTrackAlpha);
    engine::DrawPrimitives::drawLine(start, end);
    engine::DrawPrimitives::setPointSize(kTrackPointSize * engine::Director::getInstance()->getContentScaleFactor());
    engine::DrawPrimitives::drawPoint(start);
    engine::DrawPrimitives::drawPoint(end);
}
