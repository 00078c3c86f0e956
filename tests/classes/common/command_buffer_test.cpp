/*
 * Checks the console command buffer: how text is split into lines and words, when queued text
 * runs, and which commands text from the server may run. The fixture installs a lookup that hands
 * out one recording handler, so a test queues or executes text and then compares the journal with
 * the runs it expects. Queued text waits for cmd_ExecuteQueued, while cmd_ExecuteText and
 * cmd_ExecuteServerText run theirs at once. The buffer, the current words and the server flag are
 * process-wide, which is why the fixture cleans up after each test.
 */
#include "classes/common/command_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Installs a command for every name but "unknown"; each run is journalled as
// its words joined by "|", then "/" and the rest of the line.
class CommandBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The words are read inside the handler because they exist only while the command runs.
        // The entry is written before onRun is called, so a hook that queues, runs or throws still
        // leaves its own command in the journal.
        record = [this] {
            std::string entry;
            for (std::size_t i = 0; i < cmd_Argc(); ++i) {
                entry += (i == 0 ? "" : "|") + cmd_Argv(i);
            }
            journal.push_back(entry + "/" + cmd_Args());
            if (onRun) {
                onRun();
            }
        };
        // The lookup hands out a pointer to the member, so `record` has to live until TearDown
        // removes the lookup.
        SetConsoleCommandLookup([this](const std::string& name) { return name == "unknown" ? nullptr : &record; });
    }

    void TearDown() override {
        SetConsoleCommandLookup(nullptr);
        // Leave the process-wide buffer empty for the next test.
        onRun = nullptr;
        // With the lookup already gone, text a test left behind is used up without reaching the
        // handler.
        cmd_ExecuteQueued();
    }

    ConsoleCommandHandler record;
    // Optional hook with which a test acts from inside a running command.
    std::function<void()> onRun;
    std::vector<std::string> journal;
};

struct BufferCase {
    const char* name;
    std::string text;
    std::vector<std::string> runs;
};

// GoogleTest finds this overload by argument type and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const BufferCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class CommandBufferTableTest : public CommandBufferTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(CommandBufferTableTest, QueuedTextRunsTheseCommands) {
    cmd_QueueText(GetParam().text);
    cmd_ExecuteQueued();
    EXPECT_EQ(journal, GetParam().runs);
    // The buffer is empty afterwards: a second run finds nothing.
    journal.clear();
    cmd_ExecuteQueued();
    EXPECT_TRUE(journal.empty());
}

// Words lose their quotes, while the part after "/" is the raw rest of the line and keeps them. An
// open quote ends its word at the line break but still protects later semicolons, so "foo;bar" on
// the next line is a single command name. Outside quotes high bytes separate words, yet they
// survive in the raw rest.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandBufferTableTest,
    ::testing::Values(
        BufferCase{"SemicolonsAndLineBreaks", "a;b\nc", {"a/", "b/", "c/"}},
        BufferCase{"QuotedSemicolonStaysInTheWord", "say \"x;y\"", {"say|x;y/\"x;y\""}},
        BufferCase{"OpenQuoteCarriesOverTheLineBreak", "say \"hello\nfoo;bar", {"say|hello/\"hello", "foo;bar/"}},
        BufferCase{"OnlySeparators", ";;\n;\r\n", {}},
        BufferCase{"TwoBlanksBeforeTheArgument", "delete_menu  ChatOption", {"delete_menu|ChatOption/ChatOption"}},
        BufferCase{"HighBytesSplitWordsOutsideQuotes",
                   "say ab\xD0\x9F"
                   "cd",
                   {"say|ab|cd/ab\xD0\x9F"
                    "cd"}},
        BufferCase{"HighBytesSurviveInQuotes",
                   "say \"ab\xD0\x9F"
                   "cd\"",
                   {"say|ab\xD0\x9F"
                    "cd/\"ab\xD0\x9F"
                    "cd\""}},
        BufferCase{"CommentLineThenCommand", "// comment\nquit", {"quit/"}},
        BufferCase{"CommentAfterBlanksOnOneLine", "   // say x", {}},
        BufferCase{"SlashesInsideAWordArePartOfIt", "open a//b", {"open|a//b/a//b"}},
        BufferCase{"UnknownCommandDoesNothing", "unknown x;known", {"known/"}},
        BufferCase{"ZeroByteEndsTheText", std::string("a;b\0c", 5), {"a/", "b/"}},
        BufferCase{"EmptyQuotedWordIsAWord", "say \"\"", {"say|/\"\""}}),
    [](const ::testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });

