// The chat line. Sections: constants and lookups; the displays; the panels;
// channels; sending; the input field's worker.
#include "classes/client/dialogsystem/workfunctions/game/hud_chat.h"

#include "classes/client/client.h"
#include "classes/client/client_requests.h"
#include "classes/client/command_manager.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_items.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/visible_system.h"
#include "classes/entities/active.h"
#include "classes/entities/robot.h"

#include <cstdlib>
#include <vector>

namespace {

using GameMain = DlgWrk::MenuDataGameMain;
using DlgWrk::HudItems;
using hud_items::Button;
using hud_items::OpenRecord;
using hud_items::SetChecked;
using hud_items::SetPanelShown;
using hud_items::Text;

constexpr const char* kInGameDialog = "InGame";
// Typed lines go to nobody in particular.
constexpr std::int32_t kNoAddressee = -1;
// A plain line typed on this channel is rewritten as a "/w" command to the selected robot, see
// SendOnSelectedChannel.
constexpr std::int32_t kPrivateChannel = 4;
// "#n" selects channels 1 to 6 and 11.
constexpr std::int32_t kLastDirectChannel = 6;
constexpr std::int32_t kClanChannel = 11;
constexpr std::uint32_t kDestroyedRobotFlag = 0x400;
// Keys of the input field: the arrows step through the sent lines.
constexpr std::int32_t kKeyUpArrow = 28;
constexpr std::int32_t kKeyDownArrow = 29;
constexpr std::int32_t kKeyKeypadEnter = 35;
constexpr std::int32_t kKeyEnter = 164;
// Two characters, a backslash and the letter n, not a newline byte.
constexpr const char* kLineBreak = "\\n";

// ----- constants and lookups

Client* TheClient() {
    return GetClient();
}

ChatBox& TheChatBox(Client& client) {
    return client.gameInterface.chatBox;
}

DialogTextField* InputField(GameMain& game) {
    DialogItem* input = game.hud.items.ChatInput;
    return input != nullptr ? input->AsTextField() : nullptr;
}

// A null robot, or one without a prototype, counts as not destroyed, so callers may pass the
// holder unchecked.
bool RobotDestroyed(const Entity* robot) {
    return robot != nullptr && robot->GetPrototype() != nullptr && robot->GetPrototype()->HasFlag(kDestroyedRobotFlag);
}

// Channels count from 1 and bits from 0: channel 1 gives 0x1, channel 4 gives 0x8, channel 11
// gives 0x400. The channel must be at least 1, or the shift count would be out of range.
std::int32_t ChannelBit(std::int32_t channel) {
    return static_cast<std::int32_t>(1u << static_cast<std::uint32_t>(channel - 1));
}

bool IsButtonChannel(std::int32_t channel) {
    return channel >= 1 && channel <= static_cast<std::int32_t>(DlgWrk::kChatChannels);
}

// Only for channels of 1 or more; 0 would wrap to a huge index. Callers holding an unchecked
// number test it with IsButtonChannel first.
std::size_t ChannelIndex(std::int32_t channel) {
    return static_cast<std::size_t>(channel - 1);
}

// ----- the displays

DialogText* CurrentDisplay(GameMain& game) {
    // The display is looked up by the id that ShowChatPanel stored, so appended lines follow a
    // switch between the large and the small panel.
    return Text(game.dialogSystem->FindItem(game.data.chatDisplayId));
}

void ClearDisplay(DialogItem* display) {
    if (DialogText* text = Text(display)) {
        text->ClearText();
        text->RebuildText(false);
    }
}

// ----- the panels

void ShowChatPanel(GameMain& game, bool small) {
    HudItems& items = game.hud.items;
    ShowChatPanels(game, small);
    // The panel going out of sight is emptied. It misses the lines appended meanwhile, and is
    // filled afresh from the chat box when it is shown again.
    ClearDisplay(small ? items.ChatText : items.ChatSmallText);
    DialogItem* display = small ? items.ChatSmallText : items.ChatText;
    // Id 0 stands for a missing display. From here on CurrentDisplay resolves to the panel now
    // shown.
    game.data.chatDisplayId = display != nullptr ? display->Id : 0;
    FillChatDisplay(display);
    game.data.smallChat = small;
}

// ----- channels

void OnFilterClick(DialogItem* button, std::int32_t /*value*/) {
    GameMain* game = OpenRecord();
    Client* client = TheClient();
    if (game == nullptr || button == nullptr || !IsButtonChannel(button->UserData)) {
        return;
    }
    const std::int32_t channel = button->UserData;
    // Clearing the mark lets MarkChatChannel flash this button again for later lines.
    game->hud.newMessages[ChannelIndex(channel)] = 0;
    ChatBox& box = TheChatBox(*client);
    // The exclusive or flips just this channel's bit: mask 0x3 with channel 4 becomes 0xB, and a
    // second click brings back 0x3. The button and the display are then redrawn from the new mask.
    box.channelMask ^= ChannelBit(channel);
    SetChecked(button, (box.channelMask & ChannelBit(channel)) != 0);
    FillChatDisplay(CurrentDisplay(*game));
}

void SelectChannel(GameMain& game, Client& client, std::int32_t channel) {
    HudItems& items = game.hud.items;
    game.data.chatChannel = channel;
    DialogImage* back = items.ChatShaderBack != nullptr ? items.ChatShaderBack->AsImage() : nullptr;
    // A channel without a button has no entry in the settings' channel table, so the backdrop
    // keeps its shader. The channel itself is still stored above.
    if (back != nullptr && IsButtonChannel(channel) && client.visibleSystem) {
        back->SetShader(client.visibleSystem->settings.chatChannels[ChannelIndex(channel)].backShader);
    }
    // The buttons act as a radio group: index i belongs to channel i + 1, and every other button
    // is unchecked.
    for (std::size_t i = 0; i < items.SelectChannel.size(); ++i) {
        SetChecked(items.SelectChannel[i], static_cast<std::int32_t>(i + 1) == channel);
    }
}

void OnSelectClick(DialogItem* button, std::int32_t /*value*/) {
    GameMain* game = OpenRecord();
    if (game == nullptr || button == nullptr) {
        return;
    }
    SelectChannel(*game, *TheClient(), button->UserData);
    FocusChatInput();
}

void OnChangeNotification(DialogItem* button, std::int32_t /*value*/) {
    Client* client = TheClient();
    if (OpenRecord() == nullptr) {
        return;
    }
    // Taken by reference, so the flip is written into the client's options and not into a copy.
    bool& on = client->GetOptions().systemNotifications;
    on = !on;
    SetChecked(button, on);
}

void Hook(DialogItem* item, DialogHookFunction function) {
    if (item != nullptr) {
        item->SetHookEvent(DialogHook::ButtonClick, function);
    }
}

// ----- sending

// The line's channel for "#n": n when it has a direct channel.
std::int32_t DirectChannel(const std::string& line) {
    // The line must begin with '#', which is skipped. Parsing stops at the first character that is
    // no digit: "#3 hello" gives 3, "#11" gives 11, while "#7", "#hello" and a lone "#" give 0,
    // meaning no switch.
    const std::int32_t n = std::atoi(line.c_str() + 1);
    return (n >= 1 && n <= kLastDirectChannel) || n == kClanChannel ? n : 0;
}

// The selected robot a private line goes to: one that stands and answers.
const Entity* PrivateTarget(Client& client) {
    Entity* selected = client.gameInterface.GetSelectedObject();
    const Robot* robot = AsRobot(selected);
    if (robot == nullptr || RobotDestroyed(robot) || !robot->IsInteractive()) {
        return nullptr;
    }
    return robot;
}

void Send(Client& client, const std::string& text, std::int32_t channel) {
    client.SendChatMessage(text, static_cast<std::uint8_t>(channel), kNoAddressee, false);
}

void SendOnSelectedChannel(GameMain& game, Client& client, const std::string& line) {
    const std::int32_t channel = game.data.chatChannel;
    if (channel != kPrivateChannel) {
        Send(client, line, channel);
        return;
    }
    // On the private channel a typed slash line goes out unchanged on the command channel, since a
    // "/w" prefix would bury the command in a message.
    if (!line.empty() && line.front() == '/') {
        Send(client, line, kCommandChatChannel);
        return;
    }
    // With a target named Scout, "hi" goes out as "/w Scout hi". Without a valid target nothing is
    // sent, though SendChatLine has already emptied the field; the line can still be recalled from
    // the history.
    if (const Entity* target = PrivateTarget(client)) {
        Send(client, "/w " + target->GetDisplayName() + " " + line, kPrivateChannel);
    }
}

void StepSentLines(GameMain& game, Client& client, bool older) {
    DialogTextField* field = InputField(game);
    ChatBox& box = TheChatBox(client);
    if (older) {
        // At the oldest end there may be no line to return; the field then keeps its text. The
        // "%s" format keeps percent signs in a recalled line from being read as format codes.
        if (const std::string* line = box.PreviousSentLine(); line != nullptr && field != nullptr) {
            field->SetTextFormat("%s", line->c_str());
        }
        return;
    }
    // The cursor is already past the newest sent line, so the down arrow must not wipe what the
    // player is typing.
    if (box.cursor >= box.sentLines.size()) {
        return;
    }
    // Stepping past the newest line returns null, which empties the field for fresh input.
    const std::string* line = box.NextSentLine();
    if (field != nullptr) {
        field->SetTextFormat("%s", line != nullptr ? line->c_str() : "");
    }
}

} // namespace

