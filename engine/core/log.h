#pragma once

#include <cstddef>

namespace engine {

// The one diagnostic channel of engine and game: printf-style, callable from
// any thread. The caller's text is the whole line: no level, tag or time is
// added, and a line feed follows it (a caller's own trailing line feed gives an
// empty line after the message). The text goes once to standard error (where
// a debugger or terminal watches) and to the director's console queue while
// the console forwards debug messages.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Long texts are written in pieces of this many bytes, each on its own line.
inline constexpr std::size_t kLogPieceBytes = 16384;

} // namespace engine
