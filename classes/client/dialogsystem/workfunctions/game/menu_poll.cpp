// Sections: the window's state and items; the requests; the three levels
// (refresh); selecting, going back, voting and adding an answer; creation,
// the timer and the work function; reading update 250.

#include "classes/client/dialogsystem/workfunctions/game/menu_poll.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_items.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/net_string_helper.h"
#include "classes/entities/var_id.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using DlgWrk::ChildAs;
using DlgWrk::SetShown;

using PollData = DlgWrk::MenuDataPollMain;

// The texts the window writes itself.
constexpr const char* kChoosePoll = "Выберите голосование";
constexpr const char* kChooseCategory = "Выберите категорию голосования";
constexpr const char* kAnswersHeader = "варианты";
constexpr const char* kVotesHeader = "голоса";
// A raw string: the backslash and the n stay two characters in the text handed to the list,
// instead of becoming a line break here. kNamedValueFormat is written the same way.
constexpr const char* kOwnersHeader = R"(\nВладельцы:)";
constexpr const char* kNamedValueFormat = R"(\n\c<100 255 100>%s:\b %d)";
constexpr const char* kOwnerFormat = "  %s";
constexpr const char* kMark = "[x] ";
// The mode whose answers show count A and mark A.
constexpr std::uint8_t kModeA = 1;
// The header rows' data: no answer.
constexpr std::int32_t kHeaderRow = -1;
// The size of Format's stack buffer. snprintf cuts a longer line to fit and still ends it with a
// zero, so a long name from the server is shortened and cannot overrun the buffer.
constexpr std::size_t kLineBytes = 8192 + 64;

// Null as long as no PollData instance exists, so the hooks, the timer and PollReceive test the
// result before using it.
PollData* Data() {
    return PollData::instance;
}

// ContentList is tested as well as the dialog system because Destroy nulls the list but leaves
// dialogSystem set.
bool IsOpen(const PollData& data) {
    return data.ContentList != nullptr && data.dialogSystem != nullptr && data.dialogSystem->IsDialogOpen(kPollDialog);
}

// The format must take the text first and the number second. A format with only %s, such as
// kOwnerFormat, is fine too: snprintf ignores surplus arguments, which is why the owners pass a
// plain 0.
std::string Format(const char* format, const std::string& text, std::int32_t value) {
    char line[kLineBytes];
    std::snprintf(line, sizeof line, format, text.c_str(), value);
    return line;
}

bool AltHeld(const DialogSystem& system) {
    return system.IsKeyDown(DialogKey::LeftAlt) || system.IsKeyDown(DialogKey::RightAlt);
}

// Mode 1 shows count A; any other mode value falls to count B. ShownMark splits the modes in the
// same way, so the count and the mark of a row belong together.
std::int32_t ShownCount(const PollData::Answer& answer, std::uint8_t mode) {
    return mode == kModeA ? answer.countA : answer.countB;
}

bool ShownMark(const PollData::Answer& answer, std::uint8_t mode) {
    return mode == kModeA ? answer.markA : answer.markB;
}

// The row's data of a list's selected row; false without one.
bool SelectedData(const DialogList* list, std::int32_t& row, std::int32_t& data) {
    if (list == nullptr) {
        return false;
    }
    // The row is written even when the function then returns false, so callers must test the
    // result before they use either output.
    row = list->GetSelected();
    if (row < 0 || static_cast<std::size_t>(row) >= list->GetRows().size()) {
        return false;
    }
    data = list->GetRows()[static_cast<std::size_t>(row)].Data;
    return true;
}

// The sorted, distinct category names. ShowCategories stores positions in this vector as row data
// and OnSelectContent builds the vector again to look them up, so the order must depend on the
// entries alone. Entries in categories B, A, B give A, B, and row data 1 means B.
std::vector<std::string> Categories(const PollData& data) {
    std::vector<std::string> categories;
    for (const PollData::Entry& entry : data.entries) {
        categories.push_back(entry.category);
    }
    std::sort(categories.begin(), categories.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
    return categories;
}

// ----- the requests

void SendDetailsRequest(const PollData& data) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    NetBitStream stream;
    stream.WriteUInt8(MsgPollAnswer);
    stream.WriteUInt8(kPollDetails);
    // The poll is named by its id, and the version held goes along: 0 just after a poll is picked,
    // otherwise the one read with the last complete details.
    stream.WriteUInt32(static_cast<std::uint32_t>(data.details.pollId));
    stream.WriteUInt32(static_cast<std::uint32_t>(data.details.version));
    client->Send(stream);
}

