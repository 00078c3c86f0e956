/*
 * Checks how client options are loaded from a settings file, repaired, applied and saved again,
 * and how the remembered login is kept in a file of its own. A typical test writes settings into a
 * temporary folder, opens a fresh store over them, loads a ClientOptions against made-up machine
 * facts and compares fields, store values or file bytes. The settings store, the file helper and
 * the sources for login keys, dates and particle counts are shared by the whole process, so the
 * fixture sets or clears them around each test. Within a test the order matters: settings and
 * sources must be in place before Load, and a store must be reopened before a second object can
 * show what reached the disk.
 */
#include "classes/client/client_options.h"

#include "classes/common/client_services.h"
#include "classes/common/keyboard_tables.h"
#include "classes/common/launcher_state.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/user_default.h"
#include "engine/platform/user_default_data.h"
#include "os/protected_store.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using engine::FileUtils;
using engine::UserDefault;
using engine::UserDefaultData;
using testing_support::TempDir;

namespace fs = std::filesystem;

// The login tests seal a proof under kMachine and kUser, then try to open it with one of the two
// replaced, so the two machine ids must differ.
const std::string kMachine = "00112233445566778899aabbccddeeff";
const std::string kOtherMachine = "ffeeddccbbaa99887766554433221100";
const std::string kUser = "1000";
const std::string kProof = "remembered-proof-7d1a";
// Video memory is given in KiB, so 2 GiB is 2 * 1048576 = 2097152, and the "just under 3 GiB" case
// is 3145728 - 1 = 3145727.
constexpr std::int64_t kGib = 1024 * 1024; // in KiB

// An ordinary machine: no video-memory figure, GL 4.5, a 1600 x 900 desktop
// and a 1280 x 720 window at (100, 50).
MachineFacts ordinaryMachine() {
    MachineFacts facts;
    facts.rendererName = "llvmpipe";
    facts.glVersion = 4.5f;
    facts.hasTexture3D = true;
    facts.desktopWidth = 1600;
    facts.desktopHeight = 900;
    // The window is supplied as a callback, not as a value; WindowPositionOnSave replaces it
    // before Load to act out a minimised window.
    facts.window = []() {
        WindowFacts window;
        window.hasWindow = true;
        window.pixelWidth = 1280;
        window.pixelHeight = 720;
        window.x = 100;
        window.y = 50;
        return window;
    };
    return facts;
}

// Sets the flag along with the figure, because a figure without hasVideoMemoryInfo is ignored when
// the GPU is classified.
MachineFacts machineWithGpu(std::int64_t kilobytes, const char* renderer) {
    MachineFacts facts = ordinaryMachine();
    facts.hasVideoMemoryInfo = true;
    facts.videoMemoryKilobytes = kilobytes;
    facts.rendererName = renderer;
    return facts;
}

// Settings in a temporary writable folder ("UserDefault.xml" there), the
// remembered login under a machine and user id of the test's choosing.
class ClientOptionsTest : public testing_support::TempDirTest {
protected:
    // Both singletons are dropped first so that no store or path from an earlier test is carried
    // over. The writable path has to be set before a store is opened, since the settings file is
    // looked for in that folder.
    void SetUp() override {
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
        FileUtils::getInstance()->setWritablePath(temp.path() + "/");
        UserDefault::setUserDefaultFileName(UserDefault::kDefaultFileName);
        useLoginKeys(kMachine, kUser);
    }
    // The sources outlive the test body unless they are cleared. The particle count source in
    // EffectLimitIsFixedAtTheFirstCall refers to a local variable of that test, which is gone by
    // now, so it must not stay installed.
    void TearDown() override {
        SetRememberedLoginKeysSource(nullptr);
        SetLiveParticleSystemCount(nullptr);
        SetLocalDateSource(nullptr);
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
    }

    // Replaces the key source while the file path stays the same, which lets a test open one
    // sealed file under different ids. The lambda holds copies, so it does not depend on the
    // caller's strings.
    void useLoginKeys(const std::string& machine, const std::string& user) {
        const std::string path = loginFile();
        SetRememberedLoginKeysSource([path, machine, user]() { return RememberedLoginKeys{path, machine, user}; });
    }
    std::string loginFile() const { return temp.file(kRememberedLoginFileName); }

    // Writes the settings file with these elements and opens a fresh store on
    // it.
    void writeSettings(const std::string& elements) {
        // The old store goes before the file is written, so that nothing it writes out on the way
        // can land over the new text.
        UserDefault::destroyInstance();
        // The elements are put in as given, usually without a type attribute, although the store
        // adds one when it saves. Loading therefore has to cope with untyped elements.
        temp.write("UserDefault.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userDefaultRoot>\n" + elements +
                                          "</userDefaultRoot>\n");
        UserDefaultData::install();
    }
    // Writes the store out and opens a fresh one over the file.
    void reopenSettings() {
        UserDefault::destroyInstance();
        UserDefaultData::install();
    }
    // Reads the file and not the open store, so a value that is still only in memory does not show
    // up here.
    std::string settingsText() const { return TempDir::read(temp.file("UserDefault.xml")); }
    UserDefault& store() { return *UserDefault::getInstance(); }
};

