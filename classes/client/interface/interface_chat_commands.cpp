// The interface's side of the chat commands "/camera" and "/showrobots":
// the camera clip's sub-commands, and the robot show, which dresses one
// robot in a list of robot models one after the other.

#include "classes/client/client.h"
#include "classes/client/command_manager.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/entity.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"

#include <array>
#include <vector>

namespace {

// Robot prototype indexes of the fixed lists of "/showrobots".
constexpr std::array<std::int32_t, 14> kFighterRobots = {8,    799,  805,  2576, 2575, 1539, 3891,
                                                         3940, 4119, 3916, 3917, 4118, 4121, 4122};
constexpr std::array<std::int32_t, 4> kTradeRobots = {27, 3706, 3705, 4351};
constexpr std::array<std::int32_t, 18> kAllRobots = {8,    799,  805,  2576, 2575, 1539, 27,   3891, 3940,
                                                     3706, 4119, 3916, 3705, 3917, 4118, 4351, 4121, 4122};
// Prototype indexes a robot show takes.
constexpr std::int32_t kFirstShowIndex = 1;
constexpr std::int32_t kLastShowIndex = 9999;
// The robot-prototype family: the class code with its low 12 bits cleared.
constexpr std::uint32_t kRobotPrototypeFamily = 0x11112000u;
constexpr std::uint32_t kFamilyMask = 0xFFFFF000u;

// Masking the low 12 bits accepts type codes from 0x11112000 to 0x11112FFF. An index with no
// prototype gives false, so callers may pass unchecked numbers.
bool IsRobotPrototypeAt(std::int32_t index) {
    const EntityPrototype* prototype = GetPrototypeByIndex(index);
    return prototype != nullptr && (prototype->GetType() & kFamilyMask) == kRobotPrototypeFamily;
}

template <std::size_t N>
std::vector<std::int32_t> ListOf(const std::array<std::int32_t, N>& list) {
    return {list.begin(), list.end()};
}

// An unknown word gives an empty list, not an error; ShowRobots then stores an empty show.
std::vector<std::int32_t> FixedList(std::string_view word) {
    if (SameWord(word, "fighter")) {
        return ListOf(kFighterRobots);
    }
    if (SameWord(word, "trade")) {
        return ListOf(kTradeRobots);
    }
    if (SameWord(word, "all")) {
        return ListOf(kAllRobots);
    }
    return {};
}

} // namespace

bool Interface::RunChatCommand(Entity* robot, const char* name, ChatWords& words) {
    // The word after the command name is taken here, so the handlers below receive it separately
    // and read on from the second word.
    const std::string_view first = words.Next();
    if (first.empty()) {
        return false;
    }
    if (name == nullptr) {
        return true;
    }
    if (SameWord(name, "camera")) {
        return cameraClip.Command(first, words);
    }
    if (std::string_view(name) != "showrobots") {
        return true;
    }
    if (SameWord(first, "help")) {
        AddRobotMessage("%s", "Поддерживаются следующие команды:");
        AddRobotMessage("%s", "\\c<100 100 100>/showrobots all 1\\b - все роботы");
        AddRobotMessage("%s", "\\c<100 100 100>/showrobots fighter 1\\b - бойцы");
        AddRobotMessage("%s", "\\c<100 100 100>/showrobots trade 1\\b - транспортные");
        return true;
    }
    return ShowRobots(robot, first, words);
}

// The words are the list word, the interval, then optional prototype indexes. Valid typed indexes
// replace the named list: "/showrobots all 1 8 27" shows 8, then 27, if both are robot prototypes,
// and ignores "all".
bool Interface::ShowRobots(Entity* robot, std::string_view listWord, ChatWords& words) {
    Entity* target = robot;
    const DialogSystem* dialogs = client_.dialogSystem.get();
    if (dialogs != nullptr && IsKeyDownInTable(dialogs->GetKeyTable(), DialogKey::LeftCtrl)) {
        // With Ctrl held but nothing selected, the target stays the robot passed in.
        if (Entity* selected = GetSelectedObject()) {
            target = selected;
        }
    }
    if (AsRobot(target) == nullptr) {
        return false;
    }
    const std::string_view intervalWord = words.Next();
    if (intervalWord.empty()) {
        return false;
    }
    std::vector<std::int32_t> indexes;
    for (std::string_view word = words.Next(); !word.empty(); word = words.Next()) {
        const std::int32_t index = ReadChatInt(word);
        // Words that don't give a robot prototype are skipped, so a typing error drops that entry
        // and leaves the rest of the command working.
        if (IsRobotPrototypeAt(index)) {
            indexes.push_back(index);
        }
    }
    if (indexes.empty()) {
        indexes = FixedList(listWord);
    }
    // The stack is written after the last refusal above, so a command that returns false leaves an
    // earlier show as it was.
    prototypeStack.interval = static_cast<float>(ReadChatDouble(intervalWord));
    prototypeStack.entityId = target->GetId();
    prototypeStack.prototypes.clear();
    // The show takes the list from its back, so the first index goes last.
    for (std::int32_t index : indexes) {
        // Typed indexes are now held to 1 to 9999 as well, and the fixed lists get their first
        // prototype check, so a listed robot without a prototype is left out.
        if (index >= kFirstShowIndex && index <= kLastShowIndex && IsRobotPrototypeAt(index)) {
            // Inserting at the front reverses the order: 8 then 27 is stored as 27, 8, and taking
            // from the back shows 8 first.
            prototypeStack.prototypes.insert(prototypeStack.prototypes.begin(), GetPrototypeByIndex(index));
        }
    }
    return true;
}
