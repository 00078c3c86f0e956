#include "classes/common/launcher_state.h"
#include "classes/program_entry.h"
#include "os/named_mutex.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A ceiling against a helper that hangs, never a measure of speed.
constexpr int kChildTimeoutMs = 10000;

// The helper program, started with pipes on its standard input and output;
// its standard error goes to a file.
class HelperProcess {
public:
    HelperProcess(const std::vector<std::string>& switches, const std::string& errorFile) {
        int input[2];
        int output[2];
        EXPECT_EQ(pipe(input), 0);
        EXPECT_EQ(pipe(output), 0);
        std::vector<std::string> arguments{PROGRAM_ENTRY_HELPER};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            FILE* errors = std::fopen(errorFile.c_str(), "w");
            dup2(fileno(errors), STDERR_FILENO);
            for (int end : {input[0], input[1], output[0], output[1]}) {
                close(end);
            }
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        output_ = output[0];
    }
    ~HelperProcess() {
        close(input_);
        close(output_);
        if (status_ < 0) {
            waitpid(pid_, nullptr, 0);
        }
    }

    // Reads one line of standard output, or empty when the output ends (or
    // nothing comes within the timeout).
    std::string readLine() {
        std::string line;
        char c = 0;
        while (waitReadable() && read(output_, &c, 1) == 1) {
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        return line;
    }
    // Waits until the helper's output closes (it has ended) and returns how
    // it ended: its exit status, or -1.
    int waitForEnd() {
        std::string rest;
        while (!readLine().empty()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    void closeInput() {
        close(input_);
        input_ = -1;
    }

private:
    bool waitReadable() {
        pollfd watch{output_, POLLIN, 0};
        return poll(&watch, 1, kChildTimeoutMs) == 1;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int status_ = -1;
};

// Each helper runs with its own runtime folder (where the update mutex
// lives) and its own writable folder, and never shows a box.
class ProgramEntryTest : public testing_support::TempDirTest {
protected:
    testing_support::ScopedEnv runtime{"XDG_RUNTIME_DIR", temp.path()};
    testing_support::ScopedEnv data{"XDG_DATA_HOME", temp.file("data")};
    testing_support::ScopedEnv boxes{"TARNHOLD_MESSAGEBOX", "log"};

    std::string errors() const { return testing_support::TempDir::read(temp.file("stderr.txt")); }
    HelperProcess start(const std::vector<std::string>& switches) { return {switches, temp.file("stderr.txt")}; }

    std::unique_ptr<os::NamedMutex> holdUpdateMutex() {
        os::NamedMutex::Status status = os::NamedMutex::Status::Failed;
        auto mutex = os::NamedMutex::create(kUpdateMutexName, &status);
        EXPECT_EQ(status, os::NamedMutex::Status::Created);
        return mutex;
    }
};

TEST_F(ProgramEntryTest, RunsTheApplicationAndReturnsItsResult) {
    HelperProcess helper = start({});
    EXPECT_EQ(helper.readLine(), "started");
    helper.closeInput();
    EXPECT_EQ(helper.waitForEnd(), 7);
}

TEST_F(ProgramEntryTest, SecondStartWhileTheUpdateMutexIsHeldEndsAtOnce) {
    auto mutex = holdUpdateMutex();
    HelperProcess helper = start({});
    EXPECT_EQ(helper.readLine(), "");
    EXPECT_EQ(helper.waitForEnd(), 0);
}

// The watcher looks for the update mutex every kUpdateMutexWatchIntervalMs,
// so an idle machine sees the program end within about that long. A loaded
// machine may hold up either process for far longer, so the test waits for
// the end itself and only a hang (kChildTimeoutMs) fails it. The helper's
// application runs until its input closes, which the test never does: the
// early end and exit code 0 can only come from the watcher.
TEST_F(ProgramEntryTest, WatcherEndsARunningProgramWhenTheMutexAppears) {
    HelperProcess helper = start({});
    ASSERT_EQ(helper.readLine(), "started");
    auto mutex = holdUpdateMutex();
    auto appeared = std::chrono::steady_clock::now();
    // Sent by the flush of the early end (see the helper).
    std::string line = helper.readLine();
    auto reaction = std::chrono::steady_clock::now() - appeared;
    EXPECT_EQ(line, "ending");
    if (line != "ending") {
        // A watcher that never fires: let the application end on its own
        // (code 7) instead of waiting for the helper forever.
        helper.closeInput();
    }
    EXPECT_EQ(helper.waitForEnd(), 0);
    RecordProperty("reaction_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(reaction).count()));
}

TEST_F(ProgramEntryTest, SwitchThatEndsTheProcessNeverStartsTheGame) {
    HelperProcess helper = start({"-website", "-exit"});
    EXPECT_EQ(helper.readLine(), "");
    EXPECT_EQ(helper.waitForEnd(), 0);
    EXPECT_EQ(errors().find("open "), std::string::npos);
}

TEST_F(ProgramEntryTest, PageSwitchOpensThePageAndEnds) {
    HelperProcess helper = start({"-wiki"});
    EXPECT_EQ(helper.waitForEnd(), 0);
    EXPECT_NE(errors().find("open https://"), std::string::npos) << errors();
    EXPECT_NE(errors().find("/wiki\n"), std::string::npos) << errors();
}

TEST_F(ProgramEntryTest, ExceptionAtTheEntryIsAFatalErrorOfCodeEight) {
    HelperProcess helper = start({"-helper-throw"});
    EXPECT_EQ(helper.waitForEnd(), 108);
    std::string text = errors();
    EXPECT_NE(text.find("**** ERROR ****\nhelper application failed\nRunProgramEntry\nprogram_entry.cpp : "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("?error=runtime-unknow-error&"), std::string::npos) << text;
}

TEST_F(ProgramEntryTest, FailedAllocationAtTheEntryIsAFatalErrorOfCodeOne) {
    HelperProcess helper = start({"-helper-out-of-memory"});
    EXPECT_EQ(helper.waitForEnd(), 101);
    std::string text = errors();
    EXPECT_NE(text.find("RunProgramEntry"), std::string::npos) << text;
    EXPECT_NE(text.find("?error=runtime-out-of-memory&"), std::string::npos) << text;
}

TEST(UpdateMutexTest, OwnHoldDoesNotCountAsHeldElsewhere) {
    testing_support::TempDir temp;
    testing_support::ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path());
    EXPECT_FALSE(UpdateMutexHeldElsewhere());
    os::NamedMutex::Status status = os::NamedMutex::Status::Failed;
    SetOwnUpdateMutex(os::NamedMutex::create(kUpdateMutexName, &status));
    EXPECT_TRUE(HasOwnUpdateMutex());
    EXPECT_FALSE(UpdateMutexHeldElsewhere());
    ReleaseOwnUpdateMutex();
    EXPECT_FALSE(HasOwnUpdateMutex());
}

} // namespace
