// Sections: construction and pictures; Load and Save; clicks, states and
// commands; hover and the work functions; flashing; drawing.
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"

#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/command_buffer.h"
#include "classes/common/engine_helper.h"
#include "engine/core/vec.h"
#include "engine/scene/drawing_primitives.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Implements the clickable dialog item: its pictures per state, its commands, its flashing and its
// outline in the editor. Messages arrive in DefaultWorker, which turns hover, hot keys and left
// releases into state changes and clicks, then passes what it has not consumed on to the text item
// it extends. A click settles the check state first, because the choice of command depends on it,
// and then informs the parent and the hook. The shared state value selects both the picture that
// DefaultShow draws and the text colour. XML loading only stores picture indices; the pictures
// themselves are loaded on the Create message or by the shader setters.
constexpr const char* kEditorDialog = "DialogEditor";
// Modifier keys that either hand satisfies: the left code; the right one
// follows it.
constexpr std::int32_t kKeyShift = 12;
// As with Shift, the right-hand code is this one plus 1, so 14 also covers 15.
constexpr std::int32_t kKeyCtrl = 14;
constexpr std::int32_t kKeyAlt = 16;
// The editor's outline of the pictures' rectangle.
constexpr float kTextureOutlineRedGreen = 100.0f / 255.0f;
constexpr float kTextureOutlineAlpha = 150.0f / 255.0f;

// "%d" of an attribute (leading blanks, a sign, digits; the rest ignored),
// saturated to the int range; false when absent, empty or unreadable.
bool readInt(const tinyxml2::XMLElement& element, const char* name, std::int32_t& out) {
    const char* text = element.Attribute(name);
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // No digits were consumed, so the caller's value stays as it was; Load relies on this to keep
    // defaults.
    if (end == text) {
        return false;
    }
    // strtoll already saturates to the long long range, and this narrows further: "3000000000"
    // becomes 2147483647 instead of wrapping negative.
    out = static_cast<std::int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    return true;
}

bool hasValue(const tinyxml2::XMLElement& element, const char* name) {
    const char* text = element.Attribute(name);
    return text != nullptr && *text != '\0';
}

// Null gives no string at all, while "" gives an owned empty one. RunCommand tests for the
// pointer, so the two cases differ there.
std::unique_ptr<std::string> ownedText(const char* text) {
    return text != nullptr ? std::make_unique<std::string>(text) : nullptr;
}

// The size counts only as a pair, as in PlaceSprite: 64 by 0 removes both attributes, so that no
// stale half stays in an element that is saved again.
void setOrRemovePair(tinyxml2::XMLElement& element, std::int32_t w, std::int32_t h) {
    if (w != 0 && h != 0) {
        element.SetAttribute("TextureW", w);
        element.SetAttribute("TextureH", h);
    } else {
        element.DeleteAttribute("TextureW");
        element.DeleteAttribute("TextureH");
    }
}

} // namespace

// ---- construction and pictures

DialogButton::DialogButton(DialogSystem* system) : DialogText(system) {
    // The system calls items through these pointers, so the button's functions take over here and
    // reach the text item's versions by explicit calls.
    Worker = &DialogButton::DefaultWorker;
    WorkerShow = &DialogButton::DefaultShow;
}

DialogButton::~DialogButton() {
    for (SpriteShader& sprite : sprites_) {
        sprite.Clear();
    }
}

// An explicit picture size applies only when both sides are non-zero; it is given in interface
// units from X, Y and scaled by the sprite. Otherwise the picture fills the item's screen
// rectangle.
void DialogButton::PlaceSprite(SpriteShader& sprite) {
    sprite.SetRotation(Angle);
    if (TextureW != 0 && TextureH != 0) {
        sprite.SetRectScaled(X, Y, TextureW, TextureH);
        return;
    }
    const DialogRectF& r = GetScreenRect();
    sprite.SetRect(r.x, r.y, r.w, r.h, true);
}

void DialogButton::SetStateShader(std::size_t sprite, std::int32_t index) {
    SpriteShader& picture = sprites_[sprite];
    // Index 0 means no picture. Clearing leaves no frames, which DefaultShow takes as nothing to
    // draw.
    if (index == 0) {
        picture.Clear();
        return;
    }
    picture.LoadByIndex(index);
    PlaceSprite(picture);
}