// With no stored elements, each value comes from a built-in default or from the machine. The 1280
// x 720 window, for instance, follows from the desktop width of 1600, which lies between 1280 and
// 1920.
TEST_F(ClientOptionsTest, DefaultsOfAnOrdinaryMachine) {
    writeSettings("");
    ClientOptions options;
    options.Load(ordinaryMachine());

    EXPECT_EQ(options.GetGpuClass(), GpuClass::kOrdinary);
    EXPECT_EQ(options.musicVolume, 50);
    EXPECT_EQ(options.antialiasingLevel, 4);
    EXPECT_EQ(options.anisotropyLevel, 8);
    EXPECT_EQ(options.windowWidth, 1280);
    EXPECT_EQ(options.windowHeight, 720);
    EXPECT_EQ(options.graphicsQuality, 2);
    EXPECT_EQ(options.graphicsQualityInEffect, 2);
    EXPECT_FALSE(options.lowestQuality);
    EXPECT_FALSE(options.allEffects);
    EXPECT_EQ(options.shadowQuality, 5);
    EXPECT_FALSE(options.shadowsOff);
    EXPECT_FLOAT_EQ(options.renderRange, 0.25f);
    EXPECT_FLOAT_EQ(options.shaderGamma, 0.7f);
    EXPECT_FLOAT_EQ(options.cameraDistance, 1000.0f);
    EXPECT_EQ(options.controlScheme, ClientOptions::kControlWasd);
    EXPECT_EQ(options.ownColorSet, 0x4600FF00);
    EXPECT_EQ(options.chatAutoSaveSeconds, 600);
    EXPECT_TRUE(options.vsyncDisabled);
    EXPECT_TRUE(options.terrainLayers);
    EXPECT_TRUE(options.controlsPanelShown);
    EXPECT_TRUE(options.detailDisabled); // no ".asset-scale"
    EXPECT_EQ(options.languageCode, "ru");
    // Without stored key names each binding keeps its table default; the settings key is printed
    // to tell which one failed.
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        EXPECT_EQ(options.keyCodes[i], kKeyBindings[i].defaultCode) << kKeyBindings[i].settingsKey;
    }
    // Screenshot defaults, with the MSAA flag of the antialiasing level.
    std::string on;
    // Joins the names of the flags that are on, in table order and each with a trailing space. One
    // comparison thus also proves that all the other flags are off.
    for (std::size_t i = 0; i < ClientOptions::kScreenshotFlagCount; ++i) {
        if (options.screenshotFlags[i] != 0) {
            on += std::string(ClientOptions::kScreenshotFlagNames[i]) + " ";
        }
    }
    EXPECT_EQ(on, "ui head terrain skybox objects active msaa4 png ");
}

// Ties the numeric default codes to readable key names by position. The names must stay in the
// order of kKeyBindings, and a new binding needs its name at the same index, or the tail of the
// array is left with null pointers.
TEST_F(ClientOptionsTest, DefaultKeysAreTheNamedKeysAndNoneIsReserved) {
    const char* const names[kKeyBindingCount] = {
        "a", "p", "y", "u", "m", "h", "r", "tab", "f1", "i", "o", "space", "x",           "z", "enter", "q",
        "w", "e", "`", "n", "t", "1", "2", "3",   "5",  "4", "6", "f",     "printscreen", "7", "k",     "j"};
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        EXPECT_EQ(KeyCodeFromName(names[i]), kKeyBindings[i].defaultCode) << names[i];
    }
    // An empty string stands for a key without a stored name, so resolving a full set of them must
    // hand the defaults back unchanged.
    const std::array<std::string, kKeyBindingCount> unset{};
    std::array<std::int32_t, kKeyBindingCount> defaults{};
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        defaults[i] = kKeyBindings[i].defaultCode;
    }
    EXPECT_EQ(ResolveKeyBindings(defaults, unset), defaults);
}