void SendListRequest(const PollData& data) {
    if (Client* client = GetClient()) {
        client->SendPollAnswer(static_cast<std::uint32_t>(data.listVersion));
    }
}

void SendVote(const PollData& data, const PollData::Answer& answer, bool alt) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    // In mode 1 the answer is named by its text, through the same client call that OnAddAnswer
    // uses for a new answer. In the other modes it is named by its id, in a message written here.
    if (data.details.mode == kModeA) {
        client->SendPollTextAnswer(static_cast<std::uint32_t>(data.details.pollId), answer.text, alt);
        return;
    }
    NetBitStream stream;
    stream.WriteUInt8(MsgPollAnswer);
    stream.WriteUInt8(kPollVote);
    stream.WriteUInt32(static_cast<std::uint32_t>(data.details.pollId));
    stream.WriteUInt32(static_cast<std::uint32_t>(answer.id));
    stream.WriteBit(alt);
    client->Send(stream);
}

// ----- the three levels

void SetCaption(PollData& data) {
    if (data.Caption == nullptr) {
        return;
    }
    // The names come from the server: appended as text.
    const std::string caption = data.category + "/" + data.title;
    // The slash is written at every level: the category list shows "/", a category named Game
    // shows "Game/", and an open poll adds its title after that.
    data.Caption->ClearText();
    data.Caption->AppendText(caption.c_str(), caption.size());
    data.Caption->RebuildText(false);
}

void SetContent(PollData& data, const std::string& text) {
    if (data.Content == nullptr) {
        return;
    }
    // Content holds one element at a time, so the old text is cleared before the new one is added,
    // and the rows are updated last.
    data.Content->Clear();
    data.Content->AddElementEx(text, 0, true, 0, 0, true);
    data.Content->UpdateRows();
}

std::string DetailsText(const PollData& data) {
    const PollData::Details& details = data.details;
    std::string text = details.description;
    std::vector<std::uint32_t> ids;
    // The ids are collected and sorted first, so the lines come out in id order whatever order
    // ForEach visits them in.
    details.names.ForEach([&ids](std::uint32_t id, const std::string&) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    for (const std::uint32_t id : ids) {
        // Get can be dereferenced here because each id was just taken from the same names table. A
        // name Votes with the value 12 ends its line in "Votes:\b 12".
        text += Format(kNamedValueFormat, *details.names.Get(id), details.variables.Get(id));
    }
    // The flag decides on the header, not the number of owners: a set flag with an empty list
    // still shows the header alone.
    if (details.ownersFlag) {
        text += kOwnersHeader;
        for (const std::string& owner : details.owners) {
            text += Format(kOwnerFormat, owner, 0);
        }
    }
    return text;
}

// The answers' order: by text, or by the shown count from the most.
std::vector<std::size_t> AnswerOrder(const PollData& data) {
    const std::vector<PollData::Answer>& answers = data.details.answers;
    const std::uint8_t mode = data.details.mode;
    // Indices are sorted instead of the answers, so details.answers keeps the server's order and
    // an index stays valid as row data under either sorting.
    std::vector<std::size_t> order(answers.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (data.sortByText) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return answers[a].text < answers[b].text; });
    } else {
        // Stable, so answers with equal counts keep the order in which they were received. Counts
        // 3, 7, 7 give the order 1, 2, 0.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return ShownCount(answers[a], mode) > ShownCount(answers[b], mode);
        });
    }
    return order;
}

