// Sections: the message box; the robot-death window; the disconnect notice;
// registration.
#include "classes/client/dialogsystem/workfunctions/game/hud_messages.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/message_box_request.h"
#include "classes/common/game_random.h"
#include "classes/platforms/platform.h"

#include <array>
#include <string>

namespace {

// ----- the message box -----

constexpr const char* kMenuName = "Menu";
constexpr const char* kMessageName = "Msg";
constexpr const char* kMessageListName = "MsgList";
constexpr const char* kTitleName = "Title";
constexpr const char* kYesName = "Yes";
constexpr const char* kNoName = "No";
constexpr std::uint32_t kAnswerYes = 1;
constexpr std::uint32_t kAnswerNo = 0;

// Texts that come with a script question are the server's: a layout in
// them is built under the server's restrictions.
void ShowText(DialogItem* item, const std::string& text) {
    if (DialogText* shown = item != nullptr ? item->AsText() : nullptr) {
        shown->SetText(text.c_str(), text.size(), DialogTextOrigin::Server);
        shown->RebuildText(false);
    }
}

// A list shows the server's text as a row of plain text.
void ShowMessage(DialogItem& menu, const MessageBoxRequest& request) {
    if (DialogItem* message = menu.FindChild(kMessageName)) {
        ShowText(message, request.text);
    } else if (auto* list = dynamic_cast<DialogList*>(menu.FindChild(kMessageListName))) {
        list->AddElementEx(request.text, 0, true, 0, 0, true);
        list->UpdateRows();
    }
}

void ShowTitle(DialogItem& menu, const MessageBoxRequest& request) {
    DialogItem* title = menu.FindChild(kTitleName);
    if (title == nullptr) {
        return;
    }
    if (request.dialogName.empty()) {
        title->Suspend();
    } else {
        ShowText(title, request.dialogName);
    }
}

// The answer names the question as the server asked it: its third value
// first, then the first and the second. The hook keeps its own copies, so
// the request need not outlive the window's creation.
void HookAnswer(DialogItem* button, const MessageBoxRequest& request, std::uint32_t answer) {
    if (button == nullptr) {
        return;
    }
    const std::array<std::uint32_t, 3> values = {static_cast<std::uint32_t>(request.values[0]),
                                                 static_cast<std::uint32_t>(request.values[1]),
                                                 static_cast<std::uint32_t>(request.values[2])};
    button->SetHookEventFunc(DialogHook::ButtonClick, [values, answer](DialogItem*, std::int32_t) {
        if (Client* client = GetClient()) {
            client->SendScriptAnswer(values[2], values[0], values[1], answer);
        }
    });
}

void CreateQuestion(DialogItem* root, const MessageBoxRequest* request) {
    DialogItem* menu = root->FindChild(kMenuName);
    if (menu != nullptr && request != nullptr) {
        ShowMessage(*menu, *request);
        ShowTitle(*menu, *request);
        HookAnswer(menu->FindChild(kYesName), *request, kAnswerYes);
        HookAnswer(menu->FindChild(kNoName), *request, kAnswerNo);
    }
    if (DialogSystem* system = root->GetDialogSystem()) {
        system->BringToFront(root->Id);
    }
}

bool OnMobilePlatform() {
    return (Tarnhold::Platform::getInstance()->getFlags() & Tarnhold::kMobilePlatforms) != 0;
}

// Escape never answers "No" by itself: only a box with nothing to refuse
// is confirmed by it.
void EscapeQuestion(DialogItem* root) {
    DialogItem* menu = root->FindChild(kMenuName);
    if (menu == nullptr || menu->HasChild(kNoName)) {
        return;
    }
    DialogItem* yes = menu->FindChild(kYesName);
    if (DialogButton* button = yes != nullptr ? yes->AsButton() : nullptr) {
        button->Click(false);
    }
}

// ----- the robot-death window -----

constexpr const char* kOkName = "Ok";
// The dialogs a death shuts, in this order.
constexpr std::array<const char*, 5> kDeathClosedDialogs = {"ItemsAmount", "InvInst", "InvCargo", "InGame",
                                                            "InvContainer"};
constexpr std::int32_t kShortestCountdownMs = 10000;
constexpr std::int32_t kLongestCountdownMs = 20000;
constexpr std::int32_t kMsPerSecond = 1000;

// The one countdown of the program: opening the window again restarts it.
// `running` stands apart from the start time, so that a window opened at
// world time 0 counts down too.
struct RobotDeathCountdown {
    bool running = false;
    std::uint32_t startMs = 0;
    std::int32_t lengthMs = 0;
};
RobotDeathCountdown deathCountdown;

std::uint32_t WorldClockMs() {
    const Client* client = GetClient();
    return client != nullptr ? static_cast<std::uint32_t>(client->GetWorldClock().steppedTimeMs) : 0;
}

// Whichever comes first, the click or the end of the countdown, asks once.
void Respawn(DialogItem* ok) {
    if (ok != nullptr && !ok->HasFlag(DialogItemFlag::Enabled)) {
        return;
    }
    if (Client* client = GetClient()) {
        client->SendRespawn();
    }
    if (ok != nullptr) {
        ok->Flags &= ~DialogItemFlag::Enabled;
    }
    deathCountdown.running = false;
}

void CreateRobotDeath(DialogItem* root) {
    if (DialogSystem* system = root->GetDialogSystem()) {
        for (const char* name : kDeathClosedDialogs) {
            system->CloseDialog(name);
        }
    }
    deathCountdown.running = true;
    deathCountdown.startMs = WorldClockMs();
    deathCountdown.lengthMs = RandomRange(kShortestCountdownMs, kLongestCountdownMs);
    if (DialogItem* ok = root->FindChild(kOkName)) {
        ok->SetHookEvent(DialogHook::ButtonClick, [](DialogItem* button, std::int32_t) { Respawn(button); });
    }
}

void CountDown(DialogItem* root) {
    if (!deathCountdown.running) {
        return;
    }
    DialogItem* ok = root->FindChild(kOkName);
    const auto elapsed = static_cast<std::int32_t>(WorldClockMs() - deathCountdown.startMs);
    if (elapsed > deathCountdown.lengthMs) {
        Respawn(ok);
        return;
    }
    if (DialogText* text = ok != nullptr ? ok->AsText() : nullptr) {
        text->SetTextFormat("OK [%d]", (deathCountdown.lengthMs - elapsed) / kMsPerSecond);
        text->RebuildText(false);
    }
}

// ----- the disconnect notice -----

constexpr const char* kInfoName = "Info";

void CreateDisconnect(DialogItem* root, const char* reason) {
    DialogItem* info = root->FindChild(kInfoName);
    if (info == nullptr) {
        return;
    }
    if (DialogText* text = info->AsText()) {
        text->SetText(reason != nullptr ? reason : "");
        text->RebuildText(false);
    }
    if (Client* client = GetClient()) {
        client->Disconnect();
        client->gameInterface.player.inGameState = Interface::kNotInGame;
    }
}

} // namespace

