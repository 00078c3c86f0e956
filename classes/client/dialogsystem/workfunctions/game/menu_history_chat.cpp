// Sections: the window's state and items; the listing (channel buttons,
// refresh, new messages, filter); the buttons (quote, keep, delete, filter,
// view counts, save); creation and the work function; the limits dialog.

#include "classes/client/dialogsystem/workfunctions/game/menu_history_chat.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/interface/chat_history.h"
#include "classes/client/interface/interface.h"
#include "classes/common/label_helper.h"
#include "classes/entities/var_id.h"
#include "classes/entities/var_map.h"
#include "engine/platform/file_utils.h"
#include "engine/text/font_atlas.h"
#include "engine/text/label.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

using HistoryData = DlgWrk::MenuDataHistoryChatMain;

// These codes are matched against the KeyDown message's first parameter in OnKeyDown, and only
// while a Control key is down.
constexpr std::int32_t kKeyC = 126;
constexpr std::int32_t kKeyS = 142;
// HistoryChatRefresh sets the slider here after every listing, so a caller that wants the old
// place must save it first and restore it afterwards.
constexpr float kSliderAtNewest = 1.0f;
// This channel never enters the channel mask. It can only be listed by checking its button alone,
// as SelectHistoryChannels shows.
constexpr std::int32_t kKeptChannel = 0;
// Pairs by index with kViewNames. SetHooks copies each count into its button's UserData, from
// where OnViewCount takes it, so both arrays must keep the same order.
constexpr std::int32_t kViewCounts[HistoryData::kViewButtonCount] = {100, 500, 1000, 3000, 0};
constexpr const char* kViewNames[HistoryData::kViewButtonCount] = {"View100", "View500", "View1000", "View3000",
                                                                   "ViewAll"};
// The limits dialog's group buttons and the channels each sets.
constexpr std::int32_t kLeftGroup[] = {1, 2, 4, 6, 5, 11};
// With the left group this covers channels 0 to 11, each exactly once. A channel put in both
// groups would take the value of whichever was set last, and one in neither could only be set in
// its own field.
constexpr std::int32_t kRightGroup[] = {0, 3, 7, 8, 9, 10};

// The instance is read anew on each call and can be null, so callers test the result before use.
HistoryData* Data() {
    return HistoryData::instance;
}

// Null exactly when there is no client. CreateWindow and CheckHistoryLimitRow rely on this: they
// use the client after testing only the history.
ChatHistory* History() {
    Client* client = GetClient();
    return client != nullptr ? &client->GetInterface().chatHistory : nullptr;
}

// DestroyWindow clears messageList but leaves dialogSystem set, so the list pointer is what tells
// a destroyed window from a live one. The dialog system is asked last, once its pointer is known
// to be set.
bool IsWindowOpen(const HistoryData& data) {
    return data.messageList != nullptr && data.dialogSystem != nullptr &&
           data.dialogSystem->IsDialogOpen(kHistoryChatDialog);
}

// A null parent, a missing child and a child of another type all give null. Lookups can therefore
// be chained, as with the slider inside a message list that may itself be absent.
template <typename Item>
Item* ChildAs(DialogItem* parent, const std::string& name) {
    DialogItem* child = parent != nullptr ? parent->FindChild(name) : nullptr;
    return child != nullptr ? dynamic_cast<Item*>(child) : nullptr;
}

bool ControlHeld(const DialogSystem& system) {
    return system.IsKeyDown(DialogKey::LeftCtrl) || system.IsKeyDown(DialogKey::RightCtrl);
}

// Checks or releases a check button, its look rebuilt.
void SetButtonChecked(DialogButton* button, bool checked) {
    // Null and plain buttons are passed over, so callers can hand in the result of AsButton() or a
    // lookup without testing it.
    if (button == nullptr || !button->IsCheckButton()) {
        return;
    }
    if (checked) {
        button->SetChecked();
    } else {
        button->SetUnchecked();
    }
}

// The C library's decimal reading (sign, leading digits; none: 0), kept
// inside the int32 range.
std::int32_t ReadInteger(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long has 64 bits, a text such as "5000000000" gets past strtol whole and is cut to
    // INT_MAX here. Where long has 32 bits, strtol already stops at the same value.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return value < INT_MIN ? INT_MIN : static_cast<std::int32_t>(value);
}

