// The chat's slash commands on a client whose player sits in a robot: what a
// line answers, whether it stays on the client, and what the commands
// change.

#include "classes/client/client_launcher_services.h"
#include "classes/client/command_manager.h"
#include "classes/common/command_buffer.h"
#include "classes/common/keyboard_tables.h"
#include "classes/entities/hero.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/world/world.h"
#include "tests/classes/client/entity_update_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using entity_update_testing::EntityUpdateTest;

// Each test starts from the same scene: the base fixture's world with the player entered, the
// console commands registered, and a hero named Pilot seated in the robot that every line is given
// to. Process returns true when a line stays on the client and false when it must go on to the
// server. Replies reads what the chat box holds, and that piles up through a test, so a test that
// checks several lines calls ClearReplies between them.
class CommandManagerTest : public EntityUpdateTest {
protected:
    void SetUp() override {
        EntityUpdateTest::SetUp();
        EnterAsPlayer();
        client.RegisterConsoleCommands();
        population.hero->SetName("Pilot");
        // The robot finds its pilot among its children, as the server's
        // slot updates place it.
        EntityServices services = GetEntityServices();
        // Only this one lookup is replaced; the other entity services keep the values just read.
        // The cast is needed because the service takes an unsigned id while the world manager
        // looks up signed ones.
        services.getEntityById = [this](std::uint32_t id) {
            return client.worldManager->GetEntityById(static_cast<std::int32_t>(id));
        };
        SetEntityServices(std::move(services));
        SlotRecord seat;
        seat.holder = population.robot->GetId();
        population.robot->AttachToSlot(seat, *static_cast<Active*>(population.hero));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // robot that has no pilot.
        ASSERT_EQ(population.robot->GetPilot(), population.hero);
    }
    void TearDown() override {
        // The launcher a test installs may hold references to that test's locals, which are gone
        // by now. Clearing it also lets the next test start without a shortcut maker, which the
        // "/link 1" row of the line table depends on.
        SetClientLauncherServices({});
        EntityUpdateTest::TearDown();
    }

    bool Process(const char* line) { return client.commandManager.ProcessCommand(population.robot, line); }
    std::vector<std::string> Replies() const { return ShownChatTexts(client.gameInterface); }
    void ClearReplies() { client.gameInterface.chatBox.lines.clear(); }
    // The level belongs to the hero, although the commands are given the robot, so the hero must
    // be the robot's pilot for a level to count.
    void SetLevel(std::int32_t level) { static_cast<Hero*>(population.hero)->SetUserLevel(level); }
};

// An empty reply list is a claim too: the line must leave nothing in the chat.
struct LineCase {
    const char* line;
    bool keptOnClient;
    std::vector<std::string> replies;
};

TEST_F(CommandManagerTest, LinesAnswerAndStayOnTheClientAsTheirCommandsSay) {
    // The calc rows fix its odd inputs: a division by zero gives the left number (1/0 is 1), an
    // unknown operator does the same (7x2 is 7), and a word that is no number counts as 0 (five+1
    // is 1). The echo repeats the words as typed, with the blanks between them dropped. Blanks
    // before the slash are skipped, and "/Exec" shows that capitals matter in a command's name.
    // The unlock rows stay silent yet are kept on the client.
    const LineCase cases[] = {
        {"/calc 5 + 6", true, {"5+6=11.000000"}},
        {"  /calc 2 * 3", true, {"2*3=6.000000"}},
        {"/calc 1 / 0", true, {"1/0=1.000000"}},
        {"/calc 7 x 2", true, {"7x2=7.000000"}},
        {"/calc 10 - 2.5", true, {"10-2.5=7.500000"}},
        {"/calc five + 1", true, {"five+1=1.000000"}},
        // A missing word shows the usage and lets the line go to the server.
        {"/calc 5 +", false, {"/calc 5 + 6"}},
        {"/calc", false, {"/calc 5 + 6"}},
        {"//a comment", true, {}},
        {"/", false, {}},
        {"/Exec file", false, {}},
        {"/nosuchcommand 1", false, {}},
        {"plain chat /calc 1 + 1", false, {}},
        {"", false, {}},
        {"/exec", false, {"/exec <filename>"}},
        {"/exec no-such-file.txt", false, {"File not found", "/exec <filename>"}},
        {"/unlockgm", true, {}},
        {"/unlockadmin", true, {}},
        {"/down nosuchkey", true, {}},
        {"/down", false, {"/down key [>0 - time ms]"}},
        {"/addmark", false, {"/addmark type x y name"}},
        {"/camera", false, {"/camera help"}},
        {"/camera run", false, {"/camera help"}},
        {"/showrobots", false, {"/showrobots help"}},
        {"/cmd", true, {}},
        {"/clear", true, {}},
        {"/cls anything", true, {}},
        // Without the launcher's shortcut maker no link is made.
        {"/link 1", false, {"/link [0-1]"}},
    };
    for (const LineCase& c : cases) {
        // Without this the answers of earlier rows would be counted as this row's.
        ClearReplies();
        EXPECT_EQ(Process(c.line), c.keptOnClient) << c.line;
        EXPECT_EQ(Replies(), c.replies) << c.line;
    }
}