// Walks the edges of the classes: exactly 2 GiB is still ordinary, anything above it is strong,
// and 3 GiB is very strong. A renderer name containing "Intel" stays ordinary even with 8 GiB, but
// the match is case-sensitive, so "intel arc" is judged by its memory.
TEST_F(ClientOptionsTest, GpuClassAndTheDefaultsItDecides) {
    struct Case {
        const char* what;
        MachineFacts facts;
        GpuClass gpu;
        std::int32_t quality;
        std::int32_t shadow;
        std::int32_t anisotropy;
        float renderRange;
    };
    MachineFacts noFigure = ordinaryMachine();
    noFigure.videoMemoryKilobytes = 8 * kGib; // but hasVideoMemoryInfo is false
    MachineFacts driverAnisotropy = machineWithGpu(4 * kGib, "Radeon RX");
    // The driver's limit is cut to a whole number, 4.9 becoming 4, and takes precedence over the
    // 16 that this GPU class would otherwise get.
    driverAnisotropy.maxAnisotropy = 4.9f;
    const Case cases[] = {
        {"no memory figure", noFigure, GpuClass::kOrdinary, 2, 5, 8, 0.25f},
        {"exactly 2 GiB", machineWithGpu(2 * kGib, "GeForce"), GpuClass::kOrdinary, 2, 5, 8, 0.25f},
        {"2.5 GiB", machineWithGpu(5 * kGib / 2, "GeForce GTX"), GpuClass::kStrong, 4, 6, 16, 0.6f},
        {"just under 3 GiB", machineWithGpu(3 * kGib - 1, "GeForce"), GpuClass::kStrong, 4, 6, 16, 0.6f},
        {"3 GiB", machineWithGpu(3 * kGib, "GeForce"), GpuClass::kVeryStrong, 4, 7, 16, 0.6f},
        {"Intel with 8 GiB", machineWithGpu(8 * kGib, "Mesa Intel(R) UHD Graphics"), GpuClass::kOrdinary, 2, 5, 8,
         0.25f},
        {"lower-case intel", machineWithGpu(8 * kGib, "intel arc"), GpuClass::kVeryStrong, 4, 7, 16, 0.6f},
        {"driver anisotropy truncated", driverAnisotropy, GpuClass::kVeryStrong, 4, 7, 4, 0.6f},
    };
    for (const Case& c : cases) {
        // Starts each case from empty settings, so that the values checked are the defaults the
        // GPU class decides and not stored choices.
        writeSettings("");
        EXPECT_EQ(ClassifyGpu(c.facts), c.gpu) << c.what;
        ClientOptions options;
        options.Load(c.facts);
        EXPECT_EQ(options.GetGpuClass(), c.gpu) << c.what;
        EXPECT_EQ(options.graphicsQuality, c.quality) << c.what;
        EXPECT_EQ(options.shadowQuality, c.shadow) << c.what;
        EXPECT_EQ(options.anisotropyLevel, c.anisotropy) << c.what;
        EXPECT_FLOAT_EQ(options.renderRange, c.renderRange) << c.what;
        // The effects default follows the quality: the rows with quality 4 expect it on, those
        // with quality 2 expect it off.
        EXPECT_EQ(options.allEffects, c.quality >= 3) << c.what;
    }
}

// Combines several causes in one load. Disabling the light turns normal maps off and lowers the
// default gamma from 0.7 to 0.4, while quality 0 brings lowest quality and no shadows, where an
// ordinary machine would get shadow quality 5. The 1024-wide desktop is too small for 1280 x 720,
// so the window takes the desktop's size.
TEST_F(ClientOptionsTest, MachineAndLightingDecideTheOtherDefaults) {
    writeSettings("<Render:DisableLight>true</Render:DisableLight><Render:QualityGraphics>0</Render:QualityGraphics>");
    MachineFacts oldGl = ordinaryMachine();
    oldGl.glVersion = 2.1f;
    oldGl.hasTexture3D = false;
    oldGl.desktopWidth = 1024;
    oldGl.desktopHeight = 768;
    // The marker switches detail on: without it, as on the ordinary machine, detailDisabled is
    // true.
    oldGl.hasAssetScaleMarker = true;
    ClientOptions options;
    options.Load(oldGl);
    EXPECT_TRUE(options.lightingDisabled);
    EXPECT_TRUE(options.lightingDisabledInEffect);
    EXPECT_TRUE(options.normalMapsOffInEffect);
    EXPECT_FALSE(options.terrainLayers);
    EXPECT_FALSE(options.terrainNormal);
    EXPECT_FALSE(options.terrainPbr);
    EXPECT_FLOAT_EQ(options.shaderGamma, 0.4f);
    EXPECT_TRUE(options.lowestQuality);
    EXPECT_EQ(options.shadowQuality, 0);
    EXPECT_TRUE(options.shadowsOff);
    EXPECT_FALSE(options.detailDisabled);
    EXPECT_EQ(options.windowWidth, 1024);
    EXPECT_EQ(options.windowHeight, 768);

    std::int32_t width = 0;
    std::int32_t height = 0;
    // Tries the widths on both sides of each limit with the height fixed at 800. Below 1280 the
    // desktop's own size is returned, from 1280 to 1920 the result is 1280 x 720, and 1921 already
    // gives 1920 x 1080.
    for (const auto& [desktop, expectedWidth, expectedHeight] :
         {std::tuple{1279, 1279, 800}, std::tuple{1280, 1280, 720}, std::tuple{1920, 1280, 720},
          std::tuple{1921, 1920, 1080}}) {
        DefaultResolutionForDesktop(desktop, 800, width, height);
        EXPECT_EQ(width, expectedWidth) << desktop;
        EXPECT_EQ(height, expectedHeight) << desktop;
    }
}

