/*
 * Checks how command-line switches choose one launcher action and what that action does outside
 * the launcher. The outside effects go through a set of callbacks, which the tests replace with
 * ones that write into a Record, so no browser, question box or uninstaller is started. A table
 * covers the choice between switches, a fixture with a temporary folder covers the settings reset
 * and its log, and the last tests cover a failed uninstall and the file names made from login
 * names. The launcher paths and the setup log belong to the whole process, so the reset fixture
 * sets them up anew for each test.
 */
#include "classes/launcher.h"

#include "classes/common/launcher_state.h"
#include "classes/common/setup_log.h"
#include "classes/common/setup_texts.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// What the switches did through the services.
struct Record {
    std::vector<std::string> opened;
    int settingsApplied = 0;
    std::string uninstallStage;
    int questions = 0;
};

// The callbacks hold the record by reference, so it must outlive the returned services. The answer
// is copied into its callback.
LauncherServices recordingServices(Record& record, ConfirmAnswer answer) {
    LauncherServices services;
    services.openWithShell = [&record](const std::string& target) {
        record.opened.push_back(target);
        return true;
    };
    services.confirm = [&record, answer](const std::string&, const std::string&) {
        ++record.questions;
        return answer;
    };
    services.applyAfterSetupSettings = [&record] { ++record.settingsApplied; };
    services.uninstallFirstStage = [&record] {
        record.uninstallStage = "first";
        return true;
    };
    // Both stages write the same field, so it tells which one ran last, and an empty string means
    // neither ran.
    services.uninstallSecondStage = [&record] { record.uninstallStage = "second"; };
    services.screenshotsFolder = [] { return std::string("/pictures/Tarnhold/"); };
    return services;
}

// The last two members default to no effect, so a row that stops early still asserts that no
// settings were applied and no uninstall stage ran.
struct LauncherCase {
    const char* name;
    std::vector<std::string> arguments;
    LauncherAction action;
    const char* settingsFile;
    bool endsProcess;
    std::vector<std::string> opened;
    int settingsApplied = 0;
    const char* uninstallStage = "";
};

class RunLauncherSwitchesTest : public ::testing::TestWithParam<LauncherCase> {};

// The answer to a question is No for every row, so the reset row ends the process without removing
// a file and the table needs no folder.
TEST_P(RunLauncherSwitchesTest, ChoosesTheActionAndItsEffects) {
    const LauncherCase& c = GetParam();
    Record record;
    LauncherOutcome outcome =
        RunLauncherSwitches(c.arguments, recordingServices(record, ConfirmAnswer::No), "UserDefault.xml");
    EXPECT_EQ(outcome.action, c.action);
    EXPECT_EQ(outcome.settingsFileName, c.settingsFile);
    EXPECT_EQ(outcome.endsProcess, c.endsProcess);
    EXPECT_EQ(record.opened, c.opened);
    EXPECT_EQ(record.settingsApplied, c.settingsApplied);
    EXPECT_EQ(record.uninstallStage, c.uninstallStage);
}

// The expected pages come from the launcher's own text table, so the rows check which page is
// opened and not how its address is spelled.
const std::string kSite = GetSetupText(kWebPageSite);
const std::string kWiki = GetSetupText(kWebPageWiki);
const std::string kBuy = GetSetupText(kWebPageBuyRegls);
using A = LauncherAction;

