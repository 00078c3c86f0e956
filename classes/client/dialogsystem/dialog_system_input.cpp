// The dialog system's mouse and keyboard: the four entry points, the mouse
// dispatch with capture and hover, the hit test, key delivery, focus and the
// screenshot key.
//
// Sections: helpers, cursor and buttons, wheel, hit test and mouse dispatch,
// keys, key delivery and focus, screenshot, key table.
#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/command_buffer.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr const char* kInGameDialog = "InGame";
constexpr const char* kClipDialog = "InGameClip";
constexpr const char* kEditorDialog = "DialogEditor";
// The message windows that see Escape before anything else, in this order.
constexpr std::array<const char*, 10> kEscapeFirstDialogs = {
    "Help",      "StartMsg", "QuestionMsgSmall", "QuestionMsgMiddle", "QuestionMsgBig",
    "GlobalMap", "Quests",   "Repair",           "ItemsAmount",       "RobotBuyConfirm",
};
constexpr std::int32_t kLeftButton = 0;
constexpr std::int32_t kRightButton = 1;
constexpr float kMsPerSecond = 1000.0f;
// The editor's command code for "the item under a right release".
constexpr std::intptr_t kEditorPickCommand = 10;
// The statistics overlay's last level; F11 goes from it back to none.
constexpr std::int32_t kMaxStatisticsLevel = 5;
// A key state that reports an event without a press or release.
constexpr std::int32_t kKeyEventState = -1;
// Wheel messages carry 1 in param1.
constexpr std::intptr_t kWheelStep = 1;
constexpr const char* kScreenshotCommand = "screenshot";

std::int32_t send(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return item->Worker ? item->Worker(item, message, param1, param2) : kWorkNotHandled;
}

bool isDeleted(const DialogItem* item) {
    return item->HasFlag(DialogItemFlag::Deleted);
}

bool isEnabled(const DialogItem* item) {
    return item->HasFlag(DialogItemFlag::Enabled);
}

