/*
 * Checks what the update scene shows and decides on its own: layout, first step, rising notices
 * and menus. Each test starts a real scene on a GL view of a chosen size and reads the result back
 * through the scene's getters. The first step comes from marker files and program arguments, so
 * both are set before the scene starts. Notices move only when a test calls update() by hand,
 * which makes their heights exact. Tests that need several scenes release one before they start
 * the next.
 */
#include "classes/update/update_screen.h"

#include "classes/common/launcher_state.h"
#include "classes/update/update_state.h"
#include "engine/network/downloader.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/menu.h"
#include "engine/scene/menu_item.h"
#include "engine/text/label.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/classes/update/colour_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// No text table is installed in this program: every text is its key, so the
// labels and entries name the keys the scene chose.

namespace {

// Points the engine's writable folder at a temporary one, so the marker files the scene looks for
// are the test's own. It keeps one reference to the current scene and gives it up in TearDown,
// also when a failed assertion ends the test early.
class UpdateScreenTest : public frame_testing::FrameGlTest {
protected:
    // The base SetUp may skip or fail, for example when there is no GL. It then returns before
    // anything is replaced, and TearDown has to cope with a fixture that is only partly set up.
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        savedWritable = files->getWritablePath();
        files->setWritablePath(temp.path() + "/");
        SetProgramArguments({"tarnhold"});
    }

    // The scene goes before the writable folder and the arguments are put back, so it ends in the
    // surroundings it started in. The base TearDown runs last because the scene and the file
    // utilities belong to the engine it ends. Both null checks cover a SetUp that returned early.
    void TearDown() override {
        if (scene != nullptr) {
            scene->release();
            scene = nullptr;
        }
        if (files != nullptr) {
            files->setWritablePath(savedWritable);
        }
        SetProgramArguments({});
        FrameGlTest::TearDown();
    }

    // Overwrites `scene` without releasing it, so a caller that starts a second scene must release
    // the first one itself. The view is made before the scene, because init() lays everything out
    // from the visible size.
    UpdateScreen* start(int width, int height) {
        // The director holds the view in use; a test that starts several
        // scenes gives its hold on the last one up first.
        if (view != nullptr) {
            view->release();
            view = nullptr;
        }
        useView(width, height);
        scene = new UpdateScreen();
        EXPECT_TRUE(scene->init());
        return scene;
    }

    UpdateScreen* scene = nullptr;
    std::string savedWritable;
};

// Turns a point into text so that a failed comparison prints both values; (1, 0.5) becomes
// "1.000000,0.500000".
std::string anchor(const engine::Vec2& point) {
    return std::to_string(point.x) + "," + std::to_string(point.y);
}

std::string anchor(const engine::Node& node) {
    return anchor(node.getAnchorPoint());
}

// Only a leading "UpdateServerLabel" is dropped. A later one stays in the list, so an unexpected
// refresh of the server line still fails the comparison.
std::vector<std::string> stepsAfterStart(const UpdateScreen& scene) {
    std::vector<std::string> steps = scene.GetRecordedSteps();
    // The server line is always filled in while the layout is made.
    if (!steps.empty() && steps.front() == "UpdateServerLabel") {
        steps.erase(steps.begin());
    }
    return steps;
}

// --- layout -----------------------------------------------------------------

