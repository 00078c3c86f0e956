// Runs arbitrary bytes as a chat line through the slash-command manager of
// a client whose player sits in no world, and checks what it promises: a
// line that does not begin with "/" after its blanks goes to the server,
// and a "//" comment stays. "/exec" is left out: it reads the file it names.

#include "classes/client/client.h"
#include "classes/client/command_manager.h"
#include "classes/entities/robot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Fixture {
    Client client;
    Robot robot;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const std::string line(reinterpret_cast<const char*>(data), size);
    ChatWords words(line.c_str());
    const std::string_view first = words.Next();
    if (first.size() >= 5 && first.substr(0, 5) == "/exec") {
        return 0;
    }
    const bool kept = fixture.client.commandManager.ProcessCommand(&fixture.robot, line.c_str());
    if (first.empty() || first.front() != '/') {
        Require(!kept);
    }
    if (first.size() >= 2 && first.substr(0, 2) == "//") {
        Require(kept);
    }
    fixture.client.gameInterface.delayedActions.clear();
    return 0;
}
