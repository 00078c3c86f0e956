/*
 * Tests the decisions made at start-up and the callbacks of the game window, mostly with tables of
 * inputs and expected results. The callbacks are called directly with a null window, so no real
 * window has to be opened for them. Much of what is tested lives in process-wide state, such as
 * program arguments, search paths, the beep handler and the sound system. The fixtures and some
 * tests therefore put that state back at the end, so that a later test does not start from
 * leftovers.
 */
#include "classes/app_delegate.h"

#include "classes/common/client_services.h"
#include "classes/common/launcher_state.h"
#include "classes/common/sound_system.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/skin_cache.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "os/beep.h"
#include "os/named_mutex.h"
#include "tests/support/memory_settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// --- context attributes from the settings

struct AttrsCase {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    int frameBufferScale; // -1: not set
    int antialiasing;     // -1: not set
    int samples;
};

class ContextAttrsTest : public ::testing::TestWithParam<AttrsCase> {};

TEST_P(ContextAttrsTest, SamplesFollowTheSettings) {
    testing_support::MemorySettings settings;
    const AttrsCase& c = GetParam();
    // A negative value leaves the setting unwritten, which is how the cases reach the defaults.
    if (c.frameBufferScale >= 0) {
        settings.setInteger("Render:FrameBufferScale", c.frameBufferScale);
    }
    if (c.antialiasing >= 0) {
        settings.setInteger("AntialiasingLevel", c.antialiasing);
    }
    // The function takes no argument and finds the settings by itself, so they have to be written
    // before this call.
    const engine::GLContextAttrs attrs = GLContextAttrsFromSettings();
    EXPECT_EQ(attrs.multisamplingCount, c.samples);
    EXPECT_EQ(attrs.redBits, 8);
    EXPECT_EQ(attrs.greenBits, 8);
    EXPECT_EQ(attrs.blueBits, 8);
    EXPECT_EQ(attrs.alphaBits, 0);
    EXPECT_EQ(attrs.depthBits, 32);
    EXPECT_EQ(attrs.stencilBits, 0);
}

