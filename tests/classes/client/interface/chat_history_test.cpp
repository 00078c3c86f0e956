// The chat history: per-channel lists with their limits, the files of a
// hero's history saved and opened again, the selection of a listing with
// its filters, the history window's rows and the exports.

#include "classes/client/interface/chat_history.h"
#include "classes/client/interface/chat_history_file.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

// Drives a ChatHistory whose clock the tests set by hand, so a stored message carries a time
// chosen in the test. Messages go in through Append, or as channel files written to the owner's
// folder before Open. Results are read back from the channels, the files on disk, the selected
// messages or the rows of a real dialog list. Save needs an owner from Open, and a second
// ChatHistory on the same folder serves to prove that data came from disk. The list tests add a
// dialog window built from small XML files in the temporary folder.
constexpr const char* kOwner = "-1234";

// The year is kept in one byte as an offset from ChatTime::kBaseYear, so 2020 becomes 10 and a
// year below the base wraps round. No field is checked, which lets a test build the date 0, 0, 0
// with month 0 and day 0.
ChatTime At(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
            std::int32_t second, std::int32_t milliseconds = 0) {
    ChatTime time;
    time.year = static_cast<std::uint8_t>(year - ChatTime::kBaseYear);
    time.month = static_cast<std::uint8_t>(month);
    time.day = static_cast<std::uint8_t>(day);
    time.hour = static_cast<std::uint8_t>(hour);
    time.minute = static_cast<std::uint8_t>(minute);
    time.second = static_cast<std::uint8_t>(second);
    time.milliseconds = static_cast<std::uint16_t>(milliseconds);
    return time;
}

// Gives a test its own folder, history and clock value. Members are destroyed in reverse order, so
// temp outlives the history that points into it.
class ChatHistoryTest : public testing::Test {
protected:
    void SetUp() override {
        // Naming the folder must not create it: the Clear test expects that no chat folder exists
        // after a Save without an owner.
        history.SetFolder(temp.path() + "/chat");
        // The lambda reads now when the history asks for the time, so a later change of now
        // reaches later appends.
        history.clock = [this] { return now; };
    }

    // Appends a message at the given time.
    void AppendAt(std::int32_t channel, const std::string& text, const ChatTime& time) {
        // The time stays set afterwards, so a plain history.Append after this call is stamped with
        // it too.
        now = time;
        history.Append(channel, text);
    }
    // The layout is folder, owner, then ch_N.log. It has to match what ChatHistory writes, because
    // tests use it both to look for saved files and to plant links or folders in its way.
    std::string ChannelFile(const std::string& owner, std::int32_t channel) const {
        return temp.path() + "/chat/" + owner + "/ch_" + std::to_string(channel) + ".log";
    }
    // Copies the texts out of the history's own messages, so a mismatch prints readable strings
    // and the order is compared along with the content.
    static std::vector<std::string> Texts(const std::vector<const ChatHistoryMessage*>& messages) {
        std::vector<std::string> texts;
        for (const ChatHistoryMessage* message : messages) {
            texts.push_back(message->text);
        }
        return texts;
    }

    TempDir temp;
    ChatHistory history;
    ChatTime now = At(2020, 1, 5, 12, 0, 0);
};

// ----- limits

TEST_F(ChatHistoryTest, ChannelKeepsOneFewerThanItsLimitUnlessTrimmingIsOff) {
    for (std::int32_t i = 0; i < 1005; ++i) {
        history.Append(3, "m" + std::to_string(i));
    }
    // The default limit is 1000 and one place stays free, so 999 of the 1005 messages remain. The
    // six oldest, m0 to m5, are gone and m6 is first.
    ASSERT_EQ(history.GetChannel(3).size(), 999u);
    EXPECT_EQ(history.GetChannel(3).front().text, "m6");
    EXPECT_EQ(history.GetChannel(3).back().text, "m1004");

    // With trimming off, the next message is added without dropping one, and the channel reaches
    // 1000.
    history.SetNoTrim(true);
    history.Append(3, "kept while the window is open");
    EXPECT_EQ(history.GetChannel(3).size(), 1000u);

    // Channels outside 0..11 store nothing.
    history.Append(12, "x");
    history.Append(-1, "x");
    // GetChannel accepts a number outside the range as well and answers with an empty list.
    EXPECT_TRUE(history.GetChannel(12).empty());
    EXPECT_TRUE(history.GetChannel(-1).empty());
}

