/*
 * Runs the self installer, the shortcut code and the uninstaller on a throwaway user tree and
 * checks the files, desktop entries, log and opened pages they leave. The fixture points the
 * environment and launcher paths into the tree and replaces the program path, the sleep and the
 * shell opener with its own, so a test sets up files, calls InstallSelf and reads the results from
 * disk. Opening the page is a separate pending task that a test either runs or drops. When a
 * client program is built, two more tests start the installed copy as a real process with fake
 * desktop helpers on its path. The launcher paths, log, seams and pending task are shared by the
 * process and are put back after each test.
 */
#include "classes/self_installer.h"

#include "classes/common/client_services.h"
#include "classes/common/launcher_state.h"
#include "classes/common/setup_log.h"
#include "classes/common/setup_texts.h"
#include "classes/common/update_services.h"
#include "classes/launcher.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/shell_shortcuts.h"
#include "classes/uninstaller.h"
#include "classes/update/ui_texts.h"
#include "os/desktop_entry.h"
#include "os/folders.h"
#include "os/installer_tag.h"
#include "os/process.h"
#include "os/process_output.h"
#include "os/shell.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tools/asset_fixtures/asset_fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The literal is split because a hex escape takes in every hex digit that follows: "\x7fELF" in
// one piece would read the E as part of the number. The result is 4 + 5000 = 5004 bytes.
const std::string kProgramBytes = std::string("\x7f"
                                              "ELF",
                                              4) +
                                  std::string(5000, 'p');

// desktop-file-validate's verdict: true when it reports no error.
bool validates(const std::string& path) {
    // A missing validator fails the test instead of skipping it, so the entries never pass
    // unvalidated.
    const std::string validator = os::findExecutable("desktop-file-validate");
    if (validator.empty()) {
        ADD_FAILURE() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
        return false;
    }
    return os::spawnAndWait(validator, {"desktop-file-validate", path}, os::ChildOutput::Discard) == 0;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    // With the error code a missing folder gives an empty set instead of an exception, so tests
    // can compare listings of folders that may not exist.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A whole user's tree in a temporary folder: home, the XDG data and config
// folders (with a user-dirs.dirs naming the desktop), the writable folder
// below the data folder, and a download folder holding a stand-in
// executable. The installer runs on it with the program's own archive; pages
// and waits are recorded.
class SelfInstallerTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        // The desktop folder has a name of its own with a space in it, so code that assumes
        // "Desktop" or forgets to quote a path fails here.
        temp.write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Work Desk\"\n");
        fs::create_directories(desktop());
        // The program's writable folder always exists; the log opens there.
        fs::create_directories(writable());
        InstallUiTexts();
        SetLauncherPaths(writable());
        SetupLog::ResetForNewProcess();
        // Taking the task and ignoring it drops one that an earlier test may have left pending.
        TakePendingInstallTask();
        os::setShellOpenHandler([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        SelfInstallerSeams seams;
        // The member is read at the time of the call, so a test may still assign another program
        // after SetUp.
        seams.programPath = [this] { return program; };
        seams.sleep = [this](int milliseconds) { waits.push_back(milliseconds); };
        SetSelfInstallerSeams(seams);
        program = temp.write("downloads/tarnhold", kProgramBytes);
    }

    // The seams and the open handler hold a pointer to this fixture, so they have to go before it
    // is destroyed.
    void TearDown() override {
        SetSelfInstallerSeams({});
        os::setShellOpenHandler(nullptr);
        TakePendingInstallTask();
        SetupLog::ResetForNewProcess();
        SetLauncherPaths(previousWritable);
    }

    // Ends in a slash, as bin() does, because callers append file names directly. desktop() has no
    // slash at its end.
    std::string writable() const { return temp.file("data/Tarnhold/"); }
    std::string bin() const { return writable() + "bin/"; }
    std::string desktop() const { return temp.file("home/Work Desk"); }
    std::string startMenu() const {
        return temp.file("data/applications/") + GetLauncherText("win32_programs_folder") + "/";
    }
    std::string log() const { return TempDir::read(writable() + SetupLog::kFileName); }

    // Whether the log holds a line of text `id` (its words before any value).
    bool logged(std::int32_t id) const {
        // The text is cut at its first "[", "%" or "<", where a value would be filled in. It needs
        // words before that point, since an empty search text is found in every log. A text
        // without these signs is searched for whole.
        std::string text = GetSetupText(id);
        return log().find(text.substr(0, text.find_first_of("[%<"))) != std::string::npos;
    }

    // The version folders of this version.
    std::vector<std::string> newVersionFolders() const {
        std::vector<std::string> folders;
        for (const std::string& name : namesIn(bin())) {
            // Only names that go on after the version count: "v4-0-10-7" does, "v4-0-9-3" does
            // not. The folder v4-0-10-55 is left out because tests plant it themselves, so what
            // remains was made by the installer.
            if (name.rfind(VersionFolderPrefix() + "-", 0) == 0 && name != "v4-0-10-55") {
                folders.push_back(bin() + name + "/");
            }
        }
        return folders;
    }

    // Runs the installer and then, as the update scene would, its page.
    void installAndRunAction() {
        InstallSelf();
        // An empty function means that the installer left no page to open, as when it decided not
        // to install.
        if (std::function<void()> action = TakePendingInstallTask()) {
            action();
        }
    }

    // Members are set up in this order, after the base class has made the temporary folder and
    // before SetUp runs. So the environment already points into the tree when SetUp calls the
    // first launcher function.
    ScopedEnv home{"HOME", temp.file("home")};
    ScopedEnv dataHome{"XDG_DATA_HOME", temp.file("data")};
    ScopedEnv configHome{"XDG_CONFIG_HOME", temp.file("config")};
    // The update mutex the installer holds is this tree's own, so that a
    // program another test starts meanwhile does not find it held.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", temp.path()};
    // Read before SetUp changes the paths, which is what lets TearDown restore them.
    std::string previousWritable = GetLauncherPaths().writableFolder;
    std::string program;
    std::vector<std::string> opened;
    std::vector<int> waits;
};

