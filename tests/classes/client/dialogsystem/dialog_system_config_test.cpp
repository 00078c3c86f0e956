/*
 * Checks what the dialog system makes of its configuration: groups, rectangles, fonts, shaders,
 * texts and sounds, first from small fixture files and then from the sample data. A fake client
 * answers the questions the load asks, about language, editor mode, season and volumes. The tests
 * set its fields, load on a worker thread that is joined at once, and then query the system on
 * their own thread. The search paths are shared by the whole process, so the fixture replaces them
 * and puts them back. The last test needs no dialog system and compares the layouts with the
 * language files directly.
 */
#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/workfunctions/work_function_registry.h"
#include "classes/common/sound_system.h"
#include "engine/audio/audio_engine.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::experimental::AudioEngine;

// What the configuration's load asks of the client, as a test sets it.
struct FakeClient {
    std::string languageCode = "en";
    // Records each code the dialog system sets, which tells a fallback to English from a client
    // that had English all along.
    std::vector<std::string> languageCodesSet;
    bool editor = false;
    bool winter = false;

    // The callbacks hold a pointer to this object, so it has to outlive the dialog systems that
    // receive them. In return, a field changed after the load is seen by the next call, as the
    // reload tests need.
    DialogClientServices services() {
        DialogClientServices client;
        client.getLanguageCode = [this] { return languageCode; };
        client.setLanguageCode = [this](const std::string& code) {
            languageCode = code;
            languageCodesSet.push_back(code);
        };
        client.isUiEditorMode = [this] { return editor; };
        client.isWinterSeason = [this] { return winter; };
        client.getSoundVolume = [] { return 50; };
        client.getMusicVolume = [] { return 25; };
        return client;
    }
};

// The dialog system over tests/fixtures, its configuration read on a thread
// of its own as the client's start-up worker does, then used here.
class DialogConfigTest : public testing::Test {
protected:
    // Only the fixtures are searched, so a file missing there cannot be found in the sample data
    // instead.
    void SetUp() override {
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({TARNHOLD_FIXTURES_DIR "/"});
    }
    void TearDown() override { files->setSearchPaths(savedPaths); }

    bool loadOnWorker(DialogSystem& dialogs, const char* file = "ui/config/ui.xml") {
        // Services and registrar come before the load, which calls on both.
        dialogs.SetClientServices(client.services());
        dialogs.SetWorkFunctionRegistrar(&RegisterWorkFunctions);
        bool loaded = false;
        // Capturing by reference holds because the thread is joined before the function returns,
        // and the join also makes the result readable here.
        std::thread worker([&] { loaded = dialogs.LoadConfig(files->fullPathForFilename(file)); });
        worker.join();
        return loaded;
    }

    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    FakeClient client;
};

TEST_F(DialogConfigTest, NestedGroupsAreReadDepthFirstAndTheLaterDeclarationOpens) {
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    std::vector<std::string> groups;
    for (const GroupFileRecord& group : dialogs.GetGroupFiles()) {
        // Name and path are joined so that one comparison covers both fields and the order.
        groups.push_back(group.name + " " + group.path);
    }
    // The self-including file keeps its record, and the missing one too.
    EXPECT_EQ(groups, (std::vector<std::string>{"Outer ui/config/outer.xml", "Inner ui/config/inner.xml",
                                                "Missing ui/config/no_such_group.xml", "Self ui/config/self.xml",
                                                "SelfAgain ui/config/./self.xml"}));
    DialogInfo* twice = dialogs.GetDialogInfo("Twice");
    ASSERT_NE(twice, nullptr);
    // groupIndex is the position in the list above, so 0 is Outer and 1, further down, is Inner.
    EXPECT_EQ(twice->groupIndex, 0);
    EXPECT_EQ(twice->Id, 12);
    EXPECT_EQ(twice->Info, "the later declaration");
    // Both declarations keep their ids reserved, although only the one with 12 can be opened.
    EXPECT_TRUE(dialogs.IsReservedId(11));
    EXPECT_TRUE(dialogs.IsReservedId(12));
    ASSERT_NE(dialogs.GetDialogInfo("InnerDialog"), nullptr);
    EXPECT_EQ(dialogs.GetDialogInfo("InnerDialog")->groupIndex, 1);
    // The earlier file was parsed at load (AutoLoad); the dialog opens from
    // the later one all the same.
    ASSERT_TRUE(dialogs.OpenDialog("Twice"));
    // The two files differ in one child each, which shows where the open dialog came from.
    DialogItem* root = dialogs.GetDialogInfo("Twice")->rootItem;
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->FindChild("FromSecond"), nullptr);
    EXPECT_EQ(root->FindChild("FromFirst"), nullptr);
}

