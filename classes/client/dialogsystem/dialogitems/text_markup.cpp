/*
 * Turns marked-up text into tokens, and tokens into runs of one colour on one line. The reader
 * moves a single offset forward and yields views into the caller's text, so that text must outlive
 * the reader and its tokens. The run walk collects ordinary text until a colour change, line
 * break, link or the end forces it out, taking the colour from a bounded stack. Smaller helpers
 * convert colours between bytes and floats and make outside text fit for the markup.
 */
#include "classes/client/dialogsystem/dialogitems/text_markup.h"

#include <algorithm>

namespace TextMarkup {

namespace {

constexpr char kColorCode = 'c';
constexpr char kColorEnd = 'b';
constexpr char kNewLine = 'n';
constexpr char kCodeClose = '>';
constexpr char kSpace = ' ';
constexpr std::size_t kColorComponents = 3;
constexpr std::string_view kLinkPrefixes[] = {"http://", "https://"};
// The largest byte of the word-break set: bytes above it fail at once.
constexpr unsigned char kLargestWordBreak = '?';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t linkEnd(std::string_view text, std::size_t start) {
    std::size_t pos = start;
    while (pos < text.size() && text[pos] != kSpace && text[pos] != kEscape) {
        ++pos;
    }
    return pos;
}

} // namespace

// Next relies on this to tell a sequence from a backslash to drop. A code added here also needs
// its own branch in readSequence, where whatever is not a colour or a pop becomes a line break.
bool IsSequence(char code) {
    return code == kColorCode || code == kColorEnd || code == kNewLine;
}

// The parameter is unsigned so that bytes from 128 up, as in UTF-8 letters, compare as large and
// fail at once. A new break character above '?' would also need a higher limit.
bool IsWordBreak(unsigned char byte) {
    return byte <= kLargestWordBreak && kWordBreakChars.find(static_cast<char>(byte)) != std::string_view::npos;
}

std::string PlainText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (char c : text) {
        if (c == kEscape) {
            continue;
        }
        // Tests the output, not the input position, so a "<" that follows only dropped backslashes
        // is escaped too. The reader later drops the added backslash, because "<" forms no
        // sequence. The extra byte reserved above is for it.
        if (out.empty() && c == '<') {
            out += kEscape;
        }
        out += c;
    }
    return out;
}

bool StartsLink(std::string_view text) {
    return std::any_of(std::begin(kLinkPrefixes), std::end(kLinkPrefixes),
                       [text](std::string_view prefix) { return text.starts_with(prefix); });
}

TextColor ColorCode::ToColor() const {
    return TextColor{1.0f, red / kColorByteMax, green / kColorByteMax, blue / kColorByteMax};
}

std::uint8_t ColorByte(float component) {
    // A component read from a code is a whole byte over 255; the product can
    // fall a hair short of that byte, which truncation would lose.
    constexpr float kByteTolerance = 1.0f / 1024.0f;
    // Values outside 0..1 wrap instead of being clamped: 2.0 gives 510, whose low 8 bits are 254.
    // The step through a 64-bit integer matters because converting an out-of-range float straight
    // to a byte is undefined.
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(component * kColorByteMax + kByteTolerance) & 0xFF);
}

// Characters other than digits, spaces and ">" are skipped, the opening "<" among them. For "<255
// 0 10>" the two spaces move on to the second and third numbers and ">" closes the code. Without a
// ">", a third space closes it and is consumed. Numbers not given stay 0.
ColorCode ParseColorCode(std::string_view text, std::size_t start, std::size_t& end, bool& ended) {
    std::uint32_t values[kColorComponents] = {0, 0, 0};
    std::size_t component = 0;
    ended = false;
    for (std::size_t pos = start; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isDigit(c)) {
            // Taking the remainder at each digit keeps long numbers from overflowing and gives the
            // same result as reducing the whole: 300 goes 3, 30, 44.
            values[component] = (values[component] * 10 + static_cast<std::uint32_t>(c - '0')) % kColorComponentModulo;
        } else if (c == kCodeClose || (c == kSpace && ++component == kColorComponents)) {
            end = pos + 1;
            return ColorCode{static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
                             static_cast<std::uint8_t>(values[2])};
        }
    }
    ended = true;
    end = text.size();
    return ColorCode{static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
                     static_cast<std::uint8_t>(values[2])};
}

ColorStack::ColorStack(const TextColor& base) {
    entries_[0] = base;
}

// Pushes beyond the limit are not counted. After 65 pushes the level is 63, so 63 pops already
// return to the base colour.
void ColorStack::Push(const TextColor& color) {
    if (level_ < kMaxColorLevel) {
        ++level_;
    }
    entries_[level_] = color;
}

void ColorStack::Pop() {
    if (level_ > 0) {
        --level_;
    }
}

Reader::Reader(std::string_view text, bool readLinks) : text_(text), readLinks_(readLinks) {}