// One row of the install table: what is on disk beforehand, then what has to be there afterwards.
// The last two fields have defaults, so a row names them only when it expects a reinstall marker
// or recorded setup data.
struct InstallCase {
    const char* name;
    std::optional<std::string> versionFile; // none: no ".version"
    const char* programFolder;              // below the temporary folder
    std::optional<std::string> tag;         // appended to the program
    std::optional<std::string> setupData;   // an existing ".setup-data"
    bool installs;
    bool binFolderLeft;
    std::optional<std::string> page; // the page the action opens (none: no action)
    bool reinstallMarker = false;
    // "none" is also what an install without a tag writes into .setup-data.
    std::string setupDataAfter = "none";
};

// The fixture already is a test class, so only the parameter interface is added to it.
class InstallCaseTest : public SelfInstallerTest, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallCaseTest, InstallsOnlyANewerCopyAndLeavesTheRightFiles) {
    const InstallCase& c = GetParam();
    // Replaces the program that SetUp wrote. The tag block goes at the very end of the file, and
    // the folder can be a version folder, which makes the program look like an installed copy.
    program = temp.write(std::string(c.programFolder) + "/tarnhold",
                         kProgramBytes + (c.tag ? os::installerTagBlock(*c.tag) : ""));
    // Writing this file creates the bin folder as well, so a row without it and without setup data
    // starts with no bin folder at all.
    if (c.versionFile) {
        temp.write("data/Tarnhold/bin/.version", *c.versionFile);
    }
    if (c.setupData) {
        temp.write("data/Tarnhold/bin/.setup-data", *c.setupData);
    }

    installAndRunAction();

    EXPECT_EQ(fs::is_directory(bin()), c.binFolderLeft);
    std::vector<std::string> folders = newVersionFolders();
    ASSERT_EQ(folders.size(), c.installs ? 1u : 0u);
    if (c.installs) {
        EXPECT_EQ(TempDir::read(bin() + ".version"), "4.0.10");
        // The whole file is compared, so an appended tag has to travel into the installed copy.
        EXPECT_EQ(TempDir::read(folders[0] + "tarnhold"), TempDir::read(program));
        EXPECT_TRUE(fs::status(folders[0] + "tarnhold").permissions() == fs::status(program).permissions());
        EXPECT_EQ(TempDir::read(bin() + ".setup-data"), c.setupDataAfter);
        // The presence of the version file decides between update and first install, not its
        // content: the "garbage" row expects the update text.
        EXPECT_TRUE(logged(c.versionFile ? kSetupTextUpdateFinished : kSetupTextInstallFinished)) << log();
        EXPECT_FALSE(HasOwnUpdateMutex());
    } else {
        EXPECT_EQ(TempDir::read(bin() + ".version"), c.versionFile.value_or(""));
        // Deciding not to install writes nothing to the log.
        EXPECT_FALSE(fs::exists(writable() + SetupLog::kFileName));
    }
    // Comparing the whole list also catches a second page or one opened when none is due.
    EXPECT_EQ(opened, c.page ? std::vector<std::string>{*c.page} : std::vector<std::string>{});
    EXPECT_EQ(TempDir::read(writable() + ".app-data-reinstall"), c.reinstallMarker ? "Yes" : "");
}

// These are set up outside any fixture, so GetSetupText has to answer without the work SetUp does.
const std::string kSetupPage = GetSetupText(kWebPageSetupHelp);
const std::string kUpdatePage = GetSetupText(kWebPageUpdateHelp);