TEST_F(CommandManagerTest, RepliesAreRobotMessagesOfTheGivenRobot) {
    // The sender's name is made from this text. The expected sender is plain "robot", so the %s
    // has to be filled with nothing.
    client.GetLocalization().Set("chat_my_send_message", "robot%s");
    ASSERT_TRUE(Process("/calc 1 + 1"));
    const std::vector<ShownChatLine> chat = ShownChat(client.gameInterface);
    // This one must be fatal, because the lines below index the first element.
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].channel, 9);
    EXPECT_EQ(chat[0].text, "1+1=2.000000");
    // A robot's line is the robot's own private line: it names no other
    // party.
    EXPECT_EQ(chat[0].sender, "robot");
}

TEST_F(CommandManagerTest, WithoutARobotEveryLineGoesToTheServer) {
    EXPECT_FALSE(client.commandManager.ProcessCommand(nullptr, "/calc 1 + 1"));
    EXPECT_FALSE(client.commandManager.ProcessCommand(population.robot, nullptr));
    EXPECT_TRUE(client.gameInterface.chatBox.lines.empty());
}

TEST_F(CommandManagerTest, UnlocksAnswerOnlyTheirOwnLevel) {
    // The levels are matched exactly and don't build on each other: an administrator gets nothing
    // from "/unlockgm", and a prefect gets nothing from "/unlockadmin".
    const struct {
        std::int32_t level;
        const char* line;
        bool gameMaster;
        bool administrator;
        std::vector<std::string> replies;
    } cases[] = {
        {CommandManager::kLevelPrefect, "/unlockgm", true, false, {"Функции ГМа разблокированы"}},
        {CommandManager::kLevelPrefect, "/unlockadmin", false, false, {}},
        {CommandManager::kLevelAdmin, "/unlockadmin", false, true, {"Функции Администратора разблокированы"}},
        {CommandManager::kLevelAdmin, "/unlockgm", false, false, {}},
        {CommandManager::kLevelModerator, "/unlockadmin", false, false, {}},
    };
    for (const auto& c : cases) {
        // Both flags live on in the interface, so an unlock from one row would otherwise show up
        // in the next.
        client.gameInterface.gameMaster = false;
        client.gameInterface.administrator = false;
        ClearReplies();
        SetLevel(c.level);
        // A refused unlock is kept on the client as well, so the return value can't tell success
        // from refusal; only the flags and the reply do.
        EXPECT_TRUE(Process(c.line));
        EXPECT_EQ(client.gameInterface.gameMaster, c.gameMaster) << c.line << " " << c.level;
        EXPECT_EQ(client.gameInterface.administrator, c.administrator) << c.line << " " << c.level;
        EXPECT_EQ(Replies(), c.replies) << c.line << " " << c.level;
    }
}