// Both ends are allowed. ApplyGroup and CheckHistoryLimitRow share this test, so a group value
// that passes here is not rejected again row by row.
bool LimitInRange(std::int32_t value) {
    return value >= ChatHistory::kMinLimit && value <= ChatHistory::kMaxLimit;
}

// ----- the listing

HistoryChannelSelection CurrentSelection(const HistoryData& data) {
    std::array<bool, HistoryData::kChannelCount> checked{};
    for (std::size_t i = 0; i < checked.size(); ++i) {
        // A channel whose button is missing from the layout counts as unchecked.
        checked[i] = data.channelButtons[i] != nullptr && data.channelButtons[i]->IsChecked();
    }
    return SelectHistoryChannels(checked);
}

// Channel buttons act as radio buttons unless Control is held.
void ApplyChannelClick(HistoryData& data, DialogButton& clicked) {
    // With Control held, the other buttons keep their state and several channels can be listed
    // together.
    if (ControlHeld(*data.dialogSystem)) {
        return;
    }
    // The clicked button is one of those the loop clears, so its state is saved first and put back
    // afterwards. With 2 and 5 checked and 5 clicked, 5 alone stays checked if it reports checked
    // here. If it reports unchecked, no button stays checked and the listing falls back to the
    // all-channels mask.
    const bool wasChecked = clicked.IsChecked();
    for (DialogButton* button : data.channelButtons) {
        if (button != nullptr && button->IsChecked()) {
            SetButtonChecked(button, false);
        }
    }
    if (wasChecked) {
        SetButtonChecked(&clicked, true);
    }
}

void ListAgainKeepingScroll(HistoryData& data) {
    // The position has to be read before the refresh, which moves the slider to the newest end.
    const float fraction = data.messageList->GetScrollPos();
    HistoryChatRefresh(nullptr);
    data.messageList->ScrollTo(fraction);
}

// The message of the selected row; null without one.
const ChatHistoryMessage* SelectedMessage(const HistoryData& data) {
    ChatHistory* history = History();
    if (history == nullptr || data.messageList == nullptr) {
        return nullptr;
    }
    // The row's Data, not its index, is what the history looks the message up by. The range test
    // covers both a negative selection and one beyond the present rows.
    const std::int32_t selected = data.messageList->GetSelected();
    const std::vector<DialogList::Row>& rows = data.messageList->GetRows();
    if (selected < 0 || static_cast<std::size_t>(selected) >= rows.size()) {
        return nullptr;
    }
    return history->GetListedMessage(rows[static_cast<std::size_t>(selected)].Data);
}

// ----- the buttons

void OnChannelClick(DialogItem* item, std::int32_t /*value*/) {
    // Handing the button on lets the refresh apply the radio rule before it reads the selection. A
    // null button would only list again.
    HistoryChatRefresh(item != nullptr ? item->AsButton() : nullptr);
}

// Copies with the flag false, where Control+C in OnKeyDown copies with true. A message that was
// found implies a history, so History() needs no second test here or in the other handlers.
void OnQuote(DialogItem* /*item*/, std::int32_t /*value*/) {
    HistoryData* data = Data();
    const ChatHistoryMessage* message = data != nullptr ? SelectedMessage(*data) : nullptr;
    if (message != nullptr) {
        History()->CopyToClipboard(false, message);
    }
}

// Does nothing while the kept channel's button is checked, alone or with others. Past that test
// the button is unchecked, so the notice for the kept channel lists again only when no channel
// button is checked and no filter is set.
void OnKeep(DialogItem* /*item*/, std::int32_t /*value*/) {
    HistoryData* data = Data();
    if (data == nullptr ||
        (data->channelButtons[kKeptChannel] != nullptr && data->channelButtons[kKeptChannel]->IsChecked())) {
        return;
    }
    if (const ChatHistoryMessage* message = SelectedMessage(*data)) {
        History()->KeepMessage(*message);
        HistoryChatOnNewMessage(kKeptChannel);
    }
}

