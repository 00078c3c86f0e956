/*
 * Drives the update scene through its version check and through the download, check and start of a
 * new installer. Version tests let a local server answer and pump frames until a menu or the data
 * check appears, or hand results straight to the scene's callbacks. Installer tests build on that
 * fixture and add signing keys, a starter that records its calls, a recorded process end and a
 * clock set by hand. An installer that passes its signature check is started twice, with a wait
 * between, and the program ends after the second start.
 */
#include "classes/update/update_screen_version.h"

#include "classes/common/launcher_state.h"
#include "classes/common/setup_texts.h"
#include "classes/update/update_screen.h"
#include "classes/update/update_state.h"
#include "engine/core/scheduler.h"
#include "engine/network/host_pinning.h"
#include "engine/text/label.h"
#include "os/process.h"
#include "os/shell.h"
#include "tests/classes/update/update_scene_gl_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_settings.h"
#include "tests/support/signing_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// No text table is installed in this program: every text is its key, so the
// lines and entries name the keys the scene chose.

namespace {

// The menus come in pairs: with game data present, a launch entry is added. It stands first after
// a failure, but third in an offer, behind the two ways to update.
const Entries kVersionFailureMenu{"menu_version_recheck", "menu_network", "menu_version_close"};
const Entries kVersionFailureMenuWithData{"menu_version_launch", "menu_version_recheck", "menu_network",
                                          "menu_version_close"};
const Entries kOfferMenu{"menu_version_update", "menu_update_from_site", "menu_network", "menu_version_close"};
const Entries kOfferMenuWithData{"menu_version_update", "menu_update_from_site", "menu_version_launch", "menu_network",
                                 "menu_version_close"};
// The same entries as the version failure with data. The launch entry is expected here even though
// the installer tests write no ClientConfig.xml.
const Entries kInstallerFailureMenu{"menu_version_launch", "menu_version_recheck", "menu_network",
                                    "menu_version_close"};

// Takes the parts as text so that bad ones can be written too: ("5", "zero", "0") gives v2="zero",
// which a number parameter couldn't express.
std::string versionFile(const std::string& v1, const std::string& v2, const std::string& v3) {
    return "<Version><Win32 v1=\"" + v1 + "\" v2=\"" + v2 + "\" v3=\"" + v3 + "\"/></Version>";
}

// The scene against nginx serving the asset server's documents. Downloads
// arrive through the scheduler, which the test pumps in frames of 0.1 s.
class UpdateVersionTest : public UpdateSceneGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // Without this the code below would go on after a skipped or failed base set-up and use a
        // file helper that may not exist.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        savedWritable = files->getWritablePath();
        files->setWritablePath(temp.path() + "/writable/");
        SetProgramArguments({"tarnhold"});
        SetPendingDownloadInfo("");
        // The server has to run before its address is asked for further down. A failure ends the
        // set-up here and with it the test.
        ASSERT_TRUE(server.start());
        settings.emplace();
        settings->setString("Network:AssetsIP", "127.0.0.1");
        engine::network::setTrustedCaFileForTesting(server.caFile());
        SetUpdateAssetServerBaseUrl(server.url(""));
    }

    void TearDown() override {
        // The scene is released while the settings, the server address and the replaced functions
        // are still those it ran with.
        releaseScene();
        SetUpdateAssetServerBaseUrl("");
        SetUpdatePublisherKeyForTesting("");
        // The starter and the end function set by the installer tests capture the fixture, so they
        // must be gone before it is destroyed.
        SetInstallerStarterForTesting(nullptr);
        SetUpdateEndProcessForTesting(nullptr);
        engine::network::setTrustedCaFileForTesting("");
        if (files != nullptr) {
            files->setWritablePath(savedWritable);
        }
        SetProgramArguments({});
        // The director's end deletes the current settings store: ours goes first.
        settings.reset();
        UpdateSceneGlTest::TearDown();
    }

    // A fresh scene whose start asks for the version file.
    UpdateScreen* start() { return startScene(kWindowWidth, kWindowHeight); }

    // The scene's record of steps answers this, not its status line, because the line changes
    // again once the data check shows a menu of its own.
    bool reachedDataCheck() const {
        const std::vector<std::string>& steps = scene->GetRecordedSteps();
        return std::find(steps.begin(), steps.end(), "StartDataCheck") != steps.end();
    }

    // Pumps until the version check has an outcome: a menu or the data check.
    bool waitForOutcome() {
        // A menu alone doesn't tell which of the two was reached, since the data check can show
        // one as well. Tests therefore ask reachedDataCheck() afterwards.
        return pumpUntil([this] { return scene->GetMenu() != nullptr || reachedDataCheck(); });
    }

    std::string note() const { return scene->GetNoteLabel()->getString(); }
    std::string status() const { return scene->GetStatusLabel()->getString(); }
    std::string progress() const { return scene->GetProgressLabel()->getString(); }
    std::vector<std::string> noticeTexts() const {
        std::vector<std::string> texts;
        for (engine::Label* label : scene->GetNotices()) {
            texts.push_back(label->getString());
        }
        return texts;
    }

    // Optional so that TearDown can destroy the store before the director's end and not with the
    // fixture.
    std::optional<testing_support::MemorySettings> settings;
    testing_support::HttpTestServer server;
    std::string savedWritable;
};

