/*
 * Checks UTF-8, counts its code points and converts it to UTF-16 or UTF-32. Both converters run
 * the same loop: decode one sequence, check for room in the target, write the value, then step
 * over the source bytes. The lead byte alone sets a sequence's length, and the legality test must
 * pass before its bits are combined. Nothing is kept between calls; progress goes back through the
 * caller's pointers.
 */
#include "engine/core/utf8_routines.h"

namespace {

constexpr std::uint8_t kContinuationFirst = 0x80;
constexpr std::uint8_t kContinuationLast = 0xBF;
constexpr std::uint8_t kLeadFirst = 0xC2; // 0xC0 and 0xC1 only start over-long forms
constexpr std::uint8_t kLeadLast = 0xF4;  // above starts values past U+10FFFF
constexpr int kMaxSequenceBytes = 4;

bool isContinuation(std::uint8_t byte) {
    return byte >= kContinuationFirst && byte <= kContinuationLast;
}

// The second byte narrows the range after the leads whose shortest forms,
// surrogates or upper limit need it.
bool isLegalSecondByte(std::uint8_t lead, std::uint8_t second) {
    switch (lead) {
    // E0 80 to E0 9F would encode values below 0x800, which fit in two bytes.
    case 0xE0:
        return second >= 0xA0 && second <= kContinuationLast;
    // ED A0 and above would encode the surrogates, from 0xD800 on.
    case 0xED:
        return second >= kContinuationFirst && second <= 0x9F;
    // F0 80 to F0 8F would encode values below 0x10000, which fit in three bytes.
    case 0xF0:
        return second >= 0x90 && second <= kContinuationLast;
    // F4 90 and above would pass 0x10FFFF.
    case 0xF4:
        return second >= kContinuationFirst && second <= 0x8F;
    default:
        return isContinuation(second);
    }
}

constexpr char32_t kMaxBmp = 0xFFFF;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr char32_t kHighSurrogateBase = 0xD800;
constexpr char32_t kLowSurrogateBase = 0xDC00;
constexpr char32_t kSupplementaryBase = 0x10000;
constexpr int kSurrogateShift = 10;
constexpr char32_t kLowSurrogateMask = 0x3FF;
constexpr int kBitsPerContinuation = 6;

// What the lead byte and the continuation markers add to a value accumulated
// six bits per byte, by the number of trailing bytes.
constexpr std::uint32_t kSequenceOffsets[6] = {0x00000000, 0x00003080, 0x000E2080, 0x03C82080, 0xFA082080, 0x82082080};

bool isSurrogate(char32_t value) {
    return value >= kSurrogateFirst && value <= kSurrogateLast;
}

// One decoded sequence of the source, or why there is none.
struct Decoded {
    Utf8ConversionResult result = Utf8ConversionResult::Complete;
    char32_t value = 0;
    int length = 0;
};

// Needs at least one readable byte at `source`. The length stays 0 when the source ends inside the
// sequence.
Decoded decodeSequence(const std::uint8_t* source, const std::uint8_t* sourceEnd) {
    Decoded decoded;
    int trailing = Utf8TrailingBytes(source[0]);
    // Tested before legality, because the legality check reads every byte of the sequence. A
    // cut-off sequence is therefore reported as exhausted even if the bytes present are already
    // wrong.
    if (trailing >= sourceEnd - source) {
        decoded.result = Utf8ConversionResult::SourceExhausted;
        return decoded;
    }
    decoded.length = trailing + 1;
    if (!IsLegalUtf8Sequence(source, decoded.length)) {
        decoded.result = Utf8ConversionResult::SourceIllegal;
        return decoded;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < decoded.length; ++i) {
        value = (value << kBitsPerContinuation) + source[i];
    }
    // The markers are summed in with the data and removed in one subtraction. For C3 A9 the sum is
    // 0x30C0 + 0xA9 = 0x3169, and taking away 0x3080 leaves 0xE9.
    decoded.value = value - kSequenceOffsets[trailing];
    return decoded;
}

// Writes one value as UTF-16; false with the result set when it cannot.
bool writeUtf16(char32_t value, char16_t*& target, char16_t* targetEnd, bool lenient, Utf8ConversionResult& result) {
    if (value <= kMaxBmp || value > kMaxCodePoint) {
        bool representable = value <= kMaxBmp && !isSurrogate(value);
        if (!representable && !lenient) {
            result = Utf8ConversionResult::SourceIllegal;
            return false;
        }
        *target++ = static_cast<char16_t>(representable ? value : kReplacementCharacter);
        return true;
    }
    // The caller has made sure of one free unit only, and a pair needs two. Failing before either
    // is written keeps half a pair out of the target.
    if (targetEnd - target < 2) {
        result = Utf8ConversionResult::TargetExhausted;
        return false;
    }
    // The 20-bit offset is split into two halves of ten bits. 0x1F600 gives offset 0xF600, whose
    // halves 0x3D and 0x200 make the pair D83D DE00.
    char32_t offset = value - kSupplementaryBase;
    *target++ = static_cast<char16_t>(kHighSurrogateBase + (offset >> kSurrogateShift));
    *target++ = static_cast<char16_t>(kLowSurrogateBase + (offset & kLowSurrogateMask));
    return true;
}

// Writes one value as UTF-32; false with the result set when the conversion
// must stop. A value past the last code point is replaced and only marked.
bool writeUtf32(char32_t value, char32_t*& target, bool lenient, Utf8ConversionResult& result) {
    if (value > kMaxCodePoint) {
        *target++ = kReplacementCharacter;
        result = Utf8ConversionResult::SourceIllegal;
        return true;
    }
    if (isSurrogate(value)) {
        if (!lenient) {
            result = Utf8ConversionResult::SourceIllegal;
            return false;
        }
        value = kReplacementCharacter;
    }
    *target++ = value;
    return true;
}

// Length of the sequence at `text`, or 0 when the text's terminator comes
// before its last byte.
int completeSequenceLength(const std::uint8_t* text) {
    int length = Utf8TrailingBytes(text[0]) + 1;
    for (int i = 1; i < length; ++i) {
        // Stopping at the first zero keeps Utf8Length from reading or stepping past the terminator
        // when the last sequence is cut short.
        if (text[i] == 0) {
            return 0;
        }
    }
    return length;
}

} // namespace