// A full channel's new message takes the dropped one's place: it keeps its
// own text, whatever the length of the dropped one, and its own time.
TEST_F(ChatHistoryTest, AFullChannelsNewMessageKeepsItsOwnTextAndTime) {
    constexpr std::int32_t kLimit = 100;
    history.SetLimit(4, kLimit);
    for (std::int32_t i = 0; i < kLimit - 1; ++i) {
        // The lengths cycle through 0, 40 and 80 filler characters plus the number. These 99
        // messages fill the channel to its limit less one, so the next append has to drop one.
        AppendAt(4, std::string(static_cast<std::size_t>(i % 3) * 40, 'x') + std::to_string(i),
                 At(2020, 1, 1, 0, 0, 1));
    }
    const std::string longer(200, 'y');
    // This 200 character text pushes out message 0, which is one character long. The "z" after it
    // pushes out message 1, which has 41. So a longer and a shorter text both replace one of
    // another length.
    AppendAt(4, longer, At(2021, 2, 3, 4, 5, 6, 7));
    AppendAt(4, "z", At(2022, 2, 3, 4, 5, 6, 7));
    const std::deque<ChatHistoryMessage>& channel = history.GetChannel(4);
    ASSERT_EQ(channel.size(), static_cast<std::size_t>(kLimit - 1));
    // Messages 0 and 1 were dropped, so message 2 leads: 2 % 3 * 40 gives 80 filler characters,
    // then its number.
    EXPECT_EQ(channel.front().text, std::string(80, 'x') + "2");
    EXPECT_EQ(channel[channel.size() - 2].text, longer);
    EXPECT_EQ(channel[channel.size() - 2].time.SortKey(), At(2021, 2, 3, 4, 5, 6, 7).SortKey());
    EXPECT_EQ(channel.back().text, "z");
    EXPECT_EQ(channel.back().time.SortKey(), At(2022, 2, 3, 4, 5, 6, 7).SortKey());
}

// Both ends of the range, 100 and 100000, are accepted. One step outside either end, zero and a
// negative number leave the default of 1000 in place, with no clamping to the nearest bound.
TEST_F(ChatHistoryTest, LimitsOutsideTheSettingsRangeAreNotTaken) {
    const struct {
        std::int32_t limit;
        std::int32_t expected;
    } cases[] = {{100, 100}, {100000, 100000}, {99, 1000}, {100001, 1000}, {0, 1000}, {-5, 1000}};
    for (const auto& c : cases) {
        // A new history for each case, so a refused limit shows up as the default and not as the
        // value of the case before.
        ChatHistory fresh;
        fresh.SetLimit(2, c.limit);
        EXPECT_EQ(fresh.GetLimit(2), c.expected) << c.limit;
    }
}

// ----- files

