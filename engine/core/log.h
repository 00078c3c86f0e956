#pragma once

#include <cstddef>

namespace engine {

class DebugMessageSink;

// The one diagnostic channel of engine and game: printf-style, callable from
// any thread. The caller's text is the whole line: no level, tag or time is
// added, and a line feed follows it (a caller's own trailing line feed gives an
// empty line after the message). The text goes once to standard error (where
// a debugger or terminal watches) and to the director's console queue while
// the console forwards debug messages.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The queue log lines are copied to besides standard error (null: none). The
// director sets its console when it makes it and clears it before deleting it.
// The change waits until no thread is inside the old sink any more, so the
// caller may delete that sink as soon as this returns, whatever other threads
// are logging.
void setDebugMessageSink(DebugMessageSink* sink);

// Long texts are written in pieces of this many bytes, each on its own line.
inline constexpr std::size_t kLogPieceBytes = 16384;

} // namespace engine