// Goes by the byte's range alone and does not validate it: a stray continuation byte gives 0, and
// leads from 0xF8 up give 4 or 5, a length that IsLegalUtf8Sequence then rejects.
int Utf8TrailingBytes(std::uint8_t leadByte) {
    if (leadByte < 0xC0) {
        return 0;
    }
    if (leadByte < 0xE0) {
        return 1;
    }
    if (leadByte < 0xF0) {
        return 2;
    }
    if (leadByte < 0xF8) {
        return 3;
    }
    return leadByte < 0xFC ? 4 : 5;
}

// The length must be the one the lead byte announces, as it is not compared with the lead here.
// Both callers take it from Utf8TrailingBytes.
bool IsLegalUtf8Sequence(const std::uint8_t* bytes, int length) {
    if (bytes == nullptr || length < 1 || length > kMaxSequenceBytes) {
        return false;
    }
    std::uint8_t lead = bytes[0];
    if (length == 1) {
        return lead < kContinuationFirst || (lead >= kLeadFirst && lead <= kLeadLast);
    }
    if (lead < kLeadFirst || lead > kLeadLast || !isLegalSecondByte(lead, bytes[1])) {
        return false;
    }
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(bytes[i])) {
            return false;
        }
    }
    return true;
}

// Counts code points, not bytes: "a" followed by C3 A9 gives 2. One malformed or cut-off sequence
// anywhere makes the whole result 0, the same as for a null or empty text.
std::int32_t Utf8Length(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const auto* cursor = reinterpret_cast<const std::uint8_t*>(text);
    std::int32_t count = 0;
    while (*cursor != 0) {
        int length = completeSequenceLength(cursor);
        if (length == 0 || !IsLegalUtf8Sequence(cursor, length)) {
            return 0;
        }
        cursor += length;
        ++count;
    }
    return count;
}

// Both start pointers are moved on every outcome. After a stop the source pointer is at the first
// byte of the sequence not converted, so a caller can supply more room or more bytes and go on
// from there. An empty source is complete at once, and no terminator is written.
Utf8ConversionResult ConvertUtf8ToUtf16(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd,
                                        char16_t** targetStart, char16_t* targetEnd, bool lenient) {
    Utf8ConversionResult result = Utf8ConversionResult::Complete;
    const std::uint8_t* source = *sourceStart;
    char16_t* target = *targetStart;
    while (source < sourceEnd) {
        Decoded decoded = decodeSequence(source, sourceEnd);
        if (decoded.result != Utf8ConversionResult::Complete) {
            result = decoded.result;
            break;
        }
        // Comes after decoding, so a bad or cut-off sequence is reported as such even when the
        // target is already full.
        if (target >= targetEnd) {
            result = Utf8ConversionResult::TargetExhausted;
            break;
        }
        if (!writeUtf16(decoded.value, target, targetEnd, lenient, result)) {
            break;
        }
        source += decoded.length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Works as the UTF-16 conversion does, but each value takes exactly one unit, so the room check in
// the loop is enough and the writer needs none.
Utf8ConversionResult ConvertUtf8ToUtf32(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd,
                                        char32_t** targetStart, char32_t* targetEnd, bool lenient) {
    Utf8ConversionResult result = Utf8ConversionResult::Complete;
    const std::uint8_t* source = *sourceStart;
    char32_t* target = *targetStart;
    while (source < sourceEnd) {
        Decoded decoded = decodeSequence(source, sourceEnd);
        if (decoded.result != Utf8ConversionResult::Complete) {
            result = decoded.result;
            break;
        }
        if (target >= targetEnd) {
            result = Utf8ConversionResult::TargetExhausted;
            break;
        }
        if (!writeUtf32(decoded.value, target, lenient, result)) {
            break;
        }
        source += decoded.length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}