// ----- the displays

void FillChatDisplay(DialogItem* display) {
    Client* client = TheClient();
    if (client != nullptr) {
        TheChatBox(*client).FillText(Text(display));
    }
}

void AppendChatLog(const std::string& line) {
    GameMain* game = OpenRecord();
    DialogText* display = game != nullptr ? CurrentDisplay(*game) : nullptr;
    if (display == nullptr) {
        return;
    }
    // The break goes before a line and not after it, so the text has neither a leading nor a
    // trailing empty line.
    if (!display->GetText().empty()) {
        display->AppendText(kLineBreak);
    }
    display->AppendText(line.c_str(), line.size());
    // The rebuild must come before the height test, which reads the height from the render cache.
    display->RebuildText(true);
    // The usable height excludes the inner border at top and bottom: H 120 with a border of 5
    // leaves 110.
    if (display->GetRenderCache().height > static_cast<float>(display->H - 2 * display->InnerBorderH)) {
        FillChatDisplay(display);
    }
}

void MarkChatChannel(std::int32_t channel) {
    GameMain* game = OpenRecord();
    if (game == nullptr || !IsButtonChannel(channel)) {
        return;
    }
    std::uint8_t& mark = game->hud.newMessages[ChannelIndex(channel)];
    // One mark per channel keeps a stream of hidden lines from restarting the flashing. The filter
    // mask is not consulted here; the caller decides that the channel is hidden.
    if (mark != 0) {
        return;
    }
    mark = 1;
    if (DialogButton* button = Button(game->hud.items.FlagsChannel[ChannelIndex(channel)])) {
        button->StartFlashing();
    }
}