TEST_F(ChatHistoryTest, SavedHistoryOpensAgainWithItsLimitsAndTimes) {
    // Open sets the owner, and without one Save writes nothing.
    history.Open(kOwner);
    history.SetLimit(5, 300);
    AppendAt(0, "kept one", At(2019, 12, 31, 23, 59, 59, 500));
    AppendAt(5, "\\c<255 0 0>red\\b", At(2020, 1, 1, 0, 0, 1));
    AppendAt(11, "last channel", At(2020, 1, 2, 3, 4, 5));
    history.Save();
    // Channels without messages get a file too. Saving goes through a .tmp name beside the final
    // one, and none may be left behind when it is done.
    for (std::int32_t channel = 0; channel < ChatHistory::kChannelCount; ++channel) {
        EXPECT_TRUE(std::filesystem::exists(ChannelFile(kOwner, channel))) << channel;
        EXPECT_FALSE(std::filesystem::exists(ChannelFile(kOwner, channel) + ".tmp")) << channel;
    }

    // This object shares nothing with the first but the folder, so whatever it holds was read from
    // the files. The limit of channel 5 travels with the file; channel 4 was saved with the
    // default.
    ChatHistory reopened;
    reopened.SetFolder(temp.path() + "/chat");
    reopened.Open(kOwner);
    EXPECT_EQ(reopened.GetOwner(), kOwner);
    EXPECT_EQ(reopened.GetLimit(5), 300);
    EXPECT_EQ(reopened.GetLimit(4), ChatHistory::kDefaultLimit);
    ASSERT_EQ(reopened.GetChannel(5).size(), 1u);
    EXPECT_EQ(reopened.GetChannel(5).front().text, "\\c<255 0 0>red\\b");
    EXPECT_EQ(reopened.GetChannel(0).front().time.SortKey(), At(2019, 12, 31, 23, 59, 59, 500).SortKey());
    EXPECT_EQ(reopened.GetChannel(11).front().text, "last channel");
    EXPECT_TRUE(reopened.GetChannel(1).empty());
}

TEST_F(ChatHistoryTest, OpeningAnotherHeroSavesThePreviousOneFirst) {
    history.Open(kOwner);
    history.Append(2, "first hero");
    // No Save is called in this test. The switch of owner has to write the first hero's messages,
    // empty the channels and load the files of the new owner, or the return below would find
    // nothing.
    history.Open("-99");
    EXPECT_TRUE(history.GetChannel(2).empty());
    history.Open(kOwner);
    ASSERT_EQ(history.GetChannel(2).size(), 1u);
    EXPECT_EQ(history.GetChannel(2).front().text, "first hero");
}

// Open with the current owner neither saves nor loads. A reload here would lose the message, since
// it has not been written to disk yet.
TEST_F(ChatHistoryTest, OpeningTheSameOwnerAgainOnlyClearsTheNoTrimFlag) {
    history.Open(kOwner);
    history.Append(1, "in memory only");
    history.SetNoTrim(true);
    // Capturing starts after the first Open, so the empty log speaks for the second call alone.
    testing::internal::CaptureStderr();
    history.Open(kOwner);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(history.GetNoTrim());
    EXPECT_EQ(log, "");
    ASSERT_EQ(history.GetChannel(1).size(), 1u);                   // no reload
    EXPECT_FALSE(std::filesystem::exists(ChannelFile(kOwner, 1))); // no save
}

TEST_F(ChatHistoryTest, LoadedFileKeepsItsNewestMessagesBelowTheLimit) {
    std::deque<ChatHistoryMessage> messages;
    for (std::int32_t i = 0; i < 1500; ++i) {
        messages.push_back({"m" + std::to_string(i), At(2020, 1, 1, 0, 0, 0)});
    }
    // The file is written directly, past the trimming that Append does, and holds more messages
    // than its own limit of 1000 allows. Loading keeps the newest 999: 1500 - 999 = 501, so m501
    // comes first. The times are all equal, so "newest" here means last in the file.
    temp.write("chat/-1234/ch_4.log", WriteChatHistoryFile(1000, messages));
    history.Open(kOwner);
    ASSERT_EQ(history.GetChannel(4).size(), 999u);
    EXPECT_EQ(history.GetChannel(4).front().text, "m501");
    EXPECT_EQ(history.GetChannel(4).back().text, "m1499");
}

TEST_F(ChatHistoryTest, DamagedFileLoadsWhatItCanAndSaysSo) {
    std::string bytes = WriteChatHistoryFile(1000, {{"whole", At(2020, 1, 1, 1, 1, 1)}});
    const std::string cut = WriteChatHistoryFile(1000, {{"cut short", At(2020, 1, 1, 1, 1, 2)}});
    // Joins on the second file's bytes from offset 10 up to three before its end. The last record
    // therefore stops short: "whole" can still be read, "cut short" cannot, and the loss has to
    // appear in the log.
    bytes += cut.substr(10, cut.size() - 10 - 3);
    temp.write("chat/-1234/ch_6.log", bytes);
    testing::internal::CaptureStderr();
    history.Open(kOwner);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(history.GetChannel(6).size(), 1u);
    EXPECT_EQ(history.GetChannel(6).front().text, "whole");
    EXPECT_NE(log.find("ch_6.log is damaged"), std::string::npos) << log;
    EXPECT_NE(log.find("Chat history load from"), std::string::npos) << log;
}