// When several switches are given, rank decides and not their order: -config beats -wiki and
// -exit, -exit beats -website, -afterSetup beats -wiki, -removeBin beats -uninstall, and
// -reset-setting beats -exit. The first argument is the program path and is not searched, and a
// switch must match a whole argument. A -config name that is empty, leaves the folder or is too
// long (13 letters here) still selects UseConfig but keeps UserDefault.xml. Row names become part
// of the test names, so each must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RunLauncherSwitchesTest,
    ::testing::Values(
        LauncherCase{"NoSwitch", {"tarnhold"}, A::StartGame, "UserDefault.xml", false, {}},
        LauncherCase{"ConfigWinsOverEverything",
                     {"tarnhold", "-wiki", "-config:Alice", "-exit"},
                     A::UseConfig,
                     "User-Alice.xml",
                     false,
                     {}},
        LauncherCase{"ConfigWithoutName", {"tarnhold", "-config:"}, A::UseConfig, "UserDefault.xml", false, {}},
        LauncherCase{"ConfigNameOutsideTheFolder",
                     {"tarnhold", "-config:../../.bashrc"},
                     A::UseConfig,
                     "UserDefault.xml",
                     false,
                     {}},
        LauncherCase{
            "ConfigNameTooLong", {"tarnhold", "-config:Abcdefghijklm"}, A::UseConfig, "UserDefault.xml", false, {}},
        LauncherCase{"ExitBeforeWebsite", {"tarnhold", "-website", "-exit"}, A::Exit, "UserDefault.xml", true, {}},
        LauncherCase{
            "ExitBeforeWebsiteEitherOrder", {"tarnhold", "-exit", "-website"}, A::Exit, "UserDefault.xml", true, {}},
        LauncherCase{"ProgramPathIsNoSwitch", {"/games/-website/-exit"}, A::StartGame, "UserDefault.xml", false, {}},
        LauncherCase{
            "WholeArgumentsOnly", {"tarnhold", "-wikipedia", "x-exit"}, A::StartGame, "UserDefault.xml", false, {}},
        LauncherCase{"Website", {"tarnhold", "-website"}, A::OpenWebsite, "UserDefault.xml", true, {kSite}},
        LauncherCase{"BuyRegls", {"tarnhold", "-buy-regls"}, A::OpenBuyRegls, "UserDefault.xml", true, {kBuy}},
        LauncherCase{"Wiki", {"tarnhold", "-wiki"}, A::OpenWiki, "UserDefault.xml", true, {kWiki}},
        LauncherCase{"AfterSetupGoesOnAndComesBeforeWiki",
                     {"tarnhold", "-wiki", "-afterSetup"},
                     A::AfterSetup,
                     "UserDefault.xml",
                     false,
                     {},
                     1},
        LauncherCase{"Screenshots",
                     {"tarnhold", "-screenshots"},
                     A::OpenScreenshots,
                     "UserDefault.xml",
                     true,
                     {"/pictures/Tarnhold/"}},
        LauncherCase{"Uninstall", {"tarnhold", "-uninstall"}, A::Uninstall, "UserDefault.xml", true, {}, 0, "first"},
        LauncherCase{"RemoveBinBeforeUninstall",
                     {"tarnhold", "-uninstall", "-removeBin"},
                     A::RemoveBin,
                     "UserDefault.xml",
                     true,
                     {},
                     0,
                     "second"},
        LauncherCase{
            "ResetDeclined", {"tarnhold", "-reset-setting", "-exit"}, A::ResetSettings, "UserDefault.xml", true, {}}),
    [](const ::testing::TestParamInfo<LauncherCase>& info) { return std::string(info.param.name); });

class ResetSettingsTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        SetLauncherPaths(temp.path());
        // Forgets the log state left by an earlier test, so that this test's log starts in its own
        // folder.
        SetupLog::ResetForNewProcess();
    }
    void TearDown() override { SetupLog::ResetForNewProcess(); }

    LauncherOutcome reset(Record& record, ConfirmAnswer answer = ConfirmAnswer::Yes) {
        LauncherOutcome outcome =
            RunLauncherSwitches({"tarnhold", "-reset-setting"}, recordingServices(record, answer), "UserDefault.xml");
        // Closed before returning, since log() reads the text back from the file on disk.
        SetupLog::Close();
        return outcome;
    }
    std::string log() const { return testing_support::TempDir::read(temp.file("setup-log.html")); }
};