void OnDelete(DialogItem* /*item*/, std::int32_t /*value*/) {
    HistoryData* data = Data();
    const ChatHistoryMessage* message = data != nullptr ? SelectedMessage(*data) : nullptr;
    if (message == nullptr) {
        return;
    }
    // The scroll position is taken before the message goes, as the refresh resets the slider. The
    // message pointer belongs to the history and is not used after the removal.
    const float fraction = data->messageList->GetScrollPos();
    History()->RemoveMessage(message);
    HistoryChatRefresh(nullptr);
    data->messageList->ScrollTo(fraction);
}

// The filter field gives the keyboard back to the item that had it.
void ReleaseFilterFocus(HistoryData& data) {
    // Focus is released only if this field holds it; otherwise a click on Search would take it
    // from some other item.
    if (data.filterField != nullptr && data.dialogSystem->GetFocusId() == data.filterField->Id) {
        data.filterField->ReleaseFocus();
    }
}

// Runs for Enter in the field and for the Search button. Typed text has no effect on the listing
// until it is copied into data->filter here, and an empty text removes the filter.
void OnApplyFilter(DialogItem* /*item*/, std::int32_t /*value*/) {
    HistoryData* data = Data();
    if (data == nullptr || data->filterField == nullptr) {
        return;
    }
    ReleaseFilterFocus(*data);
    data->filter = data->filterField->GetText();
    HistoryChatRefresh(nullptr);
}

void OnClearFilter(DialogItem* /*item*/, std::int32_t /*value*/) {
    HistoryData* data = Data();
    if (data == nullptr) {
        return;
    }
    // The field's text and the applied filter are cleared separately because they can differ. Text
    // typed but never applied is wiped without a new listing; only dropping an applied filter
    // lists again.
    if (data->filterField != nullptr && !data->filterField->GetText().empty()) {
        data->filterField->SetTextFormat("%s", "");
        ReleaseFilterFocus(*data);
    }
    if (!data->filter.empty()) {
        data->filter.clear();
        HistoryChatRefresh(nullptr);
    }
}

void OnViewCount(DialogItem* item, std::int32_t /*value*/) {
    HistoryData* data = Data();
    if (data == nullptr || item == nullptr) {
        return;
    }
    // All are cleared and the clicked one set again, so exactly one view button stays checked even
    // when the checked one is clicked. In that case the count is unchanged and no new listing is
    // made.
    for (DialogButton* button : data->viewButtons) {
        SetButtonChecked(button, false);
    }
    SetButtonChecked(item->AsButton(), true);
    if (item->UserData != data->viewCount) {
        data->viewCount = item->UserData;
        HistoryChatRefresh(nullptr);
    }
}

// The documents folder's folder of the game, made when missing; the
// documents folder itself when it cannot be made.
std::string SaveFolder(Client& client) {
    const std::string documents = Tarnhold::Platform::getInstance()->getDocumentsFolder();
    const std::string folder = documents + "/" + client.GetText("app_name") + "/";
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // The made folder is returned with its trailing slash, the fallback just as the platform gives
    // it.
    return files != nullptr && files->createDirectory(folder) ? folder : documents;
}

// Only asks for a file name. The writing is done in the request's callback, once the player has
// chosen.
void OnSave(DialogItem* /*item*/, std::int32_t /*value*/) {
    Tarnhold::Platform::getInstance()->getFileSave(BuildHistorySaveRequest());
}

// ----- creation

void FindChannelButtons(HistoryData& data) {
    // Children are named "Ch0" to "Ch11", and the index is the channel number used everywhere
    // else. Buttons the layout has checked are unchecked, so the window opens with no channel
    // selected, which lists by the all-channels mask.
    for (std::size_t i = 0; i < HistoryData::kChannelCount; ++i) {
        DialogButton* button = ChildAs<DialogButton>(data.channelPanel, "Ch" + std::to_string(i));
        data.channelButtons[i] = button;
        if (button != nullptr) {
            if (button->IsChecked()) {
                SetButtonChecked(button, false);
            }
            button->SetHookEvent(DialogHook::ButtonClick, &OnChannelClick);
        }
    }
}

// Layouts may lack a button; its function is then simply not hooked.
void HookButton(DialogButton* button, DialogHookFunction function) {
    if (button != nullptr) {
        button->SetHookEvent(DialogHook::ButtonClick, function);
    }
}