// A reserved key or a duplicate discards the whole set of chosen keys, whereas an unknown or empty
// name affects only its own binding. Names are case-sensitive: "escape" is reserved and reverts
// everything, but "Escape" is unknown and just leaves Map on its default.
TEST_F(ClientOptionsTest, KeyBindingsAreAllOrNothingOverReservedKeysAndDuplicates) {
    const std::int32_t g = KeyCodeFromName("g");
    const std::int32_t f3 = KeyCodeFromName("f3");
    ASSERT_NE(g, 0);
    ASSERT_NE(f3, 0);
    struct Case {
        const char* what;
        std::string elements;
        std::int32_t map;
        std::int32_t help;
    };
    // 136 is the code of m, the default for Map, and 47 that of f1, the default for Help.
    // Duplicates are looked for in the final set: Help on "a" clashes with another binding's
    // default, while Map and Help trading places gives 47 and 136 with no clash.
    const Case cases[] = {
        {"chosen keys load", "<Keyboard:Map>g</Keyboard:Map><Keyboard:Help>f3</Keyboard:Help>", g, f3},
        {"reserved f2 reverts all", "<Keyboard:Map>f2</Keyboard:Map><Keyboard:Help>f3</Keyboard:Help>", 136, 47},
        {"reserved escape reverts all", "<Keyboard:Help>escape</Keyboard:Help><Keyboard:Map>g</Keyboard:Map>", 136, 47},
        {"two on m revert all", "<Keyboard:Map>m</Keyboard:Map><Keyboard:Help>m</Keyboard:Help>", 136, 47},
        {"a key of another default reverts all", "<Keyboard:Help>a</Keyboard:Help><Keyboard:Map>g</Keyboard:Map>", 136,
         47},
        {"unknown name keeps only that default", "<Keyboard:Map>Escape</Keyboard:Map><Keyboard:Help>f3</Keyboard:Help>",
         136, f3},
        {"empty name keeps that default", "<Keyboard:Map></Keyboard:Map><Keyboard:Help>f3</Keyboard:Help>", 136, f3},
        {"swapped keys are no duplicates", "<Keyboard:Map>f1</Keyboard:Map><Keyboard:Help>m</Keyboard:Help>", 47, 136},
    };
    for (const Case& c : cases) {
        // "Stop" on v is a valid choice of its own: it holds unless the
        // whole set reverts.
        writeSettings(c.elements + "<Keyboard:Stop>v</Keyboard:Stop>");
        ClientOptions options;
        options.Load(ordinaryMachine());
        EXPECT_EQ(options.keyCodes[kKeyMap], c.map) << c.what;
        EXPECT_EQ(options.keyCodes[kKeyHelp], c.help) << c.what;
        // Both defaults together mark a full revert, and Stop must then be back on its default 59.
        // In the unknown-name case Map is 136 but Help is f3, so this is false and Stop has to
        // keep v.
        const bool reverted = c.map == 136 && c.help == 47;
        EXPECT_EQ(options.keyCodes[kKeyStop], reverted ? 59 : KeyCodeFromName("v")) << c.what;
    }
}

// The auto-save time may be 0 or at least 60 seconds: 10 and 59 rise to 60, while 0 and 61 stay.
// Cargo types 7 and -1 fall back to 0, but 3 is kept. The light scale is held between 0 and 1, so
// 2.5 becomes 1 and -3 becomes 0, and nan ends up as 1.
TEST_F(ClientOptionsTest, InvalidValuesAreRepaired) {
    struct Case {
        const char* elements;
        std::int32_t autoSave;
        std::int32_t cargo;
        float lightScale;
        std::int32_t control;
    };
    // The control names are matched by exact case. "wasd" in lower case is not recognised and
    // yields the mouse scheme, whereas a missing element yields WASD.
    const Case cases[] = {
        {"<Chat:AutoSaveTimeSeconds>10</Chat:AutoSaveTimeSeconds><Game:InvCargoType>7</Game:InvCargoType>"
         "<Render:LightScale>2.5</Render:LightScale><Game:Control>Arrows</Game:Control>",
         60, 0, 1.0f, ClientOptions::kControlArrows},
        {"<Chat:AutoSaveTimeSeconds>0</Chat:AutoSaveTimeSeconds><Game:InvCargoType>-1</Game:InvCargoType>"
         "<Render:LightScale>-3</Render:LightScale><Game:Control>Mouse</Game:Control>",
         0, 0, 0.0f, ClientOptions::kControlMouse},
        {"<Chat:AutoSaveTimeSeconds>59</Chat:AutoSaveTimeSeconds><Game:InvCargoType>3</Game:InvCargoType>"
         "<Render:LightScale>0.5</Render:LightScale><Game:Control>wasd</Game:Control>",
         60, 3, 0.5f, ClientOptions::kControlMouse},
        {"<Chat:AutoSaveTimeSeconds>61</Chat:AutoSaveTimeSeconds><Render:LightScale>nan</Render:LightScale>", 61, 0,
         1.0f, ClientOptions::kControlWasd},
    };
    for (const Case& c : cases) {
        writeSettings(c.elements);
        ClientOptions options;
        options.Load(ordinaryMachine());
        EXPECT_EQ(options.chatAutoSaveSeconds, c.autoSave) << c.elements;
        EXPECT_EQ(options.cargoInventoryType, c.cargo) << c.elements;
        EXPECT_FLOAT_EQ(options.lightScale, c.lightScale) << c.elements;
        EXPECT_EQ(options.controlScheme, c.control) << c.elements;
    }
}

