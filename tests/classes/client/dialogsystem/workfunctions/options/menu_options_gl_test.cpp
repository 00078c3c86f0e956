// The options dialog: the resolution table and choices, the steppers, the
// switches with their rules, the reinstall marker, the sliders, and the
// options kept across a restart of the client.

#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "tests/classes/client/dialogsystem/workfunctions/options/options_fixture.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

using options_testing::OptionsMenuTest;
using Resolution = std::pair<std::int32_t, std::int32_t>;

// The order matters as well as the content: choices are indexed by position, and the table is not
// sorted by width, as 1440x900 stands before 1400x1050.
TEST(OptionsResolutionTest, TheTableInItsOrder) {
    const std::vector<Resolution> expected = {
        {640, 480},    {800, 480},    {800, 600},   {854, 480},   {1024, 600},  {1024, 768},  {1152, 864},
        {1200, 600},   {1280, 720},   {1280, 768},  {1280, 1024}, {1440, 900},  {1400, 1050}, {1536, 960},
        {1536, 1024},  {1600, 900},   {1600, 1024}, {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200},
        {2048, 1152},  {2048, 1536},  {2560, 1440}, {2560, 1600}, {2560, 2048}, {3200, 2048}, {3200, 2400},
        {3840, 2400},  {4096, 2160},  {5120, 4096}, {6400, 4096}, {6400, 4800}, {7680, 4320}, {7680, 4800},
        {10240, 5760}, {11520, 6480},
    };
    EXPECT_EQ(std::vector<Resolution>(options_menu::kResolutions.begin(), options_menu::kResolutions.end()), expected);
}

TEST(OptionsResolutionTest, ChoicesFitTheScreenAndKeepTheStoredOne) {
    // Only the width limits the list. At 1920 the first 21 table entries fit, 1920x1200 being the
    // last, and 1280x720 is at index 8. 1366x768 goes in front of 1152x864, which is narrower but
    // taller, so it gets index 6 of 22. 4000x3000 finds no wider or taller entry and is appended
    // at 21, although it exceeds the screen.
    const struct {
        const char* what;
        std::int32_t screenWidth;
        Resolution stored;
        std::size_t count;
        std::int32_t index;
    } cases[] = {
        {"a listed size", 1920, {1280, 720}, 21, 8},
        {"an unlisted size goes before the first wider or taller", 1920, {1366, 768}, 22, 6},
        {"larger than every choice goes last", 1920, {4000, 3000}, 22, 21},
        {"a narrow screen has no choices", 600, {1280, 720}, 0, 0},
        {"one choice", 640, {1280, 720}, 1, 0},
    };
    for (const auto& c : cases) {
        const options_menu::ResolutionChoices made =
            options_menu::BuildResolutionChoices(c.screenWidth, c.stored.first, c.stored.second);
        EXPECT_EQ(made.choices.size(), c.count) << c.what;
        EXPECT_EQ(made.index, c.index) << c.what;
        // With no choice or a single one the stored size is not added, and the index is 0 even for
        // an empty list, so there is no element to compare.
        if (c.count > 1) {
            EXPECT_EQ(made.choices[static_cast<std::size_t>(c.index)], c.stored) << c.what;
        }
    }
}