TEST_F(DialogConfigTest, AGroupFileThatIncludesItselfIsReadOnce) {
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    ASSERT_NE(dialogs.GetDialogInfo("SelfDialog"), nullptr);
    // Index 3 is the first record, Self. SelfAgain at 4 names the same file as "./self.xml", and
    // the different spelling must not have it read a second time.
    EXPECT_EQ(dialogs.GetDialogInfo("SelfDialog")->groupIndex, 3);
    EXPECT_TRUE(dialogs.OpenDialog("SelfDialog"));
}

TEST_F(DialogConfigTest, ToolsGroupsAndTheRegistryFollowTheEditorMode) {
    for (const bool editor : {false, true}) {
        // Set before the load, which reads the mode. Each round has a dialog system of its own, so
        // nothing registered in one mode shows up in the other.
        client.editor = editor;
        DialogSystem dialogs;
        ASSERT_TRUE(loadOnWorker(dialogs)) << editor;
        EXPECT_EQ(dialogs.GetDialogInfo("ToolsDialog") != nullptr, editor);
        EXPECT_EQ(dialogs.OpenDialog("ToolsDialog"), editor);
        // The two modes register separate sets: the editor's holds a single function, and the
        // other has 65 with the editor's function not among them.
        EXPECT_EQ(dialogs.CountWorkFunctions(0), editor ? 1u : 65u);
        EXPECT_EQ(dialogs.FindWorkFunction("Menu_DialogEditor") != nullptr, editor);
        EXPECT_EQ(dialogs.FindWorkFunction("Menu_Main") != nullptr, !editor);
    }
}

TEST_F(DialogConfigTest, RejectedConfigurationsGiveFalseAndLeaveTheLaterListsEmpty) {
    for (const char* file :
         {"ui/config/no_such_ui.xml", "ui/broken.xml", "ui/config/ui_no_dialogs.xml", "ui/config/ui_no_root_dir.xml",
          "ui/config/ui_rects_missing.xml", "ui/config/ui_rects_malformed.xml", "ui/config/ui_rects_other.xml"}) {
        // A new system for each file, so the empty lists are the result of this load alone.
        DialogSystem dialogs;
        EXPECT_FALSE(loadOnWorker(dialogs, file)) << file;
        EXPECT_EQ(dialogs.GetShaderList().Count(), 0) << file;
        EXPECT_TRUE(dialogs.GetRects().empty()) << file;
    }
}

