/*
 * Converts text between UTF-8 and UTF-16 by way of single code points. Going to UTF-16, a sequence
 * is measured, checked for legality and only then decoded; going to UTF-8, surrogate pairs are
 * joined before encoding. Ill-formed input in either of these directions is replaced by U+FFFD and
 * reading goes on behind it. The conversions share no state.
 */
#include "engine/platform/text_conversion.h"

#include "engine/core/utf8_routines.h"

#include <cstdint>
#include <string_view>

namespace engine {

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;
constexpr std::uint32_t kFirstSupplementary = 0x10000;
constexpr char16_t kHighSurrogateFirst = 0xD800;
constexpr char16_t kLowSurrogateFirst = 0xDC00;
constexpr char16_t kSurrogateLast = 0xDFFF;

// Building the view from a C string is what cuts the text at its first NUL; the view points into
// `text`, which has to outlive it.
std::string_view untilNul(const std::string& text) {
    return std::string_view(text.c_str());
}

// The bytes of the UTF-8 sequence at `bytes` that belong to a legal
// sequence, at least 1: how many an ill-formed sequence spends on one U+FFFD.
std::size_t legalPrefixLength(const std::uint8_t* bytes, std::size_t available, std::size_t length) {
    // The prefix grows by a byte as long as the longer sequence is still legal, and `available`
    // keeps the check inside the input. A three-byte lead with one fitting trailing byte and then
    // a letter gives 2: one U+FFFD replaces both bytes and the letter is read next.
    std::size_t prefix = 1;
    while (prefix < length && prefix < available && IsLegalUtf8Sequence(bytes, static_cast<int>(prefix) + 1)) {
        ++prefix;
    }
    return prefix;
}

// Needs a sequence already found legal, as `length` (1 to 4) indexes the mask table. The mask
// strips the length bits from the lead byte, and each further byte adds six bits: E2 82 AC gives
// 0x2, 0x82, then 0x20AC.
std::uint32_t decodeSequence(const std::uint8_t* bytes, std::size_t length) {
    static constexpr std::uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t value = bytes[0] & kLeadMask[length];
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (bytes[i] & 0x3Fu);
    }
    return value;
}

void appendUtf16(std::u16string& out, std::uint32_t codePoint) {
    if (codePoint < kFirstSupplementary) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // The 20 bits above 0x10000 are split into two halves of ten: 0x1F600 leaves 0xF600, whose
    // halves 0x3D and 0x200 give D83D DE00.
    const std::uint32_t offset = codePoint - kFirstSupplementary;
    out.push_back(static_cast<char16_t>(kHighSurrogateFirst + (offset >> 10)));
    out.push_back(static_cast<char16_t>(kLowSurrogateFirst + (offset & 0x3FF)));
}

// Picks the shortest form, one to four bytes; 0x20AC takes the third branch and becomes E2 82 AC.
// Surrogates are not looked for here, so callers replace them first.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < kFirstSupplementary) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool isHighSurrogate(char16_t unit) {
    return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= kLowSurrogateFirst && unit <= kSurrogateLast;
}

} // namespace

std::u16string utf8ToWide(const std::string& text) {
    const std::string_view input = untilNul(text);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
    std::u16string out;
    // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(input.size());
    std::size_t position = 0;
    while (position < input.size()) {
        const std::uint8_t* at = bytes + position;
        const std::size_t length = static_cast<std::size_t>(Utf8TrailingBytes(at[0])) + 1;
        const std::size_t available = input.size() - position;
        const std::size_t legal = legalPrefixLength(at, available, length);
        // The second test matters for one-byte sequences, whose prefix is 1 without having been
        // checked.
        if (legal == length && IsLegalUtf8Sequence(at, static_cast<int>(length))) {
            appendUtf16(out, decodeSequence(at, length));
        } else {
            out.push_back(kReplacementCharacter);
        }
        // At least 1, so the loop moves on even over a byte that starts nothing.
        position += legal;
    }
    return out;
}

std::string wideToUtf8(const std::u16string& text) {
    const std::u16string_view input(text.c_str());
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char16_t unit = input[i];
        // The pair is joined only when a low surrogate really follows; a high one at the end of
        // the text falls through to the replacement. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, and the extra step below skips the low half.
        if (isHighSurrogate(unit) && i + 1 < input.size() && isLowSurrogate(input[i + 1])) {
            const std::uint32_t high = unit - kHighSurrogateFirst;
            const std::uint32_t low = input[i + 1] - kLowSurrogateFirst;
            appendUtf8(out, kFirstSupplementary + (high << 10) + low);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacementCharacter);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string utf8ToAnsi(const std::string& text) {
    // The bytes are copied without being decoded; only the cut at the first NUL applies.
    return std::string(untilNul(text));
}

} // namespace engine