// Needs a non-null ContentList and lists already emptied, both of which Refresh sees to. The
// header must be added first: the select hooks take row 0 as a sort button and OnVote refuses it.
void ShowDetails(PollData& data) {
    SetContent(data, DetailsText(data));
    DialogList& answers = *data.ContentList;
    answers.AddElementEx(kAnswersHeader, kHeaderRow, true, 0, 0);
    if (data.ContentListRang != nullptr) {
        data.ContentListRang->AddElementEx(kVotesHeader, kHeaderRow, true, 0, 0);
    }
    const std::uint8_t mode = data.details.mode;
    for (const std::size_t index : AnswerOrder(data)) {
        const PollData::Answer& answer = data.details.answers[index];
        const std::string text = (ShownMark(answer, mode) ? kMark : "") + answer.text;
        // The row data is the answer's index in details.answers, not its place on screen. OnVote
        // reads it back, so sorting does not change which answer is voted for.
        const std::int32_t height = answers.AddElementEx(text, static_cast<std::int32_t>(index), true, 0, 0, true);
        if (data.ContentListRang != nullptr) {
            // As high as the answer's row, so that the two lists stay aligned.
            data.ContentListRang->AddElementEx(std::to_string(ShownCount(answer, mode)),
                                               static_cast<std::int32_t>(index), true, 0, height);
        }
    }
    answers.UpdateRows();
    if (data.ContentListRang != nullptr) {
        data.ContentListRang->UpdateRows();
    }
    if (data.AddAnswerText != nullptr) {
        data.AddAnswerText->SetTextFormat("%s", "");
    }
    for (DialogItem* item : {static_cast<DialogItem*>(data.PagePrev), static_cast<DialogItem*>(data.AddAnswer),
                             static_cast<DialogItem*>(data.Poll), static_cast<DialogItem*>(data.AddAnswerText)}) {
        SetShown(item, true);
    }
}

// The common end of the two upper levels: brings the lists up to date and hides the controls that
// only make sense inside a poll. The back button is hidden at the category level, which has
// nothing above it.
void ShowRowsAbove(PollData& data, bool back) {
    if (data.ContentListRang != nullptr) {
        data.ContentListRang->UpdateRows();
    }
    data.ContentList->UpdateRows();
    SetShown(data.PagePrev, back);
    for (DialogItem* item : {static_cast<DialogItem*>(data.AddAnswer), static_cast<DialogItem*>(data.Poll),
                             static_cast<DialogItem*>(data.AddAnswerText)}) {
        SetShown(item, false);
    }
}

void ShowPolls(PollData& data) {
    for (std::size_t i = 0; i < data.entries.size(); ++i) {
        if (data.entries[i].category == data.category) {
            // The row data is the index in entries, not the row number. With categories A, B, A,
            // the two rows shown for A carry 0 and 2, which OnSelectContent uses to find the
            // title.
            data.ContentList->AddElementEx(data.entries[i].title, static_cast<std::int32_t>(i), true, 0, 0, true);
        }
    }
    SetContent(data, kChoosePoll);
    ShowRowsAbove(data, true);
}

void ShowCategories(PollData& data) {
    const std::vector<std::string> categories = Categories(data);
    for (std::size_t i = 0; i < categories.size(); ++i) {
        data.ContentList->AddElementEx(categories[i], static_cast<std::int32_t>(i), true, 0, 0, true);
    }
    SetContent(data, kChooseCategory);
    ShowRowsAbove(data, false);
}

// The level follows from two strings: a title means the details, a category without a title means
// its polls, and neither means the categories. Changing level is therefore a matter of setting or
// clearing these strings and calling this function.
void Refresh(PollData& data) {
    if (data.ContentList == nullptr) {
        return;
    }
    // The functions for the three levels only append rows, so both lists must be emptied first or
    // the rows of the previous level would remain.
    data.ContentList->Clear();
    if (data.ContentListRang != nullptr) {
        data.ContentListRang->Clear();
    }
    if (!data.title.empty()) {
        ShowDetails(data);
    } else if (!data.category.empty()) {
        ShowPolls(data);
    } else {
        ShowCategories(data);
    }
    SetCaption(data);
}

// ----- selecting, going back, voting and adding an answer

void OnSelectContent(DialogItem* /*item*/, std::int32_t /*value*/) {
    // What a click means depends on the level shown, tested deepest first as in Refresh: sort by
    // text or mark an answer, ask for a poll, or enter a category.
    PollData* data = Data();
    std::int32_t row = -1;
    std::int32_t value = 0;
    if (data == nullptr || !SelectedData(data->ContentList, row, value)) {
        return;
    }
    if (!data->title.empty()) {
        if (row == 0) {
            data->sortByText = true;
            // The selection is dropped before the rows are rebuilt, so that the header does not
            // stay selected.
            data->ContentList->SetSelected(-1);
            Refresh(*data);
        }
        return; // an answer stays selected for the vote
    }
    if (!data->category.empty()) {
        if (value >= 0 && static_cast<std::size_t>(value) < data->entries.size()) {
            // Only details.title is set, not data->title, so the window stays on the list of
            // polls. It moves to the details when PollReceive takes the title from the server's
            // reply.
            data->details.title = data->entries[static_cast<std::size_t>(value)].title;
            // The id is computed from the title, just as ReadDetails does for a reply, because the
            // list entries carry no id.
            data->details.pollId = static_cast<std::int32_t>(ComputeVarId(data->details.title));
            // The version held belongs to the details read before, perhaps of another poll, so the
            // request starts from 0.
            data->details.version = 0;
            SendDetailsRequest(*data);
        }
        return;
    }
    const std::vector<std::string> categories = Categories(*data);
    if (value >= 0 && static_cast<std::size_t>(value) < categories.size()) {
        data->category = categories[static_cast<std::size_t>(value)];
        // No request is needed here: the titles of the category's polls are already in entries.
        Refresh(*data);
    }
}