TEST_F(CommandManagerTest, AddMarkCreatesANamedMarkAndMovesItByItsName) {
    auto& marks = world->marks;
    // Everything after the coordinates is the name, with its inner run of blanks kept. The type
    // word is accepted in capitals here and in small letters below.
    ASSERT_TRUE(Process("/addmark CITY 10 20 Old   Harbour"));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].type, 1);
    EXPECT_EQ(marks[0].name, "Old   Harbour");
    EXPECT_EQ(marks[0].x, 10);
    EXPECT_EQ(marks[0].y, 20);
    // The name is the key: the same name changes the existing mark's type and place, here from
    // type 1 at 10, 20 to type 3 at -5, 7, and the count stays at one.
    ASSERT_TRUE(Process("/addmark deposit -5 7 Old   Harbour"));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].type, 3);
    EXPECT_EQ(marks[0].x, -5);
    EXPECT_EQ(marks[0].y, 7);
    ASSERT_TRUE(Process("/addmark camp 1 2 Tent"));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].type, 4);
    // The console's "addmark" runs the same slash command.
    cmd_ExecuteText("addmark teleport 3 4 Gate");
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[2].type, 2);
    EXPECT_EQ(marks[2].name, "Gate");
}

TEST_F(CommandManagerTest, DownPressesAKeyAndReleasesItAtOnceOrAfterAtMostASecond) {
    const std::int32_t w = KeyCodeFromName("w");
    DialogSystem& dialogs = *client.dialogSystem;
    auto& delayed = client.gameInterface.delayedActions;
    // With no time given, press and release both happen inside the call, so the key is already up
    // and nothing is left waiting.
    ASSERT_TRUE(Process("/down w"));
    EXPECT_FALSE(dialogs.IsKeyDown(w));
    EXPECT_TRUE(delayed.empty());
    // The time is given in milliseconds and kept in seconds: 250 becomes 0.25, while 5000 would be
    // 5 and is cut to 1.
    const struct {
        const char* line;
        float seconds;
    } holds[] = {{"/down w 250", 0.25f}, {"/down w 5000", 1.0f}};
    for (const auto& hold : holds) {
        ASSERT_TRUE(Process(hold.line));
        EXPECT_TRUE(dialogs.IsKeyDown(w)) << hold.line;
        ASSERT_EQ(delayed.size(), 1u) << hold.line;
        EXPECT_FLOAT_EQ(delayed.front().secondsLeft, hold.seconds);
        // The release is run by hand instead of waiting for its time. The list is then emptied so
        // that the next row again finds exactly one entry.
        delayed.front().action();
        delayed.clear();
        EXPECT_FALSE(dialogs.IsKeyDown(w)) << hold.line;
    }
}

TEST_F(CommandManagerTest, CmdQueuesRenderTextForEverybodyAndAnythingForAdministrators) {
    int probes = 0;
    client.RegisterConsoleCommand("probe", [&probes] { ++probes; });
    client.startState.store(Client::kStarted);
    auto& flags = client.GetOptions().debugToggles;
    // The command flips this flag, so the test compares with the value found at the start and
    // assumes neither on nor off.
    const std::uint8_t bbox = flags[10];
    ASSERT_TRUE(Process("/cmd renderer debug bbox"));
    ASSERT_TRUE(Process("/cmd probe"));
    // "/cmd" only queues its text, so nothing can be checked before the queue is run. The player's
    // probe was answered with true as well, yet it must not have run.
    cmd_ExecuteQueued();
    EXPECT_NE(flags[10], bbox);
    EXPECT_EQ(probes, 0);
    SetLevel(CommandManager::kLevelAdmin);
    ASSERT_TRUE(Process("/cmd probe"));
    cmd_ExecuteQueued();
    EXPECT_EQ(probes, 1);
    flags[10] = bbox;
}