TEST_F(CommandBufferTest, ALineOfThirtyThreeWordsKeepsThirtyTwoAndTheWholeRest) {
    std::string line = "w0";
    for (int i = 1; i < 33; ++i) {
        line += " w" + std::to_string(i);
    }
    std::size_t words = 0;
    std::string last;
    std::string rest;
    // The hook captures the words during the run; after cmd_ExecuteLine returns they can no longer
    // be read.
    onRun = [&] {
        words = cmd_Argc();
        last = cmd_Argv(31);
        rest = cmd_Args();
        EXPECT_EQ(cmd_Argv(32), "");
    };
    cmd_ExecuteLine(line);
    EXPECT_EQ(words, kCommandMaxWords);
    EXPECT_EQ(last, "w31");
    // Dropping "w0 " leaves the rest from w1 to w32, so the word that found no slot is still in
    // the raw text.
    EXPECT_EQ(rest, line.substr(3));
    // The words are gone once the command has run.
    EXPECT_EQ(cmd_Argc(), 0u);
    EXPECT_EQ(cmd_Argv(0), "");
    EXPECT_EQ(cmd_Args(), "");
}

TEST_F(CommandBufferTest, WordsReadAsNumbersUpToTheirFirstOtherCharacter) {
    std::vector<std::int32_t> numbers;
    onRun = [&] {
        for (std::size_t i = 1; i <= cmd_Argc(); ++i) {
            numbers.push_back(cmd_ArgvInt(i));
        }
    };
    // The last index is past the words: a missing word reads 0.
    cmd_ExecuteLine("n 42 -7 +3 12abc abc - \" 5\" 99999999999 -99999999999 2147483647 -2147483648");
    // Reading skips a leading blank, as in " 5", and stops at the first character that is not part
    // of the number, so 12abc gives 12 and abc gives 0. Values beyond 32 bits stop at the nearest
    // limit and do not wrap.
    EXPECT_EQ(numbers,
              (std::vector<std::int32_t>{42, -7, 3, 12, 0, 0, 5, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0}));
}

TEST_F(CommandBufferTest, TextThatWouldOverfillTheBufferIsRefusedWhole) {
    cmd_QueueText("a" + std::string(198, ' ') + ";");
    // This text has 8000 characters and would bring the total to 8200, so none of it is stored.
    // The next one has 7991 and just fits.
    cmd_QueueText("b" + std::string(7999, ' '));
    cmd_QueueText("c" + std::string(7990, ' '));
    // Full now: 200 + 7991 = 8191 characters.
    cmd_QueueText("d");
    cmd_ExecuteQueued();
    // A stored "d" would have shown up as an argument of c, because nothing separates it from the
    // line before.
    EXPECT_EQ(journal, (std::vector<std::string>{"a/", "c/"}));
}

TEST_F(CommandBufferTest, TextQueuedByACommandRunsInTheSameRun) {
    onRun = [&] {
        if (cmd_Argv(0) == "first") {
            // New text goes to the end of the buffer, so it runs after "second", which was already
            // waiting.
            cmd_QueueText("later;");
        }
    };
    cmd_QueueText("first;second\n");
    cmd_ExecuteQueued();
    EXPECT_EQ(journal, (std::vector<std::string>{"first/", "second/", "later/"}));
}

TEST_F(CommandBufferTest, ACommandThatRunsTheBufferItselfLeavesTheRunToTheOuterOne) {
    onRun = [&] {
        if (cmd_Argv(0) == "flush") {
            // The handler calls back into the run that is executing it; each waiting command must
            // still run exactly once and in order.
            cmd_ExecuteQueued();
        }
    };
    cmd_QueueText("flush;a;b");
    cmd_ExecuteQueued();
    EXPECT_EQ(journal, (std::vector<std::string>{"flush/", "a/", "b/"}));
}

