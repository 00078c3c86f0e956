// The chat history's channel files: the current layout written and read
// back, the older layout read, and damaged files read as far as they go.

#include "classes/client/interface/chat_history_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Gives the lowest width bytes of the value, least significant first: Le(16385, 2) is 01 40. Width
// may be at most 4, since a shift by 32 or more is undefined for this type.
std::string Le(std::uint32_t value, std::size_t width) {
    std::string out;
    for (std::size_t i = 0; i < width; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

// The size is passed explicitly because a stamp may contain zero bytes, which would otherwise end
// the string early.
std::string Stamp(const ChatTime& time) {
    std::uint8_t bytes[ChatTime::kBytes];
    time.ToBytes(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Ten bytes: the four-letter mark, version 1 in two bytes and the message limit in four.
std::string Header(std::int32_t limit) {
    return std::string("KQHC") + Le(1, 2) + Le(static_cast<std::uint32_t>(limit), 4);
}

// The length field has two bytes and counts bytes, not characters.
std::string Record(const ChatTime& time, const std::string& text) {
    return Stamp(time) + Le(static_cast<std::uint32_t>(text.size()), 2) + text;
}

// The older layout has no file header and no stamps: one byte for the kind, four for the length,
// then the text.
std::string OlderRecord(std::uint8_t kind, const std::string& text) {
    return std::string(1, static_cast<char>(kind)) + Le(static_cast<std::uint32_t>(text.size()), 4) + text;
}

const ChatTime kFirst{120, 1, 2, 3, 4, 5, 10};
const ChatTime kSecond{999, 59, 59, 23, 31, 12, 15};

TEST(ChatHistoryFileTest, WrittenFileHasTheCurrentLayoutAndReadsBack) {
    const std::deque<ChatHistoryMessage> messages = {{"^ff0000hello", kFirst}, {"second line", kSecond}};
    const std::string bytes = WriteChatHistoryFile(1234, messages);
    // The expected bytes are put together by this file's own helpers, so a matching mistake in the
    // writer and the reader can't hide a change of layout.
    EXPECT_EQ(bytes, Header(1234) + Record(kFirst, "^ff0000hello") + Record(kSecond, "second line"));

    const ChatHistoryFileContents read = ReadChatHistoryFile(bytes);
    EXPECT_TRUE(read.complete);
    EXPECT_FALSE(read.olderLayout);
    ASSERT_TRUE(read.limit);
    EXPECT_EQ(*read.limit, 1234);
    ASSERT_EQ(read.messages.size(), 2u);
    EXPECT_EQ(read.messages[0].text, "^ff0000hello");
    EXPECT_EQ(read.messages[0].time.SortKey(), kFirst.SortKey());
    EXPECT_EQ(read.messages[1].text, "second line");
    EXPECT_EQ(read.messages[1].time.SortKey(), kSecond.SortKey());
}

// The letter's first byte would be the last one allowed and its second would fall outside, so the
// whole letter is dropped and 16383 bytes remain. Reading "after" correctly shows that the stored
// length matches the shortened text.
TEST(ChatHistoryFileTest, OverlongTextIsCutAtACharacterSoTheFileStaysReadable) {
    // 16383 bytes of 'a', then a two-byte letter across the limit.
    std::string text(kChatHistoryMaxTextBytes - 1, 'a');
    text += "\xD0\xAF tail";
    const ChatHistoryFileContents read =
        ReadChatHistoryFile(WriteChatHistoryFile(1000, {{text, kFirst}, {"after", kSecond}}));
    EXPECT_TRUE(read.complete);
    ASSERT_EQ(read.messages.size(), 2u);
    EXPECT_EQ(read.messages[0].text, std::string(kChatHistoryMaxTextBytes - 1, 'a'));
    EXPECT_EQ(read.messages[1].text, "after");
}

TEST(ChatHistoryFileTest, DamagedFilesKeepTheRecordsBeforeTheDamage) {
    const std::string good = Header(500) + Record(kFirst, "kept");
    // Damage is reported at the start of the record that can't be read, not at the byte where
    // reading failed, so the first three cuts share this offset.
    const std::size_t damageAt = good.size();
    const struct {
        const char* name;
        std::string bytes;
        std::size_t kept;
        bool complete;
        std::size_t damagedAt;
    } cases[] = {
        {"clean end", good, 1, true, 0},
        {"cut in the stamp", good + Stamp(kSecond).substr(0, 5), 1, false, damageAt},
        {"cut in the length", good + Stamp(kSecond) + "\x01", 1, false, damageAt},
        {"cut in the text", good + Stamp(kSecond) + Le(10, 2) + "short", 1, false, damageAt},
        {"length 16385", good + Stamp(kSecond) + Le(16385, 2) + std::string(16385, 'x'), 1, false, damageAt},
        {"length 16384 is read", good + Record(kSecond, std::string(16384, 'x')), 2, true, 0},
        {"empty record dropped", good + Record(kSecond, "") + Record(kSecond, "last"), 2, true, 0},
        {"limit cut off", std::string("KQHC") + Le(1, 2) + "\x10\x02", 0, false, 6},
    };
    for (const auto& c : cases) {
        const ChatHistoryFileContents read = ReadChatHistoryFile(c.bytes);
        EXPECT_EQ(read.messages.size(), c.kept) << c.name;
        EXPECT_EQ(read.complete, c.complete) << c.name;
        // The offset is compared only for damaged files.
        if (!c.complete) {
            EXPECT_EQ(read.damagedAt, c.damagedAt) << c.name;
        }
        if (!read.messages.empty()) {
            EXPECT_EQ(read.messages[0].text, "kept") << c.name;
        }
    }
}

// A date line sets the date for the messages after it and isn't kept as a message itself. A
// message before the first date line gets year 2010 with month and day 0. The time at the start of
// each line moves into the stamp, while colour codes stay in the text.
TEST(ChatHistoryFileTest, OlderLayoutTakesItsDatesFromDateLines) {
    const std::string bytes = OlderRecord(0, "01:02:03  before any date") +
                              OlderRecord(1, "----------------------------  2020.01.05") +
                              OlderRecord(0, "23:59:58  late") + OlderRecord(7, "") +
                              OlderRecord(1, "----------------------------  2020.01.06") +
                              OlderRecord(2, "00:00:01  ^00ff00early") + OlderRecord(0, "12:00:00");
    const ChatHistoryFileContents read = ReadChatHistoryFile(bytes);
    EXPECT_TRUE(read.olderLayout);
    EXPECT_TRUE(read.complete);
    EXPECT_FALSE(read.limit);
    ASSERT_EQ(read.messages.size(), 3u); // the line without text is not kept
    const struct {
        const char* text;
        std::int32_t year, month, day, hour, minute, second;
    } expected[] = {
        {"before any date", 2010, 0, 0, 1, 2, 3},
        {"late", 2020, 1, 5, 23, 59, 58},
        {"^00ff00early", 2020, 1, 6, 0, 0, 1},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const ChatHistoryMessage& m = read.messages[i];
        EXPECT_EQ(m.text, expected[i].text);
        EXPECT_EQ(m.time.FullYear(), expected[i].year) << i;
        EXPECT_EQ(m.time.month, expected[i].month) << i;
        EXPECT_EQ(m.time.day, expected[i].day) << i;
        EXPECT_EQ(m.time.hour, expected[i].hour) << i;
        EXPECT_EQ(m.time.minute, expected[i].minute) << i;
        EXPECT_EQ(m.time.second, expected[i].second) << i;
        EXPECT_EQ(m.time.milliseconds, 0) << i;
    }
}

// Without a readable version, the whole file is read again from its first byte. For version 0, "K"
// becomes the kind and the next four bytes the length 0x00434851, over four million, so nothing is
// kept. Records before a bad length survive.
TEST(ChatHistoryFileTest, FilesWithoutAReadableVersionAreReadInTheOlderLayout) {
    const std::string older = OlderRecord(0, "10:11:12  old");
    const struct {
        const char* name;
        std::string bytes;
        std::size_t kept;
    } cases[] = {
        {"no magic", older, 1},
        // From the first byte, "KQHC" is a record of a huge length.
        {"version 0", std::string("KQHC") + Le(0, 2) + older, 0},
        {"version cut off", std::string("KQHC") + "\x01", 0},
        {"shorter than the magic", "KQ", 0},
        {"negative length", OlderRecord(0, "10:11:12  kept") + std::string(1, '\0') + Le(0xFFFFFFFFu, 4), 1},
        {"length 16385", older + std::string(1, '\0') + Le(16385, 4) + std::string(16385, 'x'), 1},
    };
    for (const auto& c : cases) {
        const ChatHistoryFileContents read = ReadChatHistoryFile(c.bytes);
        EXPECT_TRUE(read.olderLayout) << c.name;
        EXPECT_EQ(read.messages.size(), c.kept) << c.name;
    }
    // An empty file counts as complete, not as damaged.
    EXPECT_TRUE(ReadChatHistoryFile("").complete);
}

TEST(ChatHistoryFileTest, ListingRowsAreTheOlderLayoutsLines) {
    EXPECT_EQ(FormatChatDateLine(kFirst), "----------------------------  2020.05.04");
    EXPECT_EQ(FormatChatMessageLine(kFirst, "^ffffffhi"), "03:02:01  ^ffffffhi");
    // A listing's rows read back as the messages they show.
    const ChatHistoryFileContents read = ReadChatHistoryFile(OlderRecord(1, FormatChatDateLine(kSecond)) +
                                                             OlderRecord(0, FormatChatMessageLine(kSecond, "x")));
    ASSERT_EQ(read.messages.size(), 1u);
    ChatTime expected = kSecond;
    // The rows show whole seconds, so the 999 milliseconds are lost on the way back.
    expected.milliseconds = 0;
    EXPECT_EQ(read.messages[0].time.SortKey(), expected.SortKey());
}

} // namespace