void OnSelectCounts(DialogItem* /*item*/, std::int32_t /*value*/) {
    PollData* data = Data();
    std::int32_t row = -1;
    std::int32_t value = 0;
    if (data == nullptr || !SelectedData(data->ContentListRang, row, value) || row != 0) {
        return;
    }
    // In the list of counts only the header does anything: it switches the order to the shown
    // count, the highest first. OnSelectContent switches back to the order by text.
    data->sortByText = false;
    data->ContentListRang->GetRows()[0].button->SetUnchecked();
    data->ContentListRang->SetSelected(-1);
    Refresh(*data);
}

// Goes up one level at a time. Clearing the title keeps the category, so the list of polls it came
// from is shown again; at the category level nothing is cleared and the window is just redrawn.
void OnBack(DialogItem* /*item*/, std::int32_t /*value*/) {
    PollData* data = Data();
    if (data == nullptr) {
        return;
    }
    if (!data->title.empty()) {
        data->title.clear();
    } else if (!data->category.empty()) {
        data->category.clear();
    }
    Refresh(*data);
}

void OnVote(DialogItem* /*item*/, std::int32_t /*value*/) {
    PollData* data = Data();
    std::int32_t row = -1;
    std::int32_t value = 0;
    // A vote needs an open poll and a selected answer. Row 0 is the header, and the row data must
    // still fall inside the answers now held before it is used as an index.
    if (data == nullptr || data->title.empty() || !SelectedData(data->ContentList, row, value) || row == 0 ||
        value < 0 || static_cast<std::size_t>(value) >= data->details.answers.size()) {
        return;
    }
    SendVote(*data, data->details.answers[static_cast<std::size_t>(value)], AltHeld(*data->dialogSystem));
    // Asks for the details right behind the vote, so the new counts need not wait for the timer.
    SendDetailsRequest(*data);
    // The row is released after the vote, so pressing the button again does nothing until an
    // answer is selected anew.
    data->ContentList->GetRows()[static_cast<std::size_t>(row)].button->SetUnchecked();
    data->ContentList->SetSelected(-1);
}

void OnAddAnswer(DialogItem* /*item*/, std::int32_t /*value*/) {
    PollData* data = Data();
    Client* client = GetClient();
    if (data == nullptr || data->AddAnswerText == nullptr || client == nullptr) {
        return;
    }
    const std::string text = data->AddAnswerText->GetText();
    // With nothing typed, the button puts the cursor in the field and sends nothing.
    if (text.empty()) {
        data->AddAnswerText->TakeFocus();
        return;
    }
    client->SendPollTextAnswer(static_cast<std::uint32_t>(data->details.pollId), text, false);
    SendDetailsRequest(*data);
    // Focus is released only if this field holds it, so that focus on another item is left alone.
    if (data->dialogSystem->GetFocusId() == data->AddAnswerText->Id) {
        data->AddAnswerText->ReleaseFocus();
    }
    data->AddAnswerText->SetTextFormat("%s", "");
}

// ----- creation, the timer and the work function

void Hook(DialogItem* item, std::int32_t hook, DialogHookFunction function) {
    if (item != nullptr) {
        item->SetHookEvent(hook, function);
    }
}

