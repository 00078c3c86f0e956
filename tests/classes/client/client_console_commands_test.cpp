/*
 * Feeds console lines to the command buffer and checks what they change in the client: dialogs,
 * options, renderer settings, the interface and opened addresses. cmd_ExecuteText runs a line at
 * once, split at semicolons, whereas lines that a command or button adds to the buffer run at
 * cmd_ExecuteQueued. The fixtures build on each other, from a client with two recording dialogs to
 * ones that also guard launcher paths or renderer settings; the last one starts a client on the
 * sample data. Much of the state touched lives outside the client, so SetUp saves it and TearDown
 * puts it back.
 */
#include "classes/client/client.h"
#include "classes/client/client_options.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/common/command_buffer.h"
#include "classes/common/launcher_state.h"
#include "classes/entities/var_id.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/skin_cache.h"
#include "engine/frame/director.h"
#include "engine/platform/application.h"
#include "engine/platform/file_utils.h"
#include "os/shell.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// What the dialogs' roots were told: "Create <id> <param1> <param2>" and
// "Destroy <id>".
std::vector<std::string> rootMessages;

// Worker of both dialog roots. It notes creation and destruction and then hands every message on
// to DefaultWorker, so the dialogs behave like ordinary ones while being watched.
std::int32_t RecordRoot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Create) {
        rootMessages.push_back("Create " + std::to_string(item->Id) + " " + std::to_string(param1) + " " +
                               std::to_string(param2));
    } else if (message == DialogMessage::Destroy) {
        rootMessages.push_back("Destroy " + std::to_string(item->Id));
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// Two dialogs whose roots record their messages: Panel (id 100) and Other
// (id 200).
constexpr const char* kDialogsInfo = R"(<DialogsInfo>
    <Panel Id="100"><NameFileDialog Value="panel.xml"/></Panel>
    <Other Id="200"><NameFileDialog Value="other.xml"/></Other>
</DialogsInfo>)";

// A client with its console commands registered and the command buffer
// reaching them, and the two dialogs declared.
class ConsoleCommandsTest : public testing_support::TempDirTest {
protected:
    // The order matters: search paths and files first, then the worker's name, then the dialog
    // list, so that everything a dialog refers to is there when a command opens it.
    void SetUp() override {
        // The list is a global that outlives each test, so records of an earlier test are cleared
        // here.
        rootMessages.clear();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        // The paths are kept before they are narrowed to the temporary folder; the file utilities
        // are shared by the whole process.
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({temp.path() + "/"});
        temp.write(
            "ui/panel.xml",
            R"(<Panel Id="100" Worker="Recorder"><Text Name="Line"/><Button Name="Press" Check="1"/><Item Name="Box"><Text Name="Inner"/></Item></Panel>)");
        temp.write("ui/other.xml", R"(<Other Id="200" Worker="Recorder"/>)");
        DialogSystem& dialogs = *client.dialogSystem;
        dialogs.SetDialogsRootDir("ui/");
        // The Worker="Recorder" attribute in both files refers to this name, which is how
        // RecordRoot gets to see their messages.
        dialogs.AddWorkFunction("Recorder", &RecordRoot);
        tinyxml2::XMLDocument info;
        ASSERT_EQ(info.Parse(kDialogsInfo), tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(info.FirstChildElement("DialogsInfo"), 0);
        client.RegisterConsoleCommands();
        // No start-up runs in this fixture, so the state it would end in is set by hand.
        client.startState.store(Client::kInitialized);
    }
    void TearDown() override {
        client.dialogSystem->CloseAllDialogs();
        // Not the kept pointer: quitting purges the engine's singletons.
        engine::FileUtils::getInstance()->setSearchPaths(savedPaths);
    }

    // Asks in a fixed order, Panel before Other, so expected lists follow that order and not the
    // one in which the dialogs were opened.
    std::vector<std::string> OpenDialogs() const {
        std::vector<std::string> open;
        for (const char* name : {"Panel", "Other"}) {
            if (client.dialogSystem->IsDialogOpen(name)) {
                open.emplace_back(name);
            }
        }
        return open;
    }

    std::vector<std::string> savedPaths;
    Client client;
};

struct MenuCase {
    const char* name;
    // One or more commands separated by semicolons, run in one go against the same client.
    const char* lines;
    // Root messages in the order they must arrive, for instance "Create 100 5 0" for dialog 100
    // opened with number 5.
    std::vector<std::string> messages;
    std::vector<std::string> open;
};

void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.name;
}

// The base fixture is already a googletest Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class MenuCommandsTest : public ConsoleCommandsTest, public testing::WithParamInterface<MenuCase> {};

// Messages and open dialogs are compared together: the first show how often something happened,
// the second show where it ended.
TEST_P(MenuCommandsTest, OpenAndCloseTheDialogsTheyName) {
    cmd_ExecuteText(GetParam().lines);
    EXPECT_EQ(rootMessages, GetParam().messages);
    EXPECT_EQ(OpenDialogs(), GetParam().open);
}