void DialogButton::SetNormalShader(std::int32_t index) {
    Normal = index;
    SetStateShader(kNormalSprite, index);
}

void DialogButton::SetActiveShader(std::int32_t index) {
    Active = index;
    SetStateShader(kActiveSprite, index);
}

// Calling this makes the item a check button even with index 0; PictureOfState then shows the
// active picture for the checked state.
void DialogButton::SetCheckShader(std::int32_t index) {
    Check = index;
    checkButton_ = true;
    SetStateShader(kCheckSprite, index);
}

// A style may have loaded a picture before Create: that one stays.
void DialogButton::LoadPictures() {
    // The order must match the sprite slots, since the loop uses one index for both arrays.
    const std::int32_t indices[] = {Normal, Active, Check, Flash};
    for (std::size_t i = 0; i < sprites_.size(); ++i) {
        if (sprites_[i].GetFrameCount() == 0) {
            SetStateShader(i, indices[i]);
        }
    }
}

// Sprites keep the rectangle they were last given, so each is placed again once the base class has
// updated its geometry.
void DialogButton::UpdateGeometry() {
    DialogText::UpdateGeometry();
    for (SpriteShader& sprite : sprites_) {
        PlaceSprite(sprite);
    }
}

// ---- Load and Save

void DialogButton::Load(const tinyxml2::XMLElement* element) {
    DialogText::Load(element);
    if (element == nullptr) {
        return;
    }
    readInt(*element, "Normal", Normal);
    readInt(*element, "Active", Active);
    if (hasValue(*element, "Flash")) {
        readInt(*element, "Flash", Flash);
    }
    if (const char* text = element->Attribute("Command")) {
        SetCommand(text);
    }
    if (const char* text = element->Attribute("CommandUnPress")) {
        SetCommandUnPress(text);
    }
    // The attribute's presence with any text makes this a check button, even when its index is 0.
    if (hasValue(*element, "Check")) {
        checkButton_ = true;
        readInt(*element, "Check", Check);
    }
    // Reset first, so that loading again from an element without the colour returns the button to
    // the text item's colour.
    activeColorGiven_ = false;
    if (const char* text = element->Attribute("ActiveColorARGB")) {
        // Alpha comes first in the text: "1 0.5 0 0" is opaque half red. Components missing from
        // the end stay 0.
        TextColor color{0.0f, 0.0f, 0.0f, 0.0f};
        std::sscanf(text, "%f %f %f %f", &color.alpha, &color.red, &color.green, &color.blue);
        ActiveColorARGB = color;
        activeColorGiven_ = true;
    }
    const bool textureSize = hasValue(*element, "TextureW") || hasValue(*element, "TextureH");
    if (hasValue(*element, "TextureW")) {
        readInt(*element, "TextureW", TextureW);
    }
    if (hasValue(*element, "TextureH")) {
        readInt(*element, "TextureH", TextureH);
    }
    if (hasValue(*element, "Angle")) {
        std::sscanf(element->Attribute("Angle"), "%f", &Angle);
    }
    // The base Load ran before the angle and picture size were known, so the sprites need placing
    // again when either was given.
    if (hasValue(*element, "Angle") || textureSize) {
        UpdateGeometry();
    }
    for (const auto& [name, field] : {std::pair{"TimeToFlash", &TimeToFlash}, std::pair{"CountFlash", &CountFlash},
                                      std::pair{"FlashEndStateOn", &FlashEndStateOn}}) {
        if (hasValue(*element, name)) {
            readInt(*element, name, *field);
        }
    }
}

void DialogButton::Save(tinyxml2::XMLElement* element) const {
    DialogItem::Save(element);
    if (element == nullptr) {
        return;
    }
    setOrRemovePair(*element, TextureW, TextureH);
    if (Angle > 0.0f) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(Angle));
        element->SetAttribute("Angle", text);
    } else {
        element->DeleteAttribute("Angle");
    }
}

void DialogButton::SetCommand(const char* text) {
    command_ = ownedText(text);
}

