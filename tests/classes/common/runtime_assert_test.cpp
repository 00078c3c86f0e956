/*
 * Tests fatal error reporting, from the tables of names, texts and exit codes up to a complete
 * report that ends the process. The simple parts run in the test process: code lookup, choice of
 * language, shortening of source paths and the address of the help page. Complete reports run in a
 * child process, where handlers write the page address and the message box to files instead of
 * showing them. The parent then checks the exit code, standard error and those files, which lie in
 * a temporary folder known to both.
 */
#include "classes/common/runtime_assert.h"

#include "classes/common/launcher_state.h"
#include "classes/common/setup_texts.h"
#include "os/message_box.h"
#include "os/shell.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

struct CodeCase {
    std::uint32_t code;
    const char* name;
    const char* english;
    int exitCode;
};

class RuntimeErrorCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(RuntimeErrorCodeTest, NameTextAndExitCode) {
    EXPECT_EQ(GetRuntimeErrorName(GetParam().code), GetParam().name);
    EXPECT_EQ(GetRuntimeErrorText(GetParam().code), GetParam().english);
    // Codes with an entry in the table exit with 100 plus the code, so 3 gives 103. Others, such
    // as 12, share the exit code 100.
    EXPECT_EQ(FatalExitCode(GetParam().code), GetParam().exitCode);
}

// A code without an entry keeps the general name, and its text shows the number as a signed value,
// which turns 0xFFFFFFFF into -1.
INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeErrorCodeTest,
    ::testing::Values(CodeCase{1, "out-of-memory", "Out of memory.", 101},
                      CodeCase{3, "config-fail-client", "Game resource fail, ClientConfig.xml not found or bad", 103},
                      CodeCase{8, "unknow-error", "Unknow error.", 108},
                      CodeCase{9, "fail-init-render", "Init render fail.\nPossibly not install video driver.", 109},
                      CodeCase{11, "load-fail-sprite-sheet", "Error load sprite sheet.", 111},
                      CodeCase{12, "unknow-error", "Runtime assert code : 12", 100},
                      CodeCase{0xFFFFFFFFu, "unknow-error", "Runtime assert code : -1", 100}));

TEST(RuntimeErrorLanguageTest, EnglishUntilSelectedAndUnknownCodesChangeNothing) {
    // The selected language belongs to the process. This check needs English to be in force still,
    // so no earlier test may leave another language selected.
    EXPECT_EQ(GetRuntimeErrorText(kFatalErrorTitle), "Fatal error");
    SelectRuntimeErrorLanguage("ru");
    EXPECT_EQ(GetRuntimeErrorText(kFatalErrorTitle), "Произошла фатальная ошибка");
    // There are no texts for "de", so the call is ignored and the Russian selected before stays in
    // force; it does not fall back to English.
    SelectRuntimeErrorLanguage("de");
    EXPECT_EQ(GetRuntimeErrorText(kFatalErrorTitle), "Произошла фатальная ошибка");
    SelectRuntimeErrorLanguage("RU");
    EXPECT_EQ(GetRuntimeErrorText(kFatalOutOfMemory), "Не удается выделить память.");
    // Goes back to English, since other tests in this process compare English texts.
    SelectRuntimeErrorLanguage("en");
    EXPECT_EQ(GetRuntimeErrorText(kFatalErrorTitle), "Fatal error");
}

struct LocationCase {
    const char* file;
    const char* expected;
};

class AssertLocationTest : public ::testing::TestWithParam<LocationCase> {};

// Locations are given from below our "classes/" folder, whatever the
// checkout is called; other paths stand whole; the text ends with a blank.
TEST_P(AssertLocationTest, CutsThePathBelowTheClassesFolder) {
    // The text already there must survive: the function appends to it and does not replace it.
    std::string text = "head\n";
    AppendAssertLocation(text, GetParam().file, 2437, "PlatformLinux::getFileOpen");
    EXPECT_EQ(text, std::string("head\nPlatformLinux::getFileOpen\n") + GetParam().expected + " : 2437 ");
}