// Separates what is selected from what is in effect. Choosing quality 1 and disabling the light
// changes the stored choice, but the values in effect stay at 2 and false until a new object loads
// the saved file.
TEST_F(ClientOptionsTest, SelectedValuesRoundTripThroughTheSettingsFile) {
    writeSettings("<Network:AssetsAsOriginal>true</Network:AssetsAsOriginal>");
    {
        // The inner scope ends this object before the store is reopened, so the second load can
        // take its values only from the file.
        ClientOptions options;
        options.Load(ordinaryMachine());
        options.musicVolume = 17;
        options.graphicsQuality = 1; // selected; in effect stays until the next start
        options.shadowQuality = 3;
        options.lightingDisabled = true;
        options.controlScheme = ClientOptions::kControlArrows;
        options.keyCodes[kKeyMap] = KeyCodeFromName("g");
        options.keyCodes[kKeyScreenShot] = KeyCodeFromName("f12");
        options.renderRange = 0.75f;
        options.lastLoginName = "pilot@example.org";
        options.languageCode = "en";
        options.Save(true);
        EXPECT_EQ(options.graphicsQualityInEffect, 2);
        EXPECT_FALSE(options.lightingDisabledInEffect);
    }
    reopenSettings();
    // Looks at the raw text because it also shows what must be absent: the assets element written
    // at the start has to be gone after the save, and the login proof must not appear under its
    // old key.
    const std::string text = settingsText();
    EXPECT_NE(text.find("<Keyboard:Map type=\"str\">g</Keyboard:Map>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Game:Control type=\"str\">Arrows</Game:Control>"), std::string::npos);
    EXPECT_EQ(text.find("Network:AssetsAsOriginal"), std::string::npos);
    EXPECT_EQ(text.find("LicenseKey"), std::string::npos);
    EXPECT_EQ(text.find("UseMaxFps"), std::string::npos); // read-only

    ClientOptions again;
    again.Load(ordinaryMachine());
    EXPECT_EQ(again.musicVolume, 17);
    EXPECT_EQ(again.graphicsQuality, 1);
    EXPECT_EQ(again.graphicsQualityInEffect, 1);
    EXPECT_EQ(again.shadowQuality, 3);
    EXPECT_TRUE(again.lightingDisabledInEffect);
    EXPECT_EQ(again.controlScheme, ClientOptions::kControlArrows);
    EXPECT_EQ(again.keyCodes[kKeyMap], KeyCodeFromName("g"));
    EXPECT_EQ(again.keyCodes[kKeyScreenShot], KeyCodeFromName("f12"));
    EXPECT_FLOAT_EQ(again.renderRange, 0.75f);
    EXPECT_EQ(again.lastLoginName, "pilot@example.org");
    EXPECT_EQ(again.languageCode, "en");
}

// Changes the name in the object once and saves twice, so that only the argument to Save can
// explain why the stored name differs.
TEST_F(ClientOptionsTest, TheLoginNameIsWrittenOnlyWhenTheLoginIsKept) {
    writeSettings("<LastEmail>old@example.org</LastEmail>");
    ClientOptions options;
    options.Load(ordinaryMachine());
    options.lastLoginName = "new@example.org";
    options.Save(false);
    EXPECT_EQ(store().getString("LastEmail", ""), "old@example.org");
    options.Save(true);
    EXPECT_EQ(store().getString("LastEmail", ""), "new@example.org");
}

// The window's own place is stored unless it was reset or has no border, in which case 40, 40 is
// written. A minimised window writes no position, so the earlier 7, 8 must survive.
TEST_F(ClientOptionsTest, WindowPositionOnSave) {
    struct Case {
        const char* what;
        std::string elements;
        bool reset;
        bool iconified;
        std::int32_t x;
        std::int32_t y;
    };
    const Case cases[] = {
        {"the window's place", "", false, false, 100, 50},
        {"reset by the options menu", "", true, false, 40, 40},
        {"no border", "<Window:Border>0</Window:Border>", false, false, 40, 40},
        {"minimised keeps the last place", "<WinPosX>7</WinPosX><WinPosY>8</WinPosY>", false, true, 7, 8},
    };
    for (const Case& c : cases) {
        writeSettings(c.elements);
        MachineFacts facts = ordinaryMachine();
        if (c.iconified) {
            facts.window = []() {
                WindowFacts window;
                window.hasWindow = true;
                window.iconified = true;
                // Windows reports a far off-screen place like this for a minimised window; storing
                // it would bring the window back out of sight at the next start.
                window.x = -32000;
                window.y = -32000;
                return window;
            };
        }
        ClientOptions options;
        options.Load(facts);
        options.windowPositionReset = c.reset;
        options.Save(false);
        // The fallback of -1 is not expected by any case, so a position that was never stored
        // fails the check.
        EXPECT_EQ(store().getInteger("WinPosX", -1), c.x) << c.what;
        EXPECT_EQ(store().getInteger("WinPosY", -1), c.y) << c.what;
    }
}