// With nothing set there are 4 samples, and a scale of 0 leaves the antialiasing level in force. A
// scale of 1 or 2 gives 0 samples, whether the level is 8 or not set.
INSTANTIATE_TEST_SUITE_P(Settings, ContextAttrsTest,
                         ::testing::Values(AttrsCase{"Defaults", -1, -1, 4}, AttrsCase{"Antialiasing8", -1, 8, 8},
                                           AttrsCase{"ScaleZeroKeepsSamples", 0, 2, 2},
                                           AttrsCase{"FrameBufferScaleWins", 2, 8, 0},
                                           AttrsCase{"ScaleWithoutLevel", 1, -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the first scene and the reasons of a failed window

TEST(FirstSceneTest, UpdaterOnlyWithUpdatesAndNoRestartAfterSetup) {
    struct Case {
        bool afterSetup;
        bool updatesEnabled;
        FirstScene expected;
    };
    // These are all four combinations of the two flags; only updates without a preceding setup
    // lead to the updater.
    for (const Case& c : {Case{false, true, FirstScene::Update}, Case{true, true, FirstScene::Main},
                          Case{false, false, FirstScene::Main}, Case{true, false, FirstScene::Main}}) {
        EXPECT_EQ(ChooseFirstScene(c.afterSetup, c.updatesEnabled), c.expected)
            << "after setup " << c.afterSetup << ", updates " << c.updatesEnabled;
    }
}

TEST(AfterSetupSwitchTest, OnlyAWholeArgumentCounts) {
    // A folder name that contains the switch is not the switch.
    SetProgramArguments({"/games/x-afterSetup/tarnhold", "-afterSetupX", "--afterSetup"});
    // The list holds three near misses: a path containing the switch, the switch with a letter
    // added and the switch with a second dash. A search for part of an argument would accept them.
    EXPECT_FALSE(HasProgramSwitch("-afterSetup"));
    SetProgramArguments({"/games/tarnhold", "-log", "-afterSetup"});
    EXPECT_TRUE(HasProgramSwitch("-afterSetup"));
    // The arguments outlive the test, so they are emptied again.
    SetProgramArguments({});
}

TEST(GLViewFailureTest, NamesTheSubErrorOfEachCode) {
    // Codes 1 to 4 have a sub-error of their own. Code 0 and the codes outside the range, 5 and
    // -1, give the bare reason.
    const std::vector<std::pair<std::int32_t, std::string>> cases{
        {0, "OpenGL"},
        {1, "OpenGL&sub-error=GlfwCreateWindow"},
        {2, "OpenGL&sub-error=GLVersionOld"},
        {3, "OpenGL&sub-error=GlewInit"},
        {4, "OpenGL&sub-error=GLFrameBufferNotSupport"},
        {5, "OpenGL"},
        {-1, "OpenGL"},
    };
    for (const auto& [code, reason] : cases) {
        EXPECT_EQ(GLViewFailureReason(code), reason) << code;
    }
}

TEST(WindowSizesTest, KeepTheirOrderWhichIsNotByArea) {
    const auto& sizes = GetWindowSizes();
    // Stops the test when the count is wrong, so that entries 11 and 12 are not read from a list
    // that is too short.
    ASSERT_EQ(sizes.size(), 37u);
    EXPECT_EQ(sizes.front(), std::make_pair(640, 480));
    EXPECT_EQ(sizes[11], std::make_pair(1440, 900));
    // This entry is narrower than the one before it, 1400 after 1440, so sorting the list by width
    // would break the expected order.
    EXPECT_EQ(sizes[12], std::make_pair(1400, 1050));
    EXPECT_EQ(sizes.back(), std::make_pair(11520, 6480));
}

// --- resource roots

class ResourceRootTest : public testing_support::TempDirTest {
protected:
    // The old search paths are saved before they are replaced, because TearDown puts them back.
    void SetUp() override {
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({temp.path() + "/"});
    }
    void TearDown() override {
        files->setDefaultResourceRootPath(savedRoot);
        files->setSearchPaths(savedPaths);
    }
    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    // The engine's root at start: the working folder.
    std::string savedRoot = workingFolder();

    static std::string workingFolder() {
        char buffer[4096];
        // The slash at the end matches the form of the search paths; a failed getcwd gives an
        // empty string.
        return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) + "/" : std::string();
    }
};

TEST_F(ResourceRootTest, SkippedUpdatesSearchTheGameFolderOfTheFirstPathAlone) {
    // Two files share one name, so the lookup below shows which folder was searched: only the one
    // in "game" may be found.
    temp.write("game/ClientConfig.xml", "<ClientConfig/>");
    temp.write("ClientConfig.xml", "<Other/>");
    for (bool debugger : {false, true}) {
        // Set anew on each pass, since PrepareResourceRoot replaces the paths. The second path
        // must be gone afterwards, with or without the debugger flag.
        files->setSearchPaths({temp.path() + "/", "/elsewhere/"});
        PrepareResourceRoot(debugger, false);
        EXPECT_TRUE(files->getGivenSearchPaths().empty()) << debugger;
        EXPECT_EQ(files->getSearchPaths(), std::vector<std::string>{temp.path() + "/game/"}) << debugger;
        EXPECT_EQ(files->fullPathForFilename("ClientConfig.xml"), temp.file("game/ClientConfig.xml")) << debugger;
    }
}

// --- window callbacks

class WindowCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Beeps are written to a list instead of being sounded. The handler captures `this`, so
        // TearDown has to restore the previous one before the fixture is destroyed.
        previousBeep = os::setBeepHandler([this](int hz, int ms) { beeps.emplace_back(hz, ms); });
        closeCalls = 0;
        focusCalls.clear();
        SetChainedWindowCallbacks(&recordFocus, &recordClose);
    }
    void TearDown() override {
        os::setBeepHandler(previousBeep);
        SetChainedWindowCallbacks(nullptr, nullptr);
        SetTeleportLoading(false);
        ReleaseOwnUpdateMutex();
        SoundSystem::destroyInstance();
    }

    static void recordFocus(GLFWwindow*, int focused) { focusCalls.push_back(focused); }
    static void recordClose(GLFWwindow*) { ++closeCalls; }

    // The chained callbacks are plain function pointers without access to the fixture object, so
    // their records are static. They survive from test to test, which is why SetUp clears them.
    static inline int closeCalls = 0;
    static inline std::vector<int> focusCalls;
    std::vector<std::pair<int, int>> beeps;
    os::BeepHandler previousBeep;
};

