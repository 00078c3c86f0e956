#pragma once

// The markup of the interface's texts, read in one place. Sections: the
// colour type and its stack, the sequence reader that every reader of
// marked-up text walks (layout, wrapping, plain text, HTML), and the run
// walk whose runs become the labels of a text.
//
// A backslash starts a two-character sequence: "\c" pushes the colour of
// the code after it ("\c<r g b>"), "\b" pops it, "\n" breaks the line, a
// backslash before any other character is dropped (that character is read
// as it stands), and a backslash at the end ends the text. "http://" and "https://" start a
// link that runs to the next space, backslash or the end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A colour as the texts keep it: alpha, red, green, blue, each 0..1.
struct TextColor {
    float alpha = 1.0f;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;

    bool operator==(const TextColor&) const = default;
};

namespace TextMarkup {

inline constexpr char kEscape = '\\';
// Shown (and written to HTML) in place of a caret.
inline constexpr char kCaret = '^';
inline constexpr char kCaretShown = '%';
inline constexpr std::size_t kColorStackSize = 64;
// The highest level a push reaches; a further push overwrites it.
inline constexpr std::size_t kMaxColorLevel = kColorStackSize - 1;
// Colour components are kept as bytes: digits accumulate modulo 256.
inline constexpr std::uint32_t kColorComponentModulo = 256;
inline constexpr float kColorByteMax = 255.0f;

// The colour links show in.
inline constexpr TextColor kLinkColor{1.0f, 65.0f / kColorByteMax, 105.0f / kColorByteMax, 225.0f / kColorByteMax};

// Characters after which appended text may be wrapped; a character stays on
// the line it ends.
inline constexpr std::string_view kWordBreakChars = "' ,.;:!?\"";
bool IsWordBreak(unsigned char byte);

// Whether a backslash before `code` forms a sequence (colour, pop, line).
bool IsSequence(char code);

// Whether a link starts at the beginning of `text`.
bool StartsLink(std::string_view text);

// Markup that shows a text from outside (a name the server sent) as its
// characters: the markup has no way to show a backslash, so backslashes
// are left out, and a leading "<" is escaped so that the text is never
// taken for a layout.
std::string PlainText(std::string_view text);

// A colour code's three components, 0..255.
struct ColorCode {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    TextColor ToColor() const;
};

// The colour byte of a component 0..1, as labels and HTML take it.
std::uint8_t ColorByte(float component);

// Reads a colour code from `text` starting just after "\c". `end` becomes
// the offset just past the code; `ended` tells whether the text ran out
// before the code was closed (by ">" or the space after the third number).
ColorCode ParseColorCode(std::string_view text, std::size_t start, std::size_t& end, bool& ended);

// A reader's colours: entry 0 is the base colour; pushes stop at
// kMaxColorLevel, where a further push replaces the top entry, and pops
// stop at the base.
class ColorStack {
public:
    explicit ColorStack(const TextColor& base);
    void Push(const TextColor& color);
    void Pop();
    const TextColor& Top() const { return entries_[level_]; }
    std::size_t Level() const { return level_; }

private:
    TextColor entries_[kColorStackSize];
    std::size_t level_ = 0;
};

enum class TokenKind {
    Text,      // ordinary bytes, `content` as written
    PushColor, // "\c" and its code; `color` holds it
    PopColor,  // "\b"
    NewLine,   // "\n"
    Link,      // a link's bytes (only when links are read)
    End,       // the end of the text, or a sequence the text ended inside
};

// One piece of a marked-up text. `begin` and `end` are byte offsets of the
// piece in the text, markup included; `content` is what it contributes as
// ordinary text (Text, Link).
struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view content;
    ColorCode color;
};

// Walks a marked-up text token by token. Never reads past the end: every
// unterminated sequence yields End.
class Reader {
public:
    // With `readLinks` off, links are ordinary text.
    Reader(std::string_view text, bool readLinks);
    Token Next();
    std::string_view Text() const { return text_; }

private:
    Token readSequence();
    Token readText();

    std::string_view text_;
    std::size_t pos_ = 0;
    bool readLinks_ = false;
    bool ended_ = false;
};

// One label's worth of a laid-out text: text of one colour on one line.
// A run's place on its line is the sum of the widths of the runs before it
// on that line; its line's top is `line` × the line height.
struct TextRun {
    std::string text; // as shown: "^" is already "%"
    TextColor color;
    std::int32_t line = 0;
    bool link = false;
};

// Calls `visit` with every run of the text, in order. `base` is the colour
// of text outside any code.
void WalkRuns(std::string_view text, const TextColor& base, const std::function<void(const TextRun&)>& visit);

} // namespace TextMarkup