TEST_F(UpdateScreenTest, ScalesItsLayoutToTheVisibleSize) {
    struct Case {
        int width;
        int height;
        float uiScale;
        float backgroundScale;
        float statusPoints;
    };
    // The expected UI scale is the smaller of width / 800 and height / 600: 1280 x 1024 gives
    // min(1.6, 1.71) = 1.6. The background follows the height alone, 1024 / 1080, and the status
    // text is 18 points times the UI scale, here 28.8.
    const Case cases[] = {
        {1920, 1080, 1.8f, 1.0f, 32.4f},
        {800, 600, 1.0f, 600.0f / 1080.0f, 18.0f},
        {1280, 1024, 1.6f, 1024.0f / 1080.0f, 28.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        UpdateScreen* screen = start(c.width, c.height);
        EXPECT_FLOAT_EQ(screen->GetUiScale(), c.uiScale);
        EXPECT_FLOAT_EQ(screen->GetBackgroundScale(), c.backgroundScale);
        EXPECT_FLOAT_EQ(screen->GetStatusLabel()->getSystemFontSize(), c.statusPoints);
        EXPECT_FLOAT_EQ(screen->GetProgressLabel()->getSystemFontSize(), c.statusPoints);
        EXPECT_FLOAT_EQ(screen->GetNoteLabel()->getSystemFontSize(), c.statusPoints);
        EXPECT_FLOAT_EQ(screen->GetVersionLabel()->getSystemFontSize(), 14.0f * c.uiScale);
        EXPECT_FLOAT_EQ(screen->GetServerLabel()->getSystemFontSize(), 12.0f * c.uiScale);
        // start() does not release the old scene, so each round has to; without this the earlier
        // scenes would leak.
        scene->release();
        scene = nullptr;
    }
}

TEST_F(UpdateScreenTest, PlacesItsTextLinesAroundTheCentreAndAlongTheEdges) {
    UpdateScreen* screen = start(1920, 1080);
    engine::Label* status = screen->GetStatusLabel();
    EXPECT_EQ(status->getString(), "status_unchecked");
    EXPECT_FLOAT_EQ(status->getPositionX(), 960.0f);
    EXPECT_FLOAT_EQ(status->getPositionY(), 550.0f);

    // The line below the status is placed by the status text's measured height, so the expected
    // value is measured too and does not depend on the font installed.
    const float progressY = 550.0f - status->getContentSize().height;
    // Progress and note share one position, so they would overlap if both held text.
    for (engine::Label* line : {screen->GetProgressLabel(), screen->GetNoteLabel()}) {
        EXPECT_EQ(line->getString(), "");
        EXPECT_FLOAT_EQ(line->getPositionX(), 960.0f);
        EXPECT_FLOAT_EQ(line->getPositionY(), progressY);
    }
    EXPECT_EQ(rgba(screen->GetNoteLabel()->getTextColor()), "200,100,100,255");

    engine::Label* version = screen->GetVersionLabel();
    EXPECT_EQ(version->getString(), "version <4.0.10>");
    // The text's right edge touches the view's right edge, so a longer version string has to move
    // the label's x to the left.
    EXPECT_FLOAT_EQ(version->getPositionX() + version->getContentSize().width, 1920.0f);
    EXPECT_FLOAT_EQ(version->getPositionY(), version->getContentSize().height + 5.0f);

    engine::Label* server = screen->GetServerLabel();
    EXPECT_EQ(anchor(*server), anchor(engine::Vec2(0.0f, 0.0f)));
    EXPECT_FLOAT_EQ(server->getPositionX(), 5.0f);
    // With its anchor at the bottom left, the label sits one text height below the top, so its
    // upper edge meets the top of the view.
    EXPECT_FLOAT_EQ(server->getPositionY(), 1080.0f - server->getContentSize().height);

    EXPECT_NE(director->getTextureCache()->getTextureForKey(UpdateScreen::kBackgroundTextureKey), nullptr);
    EXPECT_TRUE(UpdateScreenAlive());
}

TEST_F(UpdateScreenTest, NothingReachesTheSceneOnceItIsGone) {
    UpdateScreen* screen = start(800, 600);
    // The downloader is fetched and inspected while the scene lives; the pointer is not used after
    // the release.
    engine::network::Downloader* downloader = screen->GetDownloader();
    ASSERT_NE(downloader, nullptr);
    EXPECT_TRUE(downloader->onDataTaskDone && downloader->onTaskProgress && downloader->onTaskError);
    scene->release();
    scene = nullptr;
    EXPECT_FALSE(UpdateScreenAlive());
}

// --- first step -------------------------------------------------------------

TEST_F(UpdateScreenTest, ChoosesTheFirstStepFromTheMarkersAndTheRepairSwitch) {
    const std::string badData = "ShowFailureMenu error_bad_game_data_title: error_bad_game_data";
    const std::string repair = "ShowFailureMenu error_launch_repair_title: error_launch_repair";
    struct Case {
        const char* what;
        bool crashMarker;
        bool reinstallMarker;
        std::vector<std::string> arguments; // the program path first
        std::vector<std::string> steps;
        bool reinstallMarkerLeft;
    };
    // A crash marker outranks the repair switch, and either one leads to a failure menu before any
    // wipe, so the reinstall marker survives. An ordinary start with that marker wipes the data
    // and uses the marker up. The switch counts only as a whole argument after the program path:
    // "-repairs", "--repair" and a folder ending in "-repair" do not match.
    const std::vector<Case> cases = {
        {"an ordinary start", false, false, {"tarnhold"}, {"StartVersionCheck"}, false},
        {"a reinstall asked for", false, true, {"tarnhold"}, {"WipeGameData", "StartVersionCheck"}, false},
        {"a crash marker", true, true, {"tarnhold"}, {badData}, true},
        {"the repair switch", false, true, {"tarnhold", "-x", "-repair"}, {repair}, true},
        {"both: the crash marker wins", true, true, {"tarnhold", "-repair"}, {badData}, true},
        {"repair inside a folder name",
         false,
         false,
         {"tarnhold", "/home/me/game-repair"},
         {"StartVersionCheck"},
         false},
        {"repair inside longer switches",
         false,
         false,
         {"tarnhold", "-repairs", "--repair"},
         {"StartVersionCheck"},
         false},
        {"the program path is no switch", false, false, {"-repair"}, {"StartVersionCheck"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetProgramArguments(c.arguments);
        // The cases share one temporary folder. A marker left by the case before, such as the
        // crash marker that a failure menu does not remove, would decide this case's first step.
        std::remove(temp.file(".error").c_str());
        std::remove(temp.file(".app-data-reinstall").c_str());
        if (c.crashMarker) {
            temp.write(".error", "3");
        }
        if (c.reinstallMarker) {
            temp.write(".app-data-reinstall", "");
        }
        UpdateScreen* screen = start(800, 600);
        EXPECT_EQ(stepsAfterStart(*screen), c.steps);
        EXPECT_EQ(files->fileExists(temp.file(".app-data-reinstall")), c.reinstallMarkerLeft);
        scene->release();
        scene = nullptr;
    }
}

// --- notices ----------------------------------------------------------------

std::vector<float> heights(const UpdateScreen& screen) {
    std::vector<float> result;
    for (engine::Label* notice : screen.GetNotices()) {
        result.push_back(notice->getPositionY());
    }
    return result;
}

// At 1920 x 1080 the spacing is 30 * 1.8 = 54. With the first notice still at 0, the second starts
// at -(54 + 10) = -64, clear of it.
TEST_F(UpdateScreenTest, StartsANoticeBelowTheOldestUntilThatOneHasRisen) {
    UpdateScreen* screen = start(1920, 1080);
    const float spacing = 30.0f * 1.8f;
    screen->AddNotice("first", UpdateScreen::SuccessColor);
    screen->AddNotice("second", UpdateScreen::ErrorColor);
    EXPECT_EQ(heights(*screen), (std::vector<float>{0.0f, -(spacing + 10.0f)}));

    engine::Label* first = screen->GetNotices().front();
    EXPECT_EQ(anchor(*first), anchor(engine::Vec2(1.0f, 0.5f)));
    EXPECT_FLOAT_EQ(first->getPositionX(), 1920.0f - 30.0f);
    EXPECT_FLOAT_EQ(first->getSystemFontSize(), 54.0f);
    EXPECT_EQ(rgba(first->getTextColor()), "100,200,100,255");
    EXPECT_EQ(first->getLocalZOrder(), UpdateScreen::kNoticeZOrder);

    // Once the oldest stands 30 units up, a new notice starts at the bottom.
    first->setPositionY(spacing);
    screen->AddNotice("third", UpdateScreen::ErrorColor);
    EXPECT_FLOAT_EQ(heights(*screen).back(), 0.0f);
}

TEST_F(UpdateScreenTest, RisesFasterTheMoreNoticesThereAre) {
    struct Case {
        int count;
        int step;
    };
    // The common step is 1 + count / 10 in whole numbers, so 9 notices rise by 1 and 25 by 3. Each
    // notice adds its index / 3: with 25 of them the oldest moves 3 and the last, index 24, moves
    // 3 + 8 = 11. Later notices therefore catch up with earlier ones.
    const Case cases[] = {{1, 1}, {9, 1}, {10, 2}, {25, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " notices");
        UpdateScreen* screen = start(1920, 1080);
        for (int i = 0; i < c.count; ++i) {
            screen->AddNotice("notice", UpdateScreen::kTextColor);
        }
        std::vector<float> before = heights(*screen);
        // One update of 0.02 s runs exactly one tick, so the height difference is a single step.
        screen->update(0.02f);
        std::vector<float> after = heights(*screen);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t k = 0; k < after.size(); ++k) {
            EXPECT_FLOAT_EQ(after[k] - before[k], static_cast<float>(c.step + static_cast<int>(k) / 3)) << k;
        }
        scene->release();
        scene = nullptr;
    }
}

TEST_F(UpdateScreenTest, FadesNoticesOnTheWayUpAndRemovesThemPastTheLimit) {
    UpdateScreen* screen = start(1920, 1080);
    const float limit = 1.5f * 1080.0f;
    struct Case {
        float startHeight;
        bool removed;
        std::uint8_t opacity; // when kept
    };
    // A lone notice rises 1 per tick before its opacity and removal are decided. The limit is
    // 1620, so a start at 809 reaches 810 and gets 255 * (1 - 810 / 1620) = 127.5. A start at
    // 1619.5 reaches 1620.5 and is removed.
    const Case cases[] = {
        {-1.0f, false, 255},         // at the bottom: opaque
        {limit / 2 - 1, false, 127}, // half way: 127.5 cut to 127
        {limit - 1, false, 0},       // exactly at the limit: kept, transparent
        {limit - 0.5f, true, 0},     // past it: gone in this tick
        {-500.0f, false, 255},       // stacked below the bottom: still opaque
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startHeight);
        screen->AddNotice("notice", UpdateScreen::kTextColor);
        engine::Label* notice = screen->GetNotices().back();
        // Removal drops the scene's references, and the parent is read afterwards; the extra
        // reference keeps the label valid until the release at the end of the round.
        notice->retain();
        notice->setPositionY(c.startHeight);
        screen->update(0.02f);
        EXPECT_EQ(notice->getParent() == nullptr, c.removed);
        EXPECT_EQ(screen->GetNotices().size(), c.removed ? 0u : 1u);
        if (!c.removed) {
            EXPECT_EQ(notice->getOpacity(), c.opacity);
        }
        // Pushes what is left past the limit so that the next case again has a single notice. A
        // leftover would change the expected count of one.
        while (!screen->GetNotices().empty()) {
            screen->GetNotices().front()->setPositionY(limit * 2);
            screen->update(0.02f);
        }
        notice->release();
    }
}

// Ticks last 0.02 s. A frame of 0.05 s runs two and keeps 0.01 s; adding 0.009 s is not enough,
// and 0.002 s more makes 0.021 s, which runs the third.
TEST_F(UpdateScreenTest, RunsWholeTicksAndKeepsTheRestOfALongFrame) {
    UpdateScreen* screen = start(800, 600);
    screen->AddNotice("notice", UpdateScreen::kTextColor);
    engine::Label* notice = screen->GetNotices().front();
    screen->update(0.05f);
    EXPECT_FLOAT_EQ(notice->getPositionY(), 2.0f);
    screen->update(0.009f); // 0.019 s kept: no tick yet
    EXPECT_FLOAT_EQ(notice->getPositionY(), 2.0f);
    screen->update(0.002f);
    EXPECT_FLOAT_EQ(notice->getPositionY(), 3.0f);
}

// --- menus ------------------------------------------------------------------

int menusOn(engine::Scene& scene) {
    int count = 0;
    for (engine::Node* child : scene.getChildren()) {
        count += dynamic_cast<engine::Menu*>(child) != nullptr ? 1 : 0;
    }
    return count;
}

TEST_F(UpdateScreenTest, StacksMenuEntriesBelowTheCentre) {
    UpdateScreen* screen = start(1920, 1080);
    // A menu is built in three stages: BeginMenu opens an empty one, AddMenuButton appends entries
    // from the top down, and ShowMenu stacks them.
    screen->BeginMenu();
    screen->AddMenuButton(UpdateScreen::kMenuLeadEntrySize, "menu_version_update", nullptr);
    screen->AddMenuButton(UpdateScreen::kMenuEntrySize, "menu_version_close", nullptr);
    screen->AddMenuButton(UpdateScreen::kMenuServerEntrySize, "menu_network_cdn", nullptr);
    screen->ShowMenu();

    engine::Menu* menu = screen->GetMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(screen->GetMenuEntryTexts(),
              (std::vector<std::string>{"menu_version_update", "menu_version_close", "menu_network_cdn"}));
    EXPECT_FLOAT_EQ(menu->getPositionX(), 960.0f);
    EXPECT_FLOAT_EQ(menu->getPositionY(), 270.0f);
    EXPECT_EQ(menu->getLocalZOrder(), UpdateScreen::kMenuZOrder);

    const auto& entries = menu->getChildren();
    ASSERT_EQ(entries.size(), 3u);
    const float sizes[] = {35.0f, 25.0f, 30.0f};
    // Three entries have two gaps of 5 units between them. The gaps do not grow with the UI scale,
    // while the font sizes do.
    float total = 2 * 5.0f;
    for (engine::Node* entry : entries) {
        total += entry->getContentSize().height;
    }
    // The stack is centred on the menu's origin. Entry heights of 60, 40 and 50 would make a total
    // of 160, so the top is 80 and the entry centres lie at 50, -5 and -55.
    float top = total / 2;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* item = dynamic_cast<engine::MenuItemLabel*>(entries.at(i));
        ASSERT_NE(item, nullptr);
        auto* label = dynamic_cast<engine::Label*>(item->getLabel());
        ASSERT_NE(label, nullptr);
        EXPECT_FLOAT_EQ(label->getSystemFontSize(), sizes[i] * 1.8f);
        const float height = item->getContentSize().height;
        EXPECT_GT(height, 0.0f);
        EXPECT_FLOAT_EQ(item->getPositionX(), 0.0f);
        EXPECT_FLOAT_EQ(item->getPositionY(), top - height / 2);
        top -= height + 5.0f;
    }
}