// A channel file past the bound, or one that is no regular file (a link to
// a device), is not read: its channel starts empty, the log says why, and
// the next save keeps the file as it is. The other channels load and save.
TEST_F(ChatHistoryTest, AChannelFileNotReadWholeIsLeftOutAndKept) {
    // The empty file is made first because resize_file needs one that exists. Writing it also
    // creates the owner's folder, which the link below needs.
    const std::string big = temp.write("chat/-1234/ch_2.log", "");
    std::filesystem::resize_file(big, kChatHistoryMaxFileBytes + 1);
    // Reading /dev/zero never reaches an end, so the file has to be turned down for its type
    // before any attempt to read it whole.
    std::filesystem::create_symlink("/dev/zero", ChannelFile(kOwner, 3));
    temp.write("chat/-1234/ch_4.log", WriteChatHistoryFile(1000, {{"read", At(2020, 1, 1, 1, 1, 1)}}));
    testing::internal::CaptureStderr();
    history.Open(kOwner);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(history.GetChannel(2).empty());
    EXPECT_TRUE(history.GetChannel(3).empty());
    ASSERT_EQ(history.GetChannel(4).size(), 1u);
    EXPECT_NE(log.find("ch_2.log\" is larger than " + std::to_string(kChatHistoryMaxFileBytes) + " bytes"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ch_3.log\" is no regular file"), std::string::npos) << log;

    // The two refused channels get a message as well, so the save has something it could write
    // over their files.
    for (const std::int32_t channel : {2, 3, 4}) {
        history.Append(channel, "new");
    }
    history.Save();
    // A rewritten channel 2 would hold one short message, and a renamed temporary file would have
    // replaced the link of channel 3. The size and the link show that neither happened.
    EXPECT_EQ(std::filesystem::file_size(big), kChatHistoryMaxFileBytes + 1);
    EXPECT_TRUE(std::filesystem::is_symlink(ChannelFile(kOwner, 3)));
    ChatHistory reopened;
    reopened.SetFolder(temp.path() + "/chat");
    // The refused files are reported again on this load. The capture keeps that out of the test's
    // output, and the text is dropped.
    testing::internal::CaptureStderr();
    reopened.Open(kOwner);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reopened.GetChannel(4).size(), 2u);
}

TEST_F(ChatHistoryTest, FailedSaveLeavesThePreviousFileWhole) {
    history.Open(kOwner);
    history.Append(7, "saved before");
    history.Save();
    const std::string before = TempDir::read(ChannelFile(kOwner, 7));
    // A folder where the temporary file would go: the write cannot start.
    std::filesystem::create_directory(ChannelFile(kOwner, 7) + ".tmp");
    // This message makes the new content differ from the file, so equal bytes after the save mean
    // that the old file was not touched.
    history.Append(7, "not saved");
    history.Save();
    EXPECT_EQ(TempDir::read(ChannelFile(kOwner, 7)), before);
    // The other channels were written.
    EXPECT_TRUE(std::filesystem::exists(ChannelFile(kOwner, 8)));
}

// Clear drops the owner and the messages but leaves limits and the no-trim flag alone. Open with
// the same owner does the reverse: it keeps the messages and resets the flag.
TEST_F(ChatHistoryTest, ClearForgetsOwnerAndMessagesButKeepsLimits) {
    history.Open(kOwner);
    history.SetLimit(3, 200);
    history.SetNoTrim(true);
    history.Append(3, "x");
    history.Clear();
    EXPECT_EQ(history.GetOwner(), "");
    EXPECT_TRUE(history.GetChannel(3).empty());
    EXPECT_EQ(history.GetLimit(3), 200);
    EXPECT_TRUE(history.GetNoTrim());
    // Without an owner nothing is written.
    history.Append(3, "y");
    history.Save();
    // Opening an owner without files creates no folder either, so nothing at all is on disk.
    EXPECT_FALSE(std::filesystem::exists(temp.path() + "/chat"));
}

