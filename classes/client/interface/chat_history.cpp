// Sections: life (open, save, clear, append); selection and filters; the
// listing and its export; quotes; the window's keep and delete.

#include "classes/client/interface/chat_history.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/interface/interface.h"
#include "classes/common/case_map.h"
#include "classes/common/file_helper.h"
#include "classes/common/string_helper.h"
#include "engine/core/log.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

namespace {

// The first argument already ends in a slash, so "a/" and channel 3 give "a/ch_3.log".
constexpr const char* kChannelFileFormat = "%sch_%d.log";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr const char* kHtmlExtension = ".html";
// A name without an extension, or with one longer than this (a dot in a
// folder name), gains ".html" when no such file exists.
constexpr std::size_t kLongestExtension = 5;
constexpr const char* kHtmlStart = "<body style='background-color: #001e14;font-family: Verdana'>";
constexpr const char* kHtmlEnd = "</body>";
// A day filter: "2020.01.05".
constexpr std::size_t kDayFilterLength = 10;
// Offsets into the ten characters: in "2020.01.05" the dots stand at 4 and 7, the month starts at
// 5 and the day at 8.
constexpr std::size_t kDayFilterMonth = 5;
constexpr std::size_t kDayFilterDay = 8;
constexpr std::size_t kDayFilterFirstDot = 4;
constexpr std::size_t kDayFilterSecondDot = 7;
// Nine digits are at most 999999999, which still fits the signed 32-bit value they are added up
// in.
constexpr std::int32_t kMaxFilterDigits = 9;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An empty folder stays empty: a lone slash would turn a relative path into one from the root.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

bool ValidChannel(std::int32_t channel) {
    return channel >= 0 && channel < ChatHistory::kChannelCount;
}

// Writes beside `path` and renames into place, so that a failed or
// interrupted write leaves the previous file whole.
bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    // The temporary file lies in the same folder, so the rename stays within one file system.
    const std::string temporary = path + kTemporarySuffix;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here after a
    // write that seemed whole. The rename therefore waits for both results.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The decimal number of a lowered filter from `offset` (digits only).
std::int32_t FilterNumberAt(const std::u16string& filter, std::size_t offset) {
    std::int32_t value = 0;
    // Stops at the first character that is no digit, so "2020.01.05" read from 0 gives 2020 and
    // from 5 gives 1. With no digit at the offset the result is 0.
    for (std::int32_t digits = 0; offset < filter.size() && digits < kMaxFilterDigits; ++offset, ++digits) {
        if (filter[offset] < u'0' || filter[offset] > u'9') {
            break;
        }
        value = value * 10 + (filter[offset] - u'0');
    }
    return value;
}

// A day filter's year (minus 2010), month and day; false for a text.
bool ParseDayFilter(const std::u16string& filter, ChatTime& day) {
    // The length is tested first, which keeps the two dot positions within the string.
    if (filter.size() != kDayFilterLength || filter[kDayFilterFirstDot] != u'.' ||
        filter[kDayFilterSecondDot] != u'.') {
        return false;
    }
    const std::int32_t year = FilterNumberAt(filter, 0);
    // An earlier year makes the filter an ordinary text: "1999.01.05" is searched for in the
    // messages.
    if (year < ChatTime::kBaseYear) {
        return false;
    }
    // A year past the byte's range matches no message.
    day.year = static_cast<std::uint8_t>(std::min(year - ChatTime::kBaseYear, 0xFF));
    day.month = static_cast<std::uint8_t>(std::min(FilterNumberAt(filter, kDayFilterMonth), 0xFF));
    day.day = static_cast<std::uint8_t>(std::min(FilterNumberAt(filter, kDayFilterDay), 0xFF));
    return true;
}

// Null at any step, a missing list included, gives a null colour. The colour belongs to the row's
// text item and must not outlive it.
const TextColor* RowColor(const DialogList* list, const char* prototype) {
    DialogItem* item = list != nullptr ? list->FindChild(prototype) : nullptr;
    const DialogText* text = item != nullptr ? item->AsText() : nullptr;
    return text != nullptr ? text->GetColor() : nullptr;
}

} // namespace

ChatHistory::ChatHistory(Interface* owner) : owner_interface_(owner) {
    limits_.fill(kDefaultLimit);
}

// ----- life

