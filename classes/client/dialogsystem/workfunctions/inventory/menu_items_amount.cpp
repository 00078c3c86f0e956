// Sections: the record; Create and Refresh; the slider, the buttons and
// OK; keys; the work function.
#include "classes/client/dialogsystem/workfunctions/inventory/menu_items_amount.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/common/runtime_assert.h"
#include "classes/entities/item.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>

namespace {

using DlgWrk::MenuItemsAmountData;

// The children by their id's offset from the root's.
constexpr std::int32_t kOk = 4;
// Offsets rather than fixed ids: Child adds them to the root's id, so for a root with id 100 the
// cancel button is 105 and the amount field 112. ChildNotify subtracts the root's id to get them
// back, so a value here must agree with the child's place in the dialog's layout.
constexpr std::int32_t kCancel = 5;
constexpr std::int32_t kImage = 6;
constexpr std::int32_t kSlider = 9;
constexpr std::int32_t kDecrease = 10;
constexpr std::int32_t kIncrease = 11;
constexpr std::int32_t kAmountField = 12;
// Engine key codes of the arrows, and the step with Shift.
constexpr std::intptr_t kKeyLeft = 26;
constexpr std::intptr_t kKeyRight = 27;
constexpr std::int32_t kShiftSteps = 5;

// The next slider position comes from the amount, not from the player.
bool programmaticChange = false;

// Keyed by the root's address, so the entry has to go at Destroy; otherwise a later root at the
// same address would find the old record. The unique_ptr keeps a record where it is when the map
// grows, so references to it stay good until it is erased or replaced.
std::unordered_map<const DialogItem*, std::unique_ptr<MenuItemsAmountData>>& Records() {
    static std::unordered_map<const DialogItem*, std::unique_ptr<MenuItemsAmountData>> records;
    return records;
}

// Null before Create has stored a record and again after Destroy has erased it; the work function
// then leaves the message to the default worker.
MenuItemsAmountData* RecordOf(const DialogItem* root) {
    const auto at = Records().find(root);
    return at != Records().end() ? at->second.get() : nullptr;
}

DialogItem* Child(DialogItem* root, std::int32_t offset) {
    return root->GetDialogSystem()->FindItem(root->Id + offset);
}

// The field's text as a decimal number clamped to 0..maximum; 0 for a text
// that is no number.
std::int32_t TypedAmount(DialogItem* root, const MenuItemsAmountData& data) {
    DialogItem* field = Child(root, kAmountField);
    DialogTextField* asField = field != nullptr ? field->AsTextField() : nullptr;
    if (asField == nullptr) {
        return 0;
    }
    // With a maximum of 100, "250" gives 100, "-3" gives 0 and "12abc" gives 12, because strtoll
    // stops at the first character that is no digit. errno is cleared first since strtoll sets it
    // only on overflow, and an old ERANGE would be mistaken for one.
    const std::string text = asField->GetText();
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE) {
        // A number too large even for long long still means "as many as possible", so it gives the
        // maximum; one too far below zero gives 0.
        return errno == ERANGE && value > 0 ? data.maximum : 0;
    }
    // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
    // its bounds are reversed.
    return static_cast<std::int32_t>(std::clamp<long long>(value, 0, std::max(data.maximum, 0)));
}

// Writes the amount into the field, and moves the slider only while programmaticChange is set.
// When the player drags the slider the flag is clear, so the handle is not pushed back to the
// rounded position under the mouse.
void Refresh(DialogItem* root, const MenuItemsAmountData& data) {
    if (DialogItem* field = Child(root, kAmountField); field != nullptr && field->AsTextField() != nullptr) {
        field->AsTextField()->SetTextFormat("%d", data.amount);
    }
    if (!programmaticChange) {
        return;
    }
    auto* slider = dynamic_cast<DialogSlider*>(Child(root, kSlider));
    if (slider != nullptr) {
        // Amounts 1..maximum are spread over positions 0..1: with a maximum of 11, amount 6 gives
        // 5 / 10 = 0.5. A maximum of 1 or less would divide by zero or a negative number, so it
        // puts the slider at 0. ChildNotify holds the inverse and must change along with this.
        const float position =
            data.maximum > 1 ? static_cast<float>(data.amount - 1) / static_cast<float>(data.maximum - 1) : 0.0f;
        slider->SetPosition(position);
    }
}