void DialogButton::SetCommandUnPress(const char* text) {
    commandUnPress_ = ownedText(text);
}

// ---- clicks, states and commands

const TextColor* DialogButton::GetColor() const {
    if (state_ != kStateNormal && activeColorGiven_) {
        return &ActiveColorARGB;
    }
    return DialogText::GetColor();
}

// Any click stops the flashing, also on a plain button, which has no check state to change. With
// keep set, a checked button stays checked, so a repeated hot key never unchecks it.
void DialogButton::ToggleCheck(bool keep) {
    flashing_ = false;
    flashPhase_ = false;
    if (!checkButton_) {
        return;
    }
    if (keep || state_ != kStateChecked) {
        state_ = kStateChecked;
    } else {
        // Unchecking falls back to the hover state, not to normal; the next MouseLeave takes it
        // from there to normal.
        state_ = kStateActive;
    }
}

// Sets the look only: no command is queued, and neither parent nor hook hears of it.
void DialogButton::SetChecked() {
    if (checkButton_) {
        state_ = kStateChecked;
        RebuildText(true);
    }
}

void DialogButton::SetUnchecked() {
    if (checkButton_ && state_ == kStateChecked) {
        state_ = kStateNormal;
        RebuildText(true);
    }
}

// While the dialog editor runs, only its own buttons (ids from its root up)
// act: the edited dialogs' buttons stay inert.
bool DialogButton::CommandsSuppressedByEditor() const {
    DialogSystem* system = GetDialogSystem();
    if (system == nullptr || !system->IsEditorMode()) {
        return false;
    }
    const DialogInfo* editor = system->GetDialogInfo(kEditorDialog);
    return editor != nullptr && Id < editor->Id;
}

void DialogButton::RunCommand() {
    if (CommandsSuppressedByEditor()) {
        return;
    }
    const std::string* text = command_.get();
    // The state read here is the one after the toggle, so not checked means the click has just
    // released the button. Without a release command, the main command runs for both directions.
    if (checkButton_ && state_ != kStateChecked && commandUnPress_) {
        text = commandUnPress_.get();
    }
    if (text != nullptr) {
        QueueCommand(*text);
    }
}

void DialogButton::QueueCommand(const std::string& text) const {
    if (commandsFromServer_) {
        cmd_QueueServerText(text);
    } else {
        cmd_QueueText(text);
    }
}

void DialogButton::Click(bool keep) {
    // Must precede RunCommand, which picks its text by the new state.
    ToggleCheck(keep);
    RunCommand();
    NotifyParent(static_cast<std::uint32_t>(DialogMessage::ButtonClicked));
    CallHookEvent(DialogHook::ButtonClick, 0);
}

// The checked members of the radio group let go first: each gets LeftUp
// without an input record (a click only when it takes the hover always),
// then is unchecked.
void DialogButton::ReleaseRadioSiblings() {
    DialogItem* parent = GetParent();
    DialogSystem* system = GetDialogSystem();
    if (parent == nullptr || system == nullptr || !parent->HasFlag(DialogItemFlag::HasChildren) ||
        !parent->HasFlag(DialogItemFlag::RadioGroup)) {
        return;
    }
    std::vector<DialogItem*> siblings;
    system->GetChildren(parent->Id, siblings);
    for (DialogItem* sibling : siblings) {
        // This button is skipped, as are group members that are not buttons or not checked.
        DialogButton* button = sibling != this ? sibling->AsButton() : nullptr;
        if (button == nullptr || !button->IsChecked()) {
            continue;
        }
        system->CallWorker(button->Id, DialogMessage::LeftUp, 0, 0);
        // Set outright, because the LeftUp above normally is no click and changes nothing; if it
        // was one, the toggle left the sibling in the hover state.
        button->state_ = kStateNormal;
        button->RebuildText(true);
    }
}

void DialogButton::ClickSteps(bool hotKey) {
    // Only a button about to become checked releases its group. A sibling that clicks during its
    // release is still checked at this point, so the release does not run back and forth between
    // them.
    if (checkButton_ && state_ != kStateChecked) {
        ReleaseRadioSiblings();
    }
    // A hot key passes keep, so it can check a button but not uncheck it; a mouse click toggles.
    Click(hotKey);
    if (DialogSystem* system = GetDialogSystem()) {
        system->PlaySound(kClickSound);
    }
}