// The cut is made after the last folder called exactly "classes", so a checkout that lies below
// another folder of that name still gives "common/file_helper.cpp". "Classes" and "subclasses" do
// not match, and a relative path that starts with "classes/" does.
INSTANTIATE_TEST_SUITE_P(
    Table, AssertLocationTest,
    ::testing::Values(LocationCase{"/work/main/classes/platforms/file_chooser.cpp", "platforms/file_chooser.cpp"},
                      LocationCase{"/home/classes/work/classes/common/file_helper.cpp", "common/file_helper.cpp"},
                      LocationCase{"classes/launcher.cpp", "launcher.cpp"},
                      LocationCase{"/src/Classes/platforms/win32.cpp", "/src/Classes/platforms/win32.cpp"},
                      LocationCase{"/src/subclasses/x.cpp", "/src/subclasses/x.cpp"},
                      LocationCase{"/work/main/engine/core/ref.cpp", "/work/main/engine/core/ref.cpp"}));

class ErrorPageTest : public testing_support::TempDirTest {
protected:
    // The setup data is looked up below the launcher's writable folder, so pointing that at the
    // temporary folder keeps data of a real installation out of the address.
    void SetUp() override { SetLauncherPaths(temp.path()); }
};

TEST_F(ErrorPageTest, AddressCarriesTheNameTheSystemAndTheVersion) {
    std::string address = ErrorPageAddress("runtime-config-fail-client");
    std::string page = GetSetupText(kWebPageErrorHelp);
    // The address is checked from both ends, since the value of win-ver in the middle depends on
    // the system running the test.
    ASSERT_EQ(address.compare(0, page.size(), page), 0);
    const std::string query = "?error=runtime-config-fail-client&win-ver=";
    EXPECT_EQ(address.compare(page.size(), query.size(), query), 0) << address;
    // The closing "&" is where the setup data would be joined on; no such file exists here, so the
    // address ends there.
    const std::string tail = "&app-ver=4.0.10&";
    EXPECT_EQ(address.substr(address.size() - tail.size()), tail);
}

TEST_F(ErrorPageTest, SetupDataFollowsAndOnlyQueryTextGetsThrough) {
    // "&" and "=" pass through because they divide the query into fields, while the blank becomes
    // %20 and "#" becomes %23. A bare "#" would end the query and turn the rest into a fragment.
    temp.write("bin/.setup-data", "utm_source=disk&note=a b#c");
    std::string address = ErrorPageAddress("OpenGL&sub-error=x y");
    EXPECT_NE(address.find("?error=OpenGL&sub-error=x%20y&win-ver="), std::string::npos) << address;
    const std::string tail = "&app-ver=4.0.10&utm_source=disk&note=a%20b%23c";
    EXPECT_EQ(address.substr(address.size() - tail.size()), tail);
}

// What the child of a fatal report leaves behind: the browser's address and
// the box's text go to files, the log to standard error.
class FatalReportDeathTest : public testing_support::TempDirTest {
protected:
    void SetUp() override { // Forked without a new start, so that the child writes into this
        // test's own temporary folder.
        GTEST_FLAG_SET(death_test_style, "fast");
    }

    // Runs in the child: records the page and the box instead of showing them.
    void recordSideEffects() {
        SetLauncherPaths(temp.path());
        std::string pages = temp.file("pages.txt");
        std::string boxes = temp.file("boxes.txt");
        // This runs inside the statement of the death test, so the handlers exist in the child
        // only. They hold their paths by value, because they are called after this function has
        // returned.
        os::setShellOpenHandler([pages](const std::string& target) {
            // Append mode keeps every call visible: a page opened twice would leave two lines.
            std::ofstream(pages, std::ios::app) << target << "\n";
            return true;
        });
        // Returning Shown tells the reporter that the box was displayed, so the report goes on as
        // after a real one.
        os::setMessageBoxHandler([boxes](const os::MessageBoxRequest& request) {
            std::ofstream(boxes, std::ios::app) << request.title << "|" << request.message << "\n";
            return os::MessageBoxOutcome::Shown;
        });
    }

    std::string file(const char* name) const { return testing_support::TempDir::read(temp.file(name)); }
};