// Order matters: the slider is a child of the message list and the channel buttons are children of
// the panel, so each parent is stored before its children are sought. Anything not found stays
// null, and users of these pointers test for that.
void FindItems(HistoryData& data, DialogItem* root) {
    data.toolTips = root->FindChild("ToolTips");
    data.messageList = ChildAs<DialogList>(root, "MessageList");
    data.slider = ChildAs<DialogSlider>(data.messageList, "Slider");
    data.filterField = ChildAs<DialogTextField>(root, "Filter");
    data.channelPanel = root->FindChild("FlagsChannel");
    FindChannelButtons(data);
    data.quoteButton = ChildAs<DialogButton>(root, "Quote");
    data.keepButton = ChildAs<DialogButton>(root, "SelectedWorks");
    data.deleteButton = ChildAs<DialogButton>(root, "Delete");
    data.clearButton = ChildAs<DialogButton>(root, "ClearFilter");
    data.saveButton = ChildAs<DialogButton>(root, "Save");
    for (std::size_t i = 0; i < HistoryData::kViewButtonCount; ++i) {
        data.viewButtons[i] = ChildAs<DialogButton>(root, kViewNames[i]);
    }
}

// Needs the pointers FindItems stored. The view buttons share one handler and are told apart by
// the count in their UserData. The Search button is looked up here because nothing else needs it
// later.
void SetHooks(HistoryData& data, DialogItem* root) {
    HookButton(data.quoteButton, &OnQuote);
    HookButton(data.keepButton, &OnKeep);
    HookButton(data.deleteButton, &OnDelete);
    HookButton(data.clearButton, &OnClearFilter);
    HookButton(data.saveButton, &OnSave);
    for (std::size_t i = 0; i < HistoryData::kViewButtonCount; ++i) {
        HookButton(data.viewButtons[i], &OnViewCount);
        if (data.viewButtons[i] != nullptr) {
            data.viewButtons[i]->UserData = kViewCounts[i];
        }
    }
    if (data.filterField != nullptr) {
        data.filterField->SetHookEvent(DialogHook::TextFieldEnter, &OnApplyFilter);
    }
    HookButton(ChildAs<DialogButton>(root, "Search"), &OnApplyFilter);
}

// The rows' letters are made before the first listing, so that a long
// listing does not stall on them.
void PrepareRowGlyphs(HistoryData& data, Client& client) {
    DialogItem* prototype = data.messageList != nullptr ? data.messageList->FindChild("Prototype") : nullptr;
    DialogText* text = prototype != nullptr ? prototype->AsText() : nullptr;
    if (text == nullptr) {
        return;
    }
    LabelCache& labels = data.dialogSystem->GetLabelCache();
    // The label is fetched with the row prototype's own font and size, because letters made for
    // another pair would not serve the rows.
    engine::Label* label = labels.GetLabel(text->Font, text->Size);
    if (label == nullptr) {
        return;
    }
    // With an atlas and a ready glyph text, the letters go straight into the atlas and the label's
    // own text is left alone.
    if (label->getFontAtlas() != nullptr && !labels.GetGlyphText().empty()) {
        label->getFontAtlas()->prepareLetterDefinitions(labels.GetGlyphText());
        return;
    }
    // Otherwise the label is given the glyph text as its string, and updateContent makes it
    // process that text now instead of at a later draw.
    label->setString(client.GetText(LabelCache::kGlyphTextKey));
    label->updateContent();
}

// Both chat-history buttons of the game screen show the window's state.
void MarkHudButtons(const HistoryData& data, bool open) {
    const DlgWrk::MenuDataGameMain& game = data.dialogSystem->GetGameMenuData();
    // Without a game root there is no game screen, so its item pointers are not touched.
    if (game.gameRoot == nullptr) {
        return;
    }
    for (DialogItem* item : game.hud.items.OpenHistory) {
        DialogButton* button = item != nullptr ? item->AsButton() : nullptr;
        SetButtonChecked(button, open);
        // Flashing ends only on opening; closing the window leaves it as it is.
        if (button != nullptr && open) {
            button->StopFlashing();
        }
    }
}