// The list is written on Save when the client is full screen or updates are skipped, and only if
// there is at least one monitor. Numbering starts at 0, and a monitor without a name keeps its
// line and number.
TEST_F(ClientOptionsTest, MonitorListEndsLinesInCrLfAndNamesUnnamedOnesError) {
    struct Case {
        const char* what;
        bool fullScreen;
        bool updatesSkipped;
        std::vector<std::optional<std::string>> monitors;
        const char* expected; // null: no file
    };
    const Case cases[] = {
        {"full screen", true, false, {std::string("DP-1"), std::nullopt}, "#0 DP-1\r\n#1 ERROR\r\n"},
        {"updates skipped", false, true, {std::string("HDMI-A-1")}, "#0 HDMI-A-1\r\n"},
        {"windowed", false, false, {std::string("DP-1")}, nullptr},
        {"no monitor", true, false, {}, nullptr},
    };
    for (const Case& c : cases) {
        // The file of the previous case has to go, or the "windowed" case would find the list left
        // by "updates skipped" and fail.
        fs::remove(temp.file(".monitors"));
        writeSettings("");
        MachineFacts facts = ordinaryMachine();
        facts.updatesSkipped = c.updatesSkipped;
        facts.monitorNames = c.monitors;
        ClientOptions options;
        options.Load(facts);
        // Full screen is set on the loaded options because it is a user's choice, while the
        // skipped updates come in with the machine facts.
        options.fullScreen = c.fullScreen;
        options.Save(false);
        EXPECT_EQ(fs::exists(temp.file(".monitors")), c.expected != nullptr) << c.what;
        if (c.expected != nullptr) {
            EXPECT_EQ(TempDir::read(temp.file(".monitors")), c.expected) << c.what;
        }
    }
}

// The return value tells whether the frame buffer has a size of its own; the width and height are
// filled in either way. Scale 1 returns true although its size equals the window's, while 0 and
// values out of range return false with the window's size.
TEST_F(ClientOptionsTest, FrameBufferSizes) {
    struct Case {
        std::int32_t scale;
        bool own;
        std::int32_t width;
        std::int32_t height;
    };
    // Scale 2 divides by 1.5, so 1280 gives 853 after truncation, and 3, 4 and 7 divide by 2, 3
    // and 6. From 8 on the size doubles with each step: 8 is twice the window, 9 four times and 11
    // sixteen times, 1280 * 16 = 20480.
    const Case cases[] = {
        {0, false, 1280, 720},    {1, true, 1280, 720},   {2, true, 853, 480},    {3, true, 640, 360},
        {4, true, 426, 240},      {7, true, 213, 120},    {8, true, 2560, 1440},  {9, true, 5120, 2880},
        {11, true, 20480, 11520}, {12, false, 1280, 720}, {-1, false, 1280, 720},
    };
    for (const Case& c : cases) {
        writeSettings("<Render:FrameBufferScale>" + std::to_string(c.scale) + "</Render:FrameBufferScale>");
        ClientOptions options;
        options.Load(ordinaryMachine());
        std::int32_t width = 0;
        std::int32_t height = 0;
        EXPECT_EQ(options.GetFrameBufferSize(width, height), c.own) << c.scale;
        EXPECT_EQ(width, c.width) << c.scale;
        EXPECT_EQ(height, c.height) << c.scale;
    }
}

// With UseMinFps a stored 25 is kept and 24 becomes 30. Without it 24 becomes 60, the same as when
// nothing is stored.
TEST_F(ClientOptionsTest, TargetFpsFollowsTheLoadedOptions) {
    struct Case {
        const char* elements;
        float fps;
    };
    const Case cases[] = {
        {"<Render:FPS>24</Render:FPS>", 60.0f},
        {"<Render:FPS>24</Render:FPS><UseMinFps>true</UseMinFps>", 30.0f},
        {"<Render:FPS>25</Render:FPS><UseMinFps>true</UseMinFps>", 25.0f},
        {"", 60.0f},
    };
    for (const Case& c : cases) {
        writeSettings(c.elements);
        // From the second case on this holds because the previous case's options were destroyed at
        // the end of the loop body. It also makes sure that the next line takes its answer from
        // the store.
        EXPECT_FALSE(AreClientOptionsLoaded());
        EXPECT_FLOAT_EQ(GetTargetFps(), c.fps) << "store: " << c.elements;
        ClientOptions options;
        options.Load(ordinaryMachine());
        EXPECT_TRUE(AreClientOptionsLoaded());
        EXPECT_FLOAT_EQ(GetTargetFps(), c.fps) << "options: " << c.elements;
        // The options menu's change counts at once, the store's does not.
        options.targetFps = 90;
        store().setInteger("Render:FPS", 40);
        EXPECT_FLOAT_EQ(GetTargetFps(), 90.0f);
    }
    // The last object has gone out of scope with the loop, so nothing may count as loaded any
    // more.
    EXPECT_FALSE(AreClientOptionsLoaded());
}