TEST_F(WindowCallbackTest, CloseIsRefusedWithABeepWhileUpdatingOrTeleportingAndAlwaysChained) {
    struct Case {
        const char* name;
        bool holdMutex;
        bool teleport;
        bool refused;
    };
    // Either reason alone is enough to refuse, and both together still give a single beep.
    for (const Case& c : {Case{"Free", false, false, false}, Case{"Teleport", false, true, true},
                          Case{"Installing", true, false, true}, Case{"Both", true, true, true}}) {
        beeps.clear();
        closeCalls = 0;
        if (c.holdMutex) {
            os::NamedMutex::Status status;
            // The process id in the name keeps test programs running at the same time from sharing
            // one mutex.
            SetOwnUpdateMutex(os::NamedMutex::create("Tarnhold-Test-" + std::to_string(getpid()), &status));
            ASSERT_TRUE(HasOwnUpdateMutex()) << c.name;
        }
        SetTeleportLoading(c.teleport);
        AppDelegate::OnWindowClose(nullptr);
        // The chained callback must run exactly once in each case, also when closing is refused.
        EXPECT_EQ(closeCalls, 1) << c.name;
        if (c.refused) {
            EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>{{523, 200}})) << c.name;
        } else {
            EXPECT_TRUE(beeps.empty()) << c.name;
        }
        // Both reasons are withdrawn here so that the next case starts free.
        ReleaseOwnUpdateMutex();
        SetTeleportLoading(false);
    }
}

TEST_F(WindowCallbackTest, FocusPausesAndResumesTheSoundAndChains) {
    SoundSystem* sound = SoundSystem::getInstance();
    sound->audioAvailable = true;
    AppDelegate::OnWindowFocus(nullptr, 0);
    EXPECT_TRUE(sound->paused);
    // While the window is out of focus a request to play must yield no sound, even though audio is
    // marked as available.
    EXPECT_EQ(sound->Play("any", false, 1.0f), SoundSystem::kNoSound);
    AppDelegate::OnWindowFocus(nullptr, 1);
    EXPECT_FALSE(sound->paused);
    // Both focus values must reach the chained callback unchanged and in order.
    EXPECT_EQ(focusCalls, (std::vector<int>{0, 1}));
    sound->audioAvailable = false;
}

TEST_F(WindowCallbackTest, IconifySetsTheFrameRateAndChainsNothing) {
    testing_support::MemorySettings settings;
    engine::Director* director = engine::Director::getInstance();
    AppDelegate::OnWindowIconify(nullptr, 1);
    EXPECT_TRUE(IsWindowMinimized());
    // Minimised, the game runs at 12 frames a second; restoring goes back to the target rate of
    // the settings.
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 12.0f);
    AppDelegate::OnWindowIconify(nullptr, 0);
    EXPECT_FALSE(IsWindowMinimized());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / GetTargetFps());
    // Only 1 means minimised.
    AppDelegate::OnWindowIconify(nullptr, 2);
    EXPECT_FALSE(IsWindowMinimized());
    EXPECT_TRUE(focusCalls.empty());
    EXPECT_EQ(closeCalls, 0);
}

TEST_F(WindowCallbackTest, ARestoredWindowGivesTheSkinnedVertexCacheFiveSeconds) {
    testing_support::MemorySettings settings;
    r_ResetSkinCache();
    SkinCacheHooks hooks;
    // The clock stands still at 42000 ms, which makes the expected times exact: 42000 + 5000 =
    // 47000 for both the last purge and the entry's last use.
    hooks.clockMs = [] { return 42000; };
    r_SetSkinCacheHooks(hooks);
    SkinCacheEntry* entry = r_AddSkinCacheEntry({1, 0, 0}, 3, 6, 72);
    // The entry is read through this pointer after the callbacks, so the test stops here if there
    // is none.
    ASSERT_NE(entry, nullptr);
    AppDelegate::OnWindowIconify(nullptr, 1);
    EXPECT_TRUE(GetRenderClientState().windowMinimized) << "the renderer sees the window minimised";
    AppDelegate::OnWindowIconify(nullptr, 0);
    EXPECT_FALSE(GetRenderClientState().windowMinimized);
    EXPECT_EQ(r_SkinCacheFigures().lastPurge, 47000);
    EXPECT_EQ(entry->lastUse, 47000);
    // The cache and the render state are shared by the whole program, so both are reset for later
    // tests.
    r_ResetSkinCache();
    GetRenderClientState() = RenderClientState{};
}

} // namespace