TEST_F(UpdateScreenTest, ShowsOneMenuAtATime) {
    UpdateScreen* screen = start(800, 600);
    int chosen = 0;
    screen->BeginMenu();
    // The callback replaces the menu its own entry belongs to, so the scene has to survive the old
    // menu's removal while that entry is still being activated.
    screen->AddMenuButton(25, "menu_version_recheck", [&] {
        ++chosen;
        // An entry that puts up the next menu, as most do.
        screen->BeginMenu();
        screen->AddMenuButton(25, "menu_version_close", nullptr);
        screen->ShowMenu();
    });
    screen->ShowMenu();
    EXPECT_EQ(menusOn(*screen), 1);

    // An entry that is not in the current menu yields false and runs nothing; "menu_version_close"
    // appears only after the first choice.
    EXPECT_FALSE(screen->ActivateMenuEntry("menu_version_close"));
    EXPECT_TRUE(screen->ActivateMenuEntry("menu_version_recheck"));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(menusOn(*screen), 1);
    EXPECT_EQ(screen->GetMenuEntryTexts(), std::vector<std::string>{"menu_version_close"});

    screen->RemoveMenu();
    EXPECT_EQ(menusOn(*screen), 0);
    EXPECT_EQ(screen->GetMenu(), nullptr);
}

} // namespace