std::string ChatHistory::GetFolder() const {
    // Worked out anew at each call, so a SetFolder after Open also changes where the next Save
    // writes.
    return WithSlash(folder_.empty() ? GetChatDataPath() : folder_);
}

// Each owner has a folder of its own: folder "chat/", owner "12" and channel 3 give
// "chat/12/ch_3.log" before the conversion for fopen. Loading and saving both come here, so they
// agree on the place.
std::string ChatHistory::ChannelPath(std::int32_t channel) const {
    std::string path;
    StringFormat(path, kChannelFileFormat, WithSlash(GetFolder() + owner_).c_str(), channel);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    return files != nullptr ? files->toFopenPath(path) : path;
}

void ChatHistory::Open(const std::string& owner) {
    noTrim_ = false;
    const Clock::time_point start = Clock::now();
    if (owner == owner_) {
        return;
    }
    // The save must come before Clear, which drops both the owner that names the folder and the
    // messages to be written.
    if (!owner_.empty()) {
        Save();
    }
    Clear();
    owner_ = owner;
    // Every channel starts out protected, and a flag falls only once its channel has loaded. If an
    // exception ends the loop at channel 4, channels 4 to 11 stay flagged and Save does not write
    // their short or empty lists over the files. This has to follow Clear, which resets the flags.
    keepFile_.fill(true);
    std::int32_t channel = 0;
    try {
        for (; channel < kChannelCount; ++channel) {
            keepFile_[static_cast<std::size_t>(channel)] = !LoadChannel(channel);
        }
    } catch (const std::exception& error) {
        engine::log("Chat history: loading channel %d failed (%s); its file and the later ones are kept as they are",
                    channel, error.what());
    }
    engine::log("Chat history load from %s time=%f\n", GetFolder().c_str(), SecondsSince(start));
}

bool ChatHistory::LoadChannel(std::int32_t channel) {
    const std::string path = ChannelPath(channel);
    std::string bytes;
    switch (ReadBoundedFile(path, kChatHistoryMaxFileBytes, "Chat history", bytes)) {
    case BoundedReadResult::Read:
        break;
    case BoundedReadResult::Missing:
        // Counts as loaded, so that the next Save may create the file.
        return true; // no file: an empty channel
    case BoundedReadResult::TooLarge:
    case BoundedReadResult::Unreadable:
        return false;
    }
    ChatHistoryFileContents contents = ReadChatHistoryFile(bytes);
    const std::size_t index = static_cast<std::size_t>(channel);
    // A limit that is absent or outside 100 to 100000 leaves the present one in force. Clear does
    // not reset limits, so that may be the one used for the previous owner.
    if (contents.limit && *contents.limit >= kMinLimit && *contents.limit <= kMaxLimit) {
        limits_[index] = *contents.limit;
    }
    if (!contents.complete) {
        engine::log("Chat history: %s is damaged at byte %zu; the %zu messages before it are kept", path.c_str(),
                    contents.damagedAt, contents.messages.size());
    }
    std::deque<ChatHistoryMessage>& list = channels_[index];
    std::move(contents.messages.begin(), contents.messages.end(), std::back_inserter(list));
    // Trimming comes after the file's limit is taken over, so the list is cut to that limit and
    // not to the one before it.
    TrimToLimit(channel);
    return true;
}

void ChatHistory::Save() {
    // Without an owner the channel files would land directly in the chat folder.
    if (owner_.empty()) {
        return;
    }
    const Clock::time_point start = Clock::now();
    const std::string folder = GetFolder();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (files != nullptr) {
        // The outer folder is made first because the owner's folder lies inside it.
        files->createDirectory(folder);
        files->createDirectory(WithSlash(folder + owner_));
    }
    for (std::int32_t channel = 0; channel < kChannelCount; ++channel) {
        SaveChannel(channel);
    }
    engine::log("Chat history save to %s time=%f\n", folder.c_str(), SecondsSince(start));
}

void ChatHistory::SaveChannel(std::int32_t channel) {
    const std::size_t index = static_cast<std::size_t>(channel);
    if (keepFile_[index]) {
        return;
    }
    const std::string path = ChannelPath(channel);
    // A failed write is only logged: the messages stay in memory, and the next Save tries again.
    if (!WriteFileAtomically(path, WriteChatHistoryFile(limits_[index], channels_[index]))) {
        engine::log("Chat history: %s could not be written", path.c_str());
    }
}