std::int32_t Menu_QuestionMsg(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Create) {
        DialogSystem* system = item->GetDialogSystem();
        CreateQuestion(item, system != nullptr ? system->OpeningRecord<const MessageBoxRequest>() : nullptr);
    } else if (message == DialogMessage::KeyDown && param1 == DialogKey::Escape && !OnMobilePlatform()) {
        EscapeQuestion(item);
        return kWorkHandled;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t Menu_RobotDeath(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Create) {
        CreateRobotDeath(item);
    } else if (message == DialogMessage::Update) {
        CountDown(item);
    } else if (message == DialogMessage::Destroy) {
        // Nothing of the countdown outlives its window.
        deathCountdown.running = false;
    } else if (message == DialogMessage::KeyDown) {
        // No key reaches the game while the window is open.
        DialogItem::DefaultWorker(item, message, param1, param2);
        return kWorkHandled;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t Item_RobotDeath(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t Menu_Disconnect(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Create) {
        DialogSystem* system = item->GetDialogSystem();
        const std::string* reason = system != nullptr ? system->OpeningRecord<const std::string>() : nullptr;
        CreateDisconnect(item, reason != nullptr ? reason->c_str() : nullptr);
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterMessageWindowWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_QuestionMsg", &Menu_QuestionMsg);
    system.AddWorkFunction("Menu_RobotDeath", &Menu_RobotDeath);
    system.AddWorkFunction("Item_RobotDeath", &Item_RobotDeath);
    system.AddWorkFunction("Menu_Disconnect", &Menu_Disconnect);
}