// A click is a short press that began on this button and ends over it; a
// LeftUp without an input record (sent by code) is none, unless the button
// takes the hover always.
bool DialogButton::IsClick(std::intptr_t recordParam) const {
    if (HasFlag(DialogItemFlag::HoverAlways)) {
        return true;
    }
    // The record lives on the sender's stack in SendMouse, so the pointer is valid only during
    // this call.
    const auto* record = reinterpret_cast<const DialogInputRecord*>(recordParam);
    DialogSystem* system = GetDialogSystem();
    if (record == nullptr || system == nullptr || record->holdTime >= kClickMaxSeconds) {
        return false;
    }
    // A captured item receives the release wherever the cursor is, so both ends are tested: the
    // front-most item now, and the remembered press position, which is in interface units like the
    // hit test.
    return system->FindItemAtCursor() == this && HitTest(system->leftPressX, system->leftPressY);
}

bool DialogButton::HotKeyMatches(std::intptr_t key) const {
    if (key != Key) {
        return false;
    }
    // With no modifier set, the key matches whatever else is held down.
    if (KeyCtrl == kNoKey) {
        return true;
    }
    const DialogSystem* system = GetDialogSystem();
    if (system == nullptr) {
        return false;
    }
    if (KeyCtrl == kKeyShift || KeyCtrl == kKeyCtrl || KeyCtrl == kKeyAlt) {
        // For example, KeyCtrl 14 accepts code 14 or 15. Other codes must be down themselves.
        return system->IsKeyDown(KeyCtrl) || system->IsKeyDown(KeyCtrl + 1);
    }
    return system->IsKeyDown(KeyCtrl);
}

// ---- hover and the work functions

void DialogButton::OnHover(bool entered) {
    // A checked button keeps its state under the cursor, but the hook and the parent still hear of
    // the hover.
    if (!IsChecked()) {
        state_ = entered ? kStateActive : kStateNormal;
    }
    RebuildText(true);
    CallHookEvent(DialogHook::ButtonHover, entered ? 1 : 0);
    NotifyParent(entered ? DialogMessage::MouseEnter : DialogMessage::MouseLeave);
}

std::int32_t DialogButton::DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                         std::intptr_t param2) {
    DialogButton* button = item != nullptr ? item->AsButton() : nullptr;
    if (button == nullptr) {
        return DialogText::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        button->LoadPictures();
        break;
    case DialogMessage::MouseEnter:
    case DialogMessage::MouseLeave:
        button->OnHover(message == DialogMessage::MouseEnter);
        break;
    case DialogMessage::KeyDown:
        if (button->HotKeyMatches(param1)) {
            button->ClickSteps(true);
            // Consuming the key ends its delivery, so dialogs further back do not react to the
            // same press.
            return kWorkHandled;
        }
        break;
    // Unlike the hot key, a click does not end the handling: the text item still gets the release.
    case DialogMessage::LeftUp:
        if (button->IsClick(param1)) {
            button->ClickSteps(false);
        }
        break;
    default:
        break;
    }
    return DialogText::DefaultWorker(item, message, param1, param2);
}

// ---- flashing

void DialogButton::StartFlashing() {
    flashing_ = true;
    flashPhase_ = false;
    flashTicks_ = 0;
    flashCount_ = 0;
}

// Each period flips the phase, and only the flips to on are counted. With TimeToFlash 3 and
// CountFlash 2 the picture goes on at step 3, off at 6, and step 9 reaches the count and ends the
// flashing.
void DialogButton::StepFlash() {
    if (!flashing_) {
        return;
    }
    // A period below one step would make every step a phase change (and
    // the modulo below a division by zero).
    const std::int32_t period = std::max(TimeToFlash, 1);
    ++flashTicks_;
    if (flashTicks_ % period == 0) {
        flashTicks_ = 0;
        flashPhase_ = !flashPhase_;
        if (flashPhase_) {
            ++flashCount_;
        }
    }
    // Tested on every step, so a CountFlash of 0 or less ends the flashing on the first one. The
    // end phase replaces the one just flipped to.
    if (flashCount_ >= CountFlash) {
        flashing_ = false;
        flashPhase_ = FlashEndStateOn != 0;
        // Called last, with the flashing already off, so a handler that starts it again is not
        // overwritten.
        CallHookEvent(DialogHook::ButtonFlashEnd, 0);
    }
}

