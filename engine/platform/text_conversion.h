#pragma once

#include <string>

namespace engine {

// Conversions at the edges where the system wants other encodings. Each stops
// at the first NUL of its input, and ill-formed input becomes U+FFFD, so a
// conversion never fails.

// UTF-8 to UTF-16.
std::u16string utf8ToWide(const std::string& text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string wideToUtf8(const std::u16string& text);
// UTF-8 to the code page of the C library's file functions, which on Linux
// is UTF-8 itself: the text as it is.
std::string utf8ToAnsi(const std::string& text);

} // namespace engine