Token Reader::Next() {
    // A backslash before an ordinary character is dropped and the character
    // read as if it stood alone: two backslashes and a "b" are a pop.
    while (!ended_ && pos_ + 1 < text_.size() && text_[pos_] == kEscape && !IsSequence(text_[pos_ + 1])) {
        ++pos_;
    }
    if (ended_ || pos_ >= text_.size()) {
        // Once set, this makes each further call return End again.
        ended_ = true;
        return Token{TokenKind::End, pos_, pos_, {}, {}};
    }
    if (text_[pos_] == kEscape) {
        return readSequence();
    }
    return readText();
}

Token Reader::readSequence() {
    Token token;
    token.begin = pos_;
    if (pos_ + 1 >= text_.size()) {
        ended_ = true;
        token.end = text_.size();
        return token; // End: a backslash at the end ends the text
    }
    const char code = text_[pos_ + 1];
    pos_ += 2;
    if (code == kColorCode) {
        bool ended = false;
        token.kind = TokenKind::PushColor;
        // The offset serves as both start and result. That works because the start is passed by
        // value, so writing the result cannot disturb the scan.
        token.color = ParseColorCode(text_, pos_, pos_, ended);
    } else if (code == kColorEnd) {
        token.kind = TokenKind::PopColor;
    } else {
        token.kind = TokenKind::NewLine;
    }
    token.end = pos_;
    return token;
}

// Next calls this only at a byte that is not a backslash, so each token takes at least one byte
// and the walk cannot stall. A dropped backslash splits text into two tokens, which the run walk
// joins again.
Token Reader::readText() {
    Token token;
    token.begin = pos_;
    if (readLinks_ && StartsLink(text_.substr(pos_))) {
        token.kind = TokenKind::Link;
        pos_ = linkEnd(text_, pos_);
    } else {
        token.kind = TokenKind::Text;
        ++pos_; // not a link here, whatever follows
        // The test for 'h' spares the full prefix comparison at most bytes. It holds only while
        // the link prefixes all begin with that letter.
        while (pos_ < text_.size() && text_[pos_] != kEscape &&
               !(readLinks_ && text_[pos_] == 'h' && StartsLink(text_.substr(pos_)))) {
            ++pos_;
        }
    }
    token.end = pos_;
    token.content = text_.substr(token.begin, token.end - token.begin);
    return token;
}

namespace {

// Gathers the ordinary text of one colour on one line.
class RunBuilder {
public:
    // Keeps a reference to the visitor, which must outlive the builder. No run is longer than the
    // whole text, so reserving that size avoids regrowth while appending.
    RunBuilder(const TextColor& base, const std::function<void(const TextRun&)>& visit, std::size_t reserve)
        : stack_(base), visit_(visit) {
        run_.text.reserve(reserve);
    }

    void Append(std::string_view content) {
        for (char c : content) {
            run_.text.push_back(c == kCaret ? kCaretShown : c);
        }
    }

    // The colour is read here, not when text is appended, so callers must flush before they push
    // or pop. The visitor gets a run that is cleared and reused, and must copy what it wants to
    // keep.
    void Flush() {
        if (run_.text.empty()) {
            return;
        }
        run_.color = stack_.Top();
        run_.link = false;
        visit_(run_);
        run_.text.clear();
    }

    // Uses a separate run and leaves the colour stack alone, so text after the link continues in
    // its former colour. Carets in the address stay as written.
    void Link(std::string_view content) {
        Flush();
        TextRun link;
        link.text.assign(content);
        link.color = kLinkColor;
        link.line = run_.line;
        link.link = true;
        visit_(link);
    }

    void NewLine() {
        Flush();
        ++run_.line;
    }

    ColorStack& Stack() { return stack_; }

private:
    ColorStack stack_;
    const std::function<void(const TextRun&)>& visit_;
    TextRun run_;
};

} // namespace

// With "a\c<255 0 0>b\bc" the visitor receives "a" in the base colour, "b" in red and "c" in the
// base colour again.
void WalkRuns(std::string_view text, const TextColor& base, const std::function<void(const TextRun&)>& visit) {
    RunBuilder runs(base, visit, text.size());
    Reader reader(text, true);
    for (Token token = reader.Next(); token.kind != TokenKind::End; token = reader.Next()) {
        switch (token.kind) {
        case TokenKind::Text:
            runs.Append(token.content);
            break;
        case TokenKind::PushColor:
            runs.Flush();
            runs.Stack().Push(token.color.ToColor());
            break;
        case TokenKind::PopColor:
            runs.Flush();
            runs.Stack().Pop();
            break;
        case TokenKind::NewLine:
            runs.NewLine();
            break;
        case TokenKind::Link:
            runs.Link(token.content);
            break;
        case TokenKind::End:
            break;
        }
    }
    // Text after the last sequence or link has nothing behind it to force it out, so it is sent
    // here.
    runs.Flush();
}

} // namespace TextMarkup