// ---- drawing

SpriteShader* DialogButton::PictureOfState(std::int32_t state) {
    switch (state) {
    case kStateNormal:
        return &sprites_[kNormalSprite];
    case kStateActive:
        return &sprites_[kActiveSprite];
    case kStateChecked:
        // A check button without its own check picture shows the active one while checked.
        return &sprites_[Check != 0 ? kCheckSprite : kActiveSprite];
    default:
        return nullptr;
    }
}

std::int32_t DialogButton::DefaultShow(DialogItem* item) {
    DialogButton* button = item != nullptr ? item->AsButton() : nullptr;
    if (button == nullptr) {
        return 1;
    }
    // Pictures inside a button follow the button.
    std::int32_t state = button->state_;
    bool flashOn = button->flashPhase_;
    DialogItem* parent = button->GetParent();
    DialogButton* owner = parent != nullptr ? parent->AsButton() : nullptr;
    // Applies only to a disabled button whose direct parent is a button; it takes over state and
    // flash phase but draws its own pictures.
    if (!button->HasFlag(DialogItemFlag::Enabled) && owner != nullptr) {
        state = owner->state_;
        flashOn = owner->flashPhase_;
    }
    {
        // The block limits the clip's lifetime to the pictures; the text is drawn after it has
        // ended.
        const ItemViewport* viewport = button->GetViewport();
        const DialogRectF clip = viewport != nullptr ? viewport->pixels : DialogRectF{};
        ScissorClip scope(clip.x, clip.y, clip.w, clip.h);
        SpriteShader* picture = button->PictureOfState(state);
        if (picture != nullptr && picture->GetFrameCount() > 0) {
            picture->Draw();
        }
        // Drawn second, so the flash lies over the state picture instead of replacing it.
        SpriteShader& flash = button->sprites_[kFlashSprite];
        if (flashOn && flash.GetFrameCount() > 0) {
            flash.Draw();
        }
    }
    if (button->GetText().empty()) {
        return 1;
    }
    return DialogText::DefaultShow(item);
}

// The drawing pass calls this for the item selected in the editor. The extra outline appears only
// when the pictures have a size of their own.
void DialogButton::Draw() {
    DialogText::Draw();
    if (TextureW != 0 && TextureH != 0) {
        DrawTextureOutline();
    }
}

void DialogButton::DrawTextureOutline() const {
    const DialogServices& services =
        GetDialogSystem() != nullptr ? static_cast<const DialogServices&>(*GetDialogSystem()) : GetDialogServices();
    const float s = services.GetInterfaceScale();
    float x = static_cast<float>(X) * s;
    float y = static_cast<float>(Y) * s;
    // The offset is added per axis, and only while the scale is below that axis's threshold.
    if (s < services.GetOffsetThresholdX()) {
        x += services.GetInterfaceOffsetX();
    }
    if (s < services.GetOffsetThresholdY()) {
        y += services.GetInterfaceOffsetY();
    }
    // Floors to whole pixels but keeps slivers visible: at scale 0.5 a length of 25 gives 12, and
    // a length of 1 gives 1 instead of 0.
    const auto scaled = [s](std::int32_t length) {
        const float product = static_cast<float>(length) * s;
        return product > 0.0f && product < 1.0f ? 1.0f : std::floor(product);
    };
    const float w = scaled(TextureW);
    const float h = scaled(TextureH);
    engine::DrawPrimitives::setDrawColor4F(kTextureOutlineRedGreen, kTextureOutlineRedGreen, 1.0f,
                                           kTextureOutlineAlpha);
    // Item positions count down from the top while the primitives count up, so the flipped y is
    // the upper edge and the lower one is h below it.
    engine::DrawPrimitives::drawRect(engine::Vec2(x, FlipY(y) - h), engine::Vec2(x + w, FlipY(y)));
}
