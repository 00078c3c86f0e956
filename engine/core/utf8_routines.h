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
