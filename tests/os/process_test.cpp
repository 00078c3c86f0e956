/*
 * Checks how programs are looked up and run: arguments must arrive unchanged, and the exit status
 * must come back. A small script stands in for the program and leaves its arguments in a file,
 * which the test compares afterwards. The result -1 covers both a program that could not be
 * started and one ended by a signal.
 */
#include "os/process.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ProcessTest = testing_support::TempDirTest;

// A script that writes each of its arguments on a line of its own.
std::string argumentRecorder(const testing_support::TempDir& temp) {
    // Quoting "$@" keeps each argument whole, even an empty one. Exit status 3 can be confused
    // neither with success nor with the -1 for failure.
    std::string script =
        temp.write("record-arguments", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                           temp.file("arguments.txt") + "\"\nexit 3\n");
    chmod(script.c_str(), 0755);
    return script;
}

TEST_F(ProcessTest, FindsExecutablesAlongThePath) {
    const std::string shell = os::findExecutable("sh");
    ASSERT_FALSE(shell.empty());
    EXPECT_EQ(shell.back(), 'h');
    EXPECT_EQ(os::findExecutable(shell), shell);
    EXPECT_EQ(os::findExecutable("tarnhold-no-such-program"), "");
    EXPECT_EQ(os::findExecutable(""), "");
    // A file without the execute bit is no program.
    EXPECT_EQ(os::findExecutable(temp.write("plain", "text")), "");
}

TEST_F(ProcessTest, PassesArgumentsLiterallyAndReturnsTheExitStatus) {
    const std::string script = argumentRecorder(temp);
    // The first entry is the program's own name, so the recorded lines begin with "two words". The
    // empty last argument shows up as the blank line at the end.
    const std::vector<std::string> arguments{"record-arguments", "two words", "$(touch " + temp.file("pwned") + ")",
                                             "; rm -rf /",       "'quoted'",  ""};
    EXPECT_EQ(os::spawnAndWait(script, arguments), 3);
    EXPECT_EQ(testing_support::TempDir::read(temp.file("arguments.txt")),
              "two words\n$(touch " + temp.file("pwned") + ")\n; rm -rf /\n'quoted'\n\n");
    struct stat info {};
    EXPECT_NE(stat(temp.file("pwned").c_str(), &info), 0);
}

TEST_F(ProcessTest, ReportsWhatCannotRun) {
    EXPECT_EQ(os::spawnAndWait(temp.file("missing"), {"missing"}), -1);
    EXPECT_EQ(os::spawnAndWait("", {"x"}), -1);
    EXPECT_EQ(os::spawnAndWait(os::findExecutable("sh"), {}), -1);
    // Ended by a signal rather than an exit.
    EXPECT_EQ(os::spawnAndWait(os::findExecutable("sh"), {"sh", "-c", "kill -TERM $$"}), -1);
}

} // namespace