TEST(OptionsLevelTest, StepsOfAntialiasingAndAnisotropy) {
    // Up goes from 0 to 1 and then doubles, capped at 16, so 12 gives 16 and not 24. Down halves
    // with integer division, so 3 gives 1, 1 gives 0 and 0 stays.
    const struct {
        std::int32_t level;
        std::int32_t up;
        std::int32_t down;
    } cases[] = {{0, 1, 0}, {1, 2, 0}, {2, 4, 1}, {8, 16, 4}, {16, 16, 8}, {6, 12, 3}, {12, 16, 6}, {3, 6, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(options_menu::StepLevelUp(c.level), c.up) << c.level;
        EXPECT_EQ(options_menu::StepLevelDown(c.level), c.down) << c.level;
    }
}

TEST_F(OptionsMenuTest, TheResolutionSteppers) {
    // A size the table lacks, set before opening so that the dialog has to insert it between
    // 1024x768 and 1152x864.
    options().windowWidth = 1366;
    options().windowHeight = 768;
    ASSERT_TRUE(Open());
    EXPECT_EQ(TextOf("Resolution"), "1366x768");
    Click("ResolutionInc");
    EXPECT_EQ(TextOf("Resolution"), "1152x864");
    EXPECT_TRUE(Shown("NeedRestart"));
    EXPECT_EQ(std::make_pair(options().windowWidth, options().windowHeight), Resolution(1152, 864));
    Click("ResolutionDec");
    EXPECT_EQ(TextOf("Resolution"), "1366x768") << "the stored size stays among the choices";
    // Up to the last choice, and once more.
    for (int i = 0; i < 30; ++i) {
        Click("ResolutionInc");
    }
    HideNotice();
    // Cleared to isolate the next click: at the last choice it raises no restart notice, yet it
    // still asks for the window position to be reset.
    options().windowPositionReset = false;
    Click("ResolutionInc");
    EXPECT_FALSE(Shown("NeedRestart"));
    EXPECT_EQ(TextOf("Resolution"), "1920x1200");
    EXPECT_EQ(std::make_pair(options().windowWidth, options().windowHeight), Resolution(1920, 1200));
    EXPECT_TRUE(options().windowPositionReset);
    // A second opening offers the same choices.
    ASSERT_TRUE(Open());
    EXPECT_EQ(TextOf("Resolution"), "1920x1200");
    Click("ResolutionDec");
    EXPECT_EQ(TextOf("Resolution"), "1920x1080");
}

TEST_F(OptionsMenuTest, LevelAndLanguageSteppers) {
    options().antialiasingLevel = 0;
    options().anisotropyLevel = 1;
    // Not among the offered languages, so it is appended as the last choice; the clicks below show
    // the order ru, en, de.
    options().languageCode = "de";
    ASSERT_TRUE(Open());
    EXPECT_EQ(TextOf("Language"), "de") << "an unknown code is offered as itself";
    // The five clicks walk the levels 1, 2, 4, 8 and 16; level 1 is shown as Fxaa, not as a
    // multisample count.
    for (const char* shown : {"Fxaa", "Msaa 2x", "Msaa 4x", "Msaa 8x", "Msaa 16x"}) {
        Click("AntialiasingInc");
        EXPECT_EQ(TextOf("Antialiasing"), shown);
    }
    EXPECT_EQ(options().antialiasingLevel, 16);
    HideNotice();
    // Zeroed after the earlier clicks, so the 1 expected below can come only from the click at the
    // cap.
    GetFrameBufferSettings().rebuild = 0;
    Click("AntialiasingInc");
    EXPECT_EQ(TextOf("Antialiasing"), "Msaa 16x");
    EXPECT_FALSE(Shown("NeedRestart")) << "at 16 nothing changes";
    EXPECT_EQ(GetFrameBufferSettings().rebuild, 1) << "the world view sets its frame buffer up anew";
    // These settings are shared beyond this dialog, so the request is withdrawn before going on.
    GetFrameBufferSettings().rebuild = 0;

    Click("AnisotropyingDec");
    EXPECT_EQ(TextOf("Anisotropying"), "0x");
    EXPECT_EQ(options().anisotropyLevel, 0);

    Click("LanguageDec"); // from "de" (the last) to "en"
    Click("LanguageDec");
    EXPECT_EQ(options().languageCode, "ru");
    Click("LanguageDec");
    EXPECT_EQ(TextOf("Language"), "de") << "below the first comes the last";
    EXPECT_EQ(options().languageCode, "de");
}

TEST_F(OptionsMenuTest, SwitchesAndTheirRules) {
    // Each case runs in three steps: before sets the options while the controls have yet to be
    // opened on them, act works the controls, and check looks at options and controls in the same
    // open dialog.
    const struct {
        const char* what;
        std::function<void(OptionsMenuTest&)> before;
        std::function<void(OptionsMenuTest&)> act;
        std::function<void(OptionsMenuTest&)> check;
    } cases[] = {
        {"lights off lower the gamma to 0.4, lights on raise it to 0.7",
         [](OptionsMenuTest& t) {
             // Starts between the two gamma values, so both moves show: 0.5 drops to 0.4 with the
             // lights off, and the second click in the check raises it to 0.7. The slider must
             // follow without the dialog being reopened.
             t.options().lightingDisabled = false;
             t.options().shaderGamma = 0.5f;
         },
         [](OptionsMenuTest& t) { t.Click("DisableLight"); },
         [](OptionsMenuTest& t) {
             EXPECT_TRUE(t.options().lightingDisabled);
             EXPECT_FLOAT_EQ(t.options().shaderGamma, 0.4f);
             EXPECT_FLOAT_EQ(dynamic_cast<DialogSlider*>(t.Control("ControlGamma"))->GetPosition(), 0.4f);
             t.Click("DisableLight");
             EXPECT_FLOAT_EQ(t.options().shaderGamma, 0.7f);
         }},
        {"terrain normals stay off when lights were off at the start",
         [](OptionsMenuTest& t) {
             // The state in effect since the start is separate from the chosen one. The first
             // click turns the chosen lights on, but the one in effect still says off, so the
             // click on TerrainNormal is undone.
             t.options().lightingDisabledInEffect = true;
             t.options().lightingDisabled = true;
             t.options().terrainLayers = true;
             t.options().terrainNormal = false;
         },
         [](OptionsMenuTest& t) {
             t.Click("DisableLight");
             t.Click("TerrainNormal");
         },
         [](OptionsMenuTest& t) {
             EXPECT_FALSE(t.options().terrainNormal);
             EXPECT_FALSE(t.Checked("TerrainNormal"));
             EXPECT_TRUE(t.Shown("NeedRestart"));
         }},
        {"WASD unchecked stores Mouse, checked WASD; Arrows becomes WASD",
         [](OptionsMenuTest& t) { t.options().controlScheme = ClientOptions::kControlArrows; },
         [](OptionsMenuTest& t) {
             // Arrows has no mark of its own and shows as unchecked. The first click therefore
             // stores WASD and the second Mouse; this switch does not lead back to Arrows.
             EXPECT_FALSE(t.Checked("ControlWASD"));
             t.Click("ControlWASD");
         },
         [](OptionsMenuTest& t) {
             EXPECT_EQ(t.options().controlScheme, ClientOptions::kControlWasd);
             t.Click("ControlWASD");
             EXPECT_EQ(t.options().controlScheme, ClientOptions::kControlMouse);
             EXPECT_FALSE(t.Checked("ControlWASD"));
         }},
        {"full screen turns vertical sync on, a window off",
         [](OptionsMenuTest& t) {
             t.options().fullScreen = false;
             t.options().vsyncDisabled = true;
         },
         [](OptionsMenuTest& t) { t.Click("WindowMode"); },
         [](OptionsMenuTest& t) {
             // The option and its switch are negative: vsyncDisabled false, with DisableVSync
             // unchecked, means that vertical sync is on.
             EXPECT_TRUE(t.options().fullScreen);
             EXPECT_FALSE(t.options().vsyncDisabled);
             EXPECT_FALSE(t.Checked("DisableVSync"));
             EXPECT_TRUE(t.options().windowPositionReset);
             EXPECT_TRUE(t.Shown("NeedRestart"));
         }},
        {"switches that act at once show no notice", [](OptionsMenuTest& t) { t.options().colorDisabled = false; },
         [](OptionsMenuTest& t) { t.Click("DisableColor"); },
         [](OptionsMenuTest& t) {
             EXPECT_TRUE(t.options().colorDisabled);
             EXPECT_TRUE(t.Checked("DisableColor"));
             // The full screen case before this one raised the notice, so this also needs a new
             // opening to start with it hidden.
             EXPECT_FALSE(t.Shown("NeedRestart"));
         }},
        {"the movement pair", [](OptionsMenuTest& t) { t.options().moveType = true; },
         [](OptionsMenuTest& t) { t.Click("MoveTypeControl"); },
         [](OptionsMenuTest& t) {
             // One flag backs both buttons, so choosing one must clear the mark of the other.
             EXPECT_FALSE(t.options().moveType);
             EXPECT_TRUE(t.Checked("MoveTypeControl"));
             EXPECT_FALSE(t.Checked("MoveTypeSpeed"));
         }},
        {"the sound slider in the middle: sound 50, music unchanged",
         [](OptionsMenuTest& t) {
             // Two different volumes, neither equal to the expected 50, so a slider that wrote to
             // the wrong one would be noticed.
             t.options().soundVolume = 10;
             t.options().musicVolume = 30;
         },
         [](OptionsMenuTest& t) { t.Slide("ControlSound", 0.5f); },
         [](OptionsMenuTest& t) {
             EXPECT_EQ(t.options().soundVolume, 50);
             EXPECT_EQ(t.options().musicVolume, 30);
         }},
    };
    // The cases share one client and its options carry over, so a new case must set in before
    // whatever it depends on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before(*this);
        ASSERT_TRUE(Open());
        c.act(*this);
        c.check(*this);
    }
}