TEST_F(CommandBufferTest, ExecuteTextLeavesTheBufferAlone) {
    cmd_QueueText("queued;");
    // The open quote carries over the line break here too, so "y;z" is one command.
    cmd_ExecuteText("say \"x\ny;z");
    EXPECT_EQ(journal, (std::vector<std::string>{"say|x/\"x", "y;z/"}));
    journal.clear();
    cmd_ExecuteQueued();
    EXPECT_EQ(journal, (std::vector<std::string>{"queued/"}));
}

TEST_F(CommandBufferTest, LinesAreCutAtTheirLimit) {
    const std::string longWord(kCommandLineMaxChars + 100, 'x');
    std::size_t length = 0;
    onRun = [&] { length = cmd_Argv(1).size(); };
    // The line keeps 2047 characters: "say " and 2043 of the word, within
    // the token limit of 1023.
    cmd_ExecuteText("say " + std::string(1000, 'y') + " " + longWord);
    EXPECT_EQ(length, 1000u);
    // The command name, the blank and the z's already pass the line limit by themselves, so "tail"
    // lies behind the cut.
    cmd_ExecuteText("s " + std::string(kCommandLineMaxChars, 'z') + " tail");
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].find("tail"), std::string::npos);
}

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ParseTokenTest, SplitsTheTextIntoTheseTokens) {
    std::vector<std::string> tokens;
    // The cursor points into the parameter's own string and each call moves it on; null means that
    // the text is used up.
    const char* cursor = GetParam().text.c_str();
    // The bound ends the loop if the cursor never becomes null; the check after the loop then
    // fails, and the test does not hang.
    for (int guard = 0; guard < 100; ++guard) {
        const std::string token = cmd_ParseToken(cursor);
        // The end is told by the cursor and not by an empty token, because "" in quotes is a token
        // of its own and has to be counted.
        if (cursor == nullptr) {
            // The exhausted cursor hands back the buffer as it was.
            EXPECT_EQ(cmd_ParseToken(cursor), token);
            break;
        }
        tokens.push_back(token);
    }
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(tokens, GetParam().tokens);
}