TEST_F(DialogConfigTest, RectanglesAreFoundByTheirFirstNameInLoadingOrder) {
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    ASSERT_EQ(dialogs.GetRects().size(), 3u);
    const NamedRect* box = dialogs.FindRect("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::vector<std::int32_t>({box->X, box->Y, box->W, box->H}), std::vector<std::int32_t>({10, 20, 30, 40}));
    // Names are compared with regard to case.
    EXPECT_EQ(dialogs.FindRect("box"), nullptr);
    const NamedRect& longName = dialogs.GetRects()[2];
    // The name is stored at exactly the greatest length allowed, and the numbers that belong to it
    // are still read.
    EXPECT_EQ(longName.Name.size(), DialogSystem::kMaxRectNameChars);
    EXPECT_EQ(longName.X, 5);
    EXPECT_EQ(longName.W, 0);
}

TEST_F(DialogConfigTest, FontSetLevelsFollowTheWindowHeight) {
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    // Two fonts of the first file, the missing file skipped, one of the last.
    ASSERT_EQ(dialogs.GetFonts().size(), 3u);
    EXPECT_EQ(dialogs.GetFonts()[1].Weight, 2);
    EXPECT_EQ(dialogs.GetFonts()[1].Italic, 1);
    // Indices run on across the font files, and the missing file leaves no gap.
    EXPECT_EQ(dialogs.GetFonts()[2].index, 2);
    ASSERT_EQ(dialogs.GetFontRecords().size(), 3u);
    EXPECT_EQ(dialogs.GetFontRecords()[1].fontFile, "fonts/interface.ttf");
    EXPECT_EQ(dialogs.GetFontRecords()[2].fontId, 2);
    // A level applies from its height upwards, the bound included: Body is 10 at 699 and 14 at
    // 700, stays 14 at 999 and changes to font 1 at size 20 from 1000. An unknown name gives font
    // 0 and size 0, and so does "body" in the wrong case.
    const struct {
        const char* name;
        float height;
        std::int32_t font;
        std::int32_t size;
    } cases[] = {
        {"Body", 699.0f, 0, 10},  {"Body", 700.0f, 0, 14},   {"Body", 999.0f, 0, 14}, {"Body", 1000.0f, 1, 20},
        {"Title", 600.0f, 2, 16}, {"Title", 1080.0f, 2, 24}, {"None", 720.0f, 0, 0},  {"body", 1080.0f, 0, 0},
    };
    for (const auto& c : cases) {
        // The level is chosen at lookup from the current height, so resizing takes effect without
        // a new load.
        dialogs.SetWindowSize(800.0f, c.height);
        const FontSet level = dialogs.FindFontSet(c.name);
        EXPECT_EQ(level.fontIndex, c.font) << c.name << " " << c.height;
        EXPECT_EQ(level.size, c.size) << c.name << " " << c.height;
    }
    FontSet found;
    // This overload reports an unknown name by its result. The font index alone could not, since 0
    // is also a real font, the one Body uses.
    EXPECT_FALSE(static_cast<const DialogServices&>(dialogs).FindFontSet("None", found));
}

TEST_F(DialogConfigTest, TheWinterSeasonReplacesShadersByIndex) {
    for (const bool winter : {false, true}) {
        // Set before the load, because the season decides which shaders are read.
        client.winter = winter;
        DialogSystem dialogs;
        ASSERT_TRUE(loadOnWorker(dialogs));
        ASSERT_NE(dialogs.GetShaderRecord(2), nullptr);
        EXPECT_EQ(dialogs.GetShaderRecord(2)->name, winter ? "interface/winter" : "interface/summer");
        // Numbers start at 1, so 0 has no record. That 3 has none in winter either shows that the
        // seasonal shader takes the place of number 2 and is not added to the end.
        EXPECT_EQ(dialogs.GetShaderRecord(0), nullptr);
        EXPECT_EQ(dialogs.GetShaderRecord(3), nullptr);
    }
}

TEST_F(DialogConfigTest, APictureSizeComesFromItsOffsetRectAndIsKept) {
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    // No size is given, so it is taken from the shader's offset rectangle in the system loaded
    // above, which has to be alive although it is not passed in.
    ShaderVariant variant{1};
    EXPECT_FLOAT_EQ(variant.GetSize().width, 24.0f);
    EXPECT_FLOAT_EQ(variant.GetSize().height, 12.0f);
    // A size given from the start is kept and not replaced by the shader's 24 by 12.
    ShaderVariant kept{1, 3.0f, 4.0f};
    EXPECT_FLOAT_EQ(kept.GetSize().width, 3.0f);
    // A number without a shader gives a size of zero.
    ShaderVariant none{7};
    EXPECT_FLOAT_EQ(none.GetSize().width, 0.0f);
}

// --- localisation

TEST_F(DialogConfigTest, ALanguageWithoutAFileFallsBackToEnglish) {
    client.languageCode = "ru";
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    // The client is told of the change once, so that its language agrees with the texts shown.
    EXPECT_EQ(client.languageCodesSet, std::vector<std::string>{"en"});
    EXPECT_EQ(dialogs.GetLocalizationTable().Find("greeting"), "Hello");
    // Texts lacking a key or a value were skipped.
    EXPECT_FALSE(dialogs.GetLocalizationTable().Contains("no_value"));
}

TEST_F(DialogConfigTest, AnUnparsableLanguageFileLeavesTheTextsWithoutFallback) {
    // Unlike a missing file, one that is there but cannot be parsed does not switch to English,
    // and the client's language is not touched.
    client.languageCode = "de";
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    EXPECT_TRUE(client.languageCodesSet.empty());
    // The two lookups report a missing text differently: the table gives the key back, while
    // FindLocalizedText returns false.
    EXPECT_EQ(dialogs.GetLocalizationTable().Find("greeting"), "greeting");
    std::string text;
    EXPECT_FALSE(dialogs.FindLocalizedText("greeting", text));
}

TEST_F(DialogConfigTest, AReloadReplacesChangedTextsAndKeepsAbsentOnes) {
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    // The load was in English. The French file has no "farewell", so the reload, which writes over
    // the existing table, leaves the English text for it.
    client.languageCode = "fr";
    EXPECT_TRUE(dialogs.ReloadLocalization());
    EXPECT_EQ(dialogs.GetLocalizationTable().Find("greeting"), "Bonjour");
    EXPECT_EQ(dialogs.GetLocalizationTable().Find("farewell"), "Goodbye");
    std::string text;
    // The shared access point has to see the reloaded table too.
    ASSERT_TRUE(GetDialogServices().FindLocalizedText("greeting", text));
    EXPECT_EQ(text, "Bonjour");
}

// --- sounds

class DialogSoundTest : public DialogConfigTest {
protected:
    void SetUp() override {
        // Runs first because it saves the search paths that are replaced below; its TearDown then
        // restores the original ones.
        DialogConfigTest::SetUp();
        engine::Director::getInstance();
        // The sample data's click, generated by the build.
        files->setSearchPaths({TARNHOLD_FIXTURES_DIR "/", TARNHOLD_DATA_DIR "/game/"});
        sound = SoundSystem::getInstance();
    }
    void TearDown() override {
        // The sound system goes before the search paths are put back.
        SoundSystem::destroyInstance();
        DialogConfigTest::TearDown();
    }
    SoundSystem* sound = nullptr;
};

TEST_F(DialogSoundTest, IndicesOutsideTheListGiveZeroAndUnavailableAudioMinusOne) {
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    sound->audioAvailable = false;
    // The fixture lists hold numbers 1 and 2, so these lie outside. They give 0 even without
    // audio, which means the number is checked before the device.
    for (const std::int32_t n : {0, 3, -1}) {
        EXPECT_EQ(dialogs.PlaySound(n), 0) << n;
        EXPECT_EQ(dialogs.PlayMusic(n), 0) << n;
    }
    EXPECT_EQ(dialogs.PlaySound(1), -1);
    EXPECT_EQ(dialogs.PlayMusic(1), -1);
}

TEST_F(DialogSoundTest, MusicStopsThePreviousMusicAndSoundsFollowTheirVolumes) {
    // The sound system's flag is set from the actual device, and the test fails where there is
    // none, as the checks below look at real playing sounds.
    sound->audioAvailable = AudioEngine::lazyInit();
    ASSERT_TRUE(sound->audioAvailable) << "no OpenAL device";
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs));
    const std::int32_t click = dialogs.PlaySound(1);
    ASSERT_GE(click, 0);
    // The client's volumes are percentages: 50 becomes 0.5 for sounds, and 25 becomes 0.25 for
    // music.
    EXPECT_FLOAT_EQ(AudioEngine::findInfo(click)->volume, 0.5f);
    EXPECT_FALSE(AudioEngine::findInfo(click)->loop);

    const std::int32_t first = dialogs.PlayMusic(1);
    ASSERT_GE(first, 0);
    EXPECT_EQ(sound->currentMusic, first);
    EXPECT_TRUE(AudioEngine::findInfo(first)->loop);
    EXPECT_FLOAT_EQ(AudioEngine::findInfo(first)->volume, 0.25f);
    const std::int32_t second = dialogs.PlayMusic(2);
    ASSERT_GE(second, 0);
    // A stopped sound no longer has a record, so null shows that the first music really ended and
    // was not merely replaced as the current one.
    EXPECT_EQ(AudioEngine::findInfo(first), nullptr);
    EXPECT_EQ(sound->currentMusic, second);

    // In the background a sound is refused; new music still becomes the
    // current music, which the return to the foreground resumes.
    sound->Pause();
    EXPECT_EQ(dialogs.PlaySound(1), -1);
    const std::int32_t third = dialogs.PlayMusic(1);
    ASSERT_GE(third, 0);
    EXPECT_EQ(sound->currentMusic, third);
    EXPECT_EQ(AudioEngine::findInfo(second), nullptr);
}