// A difference of two window positions, kept in range.
std::int32_t pixelDelta(std::int32_t to, std::int32_t from) {
    const std::int64_t delta = static_cast<std::int64_t>(to) - from;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(delta, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool inKeyTable(std::int32_t code) {
    return code >= 0 && code < kDialogKeyCount;
}

} // namespace

// --- helpers

bool DialogSystem::ScriptedClipRuns() const {
    return input_.isScriptedClipRunning && input_.isScriptedClipRunning();
}

bool DialogSystem::EditorRuns() const {
    return editorMode();
}

// With the interface hidden while a scripted clip plays, only the clip's own
// dialog takes input.
bool DialogSystem::ClipLockHolds() const {
    return interfaceHidden && ScriptedClipRuns() && GetHudRoot() != nullptr;
}

DialogItem* DialogSystem::GetHudRoot() const {
    const std::int32_t id = gameMenuData_->data.gameRootId;
    return id != 0 ? FindItem(id) : nullptr;
}

DialogItem* DialogSystem::GetHudWorldView() const {
    const DialogItem* root = GetHudRoot();
    if (root == nullptr || root->Id == std::numeric_limits<std::int32_t>::max()) {
        return nullptr;
    }
    return FindItem(root->Id + 1);
}

// --- cursor and buttons

void DialogSystem::OnMouseMove(std::int32_t x, std::int32_t y) {
    const std::int32_t dx = pixelDelta(x, cursorX);
    const std::int32_t dy = pixelDelta(y, cursorY);
    cursorX = x;
    cursorY = y;
    // A window without size has no interface scale: the cursor keeps its
    // interface position.
    if (interfaceScale > 0.0f) {
        logicalX = (static_cast<float>(x) - interfaceOffsetX) / interfaceScale;
        logicalY = (static_cast<float>(y) - interfaceOffsetY) / interfaceScale;
    }
    if (ClipLockHolds() && !IsDialogOpen(kClipDialog)) {
        return;
    }
    if (dx != 0 || dy != 0) {
        DispatchInput(DialogMessage::MouseMove, dx, dy, 0.0f);
    }
}

void DialogSystem::OnMouseButton(std::int32_t button, bool pressed) {
    if (ClipLockHolds() && !IsDialogOpen(kClipDialog)) {
        return;
    }
    if (button == kLeftButton) {
        if (pressed) {
            leftPressX = logicalX;
            leftPressY = logicalY;
        }
        OnButton(pressed, leftPressTimeMs, leftHoldSent, DialogMessage::LeftDown, DialogMessage::LeftUp);
    } else if (button == kRightButton) {
        OnButton(pressed, rightPressTimeMs, rightHoldSent, DialogMessage::RightDown, DialogMessage::RightUp);
    }
}

void DialogSystem::OnButton(bool pressed, std::int64_t& pressTimeMs, bool& holdSent, std::uint32_t downMessage,
                            std::uint32_t upMessage) {
    const std::int64_t now = client_.getTimeMs ? client_.getTimeMs() : 0;
    holdSent = false;
    if (pressed) {
        pressTimeMs = now;
        DispatchInput(downMessage, 0, 0, 0.0f);
        return;
    }
    // A release whose press the dialog system never saw (it came before
    // the client ran) has held for no measurable time.
    const float hold = pressTimeMs != 0 ? static_cast<float>(now - pressTimeMs) / kMsPerSecond : 0.0f;
    pressTimeMs = 0;
    DispatchInput(upMessage, 0, 0, hold);
}

// --- wheel

void DialogSystem::OnMouseWheel(std::int32_t delta) {
    if (ClipLockHolds() || delta == 0) {
        return;
    }
    const std::uint32_t message = delta > 0 ? DialogMessage::WheelUp : DialogMessage::WheelDown;
    DialogItem* captured = captureId_ != 0 ? FindItem(captureId_) : nullptr;
    if (captured != nullptr && isEnabled(captured) && send(captured, message, kWheelStep, 0) == kWorkHandled) {
        return;
    }
    DialogItem* under = FindItemAtCursor();
    if (under != nullptr && send(under, message, kWheelStep, 0) == kWorkHandled) {
        return;
    }
    if (DialogItem* hud = GetHudRoot()) {
        send(hud, message, kWheelStep, 0);
    }
}

// --- hit test and mouse dispatch

DialogItem* DialogSystem::FindItemAtCursor() const {
    for (auto at = items_.rbegin(); at != items_.rend(); ++at) {
        DialogItem* item = at->get();
        if (item->TakesMouseInput() && item->HitTest(logicalX, logicalY)) {
            return item;
        }
    }
    return nullptr;
}

std::int32_t DialogSystem::SendMouse(DialogItem* item, std::uint32_t message, std::int32_t value1, std::int32_t value2,
                                     float hold) {
    DialogInputRecord record{static_cast<float>(cursorX), static_cast<float>(cursorY), static_cast<float>(value1),
                             static_cast<float>(value2), hold};
    holdTime = hold;
    const std::int32_t result = send(item, message, reinterpret_cast<std::intptr_t>(&record), 0);
    holdTime = 0.0f;
    return result;
}

std::int32_t DialogSystem::DispatchInput(std::uint32_t message, std::int32_t value1, std::int32_t value2, float hold) {
    if (captureId_ != 0) {
        DialogItem* captured = FindItem(captureId_);
        if (captured != nullptr && isEnabled(captured)) {
            return SendMouse(captured, message, value1, value2, hold);
        }
    }
    DialogItem* target = FindItemAtCursor();
    if (interfaceHidden && !ScriptedClipRuns() && !IsDialogOpen(kInGameDialog) && GetHudRoot() != nullptr) {
        target = GetHudWorldView();
    }
    if (EditorRuns()) {
        if (message == DialogMessage::RightUp) {
            return DispatchEditorRightUp();
        }
        const DialogInfo* editor = GetDialogInfo(kEditorDialog);
        if (target != nullptr && editor != nullptr && target->Id < editor->Id) {
            if (DialogItem* edited = FindEditorTarget(true)) {
                target = edited;
            }
        }
    }
    // While a button is down the hover stays where the press was, unless
    // the item under the cursor asks for it: a drag does not hover what it
    // crosses.
    const bool buttonDown = leftPressTimeMs != 0 || rightPressTimeMs != 0;
    if (buttonDown && target == nullptr) {
        return 0;
    }
    if (!buttonDown || target->HasFlag(DialogItemFlag::HoverAlways)) {
        UpdateHover(target);
    }
    if (target == nullptr || !isEnabled(target)) {
        return 0;
    }
    if (input_.isWorldViewHoldingMouse && input_.isWorldViewHoldingMouse() && input_.onWorldViewInput) {
        const DialogInputRecord record{static_cast<float>(cursorX), static_cast<float>(cursorY),
                                       static_cast<float>(value1), static_cast<float>(value2), hold};
        holdTime = hold;
        input_.onWorldViewInput(message, record);
        holdTime = 0.0f;
        return kWorkHandled;
    }
    return SendMouse(target, message, value1, value2, hold);
}

void DialogSystem::UpdateHover(DialogItem* target) {
    if (hoveredId_ != 0 && (target == nullptr || target->Id != hoveredId_)) {
        const std::int32_t left = hoveredId_;
        hoveredId_ = 0;
        if (DialogItem* previous = FindItem(left)) {
            send(previous, DialogMessage::MouseLeave, 0, 0);
        }
    }
    if (target != nullptr && target->Id != hoveredId_ && !isDeleted(target)) {
        hoveredId_ = target->Id;
        send(target, DialogMessage::MouseEnter, 0, 0);
    }
}

// The front-most item of the edited dialogs under the cursor: not the
// editor's own items, and only items the editor's filter lets through.
DialogItem* DialogSystem::FindEditorTarget(bool enabledVisibleOnly) {
    const DialogInfo* editor = GetDialogInfo(kEditorDialog);
    if (editor == nullptr) {
        return nullptr;
    }
    for (auto at = items_.rbegin(); at != items_.rend(); ++at) {
        DialogItem* item = at->get();
        const bool candidate = !isDeleted(item) && item->Id < editor->Id && FindItem(item->Id) == item &&
                               (!enabledVisibleOnly || item->TakesMouseInput());
        const bool parentFound = item->ParentId == 0 || FindItem(item->ParentId) != nullptr;
        if (candidate && parentFound && item->HitTest(logicalX, logicalY)) {
            return item;
        }
    }
    return nullptr;
}

// A right release in the editor picks the item under the cursor for the
// editor instead of reaching any item.
std::int32_t DialogSystem::DispatchEditorRightUp() {
    const DialogInfo* editor = GetDialogInfo(kEditorDialog);
    if (editor != nullptr) {
        CallWorker(editor->Id, DialogMessage::Command, kEditorPickCommand,
                   reinterpret_cast<std::intptr_t>(FindEditorTarget(false)));
    }
    return 0;
}

// --- keys

std::int32_t DialogSystem::OnKey(std::int32_t keyCode, std::int32_t state) {
    if (!inKeyTable(keyCode)) {
        return 0;
    }
    if (state != kKeyEventState) {
        SetKeyDown(keyCode, state != 0);
    }
    const bool released = state == 0;
    const bool screenshotKey = input_.getScreenshotKey && keyCode == input_.getScreenshotKey();
    if (ClipLockHolds()) {
        if (released && screenshotKey) {
            TakeScreenshot();
        } else if (released && keyCode == DialogKey::Escape && !IsDialogOpen(kClipDialog)) {
            OpenDialog(kClipDialog, 0, 0);
        }
        return 0;
    }
    if (keyCode == DialogKey::Escape) {
        const std::uint32_t message = released ? DialogMessage::KeyUp : DialogMessage::KeyDown;
        return OfferEscapeToMessageWindows(message) || DispatchKey(message, keyCode, 0) ? 1 : 0;
    }
    if (keyCode == DialogKey::F12 || keyCode == DialogKey::F11 || screenshotKey) {
        if (!released) {
            return 0;
        }
        if (keyCode == DialogKey::F12) {
            interfaceHidden = !interfaceHidden;
        } else if (keyCode == DialogKey::F11) {
            const std::int32_t level = input_.getStatisticsLevel ? input_.getStatisticsLevel() : 0;
            if (input_.setStatisticsLevel) {
                input_.setStatisticsLevel(level >= kMaxStatisticsLevel || level < 0 ? 0 : level + 1);
            }
        } else {
            TakeScreenshot();
        }
        return 1;
    }
    const std::uint32_t message = state == kKeyEventState ? DialogMessage::KeyEvent
                                  : released              ? DialogMessage::KeyUp
                                                          : DialogMessage::KeyDown;
    return DispatchKey(message, keyCode, 0) ? 1 : 0;
}

bool DialogSystem::OfferEscapeToMessageWindows(std::uint32_t message) {
    for (const char* name : kEscapeFirstDialogs) {
        const DialogInfo* info = GetDialogInfo(name);
        DialogItem* root = info != nullptr ? info->rootItem : nullptr;
        if (root != nullptr && !isDeleted(root) && send(root, message, DialogKey::Escape, 0) == kWorkHandled) {
            return true;
        }
    }
    return false;
}

// --- key delivery and focus

bool DialogSystem::DispatchKey(std::uint32_t message, std::int32_t key, std::intptr_t param2) {
    if (focusId_ != 0) {
        DialogItem* focus = FindItem(focusId_);
        if (focus != nullptr && !isDeleted(focus) && send(focus, message, key, param2) == kWorkHandled) {
            return true;
        }
    }
    // Workers may open and close dialogs meanwhile: the roots are taken
    // first (a closed root stays allocated until the update pass).
    std::vector<DialogItem*> roots;
    for (auto at = openDialogs_.rbegin(); at != openDialogs_.rend(); ++at) {
        if ((*at)->rootItem != nullptr) {
            roots.push_back((*at)->rootItem);
        }
    }
    for (DialogItem* root : roots) {
        if (!isDeleted(root) && send(root, message, key, param2) == kWorkHandled) {
            return true;
        }
    }
    return false;
}

std::int32_t DialogSystem::SetFocus(std::int32_t id) {
    if (id == focusId_) {
        return 0;
    }
    const std::int32_t previous = focusId_;
    focusId_ = id;
    if (id != 0) {
        if (DialogItem* gaining = FindItem(id)) {
            send(gaining, DialogMessage::FocusGained, previous, 0);
        } else {
            focusId_ = 0;
        }
    }
    if (previous != 0) {
        if (DialogItem* losing = FindItem(previous)) {
            send(losing, DialogMessage::FocusLost, previous, focusId_);
        }
    }
    return previous;
}

// --- screenshot

void DialogSystem::TakeScreenshot() {
    if (IsKeyDown(DialogKey::LeftCtrl) || IsKeyDown(DialogKey::RightCtrl)) {
        // Separated on both sides, so that it never runs into the text
        // queued before or after it.
        cmd_QueueText(std::string(";") + kScreenshotCommand + ";");
        return;
    }
    screenshotRequest = kPlainScreenshotRequest;
    if ((IsKeyDown(DialogKey::LeftShift) || IsKeyDown(DialogKey::RightShift)) && input_.setDebugScreenshot) {
        input_.setDebugScreenshot();
    }
    if (ScreenshotRequestKind() == kOwnRenderScreenshotRequest) {
        screenshotRequest = kOwnRenderScreenshotRequest;
    }
}

// A screenshot that needs other render settings than the frame's has its
// own rendering.
std::int32_t DialogSystem::ScreenshotRequestKind() const {
    const DialogScreenshotSettings settings =
        input_.getScreenshotSettings ? input_.getScreenshotSettings() : DialogScreenshotSettings{};
    const std::int32_t antialiasing = settings.msaa16  ? 16
                                      : settings.msaa8 ? 8
                                      : settings.msaa4 ? 4
                                      : settings.msaa2 ? 2
                                                       : 0;
    const bool own =
        antialiasing != settings.antialiasingLevel || settings.scaled || settings.layers || settings.lightOff;
    return own ? kOwnRenderScreenshotRequest : kPlainScreenshotRequest;
}

// --- key table

bool IsKeyDownInTable(const DialogKeyTable& table, std::int32_t code) {
    if (!inKeyTable(code)) {
        return false;
    }
    const bool pairedModifier =
        code == DialogKey::LeftShift || code == DialogKey::LeftCtrl || code == DialogKey::LeftAlt;
    return table[static_cast<std::size_t>(code)] != 0 ||
           (pairedModifier && table[static_cast<std::size_t>(code) + 1] != 0);
}

bool DialogSystem::IsKeyDown(std::int32_t keyCode) const {
    return inKeyTable(keyCode) && keyTable_[static_cast<std::size_t>(keyCode)] != 0;
}

void DialogSystem::SetKeyDown(std::int32_t keyCode, bool down) {
    if (inKeyTable(keyCode)) {
        keyTable_[static_cast<std::size_t>(keyCode)] = down ? 1 : 0;
    }
}

bool DialogSystem::IsModifierDown() const {
    for (std::int32_t code = DialogKey::LeftShift; code <= DialogKey::RightAlt; ++code) {
        if (IsKeyDown(code)) {
            return true;
        }
    }
    return false;
}