// The caller's record comes with the opening (DialogSystem::OpenDialogWith);
// an opening without one (the console's) picks from the item's own amount.
void Create(DialogItem* root) {
    std::unique_ptr<MenuItemsAmountData> data(new (std::nothrow) MenuItemsAmountData());
    if (data == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "Menu_ItemsAmount");
    }
    // Set before the Refresh at the end, so that the opening also places the slider and the notice
    // of that move is not read as the player's.
    programmaticChange = true;
    DialogSystem* opener = root->GetDialogSystem();
    if (const auto* caller = opener != nullptr ? opener->OpeningRecord<const MenuItemsAmountData>() : nullptr) {
        data->item = caller->item;
        data->source = caller->source;
        data->target = caller->target;
        data->drop = caller->drop;
        // A negative maximum becomes 0, and 0 asks for the whole stack: it is then read from the
        // item below, and the amount starts at that maximum.
        data->maximum = std::max(caller->maximum, 0);
        data->result = caller->result;
    }
    if (const Item* item = AsItem(FindEntity(data->item))) {
        if (data->maximum == 0) {
            // The stack's amount is the server's number.
            data->maximum = WholeItemsAmount(item->GetParam(param_id::kAmount));
            data->amount = data->maximum;
        }
        ShowItemIcon(Child(root, kImage), data->item);
    }
    DialogSystem& system = *root->GetDialogSystem();
    const std::int32_t chatInput = system.GetGameMenuData().data.chatInputId;
    DialogItem* focused = system.FindItem(system.GetFocusId());
    // If the chat input has the focus, it goes back to the item that had it before. The remembered
    // id is cleared after use so that it is not restored a second time.
    if (chatInput != 0 && focused != nullptr && focused->Id == chatInput && focused->HasExData() &&
        focused->GetExData().previousFocusId != 0) {
        system.SetFocus(focused->GetExData().previousFocusId);
        focused->GetExData().previousFocusId = 0;
    }
    // The reference is taken before the move because data is null afterwards; the record itself
    // stays at the same address.
    MenuItemsAmountData& kept = *data;
    Records()[root] = std::move(data);
    Refresh(root, kept);
}

// ----- the slider, the buttons and OK

ItemSlot SlotOf(const DlgWrk::MovePlace& place) {
    ItemSlot slot;
    slot.holderId = place.owner;
    slot.kind = static_cast<std::uint8_t>(place.kind);
    slot.index = static_cast<std::uint16_t>(place.index);
    return slot;
}

// Reads the field again instead of relying on data.amount, so a number typed without Enter counts
// too. Nothing happens when the item is gone or the amount is 0. A result function takes the place
// of the sending, and the record is not touched after it returns.
void Confirm(DialogItem* root, MenuItemsAmountData& data) {
    const std::int32_t typed = TypedAmount(root, data);
    if (FindEntity(data.item) == nullptr || typed <= 0) {
        return;
    }
    data.amount = typed;
    if (data.result) {
        data.result(&data);
        return;
    }
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    if (data.drop) {
        client->SendDropItem(data.item, static_cast<std::uint32_t>(data.amount));
    } else {
        client->SendReplaceItem(SlotOf(data.source), SlotOf(data.target), data.item,
                                static_cast<std::uint32_t>(data.amount));
    }
}

// Only the sign of delta matters; one call changes the amount by one. Going down stops at 1 and
// going up at the maximum. The slider follows even when the amount stayed the same.
void Step(DialogItem* root, MenuItemsAmountData& data, std::int32_t delta) {
    if (delta < 0 && data.amount >= 2) {
        --data.amount;
    } else if (delta > 0 && data.amount < data.maximum) {
        ++data.amount;
    }
    programmaticChange = true;
    Refresh(root, data);
}

// Does not clamp: the callers pass 1, the maximum or a value TypedAmount has already limited.
void SetAmount(DialogItem* root, MenuItemsAmountData& data, std::int32_t amount) {
    data.amount = amount;
    programmaticChange = true;
    Refresh(root, data);
}

