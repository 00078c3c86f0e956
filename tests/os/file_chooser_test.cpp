/*
 * Checks the file chooser and the question box without opening a real dialog. Requests are turned
 * into zenity argument lists, which are compared word for word, and small shell scripts take the
 * helper's place to show how its output and exit status become an answer. The public calls
 * chooseFile and askQuestion are tested through replaceable handlers, with log-only mode set so
 * that nothing reaches the desktop once a handler is gone. The last test covers spawnAndCapture,
 * which runs a program and collects its standard output.
 */
#include "os/file_chooser.h"

#include "os/process_output.h"
#include "os/question_box.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Kind = os::FileChooserRequest::Kind;

// A stand-in for zenity that prints `output` and ends with `status`.
std::string fakeHelper(const testing_support::TempDir& temp, const std::string& output, int status) {
    // The output stands between single quotes in the script, so it must not contain one itself.
    // Each call writes the same file name, so only the latest helper of a test exists.
    std::string script =
        temp.write("helper", "#!/bin/sh\nprintf '%s' '" + output + "'\nexit " + std::to_string(status) + "\n");
    chmod(script.c_str(), 0755);
    return script;
}

TEST(FileChooserArgumentsTest, DescribesEachKindOfChooser) {
    os::FileChooserRequest request;
    request.kind = Kind::Open;
    request.title = "Open setup archive";
    request.initialFolder = "/home/u/Downloads";
    // The semicolons of a pattern list become spaces for zenity, and the name goes in front:
    // "Archives | *.zip *.7z". The initial folder gains a trailing slash in --filename.
    request.filters = {{"Archives", "*.zip;*.7z"}};
    EXPECT_EQ(os::zenityFileChooserArguments(request),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Open setup archive",
                                        "--filename=/home/u/Downloads/", "--file-filter=Archives | *.zip *.7z"}));
    // The request is reused, so title and folder stay as they were. The owner window 42 adds both
    // --modal and --attach=42.
    request.kind = Kind::Save;
    request.filters.clear();
    request.ownerWindow = 42;
    EXPECT_EQ(os::zenityFileChooserArguments(request),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Open setup archive", "--save",
                                        "--filename=/home/u/Downloads/", "--modal", "--attach=42"}));
    os::FileChooserRequest folder;
    folder.kind = Kind::Folder;
    EXPECT_EQ(os::zenityFileChooserArguments(folder),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=", "--directory"}));
}

class FileChooserHelperTest : public testing_support::TempDirTest {};

TEST_F(FileChooserHelperTest, TakesTheChosenPathFromTheHelper) {
    // The newline that ends the helper's output is removed, but the space inside the path has to
    // survive.
    EXPECT_EQ(os::chooseWithHelper(fakeHelper(temp, "/home/u/a file.zip\n", 0), {}), "/home/u/a file.zip");
}

TEST_F(FileChooserHelperTest, CancelGivesAnEmptyPath) {
    EXPECT_EQ(os::chooseWithHelper(fakeHelper(temp, "", 1), {}), "");
    // A helper that cannot be started gives the same empty path as a cancelled dialog.
    EXPECT_EQ(os::chooseWithHelper(temp.file("missing-helper"), {}), "");
}

TEST(FileChooserSeamTest, LogOnlyModeAnswersCancelledAndHandlersReplaceTheDesktop) {
    testing_support::ScopedEnv mode(os::kMessageBoxModeVariable, os::kMessageBoxLogOnly);
    EXPECT_EQ(os::chooseFile({}), "");
    os::setFileChooserHandler([](const os::FileChooserRequest& request) { return "/chosen/" + request.title; });
    os::FileChooserRequest request;
    request.title = "x";
    EXPECT_EQ(os::chooseFile(request), "/chosen/x");
    os::setFileChooserHandler(nullptr);
    // With the handler removed, log-only mode decides again and the answer is empty.
    EXPECT_EQ(os::chooseFile(request), "");
}

TEST(QuestionBoxTest, IsUnavailableWithoutADesktopAndAsksTheHandlerOtherwise) {
    testing_support::ScopedEnv mode(os::kMessageBoxModeVariable, os::kMessageBoxLogOnly);
    EXPECT_EQ(os::askQuestion({}), os::QuestionAnswer::Unavailable);
    os::setQuestionBoxHandler([](const os::MessageBoxRequest&) { return os::QuestionAnswer::Yes; });
    EXPECT_EQ(os::askQuestion({}), os::QuestionAnswer::Yes);
    os::setQuestionBoxHandler(nullptr);
    // A text that begins with a dash is joined to --text=, so that zenity cannot take it for an
    // option.
    os::MessageBoxRequest request{"-text", "Title", 0};
    EXPECT_EQ(os::zenityQuestionArguments(request),
              (std::vector<std::string>{"zenity", "--question", "--no-markup", "--title=Title", "--text=-text"}));
}

class QuestionHelperTest : public testing_support::TempDirTest {};

TEST_F(QuestionHelperTest, OnlyAnExitOfZeroIsYes) {
    EXPECT_EQ(os::askWithHelper(fakeHelper(temp, "", 0), {}), os::QuestionAnswer::Yes);
    EXPECT_EQ(os::askWithHelper(fakeHelper(temp, "", 1), {}), os::QuestionAnswer::No);
    EXPECT_EQ(os::askWithHelper(fakeHelper(temp, "", 5), {}), os::QuestionAnswer::No);
    // A helper that cannot start never asked anyone.
    EXPECT_EQ(os::askWithHelper(temp.file("no-such-helper"), {}), os::QuestionAnswer::Unavailable);
}

TEST(SpawnAndCaptureTest, CollectsOutputUpToItsLimit) {
    std::string output;
    // Only standard output is captured, so "err" is missing, and the exit status 7 comes back as
    // the result.
    EXPECT_EQ(os::spawnAndCapture("/bin/sh", {"sh", "-c", "echo out; echo err >&2; exit 7"}, &output), 7);
    EXPECT_EQ(output, "out\n");
    const std::string beyond = std::to_string(os::kMaxCapturedOutputBytes + 100);
    // The 100 bytes over the limit are dropped, yet the status is still 0: the child must be able
    // to write everything and finish normally.
    EXPECT_EQ(os::spawnAndCapture("/bin/sh", {"sh", "-c", "head -c " + beyond + " /dev/zero"}, &output), 0);
    EXPECT_EQ(output.size(), os::kMaxCapturedOutputBytes);
    EXPECT_EQ(os::spawnAndCapture("/no/such/program", {"x"}, &output), -1);
}

} // namespace