// "/exec" runs only a file it read whole: a device, a folder or a file past
// its bound answers as a missing file and sends nothing.
TEST_F(CommandManagerTest, ExecRunsOnlyAFileItReadWhole) {
    testing_support::TempDir temp;
    const std::string empty = temp.write("empty.cmd", "");
    const std::string big = temp.write("big.cmd", "");
    // The file grows to one byte past the bound without the test writing its contents, so it is
    // the smallest file that must be refused.
    std::filesystem::resize_file(big, CommandManager::kExecMaxFileBytes + 1);
    const std::string folder = temp.file("folder");
    std::filesystem::create_directory(folder);
    const std::vector<std::string> notFound{"File not found", "/exec <filename>"};
    // The empty file is the counterpart to the refusals: it was read whole, so it counts as run
    // and gives the heading, the "File execute" line and the closing rule, though it holds no
    // command.
    const struct {
        std::string path;
        bool keptOnClient;
        std::vector<std::string> replies;
    } cases[] = {
        {"/dev/zero", false, notFound},
        {folder, false, notFound},
        {big, false, notFound},
        {empty,
         true,
         {"----------------- " + empty + " --------------------", "File execute",
          "-------------------------------------------------------"}},
    };
    for (const auto& c : cases) {
        ClearReplies();
        const std::string line = "/exec " + c.path;
        EXPECT_EQ(Process(line.c_str()), c.keptOnClient) << c.path;
        EXPECT_EQ(Replies(), c.replies) << c.path;
    }
}

// The console buffer splits at ";" and line breaks outside quotes, and its
// quote state runs on from one queued text into the next: a player's "/cmd"
// must not reach any other command that way, alone or with an earlier text.
TEST_F(CommandManagerTest, CmdRefusesPlayersTextThatWouldRunAnotherCommand) {
    int probes = 0;
    client.RegisterConsoleCommand("probe", [&probes] { ++probes; });
    client.startState.store(Client::kStarted);
    auto& flags = client.GetOptions().debugToggles;
    const std::uint8_t bbox = flags[10];
    // The lines of a row are queued together and run once. A refusal covers the whole text: in
    // "bbox;probe" the allowed first part must not toggle either. The row of three toggles ends
    // flipped because three is odd. In the two-line row the second text has balanced quotes by
    // itself, but after an open quote its first quote would close that one and leave ";probe;"
    // outside.
    const struct {
        std::vector<const char*> lines;
        bool bboxToggled;
    } cases[] = {
        {{"/cmd renderer debug bbox;probe"}, false},
        {{"/cmd renderer debug bbox; probe"}, false},
        {{"/cmd renderer debug bbox\nprobe"}, false},
        {{"/cmd renderer debug bbox\r\nprobe"}, false},
        {{"/cmd ;probe"}, false},
        {{"/cmd renderer debug \"bbox;probe\""}, false},
        {{"/cmd renderer debug bbox \""}, false},
        // The first text leaves a quote open, so the second's quoted
        // separator splits in the buffer.
        {{"/cmd screenshot \"", "/cmd renderer x\";probe;\""}, false},
        // Separators between open commands, blank commands and quotes
        // without separators pass.
        {{"/cmd renderer debug bbox;"}, true},
        {{"/cmd renderer debug bbox;;  ;\n"}, true},
        {{"/cmd renderer debug \"bbox\""}, true},
        {{"/cmd renderer debug bbox; renderer debug bbox; renderer debug bbox"}, true},
    };
    for (const auto& c : cases) {
        for (const char* line : c.lines) {
            // Refused text still counts as handled, so it isn't passed on to the server.
            EXPECT_TRUE(Process(line)) << line;
        }
        cmd_ExecuteQueued();
        EXPECT_EQ(probes, 0) << c.lines.back();
        EXPECT_EQ(flags[10] != bbox, c.bboxToggled) << c.lines.back();
        // The next row is again compared with the starting value, so a toggle must not carry over.
        flags[10] = bbox;
    }
    SetLevel(CommandManager::kLevelAdmin);
    // An administrator's text isn't held back: it splits at the semicolon and at the line break
    // into three commands, two of them probe, and the count stood at 0 until here.
    ASSERT_TRUE(Process("/cmd renderer debug bbox;probe\nprobe"));
    cmd_ExecuteQueued();
    EXPECT_EQ(probes, 2);
    flags[10] = bbox;
}

