/*
 * Fills a list with purchasable periods and sends the chosen one as a chat command. The state
 * lives in one shared data object, which Create fills with the dialog's items before the first
 * Refresh. Each row carries its number of days as row data, and that number is what links the
 * list, the Ok button and the command. A selection change enables Ok, and a click on Ok reads the
 * selection afresh.
 */
#include "classes/client/dialogsystem/workfunctions/game/menu_premium_account.h"

#include "classes/client/client.h"
#include "classes/client/client_requests.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"

#include <cstdio>
#include <string>

namespace {

using DlgWrk::ChildAs;
using DlgWrk::SelectedRowData;
using DlgWrk::SetEnabled;

using PremiumData = DlgWrk::MenuDataPremiumAccountMain;

constexpr const char* kBuyCommand = "/buypremium %d";
constexpr const char* kPeriodKey = "premium_account_price_%d_info";
constexpr const char* kPriceKey = "premium_account_price_%d";
constexpr std::int32_t kNoAddressee = -1;
constexpr std::size_t kTextBytes = 64;

PremiumData* Data() {
    return PremiumData::instance;
}

// snprintf cuts the result at 63 characters plus the terminator, so a longer format needs a larger
// kTextBytes. With kPeriodKey and 30 it gives "premium_account_price_30_info".
std::string Formatted(const char* format, std::int32_t value) {
    char text[kTextBytes];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool HasSelection(const PremiumData& data) {
    std::int32_t days = 0;
    return SelectedRowData(data.List, days);
}

// Both lists are filled in one loop, so a period and its price share a row index. The price list
// is optional, the period list is not.
void Refresh(PremiumData& data) {
    Client* client = GetClient();
    if (data.List == nullptr || client == nullptr) {
        return;
    }
    data.List->Clear();
    if (data.ListPrice != nullptr) {
        data.ListPrice->Clear();
    }
    for (const std::int32_t days : kPremiumPeriodDays) {
        data.List->AddElementEx(client->GetText(Formatted(kPeriodKey, days)), days, true, 0, 0);
        if (data.ListPrice != nullptr) {
            data.ListPrice->AddElementEx(client->GetText(Formatted(kPriceKey, days)), days, false, 0, 0);
        }
    }
    data.List->UpdateRows();
    if (data.ListPrice != nullptr) {
        data.ListPrice->UpdateRows();
    }
    // Clearing the list drops the rows a selection could refer to, so Ok stays disabled until
    // OnChildNotify finds a selected row again.
    SetEnabled(data.Ok, false);
}

void OnBuy(DialogItem* /*item*/, std::int32_t /*value*/) {
    PremiumData* data = Data();
    Client* client = GetClient();
    std::int32_t days = 0;
    if (data == nullptr || client == nullptr || !SelectedRowData(data->List, days)) {
        return;
    }
    // The row data goes straight into the command: a selected row of 7 days sends "/buypremium 7".
    client->SendChatMessage(Formatted(kBuyCommand, days), kCommandChatChannel, kNoAddressee, false);
}

void Create(DialogItem* root) {
    PremiumData* data = Data();
    if (data == nullptr) {
        return;
    }
    data->dialogSystem = root->GetDialogSystem();
    data->root = root;
    data->Menu = root->FindChild("Menu");
    data->ToolTips = data->Menu != nullptr ? data->Menu->FindChild("ToolTips") : nullptr;
    data->List = ChildAs<DialogList>(data->Menu, "List");
    data->ListPrice = ChildAs<DialogList>(data->Menu, "ListPrice");
    data->Ok = ChildAs<DialogButton>(data->Menu, "Ok");
    if (data->Ok != nullptr) {
        data->Ok->SetHookEvent(DialogHook::ButtonClick, &OnBuy);
    }
    // Refresh comes last because it fills the lists and disables the button found above.
    Refresh(*data);
}

void OnChildNotify(PremiumData& data, std::intptr_t code, std::intptr_t reporter) {
    if (DlgWrk::ForwardHover(data.ToolTips, code, reporter)) {
        return;
    }
    if (code == DialogMessage::ListSelectionChanged) {
        // The reporter is not checked: whichever list reports, the state of Ok is read from List
        // alone.
        SetEnabled(data.Ok, HasSelection(data));
    }
}

} // namespace

std::int32_t Menu_PremiumAccount(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    PremiumData* data = Data();
    if (item != nullptr && data != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            Create(item);
            break;
        case DialogMessage::Refresh:
            Refresh(*data);
            break;
        case DialogMessage::Destroy:
            // With List null, a Refresh that arrives after the window is gone returns at once.
            data->List = nullptr;
            data->ListPrice = nullptr;
            break;
        case DialogMessage::ChildNotify:
            OnChildNotify(*data, param1, param2);
            break;
        case DialogMessage::ToolTipsRequest:
            return 0;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterPremiumAccountWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_PremiumAccount", &Menu_PremiumAccount);
}