// In the first case the second create_menu finds Panel open and does nothing, so 7 never arrives
// and a single Create with 5 remains. cd_menu switches instead: the second call destroys what the
// first created. Missing or unknown names are passed over without a message. The function at the
// end turns each case name into a test name, so the names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, MenuCommandsTest,
    testing::Values(
        MenuCase{"CreateMenuPassesItsNumberAndLeavesAnOpenDialogAsItIs",
                 "create_menu Panel 5;create_menu Panel 7",
                 {"Create 100 5 0"},
                 {"Panel"}},
        MenuCase{"CreateMenuWithoutANumberPassesZero", "create_menu Other", {"Create 200 0 0"}, {"Other"}},
        MenuCase{"CdMenuTwiceOpensAndCloses", "cd_menu Panel;cd_menu Panel", {"Create 100 0 0", "Destroy 100"}, {}},
        MenuCase{"DeleteMenuClosesOnlyTheNamedDialog",
                 "create_menu Panel;create_menu Other;delete_menu Panel;delete_menu;delete_menu Nothing",
                 {"Create 100 0 0", "Create 200 0 0", "Destroy 100"},
                 {"Other"}},
        MenuCase{"DeleteAllMenuClosesEveryDialog",
                 "create_menu Panel;create_menu Other;delete_all_menu",
                 {"Create 100 0 0", "Create 200 0 0", "Destroy 100", "Destroy 200"},
                 {}},
        MenuCase{"UnknownDialogsAndMissingNamesOpenNothing", "create_menu;cd_menu;create_menu Nothing 3", {}, {}}),
    [](const testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleCommandsTest, DdgmDeletesTheNamedInformationPanelOnly) {
    DialogSystem& dialogs = *client.dialogSystem;
    ASSERT_TRUE(dialogs.ShowInfoPanel("Notice", R"(<Text Name="Line"/>)"));
    // This information panel shares its name with a declared dialog but lives under the
    // information panel root, where ddgm looks.
    ASSERT_TRUE(dialogs.ShowInfoPanel("Other", R"(<Text Name="Line"/>)"));
    DialogItem* notice = dialogs.GetInfoPanelRoot()->FindChild("Notice");
    DialogItem* other = dialogs.GetInfoPanelRoot()->FindChild("Other");
    // Without a name, or with one that is not there, ddgm has to leave both panels alone; the
    // third command then marks one of them.
    cmd_ExecuteText("ddgm;ddgm Missing;ddgm Notice");
    // Deleting sets a flag on the item and does not free it within the command, so the pointers
    // fetched above can still be read.
    EXPECT_TRUE(notice->HasFlag(DialogItemFlag::Deleted));
    EXPECT_FALSE(other->HasFlag(DialogItemFlag::Deleted));
}

TEST_F(ConsoleCommandsTest, DestroyGameLeavesTheGameAndForgetsTheLoadedResources) {
    Resources& lists = client.GetResourceLists();
    ASSERT_TRUE(lists.LoadText(R"(<Resources><Shaders><Resource Name="objects/metal"/></Shaders></Resources>)", false));
    // The list has one shader, found at index 1. Its handle is set to a non-zero value as if it
    // had been loaded, so that the reset to 0 can be seen.
    lists.shaders.GetEntry(1)->handle = 4;
    client.GetInterface().player.inGameState = Interface::kInGame;
    cmd_ExecuteText("destroy_game");
    EXPECT_FALSE(client.IsInGame());
    EXPECT_EQ(lists.shaders.GetEntry(1)->handle, 0);
}

TEST_F(ConsoleCommandsTest, ShowInterfaceHidesOnZeroOrNoWordAndShowsOnOne) {
    // A reference and not a copy, so each step reads the flag as the command has just left it.
    const std::uint8_t& hidden = client.gameInterface.interfaceHidden;
    // The steps build on each other. The last one starts from a hidden interface, so a 3 taken for
    // "show" would turn the flag off and be noticed.
    const struct {
        const char* line;
        bool hiddenAfter;
    } steps[] = {
        {"show_interface", true},
        {"show_interface 1", false},
        {"show_interface 0", true},
        // The render switches are for administrators: the flag stays.
        {"show_interface 3", true},
    };
    for (const auto& step : steps) {
        cmd_ExecuteText(step.line);
        EXPECT_EQ(hidden != 0, step.hiddenAfter) << step.line;
        // F12's flag of the dialog system is not the console's.
        EXPECT_FALSE(client.dialogSystem->interfaceHidden) << step.line;
    }
}

TEST_F(ConsoleCommandsTest, TimerSetRampsAWorldVariableAndMinusOneRemovesIt) {
    const auto& ramps = client.gameInterface.worldVariableRamps;
    const std::uint32_t door = VarId("door");
    cmd_ExecuteText("timer_set door 40");
    // Ramps are kept under the hashed id of the variable's name, not under the text.
    ASSERT_EQ(ramps.count(door), 1u);
    EXPECT_EQ(ramps.at(door).target, 40);
    // A missing number means 0: the existing ramp stays and gets a new target.
    cmd_ExecuteText("timer_set door");
    EXPECT_EQ(ramps.at(door).target, 0);
    // -1 is not taken as a target but as the request to remove the ramp.
    cmd_ExecuteText("timer_set door -1");
    EXPECT_EQ(ramps.count(door), 0u);
}

TEST(ConsoleCommandTableTest, AStandInAddedBeforeTheTableKeepsItsName) {
    Client client;
    int standInRuns = 0;
    // If the table replaced this entry, the real quit would run and the counter would stay at 0.
    client.AddConsoleCommand("quit", [&standInRuns] { ++standInRuns; });
    client.RegisterConsoleCommands();
    client.startState.store(Client::kInitialized);
    cmd_ExecuteText("quit");
    EXPECT_EQ(standInRuns, 1);
    // A name that is already taken must not stop the rest of the table from being registered.
    EXPECT_NE(client.FindConsoleCommand("open_url_utm"), nullptr);
}

TEST_F(ConsoleCommandsTest, QuitEndsTheDirector) {
    // Called for its effect alone: a director has to exist before quit can end it.
    engine::Director::getInstance();
    cmd_ExecuteText("quit");
    // The director purges itself at its next loop.
    engine::Director::getInstance()->mainLoop();
    EXPECT_EQ(engine::Director::getInstanceIfExists(), nullptr);
}