// The items must be found before they can be hooked, and the versions are zeroed before the list
// request, which sends listVersion. The entries of an earlier opening are kept, so the Refresh
// that Menu_Poll makes next can show them until the reply arrives.
void Create(DialogItem* root) {
    PollData* data = Data();
    if (data == nullptr || root->GetDialogSystem() == nullptr) {
        return;
    }
    data->dialogSystem = root->GetDialogSystem();
    data->root = root;
    data->parentItem = root;
    data->ContentList = ChildAs<DialogList>(root, "ContentList");
    data->ContentListRang = ChildAs<DialogList>(root, "ContentListRang");
    data->Content = ChildAs<DialogList>(root, "Content");
    data->Caption = ChildAs<DialogText>(root, "Caption");
    data->PagePrev = ChildAs<DialogButton>(root, "PagePrev");
    data->AddAnswer = ChildAs<DialogButton>(root, "AddAnswer");
    data->Poll = ChildAs<DialogButton>(root, "Poll");
    data->AddAnswerText = ChildAs<DialogTextField>(root, "AddAnswerText");
    data->SliderAnswer = ChildAs<DialogSlider>(root, "SliderAnswer");
    Hook(data->PagePrev, DialogHook::ButtonClick, &OnBack);
    Hook(data->AddAnswer, DialogHook::ButtonClick, &OnAddAnswer);
    Hook(data->Poll, DialogHook::ButtonClick, &OnVote);
    Hook(data->ContentList, DialogHook::ListSelect, &OnSelectContent);
    Hook(data->ContentListRang, DialogHook::ListSelect, &OnSelectCounts);
    data->listVersion = 0;
    data->details.version = 0;
    data->sortByText = true;
    // Both strings are cleared, so the window opens at the category level whatever was shown when
    // it closed.
    data->category.clear();
    data->title.clear();
    hud_items::MarkWindowOpen(hud_items::HudButton(*data->dialogSystem, &DlgWrk::HudItems::Poll));
    SendListRequest(*data);
}

void Destroy() {
    PollData* data = Data();
    if (data == nullptr || data->dialogSystem == nullptr) {
        return;
    }
    hud_items::MarkWindowClosed(hud_items::HudButton(*data->dialogSystem, &DlgWrk::HudItems::Poll));
    // A null ContentList is what IsOpen and Refresh go by: a reply that comes after closing still
    // updates the stored polls but touches no rows.
    data->ContentList = nullptr;
    data->ContentListRang = nullptr;
    data->Content = nullptr;
    data->Caption = nullptr;
    data->AddAnswerText = nullptr;
}

// Asks again for what the window shows, every interval of the client clock.
void OnUpdate() {
    PollData* data = Data();
    Client* client = GetClient();
    if (data == nullptr || client == nullptr) {
        return;
    }
    const std::int32_t now = client->NowMs();
    // The first call only notes the time and sends nothing; Create has already asked for the list.
    if (!data->timerStarted) {
        data->timerStarted = true;
        data->lastRequestMs = now;
        return;
    }
    // Unsigned, so that a clock past the int32 range still gives the span.
    const auto elapsed =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(data->lastRequestMs));
    // The span must exceed the interval; an equal one still waits. For the subtraction above, a
    // last request at 2147483600 and a clock wrapped to -2147483600 give 96 ms.
    if (elapsed <= kPollRequestIntervalMs) {
        return;
    }
    // Both upper levels are built from the list, so only an open poll asks for details.
    if (!data->title.empty()) {
        SendDetailsRequest(*data);
    } else {
        SendListRequest(*data);
    }
    // Only the timer moves this time. Requests sent by a click or a vote do not put off the next
    // regular one.
    data->lastRequestMs = now;
}

void OnSliderMoved(std::intptr_t reporter) {
    PollData* data = Data();
    // The notification carries the id of the child that moved, so movements of other children are
    // ignored.
    if (data == nullptr || data->SliderAnswer == nullptr || reporter != data->SliderAnswer->Id) {
        return;
    }
    const float position = data->SliderAnswer->GetPosition();
    // One slider drives both lists. Their rows have matching heights, so the same position keeps
    // each count beside its answer.
    for (DialogList* list : {data->ContentList, data->ContentListRang}) {
        if (list != nullptr) {
            list->SetScrollPos(position);
        }
    }
}

// ----- reading update 250

bool ReadList(NetBitStream& stream, std::vector<PollData::Entry>& entries, std::int32_t& version) {
    // The list has no count: a set bit precedes each entry and a clear bit ends it, with the
    // version behind.
    while (stream.ReadBit()) {
        PollData::Entry entry;
        ReadBitStreamString(stream, entry.title, true);
        ReadBitStreamString(stream, entry.category, true);
        // Tested before the entry is stored, so a half-read one is not kept and the loop ends at
        // the first failure.
        if (stream.IsFailed()) {
            return false;
        }
        entries.push_back(std::move(entry));
    }
    // The stream is tested again because a failed read of the bit must not pass for the end of the
    // list.
    return !stream.IsFailed() && stream.ReadInt32(version);
}