void ChatHistory::Clear() {
    owner_.clear();
    for (std::deque<ChatHistoryMessage>& channel : channels_) {
        channel.clear();
    }
    keepFile_.fill(false);
    // The listing holds pointers to the messages just destroyed, so it has to go with them.
    ForgetListing();
}

void ChatHistory::Append(std::int32_t channel, const std::string& text) {
    if (!ValidChannel(channel)) {
        return;
    }
    std::deque<ChatHistoryMessage>& list = channels_[static_cast<std::size_t>(channel)];
    const ChatTime time = clock ? clock() : ChatTime::Now();
    const std::int64_t limit = limits_[static_cast<std::size_t>(channel)];
    // With a limit of 1000 a channel settles at 999 messages: 998 still grows by one, 999 takes
    // the path below. The no-trim flag lets the list grow without a bound. Adding at the end of a
    // deque leaves its other elements in place, so a listing stays valid here.
    if (noTrim_ || list.empty() || static_cast<std::int64_t>(list.size()) + 1 < limit) {
        list.push_back({text, time});
        if (!noTrim_ && static_cast<std::int64_t>(list.size()) >= limit) {
            list.pop_front();
            ForgetListing();
        }
        return;
    }
    // A full channel drops its oldest message for the new one: the new text
    // goes into the dropped message's buffer, which spares a busy chat an
    // allocation and a free per message.
    std::string reused = std::move(list.front().text);
    // One message goes for each one added, so a list already longer than its limit keeps its
    // length; TrimToLimit cuts such a list when it is loaded. The dropped message may be in the
    // listing, which is why the listing is forgotten below.
    list.pop_front();
    reused.assign(text);
    list.push_back({std::move(reused), time});
    ForgetListing();
}

void ChatHistory::TrimToLimit(std::int32_t channel) {
    std::deque<ChatHistoryMessage>& list = channels_[static_cast<std::size_t>(channel)];
    const std::int32_t limit = limits_[static_cast<std::size_t>(channel)];
    // Cuts to one below the limit, the same size at which Append settles: a limit of 100 leaves 99
    // messages, the newest ones.
    while (!list.empty() && static_cast<std::int64_t>(list.size()) >= limit) {
        list.pop_front();
    }
}

const std::deque<ChatHistoryMessage>& ChatHistory::GetChannel(std::int32_t channel) const {
    // Gives an invalid channel an empty list that outlives the call, since the result is a
    // reference.
    static const std::deque<ChatHistoryMessage> kNone;
    return ValidChannel(channel) ? channels_[static_cast<std::size_t>(channel)] : kNone;
}

std::int32_t ChatHistory::GetLimit(std::int32_t channel) const {
    return ValidChannel(channel) ? limits_[static_cast<std::size_t>(channel)] : 0;
}

void ChatHistory::SetLimit(std::int32_t channel, std::int32_t limit) {
    // A value out of range is ignored, not clamped. A lowered limit removes nothing at this point.
    if (ValidChannel(channel) && limit >= kMinLimit && limit <= kMaxLimit) {
        limits_[static_cast<std::size_t>(channel)] = limit;
    }
}

// ----- selection and filters

const CaseMap& ChatHistory::GetCaseMap() const {
    static const CaseMap kPlain;
    return owner_interface_ != nullptr ? owner_interface_->GetClient().GetCaseMap() : kPlain;
}

bool ChatHistory::MatchesFilter(const ChatHistoryMessage& message, const std::u16string& filter) const {
    // The size test is a cheap way out before the markup is stripped and the text searched. Markup
    // counts in that size, so a text may pass here and still fail the search.
    return message.text.size() >= filter.size() &&
           GetCaseMap().ContainsNoCase(filter, DialogText::StripMarkup(message.text));
}

