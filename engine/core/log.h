#pragma once

namespace engine {

// The one diagnostic channel of engine and game: printf-style, callable from
// any thread. The caller's text is the whole line; a line feed follows it.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace engine
