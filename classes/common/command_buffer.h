#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The console's command buffer: command text queued by interface buttons,
// key bindings, the console and the server, executed once per frame by the
// main scene before the client reads its messages. Commands are separated by
// ";" (outside double quotes) or line breaks; a line is split into words, and
// the first word names a console command of the client. The tokenizer also
// reads the particle and shader scripts. Main thread only.

// Text the buffer holds at most; text that does not fit is dropped whole.
constexpr std::size_t kCommandBufferMaxChars = 8191;
// Characters of one token; the rest of a longer run is dropped.
constexpr std::size_t kCommandTokenMaxChars = 1023;
// Characters of one command line; the rest is dropped.
constexpr std::size_t kCommandLineMaxChars = 2047;
// Words of one command line; further words are not stored, the rest of the
// line still holds them.
constexpr std::size_t kCommandMaxWords = 32;

// A console command: it reads its words through cmd_Argc / cmd_Argv /
// cmd_Args while it runs.
using ConsoleCommandHandler = std::function<void()>;
// Finds the console command of a name (exact bytes); null for none. The
// client installs its command map here.
using ConsoleCommandLookup = std::function<const ConsoleCommandHandler*(const std::string& name)>;
void SetConsoleCommandLookup(ConsoleCommandLookup lookup);

// Appends text to the buffer as it is (no separator is added), up to its
// first zero byte; nothing when the buffer would pass kCommandBufferMaxChars.
void cmd_QueueText(const std::string& text);
// Executes every command of the buffer in order, including text the
// commands queue meanwhile, then empties the buffer.
void cmd_ExecuteQueued();
// Executes every command of a text the way cmd_ExecuteQueued does, without
// touching the buffer. Text from the server goes through
// cmd_ExecuteServerText instead.
void cmd_ExecuteText(const std::string& text);

// Command text from the server may run only the commands that server-driven
// dialogs and scripts need; the rest of the console (quitting, opening
// addresses, settings, tools) stays with the player.
// True for a first word that server text may run (exact bytes).
bool cmd_IsServerCommand(std::string_view name);
// Executes server text the way cmd_ExecuteText does, but a line whose first
// word is not a server command is logged by that word and dropped. Text the
// running commands queue or execute meanwhile is checked the same way.
void cmd_ExecuteServerText(const std::string& text);
// Appends text as cmd_QueueText does, marked as server text: its lines pass
// the same check when the buffer runs. For holders that keep text a server
// command handed them and queue it later (see cmd_ServerTextRuns).
void cmd_QueueServerText(const std::string& text);
// True while a command of server text runs: text it queues with
// cmd_QueueText is marked as server text, and a holder that keeps text for
// later reads here whether to queue it with cmd_QueueServerText.
bool cmd_ServerTextRuns();
// Splits one command line into words and runs the command it names; an
// unknown name does nothing.
void cmd_ExecuteLine(std::string_view line);

// The next token of a zero-terminated text; advances `cursor`, which becomes
// null once the text holds no further token (the last token is then
// returned again). A token is a run of bytes that are not blank, or the text
// between double quotes; "//" at a token's start comments out the rest of
// the line. Blank: a byte that, read as a signed 8-bit number, is 1 to 32 or
// negative (so bytes from 0x80 up split words outside quotes). The returned
// text is this thread's token buffer: copy it before the next call.
const std::string& cmd_ParseToken(const char*& cursor);

// The words of the command that runs: their count, word i (empty when i is
// not below the count) and the line after the first word.
std::size_t cmd_Argc();
const std::string& cmd_Argv(std::size_t index);
const std::string& cmd_Args();
// Word i read as a decimal integer: leading blanks, an optional sign and the
// digits up to the first other character. A word without digits, and a
// missing word, read 0; a number past the int32 range reads as its bound.
std::int32_t cmd_ArgvInt(std::size_t index);