// Runs on the Create message. The dialog system is stored first because the glyph preparation and
// the button marking use it without a test. Items must be found before they are hooked, and the
// view count and filter must be in place before the first refresh, which lists by them.
void CreateWindow(DialogItem* root) {
    HistoryData* data = Data();
    ChatHistory* history = History();
    Client* client = GetClient();
    if (data == nullptr || history == nullptr || root->GetDialogSystem() == nullptr) {
        return;
    }
    data->dialogSystem = root->GetDialogSystem();
    data->window = root;
    data->parentItem = root;
    FindItems(*data, root);
    SetHooks(*data, root);
    // Stays on for as long as the window lives; DestroyWindow must switch it off again.
    history->SetNoTrim(true);
    data->viewCount = HistoryData::kDefaultViewCount;
    // The checked button and the count are set apart from each other, so kDefaultViewCount has to
    // equal the first entry of kViewCounts for the two to agree.
    SetButtonChecked(data->viewButtons[0], true);
    if (data->filterField != nullptr) {
        // A filter set before the window opened, as SearchHistoryChat does, shows in the field and
        // is used by the refresh below. The "%s" keeps percent signs in the player's text from
        // being read as format codes.
        data->filterField->SetTextFormat("%s", data->filter.c_str());
    }
    PrepareRowGlyphs(*data, *client);
    HistoryChatRefresh(nullptr);
    MarkHudButtons(*data, true);
}

// Undoes what CreateWindow switched on. Without a stored dialog system no window was created, so
// there is nothing to undo. Clearing the filter makes the next opening start unfiltered, unless a
// search sets one first.
void DestroyWindow() {
    HistoryData* data = Data();
    if (data == nullptr || data->dialogSystem == nullptr) {
        return;
    }
    MarkHudButtons(*data, false);
    data->filter.clear();
    if (ChatHistory* history = History()) {
        history->SetNoTrim(false);
    }
    // From here on IsWindowOpen answers false and HistoryChatRefresh returns early, so late
    // notices and save answers do not reach the dead list.
    data->messageList = nullptr;
}

// Returns -1 for keys it does not take, which sends the message on to the default worker.
// Control+C and Control+S count as handled even when no row is selected or the save button is
// missing.
std::int32_t OnKeyDown(DialogItem* item, std::intptr_t key) {
    HistoryData* data = Data();
    DialogSystem* system = item->GetDialogSystem();
    if (data == nullptr || system == nullptr || !ControlHeld(*system)) {
        return -1;
    }
    if (key == kKeyC) {
        if (const ChatHistoryMessage* message = SelectedMessage(*data)) {
            History()->CopyToClipboard(true, message);
        }
        return kWorkHandled;
    }
    if (key == kKeyS) {
        // The shortcut works only where the layout has a save button.
        if (data->saveButton != nullptr) {
            OnSave(item, 0);
        }
        return kWorkHandled;
    }
    return -1;
}

// ----- the limits dialog

HistoryData::LimitRow* RowOfField(HistoryData& data, const DialogItem* field) {
    for (HistoryData::LimitRow& row : data.limitRows) {
        // The null test keeps a null argument from matching a row whose field was not found.
        if (row.field != nullptr && row.field == field) {
            return &row;
        }
    }
    return nullptr;
}

// Checks the typed value and shows any warning, but stores no limit; that waits for
// OnSettingsSave.
void OnLimitEnter(DialogItem* item, std::int32_t /*value*/) {
    HistoryData* data = Data();
    HistoryData::LimitRow* row = data != nullptr ? RowOfField(*data, item) : nullptr;
    if (row != nullptr) {
        CheckHistoryLimitRow(row->channel, ReadInteger(row->field->GetText()));
    }
}

// The array's length is deduced, so a group can grow without a count to keep in step. A value out
// of range, including an empty text read as 0 when 0 is below the minimum, empties the group field
// and leaves the rows alone. A good value goes through each row's own check, with its own warning,
// and is not yet stored.
template <std::size_t N>
void ApplyGroup(DialogTextField* field, const std::int32_t (&channels)[N]) {
    if (field == nullptr) {
        return;
    }
    const std::int32_t value = ReadInteger(field->GetText());
    if (!LimitInRange(value)) {
        field->SetTextFormat("%s", "");
        return;
    }
    for (std::int32_t channel : channels) {
        CheckHistoryLimitRow(channel, value);
    }
}

