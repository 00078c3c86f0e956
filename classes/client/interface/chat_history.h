#pragma once

// Every chat message the interface shows, per channel, with the local time
// it arrived, for the hero that plays: twelve lists, oldest first, each
// holding fewer messages than its limit. They are read from one file per
// channel in the chat folder (chat_history_file.h) when the hero's world has
// loaded and written back periodically, on disconnection and when the
// interface goes. The history window lists, searches, exports and quotes
// them. Main thread only.

#include "classes/client/interface/chat_history_file.h"
#include "classes/client/interface/chat_time.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class CaseMap;
class DialogList;
class Interface;

class ChatHistory {
public:
    static constexpr std::int32_t kChannelCount = 12;
    static constexpr std::int32_t kDefaultLimit = 1000;
    // The limits the settings window and the files may set.
    static constexpr std::int32_t kMinLimit = 100;
    static constexpr std::int32_t kMaxLimit = 100000;
    // A listing's count of 0 lists this many.
    static constexpr std::int32_t kAllMessagesCount = 10000;
    // Channel -1 of a listing selects the channels of the mask; mask -1 all.
    static constexpr std::int32_t kMaskedChannels = -1;
    static constexpr std::int32_t kAllChannelsMask = -1;
    // Row prototypes of a listing: messages and date lines.
    static constexpr std::int32_t kMessageRowPrototype = 0;
    static constexpr std::int32_t kDateRowPrototype = 1;

    // The interface whose chat field the quotes go to and whose client holds
    // the key states and case map; null in tests of the files.
    explicit ChatHistory(Interface* owner = nullptr);

    // Loads the history of `owner` (the decimal text of the negated server id
    // of the hero), saving the previous owner's first; the same owner again
    // only clears the no-trim flag.
    void Open(const std::string& owner);
    // Writes every channel's file (each to a temporary name, then renamed
    // into place); nothing without an owner.
    void Save();
    // Forgets the owner and the messages; limits and the no-trim flag stay.
    void Clear();
    // Stores a message shown in channel 0..11 with the present time.
    void Append(std::int32_t channel, const std::string& text);

    // The messages a listing selects, oldest first: `channel` 0..11, or -1
    // for the channels of `mask`; at most `count` (0: kAllMessagesCount)
    // matching the filter (a day "2020.01.05" from 2010 on, else a text).
    std::vector<const ChatHistoryMessage*> SelectMessages(std::int32_t channel, std::int32_t count, std::int32_t mask,
                                                          const std::string& filter) const;
    // Fills the history window's list with the selection (a date row at each
    // change of day) or, with a file name, writes it as HTML (".html", or a
    // new name without a short extension, which gains ".html") or text.
    void ListMessages(DialogList* list, std::int32_t channel, std::int32_t count, std::int32_t mask,
                      const std::string& filter, const char* fileName = nullptr);
    // The message a listed row stands for (its data value); null for a date
    // row or once the messages changed.
    const ChatHistoryMessage* GetListedMessage(std::int32_t rowData) const;
    // Quotes a message to the system clipboard or into the chat input field.
    void CopyToClipboard(bool toClipboard, const ChatHistoryMessage* message);
    // The quote of a message: the bare text while Alt is held, else with its
    // date (the year only when it is not `currentYear`, minus 2010) and time,
    // between double quotes.
    static std::string QuoteText(const ChatHistoryMessage& message, bool altHeld, std::int32_t currentYear);

    // The history window's keep and delete.
    void KeepMessage(const ChatHistoryMessage& message);
    void RemoveMessage(const ChatHistoryMessage* message);

    const std::string& GetOwner() const { return owner_; }
    const std::deque<ChatHistoryMessage>& GetChannel(std::int32_t channel) const;
    std::int32_t GetLimit(std::int32_t channel) const;
    void SetLimit(std::int32_t channel, std::int32_t limit);
    bool GetNoTrim() const { return noTrim_; }
    void SetNoTrim(bool noTrim) { noTrim_ = noTrim; }

    // The chat folder, ending in "/": GetChatDataPath unless set.
    std::string GetFolder() const;
    void SetFolder(const std::string& folder) { folder_ = folder; }
    // The clock of Append; tests fix it.
    std::function<ChatTime()> clock = &ChatTime::Now;

private:
    bool MatchesFilter(const ChatHistoryMessage& message, const std::u16string& filter) const;
    std::string ChannelPath(std::int32_t channel) const;
    // False when the channel's file is there but was not read (too large,
    // no regular file): its file is then kept.
    bool LoadChannel(std::int32_t channel);
    void SaveChannel(std::int32_t channel);
    void FillList(DialogList& list, const std::vector<const ChatHistoryMessage*>& selection);
    void Export(DialogList* list, const std::vector<const ChatHistoryMessage*>& selection, std::string fileName) const;
    void TrimToLimit(std::int32_t channel);
    void ForgetListing() { listed_.clear(); }
    const CaseMap& GetCaseMap() const;

    Interface* owner_interface_ = nullptr;
    std::string owner_;
    std::array<std::deque<ChatHistoryMessage>, kChannelCount> channels_;
    std::array<std::int32_t, kChannelCount> limits_;
    bool noTrim_ = false;
    // Channels whose file was not read whole: their file is kept, not
    // overwritten, by the next save.
    std::array<bool, kChannelCount> keepFile_{};
    std::string folder_;
    // The messages of the window's rows: row data n is listed_[n - 1].
    std::vector<const ChatHistoryMessage*> listed_;
};