std::vector<const ChatHistoryMessage*> ChatHistory::SelectMessages(std::int32_t channel, std::int32_t count,
                                                                   std::int32_t mask, const std::string& filter) const {
    // A negative count is treated like 0 and gives 10000.
    const std::size_t wanted = static_cast<std::size_t>(count > 0 ? count : kAllMessagesCount);
    std::u16string lowered;
    GetCaseMap().ToLowerWide(filter, lowered);
    ChatTime day;
    const bool byDay = ParseDayFilter(lowered, day);
    const auto matches = [&](const ChatHistoryMessage& message) {
        // A day filter looks only at the date, so a message that merely has "2020.01.05" in its
        // text is not found by it.
        if (byDay) {
            return message.time.SameDay(day);
        }
        return lowered.empty() || MatchesFilter(message, lowered);
    };
    // Newest first while selecting.
    std::vector<const ChatHistoryMessage*> taken;
    taken.reserve(wanted);
    const auto takeFrom = [&](std::int32_t from) {
        // The count applies to each channel separately, as it is not yet known which channel holds
        // the newest messages. With a count of 2 and three channels up to six are taken, and the
        // sort and cut below leave two.
        std::size_t fromThis = 0;
        const std::deque<ChatHistoryMessage>& list = channels_[static_cast<std::size_t>(from)];
        for (auto message = list.rbegin(); message != list.rend() && fromThis < wanted; ++message) {
            if (matches(*message)) {
                taken.push_back(&*message);
                ++fromThis;
            }
        }
    };
    if (ValidChannel(channel)) {
        takeFrom(channel);
    } else if (channel == kMaskedChannels) {
        for (std::int32_t from = 0; from < kChannelCount; ++from) {
            // The mask is tested bit by channel number: 5 selects channels 0 and 2, and -1 has
            // every bit set.
            if ((static_cast<std::uint32_t>(mask) & (1u << from)) != 0) {
                takeFrom(from);
            }
        }
        // The sort is stable, so messages of one channel with equal keys stay newest first and the
        // final reverse puts them back in order of arrival.
        std::stable_sort(taken.begin(), taken.end(), [](const ChatHistoryMessage* a, const ChatHistoryMessage* b) {
            return a->time.SortKey() > b->time.SortKey();
        });
        if (taken.size() > wanted) {
            // The list is newest first at this point, so the cut drops the oldest. Reversing
            // before it would drop the newest.
            taken.resize(wanted);
        }
    }
    std::reverse(taken.begin(), taken.end());
    return taken;
}

// ----- the listing and its export

void ChatHistory::ListMessages(DialogList* list, std::int32_t channel, std::int32_t count, std::int32_t mask,
                               const std::string& filter, const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        if (list == nullptr) {
            return;
        }
        list->Clear();
        if (DialogSystem* system = list->GetDialogSystem()) {
            system->RemoveDeletedItems();
        }
        FillList(*list, SelectMessages(channel, count, mask, filter));
        return;
    }
    // An export leaves the listing alone, so rows already in the window still lead to their
    // messages.
    Export(list, SelectMessages(channel, count, mask, filter), fileName);
}

void ChatHistory::FillList(DialogList& list, const std::vector<const ChatHistoryMessage*>& selection) {
    // Stored in the same order as the rows are added, which is what ties a row's data value to its
    // message.
    listed_ = selection;
    ChatTime previous;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        const ChatHistoryMessage& message = *selection[i];
        // Compared with the message just before: days 5, 5 and 6 put a date row ahead of the third
        // message.
        if (!message.time.SameDay(previous)) {
            list.AddElementEx(FormatChatDateLine(message.time), 0, true, kDateRowPrototype, 0);
        }
        previous = message.time;
        // Other players' text: shown as text.
        list.AddElementEx(FormatChatMessageLine(message.time, message.text), static_cast<std::int32_t>(i + 1), true,
                          kMessageRowPrototype, 0, true);
    }
    list.UpdateRows();
}

const ChatHistoryMessage* ChatHistory::GetListedMessage(std::int32_t rowData) const {
    // Also covers a forgotten listing: its size is 0, so every row left in the window gives null
    // instead of a dangling pointer.
    if (rowData <= 0 || static_cast<std::size_t>(rowData) > listed_.size()) {
        return nullptr;
    }
    return listed_[static_cast<std::size_t>(rowData) - 1];
}

