// The console's numbers reach the game's windows as numbers: "create_menu",
// "cd_menu", "ui open" and "ui send" with any number, for every registered
// work function and every dialog of the sample game, in the game, crash
// nothing (the sanitizer build reports any pointer read), and "ui send"
// delivers only the messages whose words are numbers.

#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/workfunctions/help/help_page.h"
#include "classes/common/command_buffer.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/connected_hud_fixture.h"

#include <tinyxml2.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The numbers each command gets: nothing, the first valid ones, small
// values that would be pointers into the first page, and the extremes.
constexpr std::int64_t kConsoleNumbers[] = {0, 1, 5, -1, 2147483647};
// Every message code up to past the last one, and codes far outside.
constexpr std::uint32_t kLastMessage = 45;
constexpr std::int64_t kOutsideMessages[] = {1000, -1, 2147483647};

struct Delivered {
    std::uint32_t message;
    std::intptr_t param1;
    std::intptr_t param2;
};
std::vector<Delivered> delivered;

std::int32_t RecordDelivered(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    delivered.push_back({message, param1, param2});
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

class ConsoleNumbersTest : public connected_hud::ConnectedHudTest {
protected:
    void SetUp() override {
        ConnectedHudTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The program's start registers the console's commands and makes
        // them visible.
        client->RegisterConsoleCommands();
        if (client->GetStartState() < Client::kInitialized) {
            client->startState.store(Client::kInitialized);
        }
        // The help window would fetch its first page from the web site.
        savedHelpBase = GetHelpBaseAddress();
        SetHelpBaseAddress("");
        // Only the interface's commands run; what else a window queues is
        // recorded and left.
        SetConsoleCommandLookup([this](const std::string& name) -> const ConsoleCommandHandler* {
            const bool interfaceCommand = name == "ui" || name == "create_menu" || name == "delete_menu" ||
                                          name == "cd_menu" || name == "delete_all_menu";
            return interfaceCommand ? client->FindConsoleCommand(name) : &inert;
        });
    }
    void TearDown() override {
        cmd_ExecuteQueued();
        SetHelpBaseAddress(savedHelpBase);
        ConnectedHudTest::TearDown();
    }

    // A dialog of the temporary folder whose root, or else whose child,
    // runs `worker` (a window's work function expects one window).
    void DeclareProbe(const std::string& dialog, std::int32_t id, const std::string& worker, bool onRoot) {
        const std::string layoutFile = "probe_" + std::to_string(id) + ".xml";
        const std::string named = " Worker=\"" + worker + "\"";
        temp.write("ui/dialogs/" + layoutFile,
                   "<" + dialog + " Id=\"" + std::to_string(id) + "\" X=\"100\" Y=\"100\" W=\"300\" H=\"200\"" +
                       (onRoot ? named : "") + "><Item Name=\"Child\" X=\"110\" Y=\"110\" W=\"50\" H=\"20\"" +
                       (onRoot ? "" : named) +
                       "/><Text Name=\"Text\" X=\"110\" Y=\"140\" W=\"80\" H=\"20\"/><Button Name=\"Button\" "
                       "X=\"110\" Y=\"170\" W=\"80\" H=\"20\"/></" +
                       dialog + ">");
        tinyxml2::XMLDocument info;
        tinyxml2::XMLElement* root = info.NewElement("DialogsInfo");
        info.InsertEndChild(root);
        tinyxml2::XMLElement* entry = root->InsertNewChildElement(dialog.c_str());
        entry->SetAttribute("Id", id);
        entry->InsertNewChildElement("NameFileDialog")->SetAttribute("Value", layoutFile.c_str());
        dialogs().LoadDialogsInfo(root, 0);
    }

    static void Run(const std::string& line) { cmd_ExecuteText(line); }

    // Every message with the number as both words to each path.
    static void SendAll(const std::vector<std::string>& paths, std::int64_t number) {
        const std::string n = std::to_string(number);
        for (const std::string& path : paths) {
            for (std::uint32_t message = 0; message <= kLastMessage; ++message) {
                Run("ui send " + path + " " + std::to_string(message) + " " + n + " " + n);
            }
            for (std::int64_t message : kOutsideMessages) {
                Run("ui send " + path + " " + std::to_string(message) + " " + n + " " + n);
            }
        }
    }

    // Opens the dialog with each number in each of the console's ways and
    // sends it every message; closes it again.
    void DriveDialog(const std::string& dialog, const std::vector<std::string>& paths) {
        for (std::int64_t number : kConsoleNumbers) {
            SCOPED_TRACE(dialog + " " + std::to_string(number));
            const std::string n = std::to_string(number);
            Run("create_menu " + dialog + " " + n);
            SendAll(paths, number);
            Step();
            Run("delete_menu " + dialog);
            Run("ui open " + dialog + " " + n + " " + n);
            Step();
            Run("cd_menu " + dialog);
            Run("cd_menu " + dialog);
            cmd_ExecuteQueued();
            Run("delete_all_menu");
            dialogs().RemoveDeletedItems();
        }
    }

    std::string savedHelpBase;
    ConsoleCommandHandler inert = [] {};
};

// Driven from the registry: a work function registered later is covered by
// being registered. The disconnect notice ends the stay in the game, so it
// comes last.
TEST_F(ConsoleNumbersTest, EveryWorkFunctionTakesTheConsolesNumbersAsNumbers) {
    std::vector<std::string> names = dialogs().GetWorkFunctionNames();
    ASSERT_GT(names.size(), 60u);
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name) { return name != "Menu_Disconnect"; });
    std::int32_t id = 900000;
    for (const std::string& worker : names) {
        for (bool onRoot : {true, false}) {
            SCOPED_TRACE(worker + (onRoot ? " on the root" : " on a child"));
            id += 100;
            const std::string dialog = "Probe" + std::to_string(id);
            DeclareProbe(dialog, id, worker, onRoot);
            DriveDialog(dialog, {dialog, dialog + "::Child"});
        }
    }
}