TEST_F(ResetSettingsTest, ConfirmedResetRemovesTheFileAndStartsTheGame) {
    temp.write("UserDefault.xml", "<userDefaultRoot/>");
    Record record;
    LauncherOutcome outcome = reset(record);
    EXPECT_EQ(record.questions, 1);
    EXPECT_FALSE(outcome.endsProcess);
    EXPECT_FALSE(engine::FileUtils::getInstance()->fileExists(temp.file("UserDefault.xml")));
    EXPECT_NE(log().find("Запущен процесс сброса настроек игры"), std::string::npos);
    // The path followed directly by the green OK ties the success to this file and not to some
    // other log entry.
    EXPECT_NE(log().find(temp.file("UserDefault.xml") + "</span>] - <span style='color:#006400'>OK"),
              std::string::npos);
}

// A settings file that is already gone counts as a finished reset: the log says OK and the game
// starts.
TEST_F(ResetSettingsTest, MissingFileIsLoggedAndTheGameStarts) {
    Record record;
    EXPECT_FALSE(reset(record).endsProcess);
    EXPECT_NE(log().find("Файл настроек уже был удален - <span style='color:#006400'>OK"), std::string::npos);
}

// Declining is a choice and exits with 0, while being unable to ask or having no folder exits with
// 1 and a message on stderr. The missing folder is noticed before the question, hence 0 questions
// there.
TEST_F(ResetSettingsTest, AResetNotDoneEndsTheProcessAndOnlyFailuresEndItWithAnError) {
    struct Case {
        const char* label;
        ConfirmAnswer answer;
        bool noFolder;
        int questions;
        int exitCode;
        bool logged;
    } cases[] = {
        {"declined", ConfirmAnswer::No, false, 1, 0, false},
        {"no question box", ConfirmAnswer::CannotAsk, false, 1, 1, true},
        {"no writable folder", ConfirmAnswer::Yes, true, 0, 1, true},
    };
    for (const Case& c : cases) {
        temp.write("UserDefault.xml", "<userDefaultRoot/>");
        // An empty path stands for having no writable folder. The settings file itself still lies
        // in the temporary folder, where the last check looks for it.
        SetLauncherPaths(c.noFolder ? "" : temp.path());
        Record record;
        // Capturing has to begin before the reset and be collected in the same round, because only
        // one capture of stderr can be active at a time.
        testing::internal::CaptureStderr();
        LauncherOutcome outcome = reset(record, c.answer);
        std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(record.questions, c.questions) << c.label;
        EXPECT_TRUE(outcome.endsProcess) << c.label;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.label;
        // Compared as a yes or no, so the declined case also asserts that no failure was reported.
        EXPECT_EQ(logged.find("-reset-setting failed") != std::string::npos, c.logged) << c.label << ": " << logged;
        EXPECT_TRUE(engine::FileUtils::getInstance()->fileExists(temp.file("UserDefault.xml"))) << c.label;
    }
}

TEST(UninstallSwitchTest, AnUninstallThatCouldNotAskEndsWithAnError) {
    for (bool asked : {true, false}) {
        Record record;
        LauncherServices services = recordingServices(record, ConfirmAnswer::Yes);
        // Replaces only the first stage. Its return value decides the exit code: true gives 0 and
        // false gives 1.
        services.uninstallFirstStage = [asked] { return asked; };
        LauncherOutcome outcome = RunLauncherSwitches({"tarnhold", "-uninstall"}, services, "UserDefault.xml");
        EXPECT_TRUE(outcome.endsProcess);
        EXPECT_EQ(outcome.exitCode, asked ? 0 : 1);
    }
}

// An empty result marks a name that must not become a file name. A slash or two dots could lead
// out of the settings folder.
TEST(ConfigSettingsFileNameTest, OnlyLoginNamesBecomeFileNames) {
    EXPECT_EQ(ConfigSettingsFileName("Bob_2"), "User-Bob_2.xml");
    EXPECT_EQ(ConfigSettingsFileName(""), "");
    EXPECT_EQ(ConfigSettingsFileName("a/b"), "");
    EXPECT_EQ(ConfigSettingsFileName(".."), "");
}

} // namespace
