/*
 * Tests the log that is written only when the program was started with the "-log" switch. The
 * arguments are set first, then records are written and the file is read back. The switched-on
 * case runs in a child process, which reports the switch's position through its exit code and
 * leaves its records in a file that the parent checks. The time prefix and the search for the
 * switch are also tested directly.
 */
#include "classes/common/log_helper.h"

#include "classes/common/launcher_state.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using LogToFileTest = testing_support::TempDirTest;

constexpr const char* kTargetVariable = "TARNHOLD_TEST_LOG_FILE";

[[noreturn]] void logWithTheSwitch() {
    // The variable must be set before this runs, as a string cannot be built from a null pointer.
    std::string path = std::getenv(kTargetVariable);
    SetProgramArguments({"tarnhold", "-hero:x", "-log"});
    LogToFile(path.c_str(), "first %s\n", "record");
    LogToFile(path.c_str(), "%s", "second\n");
    // The path continues below a regular file, so it can never be opened; the record is lost and
    // the process carries on to its exit.
    LogToFile((path + "/no/such/folder/x.txt").c_str(), "dropped\n");
    std::exit(sys_FindLogParm());
}

TEST_F(LogToFileTest, WithoutTheSwitchNoFileIsMade) {
    SetProgramArguments({"tarnhold", "-logs", "x-log"});
    EXPECT_EQ(sys_FindLogParm(), 0);
    LogToFile(temp.file("client.txt").c_str(), "line %d\n", 1);
    EXPECT_EQ(testing_support::TempDir::read(temp.file("client.txt")), "");
}

// The switch is read once per process, so the switched-on run is a child
// started afresh. It runs this test's body up to the check again, and takes
// the file's path from the environment that this process gave it.
TEST(LogToFileSwitchTest, WithTheSwitchRecordsAreAppended) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* inherited = std::getenv(kTargetVariable);
    std::optional<testing_support::TempDir> temp;
    // Only the parent creates a folder. The child uses the inherited path, otherwise it would
    // write where the parent does not look.
    if (inherited == nullptr) {
        temp.emplace();
    }
    std::string path = inherited != nullptr ? inherited : temp->file("client.txt");
    testing_support::ScopedEnv target(kTargetVariable, path);
    // "-log" is the second argument after the program name, hence exit code 2.
    EXPECT_EXIT(logWithTheSwitch(), ::testing::ExitedWithCode(2), "");
    std::string text = testing_support::TempDir::read(path);
    // The time differs from run to run, so only the length is compared: 22 characters for the
    // first record and 16 for the second, 38 together. Fewer would mean that the second record
    // replaced the first.
    ASSERT_EQ(text.size(), std::string("hh:mm:ss first record\nhh:mm:ss second\n").size()) << text;
    EXPECT_EQ(text.substr(8, 14), " first record\n");
    EXPECT_EQ(text[2], ':');
}

TEST(LogRecordTextTest, PrefixesTheLocalTime) {
    std::tm time{};
    time.tm_hour = 7;
    time.tm_min = 5;
    time.tm_sec = 9;
    EXPECT_EQ(LogRecordText(time, "msg\n"), "07:05:09 msg\n");
    // The prefix takes nine characters, eight for the time and one blank, and a long message comes
    // through uncut.
    EXPECT_EQ(LogRecordText(time, std::string(3000, 'x')).size(), 9u + 3000u);
}

TEST(FindLogParmTest, FindsTheWholeSwitchAfterTheProgramPath) {
    struct Case {
        std::vector<std::string> arguments;
        int expected;
    };
    // The result is the position of the first whole match, so with "-log" given twice, at 2 and 3,
    // it is 2.
    const Case cases[] = {
        {{"program.exe", "-log"}, 1},
        {{"program.exe", "-logx"}, 0},
        {{"program.exe", "-LOG"}, 0},
        {{"program.exe", "-config:x", "-log", "-log"}, 2},
        {{"-log"}, 0}, // the program path is not an argument
        {{}, 0},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.arguments));
        SetProgramArguments(testCase.arguments);
        EXPECT_EQ(sys_FindLogParm(), testCase.expected);
    }
}

} // namespace