// --- version check ----------------------------------------------------------

TEST_F(UpdateVersionTest, SameOrOlderVersionsGoOnToTheDataAndNewerOnesAreOffered) {
    struct Case {
        const char* v1;
        const char* v2;
        const char* v3;
        bool newer;
    };
    // The program's own version is 4.0.10 and the first differing part decides. 3.9.99 is older
    // although 9 and 99 are the greater numbers, and 4.1.0 is newer although its last part is less
    // than 10.
    const Case cases[] = {
        {"4", "0", "10", false}, {"4", "0", "9", false}, {"3", "9", "99", false},
        {"4", "0", "11", true},  {"4", "1", "0", true},  {"5", "0", "0", true},
    };
    for (const Case& c : cases) {
        const std::string version = std::string(c.v1) + "." + c.v2 + "." + c.v3;
        SCOPED_TRACE(version);
        server.writeFile("version.xml", versionFile(c.v1, c.v2, c.v3));
        start();
        ASSERT_TRUE(waitForOutcome());
        if (!c.newer) {
            EXPECT_TRUE(reachedDataCheck());
            // Without local data the data check offers the asset packs, not
            // a menu of the version check.
            EXPECT_EQ(status(), "status_option_select_assets");
            // The server's version is kept for an offer alone; after an equal or older one it
            // still reads 0.0.0.
            EXPECT_EQ(scene->GetServerVersion(), (std::array<std::int32_t, 3>{0, 0, 0}));
            continue;
        }
        EXPECT_FALSE(reachedDataCheck());
        EXPECT_EQ(scene->GetMenuEntryTexts(), kOfferMenu);
        EXPECT_EQ(scene->GetServerVersion(),
                  (std::array<std::int32_t, 3>{std::stoi(c.v1), std::stoi(c.v2), std::stoi(c.v3)}));
        EXPECT_EQ(note(), "version_error_different_version " + version);
        EXPECT_EQ(status(), "status_version_different");
        // The line on the note label is also shown as the one and only notice.
        EXPECT_EQ(noticeTexts(), std::vector<std::string>{note()});
    }
}

