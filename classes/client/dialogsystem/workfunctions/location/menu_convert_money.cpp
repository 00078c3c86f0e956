// Sections: reading the amount; the window's steps; the work function.
#include "classes/client/dialogsystem/workfunctions/location/menu_convert_money.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"
#include "classes/world/world_manager.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace {

// The children by their id's offset from the root's.
constexpr std::int32_t kExplanation = 3;
constexpr std::int32_t kAmountField = 4;
constexpr std::int32_t kOk = 10;
constexpr std::int32_t kCancel = 11;
// The longest amount text that is read at all.
constexpr std::size_t kMaxAmountChars = 11;
// The root's user word: the focus was given to the amount field.
constexpr std::int32_t kFocusGiven = 1;

// ----- reading the amount

bool IsBlank(char c) {
    // The blanks that C's isspace knows in its default locale, listed by hand so that bytes above
    // 127 and the locale set play no part.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// ----- the window's steps

DialogItem* Child(DialogItem* root, std::int32_t offset) {
    return root->GetDialogSystem()->FindItem(root->Id + offset);
}

// Also run on Create, through the window's own worker. Without a text child nothing is done;
// without a world the figure shown is 0.
void Refresh(DialogItem* root, Client& client) {
    DialogItem* item = Child(root, kExplanation);
    DialogText* text = item != nullptr ? item->AsText() : nullptr;
    if (text == nullptr) {
        return;
    }
    const double figure = client.worldManager != nullptr ? client.worldManager->rules.money1Rate : 0;
    text->SetText(DlgWrk::FillNumbers(client.GetText("location_text_convert_money1"), {figure}).c_str());
    text->RebuildText(false);
}

// Called with each Update, but acts once per opening: Create sets the word back to 0. The word is
// set before the field is looked up, so a missing field is not searched for again.
void GiveFocusOnce(DialogItem* root) {
    if (root->UserData == kFocusGiven) {
        return;
    }
    root->UserData = kFocusGiven;
    if (DialogItem* field = Child(root, kAmountField)) {
        field->TakeFocus();
    }
}

// The type byte goes first, then the amount as 32 bits; nothing in the window changes here,
// closing it is left to Confirm.
void SendExchange(Client& client, std::int32_t amount) {
    NetBitStream stream;
    stream.WriteUInt8(MsgRequestConvertJets);
    stream.WriteInt32(amount);
    client.Send(stream);
}

// OK: an amount that reads sends the exchange and closes the window; any
// other text leaves it open.
void Confirm(DialogItem* root, Client& client) {
    // A missing field and a text that does not read both end as no amount, so neither sends or
    // closes anything. An empty field reads as 0 and is sent.
    DialogItem* item = Child(root, kAmountField);
    DialogTextField* field = item != nullptr ? item->AsTextField() : nullptr;
    const std::optional<std::int32_t> amount = field != nullptr ? ExchangeAmount(field->GetText()) : std::nullopt;
    if (!amount) {
        return;
    }
    SendExchange(client, *amount);
    root->GetDialogSystem()->CloseDialog(kConvertMoneyDialog);
}

std::int32_t ChildNotify(DialogItem* root, Client& client, std::intptr_t code, std::intptr_t fromId) {
    const std::int32_t offset = static_cast<std::int32_t>(fromId) - root->Id;
    DialogSystem& system = *root->GetDialogSystem();
    switch (code) {
    case DialogMessage::TextFieldEnter:
        // Goes back through the window's worker as a click of OK, so that key and button share
        // Confirm. The window may be closed on return, so root is not used after this.
        system.CallWorker(root->Id, DialogMessage::ChildNotify, DialogMessage::ButtonClicked, root->Id + kOk);
        return kWorkHandled;
    case DialogMessage::TextFieldEscape:
        // A click of Cancel: its own command closes the window.
        system.CallWorker(root->Id + kCancel, DialogMessage::LeftUp, 0, 0);
        return kWorkHandled;
    case DialogMessage::TextFieldTab:
        // The focus goes back to the same field, so Tab does not leave it.
        if (offset == kAmountField) {
            if (DialogItem* field = Child(root, kAmountField)) {
                field->TakeFocus();
            }
            return kWorkHandled;
        }
        break;
    case DialogMessage::ButtonClicked:
        if (offset == kOk) {
            Confirm(root, client);
            return kWorkHandled;
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(root, DialogMessage::ChildNotify, code, fromId);
}

} // namespace

std::optional<std::int32_t> ExchangeAmount(const std::string& text) {
    // The length is tested before the blanks are skipped, so they count: nine blanks and 100 make
    // 12 characters and give none.
    if (text.size() > kMaxAmountChars) {
        return std::nullopt;
    }
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Eleven characters hold at most eleven digits: the sum stays far
    // inside 64 bits; beyond 32 bits it stops at the largest amount rather
    // than wrap into another one.
    std::int64_t value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
    }
    // The text -5 gives none, while -0 or a lone minus has the value 0 and passes.
    if (negative && value != 0) {
        return std::nullopt;
    }
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    // The text 99999999999, eleven digits, comes out as 2147483647; the comparison before the cast
    // keeps the value in range.
    return static_cast<std::int32_t>(value < kLargest ? value : kLargest);
}

std::int32_t Menu_ConvertMoney1(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    Client* client = GetClient();
    if (item == nullptr || client == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        // The focus mark starts anew, so the first Update after opening gives the field the focus.
        item->UserData = 0;
        item->GetDialogSystem()->CallWorker(item->Id, DialogMessage::Refresh, 0, 0);
        break;
    case DialogMessage::Refresh:
        Refresh(item, *client);
        return kWorkHandled;
    case DialogMessage::Update:
        // Not the full answer to the message: the default worker still gets it below, as it does
        // after Create.
        GiveFocusOnce(item);
        break;
    case DialogMessage::ChildNotify:
        return ChildNotify(item, *client, param1, param2);
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}
