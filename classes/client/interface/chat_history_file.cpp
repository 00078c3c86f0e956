/*
 * Turns a chat history into the bytes of a file and back, working on memory alone. The reader
 * checks the magic and a non-zero version, then sends one cursor through the current records or,
 * rewound to byte 0, through the older line-based ones. Both loops fill the same contents object
 * and stop at the first record that does not fit, keeping what came before it. The writer produces
 * the current layout alone, so older messages change layout once they are written back. The two
 * row formatters at the end fix the columns that the older reader's offsets count on.
 */
#include "classes/client/interface/chat_history_file.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint8_t kDateLineKind = 1;
// Where the older layout's lines keep their fields.
constexpr std::size_t kDateYearOffset = 30;
// A date line opens with 28 dashes and two blanks, so the year sits at 30; four digits and a dot
// later comes the month at 35, then two digits and a dot later the day at 38.
constexpr std::size_t kDateMonthOffset = 35;
constexpr std::size_t kDateDayOffset = 38;
constexpr std::size_t kHourOffset = 0;
constexpr std::size_t kMinuteOffset = 3;
constexpr std::size_t kSecondOffset = 6;
// "12:30:05" takes 8 characters and two blanks follow, so the text begins at 10.
constexpr std::size_t kMessageTextOffset = 10;
// More digits than any field of a line holds; the rest are not read.
constexpr std::size_t kMaxDecimalDigits = 9;

// Reads fixed-width little-endian fields; a read that does not fit reads
// nothing and answers false, leaving the position where it was.
class ByteCursor {
public:
    explicit ByteCursor(std::string_view bytes) : bytes_(bytes) {}

    bool Take(std::size_t count, std::string_view& out) {
        // Comparing with what is left, instead of adding to the position, cannot overflow on a
        // huge count. It relies on the position staying within the bytes.
        if (count > bytes_.size() - position_) {
            return false;
        }
        out = bytes_.substr(position_, count);
        position_ += count;
        return true;
    }
    template <typename Value>
    bool ReadLe(Value& value) {
        std::string_view raw;
        if (!Take(sizeof(Value), raw)) {
            return false;
        }
        // Holds four bytes, so Value must not be wider than 32 bits.
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < sizeof(Value); ++i) {
            // The step through uint8_t keeps a negative char from spreading its sign into the
            // upper bits. As a uint16, the bytes 10 27 (hex) give 0x10 | 0x2700 = 10000.
            bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(raw[i])) << (8 * i);
        }
        value = static_cast<Value>(bits);
        return true;
    }
    bool AtEnd() const { return position_ == bytes_.size(); }
    std::size_t Position() const { return position_; }
    void Seek(std::size_t position) { position_ = position; }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

// The decimal number at `offset` as the C library's conversion reads it
// (leading blanks, a sign, digits); 0 when the line ends before it.
std::int32_t DecimalAt(std::string_view line, std::size_t offset) {
    std::size_t i = offset;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
        negative = line[i] == '-';
        ++i;
    }
    std::int32_t value = 0;
    // Nine digits reach at most 999999999, which fits an int32, so the sum cannot overflow. A
    // separator ends the number earlier: "2020.01" read at the year gives 2020.
    for (std::size_t digits = 0; i < line.size() && digits < kMaxDecimalDigits; ++i, ++digits) {
        if (line[i] < '0' || line[i] > '9') {
            break;
        }
        value = value * 10 + (line[i] - '0');
    }
    return negative ? -value : value;
}

void ReadCurrentRecords(ByteCursor& cursor, ChatHistoryFileContents& contents) {
    while (!cursor.AtEnd()) {
        // Kept so that damagedAt names the record's first byte, even when a later field of it is
        // the one that fails.
        const std::size_t start = cursor.Position();
        std::string_view stamp;
        std::uint16_t length = 0;
        std::string_view text;
        // The fields are taken in file order, and the length is checked before it is used to take
        // the text.
        if (!cursor.Take(ChatTime::kBytes, stamp) || !cursor.ReadLe(length) || length > kChatHistoryMaxTextBytes ||
            !cursor.Take(length, text)) {
            contents.complete = false;
            contents.damagedAt = start;
            return;
        }
        // The stamp and length are already consumed here, so skipping still moves the loop forward
        // by 10 bytes.
        if (length == 0) {
            continue; // an empty record is dropped
        }
        contents.messages.push_back(
            {std::string(text), ChatTime::FromBytes(reinterpret_cast<const std::uint8_t*>(stamp.data()))});
    }
}

