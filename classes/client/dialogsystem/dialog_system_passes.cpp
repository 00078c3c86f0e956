// The dialog system's update pass (long presses, the items' ticks, freeing
// deleted items, idle labels) and drawing pass (the items, or the in-game
// subset with the interface hidden, or only the world view for a screenshot,
// then the cursor).
//
// Sections: update pass, drawing pass, cursor.
#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/sprite_shader.h"
#include "classes/platforms/platform.h"

#include <cmath>

namespace {

constexpr const char* kInGameDialog = "InGame";
constexpr const char* kClipDialog = "InGameClip";
// A button held longer than this gets its hold message, once per press.
constexpr std::int64_t kLongPressMs = 350;
constexpr float kHalf = 0.5f;

bool isDeleted(const DialogItem* item) {
    return item->HasFlag(DialogItemFlag::Deleted);
}

bool isShown(const DialogItem* item) {
    return item->HasFlag(DialogItemFlag::Visible) && !isDeleted(item);
}

// A cursor side in pixels: a sliver is raised to one pixel, then floored.
float cursorSide(float side) {
    if (side > 0.0f && side < 1.0f) {
        side = 1.0f;
    }
    return std::floor(side);
}

} // namespace

// --- update pass

bool DialogSystem::Update() {
    SendLongPresses();
    // Items made during the pass wait for the next one; items deleted
    // during it stay allocated until RemoveDeletedItems below, so the
    // snapshot's pointers hold.
    std::vector<DialogItem*> snapshot;
    snapshot.reserve(items_.size());
    for (const std::unique_ptr<DialogItem>& item : items_) {
        if (!isDeleted(item.get())) {
            snapshot.push_back(item.get());
        }
    }
    for (DialogItem* item : snapshot) {
        if (item->WorkerLoop != nullptr) {
            item->WorkerLoop(item);
        } else if (item->Worker != nullptr && item->Worker(item, DialogMessage::Update, 0, 0) == kWorkStopUpdate) {
            return false;
        }
    }
    RemoveDeletedItems();
    const std::int64_t worldTimeMs = input_.getWorldTimeMs ? input_.getWorldTimeMs() : 0;
    if (input_.releaseIdleLabels) {
        input_.releaseIdleLabels(worldTimeMs);
    } else {
        labelPool_->ReleaseIdle(static_cast<std::uint32_t>(worldTimeMs));
    }
    return true;
}

void DialogSystem::SendLongPresses() {
    const std::int64_t now = client_.getTimeMs ? client_.getTimeMs() : 0;
    if (leftPressTimeMs != 0 && !leftHoldSent && now - leftPressTimeMs > kLongPressMs) {
        leftHoldSent = true;
        DispatchInput(DialogMessage::LeftHold, 0, 0, 0.0f);
    }
    if (rightPressTimeMs != 0 && !rightHoldSent && now - rightPressTimeMs > kLongPressMs) {
        rightHoldSent = true;
        DispatchInput(DialogMessage::RightHold, 0, 0, 0.0f);
    }
}

// --- drawing pass

void DialogSystem::DrawItem(DialogItem* item) {
    if (item != nullptr && item->WorkerShow != nullptr) {
        item->WorkerShow(item);
    }
}

void DialogSystem::Draw() {
    if (screenshotRequest != kNoScreenshotRequest) {
        const bool keepInterface = input_.getScreenshotSettings && input_.getScreenshotSettings().keepInterface;
        if (!keepInterface) {
            DrawItem(GetHudWorldView());
            return;
        }
    }
    if (interfaceHidden && GetHudRoot() != nullptr) {
        DrawHidden();
        return;
    }
    DrawAll(EditorRuns());
    DrawCursor();
}

// The world view, the chat and the caption, and the in-game dialogs; the
// cursor only over those dialogs or while no scripted clip holds a
// still picture.
void DialogSystem::DrawHidden() {
    const DlgWrk::MenuDataGameMain::Data& hud = gameMenuData_->data;
    DrawItem(GetHudWorldView());
    const bool clipRuns = ScriptedClipRuns();
    bool cursorShown = !(clipRuns && input_.isUpdateSkipped && input_.isUpdateSkipped());
    if (!clipRuns) {
        DrawItem(hud.chatDisplayId != 0 ? FindItem(hud.chatDisplayId) : nullptr);
        if (!hud.smallChat) {
            DrawItem(hud.chatInputId != 0 ? FindItem(hud.chatInputId) : nullptr);
        }
    }
    DialogItem* caption = hud.cameraCaptionId != 0 ? FindItem(hud.cameraCaptionId) : nullptr;
    if (caption != nullptr && caption->HasFlag(DialogItemFlag::Visible)) {
        DrawItem(caption);
    }
    for (const char* name : {kInGameDialog, kClipDialog}) {
        if (IsDialogOpen(name)) {
            cursorShown = true;
            DrawOpenDialog(name);
        }
    }
    if (cursorShown) {
        DrawCursor();
    }
}

void DialogSystem::DrawOpenDialog(const char* name) {
    const DialogInfo* info = GetDialogInfo(name);
    if (info == nullptr || info->rootItem == nullptr) {
        return;
    }
    std::vector<DialogItem*> descendants;
    GetDescendants(info->rootItem->Id, descendants);
    for (DialogItem* item : descendants) {
        if (isShown(item)) {
            DrawItem(item);
        }
    }
}

// Drawing functions may add items: only the entries there at the start are
// drawn. In the editor, the items its filter hides are skipped and the
// selected one is highlighted.
void DialogSystem::DrawAll(bool editor) {
    const std::size_t count = items_.size();
    for (std::size_t i = 0; i < count && i < items_.size(); ++i) {
        DialogItem* item = items_[i].get();
        if (!isShown(item) || (editor && FindItem(item->Id) == nullptr)) {
            continue;
        }
        DrawItem(item);
        if (editor && item->HasFlag(DialogItemFlag::EditorSelected)) {
            item->Draw();
        }
    }
}

// --- cursor

void DialogSystem::DrawCursor() {
    if (!drawCursor) {
        return;
    }
    std::int32_t index = defaultCursorIndex;
    const std::uint32_t platform = Tarnhold::Platform::getInstance()->getFlags();
    DialogItem* hovered = hoveredId_ != 0 ? FindItem(hoveredId_) : nullptr;
    if ((platform & Tarnhold::kDesktopPlatforms) != 0 && hovered != nullptr && hovered->FindExData() != nullptr &&
        hovered->FindExData()->MouseShader != 0) {
        index = hovered->FindExData()->MouseShader;
    }
    if (index != loadedCursorIndex_) {
        // An index outside the shader list leaves no picture behind.
        cursorPicture_->Clear();
        cursorPicture_->LoadByIndex(index);
        loadedCursorIndex_ = index;
    }
    if (cursorPicture_->GetFrameCount() == 0) {
        return;
    }
    const engine::Size frame = cursorPicture_->GetFrameSize();
    const float w = cursorSide(frame.width * interfaceScale);
    const float h = cursorSide(frame.height * interfaceScale);
    cursorPicture_->SetRect(static_cast<float>(cursorX) - w * kHalf, static_cast<float>(cursorY) - h * kHalf, w, h,
                            false);
    cursorPicture_->Draw();
}