TEST_F(FatalReportDeathTest, DataErrorMarksTheDataLogsShowsOpensThePageAndExitsWithItsCode) {
    EXPECT_EXIT(
        {
            recordSideEffects();
            RuntimeAssert(kFatalConfigClient, "/work/main/classes/mainscreen.cpp", 88, "MainScreen::init");
        },
        ::testing::ExitedWithCode(103), "\\*\\*\\*\\* ERROR \\*\\*\\*\\*\nGame resource fail, ClientConfig.xml");
    // The marker lies directly in the writable folder and holds the error's text without the
    // source location.
    EXPECT_EQ(file(".error"), "Game resource fail, ClientConfig.xml not found or bad");
    EXPECT_EQ(file("boxes.txt"), "Fatal error|Game resource fail, ClientConfig.xml not found or bad\n"
                                 "MainScreen::init\nmainscreen.cpp : 88 \n\n");
    std::string pages = file("pages.txt");
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // first line is the expected address. The name is the table's name with "runtime-" in front.
    EXPECT_EQ(pages.rfind(ErrorPageAddress("runtime-config-fail-client") + "\n", 0), 0u) << pages;
    // The OK in the log comes from the shell handler returning true for the page.
    EXPECT_NE(file("setup-log.html").find("/help-windows/error</span>] - <span style='color:#006400'>OK"),
              std::string::npos);
}

TEST_F(FatalReportDeathTest, OtherCodesLeaveNoMarker) {
    EXPECT_EXIT(
        {
            recordSideEffects();
            RuntimeAssert(kFatalInitRender, __FILE__, __LINE__, "test");
        },
        ::testing::ExitedWithCode(109), "Init render fail");
    // Exit code 109 belongs to code 9, a rendering error rather than one in the data files, so the
    // marker has no content.
    EXPECT_EQ(file(".error"), "");
    EXPECT_NE(file("pages.txt").find("?error=runtime-fail-init-render&"), std::string::npos);
}

TEST_F(FatalReportDeathTest, ExceptionTextIsCodeEight) {
    EXPECT_EXIT(
        {
            recordSideEffects();
            RuntimeAssertText("bad_alloc", "/x/classes/client/client.cpp", 7, "Client::InitAsync");
        },
        ::testing::ExitedWithCode(108), "bad_alloc\nClient::InitAsync\nclient/client.cpp : 7 ");
    EXPECT_EQ(file(".error"), "");
}

// A report from a second thread while the first is on screen never returns
// to its caller: the first one ends the process, alone.
class SecondReportDeathTest : public FatalReportDeathTest {
protected:
    // Shared by the box handler and the thread it starts. The flag is read and written under the
    // mutex, so a notification sent before the wait begins is not missed.
    struct Meeting {
        std::mutex mutex;
        std::condition_variable changed;
        bool secondReturned = false;
    };

    // Runs in the child. The first report's box starts a second report and
    // gives it half a second to come back before the box closes.
    [[noreturn]] void reportTwice() {
        recordSideEffects();
        // Shared ownership, because the thread is detached and may still be there after the
        // handler has returned.
        auto meeting = std::make_shared<Meeting>();
        std::string returned = temp.file("second-returned");
        // Replaces only the box handler; the page recorder from recordSideEffects stays in place.
        os::setMessageBoxHandler([meeting, returned](const os::MessageBoxRequest&) {
            std::thread([meeting, returned] {
                // Called through a pointer, so that the code after the call
                // stays in the program.
                void (*report)(const char*, std::uint32_t) = FatalError;
                report("second", kFatalConfigUi);
                // Reached only if the second report comes back, so the file is the evidence that
                // the parent looks for.
                std::ofstream(returned) << "returned";
                std::lock_guard<std::mutex> lock(meeting->mutex);
                meeting->secondReturned = true;
                meeting->changed.notify_all();
            }).detach();
            std::unique_lock<std::mutex> lock(meeting->mutex);
            // The wait releases the mutex so that the thread can set the flag. When reporting
            // behaves as expected the flag is never set, and the wait runs its full 500
            // milliseconds.
            meeting->changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return meeting->secondReturned; });
            return os::MessageBoxOutcome::Shown;
        });
        FatalError("first", kFatalBadPointer);
    }
};

TEST_F(SecondReportDeathTest, FirstReportWinsAndLaterOnesWait) {
    // Exit code 102 comes from the first report's code, and the text on standard error is its own
    // as well.
    EXPECT_EXIT(reportTwice(), ::testing::ExitedWithCode(102), "first");
    EXPECT_EQ(file("second-returned"), "");
    std::string pages = file("pages.txt");
    // The first line break has to be the last character; a page opened by the second report would
    // add a line after it.
    EXPECT_EQ(pages.find('\n'), pages.size() - 1) << pages;
}

} // namespace