// ----- selection and filters

TEST_F(ChatHistoryTest, SelectionTakesTheNewestMatchesAndListsThemOldestFirst) {
    AppendAt(1, "a1", At(2020, 1, 5, 10, 0, 0));
    AppendAt(2, "b1", At(2020, 1, 5, 10, 0, 1));
    AppendAt(1, "a2", At(2020, 1, 5, 10, 0, 2));
    AppendAt(3, "c1", At(2020, 1, 5, 10, 0, 3));
    AppendAt(2, "b2", At(2020, 1, 5, 10, 0, 3)); // the same time as c1
    AppendAt(0, "kept", At(2020, 1, 5, 10, 0, 4));
    // A count of 0 means no bound, and bit n of the mask admits channel n, so -1 admits all. The
    // mask counts when the channel is -1: channel 0 is listed even with mask 0. In the cut to
    // three, the newest first order is kept, b2 (channel 2), c1 (channel 3), and the reversal
    // gives c1, b2, kept.
    const struct {
        const char* name;
        std::int32_t channel;
        std::int32_t count;
        std::int32_t mask;
        std::vector<std::string> expected;
    } cases[] = {
        {"one channel", 1, 0, -1, {"a1", "a2"}},
        {"one channel, newest only", 2, 1, -1, {"b2"}},
        {"all channels", -1, 0, -1, {"a1", "b1", "a2", "c1", "b2", "kept"}},
        // Equal times keep the order taken, newest first (channels
        // ascending), and so come out in the reverse.
        {"all, cut to three", -1, 3, -1, {"c1", "b2", "kept"}},
        {"mask of 1 and 3", -1, 0, (1 << 1) | (1 << 3), {"a1", "a2", "c1"}},
        {"channel 0 only", 0, 0, 0, {"kept"}},
        {"empty mask", -1, 0, 0, {}},
        {"no such channel", 12, 0, -1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texts(history.SelectMessages(c.channel, c.count, c.mask, "")), c.expected) << c.name;
    }
}

TEST_F(ChatHistoryTest, FiltersMatchADayOrAPlainText) {
    // Either side of midnight.
    AppendAt(1, "\\c<255 0 0>Late\\b news", At(2020, 1, 5, 23, 59, 59, 999));
    AppendAt(1, "early news", At(2020, 1, 6, 0, 0, 0));
    AppendAt(1, "about 2009.01.05 then", At(2009, 1, 5, 0, 0, 0));
    // A date filter is compared with the message's time, since no text here contains 2020.01.05.
    // "Late news" matches only after the closing mark between the two words is taken out, yet the
    // message returned still has its markup.
    const struct {
        const char* filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"2020.01.05", {"\\c<255 0 0>Late\\b news"}},
        {"2020.01.06", {"early news"}},
        {"2020.01.07", {}},
        // A year before 2010 is text to look for.
        {"2009.01.05", {"about 2009.01.05 then"}},
        {"news", {"\\c<255 0 0>Late\\b news", "early news"}},
        // The markup is no part of the text searched.
        {"255", {}},
        {"Late news", {"\\c<255 0 0>Late\\b news"}},
        // One channel lists in the order stored.
        {"", {"\\c<255 0 0>Late\\b news", "early news", "about 2009.01.05 then"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texts(history.SelectMessages(1, 0, -1, c.filter)), c.expected) << c.filter;
    }
}

// ----- the window's rows and the exports

constexpr const char* kDialogs = R"(<DialogsInfo>
    <History Id="8000"><NameFileDialog Value="history.xml"/></History>