// A swap interval of 1 waits for the vertical sync and 0 does not, so the interval shows that a
// click reached the window and not just the options.
TEST_F(OptionsMenuTest, VerticalSyncActsOnTheWindowAtOnce) {
    options().vsyncDisabled = false;
    options().fullScreen = false;
    ASSERT_TRUE(Open());
    Click("DisableVSync");
    EXPECT_TRUE(options().vsyncDisabled);
    EXPECT_EQ(engine::getSwapInterval(), 0);
    EXPECT_FALSE(Shown("NeedRestart"));
    Click("DisableVSync");
    EXPECT_EQ(engine::getSwapInterval(), 1);
    Click("WindowMode"); // full screen: vertical sync on
    EXPECT_EQ(engine::getSwapInterval(), 1);
    // Vertical sync was on until here, so leaving full screen itself switches it off and marks
    // DisableVSync.
    Click("WindowMode"); // a window: off
    EXPECT_EQ(engine::getSwapInterval(), 0);
    EXPECT_TRUE(Checked("DisableVSync"));
}

TEST_F(OptionsMenuTest, ReinstallClickedTwiceLeavesNoMarker) {
    ASSERT_TRUE(Open());
    const std::string marker = options_menu::ReinstallMarkerPath();
    Click("ReInstall");
    EXPECT_TRUE(files->fileExists(marker));
    EXPECT_EQ(files->getStringFromFile(marker), "Yes");
    EXPECT_TRUE(Shown("ReInstallInfo"));
    EXPECT_TRUE(Checked("ReInstall"));
    // Opened again without a click in between, so the mark has to come from the file and not from
    // the button's earlier state.
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Checked("ReInstall")) << "the marker is found at the next opening";
    Click("ReInstall");
    EXPECT_FALSE(files->fileExists(marker));
    EXPECT_FALSE(Shown("ReInstallInfo"));
    EXPECT_FALSE(Shown("NeedRestart"));
}