// Winter runs from 9 December to 31 January. The "-snow" switch forces it at other dates, but must
// match a whole argument, and the option that disables snow overrides both the date and the
// switch. Dates are given month first.
TEST_F(ClientOptionsTest, WinterFollowsTheDateTheSnowOptionAndTheWholeSwitch) {
    // The program arguments are shared by the process and not reset by the fixture, so the test
    // keeps them and puts them back at its end.
    const std::vector<std::string> savedArguments = GetProgramArguments();
    struct Case {
        const char* what;
        LocalDate date;
        bool snowDisabled;
        std::vector<std::string> arguments;
        bool winter;
    };
    const Case cases[] = {
        {"10 December", {12, 10}, false, {"client"}, true},
        {"9 December", {12, 9}, false, {"client"}, true},
        {"8 December", {12, 8}, false, {"client"}, false},
        {"31 January", {1, 31}, false, {"client"}, true},
        {"1 February", {2, 1}, false, {"client"}, false},
        {"10 December, snow off", {12, 10}, true, {"client"}, false},
        {"-snow in June", {6, 15}, false, {"client", "-snow"}, true},
        {"-snow with snow off", {6, 15}, true, {"client", "-snow"}, false},
        {"-snowy is not -snow", {6, 15}, false, {"client", "-snowy"}, false},
        {"-snow inside an argument", {6, 15}, false, {"client", "x-snow"}, false},
    };
    for (const Case& c : cases) {
        // The plain rule is checked first, with the switch worked out here from the second
        // argument. The same answer is then expected from IsWinterSeason, which has to find the
        // switch and the date by itself.
        EXPECT_EQ(WinterSeasonFrom(c.snowDisabled, c.date, c.arguments.size() > 1 && c.arguments[1] == "-snow"),
                  c.winter)
            << c.what;
        SetProgramArguments(c.arguments);
        const LocalDate date = c.date;
        SetLocalDateSource([date]() { return date; });
        writeSettings(c.snowDisabled ? "<DisableSnow>true</DisableSnow>" : "");
        // Asked once before and once after Load, because the snow option is read from the store
        // until options are loaded.
        EXPECT_EQ(IsWinterSeason(), c.winter) << "store: " << c.what;
        ClientOptions options;
        options.Load(ordinaryMachine());
        EXPECT_EQ(IsWinterSeason(), c.winter) << "options: " << c.what;
    }
    SetLocalDateSource([]() { return LocalDate{4, 1}; });
    EXPECT_TRUE(IsAprilFirst());
    SetLocalDateSource([]() { return LocalDate{4, 2}; });
    EXPECT_FALSE(IsAprilFirst());
    SetProgramArguments(savedArguments);
}

// DisableEffect wins over AllEffect even with nothing live, and AllEffect alone lifts the limit.
// Otherwise the quality sets it, with the limit itself still allowed: 20 passes and 21 fails at
// quality 0, 80 passes and 81 fails at quality 2.
TEST_F(ClientOptionsTest, EffectLimitIsFixedAtTheFirstCall) {
    std::int32_t live = 0;
    // Captured by reference so that each case can change the count without installing a new
    // source.
    SetLiveParticleSystemCount([&live]() { return live; });
    struct Case {
        const char* elements;
        std::int32_t live;
        bool allowed;
    };
    const Case cases[] = {
        {"<DisableEffect>true</DisableEffect><Render:AllEffect>true</Render:AllEffect>", 0, false},
        {"<Render:AllEffect>true</Render:AllEffect>", 1000, true},
        {"<Render:QualityGraphics>0</Render:QualityGraphics>", 20, true},
        {"<Render:QualityGraphics>0</Render:QualityGraphics>", 21, false},
        {"<Render:QualityGraphics>2</Render:QualityGraphics>", 80, true},
        {"<Render:QualityGraphics>2</Render:QualityGraphics>", 81, false},
    };
    for (const Case& c : cases) {
        writeSettings(c.elements);
        // Needs a new object for each case, because the first call to CanShowEffect settles the
        // limit for that object.
        ClientOptions options;
        options.Load(ordinaryMachine());
        live = c.live;
        EXPECT_EQ(options.CanShowEffect(), c.allowed) << c.elements << " live " << c.live;
    }
    writeSettings("<Render:QualityGraphics>0</Render:QualityGraphics>");
    ClientOptions options;
    options.Load(ordinaryMachine());
    live = 0;
    // This call fixes the limit at 20 while lowestQuality is still set; without it the change
    // below would come before the limit is decided.
    ASSERT_TRUE(options.CanShowEffect());
    options.lowestQuality = false; // the limit stays the one of the first call
    live = 21;
    EXPECT_FALSE(options.CanShowEffect());
}

// ---- The remembered login

// Every file of the writable folder, for looking for clear text.
std::string allFiles(const std::string& folder) {
    // Contents are joined without separators and in whatever order the directory yields them,
    // which is enough as callers only look for text that must be absent.
    std::string bytes;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            bytes += TempDir::read(entry.path().string());
        }
    }
    return bytes;
}

