// Runs arbitrary bytes as console command text, once at once (command text
// from the server) and once through the buffer. Every command checks the
// limits of its words; the command "again" queues the rest of its line, so
// that text queued while the buffer runs is exercised.

#include "classes/common/command_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkWords() {
    Require(cmd_Argc() >= 1 && cmd_Argc() <= kCommandMaxWords);
    for (std::size_t i = 0; i < cmd_Argc(); ++i) {
        Require(cmd_Argv(i).size() <= kCommandTokenMaxChars);
    }
    Require(cmd_Argv(cmd_Argc()).empty());
    Require(cmd_Args().size() < kCommandLineMaxChars);
    if (cmd_Argv(0) == "again") {
        cmd_QueueText(cmd_Args() + ";");
    }
}

const ConsoleCommandHandler kCheck = checkWords;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = [] {
        SetConsoleCommandLookup([](const std::string&) { return &kCheck; });
        return true;
    }();
    (void)installed;
    const std::string text(reinterpret_cast<const char*>(data), size);
    cmd_ExecuteText(text);
    cmd_QueueText(text);
    cmd_ExecuteQueued();
    Require(cmd_Argc() == 0 && cmd_Args().empty());
    return 0;
}
