#pragma once

#include <cstdint>

// UTF-8 routines shared by the engine's text code and the game.

// Number of trailing bytes announced by the lead byte of a UTF-8 sequence
// (0 for ASCII and stray continuation bytes, up to 5 for the old 6-byte form).
int Utf8TrailingBytes(std::uint8_t leadByte);

// Whether the `length` bytes (1 to 4) starting at `bytes` form one legal UTF-8
// sequence: shortest form, no surrogates, nothing above U+10FFFF.
bool IsLegalUtf8Sequence(const std::uint8_t* bytes, int length);

// Code points in a NUL-terminated UTF-8 text; 0 for an empty or null text and
// as soon as any sequence is illegal or cut off by the end of the text.
std::int32_t Utf8Length(const char* text);

// Outcome of a conversion; the numbers are the ones callers store and compare.
enum class Utf8ConversionResult : int {
    Complete = 0,        // the whole source was converted
    SourceExhausted = 1, // the source ends inside a sequence
    TargetExhausted = 2, // no room left in the target
    SourceIllegal = 3,   // an illegal sequence or value
};

// The code point written in place of values the target cannot carry when the
// conversion is lenient.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Converts UTF-8 from *sourceStart up to sourceEnd into the room from
// *targetStart up to targetEnd. Both cursors are left after the last complete
// conversion; on any result but Complete the source cursor stands at the
// start of the sequence that was not converted. A lenient conversion writes
// U+FFFD for surrogate values and values above U+10FFFF instead of stopping.
Utf8ConversionResult ConvertUtf8ToUtf16(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd,
                                        char16_t** targetStart, char16_t* targetEnd, bool lenient);

// The same into UTF-32, except that a value above U+10FFFF is written as
// U+FFFD and makes the result SourceIllegal while the conversion goes on.
Utf8ConversionResult ConvertUtf8ToUtf32(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd,
                                        char32_t** targetStart, char32_t* targetEnd, bool lenient);