// The application whose openURL the commands go through; nothing runs.
class IdleApplication : public engine::Application {
public:
    bool onLaunchFinished() override { return true; }
    void onEnterBackground() override {}
    void onEnterForeground() override {}
};

struct AddressCase {
    const char* name;
    const char* line;
    std::optional<std::string> tagFile; // none: no file
    // The whole address expected at the shell, including a separator left without a tag behind it.
    const char* opened;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

// Sends opened addresses into a list instead of the system's browser and moves the launcher's
// writable folder into the temporary one, where the tag file is looked up.
class AddressCommandsTest : public ConsoleCommandsTest, public testing::WithParamInterface<AddressCase> {
protected:
    void SetUp() override {
        ConsoleCommandsTest::SetUp();
        // Read before the next line overwrites it; the launcher paths are shared by the process.
        savedWritable = GetLauncherPaths().writableFolder;
        SetLauncherPaths(temp.path());
        // The handler keeps a pointer to this fixture, so it may not outlive it; TearDown removes
        // it first.
        os::setShellOpenHandler([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
    }
    void TearDown() override {
        os::setShellOpenHandler(nullptr);
        SetLauncherPaths(savedWritable);
        // The base part comes last, mirroring SetUp, where it came first.
        ConsoleCommandsTest::TearDown();
    }

    IdleApplication application;
    std::string savedWritable;
    std::vector<std::string> opened;
};

TEST_P(AddressCommandsTest, OpenTheAddressWithTheInstallerTag) {
    // The cases without a value write no file at all, which is a different situation from a file
    // that says "none".
    if (GetParam().tagFile) {
        temp.write("bin/.setup-data", *GetParam().tagFile);
    }
    cmd_ExecuteText(GetParam().line);
    // Comparing the whole list also proves that the line opened exactly one address.
    EXPECT_EQ(opened, std::vector<std::string>{GetParam().opened});
}

// The separator depends on the address: "?" if it has no query, nothing if it already ends in "?",
// and "&" after a query with content. The tag follows it, so p?x=1 with utm=disk becomes
// p?x=1&utm=disk. With "none", "noneTest" or no file the tag is empty, yet the separator has been
// added already. Plain open_url ignores the tag file, here holding "T", and drops the extra blank
// before the address.
INSTANTIATE_TEST_SUITE_P(
    Lines, AddressCommandsTest,
    testing::Values(AddressCase{"OpenUrlOpensTheRestOfTheLineAsItIs", "open_url  https://a.example/p?x=1", "T",
                                "https://a.example/p?x=1"},
                    AddressCase{"AQueryGetsTheTagAsAFurtherParameter", "open_url_utm https://a.example/p?x=1",
                                "utm=disk", "https://a.example/p?x=1&utm=disk"},
                    AddressCase{"AnAddressEndingInItsQueryMarkGetsTheTagAlone", "open_url_utm https://a.example/p?",
                                "utm=disk", "https://a.example/p?utm=disk"},
                    AddressCase{"AnAddressWithoutQueryGetsOne", "open_url_utm https://a.example/p", "utm=disk",
                                "https://a.example/p?utm=disk"},
                    AddressCase{"TheTagNoneLeavesTheSeparatorAlone", "open_url_utm https://a.example/p", "none",
                                "https://a.example/p?"},
                    AddressCase{"TheTagNoneTestLeavesTheSeparatorAlone", "open_url_utm https://a.example/p?x=1",
                                "noneTest", "https://a.example/p?x=1&"},
                    AddressCase{"NoTagFileLeavesTheSeparatorAlone", "open_url_utm https://a.example/p?x=1",
                                std::nullopt, "https://a.example/p?x=1&"}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// ---- "screenshot"

// The options that are set, by name, in table order.
std::vector<std::string> SetScreenshotOptions(const ClientOptions& options) {
    // Walking the table makes the result independent of the order in which options were switched
    // on: setting tga and then ui still gives ui, tga.
    std::vector<std::string> set;
    for (std::size_t i = 0; i < ClientOptions::kScreenshotFlagCount; ++i) {
        if (options.screenshotFlags[i] != 0) {
            set.emplace_back(ClientOptions::kScreenshotFlagNames[i]);
        }
    }
    return set;
}

struct ScreenshotSetCase {
    const char* name;
    // Options switched on before the lines run; all others are off.
    std::vector<std::string> before;
    const char* lines;
    // Has to be written in table order, since that is how SetScreenshotOptions lists them.
    std::vector<std::string> after;
};

void PrintTo(const ScreenshotSetCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the case parameter to the command fixture, so every case starts from a fresh client.
class ScreenshotSetTest : public ConsoleCommandsTest, public testing::WithParamInterface<ScreenshotSetCase> {};

TEST_P(ScreenshotSetTest, SwitchesOptionsAndClearsTheRestOfAGroup) {
    ClientOptions& options = client.GetOptions();
    // Clears the options first, so a client that starts with some of them on would not disturb the
    // expected lists.
    options.screenshotFlags.fill(0);
    // The flags are written directly and not through the command, because the command would clear
    // other members of the same group. The names have to exist, as the result is dereferenced at
    // once.
    for (const std::string& name : GetParam().before) {
        *options.FindScreenshotFlag(name) = 1;
    }
    cmd_ExecuteText(GetParam().lines);
    EXPECT_EQ(SetScreenshotOptions(options), GetParam().after);
}

// Without a number "set" toggles, and an option coming on clears the others of its group: x16
// removes x2 and x4 but leaves ui. Coming off touches nothing else. With a number the option is
// written instead, any non-zero value meaning on, so tga 1, ui 7 and png 0 end as ui and tga.
// Names must match in case: "Ui" is unknown and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScreenshotSetTest,
    testing::Values(ScreenshotSetCase{"ASwitchedOnSizeClearsTheOtherSizes",
                                      {"x2", "x4", "ui"},
                                      "screenshot set x16",
                                      {"ui", "x16"}},
                    ScreenshotSetCase{"EachGroupKeepsOneMember",
                                      {"msaa4", "png", "x0"},
                                      "screenshot set msaa16;screenshot set jpg;screenshot set x8",
                                      {"msaa16", "jpg", "x8"}},
                    ScreenshotSetCase{"SwitchingOffLeavesTheGroupAlone", {"msaa4"}, "screenshot set msaa4", {}},
                    ScreenshotSetCase{"AnOptionOutsideTheGroupsTogglesAlone",
                                      {"layers"},
                                      "screenshot set layers;screenshot set black",
                                      {"black"}},
                    ScreenshotSetCase{"AValueSetsWithoutTouchingTheGroup",
                                      {"png"},
                                      "screenshot set tga 1;screenshot set ui 7;screenshot set png 0",
                                      {"ui", "tga"}},
                    ScreenshotSetCase{"UnknownAndMissingNamesChangeNothing",
                                      {"head"},
                                      "screenshot set Ui;screenshot set;screenshot what",
                                      {"head"}}),
    [](const testing::TestParamInfo<ScreenshotSetCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleCommandsTest, ScreenshotMakePressesTheScreenshotKeyAndDebugAsksForASeries) {
    ClientOptions& options = client.GetOptions();
    // No MSAA option and none in the frame: a shot of the frame as drawn.
    options.screenshotFlags.fill(0);
    options.antialiasingLevel = 0;
    options.debugScreenshot = false;
    DialogSystem& dialogs = *client.dialogSystem;
    cmd_ExecuteText("screenshot make");
    EXPECT_EQ(dialogs.screenshotRequest, kPlainScreenshotRequest);
    EXPECT_FALSE(options.debugScreenshot);
    // Takes the first request back, so that the next check sees the one made by the debug line.
    dialogs.screenshotRequest = kNoScreenshotRequest;
    cmd_ExecuteText("screenshot make debug");
    EXPECT_EQ(dialogs.screenshotRequest, kPlainScreenshotRequest);
    // "debug" asks for the same kind of shot and adds this flag; the plain command before it left
    // the flag off.
    EXPECT_TRUE(options.debugScreenshot);
    // A shot that needs its own rendering.
    dialogs.screenshotRequest = kNoScreenshotRequest;
    *options.FindScreenshotFlag("layers") = 1;
    // Nothing differs from the first call but the "layers" option, so the other request must come
    // from it.
    cmd_ExecuteText("screenshot make");
    EXPECT_EQ(dialogs.screenshotRequest, kOwnRenderScreenshotRequest);
    dialogs.screenshotRequest = kNoScreenshotRequest;
}

TEST_F(ConsoleCommandsTest, TheScreenshotPanelShowsEveryOptionAndItsButtonsFollowWhileOpen) {
    std::vector<std::string> checks;
    // Puts a recorder in place of the real "ui" command. The panel updates its buttons by queueing
    // "ui check" lines, and the recorder keeps their arguments as text.
    client.RegisterConsoleCommand("ui", [&checks] { checks.push_back(cmd_Args()); });
    ClientOptions& options = client.GetOptions();
    options.screenshotFlags.fill(0);
    *options.FindScreenshotFlag("png") = 1;
    // Switches jpg on and, through the group, png off. The panel opened later must show this state
    // although it was closed at the time.
    cmd_ExecuteText("screenshot set jpg");
    // The button lines are queued and not run by the command itself, so without this call the list
    // would be empty in any case.
    cmd_ExecuteQueued();
    EXPECT_TRUE(checks.empty()) << "no panel, no button lines";

    cmd_ExecuteText("screenshot");
    DialogSystem& dialogs = *client.dialogSystem;
    ASSERT_NE(dialogs.GetInfoPanelRoot()->FindChild("Screenshot"), nullptr);
    // Walks the option table itself, so an option added there without a button in the panel makes
    // this fail.
    for (const char* option : ClientOptions::kScreenshotFlagNames) {
        EXPECT_NE(dialogs.FindItemByPath(std::string("ScreenShot::") + option), nullptr) << option;
    }
    cmd_ExecuteQueued();
    // Opening the panel sends one line for every option, in table order; png and jpg stand at
    // positions 10 and 11.
    ASSERT_EQ(checks.size(), ClientOptions::kScreenshotFlagCount);
    EXPECT_EQ(checks[10], "check ScreenShot::png 0");
    EXPECT_EQ(checks[11], "check ScreenShot::jpg 1");

    checks.clear();
    cmd_ExecuteText("screenshot set black");
    cmd_ExecuteQueued();
    // A single change sends the whole table again, since switching one option can clear others of
    // its group. black is the last entry, hence back().
    ASSERT_EQ(checks.size(), ClientOptions::kScreenshotFlagCount);
    EXPECT_EQ(checks.back(), "check ScreenShot::black 1");

    checks.clear();
    // Closing and setting run in the same call, so the panel must count as closed at once and not
    // only after the next frame.
    cmd_ExecuteText("screenshot close;screenshot set black");
    cmd_ExecuteQueued();
    EXPECT_TRUE(checks.empty());
}

// ----- the render and window settings

class RenderCommandsTest : public ConsoleCommandsTest {
protected:
    // Keeps the frame buffer and shadow map settings, which are global, and clears both rebuild
    // marks so that a mark seen later comes from the command under test.
    void SetUp() override {
        ConsoleCommandsTest::SetUp();
        savedFrame = GetFrameBufferSettings();
        savedShadow = GetShadowMapSettings();
        GetFrameBufferSettings().rebuild = 0;
        GetShadowMapSettings().rebuild = 0;
    }
    void TearDown() override {
        // The shader debug mode is held by the global program manager, so it is switched off by
        // command while the client and its commands still exist.
        cmd_ExecuteText("renderer shader standart");
        // The getters return references, so these assignments write the saved values back into the
        // shared settings.
        GetFrameBufferSettings() = savedFrame;
        GetShadowMapSettings() = savedShadow;
        ConsoleCommandsTest::TearDown();
    }
    FrameBufferSettings savedFrame;
    ShadowMapSettings savedShadow;
};

TEST_F(RenderCommandsTest, ConfigFrameSetsTheFrameBufferAndAsksForItsRebuild) {
    const struct {
        const char* line;
        // Scale set before the line runs. It matters for fxaa, which raises a scale of 0 to 1 but
        // leaves a 5 as it is.
        std::int32_t scaleBefore;
        std::int32_t antialiasing;
        std::int32_t scale;
        // Whether the line must mark the frame buffer for rebuilding; refused values such as size
        // 12 or -1 and the unknown filter "blur" must not.
        bool rebuild;
    } cases[] = {
        {"config frame filter fxaa", 0, 1, 1, true},
        {"config frame filter fxaa", 5, 1, 5, true},
        {"config frame filter msaa 8", 3, 8, 3, true},
        // A sample count the panel does not offer sets nothing but still
        // rebuilds.
        {"config frame filter msaa 3", 3, 0, 3, true},
        {"config frame filter none", 3, 0, 3, true},
        {"config frame filter blur", 3, 0, 3, false},
        {"config frame size 11", 3, 0, 11, true},
        {"config frame size 12", 3, 0, 3, false},
        {"config frame size -1", 3, 0, 3, false},
        {"config frame", 3, 0, 3, false},
    };
    ClientOptions& options = client.GetOptions();
    for (const auto& c : cases) {
        // Every row starts from the same point, so the rows do not depend on each other and can be
        // reordered or extended.
        options.frameBufferScale = c.scaleBefore;
        options.antialiasingLevel = 0;
        GetFrameBufferSettings().rebuild = 0;
        cmd_ExecuteText(c.line);
        EXPECT_EQ(options.antialiasingLevel, c.antialiasing) << c.line;
        EXPECT_EQ(options.frameBufferScale, c.scale) << c.line;
        EXPECT_EQ(GetFrameBufferSettings().rebuild != 0, c.rebuild) << c.line;
    }
    // "mag" reaches two settings: the word nearest sets the filter for presenting the frame,
    // tnearest the one of the texture.
    cmd_ExecuteText("config frame precision 16;config frame filter mag nearest;config frame filter mag tnearest");
    EXPECT_EQ(GetFrameBufferSettings().depthFormat, gl_format::kDepth16);
    EXPECT_EQ(GetFrameBufferSettings().presentFilter, gl_format::kNearest);
    EXPECT_EQ(GetFrameBufferSettings().textureFilter, gl_format::kNearest);
    // The words after "shadow" go to the shadow map settings, which have a rebuild mark of their
    // own, apart from the frame buffer's.
    cmd_ExecuteText(
        "config frame shadow copy blit;config frame shadow precision 24;config frame shadow filter nearest");
    EXPECT_EQ(GetShadowMapSettings().copyMode, shadow_copy::kBlit);
    EXPECT_EQ(GetShadowMapSettings().depthFormat, gl_format::kDepth24);
    EXPECT_EQ(GetShadowMapSettings().filter, gl_format::kNearest);
    EXPECT_NE(GetShadowMapSettings().rebuild, 0);
}

TEST_F(RenderCommandsTest, TheFrameBufferPanelOpensWithLevelFiveAndGivesBackTheLevelItFound) {
    ClientOptions& options = client.GetOptions();
    // A level other than the panel's 5, so that giving it back can be told from leaving it alone.
    options.overlayMode = 2;
    cmd_ExecuteText("config frame");
    EXPECT_EQ(options.overlayMode, 5);
    EXPECT_NE(client.dialogSystem->GetInfoPanelRoot()->FindChild("FrameBuffer"), nullptr);
    cmd_ExecuteText("config frame close");
    EXPECT_EQ(options.overlayMode, 2);
    // Opened twice, the second opening keeps the first one's 5.
    cmd_ExecuteText("config frame;config frame;config frame close");
    EXPECT_EQ(options.overlayMode, 5);
}

TEST_F(RenderCommandsTest, ConfigSetsTheCargoViewMoveControlAndAttackRadius) {
    ClientOptions& options = client.GetOptions();
    cmd_ExecuteText("config cargo type 2;config move wasd;config attack_radius 1");
    EXPECT_EQ(options.cargoInventoryType, 2);
    EXPECT_EQ(options.controlScheme, ClientOptions::kControlWasd);
    EXPECT_TRUE(options.showAttackRadius);
    // Type 4 is refused and the earlier 2 stays. "config move" without a word is no refusal: it
    // goes back to mouse control.
    cmd_ExecuteText("config cargo type 4;config move;config attack_radius 0");
    EXPECT_EQ(options.cargoInventoryType, 2);
    EXPECT_EQ(options.controlScheme, ClientOptions::kControlMouse);
    EXPECT_FALSE(options.showAttackRadius);
}

// Indices into debugToggles as the commands use them: light-matrix 3, light-low-matrix 4, bbox 10,
// screenshot-map-matrix 13. The three matrix views exclude each other, while bbox switches by
// itself.
TEST_F(RenderCommandsTest, DebugViewsToggleAndClearTheirPartners) {
    auto& flags = client.GetOptions().debugToggles;
    flags.fill(0);
    cmd_ExecuteText("renderer debug light-matrix");
    EXPECT_EQ(flags[3], 1);
    cmd_ExecuteText("renderer debug light-low-matrix");
    EXPECT_EQ(flags[4], 1);
    EXPECT_EQ(flags[3], 0);
    // Two steps in one line: light-matrix comes back on and clears 4, then screenshot-map-matrix
    // comes on and clears 3, leaving 13 alone.
    cmd_ExecuteText("renderer debug light-matrix;renderer debug screenshot-map-matrix");
    EXPECT_EQ(flags[13], 1);
    EXPECT_EQ(flags[3], 0);
    EXPECT_EQ(flags[4], 0);
    // The unknown view name must change nothing, so bbox is still on after it and goes off at the
    // next call.
    cmd_ExecuteText("renderer debug bbox;renderer debug nothing");
    EXPECT_EQ(flags[10], 1);
    cmd_ExecuteText("renderer debug bbox");
    EXPECT_EQ(flags[10], 0);
}

// Turning the vertex-normal view on empties the skinned-vertex cache (its
// buffers deleted, its bytes back to 0); turning it off, or another view
// on, leaves the cache alone.
TEST_F(RenderCommandsTest, TheNormalViewComingOnFreesTheSkinnedVertexCache) {
    // Holds the ids of the buffers created and not yet deleted; an empty set proves that the cache
    // gave all of them back.
    std::set<std::uint32_t> liveBuffers;
    std::uint32_t lastBuffer = 0;
    SkinCacheHooks hooks;
    // Fixed answers for clock, window and video memory, so the outcome does not depend on the
    // machine or on a real graphics context.
    hooks.clockMs = [] { return 0; };
    hooks.windowMinimized = [] { return false; };
    hooks.gpuMemoryLimitOn = [] { return false; };
    hooks.platformVideoMemoryKb = [] { return 0; };
    hooks.hasNvxMemoryInfo = [] { return false; };
    hooks.hasAtiMemInfo = [] { return false; };
    // Ids count up from 1 and are never handed out twice; insert returns the position of the new
    // id, which is what the hook passes on.
    hooks.createBuffer = [&](const void*, std::size_t) { return *liveBuffers.insert(++lastBuffer).first; };
    hooks.deleteBuffer = [&](std::uint32_t buffer) { liveBuffers.erase(buffer); };
    // The cache is global as well, so it is reset before the test's hooks go in and the entry
    // counts below start from nothing.
    r_ResetSkinCache();
    r_SetSkinCacheHooks(hooks);
    // Adds one entry with two buffers, positions and normals, as a skinned mesh would. The handle
    // tells entries apart, and the lambda returns nothing, which ASSERT_NE needs.
    const auto cacheOne = [](std::int32_t handle) {
        SkinCacheEntry* entry = r_AddSkinCacheEntry({handle, 0, 0}, 0, 4, 1000);
        ASSERT_NE(entry, nullptr);
        const float data[4] = {};
        entry->positions = r_CreateSkinBuffer(data, sizeof data);
        entry->normals = r_CreateSkinBuffer(data, sizeof data);
    };
    auto& flags = client.GetOptions().debugToggles;
    flags.fill(0);

    cacheOne(1);
    cmd_ExecuteText("renderer debug bbox");
    EXPECT_EQ(r_SkinCacheFigures().entries, 1) << "another view keeps the cache";
    cmd_ExecuteText("renderer debug normal");
    EXPECT_EQ(flags[8], 1);
    EXPECT_EQ(r_SkinCacheFigures().entries, 0);
    // Entries, bytes and buffers are checked separately: dropping the entries alone would leave
    // the byte count or the buffers behind.
    EXPECT_EQ(r_SkinCacheFigures().cachedBytes, 0u);
    EXPECT_TRUE(liveBuffers.empty());

    // The view is still on from the first half, so the same command now turns it off, and the
    // entry added here has to survive with its two buffers.
    cacheOne(2);
    cmd_ExecuteText("renderer debug normal");
    EXPECT_EQ(flags[8], 0);
    EXPECT_EQ(r_SkinCacheFigures().entries, 1) << "turning the view off keeps the cache";
    EXPECT_EQ(liveBuffers.size(), 2u);
    r_ResetSkinCache();
}

TEST_F(RenderCommandsTest, AtMostOneShaderDebugModeIsOn) {
    const ShaderProgramManager& programs = GetShaderProgramManager();
    cmd_ExecuteText("renderer shader texture");
    // The mode is visible as a define in the text the program manager hands to the shaders, so the
    // test searches that text.
    EXPECT_NE(programs.ConsoleDefines().find("COMPILE_WITH_DEBUG_TEXTURE"), std::string::npos);
    cmd_ExecuteText("renderer shader diffuse");
    EXPECT_EQ(programs.ConsoleDefines().find("COMPILE_WITH_DEBUG_TEXTURE"), std::string::npos);
    EXPECT_NE(programs.ConsoleDefines().find("COMPILE_WITH_DEBUG_DIFFUSE"), std::string::npos);
    // Naming the mode that is on switches it off again.
    cmd_ExecuteText("renderer shader diffuse");
    // The shorter text is the common beginning of the mode defines, so not finding it means that
    // none of them is left.
    EXPECT_EQ(programs.ConsoleDefines().find("COMPILE_WITH_DEBUG"), std::string::npos);
    cmd_ExecuteText("renderer shader color;renderer shader standart");
    EXPECT_EQ(programs.ConsoleDefines().find("COMPILE_WITH_DEBUG"), std::string::npos);
}

// ----- the interface by name

TEST_F(ConsoleCommandsTest, UiActsOnTheItemsItNamesOfTheirFamilyOnly) {
    DialogSystem& dialogs = *client.dialogSystem;
    // The numbers after the name become the two parameters of the Create message. The second line
    // finds the dialog open, so 6 and 7 do not arrive.
    cmd_ExecuteText("ui open Panel 4 5;ui open Panel 6 7");
    EXPECT_EQ(rootMessages, std::vector<std::string>{"Create 100 4 5"});
    DialogButton* button = dialogs.FindItemByPath("Panel::Press")->AsButton();
    ASSERT_NE(button, nullptr);
    // A missing number means checked, and a word that is no number counts as 0, as "abc" shows.
    // The last two rows name a text item and an item that does not exist; both must leave the
    // button as it was.
    const struct {
        const char* line;
        bool checked;
    } checks[] = {{"ui check Panel::Press", true},   {"ui check Panel::Press 0", false},
                  {"ui check Panel::Press 1", true}, {"ui check Panel::Press abc", false},
                  {"ui check Panel::Line", false},   {"ui check Panel::Missing", false}};
    for (const auto& c : checks) {
        cmd_ExecuteText(c.line);
        EXPECT_EQ(button->IsChecked(), c.checked) << c.line;
    }
    DialogItem* box = dialogs.FindItemByPath("Panel::Box");
    DialogItem* inner = dialogs.FindItemByPath("Panel::Box::Inner");
    ASSERT_NE(inner, nullptr);
    // Hiding goes down the tree, from Box to the Inner text inside it.
    cmd_ExecuteText("ui visible Panel::Box 0");
    EXPECT_FALSE(box->HasFlag(DialogItemFlag::Visible));
    EXPECT_FALSE(inner->HasFlag(DialogItemFlag::Visible));
    // Showing does not go up: Inner gets its flag back although Box stays hidden. Without a number
    // the command means visible.
    cmd_ExecuteText("ui visible Panel::Box::Inner");
    EXPECT_TRUE(inner->HasFlag(DialogItemFlag::Visible));
    EXPECT_FALSE(box->HasFlag(DialogItemFlag::Visible));
    cmd_ExecuteText("ui flash Panel::Press");
    EXPECT_TRUE(button->IsFlashing());
    cmd_ExecuteText("ui flash Panel::Press stop");
    EXPECT_FALSE(button->IsFlashing());
    // Other is not open here, so closing it must pass without effect and must not keep the next
    // command from running.
    cmd_ExecuteText("ui close Other;ui close Panel");
    EXPECT_EQ(OpenDialogs(), std::vector<std::string>{});
}

TEST_F(ConsoleCommandsTest, RegisterEventReportsTheDialogsAndKeepsOrDropsItsListener) {
    DialogSystem& dialogs = *client.dialogSystem;
    std::vector<std::string> reports;
    // Takes the services as they are and replaces one callback, so the dialogs keep all the others
    // when the set is handed back.
    DialogClientServices services = dialogs.GetClientServices();
    services.sendScriptAnswer = [&reports](std::int32_t key, std::int32_t value, std::uint32_t dialog,
                                           std::int32_t state) {
        // The callback gets the dialog as the hashed id of its name; turning it back into a name
        // keeps the expected texts readable.
        const char* name = dialog == VarId("Panel").value ? "Panel" : dialog == VarId("Other").value ? "Other" : "?";
        reports.push_back(std::to_string(key) + " " + std::to_string(value) + " " + name + " " + std::to_string(state));
    };
    dialogs.SetClientServices(std::move(services));
    // The words are key, value, on or off, and then the dialogs to watch. Each named dialog is
    // reported at once with its present state, here 0 for closed, before anything opens or closes.
    cmd_ExecuteText("ui register_event 7 9 1 Panel Other");
    EXPECT_EQ(reports, (std::vector<std::string>{"7 9 Panel 0", "7 9 Other 0"}));
    cmd_ExecuteText("create_menu Panel");
    EXPECT_EQ(reports.back(), "7 9 Panel 1");
    // "on" 0 still reports once, then the listener is gone.
    reports.clear();
    // Panel is still open from the step before, hence the state 1. Opening Other afterwards adds
    // nothing, although it had been registered along with Panel.
    cmd_ExecuteText("ui register_event 7 9 0 Panel;create_menu Other");
    EXPECT_EQ(reports, std::vector<std::string>{"7 9 Panel 1"});
}

TEST_F(ConsoleCommandsTest, GameAndInGameCommandsWaitForTheGame) {
    // A known start value for the one effect that can be seen here: "target set 5 1" would turn it
    // on if the command acted outside a game. The other commands just have to run through without
    // a game.
    client.gameInterface.markerHostile = false;
    cmd_ExecuteText("game robot target set 5 1;world hello;quest 1 2 3 4;send_stats;chat_cmd /calc 1 + 1");
    EXPECT_FALSE(client.gameInterface.markerHostile);
}

// ---- the built-in panels on the sample interface

// The client made as the program makes it, on the sample data, whose
// interface holds the looks the panels name.
class ConsolePanelsTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        // The macro carries a fatal failure inside Start over to SetUp, which then stops before
        // using the client. The temporary folder is listed before the sample data.
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {temp.path() + "/", TARNHOLD_DATA_DIR "/game/"}));
        client->RegisterConsoleCommands();
        client->startState.store(Client::kInitialized);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp failed, and the pointer is still null if Start
        // did not get as far as making the client.
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
        }
        layout.Finish(client);
    }
    // Direct children alone, which suits the frame and the cross, where position and number of the
    // pieces count.
    std::vector<DialogItem*> Children(const DialogItem& item) {
        std::vector<DialogItem*> children;
        client->dialogSystem->GetChildren(item.Id, children);
        return children;
    }
    // Items at every depth below the given one, for the checks that go over a whole panel.
    std::vector<DialogItem*> Descendants(const DialogItem& item) {
        std::vector<DialogItem*> items;
        client->dialogSystem->GetDescendants(item.Id, items);
        return items;
    }
    // Returns the first descendant with this name, or null. Items may have no name, so HasName is
    // asked before GetName.
    DialogItem* Named(const DialogItem& panel, const std::string& name) {
        for (DialogItem* item : Descendants(panel)) {
            if (item->HasName() && item->GetName() == name) {
                return item;
            }
        }
        return nullptr;
    }