void OnBlockLeftSet(DialogItem* /*item*/, std::int32_t /*value*/) {
    if (HistoryData* data = Data()) {
        ApplyGroup(data->blockLeft, kLeftGroup);
    }
}

void OnBlockRightSet(DialogItem* /*item*/, std::int32_t /*value*/) {
    if (HistoryData* data = Data()) {
        ApplyGroup(data->blockRight, kRightGroup);
    }
}

void OnSettingsSave(DialogItem* item, std::int32_t /*value*/) {
    HistoryData* data = Data();
    ChatHistory* history = History();
    if (data != nullptr && history != nullptr) {
        // The limits are read from the fields themselves, so a number typed without pressing Enter
        // is saved too, though no warning was shown for it.
        for (const HistoryData::LimitRow& row : data->limitRows) {
            if (row.field != nullptr) {
                // SetLimit takes only the range the dialog allows.
                history->SetLimit(row.channel, ReadInteger(row.field->GetText()));
            }
        }
    }
    // The dialog closes even when there was no data or history to save to.
    if (DialogSystem* system = item != nullptr ? item->GetDialogSystem() : nullptr) {
        system->CloseDialog(kHistoryChatSettingsDialog);
    }
}

// Closing is enough to cancel, since the edits live only in the fields until OnSettingsSave.
void OnSettingsCancel(DialogItem* item, std::int32_t /*value*/) {
    if (DialogSystem* system = item != nullptr ? item->GetDialogSystem() : nullptr) {
        system->CloseDialog(kHistoryChatSettingsDialog);
    }
}

void FindLimitRows(HistoryData& data, DialogItem* channels, const ChatHistory& history) {
    for (std::size_t i = 0; i < HistoryData::kChannelCount; ++i) {
        HistoryData::LimitRow& row = data.limitRows[i];
        // Resetting the row drops the pointers of an earlier opening, so a field missing this time
        // is null and not stale.
        row = HistoryData::LimitRow{};
        row.channel = static_cast<std::int32_t>(i);
        row.field = ChildAs<DialogTextField>(channels, "Channel" + std::to_string(i));
        if (row.field == nullptr) {
            continue;
        }
        row.warning = ChildAs<DialogText>(row.field, "Warning");
        if (row.warning != nullptr) {
            // Warnings start hidden; CheckHistoryLimitRow brings one back when a new limit would
            // cost messages.
            row.warning->Suspend();
        }
        row.field->SetHookEvent(DialogHook::TextFieldEnter, &OnLimitEnter);
        row.field->SetTextFormat("%d", history.GetLimit(row.channel));
    }
}

// Runs on the Create message of the limits dialog. The per-channel fields start with the current
// limits, the two group fields empty. The channel panel may be missing: the lookups below it then
// give null and nothing is hooked.
void CreateSettings(DialogItem* root) {
    HistoryData* data = Data();
    ChatHistory* history = History();
    if (data == nullptr || history == nullptr) {
        return;
    }
    data->settingsWindow = root;
    DialogItem* channels = root->FindChild("Channels");
    FindLimitRows(*data, channels, *history);
    HookButton(ChildAs<DialogButton>(root, "Cancel"), &OnSettingsCancel);
    HookButton(ChildAs<DialogButton>(root, "Save"), &OnSettingsSave);
    HookButton(ChildAs<DialogButton>(channels, "BlockLeftSet"), &OnBlockLeftSet);
    HookButton(ChildAs<DialogButton>(channels, "BlockRightSet"), &OnBlockRightSet);
    data->blockLeft = ChildAs<DialogTextField>(channels, "BlockLeft");
    data->blockRight = ChildAs<DialogTextField>(channels, "BlockRight");
    for (DialogTextField* field : {data->blockLeft, data->blockRight}) {
        if (field != nullptr) {
            field->SetTextFormat("%s", "");
        }
    }
}

} // namespace

// ----- operations other code calls

