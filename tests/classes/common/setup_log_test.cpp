/*
 * Runs the setup log against a temporary folder and compares the page it writes, either whole or
 * by fragments. The log is state shared by the whole process, so the fixture points the launcher
 * paths at the folder, resets the log and replaces its clock before each test, then undoes this
 * afterwards. The pending system error is a second piece of shared state: it influences how the
 * next line is marked. The crash test forks a child that dies with the log open, and the parent
 * then reads the files left in the same folder.
 */
#include "classes/common/setup_log.h"

#include "classes/common/launcher_state.h"
#include "os/message_box.h"
#include "os/shell.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>

namespace {

// tm_year counts from 1900 and tm_mon from 0, so the date is 7 March 2024. The fields not set
// here, such as the weekday, stay 0.
std::tm fixedTime(int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = 2024 - 1900;
    time.tm_mon = 2; // March
    time.tm_mday = 7;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

class SetupLogTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        SetLauncherPaths(temp.path());
        // A log closed by an earlier test stays closed and drops its lines, so each test has to
        // begin as a new process would.
        SetupLog::ResetForNewProcess();
        // Each call hands out the next second, 9:05:00, then 9:05:01 and so on, which makes the
        // times on the page predictable.
        SetupLog::SetLocalTimeSource([this] { return fixedTime(9, 5, seconds++); });
        // An error left pending by earlier code could mark the first line of the test as failed.
        os::clearLastError();
    }
    void TearDown() override {
        SetupLog::ResetForNewProcess();
        // The time source captured this fixture and must not outlive it.
        SetupLog::SetLocalTimeSource(nullptr);
    }

    // Reads the file anew at each call. Some tests call it while the log is still open, so they
    // rely on a line being in the file when Write returns.
    std::string log() const { return testing_support::TempDir::read(temp.file("setup-log.html")); }

    int seconds = 0;
};

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not replaced again. The pattern must not be empty, as it would then match at each position
// and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Two runs: a new file gets the page header once; each run its own header;
// marks follow the level and the pending system error; arguments are text.
TEST_F(SetupLogTest, MatchesTheGoldenPage) {
    SetupLog::Write(kSetupLevelInfo, kSetupTextResetStarted);
    // The path holds <, >, & and an apostrophe, which a browser could read as markup if they
    // reached the page unescaped.
    SetupLog::Write(SetupResultLevel(true), kSetupTextSettingsRemoved, "/home/<user>/a&b's.xml");
    os::setLastError(EACCES);
    SetupLog::Write(kSetupLevelInfo, kSetupTextSettingsRemoved, std::string("/root/x.xml"));
    // The line before used up EACCES, so this one is written with no error pending.
    SetupLog::Write(kSetupLevelInfo, 12);
    os::setLastError(ENOENT);
    // Here a pending error meets a success level, while the EACCES above met an information level.
    SetupLog::Write(SetupResultLevel(true), 48, 4, 0, 10);
    SetupLog::Write(kSetupLevelFail, 71);
    SetupLog::Close();
    SetupLog::Write(kSetupLevelOk, kSetupTextSettingsAlreadyRemoved); // dropped: closed for good
    // The second run opens the same file again, and its lines follow those of the first run
    // instead of replacing them.
    SetupLog::ResetForNewProcess();
    SetupLog::Write(kSetupLevelOk, kSetupTextSettingsAlreadyRemoved);
    SetupLog::Close();

    std::string golden = testing_support::TempDir::read(TARNHOLD_FIXTURES "/setup_log/two-runs.html");
    ASSERT_FALSE(golden.empty());
    // The golden file holds a placeholder line where the page header belongs, so the header's text
    // lives in the text table alone. The placeholder's line end is replaced with it, so a line end
    // after the header has to come from the header text.
    EXPECT_EQ(log(), replaced(golden, "@PAGE_HEADER@\n", GetSetupText(kSetupTextPageHeader)));
}

TEST_F(SetupLogTest, APendingErrorMarksOneLineOnly) {
    os::setLastError(EIO);
    SetupLog::Write(kSetupLevelInfo, 12);
    // Write takes the pending error and leaves 0 behind, which is why the second line cannot carry
    // it too.
    EXPECT_EQ(os::lastError(), 0);
    SetupLog::Write(kSetupLevelInfo, 12);
    std::string text = log();
    // Equal positions from both ends mean that the word occurs at most once. The next check shows
    // that the error did reach the page: EIO is 5, written as 0x5 after the system's message.
    EXPECT_EQ(text.find("FAIL"), text.rfind("FAIL"));
    EXPECT_NE(text.find("[Input/output error]</span> код:0x5"), std::string::npos);
}

// The parent folder does not exist, so the file cannot be created. Write and Close must still
// return normally, and GetPath still names the file that was meant.
TEST_F(SetupLogTest, UnopenableLogCostsOnlyTheLines) {
    SetLauncherPaths(temp.file("no/such/folder"));
    SetupLog::Write(kSetupLevelOk, kSetupTextSettingsAlreadyRemoved);
    EXPECT_EQ(SetupLog::GetPath(), temp.file("no/such/folder/setup-log.html"));
    SetupLog::Close();
}