std::int32_t ChildNotify(DialogItem* root, MenuItemsAmountData& data, std::intptr_t code, std::intptr_t fromId) {
    const std::int32_t offset = static_cast<std::int32_t>(fromId) - root->Id;
    switch (code) {
    case DialogMessage::PositionChanged:
        if (offset == kSlider) {
            const auto* slider = dynamic_cast<const DialogSlider*>(Child(root, kSlider));
            if (!programmaticChange && slider != nullptr) {
                // The inverse of Refresh: with a maximum of 11, a share of 0.5 gives 10 * 0.5 + 1
                // = 6. The min matters for a maximum of 0, where share 0 would otherwise give 1.
                const double share = std::clamp(static_cast<double>(slider->GetPosition()), 0.0, 1.0);
                data.amount =
                    std::min(WholeItemsAmount(static_cast<double>(data.maximum - 1) * share + 1.0), data.maximum);
                Refresh(root, data);
            }
            // Cleared on each slider notice, so the flag holds back one notice and the next one
            // counts as the player's.
            programmaticChange = false;
            return kWorkHandled;
        }
        break;
    case DialogMessage::ButtonClicked:
        if (offset == kDecrease || offset == kIncrease) {
            Step(root, data, offset == kDecrease ? -1 : 1);
            return kWorkHandled;
        }
        if (offset == kOk) {
            Confirm(root, data);
            return kWorkNotHandled;
        }
        if (offset == kCancel) {
            if (Client* client = GetClient()) {
                client->GetInterface().RefreshInventoryMenus();
            }
            return kWorkNotHandled;
        }
        break;
    case DialogMessage::TextFieldEnter:
        if (offset == kAmountField) {
            SetAmount(root, data, TypedAmount(root, data));
            root->TakeFocus();
            return kWorkHandled;
        }
        break;
    case DialogMessage::TextFieldEscape:
        if (offset == kAmountField) {
            // Escape drops the typed text by writing the amount last kept back into the field.
            Refresh(root, data);
            return kWorkHandled;
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(root, DialogMessage::ChildNotify, code, fromId);
}

std::int32_t KeyDown(DialogItem* root, MenuItemsAmountData& data, std::intptr_t key) {
    DialogSystem& system = *root->GetDialogSystem();
    if (key != kKeyLeft && key != kKeyRight) {
        return DialogItem::DefaultWorker(root, DialogMessage::KeyDown, key, 0);
    }
    const bool ctrl = system.IsKeyDown(DialogKey::LeftCtrl);
    const bool shift = system.IsKeyDown(DialogKey::LeftShift);
    // Ctrl jumps to an end of the range and wins over Shift. Shift repeats the single step, so
    // each one meets the limits: from 3, Shift with Left goes to 2, then 1, and stays there.
    if (ctrl) {
        SetAmount(root, data, key == kKeyLeft ? 1 : data.maximum);
        return kWorkHandled;
    }
    for (std::int32_t step = 0; step < (shift ? kShiftSteps : 1); ++step) {
        Step(root, data, key == kKeyLeft ? -1 : 1);
    }
    return kWorkHandled;
}

} // namespace

std::int32_t WholeItemsAmount(double value) {
    // Written as a negation so that not-a-number, which fails every comparison, gives 0 too.
    if (!(value > 0.0)) {
        return 0;
    }
    // The upper limit is tested before the cast, because casting a double outside the int range is
    // undefined. 3.9 becomes 3.
    return value >= 2147483647.0 ? INT32_MAX : static_cast<std::int32_t>(value);
}

std::int32_t Menu_ItemsAmount(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (item == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // Handled ahead of the lookup, since the record that the other messages need is made here.
    if (message == DialogMessage::Create) {
        Create(item);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    MenuItemsAmountData* data = RecordOf(item);
    if (data == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Refresh:
        Refresh(item, *data);
        return kWorkHandled;
    case DialogMessage::Destroy:
        // data points to freed memory from here on, so the default worker gets only the item and
        // the message.
        Records().erase(item);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    case DialogMessage::KeyDown:
        return KeyDown(item, *data, param1);
    case DialogMessage::ChildNotify:
        return ChildNotify(item, *data, param1, param2);
    default:
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
}