</DialogsInfo>)";
// Message rows take the look of Prototype and date lines that of Prototype_1. Their colours, green
// and yellow, come out again in the HTML export test.
constexpr const char* kLayout = R"(<History Id="8000" Name="History" W="800" H="600">
    <List Id="1" Name="MessageList" X="0" Y="0" W="400" H="300">
        <Button Id="10" Name="Prototype" X="0" Y="0" W="400" H="20" ColorARGB="1 0 1 0"/>
        <Button Id="11" Name="Prototype_1" X="0" Y="0" W="400" H="20" ColorARGB="1 1 1 0"/>
    </List>
</History>)";

// Opens a history window through the dialog system, so ListMessages fills a real DialogList. The
// list belongs to dialogs and is not to be used once the dialogs are closed.
class ChatHistoryListTest : public ChatHistoryTest {
protected:
    void SetUp() override {
        ChatHistoryTest::SetUp();
        // FileUtils is shared by the whole process, so the paths are saved before any step that
        // can fail. TearDown runs even after a failed assertion here and puts them back.
        savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
        temp.write("ui/history.xml", kLayout);
        engine::FileUtils::getInstance()->setSearchPaths({temp.path() + "/"});
        dialogs.SetDialogsRootDir("ui/");
        dialogs.SetWindowSize(800.0f, 600.0f);
        tinyxml2::XMLDocument table;
        ASSERT_EQ(table.Parse(kDialogs), tinyxml2::XML_SUCCESS);
        // The table links Id 8000 to history.xml, which is then found under ui/ in the temporary
        // folder. Search path, root folder and table must all be set before OpenDialog.
        dialogs.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
        ASSERT_TRUE(dialogs.OpenDialog("History"));
        list = static_cast<DialogList*>(dialogs.FindItemByPath("History::MessageList"));
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        dialogs.CloseAllDialogs();
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    std::vector<std::string> RowTexts() const {
        std::vector<std::string> texts;
        for (const DialogList::Row& row : list->GetRows()) {
            texts.push_back(row.button->GetText());
        }
        return texts;
    }

    std::vector<std::string> savedSearchPaths;
    DialogSystem dialogs;
    DialogList* list = nullptr;
};

TEST_F(ChatHistoryListTest, RowsShowADateLineAtEachNewDay) {
    AppendAt(1, "undated", At(2010, 0, 0, 1, 2, 3));
    AppendAt(1, "late", At(2020, 1, 5, 23, 59, 59));
    AppendAt(1, "later", At(2020, 1, 5, 23, 59, 59, 500));
    AppendAt(1, "early", At(2020, 1, 6, 0, 0, 0));
    history.ListMessages(list, 1, 0, -1, "");
    const std::vector<std::string> expected = {
        "01:02:03  undated", // the date 0, 0, 0 of an older file has no date line
        "----------------------------  2020.01.05",
        "23:59:59  late",
        "23:59:59  later",
        "----------------------------  2020.01.06",
        "00:00:00  early",
    };
    EXPECT_EQ(RowTexts(), expected);
    // Message rows stand for their messages; date rows for none.
    const std::vector<DialogList::Row>& rows = list->GetRows();
    // The rows are: 0 undated, 1 date line, 2 late, 3 later, 4 date line, 5 early.
    // GetListedMessage turns a row's Data into its message, or null for a date line.
    EXPECT_EQ(history.GetListedMessage(rows[1].Data), nullptr);
    ASSERT_NE(history.GetListedMessage(rows[2].Data), nullptr);
    EXPECT_EQ(history.GetListedMessage(rows[2].Data)->text, "late");

    // A new listing replaces the rows; a removed message leaves the listing.
    history.ListMessages(list, 1, 1, -1, "");
    EXPECT_EQ(RowTexts().size(), 2u);
    const ChatHistoryMessage* shown = history.GetListedMessage(list->GetRows()[1].Data);
    ASSERT_NE(shown, nullptr);
    // The row itself stays in the list after this, but its Data no longer leads to a message. The
    // pointer shown must not be used from here on.
    history.RemoveMessage(shown);
    EXPECT_EQ(history.GetListedMessage(list->GetRows()[1].Data), nullptr);
    EXPECT_EQ(history.GetChannel(1).size(), 3u);
}

TEST_F(ChatHistoryListTest, HtmlExportShowsOtherPlayersMarkupAsText) {
    AppendAt(4, "<script>alert('x')</script> & \"quoted\"", At(2020, 1, 5, 9, 8, 7));
    const std::string path = temp.path() + "/export.html";
    // With a path as its last argument ListMessages writes the export in addition to filling the
    // list.
    history.ListMessages(list, -1, 0, -1, "", path.c_str());
    const std::string html = TempDir::read(path);
    EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos) << html;
    EXPECT_NE(html.find("&amp;"), std::string::npos) << html;
    EXPECT_EQ(html.find("\"quoted\""), std::string::npos) << html;
    // rfind with position 0 can match at the very start alone, so this checks how the file begins.
    EXPECT_EQ(html.rfind("<body style='background-color: #001e14;font-family: Verdana'>", 0), 0u) << html;
    EXPECT_NE(html.find("</body>"), std::string::npos);
    // The rows' colours: green messages, yellow date lines.
    EXPECT_NE(html.find("color:00ff00'>09:08:07 "), std::string::npos) << html;
    EXPECT_NE(html.find("color:ffff00'>----------------------------  2020.01.05"), std::string::npos) << html;
}