// ----- the panels

void ShowChatPanels(GameMain& game, bool small) {
    SetPanelShown(*game.dialogSystem, game.hud.items.Chat, !small);
    SetPanelShown(*game.dialogSystem, game.hud.items.ChatSmall, small);
}

void MinimizeChat() {
    GameMain* game = OpenRecord();
    if (game == nullptr) {
        return;
    }
    ShowChatPanel(*game, true);
    const DialogItem* input = game->hud.items.ChatInput;
    // Focus is handed back only if the input field holds it, so minimising leaves another item's
    // focus untouched.
    if (input != nullptr && game->dialogSystem->GetFocusId() == input->Id) {
        ReturnFocusFromChatInput(*game->dialogSystem);
    }
}

void MaximizeChat() {
    if (GameMain* game = OpenRecord()) {
        ShowChatPanel(*game, false);
    }
}

void FocusChatInput() {
    GameMain* game = OpenRecord();
    Client* client = TheClient();
    if (game == nullptr || game->dialogSystem->IsDialogOpen(kInGameDialog) ||
        RobotDestroyed(client->gameInterface.GetHolder())) {
        return;
    }
    // The large panel has to be on show before the field takes the focus. Channel buttons come
    // through here too, so clicking one also opens a minimised chat.
    if (game->data.smallChat) {
        MaximizeChat();
    }
    if (DialogItem* input = game->hud.items.ChatInput) {
        input->TakeFocus();
    }
}

// ----- channels