HistoryChannelSelection SelectHistoryChannels(const std::array<bool, 12>& checked) {
    // One checked button gives that channel itself, several give the masked mode with one bit per
    // channel. Only 3 checked gives channel 3 and mask 8; 2 and 5 give kMaskedChannels and 4 + 32
    // = 36; none gives kMaskedChannels with the all-channels mask. The kept channel sets no bit,
    // so 0 and 3 together give mask 8, and 0 alone gives channel 0 with mask 0.
    std::int32_t count = 0;
    std::int32_t mask = 0;
    std::int32_t last = -1;
    for (std::int32_t channel = 0; channel < static_cast<std::int32_t>(checked.size()); ++channel) {
        if (!checked[static_cast<std::size_t>(channel)]) {
            continue;
        }
        ++count;
        last = channel;
        if (channel != kKeptChannel) {
            mask |= 1 << channel;
        }
    }
    return {count == 1 ? last : ChatHistory::kMaskedChannels, count > 0 ? mask : ChatHistory::kAllChannelsMask};
}

// Every change of channel, filter, view count or message ends up here. The click is applied first,
// because the selection is then read from the buttons themselves. Without a window the list is
// null and the call does nothing, so callers need not check.
void HistoryChatRefresh(DialogButton* clicked) {
    HistoryData* data = Data();
    ChatHistory* history = History();
    if (data == nullptr || history == nullptr || data->messageList == nullptr) {
        return;
    }
    if (clicked != nullptr) {
        ApplyChannelClick(*data, *clicked);
    }
    const HistoryChannelSelection selection = CurrentSelection(*data);
    history->ListMessages(data->messageList, selection.channel, data->viewCount, selection.mask, data->filter);
    if (data->slider != nullptr) {
        data->slider->SetPosition(kSliderAtNewest);
    }
}

// Called with the channel that got a message. While a filter is set the listing is left as it
// stands. Otherwise it is made again, in the same scroll place, if the channel's button is checked
// or no button is: with only 2 checked, a message in 4 changes nothing. A channel outside the
// range counts as not shown.
void HistoryChatOnNewMessage(std::int32_t channel) {
    HistoryData* data = Data();
    if (data == nullptr || !IsWindowOpen(*data) || !data->filter.empty()) {
        return;
    }
    bool anyChecked = false;
    for (DialogButton* button : data->channelButtons) {
        anyChecked = anyChecked || (button != nullptr && button->IsChecked());
    }
    const bool shown = channel >= 0 && channel < static_cast<std::int32_t>(HistoryData::kChannelCount) &&
                       data->channelButtons[static_cast<std::size_t>(channel)] != nullptr &&
                       data->channelButtons[static_cast<std::size_t>(channel)]->IsChecked();
    if (anyChecked && !shown) {
        return;
    }
    ListAgainKeepingScroll(*data);
}

// Works with the window closed too: the filter waits in the data and CreateWindow puts it in the
// field. It does not list again, so the caller must refresh.
void SetHistoryChatFilter(const std::string& filter) {
    HistoryData* data = Data();
    if (data == nullptr) {
        return;
    }
    data->filter = filter;
    if (IsWindowOpen(*data) && data->filterField != nullptr) {
        data->filterField->SetTextFormat("%s", filter.c_str());
    }
}

const std::string& GetHistoryChatFilter() {
    // The function returns a reference, so the empty answer needs a string that outlives the call.
    // Otherwise the caller gets the live filter, which later changes will alter.
    static const std::string kNone;
    return Data() != nullptr ? Data()->filter : kNone;
}

// The filter is set before the dialog opens, because CreateWindow makes its first listing with it.
// An open window gets no Create message and has to be refreshed here.
void SearchHistoryChat(DialogSystem& system, const std::string& text) {
    SetHistoryChatFilter(text);
    if (system.IsDialogOpen(kHistoryChatDialog)) {
        HistoryChatRefresh(nullptr);
    } else {
        system.OpenDialog(kHistoryChatDialog);
    }
}

