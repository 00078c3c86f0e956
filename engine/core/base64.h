#pragma once

#include <cstdint>

namespace engine {

// Base64 of RFC 4648 with "=" padding and no line breaks. The text is
// allocated with malloc and NUL-terminated; the caller frees it. Returns the
// text's length, 4 * ceil(length / 3); 0 with a null text when the length is
// negative, too large or the allocation fails.
std::int32_t base64Encode(const std::uint8_t* bytes, std::int32_t length, char** text);

// Decodes base64 text; characters outside the alphabet (blanks, line breaks)
// are skipped and the text ends after the padding that closes a partial last
// group. Returns the number of bytes in a new malloc'd buffer that the caller
// frees; on malformed text 0 and a null buffer: a partial last group without
// its full padding ("YQ", "YQ="), a single character before "=", or "=" where
// no group needs padding.
std::int32_t base64Decode(const char* text, std::int32_t length, std::uint8_t** bytes);

} // namespace engine