// --- the sample game data

TEST_F(DialogConfigTest, TheSampleConfigurationLoadsAndOpensTheStartMenu) {
    // Replaces the fixtures, so that this test reads nothing but the sample data.
    files->setSearchPaths({TARNHOLD_DATA_DIR "/game/"});
    DialogSystem dialogs;
    ASSERT_TRUE(loadOnWorker(dialogs, "ui/ui.xml"));
    EXPECT_TRUE(dialogs.OpenDialog("StartMenu"));
    ASSERT_NE(dialogs.GetShaderRecord(2), nullptr);
    EXPECT_EQ(dialogs.GetShaderRecord(2)->name, "textures/interface/cursor");
    ASSERT_NE(dialogs.GetSoundList().GetEntry(1), nullptr);
    EXPECT_EQ(dialogs.GetSoundList().GetEntry(1)->name, "click");
    EXPECT_FALSE(SoundSystem::SoundPath("click").empty());
    EXPECT_NE(dialogs.FindRect("FullScreen"), nullptr);
    EXPECT_EQ(dialogs.FindFontSet("Default").size, 12);
    ASSERT_FALSE(dialogs.GetFontRecords().empty());
    EXPECT_FALSE(dialogs.GetFontRecords()[0].fontFile.empty());
    EXPECT_EQ(dialogs.GetLocalizationTable().Find("start_menu_login"), "Log in");
    EXPECT_FALSE(dialogs.GetLabelCache().GetGlyphText().empty());
    // The menu is still open during this reload, and the English text read before it has to give
    // way.
    client.languageCode = "ru";
    dialogs.ReloadLocalization();
    EXPECT_EQ(dialogs.GetLocalizationTable().Find("start_menu_login"), "Войти");
    // Opened again, the menu keeps the language in effect.
    dialogs.CloseDialog("StartMenu");
    EXPECT_TRUE(dialogs.OpenDialog("StartMenu"));
    EXPECT_EQ(dialogs.GetLocalizationTable().Find("start_menu_login"), "Войти");
}