Tarnhold::Platform::GetFileOpenDataIn BuildHistorySaveRequest() {
    Tarnhold::Platform::GetFileOpenDataIn request;
    Client* client = GetClient();
    // Without a client the request goes back at its defaults, with no callback set here.
    if (client == nullptr) {
        return request;
    }
    request.initialFolder = SaveFolder(*client);
    request.title = client->GetText("history_file_save");
    request.filters.emplace_back(client->GetText("history_file_mask_html"), "*.html");
    request.filters.emplace_back(client->GetText("history_file_mask_txt"), "*.txt");
    // Only the chosen path is wanted; ListMessages gets it below.
    request.readContents = false;
    // The answer comes frames later: the window may have closed meanwhile.
    request.callback = [](const Tarnhold::Platform::GetFileOpenDataOut& result) {
        // The callback captures nothing and fetches data and history again, so it holds no pointer
        // that could die while the player chooses. An empty path ends it.
        HistoryData* data = Data();
        ChatHistory* history = History();
        if (result.path.empty() || data == nullptr || history == nullptr || !IsWindowOpen(*data)) {
            return;
        }
        // The selection, count and filter are those at the time of the answer, not of the request.
        // The call matches the one in HistoryChatRefresh, with the path added.
        const HistoryChannelSelection selection = CurrentSelection(*data);
        history->ListMessages(data->messageList, selection.channel, data->viewCount, selection.mask, data->filter,
                              result.path.c_str());
    };
    return request;
}

void CheckHistoryLimitRow(std::int32_t channel, std::int32_t value) {
    HistoryData* data = Data();
    ChatHistory* history = History();
    Client* client = GetClient();
    if (data == nullptr || history == nullptr || channel < 0 ||
        channel >= static_cast<std::int32_t>(HistoryData::kChannelCount)) {
        return;
    }
    HistoryData::LimitRow& row = data->limitRows[static_cast<std::size_t>(channel)];
    if (row.field == nullptr) {
        return;
    }
    if (row.warning != nullptr) {
        // An old warning is hidden first, so that it stays away when the new value is out of range
        // or costs no messages.
        row.warning->Suspend();
    }
    if (!LimitInRange(value)) {
        // A rejected value is replaced by the limit now in force.
        row.field->SetTextFormat("%d", history->GetLimit(channel));
        return;
    }
    // The warning tells how many stored messages exceed the new limit: with 800 stored and a limit
    // of 500, CountDelete is 800 - 500 = 300. A limit equal to the stored number gives no warning.
    const std::int32_t stored = static_cast<std::int32_t>(history->GetChannel(channel).size());
    if (value < stored && row.warning != nullptr) {
        VarMap variables;
        variables.Set(ComputeVarId("CountDelete"), stored - value);
        const std::string warning = client->GetText("history_setting_warning", &variables);
        row.warning->SetText(warning.c_str(), warning.size());
        row.warning->RebuildText(false);
        row.warning->Restore();
    }
    // Writing the number back cleans up what was typed: "0500abc" was read as 500 and now shows as
    // 500.
    row.field->SetTextFormat("%d", value);
}

// ----- the work functions

std::int32_t Menu_HistoryChat(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    // Create, Destroy and hover notices also go on to the default worker after their own handling.
    // Only handled keys, tooltip requests and observed events return early.
    if (item != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            CreateWindow(item);
            break;
        case DialogMessage::Destroy:
            DestroyWindow();
            break;
        case DialogMessage::KeyDown:
            if (const std::int32_t handled = OnKeyDown(item, param1); handled >= 0) {
                return handled;
            }
            break;
        case DialogMessage::ChildNotify:
            if (Data() != nullptr) {
                // The tooltip item comes from FindItems, so hover notices are forwarded only while
                // the window's data exists.
                DlgWrk::ForwardHover(Data()->toolTips, param1, param2);
            }
            break;
        case DialogMessage::ToolTipsRequest:
            return 0;
        case DialogMessage::ObservedEvent:
            return kWorkHandled;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t Menu_HistoryChatSettings(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2) {
    // Only creation needs work here; the hooks set in CreateSettings do the rest, and every
    // message still reaches the default worker.
    if (item != nullptr && message == DialogMessage::Create) {
        CreateSettings(item);
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterHistoryChatWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_HistoryChat", &Menu_HistoryChat);
    system.AddWorkFunction("Menu_HistoryChatSettings", &Menu_HistoryChatSettings);
}