// A quote opens a quoted token only at the token's start: a"b c" splits at the blank and keeps
// both quote marks.
INSTANTIATE_TEST_SUITE_P(Tokens, ParseTokenTest,
                         ::testing::Values(TokenCase{"Empty", "", {}}, TokenCase{"OnlyBlanks", " \t\r\n ", {}},
                                           TokenCase{
                                               "Words", "  shader  \t{ map x }", {"shader", "{", "map", "x", "}"}},
                                           TokenCase{"CommentToLineEnd", "a // b c\nd", {"a", "d"}},
                                           TokenCase{"CommentAtTheEnd", "a //b", {"a"}},
                                           TokenCase{"QuotedBlanks", "\"a b\" c", {"a b", "c"}},
                                           TokenCase{"UnclosedQuoteRunsToTheEnd", "\"a b", {"a b"}},
                                           TokenCase{"EmptyQuotedAtTheEnd", "x \"\"", {"x", ""}},
                                           TokenCase{"QuoteGluedToAWordIsPartOfIt", "a\"b c\"", {"a\"b", "c\""}},
                                           TokenCase{"ControlBytesAreBlanks",
                                                     "a\x01"
                                                     "b\x1f"
                                                     "c",
                                                     {"a", "b", "c"}}),
                         [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(ParseTokenLimitTest, ALongRunKeepsItsFirstCharactersAndIsConsumedWhole) {
    const std::string text = std::string(1500, 'k') + " next";
    const char* cursor = text.c_str();
    // The characters beyond the limit are skipped, not returned as a second token, so the next
    // call gives "next".
    EXPECT_EQ(cmd_ParseToken(cursor), std::string(kCommandTokenMaxChars, 'k'));
    EXPECT_EQ(cmd_ParseToken(cursor), "next");
}

} // namespace

namespace {

// Runs server text and hands back what the log said meanwhile.
std::string RunServerTextLogged(const std::string& text) {
    testing::internal::CaptureStderr();
    cmd_ExecuteServerText(text);
    return testing::internal::GetCapturedStderr();
}

// Repeats the log's wording exactly, because the tests search the captured text for it; the two
// have to change together.
std::string DroppedLine(const std::string& name) {
    return "Server command \"" + name + "\" is not allowed and is dropped";
}

struct ServerTextCase {
    const char* name;
    std::string text;
    std::vector<std::string> runs;
    // Names as the log shows them, with control bytes turned into "?".
    std::vector<std::string> dropped;
};

void PrintTo(const ServerTextCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerTextTest : public CommandBufferTest, public ::testing::WithParamInterface<ServerTextCase> {};

TEST_P(ServerTextTest, RunsOnlyServerCommandsAndLogsTheRest) {
    const std::string log = RunServerTextLogged(GetParam().text);
    EXPECT_EQ(journal, GetParam().runs);
    for (const std::string& name : GetParam().dropped) {
        EXPECT_NE(log.find(DroppedLine(name)), std::string::npos) << name << " in: " << log;
    }
    // Without this check an allowed command that is wrongly reported would go unnoticed.
    if (GetParam().dropped.empty()) {
        EXPECT_EQ(log.find("is not allowed"), std::string::npos) << log;
    }
    EXPECT_FALSE(cmd_ServerTextRuns());
}

// The name is compared after its quotes are removed, as a whole word and with its case: "quit" in
// quotes is dropped, "ui" in quotes runs, while uiquit and UI are refused. Each line is judged
// separately, so a refused one does not stop those after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ServerTextTest,
    ::testing::Values(ServerTextCase{"AllowedThenQuit", "ui open X;quit", {"ui|open|X/open X"}, {"quit"}},
                      ServerTextCase{"EveryLineOfAMultiLineText",
                                     "create_menu A\r\nquit\ndelete_menu B;destroy_game\ntimer_set 5",
                                     {"create_menu|A/A", "delete_menu|B/B", "timer_set|5/5"},
                                     {"quit", "destroy_game"}},
                      ServerTextCase{
                          "AllServerCommands",
                          "ui;create_menu;delete_menu;cd_menu;delete_all_menu;ddgm;timer_set;show_interface;game_clip",
                          {"ui/", "create_menu/", "delete_menu/", "cd_menu/", "delete_all_menu/", "ddgm/", "timer_set/",
                           "show_interface/", "game_clip/"},
                          {}},
                      ServerTextCase{"QuotesDoNotHideTheName", "\"quit\" now", {}, {"quit"}},
                      ServerTextCase{"QuotedAllowedNameRuns", "\"ui\" open", {"ui|open/open"}, {}},
                      ServerTextCase{"QuotedSeparatorStaysAnArgument", "ui \"x;quit\"", {"ui|x;quit/\"x;quit\""}, {}},
                      ServerTextCase{"OpenQuoteDoesNotCarryALineBreak", "ui \"x\nquit", {"ui|x/\"x"}, {"quit"}},
                      ServerTextCase{"NamesAreCaseSensitive", "QUIT;UI open;Ui", {}, {"QUIT", "UI", "Ui"}},
                      ServerTextCase{"PrefixOfAnAllowedName", "uiquit;game_clipx", {}, {"uiquit", "game_clipx"}},
                      ServerTextCase{"CommentLineThenCommand", "  // ui\nquit", {}, {"quit"}},
                      ServerTextCase{"HighBytesBeforeTheNameAreBlanks",
                                     "\xD0\x9F"
                                     "quit",
                                     {},
                                     {"quit"}},
                      ServerTextCase{"EmptyQuotedName", "\"\" quit", {}, {""}},
                      ServerTextCase{"ControlBytesInALoggedName", "\"a\x1b[2Jb\"", {}, {"a?[2Jb"}},
                      ServerTextCase{"ZeroByteEndsTheText", std::string("ui a\0quit", 9), {"ui|a/a"}, {}}),
    [](const ::testing::TestParamInfo<ServerTextCase>& info) { return std::string(info.param.name); });

class ServerTextDroppedWordTest : public CommandBufferTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServerTextDroppedWordTest, NeverRuns) {
    const std::string word = GetParam();
    // The query and the run are both checked, so that they cannot disagree about a word.
    EXPECT_FALSE(cmd_IsServerCommand(word));
    const std::string log = RunServerTextLogged(word + " https://example.test/x");
    EXPECT_TRUE(journal.empty());
    EXPECT_NE(log.find(DroppedLine(word)), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Words, ServerTextDroppedWordTest,
                         ::testing::Values("quit", "destroy_game", "open_url", "open_url_utm", "config", "renderer",
                                           "screenshot", "frame", "terrain", "world", "chat_cmd", "send_stats",
                                           "save-normal", "save-atlas", "game"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Test names may hold only letters, digits and underscores, so
                             // save-normal becomes save_normal.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(CommandBufferTest, TextAServerCommandQueuesStaysServerText) {
    onRun = [&] {
        if (cmd_Argv(0) == "game_clip") {
            EXPECT_TRUE(cmd_ServerTextRuns());
            // Queued while the server flag is set, this text keeps its origin in the buffer and is
            // checked later, when the flag is already off again.
            cmd_QueueText("quit;ui back;");
        }
    };
    cmd_QueueText("config local;");
    RunServerTextLogged("game_clip stop");
    EXPECT_FALSE(cmd_ServerTextRuns());
    // Removes the entry for game_clip, so that the next comparison covers the queued text alone.
    journal.clear();
    testing::internal::CaptureStderr();
    cmd_ExecuteQueued();
    const std::string log = testing::internal::GetCapturedStderr();
    // The player's own text before it is not touched.
    EXPECT_EQ(journal, (std::vector<std::string>{"config|local/local", "ui|back/back"}));
    EXPECT_NE(log.find(DroppedLine("quit")), std::string::npos) << log;
}

TEST_F(CommandBufferTest, TextAHolderQueuesLaterAsServerTextIsChecked) {
    cmd_QueueServerText("ui a\nquit\n");
    // The same word is queued from both origins: the server's is dropped and the player's runs, so
    // the check follows the text and not the name alone.
    cmd_QueueText("quit;");
    testing::internal::CaptureStderr();
    cmd_ExecuteQueued();
    const std::string log = testing::internal::GetCapturedStderr();
    // The player's "quit" after the server text still runs.
    EXPECT_EQ(journal, (std::vector<std::string>{"ui|a/a", "quit/"}));
    EXPECT_NE(log.find(DroppedLine("quit")), std::string::npos) << log;
}

TEST_F(CommandBufferTest, ABufferedLineJoiningPlayerAndServerTextIsChecked) {
    // The buffer adds no separator: the line "quit x" holds bytes of both.
    cmd_QueueText("quit ");
    // One server character is enough to have the whole line checked. Otherwise server text could
    // supply the arguments of a command the player had begun.
    cmd_QueueServerText("x;ui y");
    testing::internal::CaptureStderr();
    cmd_ExecuteQueued();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(journal, (std::vector<std::string>{"ui|y/y"}));
    EXPECT_NE(log.find(DroppedLine("quit")), std::string::npos) << log;
}

TEST_F(CommandBufferTest, TextAServerCommandRunsAtOnceIsChecked) {
    onRun = [&] {
        if (cmd_Argv(0) == "ddgm") {
            // cmd_ExecuteText normally runs without the check; called from inside a server command
            // it takes over the restriction, so quit is dropped and ui still runs.
            cmd_ExecuteText("quit;ui inner");
        }
    };
    const std::string log = RunServerTextLogged("ddgm");
    EXPECT_EQ(journal, (std::vector<std::string>{"ddgm/", "ui|inner/inner"}));
    EXPECT_NE(log.find(DroppedLine("quit")), std::string::npos) << log;
}

TEST_F(CommandBufferTest, PlayerTextIsNotCheckedAfterAServerCommandFailed) {
    onRun = [&] {
        if (cmd_Argv(0) == "ui") {
            throw std::runtime_error("menu failed");
        }
    };
    EXPECT_THROW(cmd_ExecuteServerText("ui x"), std::runtime_error);
    // The flag has to be reset on the way out of an exception as well. If it stayed set, the
    // player's quit below would be treated as server text and dropped.
    EXPECT_FALSE(cmd_ServerTextRuns());
    journal.clear();
    cmd_QueueText("quit;");
    cmd_ExecuteQueued();
    EXPECT_EQ(journal, (std::vector<std::string>{"quit/"}));
}

} // namespace