TEST_F(CommandManagerTest, LinkMakesTheHerosShortcutThroughTheLauncher) {
    std::vector<std::pair<std::string, bool>> made;
    bool succeeds = true;
    ClientLauncherServices launcher;
    // The locals are captured by reference, so the test can read the recorded calls and later
    // change the result without installing a new launcher.
    launcher.CreateHeroShortcut = [&](const std::string& name, bool withConfig) {
        made.emplace_back(name, withConfig);
        return succeeds;
    };
    SetClientLauncherServices(std::move(launcher));
    client.GetLocalization().Set("chat_link_created", "Shortcut made");
    EXPECT_TRUE(Process("/link"));
    // The escaped UTF-8 bytes are another name for the same command. The argument 1 turns the
    // second parameter to true; without an argument it is false.
    EXPECT_TRUE(Process("/\xD1\x8F\xD1\x80\xD0\xBB\xD1\x8B\xD0\xBA 1"));
    EXPECT_EQ(made, (std::vector<std::pair<std::string, bool>>{{"Pilot", false}, {"Pilot", true}}));
    EXPECT_EQ(Replies(), (std::vector<std::string>{"Shortcut made", "Shortcut made"}));
    // When the launcher reports failure, the command answers with its usage and lets the line go
    // on, just as it does with no launcher.
    succeeds = false;
    ClearReplies();
    EXPECT_FALSE(Process("/link 0"));
    EXPECT_EQ(Replies(), std::vector<std::string>{"/link [0-1]"});
}

TEST_F(CommandManagerTest, ShowRobotsStacksGivenRobotIndexesBeforeAnyNamedList) {
    // The prototypes go into the process-wide table, which takes ownership of them. Only these two
    // are added here, so the named list can be checked against a known pair.
    for (const std::int32_t index : {8, 805}) {
        auto prototype = std::make_unique<RobotPrototype>();
        prototype->SetId(index);
        PrototypesManager::Instance().Store(std::move(prototype));
    }
    const PendingPrototypeStack& stack = client.gameInterface.prototypeStack;
    // A given index that is a robot wins over the list's name; one that is
    // no robot (the hero's) is left out.
    ASSERT_TRUE(Process("/showrobots fighter 2 805 1652"));
    // The first number is the interval in seconds, not an index; the indexes start after it.
    EXPECT_FLOAT_EQ(stack.interval, 2.0f);
    EXPECT_EQ(stack.entityId, population.robot->GetId());
    ASSERT_EQ(stack.prototypes.size(), 1u);
    EXPECT_EQ(stack.prototypes[0]->GetId(), 805);
    // The named list keeps the robots the table has, the first shown first
    // (taken from the back).
    ASSERT_TRUE(Process("/showrobots fighter 1"));
    // Each call replaces the stack: had the earlier 805 been kept, there would be three entries.
    ASSERT_EQ(stack.prototypes.size(), 2u);
    EXPECT_EQ(stack.prototypes.back()->GetId(), 8);
    // A word that names no list stops the show.
    ASSERT_TRUE(Process("/showrobots none 1"));
    EXPECT_TRUE(stack.prototypes.empty());
    // A list name without an interval is incomplete, so the line isn't kept on the client.
    EXPECT_FALSE(Process("/showrobots all"));
}

TEST_F(CommandManagerTest, ChatWordsSplitAtRunsOfBlanks) {
    ChatWords words("  one \t two   three  ");
    EXPECT_EQ(words.Next(), "one");
    // Rest skips the blanks before the next word but keeps the inner and trailing ones, and it
    // consumes nothing: the following Next still returns "two".
    EXPECT_EQ(words.Rest(), "two   three  ");
    EXPECT_EQ(words.Next(), "two");
    EXPECT_EQ(words.Next(), "three");
    // Past the last word Next returns an empty string, so trailing blanks don't count as one more
    // word.
    EXPECT_EQ(words.Next(), "");
    EXPECT_TRUE(words.AtEnd());
}

} // namespace