// The sample game's own dialogs, each on its real layout.
TEST_F(ConsoleNumbersTest, EveryDialogOfTheGameTakesTheConsolesNumbersAsNumbers) {
    std::vector<std::string> names;
    for (std::size_t group = 0; group < dialogs().GetGroupFiles().size(); ++group) {
        for (const DialogInfo* info : dialogs().GetDialogsOfGroup(static_cast<std::int32_t>(group))) {
            if (info->name != "Disconnect") {
                names.push_back(info->name);
            }
        }
    }
    ASSERT_GT(names.size(), 40u);
    names.emplace_back("Disconnect");
    for (const std::string& dialog : names) {
        DriveDialog(dialog, {dialog});
    }
}

// What reaches a work function from "ui send": the numbers-only messages
// as given (a mouse message without an input record), nothing else; and
// "create_menu" hands its number to Create as a number with no record.
TEST_F(ConsoleNumbersTest, UiSendDeliversOnlyMessagesOfNumbers) {
    dialogs().AddWorkFunction("Test_Delivered", &RecordDelivered);
    DeclareProbe("ProbeRecord", 990000, "Test_Delivered", true);
    delivered.clear();
    Run("create_menu ProbeRecord 5");
    ASSERT_TRUE(Open("ProbeRecord"));
    ASSERT_FALSE(delivered.empty());
    std::vector<std::intptr_t> created;
    for (const Delivered& d : delivered) {
        if (d.message == DialogMessage::Create) {
            created.push_back(d.param1);
        }
    }
    EXPECT_EQ(created, (std::vector<std::intptr_t>{5}));
    const struct {
        const char* words;
        bool delivered;
        std::intptr_t param1;
        std::intptr_t param2;
    } cases[] = {
        {"2 5 6", true, 5, 6},                              // Refresh
        {"22 28 7", true, 28, 7},                           // ChildNotify: a code and an id
        {"19 164 0", true, 164, 0}, {"7 5 6", true, 0, 6},  // LeftUp: no input record from text
        {"13 5 6", true, 0, 6},     {"1 5 6", false, 0, 0}, // Create
        {"3 5 6", false, 0, 0},                             // Destroy
        {"33 5 6", false, 0, 0},                            // ToolTipsRequest: a text item
        {"35 4 5", false, 0, 0},                            // Command: a request's record
        {"36 5 5", false, 0, 0},                            // ObservedEvent: an event's record
        {"37 5 0", false, 0, 0},                            // InsertText
        {"38 5 0", false, 0, 0},                            // SetText
        {"0 5 6", false, 0, 0},     {"1000 5 6", false, 0, 0}, {"-1 5 6", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        delivered.clear();
        Run(std::string("ui send ProbeRecord ") + c.words);
        ASSERT_EQ(delivered.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(delivered[0].param1, c.param1);
            EXPECT_EQ(delivered[0].param2, c.param2);
        }
    }
}

} // namespace