// The page's query carries the old version on an update, then the tag or "none". A tag's spaces
// are escaped there but not in .setup-data: "site=a b" gives "site=a%20b" on the page only. An
// existing .setup-data stays, so "site=old" survives a copy tagged "site=new". Data is reinstalled
// from 2.1.5 but not from 2.1.6, and an unreadable version counts as 0.0.0, below that border. The
// installed 4.0.10 equals this version and so is not replaced. The last row shows that a copy in a
// version folder does not install itself.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallCaseTest,
    ::testing::Values(
        InstallCase{"FirstInstall", std::nullopt, "downloads", std::nullopt, std::nullopt, true, true,
                    kSetupPage + "?none"},
        InstallCase{"FirstInstallTagged", std::nullopt, "downloads", "lang=en&site=a b", std::nullopt, true, true,
                    kSetupPage + "?lang=en&site=a%20b", false, "lang=en&site=a b"},
        InstallCase{"TaggedCopyKeepsTheFirstSetupData", std::nullopt, "downloads", "site=new", "site=old", true, true,
                    kSetupPage + "?site=new", false, "site=old"},
        InstallCase{"UpdateFrom409", "4.0.9", "downloads", std::nullopt, std::nullopt, true, true,
                    kUpdatePage + "?app-ver-old=4.0.9&none"},
        InstallCase{"UpdateFrom215ReinstallsTheData", "2.1.5", "downloads", std::nullopt, std::nullopt, true, true,
                    kUpdatePage + "?app-ver-old=2.1.5&none", true},
        InstallCase{"UpdateFrom216KeepsTheData", "2.1.6", "downloads", std::nullopt, std::nullopt, true, true,
                    kUpdatePage + "?app-ver-old=2.1.6&none"},
        InstallCase{"UnreadableVersionCountsAsNone", "garbage", "downloads", std::nullopt, std::nullopt, true, true,
                    kUpdatePage + "?app-ver-old=0.0.0&none", true},
        InstallCase{"NewerInstalled", "5.0.0", "downloads", std::nullopt, std::nullopt, false, true, std::nullopt},
        InstallCase{"SameInstalled", "4.0.10", "downloads", std::nullopt, std::nullopt, false, true, std::nullopt},
        InstallCase{"RunningTheInstalledCopy", "4.0.10", "data/Tarnhold/bin/v4-0-10-55", std::nullopt, std::nullopt,
                    false, true, std::nullopt},
        InstallCase{"InstalledCopyWithoutVersionFileMakesOnlyTheBinFolder", std::nullopt, "elsewhere/v4-0-10-3",
                    std::nullopt, std::nullopt, false, true, std::nullopt}),
    [](const ::testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

TEST_F(SelfInstallerTest, FirstInstallMakesValidEntriesAndIcons) {
    installAndRunAction();
    std::vector<std::string> folders = newVersionFolders();
    // An assertion that stops the test, because folders[0] is used right after it.
    ASSERT_EQ(folders.size(), 1u);
    const std::string installed = folders[0] + "tarnhold";

    const std::string desktopEntry = desktop() + "/" + GetLauncherText("app_name") + ".desktop";
    EXPECT_TRUE(validates(desktopEntry)) << TempDir::read(desktopEntry);
    // The entry has to start the installed copy; the download the installer ran from may be
    // deleted by the user.
    EXPECT_EQ(os::desktopEntryProgram(desktopEntry), installed);
    EXPECT_NE(TempDir::read(desktopEntry).find("Path=" + writable()), std::string::npos);

    const char* keys[] = {"win32_programs_uninstall", "win32_programs_reset_setting", "win32_programs_repair",
                          "win32_programs_buy_regls", "win32_programs_screenshots",   "win32_programs_website",
                          "win32_programs_wiki",      "win32_programs_launch"};
    std::set<std::string> expected;
    for (const char* key : keys) {
        expected.insert(GetLauncherText(key) + ".desktop");
    }
    // Comparing the sets finds surplus entries as well as missing ones. The file names are the
    // bare texts, while the Name line inside an entry also carries the game's name, as checked
    // below.
    ASSERT_EQ(namesIn(startMenu()), expected);
    for (const std::string& name : expected) {
        EXPECT_TRUE(validates(startMenu() + name)) << name << "\n" << TempDir::read(startMenu() + name);
        EXPECT_EQ(os::desktopEntryProgram(startMenu() + name), installed) << name;
    }
    // Desktops list the entries by category beside other programs, so each
    // is a game's and says which game.
    const std::string game = GetLauncherText("app_name");
    for (const std::string& path :
         {desktopEntry, startMenu() + GetLauncherText("win32_programs_uninstall") + ".desktop",
          startMenu() + GetLauncherText("win32_programs_launch") + ".desktop"}) {
        EXPECT_NE(TempDir::read(path).find("\nCategories=Game;\n"), std::string::npos) << TempDir::read(path);
    }
    EXPECT_NE(TempDir::read(startMenu() + GetLauncherText("win32_programs_uninstall") + ".desktop")
                  .find("\nName=" + game + " - " + GetLauncherText("win32_programs_uninstall") + "\n"),
              std::string::npos);
    EXPECT_NE(TempDir::read(desktopEntry).find("\nName=" + game + "\n"), std::string::npos);
    // The game's notices name the play entry as the program's desktop entry:
    // its desktop ID is its path below the applications folder, "/" as "-".
    std::string launchId = (startMenu() + GetLauncherText("win32_programs_launch") + ".desktop")
                               .substr(temp.file("data/applications/").size());
    std::replace(launchId.begin(), launchId.end(), '/', '-');
    // The notice code gives the ID without its suffix, so ".desktop" is added before the
    // comparison.
    EXPECT_EQ(NotifyUserDesktopEntry() + ".desktop", launchId);
    EXPECT_NE(TempDir::read(startMenu() + GetLauncherText("win32_programs_uninstall") + ".desktop")
                  .find("Exec=" + installed + " -uninstall\n"),
              std::string::npos);

    std::set<std::string> icons;
    for (const char* name : kLauncherIconNames) {
        icons.insert(std::string(name) + ".png");
    }
    EXPECT_EQ(namesIn(temp.file("data/icons/hicolor/64x64/apps")), icons);
    // The signature of a PNG file has the letters PNG from its second byte on, hence the start at
    // 1.
    EXPECT_EQ(TempDir::read(temp.file("data/icons/hicolor/64x64/apps/tarnhold.png")).substr(1, 3), "PNG");
    // The wait that lets other instances let go of their files.
    EXPECT_EQ(waits, std::vector<int>{200});
}

TEST_F(SelfInstallerTest, UpdateRepointsEntriesAndRemovesOnlyOtherVersions) {
    // From here to the plain file, the bin folder gets two older versions that have to go and
    // three things that have to stay: a waiting update in tmp, another copy of this same version,
    // and a file that is no version folder.
    temp.write("data/Tarnhold/bin/.version", "4.0.9");
    const std::string old = temp.write("data/Tarnhold/bin/v4-0-9-3/tarnhold", "old program");
    temp.write("data/Tarnhold/bin/v3-9-0-1/tarnhold", "older program");
    temp.write("data/Tarnhold/bin/tmp/TarnholdUpdate-4-0-11-1", "waiting update");
    temp.write("data/Tarnhold/bin/v4-0-10-55/tarnhold", "same version");
    temp.write("data/Tarnhold/bin/notes.txt", "a plain file");
    os::DesktopEntry entry{"Tarnhold", old, {}, writable(), "", "tarnhold", {}};
    ASSERT_TRUE(os::writeDesktopEntry(desktop() + "/My Tarnhold.desktop", entry));
    // A shortcut with an argument of its own, to show that repointing changes the program and
    // keeps the rest.
    os::DesktopEntry hero{"Bob", old, {"-hero:Bob"}, writable(), "", "tarnhold", {}};
    ASSERT_TRUE(os::writeDesktopEntry(desktop() + "/Bob - Tarnhold.desktop", hero));
    os::DesktopEntry other{"Editor", "/usr/bin/editor", {}, "", "", "", {}};
    ASSERT_TRUE(os::writeDesktopEntry(desktop() + "/Editor.desktop", other));
    // A program of its own that only carries the game's name in its path.
    os::DesktopEntry namesake{"Map tool", "/opt/tarnhold-tools/mapper", {}, "", "", "", {}};
    ASSERT_TRUE(os::writeDesktopEntry(desktop() + "/Map tool.desktop", namesake));

    installAndRunAction();

    std::vector<std::string> folders = newVersionFolders();
    // The planted v4-0-10-55 is not counted, so exactly one folder means that the installer made a
    // new one beside it instead of writing into it.
    ASSERT_EQ(folders.size(), 1u);
    const std::string installed = folders[0] + "tarnhold";
    EXPECT_EQ(os::desktopEntryProgram(desktop() + "/My Tarnhold.desktop"), installed);
    EXPECT_EQ(os::desktopEntryProgram(desktop() + "/Bob - Tarnhold.desktop"), installed);
    // The line break after the argument shows that it is still the last one and that nothing was
    // added behind it.
    EXPECT_NE(TempDir::read(desktop() + "/Bob - Tarnhold.desktop").find(" -hero:Bob\n"), std::string::npos);
    EXPECT_EQ(os::desktopEntryProgram(desktop() + "/Editor.desktop"), "/usr/bin/editor");
    EXPECT_EQ(os::desktopEntryProgram(desktop() + "/Map tool.desktop"), "/opt/tarnhold-tools/mapper");
    // No new shortcuts on an update.
    EXPECT_EQ(namesIn(desktop()), (std::set<std::string>{"My Tarnhold.desktop", "Bob - Tarnhold.desktop",
                                                         "Editor.desktop", "Map tool.desktop"}));
    EXPECT_FALSE(fs::exists(startMenu()));

    std::set<std::string> left = namesIn(bin());
    // The sum is zero only when both older folders are gone.
    EXPECT_EQ(left.count("v4-0-9-3") + left.count("v3-9-0-1"), 0u);
    EXPECT_EQ(TempDir::read(bin() + "tmp/TarnholdUpdate-4-0-11-1"), "waiting update");
    EXPECT_EQ(TempDir::read(bin() + "v4-0-10-55/tarnhold"), "same version");
    EXPECT_EQ(TempDir::read(bin() + "notes.txt"), "a plain file");
    EXPECT_NE(log().find("4-0-9"), std::string::npos) << log();
    EXPECT_TRUE(logged(kSetupTextPreviousVersion));
    // The bin folder was there before the update, so the log must not claim to have made it.
    EXPECT_FALSE(logged(kSetupTextBinFolderCreated));
}

TEST(GameProgramTest, OnlyTheGamesOwnExecutableCounts) {
    struct Case {
        const char* program;
        bool game;
    };
    // The last part of the path decides, with its exact case: ".../Tarnhold/tarnhold" counts,
    // "/opt/games/Tarnhold" does not. A bare name without a folder and a path ending in a slash do
    // not count either. The uninstaller's temporary copy counts too, since an uninstall can leave
    // shortcuts that start it.
    const Case cases[] = {
        {"/home/u/.local/share/Tarnhold/bin/v4-0-9-3/tarnhold", true},
        {"/games/Tarnhold/tarnhold", true},
        {"/tmp/tarnhold-uninstall-Ab12Cd/UninstallTarnhold", true},
        {"/usr/bin/tarnhold-editor", false},
        {"/home/u/tarnhold/notes", false},
        {"/opt/Tarnhold/Tarnhold.sh", false},
        {"/opt/games/Tarnhold", false},
        {"/opt/games/tarnhold/", false},
        {"tarnhold", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsGameProgram(c.program), c.game) << c.program;
    }
}

TEST_F(SelfInstallerTest, StartMenuNamesCarryTheGamesName) {
    const std::string game = GetLauncherText("app_name");
    // The game's name is put in front only when it is missing; "Play" with the game's name stays
    // as it is.
    EXPECT_EQ(StartMenuEntryName("Uninstall"), game + " - Uninstall");
    EXPECT_EQ(StartMenuEntryName("Play " + game), "Play " + game);
}

TEST_F(SelfInstallerTest, RetargetLooksOnlyAtDesktopFilesDirectlyInTheFolder) {
    const std::string old = "/games/Tarnhold/tarnhold";
    os::DesktopEntry entry{"Tarnhold", old, {}, "", "", "", {}};
    // Three things the search has to pass over: a suffix in capitals, an entry in a subfolder, and
    // a text file that merely contains a fitting Exec line.
    ASSERT_TRUE(os::writeDesktopEntry(desktop() + "/Upper.DESKTOP", entry));
    fs::create_directories(desktop() + "/sub");
    ASSERT_TRUE(os::writeDesktopEntry(desktop() + "/sub/Inner.desktop", entry));
    temp.write("home/Work Desk/notes.txt", "Exec=/games/Tarnhold/tarnhold\n");

    RetargetShortcuts("/new/tarnhold");
    SetupLog::Close();

    EXPECT_EQ(os::desktopEntryProgram(desktop() + "/Upper.DESKTOP"), old);
    EXPECT_EQ(os::desktopEntryProgram(desktop() + "/sub/Inner.desktop"), old);
    // The log shows that the desktop was searched and nothing fitted, so the unchanged files are
    // not just the result of a search that never ran.
    EXPECT_TRUE(logged(kSetupTextShortcutsSearchDesktop)) << log();
    EXPECT_TRUE(logged(kSetupTextShortcutsNotFound));
    EXPECT_FALSE(logged(kSetupTextShortcutRetargeted));
}

TEST_F(SelfInstallerTest, HeroShortcutStartsThisProgramWithTheHero) {
    // The second argument decides whether "-config:Bob" follows the hero switch; the shortcut
    // below is made without it.
    ASSERT_TRUE(CreateHeroShortcut("Bob", true));
    const std::string path = desktop() + "/Bob - " + ClientGetText("app_name") + ".desktop";
    EXPECT_TRUE(validates(path)) << TempDir::read(path);
    // With no installer involved, the program a shortcut starts is the running one, here the test
    // program itself.
    EXPECT_EQ(os::desktopEntryProgram(path), os::executableFile());
    EXPECT_NE(TempDir::read(path).find(" -hero:Bob -config:Bob\n"), std::string::npos) << TempDir::read(path);

    ASSERT_TRUE(CreateHeroShortcut("Анна Мария", false));
    const std::string spaced = desktop() + "/Анна Мария - " + ClientGetText("app_name") + ".desktop";
    EXPECT_TRUE(validates(spaced)) << TempDir::read(spaced);
    // The name has a space, so the whole switch stands in quotes; "-hero:Bob" above needs none.
    EXPECT_NE(TempDir::read(spaced).find(" \"-hero:Анна Мария\"\n"), std::string::npos) << TempDir::read(spaced);

    // A name that cannot be one file name on the desktop makes nothing.
    for (const char* name : {"", "..", "../escape", "a/b", "line\nbreak"}) {
        EXPECT_FALSE(CreateHeroShortcut(name, false)) << name;
    }
    EXPECT_EQ(namesIn(desktop()).size(), 2u);
    // "../escape" would land in the home folder, beside the desktop folder, so that listing is
    // checked too.
    EXPECT_EQ(namesIn(temp.file("home")), std::set<std::string>{"Work Desk"});

    fs::remove_all(desktop());
    // The shortcut code does not create a missing desktop folder but reports failure.
    EXPECT_FALSE(CreateHeroShortcut("Bob", false)) << "no desktop folder";
}

TEST_F(SelfInstallerTest, AnUnconfirmedUninstallChangesNothing) {
    InstallSelf();
    // Dropped without being run, so the install page does not get into the list that has to be
    // empty at the end.
    TakePendingInstallTask();
    SetupLog::ResetForNewProcess();
    // The install wrote this log. With it gone, a log found at the end could only come from the
    // unconfirmed uninstall.
    fs::remove(writable() + SetupLog::kFileName);
    const std::set<std::string> before = namesIn(bin());
    for (ConfirmAnswer answer : {ConfirmAnswer::No, ConfirmAnswer::CannotAsk}) {
        LauncherServices services;
        // Counts the questions, since asking twice or not at all would both be wrong whatever the
        // answer.
        int questions = 0;
        services.confirm = [&](const std::string& text, const std::string& caption) {
            ++questions;
            EXPECT_EQ(text, GetSetupText(kSetupTextUninstallQuestion));
            EXPECT_EQ(caption, GetSetupText(kSetupTextUninstallCaption));
            return answer;
        };
        services.openWithShell = [this](const std::string& target) {
            opened.push_back(target);
            return true;
        };
        testing::internal::CaptureStderr();
        const bool asked = UninstallFirstStage(services);
        const std::string complaint = testing::internal::GetCapturedStderr();
        SetupLog::Close();
        EXPECT_EQ(questions, 1);
        // Only a question nobody could see is a failure, and it says so.
        EXPECT_EQ(asked, answer == ConfirmAnswer::No);
        EXPECT_EQ(complaint.find("-uninstall failed") != std::string::npos, !asked) << complaint;
    }
    EXPECT_EQ(namesIn(bin()), before);
    EXPECT_TRUE(fs::exists(desktop() + "/" + GetLauncherText("app_name") + ".desktop"));
    EXPECT_TRUE(fs::exists(startMenu()));
    EXPECT_FALSE(fs::exists(writable() + SetupLog::kFileName));
    EXPECT_TRUE(opened.empty()) << "no page before a Yes";
}

#ifdef TARNHOLD_CLIENT
// Reads the lines a fake desktop opener writes into a pipe, waiting at most
// until the deadline for each.
class OpenerPipe {
public:
    explicit OpenerPipe(std::string path) : path_(std::move(path)) {
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
        // Opened for reading first and never blocking, so that the opener's
        // write finds a reader whenever it comes; a writer of our own keeps
        // the pipe from reporting its end between two openers.
        fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        // The order of the two opens is needed: opening a pipe for writing without blocking fails
        // while nobody has it open for reading.
        keepOpen_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    }
    ~OpenerPipe() {
        close(keepOpen_);
        close(fd_);
    }

    // The next line, or nothing when none came within the time.
    std::optional<std::string> nextLine(std::chrono::seconds timeout) {
        // One deadline for the whole line, so pieces that trickle in do not extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // One read can bring two lines. The second stays in the buffer, and the next call
            // returns it without waiting.
            std::size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                // A timeout or an interrupted wait goes round again, and the deadline check above
                // decides whether to give up.
                continue;
            }
            char bytes[512];
            ssize_t got = read(fd_, bytes, sizeof bytes);
            if (got > 0) {
                buffered_.append(bytes, static_cast<std::size_t>(got));
            }
        }
    }

