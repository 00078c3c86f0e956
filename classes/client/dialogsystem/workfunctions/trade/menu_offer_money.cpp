// Sections: the amount; the work function shared by both windows.
#include "classes/client/dialogsystem/workfunctions/trade/menu_offer_money.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The children by their id's offset from the root's.
constexpr std::int32_t kAmountField = 4;
constexpr std::int32_t kOk = 10;
constexpr std::int32_t kCancel = 11;
// Room for a sign and the ten digits of the lowest 32-bit number, -2147483648.
constexpr std::size_t kLongestAmountText = 11;
// The root's user word: whether the field has had the focus.
constexpr std::int32_t kFocusGiven = 1;

// A missing field or an unusable amount leaves the window open with nothing sent, so the player
// can correct the text. With a usable amount the window closes by its dialog name, even when there
// is no client to send through.
std::int32_t Confirm(DialogItem* root, const char* dialog, bool regls) {
    DialogSystem& system = *root->GetDialogSystem();
    DialogItem* field = system.FindItem(root->Id + kAmountField);
    DialogTextField* asField = field != nullptr ? field->AsTextField() : nullptr;
    const std::optional<std::uint32_t> amount = asField != nullptr ? OfferedAmount(asField->GetText()) : std::nullopt;
    if (!amount) {
        return kWorkHandled;
    }
    if (Client* client = GetClient()) {
        client->SendMoneyTrade(*amount, regls);
    }
    system.CloseDialog(dialog);
    return kWorkHandled;
}

std::int32_t ChildNotify(DialogItem* root, const char* dialog, bool regls, std::intptr_t code, std::intptr_t childId) {
    DialogSystem& system = *root->GetDialogSystem();
    const std::int32_t offset = static_cast<std::int32_t>(childId) - root->Id;
    switch (code) {
    case DialogMessage::TextFieldEnter:
        // Enter is sent to the root as a click on OK, so it comes back into this function as
        // ButtonClicked and ends in Confirm, the same path the button takes.
        return system.CallWorker(root->Id, DialogMessage::ChildNotify, DialogMessage::ButtonClicked, root->Id + kOk);
    case DialogMessage::TextFieldEscape:
        // Escape goes to the Cancel button itself as a released mouse button, so that button's own
        // work function decides what follows.
        system.CallWorker(root->Id + kCancel, DialogMessage::LeftUp, 0, 0);
        return kWorkHandled;
    case DialogMessage::TextFieldTab:
        if (offset == kAmountField) {
            // Tab in the amount field puts the focus back on that same field instead of reaching
            // the default worker.
            system.SetFocus(root->Id + kAmountField);
            return kWorkHandled;
        }
        break;
    case DialogMessage::ButtonClicked:
        if (offset == kOk) {
            return Confirm(root, dialog, regls);
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(root, DialogMessage::ChildNotify, code, childId);
}

std::int32_t OfferWindow(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2,
                         const char* dialog, bool regls) {
    if (item == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        item->UserData = 0;
        break;
    case DialogMessage::Update:
        // The focus is given at the first Update after Create and then not again, so later updates
        // do not pull it back from wherever the player has moved it.
        if (item->UserData != kFocusGiven) {
            item->UserData = kFocusGiven;
            item->GetDialogSystem()->SetFocus(item->Id + kAmountField);
        }
        break;
    case DialogMessage::ChildNotify:
        return ChildNotify(item, dialog, regls, param1, param2);
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

} // namespace

std::optional<std::uint32_t> OfferedAmount(const std::string& text) {
    if (text.size() > kLongestAmountText) {
        return std::nullopt;
    }
    // Eleven characters at most fit easily into 64 bits, so the limit is applied by the clamp
    // below: "99999999999" becomes 2147483647. Reading stops at the first character that is no
    // digit, so "12ab" gives 12, and a text without digits gives 0, which still counts as an
    // amount.
    const long long read = std::strtoll(text.c_str(), nullptr, 10);
    const long long value =
        std::clamp<long long>(read, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (value < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::int32_t Menu_OfferMoney(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return OfferWindow(item, message, param1, param2, "OfferMoney", false);
}

std::int32_t Menu_OfferMoney1(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return OfferWindow(item, message, param1, param2, "OfferMoney1", true);
}