TEST_F(OptionsMenuTest, ChangesOutliveARestartOfTheClient) {
    ASSERT_TRUE(Open());
    Click("DisableSnow");
    Click("UseMinFps");
    Click("ShadowDec");
    Slide("ControlMusic", 0.25f);
    Click("LanguageInc");
    // Copied by value because the client that owns the options is about to be stopped. Taking the
    // values after the clicks also keeps the test independent of the defaults.
    const bool snow = options().snowDisabled;
    const bool minFps = options().useMinFps;
    const std::int32_t shadow = options().shadowQuality;
    const std::string language = options().languageCode;
    // The order counts: save while the client still exists, stop it, drop the settings instance,
    // then start anew. If the instance were kept, values still in its memory could pass for stored
    // ones.
    options().Save(false);
    StopClient();
    engine::UserDefault::destroyInstance();
    StartClient();
    EXPECT_EQ(options().snowDisabled, snow);
    EXPECT_EQ(options().useMinFps, minFps);
    EXPECT_EQ(options().shadowQuality, shadow);
    // The slider position 0.25 is stored as a whole percentage, 25.
    EXPECT_EQ(options().musicVolume, 25);
    // The layouts' loader sets the tests' language; the store kept the
    // other.
    EXPECT_EQ(engine::UserDefault::getInstance()->getString("LanguageCode", ""), language);
}

} // namespace