void ChatHistory::Export(DialogList* list, const std::vector<const ChatHistoryMessage*>& selection,
                         std::string fileName) const {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string extension = files != nullptr ? files->getFileExtension(fileName) : std::string();
    bool html = extension == kHtmlExtension;
    // An existing file keeps its name and, unless it ends in ".html", gets plain text. Among new
    // names "talk" becomes "talk.html", "talk.txt" stays a text file because its extension has
    // only four characters, and "talk.backup" gains ".html".
    if (!html && files != nullptr && !files->fileExists(fileName) &&
        (extension.empty() || extension.size() > kLongestExtension)) {
        fileName += kHtmlExtension;
        html = true;
    }
    // Opening empties an existing file at once. There is no temporary file here, unlike in
    // SaveChannel, so a failed export can leave a partial one.
    std::FILE* file = std::fopen(fileName.c_str(), "wt");
    if (file == nullptr) {
        engine::log("Chat history: %s could not be written", fileName.c_str());
        return;
    }
    // The colours come from the window's row prototypes so that the page resembles the list. Only
    // the HTML branches use them.
    const TextColor* messageColor = RowColor(list, "Prototype");
    const TextColor* dateColor = RowColor(list, "Prototype_1");
    std::string out;
    if (html) {
        out += kHtmlStart;
    }
    ChatTime previous;
    for (const ChatHistoryMessage* message : selection) {
        if (!message->time.SameDay(previous)) {
            const std::string line = FormatChatDateLine(message->time);
            if (html) {
                DialogText::GetTextAsHtml(line, out, dateColor);
            } else {
                out += line;
            }
            out += '\n';
        }
        previous = message->time;
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", message->time.hour, message->time.minute,
                      message->time.second);
        // HTML gets the text with its markup, which GetTextAsHtml takes in; plain text has it
        // stripped.
        if (html) {
            DialogText::GetTextAsHtml(stamp + message->text, out, messageColor);
        } else {
            out += stamp + DialogText::StripMarkup(message->text);
        }
        out += '\n';
    }
    if (html) {
        out += kHtmlEnd;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // The close stands first in the condition so that a short write cannot skip it and leave the
    // file open.
    if (std::fclose(file) != 0 || !written) {
        engine::log("Chat history: %s could not be written whole", fileName.c_str());
    }
}

// ----- quotes

std::string ChatHistory::QuoteText(const ChatHistoryMessage& message, bool altHeld, std::int32_t currentYear) {
    const ChatTime& time = message.time;
    // The stamp is formatted apart: a bounded format would cut a long text
    // and its closing quote.
    char stamp[32] = "";
    // The stamp stays empty, so only the quotes are put around the text.
    if (altHeld) {
        // the bare text
    } else if (time.year == currentYear) {
        std::snprintf(stamp, sizeof stamp, "%02d.%02d %02d:%02d:%02d ", time.month, time.day, time.hour, time.minute,
                      time.second);
    } else {
        std::snprintf(stamp, sizeof stamp, "%4d.%02d.%02d %02d:%02d:%02d ", time.FullYear(), time.month, time.day,
                      time.hour, time.minute, time.second);
    }
    return '"' + std::string(stamp) + DialogText::StripMarkup(message.text) + '"';
}

void ChatHistory::CopyToClipboard(bool toClipboard, const ChatHistoryMessage* message) {
    if (message == nullptr) {
        return;
    }
    bool altHeld = false;
    // Without an interface or its dialog system the Alt keys count as released and the quote
    // carries its date.
    if (owner_interface_ != nullptr && owner_interface_->GetClient().dialogSystem) {
        const DialogSystem& dialogs = *owner_interface_->GetClient().dialogSystem;
        altHeld = dialogs.IsKeyDown(DialogKey::LeftAlt) || dialogs.IsKeyDown(DialogKey::RightAlt);
    }
    // The year comes from the same clock that stamps messages in Append, so a fixed clock governs
    // both.
    const std::string quote = QuoteText(*message, altHeld, (clock ? clock() : ChatTime::Now()).year);
    if (toClipboard) {
        engine::setClipboardText(quote);
    } else if (owner_interface_ != nullptr) {
        owner_interface_->SendToChatField(DialogMessage::InsertText, quote);
    }
}

// ----- the window's keep and delete

void ChatHistory::KeepMessage(const ChatHistoryMessage& message) {
    // The copy goes to the end of channel 0 with the message's own time, not the present one.
    // Nothing is trimmed, and the append moves no stored message, so the listing stays valid.
    const ChatHistoryMessage copy = message;
    channels_[0].push_back(copy);
}

void ChatHistory::RemoveMessage(const ChatHistoryMessage* message) {
    for (std::deque<ChatHistoryMessage>& list : channels_) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            // Compared by address, not by text, so of two equal messages only the chosen one goes,
            // and null matches none.
            if (&*it == message) {
                list.erase(it);
                // Erasing inside a deque can shift its other messages, so every listed pointer has
                // to be dropped, not just this one. The return follows at once because the loop's
                // iterator is no longer valid either.
                ForgetListing();
                return;
            }
        }
    }
}