TEST_F(UpdateVersionTest, ABadVersionFileEndsInTheFailureMenu) {
    // An information item ahead of a version whose v2 is no number: the item can be used although
    // the version can't.
    const std::string infoWithBadVersion = "<Item Name=\"news\"><Text>hello</Text></Item>" + versionFile("4", "x", "1");
    struct Case {
        const char* what;
        std::string file;
        const char* noteText;
        std::string pendingInfo;
    };
    // Text that can't be parsed, a missing part and a part that is no number share one error. The
    // information panel case ends in that error too, but leaves its whole document behind as
    // pending information.
    const Case cases[] = {
        {"malformed XML", "<Version><Win32 v1=\"5\"", "version_error_xml_parse", ""},
        {"v3 missing", "<Version><Win32 v1=\"5\" v2=\"0\"/></Version>", "version_error_xml_parse", ""},
        {"v2 not a number", versionFile("5", "zero", "0"), "version_error_xml_parse", ""},
        {"info panel with a bad version", infoWithBadVersion, "version_error_xml_parse", infoWithBadVersion},
        {"empty answer", "", "version_error_bad_answer", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pending information outlives the scene, so a case would otherwise see what the one
        // before it left.
        SetPendingDownloadInfo("");
        server.writeFile("version.xml", c.file);
        start();
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(scene->GetMenuEntryTexts(), kVersionFailureMenu);
        EXPECT_EQ(note(), c.noteText);
        EXPECT_EQ(status(), "status_version_fail");
        EXPECT_EQ(noticeTexts(), std::vector<std::string>{c.noteText});
        EXPECT_EQ(PendingDownloadInfo(), c.pendingInfo);
    }
}

TEST_F(UpdateVersionTest, TheLaunchEntryNeedsTheGameData) {
    // The file lies in the temporary folder itself and not in the writable folder below it. Its
    // presence is what adds the launch entry to both menus.
    temp.write("ClientConfig.xml", "<ClientConfig/>");
    struct Case {
        const char* what;
        std::string file;
        // A reference is enough, since the menus are constants that outlive the test.
        const Entries& entries;
    };
    const Case cases[] = {
        {"newer version", versionFile("4", "0", "11"), kOfferMenuWithData},
        {"bad file", "not xml", kVersionFailureMenuWithData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.writeFile("version.xml", c.file);
        start();
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(scene->GetMenuEntryTexts(), c.entries);
    }
}

TEST_F(UpdateVersionTest, AClosedPortShowsTheTransferErrorAndTheRecheckAsksAgain) {
    server.stop();
    start();
    ASSERT_TRUE(waitForOutcome());
    // The first number is the download's code and the one in brackets its internal code, the same
    // form the table of the next test goes through.
    EXPECT_EQ(note(), "version_error_bad_response: -3(7)");
    EXPECT_EQ(status(), "status_version_fail");
    // Two notices: the general text first, then the message of the transfer itself. The latter is
    // not compared here, because its wording is not the scene's.
    ASSERT_EQ(scene->GetNotices().size(), 2u);
    EXPECT_EQ(noticeTexts().front(), "version_error_bad_response");
    EXPECT_EQ(scene->GetMenuEntryTexts(), kVersionFailureMenu);

    // The base address isn't set a second time, so the recheck relies on the server coming back
    // under the one it had before.
    ASSERT_TRUE(server.start());
    server.writeFile("version.xml", versionFile("4", "0", "10"));
    ASSERT_TRUE(scene->ActivateMenuEntry("menu_version_recheck"));
    // The recheck clears the menu and the note at once, before any answer has come, so no old
    // failure is on show while the new request runs.
    EXPECT_EQ(scene->GetMenu(), nullptr);
    EXPECT_EQ(note(), "");
    EXPECT_EQ(status(), "status_unchecked");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(reachedDataCheck());
}

TEST_F(UpdateVersionTest, FailureLinesCarryTheCodesAndProgressShowsAShareOfAKnownTotal) {
    // No frames are pumped in this test, so the answer to the start's own request doesn't mix with
    // the results handed in below.
    start();
    struct FailureCase {
        std::int32_t code;
        std::int32_t internal;
        const char* noteText;
    };
    const FailureCase failures[] = {
        {-3, 28, "version_error_bad_response: -3(28)"},
        {-3, 7, "version_error_bad_response: -3(7)"},
        {-2, 0, "version_error_bad_response: -2(0)"},
        {-3, 404, "version_error_bad_response: -3(404)"},
    };
    for (const FailureCase& c : failures) {
        SCOPED_TRACE(c.noteText);
        // Calls the download's callback directly, which lets codes be tried that a local server
        // can't easily bring about. A failed transfer has no data, hence the null pointer.
        scene->OnCheckVersionApp(UpdateScreen::kStatusDownloadFailed, c.code, c.internal, "transfer message", nullptr);
        EXPECT_EQ(note(), c.noteText);
        EXPECT_EQ(noticeTexts().back(), "transfer message");
    }

    struct ProgressCase {
        std::int64_t expected;
        std::int64_t received;
        const char* identifier;
        const char* line;
    };
    // The share is received over expected with two decimals: 1 of 3 gives 33.33%. A total of 0 or
    // -1 is not known, so no share is shown and nothing is divided by it. The identifier counts
    // too: 1024 of 2048 would be 50.00%, but neither the version file nor an unknown download
    // shows it.
    const ProgressCase progressCases[] = {
        {2048, 512, "@app-win32", "progress_update_win32_download 25.00%"},
        {3, 1, "@app-win32", "progress_update_win32_download 33.33%"},
        {2048, 2048, "@app-android", "progress_update_android_download 100.00%"},
        {0, 512, "@app-win32", "progress_update_win32_download"},
        {-1, 512, "@app-win32", "progress_update_win32_download"},
        {2048, 1024, "@version", "progress_update_win32_download"}, // the version file shows none
        {2048, 1024, "other", "progress_update_win32_download"},
    };
    for (const ProgressCase& c : progressCases) {
        SCOPED_TRACE(c.line);
        scene->OnTaskProgress(c.expected, c.received, c.identifier);
        EXPECT_EQ(progress(), c.line);
    }
}

TEST_F(UpdateVersionTest, TheWebSiteEntryOpensTheDownloadPage) {
    std::vector<std::string> opened;
    // Takes the place of the system's shell, so no browser opens. Returning true reports the page
    // as opened.
    os::setShellOpenHandler([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    server.writeFile("version.xml", versionFile("4", "0", "11"));
    start();
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(scene->ActivateMenuEntry("menu_update_from_site"));
    // The handler refers to the local list, so it is taken out before the test ends.
    os::setShellOpenHandler(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{GetSetupText(kWebPageAppUpdateHelp)});
}

// --- application update -----------------------------------------------------

// A helper program that appends its arguments to a record file, signed by a
// key made for the test; its starts run to their end before the scene goes on.
class AppUpdateTest : public UpdateVersionTest {
protected:
    void SetUp() override {
        UpdateVersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The keys are made by a program outside the test. Without them later failures would look
        // like faults of the signature check, so the set-up stops here and says why.
        ASSERT_TRUE(publisher.valid() && stranger.valid()) << "openssl could not make keys";
        SetUpdatePublisherKeyForTesting(publisher.publicKeyHex());
        // Starts the program for real and waits for its end, so the record file is complete when
        // the scene goes on and the test reads it.
        SetInstallerStarterForTesting([this](const std::string& program, const std::vector<std::string>& arguments) {
            const int processId = os::startProcess(program, arguments);
            // Noted before the result is looked at, so starts counts attempts: a start that fails
            // is in the list as well.
            starts.push_back(arguments);
            // A failed start gives no process, so there is nothing to wait for.
            if (processId > 0) {
                os::waitForProcess(processId);
            }
            return processId;
        });
        // A real end would take the test program with it. The code is noted instead and the test
        // goes on to check it.
        SetUpdateEndProcessForTesting([this](int exitCode) { endCodes.push_back(exitCode); });
    }

    // "$*" joins the arguments after the program's own path, so a start with {path, "-exit"}
    // appends the line "-exit". Appending, not overwriting, keeps the order of both starts
    // readable.
    std::string helperProgram() const { return "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + recordPath() + "'\nexit 0\n"; }
    std::string recordPath() const { return temp.path() + "/starts.txt"; }
    std::string installerFolder() const { return temp.path() + "/writable/bin/tmp"; }
    std::size_t filesInInstallerFolder() const {
        // With an error code the iterator doesn't throw: a folder that can't be opened gives the
        // end iterator at once and counts as 0 files.
        std::error_code error;
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(installerFolder(), error), {}));
    }

    // Hands bytes to the scene as the installer download's result.
    void deliver(const std::string& bytes) {
        // The buffer lives for the length of this call. Tests look at files and starts right
        // afterwards, without pumping frames.
        std::vector<unsigned char> data(bytes.begin(), bytes.end());
        scene->OnAppUpdateWin32(UpdateScreen::kStatusReceived, 0, 0, "", &data);
    }

    // The step passed is 0, so the scene's wait can move on by the clock alone and tests can hit a
    // limit to the millisecond.
    void runFrameAt(std::uint32_t nowMs) {
        clockMs = nowMs;
        scene->update(0.0f);
    }

    // Serves the program's own version, which brings no offer. Nothing is pumped here, so the
    // scene stands at its start, without a menu or note, when tests hand it results.
    UpdateScreen* startWithClock() {
        server.writeFile("version.xml", versionFile("4", "0", "10"));
        start();
        scene->SetMillisecondClock([this] { return clockMs; });
        return scene;
    }

    // Built from the temporary folder's path. That works in a member initializer because the base
    // classes, which hold the folder, are constructed first.
    testing_support::TestSigningKey publisher{temp.path(), "publisher"};
    // A valid key that the scene is never told about, for an installer that is properly signed but
    // by someone else.
    testing_support::TestSigningKey stranger{temp.path(), "stranger"};
    std::vector<std::vector<std::string>> starts;
    std::vector<int> endCodes;
    // Unsigned and 32 bits wide, so it wraps to 0 after 0xFFFFFFFF as the scene's own time does.
    std::uint32_t clockMs = 0;
};

TEST_F(AppUpdateTest, DownloadsChecksAndStartsTheInstallerTwiceThenEnds) {
    server.writeFile("version.xml", versionFile("4", "0", "11"));
    server.writeFile("TarnholdWebSetupData.exe", publisher.sign(helperProgram()));
    start();
    // Near the counter's wrap: the wait must be measured across it.
    clockMs = 0xFFFFFF00u;
    scene->SetMillisecondClock([this] { return clockMs; });
    ASSERT_TRUE(waitForOutcome());
    ASSERT_TRUE(scene->ActivateMenuEntry("menu_version_update"));
    EXPECT_EQ(scene->GetMenu(), nullptr);
    EXPECT_EQ(status(), "status_update_win32_download");
    // A menu would mean that the update failed. Waiting for either ends the pumping early in that
    // case, and the checks below report it.
    ASSERT_TRUE(pumpUntil([this] { return scene->GetInstallerSavedTime() != 0 || scene->GetMenu() != nullptr; }));

    const std::vector<testing_support::AccessEntry> log = server.accessLog();
    ASSERT_FALSE(log.empty());
    // The installer's request comes after the one for the version file, hence the last entry of
    // the log. It carries the offered version in its query.
    EXPECT_EQ(log.back().uri, "/TarnholdWebSetupData.exe?update=1&v1=4&v2=0&v3=11");
    EXPECT_EQ(scene->GetMenu(), nullptr);
    EXPECT_EQ(status(), "status_update_win32_complete");
    EXPECT_EQ(progress(), "progress_update_win32_start_app");
    EXPECT_EQ(scene->GetInstallerSavedTime(), 0xFFFFFF00u);
    const std::string path = scene->GetInstallerPath();
    // Just the start of the name is compared, since what follows the version is not fixed.
    EXPECT_EQ(path.rfind(installerFolder() + "/TarnholdUpdate-4-0-11-", 0), 0u) << path;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the bits for the file type. What remains is read, write and execute for the
    // owner and nothing for others: the file has to be executable to be started.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], (std::vector<std::string>{path, "-exit"}));
    EXPECT_EQ(testing_support::TempDir::read(recordPath()), "-exit\n");

    // 0xFFFFFF00 is 256 short of the wrap, so these times are really 1744 and 1745. The unsigned
    // difference to the saved time is still 2000 and 2001, and the second start comes only when
    // more than 2000 ms have passed.
    runFrameAt(0xFFFFFF00u + 2000u);
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_TRUE(endCodes.empty());
    runFrameAt(0xFFFFFF00u + 2001u);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1], (std::vector<std::string>{path, "-updateApp"}));
    EXPECT_EQ(testing_support::TempDir::read(recordPath()), "-exit\n-updateApp\n");
    EXPECT_EQ(endCodes, std::vector<int>{0});
    // 0 stands for no start outstanding, so later frames don't start the installer again.
    EXPECT_EQ(scene->GetInstallerSavedTime(), 0u);
}

TEST_F(AppUpdateTest, AnInstallerThatFailsItsCheckIsDeletedAndNeverStarted) {
    const std::string signedHelper = publisher.sign(helperProgram());
    std::string tampered = signedHelper;
    // Flips a single bit, so the length and the other bytes are still those of the signed helper
    // and the signature check alone can tell the two apart.
    tampered[10] = static_cast<char>(tampered[10] ^ 0x20);
    struct Case {
        const char* what;
        std::string bytes;
        std::string key;
    };
    // Each case breaks one thing: no signature, changed bytes, a foreign key, and last the well
    // signed bytes with a different setting for the publisher's key.
    const Case cases[] = {
        {"unsigned", helperProgram(), publisher.publicKeyHex()},
        {"tampered", tampered, publisher.publicKeyHex()},
        {"signed by another key", stranger.sign(helperProgram()), publisher.publicKeyHex()},
        {"no publisher key built in", signedHelper, ""},
    };
    startWithClock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpdatePublisherKeyForTesting(c.key);
        deliver(c.bytes);
        // The download is saved to a file before it is judged, so a refused one has to be deleted
        // and not just left unstarted.
        EXPECT_EQ(filesInInstallerFolder(), 0u);
        EXPECT_EQ(note(), "update_win32_error_launch");
        EXPECT_EQ(status(), "status_update_win32_fail");
        EXPECT_EQ(progress(), "");
        EXPECT_EQ(scene->GetMenuEntryTexts(), kInstallerFailureMenu);
        EXPECT_EQ(scene->GetInstallerSavedTime(), 0u);
    }
    // Far beyond the 2000 ms between the two starts, so a second start left pending by one of the
    // cases would show here.
    runFrameAt(10'000);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(endCodes.empty());
}

TEST_F(AppUpdateTest, AFailedSecondStartShowsTheInstallerFailureOnce) {
    startWithClock();
    // Not 0, because a saved time of 0 means that no second start is due.
    clockMs = 500;
    deliver(publisher.sign(helperProgram()));
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(scene->GetInstallerSavedTime(), 500u);
    // The installer is gone by the time of its second start.
    ASSERT_EQ(std::remove(scene->GetInstallerPath().c_str()), 0);

    // 2501 less the saved 500 is 2001, the first millisecond at which the second start is due.
    runFrameAt(2501);
    // The failed attempt is counted too, because the starter notes it before it knows the result.
    // The program must not end on it, so endCodes stays empty.
    EXPECT_EQ(starts.size(), 2u);
    EXPECT_TRUE(endCodes.empty());
    EXPECT_EQ(note(), "update_win32_error_launch");
    EXPECT_EQ(status(), "status_update_win32_fail");
    EXPECT_EQ(scene->GetMenuEntryTexts(), kInstallerFailureMenu);
    EXPECT_EQ(scene->GetInstallerSavedTime(), 0u);
    // The saved time went back to 0 with the failure, so even a much later frame makes no third
    // attempt and the failure is shown once.
    runFrameAt(9000);
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(AppUpdateTest, TheInstallerStartedToEndAtOnceLeavesNoZombie) {
    // Started as the program starts it: nobody here waits for its end.
    std::vector<int> started;
    // Replaces the fixture's starter, which waits for the process and would itself clear away the
    // ended child that this test looks for.
    SetInstallerStarterForTesting([&started](const std::string& program, const std::vector<std::string>& arguments) {
        started.push_back(os::startProcess(program, arguments));
        return started.back();
    });
    startWithClock();
    deliver(publisher.sign(helperProgram()));
    ASSERT_EQ(started.size(), 1u);
    // Also guards the path built next: with 0 or a negative number it would name no process and
    // the test would pass without having seen one.
    ASSERT_GT(started[0], 0);
    // A child that has ended but was never waited for keeps its /proc entry.
    const std::string entry = "/proc/" + std::to_string(started[0]);
    // The child ends at a moment the test can't know, so it is polled for: a short pause keeps a
    // good run quick, and the limit keeps a bad one from hanging.
    constexpr auto kReapWaitLimit = std::chrono::seconds(10);
    constexpr auto kReapPollPause = std::chrono::milliseconds(5);
    // The steady clock isn't moved by changes to the system's time, so the limit holds whatever
    // happens to the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + kReapWaitLimit;
    while (std::filesystem::exists(entry) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kReapPollPause);
    }
    EXPECT_FALSE(std::filesystem::exists(entry)) << "the installer was left a zombie";
}

TEST_F(AppUpdateTest, DownloadFailuresReportWithTheInstallerTexts) {
    startWithClock();
    struct Case {
        const char* what;
        std::int32_t status;
        const std::vector<unsigned char>* data;
        const char* noteText;
    };
    // Named and not a temporary, because the table holds a pointer to it that is used in the loop.
    const std::vector<unsigned char> empty;
    // Every case is handed the codes -3 and 28, but the note shows them for a failed transfer
    // alone. An empty answer and a failed start have texts without codes.
    const Case cases[] = {
        {"transfer failed", UpdateScreen::kStatusDownloadFailed, nullptr, "update_win32_error_bad_response: -3(28)"},
        {"empty answer", UpdateScreen::kStatusReceived, &empty, "update_win32_error_bad_answer"},
        {"start failed", UpdateScreen::kStatusStartFailed, nullptr, "update_win32_error_launch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->OnAppUpdateWin32(c.status, -3, 28, "message", c.data);
        EXPECT_EQ(note(), c.noteText);
        EXPECT_EQ(status(), "status_update_win32_fail");
        EXPECT_EQ(scene->GetMenuEntryTexts(), kInstallerFailureMenu);
    }
    // The saved file cannot be written where a folder stands in its way.
    std::filesystem::create_directories(temp.path() + "/writable/bin");
    // With a plain file at bin/tmp the folder for installers can't be made there, so saving fails.
    // This works because none of the cases above saved a file, which would have created the folder
    // already.
    temp.write("writable/bin/tmp", "a file, not a folder");
    deliver(publisher.sign(helperProgram()));
    EXPECT_EQ(note(), "update_win32_error_copy");
    // The helper is properly signed, so it is the failed save and not the signature check that
    // keeps it from being started.
    EXPECT_TRUE(starts.empty());
}

TEST_F(AppUpdateTest, NothingIsHandledOnceTheSceneHasHandedOver) {
    startWithClock();
    // From here on the scene counts as gone, although the object still exists. Results that arrive
    // late have to be dropped by the callbacks themselves.
    SetUpdateScreenAlive(false);
    // A well signed installer, which would be saved and started if the scene were still alive.
    deliver(publisher.sign(helperProgram()));
    // A short document without a version, so handling it would leave a failure menu and a note for
    // the checks below to find.
    const std::vector<unsigned char> bytes{'<', 'x', '/', '>'};
    scene->OnCheckVersionApp(UpdateScreen::kStatusReceived, 0, 0, "", &bytes);
    EXPECT_EQ(scene->GetMenu(), nullptr);
    EXPECT_EQ(note(), "");
    EXPECT_TRUE(starts.empty());
    // Stronger than the empty list of starts: the installer wasn't even written to disk.
    EXPECT_EQ(filesInInstallerFolder(), 0u);
}

} // namespace