    client_testing::SampleLayoutClient layout;
    // Filled in by layout.Start and handed to layout.Finish at the end, so the fixture does not
    // delete it itself.
    Client* client = nullptr;
};

// Each panel stands in its frame (in an item that takes no mouse and is not
// drawn of itself), closes with a cross of two bars that leave the click to
// their button, and every picture, button and caption finds its look in the
// interface's styles.
TEST_F(ConsolePanelsTest, EachPanelHasItsFrameItsCloseCrossAndItsLooks) {
    const struct {
        const char* line;
        const char* panel;
        // Used just for the failure message, to show which commands the close button should have
        // queued.
        const char* closedBy;
    } cases[] = {
        {"config frame", "FrameBuffer", "config frame close;ddgm FrameBuffer;"},
        {"renderer", "Renderer", "ddgm Renderer;"},
        {"screenshot", "Screenshot", "screenshot close;ddgm Screenshot;"},
    };
    // Each round ends by closing its panel, so the next one starts without it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        cmd_ExecuteText(c.line);
        DialogItem* panel = client->dialogSystem->GetInfoPanelRoot()->FindChild(c.panel);
        ASSERT_NE(panel, nullptr);
        DialogItem* frame = Named(*panel, "Frame");
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(frame->HasFlag(DialogItemFlag::Enabled));
        EXPECT_FALSE(frame->HasFlag(DialogItemFlag::Visible));
        std::vector<float> cornerAngles;
        const std::vector<DialogItem*> pieces = Children(*frame);
        // Nine pieces in a fixed order, of which the last four, from index 5 on, are the corners.
        ASSERT_EQ(pieces.size(), 9u);
        for (DialogItem* piece : pieces) {
            ASSERT_NE(piece->AsImage(), nullptr);
            // The shader record takes its name from the style, so an empty name means that the
            // panel asked for a style the interface does not have.
            EXPECT_FALSE(piece->AsImage()->GetShaderRecordCopy().name.empty()) << "a frame piece without its look";
        }
        for (std::size_t corner = 5; corner < pieces.size(); ++corner) {
            cornerAngles.push_back(pieces[corner]->AsImage()->Angle);
        }
        // The corners differ by a quarter turn each, in the order in which they were created.
        EXPECT_EQ(cornerAngles, (std::vector<float>{0.0f, 90.0f, 180.0f, 270.0f}));

        DialogItem* close = Named(*panel, "Close");
        ASSERT_NE(close, nullptr);
        ASSERT_NE(close->AsButton(), nullptr);
        // The close button shows a cross and no words, so its tooltip has to exist and must not be
        // empty.
        ASSERT_NE(close->GetToolTips(), nullptr);
        EXPECT_FALSE(close->GetToolTips()->empty());
        std::vector<float> barAngles;
        for (DialogItem* bar : Children(*close)) {
            ASSERT_NE(bar->AsImage(), nullptr);
            EXPECT_FALSE(bar->AsImage()->GetShaderRecordCopy().name.empty()) << "a bar without its look";
            EXPECT_FALSE(bar->HasFlag(DialogItemFlag::Enabled));
            barAngles.push_back(bar->AsImage()->Angle);
        }
        // The bars stand at 45 and 135 degrees, 90 apart, which makes the cross.
        EXPECT_EQ(barAngles, (std::vector<float>{45.0f, 135.0f}));

        for (DialogItem* item : Descendants(*panel)) {
            // The close button is left out because its look comes from its bars, checked above. It
            // fails this first test and falls through to the next, which is why that one has to
            // exclude it again.
            if (DialogButton* button = item->AsButton(); button != nullptr && item != close) {
                EXPECT_NE(button->Normal, 0) << "a button without its look: " << button->GetText();
            } else if (DialogText* caption = item->AsText(); caption != nullptr && item != close) {
                EXPECT_TRUE(caption->HasColor()) << "a caption without its look: " << caption->GetText();
            }
        }
        // The click only puts the button's commands into the buffer; they run with the next line,
        // and the panel has to be gone after that.
        close->AsButton()->Click(false);
        cmd_ExecuteQueued();
        EXPECT_EQ(client->dialogSystem->GetInfoPanelRoot()->FindChild(c.panel), nullptr)
            << "the close button runs " << c.closedBy;
    }
}

} // namespace