void ReadOlderRecords(ByteCursor& cursor, ChatHistoryFileContents& contents) {
    ChatTime date; // 0, 0, 0 until the file's first date line
    while (!cursor.AtEnd()) {
        const std::size_t start = cursor.Position();
        std::uint8_t kind = 0;
        std::int32_t length = 0;
        std::string_view line;
        if (!cursor.ReadLe(kind) || !cursor.ReadLe(length) || length < 0 ||
            static_cast<std::size_t>(length) > kChatHistoryMaxTextBytes ||
            !cursor.Take(static_cast<std::size_t>(length), line)) {
            contents.complete = false;
            contents.damagedAt = start;
            return;
        }
        if (line.empty()) {
            continue;
        }
        if (kind == kDateLineKind) {
            // The year is stored relative to the base: 2020 becomes 10. The date then applies to
            // the message lines that follow, until another date line replaces it.
            date.year = static_cast<std::uint8_t>(DecimalAt(line, kDateYearOffset) - ChatTime::kBaseYear);
            date.month = static_cast<std::uint8_t>(DecimalAt(line, kDateMonthOffset));
            date.day = static_cast<std::uint8_t>(DecimalAt(line, kDateDayOffset));
            continue;
        }
        // A line too short for its text field has no message to keep.
        if (line.size() <= kMessageTextOffset) {
            continue;
        }
        // Starts from the last date line; the milliseconds stay 0, because the older lines carry
        // none.
        ChatTime time = date;
        time.hour = static_cast<std::uint8_t>(DecimalAt(line, kHourOffset));
        time.minute = static_cast<std::uint8_t>(DecimalAt(line, kMinuteOffset));
        time.second = static_cast<std::uint8_t>(DecimalAt(line, kSecondOffset));
        contents.messages.push_back({std::string(line.substr(kMessageTextOffset)), time});
    }
}

// Writes the low `width` bytes, lowest first; higher bits are dropped, so the value must fit, and
// width may be at most 4.
void AppendLe(std::string& out, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 sequence.
std::string_view CutAtCharacter(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // text[end] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // lies inside a character and moves back: three ASCII letters and a two-byte character cut at
    // 4 leave the three letters.
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

ChatHistoryFileContents ReadChatHistoryFile(std::string_view bytes) {
    ChatHistoryFileContents contents;
    ByteCursor cursor(bytes);
    std::string_view magic;
    std::uint16_t version = 0;
    // Take fails on input shorter than the magic, and && then keeps memcmp from running on an
    // empty view.
    const bool hasMagic = cursor.Take(sizeof kChatHistoryMagic, magic) &&
                          std::memcmp(magic.data(), kChatHistoryMagic, sizeof kChatHistoryMagic) == 0;
    if (!hasMagic || !cursor.ReadLe(version) || version == 0) {
        // The checks above may have moved the cursor, while older records start at the first byte.
        // Empty input also comes this way and ends complete, with no messages.
        cursor.Seek(0);
        contents.olderLayout = true;
        ReadOlderRecords(cursor, contents);
        return contents;
    }
    std::int32_t limit = 0;
    if (!cursor.ReadLe(limit)) {
        contents.complete = false;
        contents.damagedAt = cursor.Position();
        return contents;
    }
    contents.limit = limit;
    ReadCurrentRecords(cursor, contents);
    return contents;
}

std::string WriteChatHistoryFile(std::int32_t limit, const std::deque<ChatHistoryMessage>& messages) {
    std::string out(kChatHistoryMagic, sizeof kChatHistoryMagic);
    AppendLe(out, kChatHistoryVersion, sizeof kChatHistoryVersion);
    AppendLe(out, static_cast<std::uint32_t>(limit), sizeof limit);
    for (const ChatHistoryMessage& message : messages) {
        std::uint8_t stamp[ChatTime::kBytes];
        message.time.ToBytes(stamp);
        out.append(reinterpret_cast<const char*>(stamp), sizeof stamp);
        // The cut also keeps the length within its uint16 field and within what ReadCurrentRecords
        // accepts.
        const std::string_view text = CutAtCharacter(message.text, kChatHistoryMaxTextBytes);
        AppendLe(out, static_cast<std::uint32_t>(text.size()), sizeof(std::uint16_t));
        out += text;
    }
    return out;
}

std::string FormatChatDateLine(const ChatTime& time) {
    char line[64];
    std::snprintf(line, sizeof line, "----------------------------  %4d.%02d.%02d", time.FullYear(), time.month,
                  time.day);
    return line;
}

std::string FormatChatMessageLine(const ChatTime& time, std::string_view text) {
    // Even with three-digit fields, "255:255:255" and two blanks take 13 characters, so the stamp
    // is not cut.
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d  ", time.hour, time.minute, time.second);
    std::string line(stamp);
    line += text;
    return line;
}