private:
    std::string path_;
    int fd_ = -1;
    int keepOpen_ = -1;
    std::string buffered_;
};

TEST_F(SelfInstallerTest, TheRealProgramUninstallsItselfInTwoStages) {
    ScopedEnv tmp("TMPDIR", temp.file("tmp"));
    ScopedEnv display("DISPLAY", ":99");
    ScopedEnv boxes("TARNHOLD_MESSAGEBOX", std::nullopt);
    fs::create_directories(temp.file("tmp"));
    // The desktop's helpers: a question box that answers Yes and an opener
    // that tells the test what it was asked to open.
    const std::string pipe = temp.file("opened");
    temp.write("fakebin/zenity", "#!/bin/sh\nexit 0\n");
    temp.write("fakebin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + pipe + "'\n");
    fs::permissions(temp.file("fakebin/zenity"), fs::perms::owner_all);
    fs::permissions(temp.file("fakebin/xdg-open"), fs::perms::owner_all);
    // The fake helpers come first, so they win over installed ones, while the rest of the path
    // stays usable for the processes started below.
    ScopedEnv path("PATH", temp.file("fakebin") + ":" + std::getenv("PATH"));
    OpenerPipe opener(pipe);

    // The real client is installed this time, because the installed copy is run below.
    program = TARNHOLD_CLIENT;
    InstallSelf();
    TakePendingInstallTask();
    SetupLog::ResetForNewProcess();
    std::vector<std::string> folders = newVersionFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::string installed = folders[0] + "tarnhold";
    const std::string hero = desktop() + "/Bob - Tarnhold.desktop";
    // A shortcut the installer did not make itself. It has to outlive the uninstall, unlike the
    // game's own desktop entry.
    ASSERT_TRUE(os::writeDesktopEntry(hero, {"Bob", installed, {"-hero:Bob"}, writable(), "", "tarnhold", {}}));
    temp.write("data/Tarnhold/UserDefault.xml", "<settings/>");
    temp.write("data/Tarnhold/bin/tmp/TarnholdUpdate-4-0-11-1", "update");

    // An exit code of 0 covers the first stage only. The second goes on in a process of its own,
    // so the results cannot be checked yet.
    ASSERT_EQ(os::spawnAndWait(installed, {installed, "-uninstall"}, os::ChildOutput::Discard), 0);
    EXPECT_EQ(opener.nextLine(std::chrono::seconds(60)), GetSetupText(kWebPageUninstallHelp) + std::string("?none"));
    // The second stage ends by showing its log.
    EXPECT_EQ(opener.nextLine(std::chrono::seconds(60)), writable() + SetupLog::kFileName);

    EXPECT_FALSE(fs::exists(bin()));
    EXPECT_FALSE(fs::exists(desktop() + "/" + GetLauncherText("app_name") + ".desktop"));
    EXPECT_FALSE(fs::exists(startMenu()));
    EXPECT_TRUE(namesIn(temp.file("data/icons/hicolor/64x64/apps")).empty());
    EXPECT_EQ(TempDir::read(writable() + "UserDefault.xml"), "<settings/>");
    // The entry outside the removed ones now starts the temporary copy.
    std::optional<std::string> heroProgram = os::desktopEntryProgram(hero);
    ASSERT_TRUE(heroProgram.has_value());
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. The rest of the folder name differs from run to run.
    EXPECT_EQ(heroProgram->rfind(temp.file("tmp/tarnhold-uninstall-"), 0), 0u) << *heroProgram;
    EXPECT_TRUE(fs::exists(*heroProgram));
    EXPECT_TRUE(logged(kSetupTextUninstallDone)) << log();
}
TEST_F(SelfInstallerTest, TheRealUninstallerAsksTheNextWayOrEndsWithAnError) {
    ScopedEnv tmp("TMPDIR", temp.file("tmp"));
    ScopedEnv boxes("TARNHOLD_MESSAGEBOX", std::nullopt);
    // Cleared so that DISPLAY alone, set by each row, tells whether there is a screen to ask on.
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    fs::create_directories(temp.file("tmp"));
    program = TARNHOLD_CLIENT;
    InstallSelf();
    TakePendingInstallTask();
    SetupLog::ResetForNewProcess();
    std::vector<std::string> folders = newVersionFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::string installed = folders[0] + "tarnhold";
    const std::set<std::string> before = namesIn(bin());

    struct Case {
        const char* label;
        bool kdialog; // a kdialog that answers No; never a zenity
        std::optional<std::string> display;
        int exitCode;
        bool complaint;
    };
    // Without anything to ask with, the uninstaller fails with code 1 and says so. A No given
    // through kdialog is a proper answer: code 0 and no complaint.
    const Case cases[] = {
        {"nothing can ask", false, std::nullopt, 1, true},
        {"kdialog asks when zenity is missing", true, ":99", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string helpersName = std::string("helpers-") + (c.kdialog ? "kdialog" : "none");
        const std::string helpers = temp.file(helpersName);
        fs::create_directories(helpers);
        const std::string asked = temp.file("kdialog-asked");
        if (c.kdialog) {
            // Writes its arguments one per line for the check below and exits with 1, which stands
            // for No. It gets by on what the shell has built in, because the path holds no other
            // tools.
            temp.write(helpersName + "/kdialog", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + asked + "'\nexit 1\n");
            fs::permissions(helpers + "/kdialog", fs::perms::owner_all);
        }
        // The path is this one folder, not an addition to the old path, so a zenity or kdialog
        // installed on the machine is not found.
        ScopedEnv path("PATH", helpers);
        ScopedEnv display("DISPLAY", c.display);
        // A session of its own: no terminal to ask on either.
        std::string output;
        // setsid and sh are given by full path because the path has no system folders. The option
        // -w makes setsid wait and pass on the exit code. The installed program comes after the
        // script and so is its $0, and the redirection brings error messages into the captured
        // output.
        const int status = os::spawnAndCapture(
            "/usr/bin/setsid", {"setsid", "-w", "/bin/sh", "-c", "exec \"$0\" -uninstall 2>&1", installed}, &output);
        EXPECT_EQ(status, c.exitCode) << output;
        EXPECT_EQ(output.find("-uninstall failed") != std::string::npos, c.complaint) << output;
        if (c.kdialog) {
            const std::string arguments = TempDir::read(asked);
            EXPECT_NE(arguments.find("--warningyesno=<qt>"), std::string::npos) << arguments;
        }
    }
    EXPECT_EQ(namesIn(bin()), before) << "nothing is removed without a Yes";
    EXPECT_TRUE(fs::exists(desktop() + "/" + GetLauncherText("app_name") + ".desktop"));
}
#endif

TEST(ExtractZipFromMemoryTest, WritesEntriesAndRefusesNamesThatLeaveTheFolder) {
    struct Case {
        const char* label;
        std::vector<asset_fixtures::ZipEntry> entries;
        bool ok;
        std::set<std::string> files; // below the folder afterwards
    };
    // Nested, as one file name of the system holds at most 255 bytes.
    const std::string level(200, 'n');
    // The two levels and their slashes take 200 + 1 + 200 + 1 = 402 bytes, so the last part fills
    // the name up to exactly the limit. One more byte, in the row after it, has to be refused.
    const std::string longest = level + "/" + level + "/" + std::string(kMaxInstallerEntryNameBytes - 402, 'n');
    // Entries are written one after another, so a bad name stops the work but keeps what came
    // before: "ok.txt" stays. In "climbs out inside" not even the folder "a" may be made.
    const Case cases[] = {
        {"tools and a folder",
         {{"libtool.so", "elf"}, {"icons/", ""}, {"icons/a.png", "png"}},
         true,
         {"libtool.so", "icons", "icons/a.png"}},
        {"empty archive", {}, true, {}},
        {"longest name", {{longest, "x"}}, true, {level, level + "/" + level, longest}},
        {"name one byte too long", {{longest + "n", "x"}}, false, {}},
        {"climbs out", {{"ok.txt", "fine"}, {"../escape.txt", "up"}}, false, {"ok.txt"}},
        {"climbs out inside", {{"a/../../escape.txt", "up"}}, false, {}},
        {"absolute", {{"/tmp/absolute.txt", "x"}}, false, {}},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const std::string folder = temp.file("out/");
        fs::create_directories(folder);
        const std::string zip = asset_fixtures::zipBytes(c.entries);
        EXPECT_EQ(ExtractZipFromMemory(folder, reinterpret_cast<const unsigned char*>(zip.data()), zip.size()), c.ok)
            << c.label;
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            files.insert(fs::relative(entry.path(), folder).string());
        }
        EXPECT_EQ(files, c.files) << c.label;
        // The archive goes into "out", so an entry that climbed one level would show up beside it
        // here.
        EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"out"}) << c.label;
    }
    // The end record alone, as the build packs an archive of nothing.
    const std::string bare = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    TempDir bareFolder;
    // The record is 4 + 18 = 22 bytes with all counts zero. An archive without entries is a
    // success, not an error.
    EXPECT_TRUE(ExtractZipFromMemory(bareFolder.path() + "/", reinterpret_cast<const unsigned char*>(bare.data()),
                                     bare.size()));
    // Starts with the same two letters as an archive, which must not be enough to be accepted.
    const std::string garbage = "PK not a zip";
    TempDir temp;
    EXPECT_FALSE(ExtractZipFromMemory(temp.path() + "/", reinterpret_cast<const unsigned char*>(garbage.data()),
                                      garbage.size()));
}

TEST(SelfInstallerPathsTest, ParentPathAndPrefix) {
    EXPECT_EQ(GetParentPath("/a/b/c.so"), "/a/b");
    // Backslashes separate folders too, and a name without any separator comes back unchanged
    // instead of empty.
    EXPECT_EQ(GetParentPath("a\\b"), "a");
    EXPECT_EQ(GetParentPath("plain"), "plain");
    // This and the "4.0.10" in the tests above state the program's version, so they change
    // together with it.
    EXPECT_EQ(VersionFolderPrefix(), "v4-0-10");
}

} // namespace
