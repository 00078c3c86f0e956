#pragma once

#include <cstdarg>

namespace engine::experimental {

// The audio module's own diagnostic line: the caller's text starts with a
// level letter, the class tag and a source line ("E/AudioCache (42): ...").
// It goes to the debugger output alone (standard error stands in for it) and
// is cut after kAudioLogMaxTextBytes bytes. Callable from any thread.
void audioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void audioLogV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Room of the first formatting buffer; the formatter may use all but the last
// three bytes of it, so a longer text keeps its first 16,380 bytes.
inline constexpr int kAudioLogBufferBytes = 16384;
inline constexpr int kAudioLogMaxTextBytes = kAudioLogBufferBytes - 4;
// A formatter error doubles the buffer and tries again; past this size the
// message is dropped, since more room never mends a bad format.
inline constexpr int kAudioLogMaxBufferBytes = 1 << 20;
// The debugger output takes the text in pieces of this many bytes.
inline constexpr int kAudioLogPieceBytes = 16384;

} // namespace engine::experimental