bool ReadAnswers(NetBitStream& stream, std::vector<PollData::Answer>& answers) {
    std::int32_t count = 0;
    if (!stream.ReadInt32(count)) {
        return false;
    }
    // A count of zero or below gives no answers and still succeeds. The vector grows with each
    // answer read instead of by the announced count, so a count larger than the data stops at the
    // first failed read.
    for (std::int32_t i = 0; i < count; ++i) {
        PollData::Answer answer;
        ReadBitStreamString(stream, answer.text, true);
        stream.ReadInt32(answer.id);
        stream.ReadInt32(answer.countA);
        stream.ReadInt32(answer.countB);
        answer.markA = stream.ReadBit();
        answer.markB = stream.ReadBit();
        if (stream.IsFailed()) {
            return false;
        }
        answers.push_back(std::move(answer));
    }
    return true;
}

bool ReadDetails(NetBitStream& stream, PollData::Details& details) {
    // The reads follow the message's field order, so moving one would shift everything behind it.
    // Failure is tested at a few points rather than after each field, and the caller discards the
    // whole result on false.
    ReadBitStreamString(stream, details.title, true);
    ReadBitStreamString(stream, details.description, true);
    ReadBitStreamString(stream, details.text3, true);
    ReadBitStreamString(stream, details.text4, true);
    stream.ReadInt32(details.value);
    stream.ReadByte(details.mode);
    details.variables.ReadBits(stream);
    details.names.ReadBits(stream);
    if (stream.IsFailed() || !ReadAnswers(stream, details.answers)) {
        return false;
    }
    details.ownersFlag = stream.ReadBit();
    // The owners are present in the stream only when the flag is set, in the same form as the
    // list: a set bit before each name and a clear bit at the end.
    if (details.ownersFlag) {
        while (stream.ReadBit()) {
            std::string owner;
            ReadBitStreamString(stream, owner, false);
            if (stream.IsFailed()) {
                return false;
            }
            details.owners.push_back(std::move(owner));
        }
    }
    stream.ReadInt32(details.version);
    details.pollId = static_cast<std::int32_t>(ComputeVarId(details.title));
    return !stream.IsFailed();
}

} // namespace

// Each reply is read into local objects and moved into the window's data only when complete, so a
// cut message leaves the previous state whole. The data is updated even while the window is
// closed, and the result is true in every case.
bool PollReceive(NetBitStream& stream) {
    PollData* data = Data();
    std::uint8_t kind = 0;
    stream.ReadByte(kind);
    if (kind == kPollList) {
        std::vector<PollData::Entry> entries;
        std::int32_t version = 0;
        if (!ReadList(stream, entries, version)) {
            engine::log("poll list cut short: kept the one before");
        } else if (data != nullptr) {
            data->entries = std::move(entries);
            data->listVersion = version;
        }
    } else if (kind == kPollDetails) {
        PollData::Details details;
        if (!ReadDetails(stream, details)) {
            engine::log("poll details cut short: kept the ones before");
        } else if (data != nullptr) {
            // The title is copied before details is moved from. Setting it is also what takes the
            // window to the details level at the next Refresh.
            data->title = details.title;
            data->details = std::move(details);
        }
    }
    // Reached after a failed read too; the window is then redrawn from the data that was kept.
    if (data != nullptr && IsOpen(*data)) {
        Refresh(*data);
    }
    return true;
}

std::int32_t Menu_Poll(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (item != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            // Create only finds the items and sets the state; the Refresh behind it fills the
            // rows.
            Create(item);
            if (PollData* data = Data()) {
                Refresh(*data);
            }
            break;
        case DialogMessage::Refresh:
            if (PollData* data = Data()) {
                Refresh(*data);
            }
            break;
        case DialogMessage::Destroy:
            Destroy();
            break;
        case DialogMessage::Update:
            OnUpdate();
            break;
        case DialogMessage::ChildNotify:
            // For this message param1 holds the child's own message and param2 the child's id.
            if (param1 == DialogMessage::PositionChanged) {
                OnSliderMoved(param2);
            }
            break;
        case DialogMessage::ToolTipsRequest:
            // The one message that does not go on to DefaultWorker. The others get the default
            // handling after the window's own, and a null item gets only the default.
            return 0;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterPollWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Poll", &Menu_Poll);
}
