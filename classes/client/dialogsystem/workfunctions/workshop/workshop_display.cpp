/*
 * Fills the texts, images and component slots that workshop windows share. Amounts and
 * requirements are written by clearing a text, appending the number and rebuilding its layout. A
 * component passes through MakeShownItem, which builds a temporary item owned by the slot, then
 * ShowPrototypeIcon, and last a frame look chosen by what the robot carries. ShowRequirement and
 * ShowComponent also return whether the need is met, so a caller can combine the results.
 */
#include "classes/client/dialogsystem/workfunctions/workshop/workshop_display.h"

#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/common/game_math.h"
#include "classes/entities/active.h"
#include "classes/entities/item.h"
#include "classes/entities/prototypes_manager.h"

#include <climits>
#include <cmath>

namespace workshop {

namespace {

constexpr std::int32_t kStatFullHealth = 34;

// With either image missing, the current look stays as it is.
void CopyLook(DialogImage* image, const DialogImage* look) {
    if (image != nullptr && look != nullptr) {
        image->CopyShader(*look);
    }
}

void ShowAmount(DialogText* text, std::int32_t amount) {
    if (text == nullptr) {
        return;
    }
    text->ClearText();
    text->AppendTextFormat("%i", amount);
    text->RebuildText(false);
    DlgWrk::SetShown(text, true);
}

} // namespace

void EmptyText(DialogText* text) {
    if (text != nullptr) {
        text->ClearText();
        text->RebuildText(false);
    }
}

bool ShowRequirement(DialogText* text, float needed, float have) {
    // Having exactly the needed value counts as met. The comparison uses the untruncated numbers:
    // needing 10.6 with 10.2 at hand shows 10 in red.
    const bool met = !(needed > have);
    if (text != nullptr) {
        text->ClearText();
        text->AppendTextFormat("%d", SaturatingInt(needed));
        text->SetColor(met ? kRequirementMet : kRequirementNotMet);
        text->RebuildText(false);
    }
    return met;
}

EntityPrototype* ItemPrototypeOf(std::int32_t id) {
    EntityPrototype* prototype = GetPrototypeByIndex(id != 0 ? id : EntityPrototype::kDefaultPrototypeIndex);
    const bool item = prototype != nullptr &&
                      class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kItem));
    return item ? prototype : nullptr;
}

std::unique_ptr<Entity> MakeShownItem(EntityPrototype& prototype, std::int32_t amount) {
    std::unique_ptr<Entity> item(prototype.CreateEntity());
    if (item == nullptr) {
        return nullptr;
    }
    prototype.InitEntity(*item, 0);
    // Health is set after InitEntity, because the full value is read from the item's own stat.
    item->SetParam(param_id::kHitPoints, item->GetStat(kStatFullHealth, 0.0f, true), 0);
    if (amount > 1) {
        item->SetParam(param_id::kAmount, static_cast<float>(amount), 0);
    }
    return item;
}

void ShowPrototypeIcon(DialogImage* image, const EntityPrototype& prototype) {
    if (image == nullptr) {
        return;
    }
    const auto* active = dynamic_cast<const ActivePrototype*>(&prototype);
    ShowShaderIcon(image, active != nullptr ? active->icon : 0);
    DlgWrk::SetShown(image, true);
    // The overlay goes onto the sprite that ShowShaderIcon has just set, and is skipped when that
    // sprite has no frames.
    if (image->GetSprite().GetFrameCount() != 0) {
        image->GetSprite().ApplyDesignOverlay(&prototype);
    }
}

void ClearComponentSlot(DlgWrk::WorkshopComponentSlot& slot, const DialogImage* empty) {
    DlgWrk::SetShown(slot.Slot, false);
    slot.item.reset();
    CopyLook(slot.State, empty);
    DlgWrk::SetShown(slot.Amount, false);
}

// Replaces, and so destroys, the item the slot held before. Without a robot the component counts
// as not carried and gets the red look.
bool ShowComponent(DlgWrk::WorkshopComponentSlot& slot, EntityPrototype& prototype, std::int32_t amount,
                   const Active* robot, const DialogImage* green, const DialogImage* red) {
    slot.item = MakeShownItem(prototype, amount);
    // For an amount of 1 the text is left untouched, so a slot being reused should go through
    // ClearComponentSlot first to hide an earlier number.
    if (amount > 1) {
        ShowAmount(slot.Amount, amount);
    }
    ShowPrototypeIcon(slot.Slot, prototype);
    const bool carried = robot != nullptr && robot->HasItemAmount(prototype.GetId(), amount);
    CopyLook(slot.State, carried ? green : red);
    return carried;
}

} // namespace workshop