// The proof must come back after a reopen, yet appear in no file of the folder, neither in the
// settings nor in the login file itself.
TEST_F(ClientOptionsTest, RememberedLoginRoundTripsWithoutClearTextInAnyFile) {
    writeSettings("");
    {
        ClientOptions options;
        options.Load(ordinaryMachine());
        EXPECT_TRUE(options.rememberedLoginProof.empty());
        options.RememberLogin(kProof);
        options.Save(true);
    }
    reopenSettings();
    ClientOptions again;
    again.Load(ordinaryMachine());
    EXPECT_EQ(again.rememberedLoginProof, kProof);
    // Masking with perms::all leaves just the nine read, write and execute bits, and the exact
    // comparison demands that group and others have none of them.
    EXPECT_EQ(fs::status(loginFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(allFiles(temp.path()).find(kProof), std::string::npos);
    EXPECT_EQ(settingsText().find("LicenseKey"), std::string::npos);
}

TEST_F(ClientOptionsTest, AnotherMachineOrUserOrAFlippedByteRemembersNothing) {
    writeSettings("");
    {
        ClientOptions options;
        options.Load(ordinaryMachine());
        options.RememberLogin(kProof);
    }
    // Keeps the sealed bytes in memory, so that every case starts from the same good file and
    // alters one thing.
    const std::string sealed = TempDir::read(loginFile());
    struct Case {
        const char* what;
        std::string machine;
        std::string user;
        std::size_t flip; // npos: none
    };
    // The first case changes nothing and must succeed; it shows that the file can be opened at
    // all, so the empty results below come from the changed id or byte. The flips count from the
    // end of the file, where the tag lies after the cipher text.
    const Case cases[] = {
        {"same machine and user", kMachine, kUser, std::string::npos},
        {"another machine", kOtherMachine, kUser, std::string::npos},
        {"another user", kMachine, "1001", std::string::npos},
        {"a flipped byte in the tag", kMachine, kUser, sealed.size() - 1},
        {"a flipped byte in the cipher text", kMachine, kUser, sealed.size() - 20},
    };
    for (const Case& c : cases) {
        std::string bytes = sealed;
        if (c.flip != std::string::npos) {
            // Flipping the top bit always gives a different byte. The cast is there because the
            // exclusive or is computed as an int.
            bytes[c.flip] = static_cast<char>(bytes[c.flip] ^ 0x80);
        }
        temp.write(kRememberedLoginFileName, bytes);
        useLoginKeys(c.machine, c.user);
        writeSettings("");
        ClientOptions options;
        options.Load(ordinaryMachine());
        const bool same = c.machine == kMachine && c.user == kUser && c.flip == std::string::npos;
        EXPECT_EQ(options.rememberedLoginProof, same ? kProof : "") << c.what;
    }
}

TEST_F(ClientOptionsTest, ClearingRemovesTheFileAndAnyClearValue) {
    // Cleared by the login menu: at once.
    writeSettings("<LicenseKey>legacy-clear-proof</LicenseKey>");
    {
        ClientOptions options;
        options.Load(ordinaryMachine());
        options.RememberLogin(kProof);
        ASSERT_TRUE(fs::exists(loginFile()));
        options.ForgetLogin();
        EXPECT_FALSE(fs::exists(loginFile()));
        EXPECT_TRUE(options.rememberedLoginProof.empty());
        // No Save has run and the store was not reopened, so the old clear value must already be
        // gone from the file on disk.
        EXPECT_EQ(settingsText().find("legacy-clear-proof"), std::string::npos);
    }
    // Cleared in the options and saved: the mended save forgets it too.
    writeSettings("");
    ClientOptions options;
    options.Load(ordinaryMachine());
    options.RememberLogin(kProof);
    // Emptying the field alone does not touch the file; the following Save has to notice the empty
    // proof and remove it.
    options.rememberedLoginProof.clear();
    options.Save(true);
    EXPECT_FALSE(fs::exists(loginFile()));
    reopenSettings();
    ClientOptions again;
    again.Load(ordinaryMachine());
    EXPECT_TRUE(again.rememberedLoginProof.empty());
}

// An old clear value is used as the proof when it is loaded, and the next save moves it into the
// login file. No file may hold it in clear after that.
TEST_F(ClientOptionsTest, ALegacyClearValueIsAcceptedAndMovesToTheProtectedFile) {
    writeSettings("<LicenseKey>legacy-clear-proof</LicenseKey>");
    {
        ClientOptions options;
        options.Load(ordinaryMachine());
        EXPECT_EQ(options.rememberedLoginProof, "legacy-clear-proof");
        options.Save(false); // even without the login flag: the value moves
    }
    EXPECT_TRUE(fs::exists(loginFile()));
    EXPECT_EQ(allFiles(temp.path()).find("legacy-clear-proof"), std::string::npos);
    reopenSettings();
    ClientOptions again;
    again.Load(ordinaryMachine());
    // The clear value was just shown to be in no file, so the proof can only have come from the
    // protected one. The save that follows must not write the old key again.
    EXPECT_EQ(again.rememberedLoginProof, "legacy-clear-proof");
    again.Save(false);
    EXPECT_EQ(settingsText().find("LicenseKey"), std::string::npos);
}

} // namespace