TEST_F(ChatHistoryListTest, ExportFormatFollowsTheNameAndWhetherTheFileExists) {
    AppendAt(2, "\\c<255 0 0>plain\\b words", At(2020, 1, 5, 9, 8, 7));
    // This name has no extension, like "noext", but its file exists. It is therefore written in
    // place as text, and the old content is replaced.
    temp.write("existing", "old");
    const struct {
        const char* name;
        const char* written;
        bool html;
    } cases[] = {
        {"noext", "noext.html", true},
        {"page.HTML", "page.HTML", true},
        {"list.txt", "list.txt", false},
        {"existing", "existing", false},
        {"notes.log", "notes.log", false},
        {"folder.with.dots/../long.extension", "folder.with.dots/../long.extension.html", true},
    };
    // The last case's path passes through this folder and back out, so the folder must exist for
    // the file to be opened.
    std::filesystem::create_directory(temp.path() + "/folder.with.dots");
    for (const auto& c : cases) {
        const std::string path = temp.path() + "/" + c.name;
        history.ListMessages(list, -1, 0, -1, "", path.c_str());
        const std::string written = TempDir::read(temp.path() + "/" + c.written);
        ASSERT_FALSE(written.empty()) << c.name;
        if (c.html) {
            EXPECT_EQ(written.rfind("<body", 0), 0u) << c.name;
        } else {
            // The text export drops the markup and puts one space after the time, where the
            // window's rows have two.
            EXPECT_EQ(written, "----------------------------  2020.01.05\n09:08:07 plain words\n") << c.name;
        }
    }
}

// ----- quotes

TEST(ChatHistoryQuoteTest, QuotesCarryTheDateUnlessAltIsHeld) {
    const ChatHistoryMessage thisYear{"\\c<255 0 0>hello\\b", At(2024, 3, 4, 5, 6, 7)};
    const ChatHistoryMessage lastYear{"old", At(2023, 12, 31, 23, 59, 58)};
    // The current year is passed in as an offset, like ChatTime::year, so the result does not
    // depend on the day the test runs. A message of that year is quoted without its year.
    const std::int32_t current = 2024 - ChatTime::kBaseYear;
    EXPECT_EQ(ChatHistory::QuoteText(thisYear, false, current), "\"03.04 05:06:07 hello\"");
    EXPECT_EQ(ChatHistory::QuoteText(lastYear, false, current), "\"2023.12.31 23:59:58 old\"");
    EXPECT_EQ(ChatHistory::QuoteText(thisYear, true, current), "\"hello\"");
    // A text longer than any formatting buffer keeps its closing quote.
    const ChatHistoryMessage longText{std::string(5000, 'x'), At(2024, 1, 1, 0, 0, 0)};
    const std::string quote = ChatHistory::QuoteText(longText, true, current);
    // 5000 characters and the two quotation marks.
    EXPECT_EQ(quote.size(), 5002u);
    EXPECT_EQ(quote.back(), '"');
}

} // namespace