// The sample layouts leave their texts to the language files, so that a
// screen reads in one language whichever is in effect: every key a layout
// names has a text in each language, and no layout brings texts of its own.
TEST(SampleLayoutTextsTest, EveryKeyOfTheLayoutsHasATextInEachLanguage) {
    const std::filesystem::path ui = TARNHOLD_DATA_DIR "/game/ui";
    std::vector<std::pair<std::string, std::string>> keys; // layout file, key
    for (const auto& entry : std::filesystem::directory_iterator(ui / "dialogs")) {
        tinyxml2::XMLDocument layout;
        ASSERT_EQ(layout.LoadFile(entry.path().c_str()), tinyxml2::XML_SUCCESS) << entry.path();
        EXPECT_EQ(layout.FirstChildElement("Localization"), nullptr) << entry.path();
        // An explicit stack takes the walk through elements at any depth without recursion; the
        // order does not matter, as the keys are only collected.
        std::vector<const tinyxml2::XMLElement*> pending{layout.RootElement()};
        while (!pending.empty()) {
            const tinyxml2::XMLElement* element = pending.back();
            pending.pop_back();
            for (const char* attribute : {"Text", "PlaceHolderKey"}) {
                if (const char* key = element->Attribute(attribute)) {
                    keys.emplace_back(entry.path().filename().string(), key);
                }
            }
            for (const auto* child = element->FirstChildElement(); child != nullptr;
                 child = child->NextSiblingElement()) {
                pending.push_back(child);
            }
        }
    }
    // Without this the loops below would pass when no key was found at all.
    ASSERT_FALSE(keys.empty());
    for (const char* language : {"en", "ru"}) {
        tinyxml2::XMLDocument file;
        ASSERT_EQ(file.LoadFile((ui / "localization" / (std::string(language) + ".xml")).c_str()),
                  tinyxml2::XML_SUCCESS);
        // A new table for each language. Loading over the English one would keep its texts, as a
        // reload does, and hide the keys that the second language lacks.
        LocalizationTable texts;
        texts.Load(file);
        for (const auto& [layout, key] : keys) {
            EXPECT_TRUE(texts.Contains(key)) << language << ": " << layout << " names " << key;
        }
    }
}

} // namespace