void BindChatChannelButtons(GameMain& game) {
    HudItems& items = game.hud.items;
    const std::int32_t mask = TheChatBox(*TheClient()).channelMask;
    for (std::size_t i = 0; i < DlgWrk::kChatChannels; ++i) {
        const auto channel = static_cast<std::int32_t>(i + 1);
        if (DialogItem* filter = items.FlagsChannel[i]) {
            // The handlers are shared by all channel buttons and learn their channel from UserData
            // alone, so it must be set on each button.
            filter->UserData = channel;
            SetChecked(filter, (mask & ChannelBit(channel)) != 0);
            Hook(filter, &OnFilterClick);
        }
        if (DialogItem* select = items.SelectChannel[i]) {
            select->UserData = channel;
            Hook(select, &OnSelectClick);
        }
    }
    // Marks from an earlier opening are dropped; otherwise those channels would not flash until
    // clicked.
    game.hud.newMessages = {};
    Hook(items.Send, [](DialogItem*, std::int32_t) { SendChatLine(); });
    Hook(items.ChangeNotification, &OnChangeNotification);
    Hook(items.Minimize, [](DialogItem*, std::int32_t) { MinimizeChat(); });
    Hook(items.Maximize, [](DialogItem*, std::int32_t) { MaximizeChat(); });
}

void SelectChatChannel(std::int32_t channel) {
    if (GameMain* game = OpenRecord()) {
        SelectChannel(*game, *TheClient(), channel);
    }
}

// ----- sending

void SendChatLine() {
    GameMain* game = OpenRecord();
    Client* client = TheClient();
    DialogTextField* field = game != nullptr ? InputField(*game) : nullptr;
    if (field == nullptr) {
        return;
    }
    // A copy is needed, because the field is emptied below while the line is still in use.
    const std::string line = field->GetText();
    if (line.empty()) {
        return;
    }
    // Stored before the command check, so slash commands can be recalled with the arrow keys as
    // well.
    TheChatBox(*client).AddSentLine(line.c_str());
    field->SetTextFormat("%s", "");
    // Only the player's own typed line is ever offered as a command.
    if (client->commandManager.ProcessCommand(client->gameInterface.GetHolder(), line.c_str())) {
        return;
    }
    if (line.front() == '#') {
        // An existing button is clicked, which runs its hook like a player's click; without one
        // the channel is set directly.
        if (const std::int32_t channel = DirectChannel(line); channel != 0) {
            if (DialogButton* select = Button(game->hud.items.SelectChannel[ChannelIndex(channel)])) {
                select->Click(true);
            } else {
                SelectChannel(*game, *client, channel);
            }
        }
        // The text after the first space goes out with that space kept: "#2 hi" sends " hi". The
        // channel is read after the switch above. "#9 hi" switches nothing and uses the current
        // channel, and "#2" alone only switches.
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            Send(*client, line.substr(space), game->data.chatChannel);
        }
        return;
    }
    SendOnSelectedChannel(*game, *client, line);
}

// ----- the input field's worker

std::int32_t Edit_Chat(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    DialogTextField* field = item != nullptr ? item->AsTextField() : nullptr;
    GameMain* game = OpenRecord();
    Client* client = TheClient();
    // An item that is no text field gets the base item's handling, as the text field worker at the
    // end would not suit it.
    if (field == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        // Only the loop and show workers are set here; the break lets the default worker carry out
        // the rest of the creation.
        field->WorkerLoop = &DialogTextField::DefaultLoop;
        field->WorkerShow = &DialogTextField::DefaultShow;
        break;
    case DialogMessage::KeyDown:
        if (game == nullptr) {
            break;
        }
        switch (param1) {
        case kKeyUpArrow:
            // Returning handled keeps the arrow and Enter keys from the default worker. Other keys
            // fall through to it, as do all keys while the game screen has no record.
            StepSentLines(*game, *client, true);
            return kWorkHandled;
        case kKeyDownArrow:
            StepSentLines(*game, *client, false);
            return kWorkHandled;
        case kKeyEnter:
        case kKeyKeypadEnter:
            SendChatLine();
            return kWorkHandled;
        default:
            break;
        }
        break;
    case DialogMessage::InsertText:
    case DialogMessage::SetText: {
        // For these two messages param1 carries a pointer to the text; null is treated as empty
        // text.
        const char* text = reinterpret_cast<const char*>(param1);
        // The chat is maximised before the text goes in and the focus is taken, so the player sees
        // what was inserted.
        MaximizeChat();
        if (message == DialogMessage::InsertText) {
            field->InsertText(text != nullptr ? text : "");
        } else {
            field->SetTextFormat("%s", text != nullptr ? text : "");
        }
        field->TakeFocus();
        return kWorkHandled;
    }
    default:
        break;
    }
    return DialogTextField::DefaultWorker(item, message, param1, param2);
}