TEST_F(SetupLogTest, LogIsOpenOnlyOncePerProcess) {
    EXPECT_EQ(SetupLog::GetPath(), "");
    SetupLog::Close(); // nothing open yet: harmless
    SetupLog::Write(kSetupLevelOk, kSetupTextSettingsAlreadyRemoved);
    EXPECT_EQ(SetupLog::GetPath(), temp.file("setup-log.html"));
    // Read before Close, so the comparison at the end covers both steps: neither Close nor the
    // dropped line may change the file.
    std::string before = log();
    SetupLog::Close();
    SetupLog::Write(kSetupLevelOk, kSetupTextSettingsAlreadyRemoved);
    EXPECT_EQ(log(), before);
}

struct BracketCase {
    const char* text;
    const char* expected;
};

class GreyBracketsTest : public ::testing::TestWithParam<BracketCase> {};

TEST_P(GreyBracketsTest, GreysTheFirstBracketedPart) {
    EXPECT_EQ(SetupLogGreyBrackets(GetParam().text), GetParam().expected);
}

// The brackets themselves stay outside the span. "a ] b [ c" has both kinds but no closing one
// after the opening one, so it stays as it is, and in "[x] [y]" only x is wrapped.
INSTANTIATE_TEST_SUITE_P(Table, GreyBracketsTest,
                         ::testing::Values(BracketCase{"a [b] c", "a [<span style='color:#696969'>b</span>] c"},
                                           BracketCase{"[x] [y]", "[<span style='color:#696969'>x</span>] [y]"},
                                           BracketCase{"a ] b [ c", "a ] b [ c"},
                                           BracketCase{"no brackets", "no brackets"},
                                           BracketCase{"open [ only", "open [ only"}));

// An id without a text gives a fixed placeholder instead of null, so the result can be used as a
// string unchecked.
TEST(SetupTextTest, UnknownIdsAndWebPages) {
    EXPECT_STREQ(GetSetupText(999), "error_text");
    EXPECT_STREQ(GetSetupText(69), "error_text");
    // The first match must start exactly one suffix length before the end, 19 characters here, so
    // this is an ends-with check.
    EXPECT_EQ(std::string(GetSetupText(kWebPageErrorHelp)).find("/help-windows/error"),
              std::string(GetSetupText(kWebPageErrorHelp)).size() - std::string("/help-windows/error").size());
}

TEST(SetupLogSystemMessageTest, DropsTheEndPunctuation) {
    EXPECT_EQ(SetupLogSystemMessage(EACCES), "Permission denied");
    // Error 0 gives no text at all, not the system's message for success.
    EXPECT_EQ(SetupLogSystemMessage(0), "");
}

// A crash while the log is open: the stack goes to the log and to
// "logs/setup-crash.txt", the user is told, the log is opened, and the
// signal then ends the process as it would have.
class SetupCrashDeathTest : public testing_support::TempDirTest {
protected:
    [[noreturn]] void crashWhileLogging() {
        SetLauncherPaths(temp.path());
        SetupLog::ResetForNewProcess();
        std::string record = temp.file("record.txt");
        // The child's memory is lost when it dies, so both handlers append to one file, which also
        // records their order. Each temporary stream closes at the end of its statement, so the
        // text is written out before the signal ends the process.
        os::setMessageBoxHandler([record](const os::MessageBoxRequest& request) {
            std::ofstream(record, std::ios::app) << "box " << request.title << "\n";
            return os::MessageBoxOutcome::Shown;
        });
        os::setShellOpenHandler([record](const std::string& target) {
            std::ofstream(record, std::ios::app) << "open " << target << "\n";
            return true;
        });
        std::signal(SIGSEGV, SIG_DFL); // what was in place before the log
        SetupLog::Write(kSetupLevelInfo, kSetupTextResetStarted);
        std::raise(SIGSEGV);
        // Reached only if the signal did not end the process. The exit code 0 then fails the
        // parent's check, and no destructor runs that could delete the folder the parent still
        // needs.
        std::_Exit(0);
    }
    std::string file(const char* name) const { return testing_support::TempDir::read(temp.file(name)); }
};

TEST_F(SetupCrashDeathTest, StackGoesToTheLogsAndTheUserIsTold) {
    // Forked without a new start, so that the child writes into this test's
    // own temporary folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(crashWhileLogging(), ::testing::KilledBySignal(SIGSEGV), "");
    std::string intro = GetSetupText(kSetupTextCrashIntro);
    std::string crash = file("logs/setup-crash.txt");
    // rfind with start 0 can match only at position 0, so this tests that the file begins with the
    // intro.
    EXPECT_EQ(crash.rfind(intro, 0), 0u) << crash;
    EXPECT_NE(crash.find(GetSetupText(kSetupTextCrashOutro)), std::string::npos);
    // At least one frame between the intro and the outro.
    EXPECT_GT(crash.size(), intro.size() + std::string(GetSetupText(kSetupTextCrashOutro)).size() + 2);
    EXPECT_NE(file("setup-log.html").find("Произошла непредвиденная ошибка<br/><br/>"), std::string::npos);
    // Comparing the whole record fixes the order too: the message box comes first, then the log is
    // opened, and each happens once.
    EXPECT_EQ(file("record.txt"), std::string("box ") + GetSetupText(kSetupTextCrashTitle) + "\nopen " +
                                      temp.file("setup-log.html") + "\n");
}

} // namespace
