/*
 * Draws dialog frames into a small GL view and reads pixels back, to pin down the mouse cursor's
 * picture and which items a drawing pass reaches. The fixture writes small layouts and a sprite
 * sheet to a temporary folder, and a DialogSystem subclass answers shader lookups from fixed
 * records. Items only append their names to a log through a shared pointer. Tests change flags
 * that the system's services read when called, draw, and then compare pixels, the loaded cursor
 * index or the logged names.
 */
#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/dialog_services.h"
#include "classes/common/sprite_shader.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/scene/sprite_frame_cache.h"
#include "tests/classes/client/dialogsystem/item_names.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tools/sprite_sheets/sprite_sheet_fixtures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using dialog_system_testing::Names;
using frame_testing::Pixel;
using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kRed;

constexpr Pixel kYellow{255, 255, 0, 255};
constexpr int kViewSide = 64;

// The show function is a plain function with no state of its own, so it reaches the running test's
// list through this pointer.
Names* shownLog = nullptr;

std::int32_t recordShow(DialogItem* item) {
    shownLog->push_back(item->GetName());
    return 0;
}

// Shader records 2 ("red.png", 8 x 8 red) and 3 ("rotated.png", 16 x 8,
// blue on the left and yellow on the right); the cursor's default is 2.
class CursorDialogs : public DialogSystem {
public:
    // Gives null for numbers other than 2 and 3, which is how a cursor index past the list, such
    // as 9, ends up without a picture. The pointers lead into this object and last only as long as
    // it does.
    const ShaderRecord* GetShaderRecord(std::int32_t n) const override {
        if (n == 2) {
            return &red;
        }
        return n == 3 ? &rotated : nullptr;
    }
    ShaderRecord red{"red.png", nullptr};
    ShaderRecord rotated{"rotated.png", nullptr};
};

// Nothing draws where the cursor is except the cursor: every item's drawing
// only records its name.
//   HUD "Game" (1000): World (1001), Chat (1002), Input (1003), Caption
//   (1004), Other (1005).
//   "InGame" (4000): Menu (4001) with Entry (4002).
//   "InGameClip" (5000): ClipItem (5001).
//   "Panel" (2000): PanelItem (2001).
constexpr const char* kDialogs = R"(<DialogsInfo>
    <Game Id="1000"><NameFileDialog Value="game.xml"/></Game>
    <Panel Id="2000"><NameFileDialog Value="panel.xml"/></Panel>
    <InGame Id="4000"><NameFileDialog Value="ingame.xml"/></InGame>
    <InGameClip Id="5000"><NameFileDialog Value="ingameclip.xml"/></InGameClip>
</DialogsInfo>)";
// Item ids count from the root's id: 1000 + 4 makes Caption 1004, the number OpenHud stores as
// cameraCaptionId. Renumbering an item here means changing that method too.
constexpr const char* kGame = R"(<Game Id="1000" Name="Hud" W="800" H="600" WorkerShow="Test_Show">
    <Item Id="1" Name="World" W="800" H="600" WorkerShow="Test_Show"/>
    <Item Id="2" Name="Chat" W="10" H="10" WorkerShow="Test_Show"/>
    <Item Id="3" Name="Input" W="10" H="10" WorkerShow="Test_Show"/>
    <Item Id="4" Name="Caption" W="10" H="10" WorkerShow="Test_Show"/>
    <Item Id="5" Name="Other" W="10" H="10" WorkerShow="Test_Show"/>
</Game>)";
constexpr const char* kPanel = R"(<Panel Id="2000" Name="Panel" W="10" H="10">
    <Item Id="1" Name="PanelItem" W="10" H="10" WorkerShow="Test_Show"/>
</Panel>)";
// Ids count from the root whatever the depth, so the nested Entry is 4000 + 2 and not 4001 + 2.
constexpr const char* kInGame = R"(<InGame Id="4000" Name="InGame" W="10" H="10" WorkerShow="Test_Show">
    <Item Id="1" Name="Menu" W="10" H="10" WorkerShow="Test_Show">
        <Item Id="2" Name="Entry" W="10" H="10" WorkerShow="Test_Show"/>
    </Item>
</InGame>)";
constexpr const char* kInGameClip = R"(<InGameClip Id="5000" Name="Clip" W="10" H="10">
    <Item Id="1" Name="ClipItem" W="10" H="10" WorkerShow="Test_Show"/>
</InGameClip>)";

// A 64 x 64 view; the dialog system at scale 1 unless a test says else, the
// cursor at (20, 30) in top-left pixels, so its centre is GL pixel (20, 34).
class DialogPassesGlTest : public frame_testing::FrameGlTest {
protected:
    // A skip or fatal failure in the base SetUp returns only from that function, so this one has
    // to check before it goes on. The sheet's frames go into the shared SpriteFrameCache, so a
    // second dialog system made by a test needs no new sheet.
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kViewSide, kViewSide);
        const std::string texture = writeBytes("sheet.png", sprite_sheet_fixtures::texturePng());
        const std::string plist = temp.write("sheet.plist", sprite_sheet_fixtures::format2Sheet("sheet.png"));
        engine::ValueMap sheet = files->getValueMapFromFile(plist);
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(sheet, texture, plist);
        temp.write("ui/game.xml", kGame);
        temp.write("ui/panel.xml", kPanel);
        temp.write("ui/ingame.xml", kInGame);
        temp.write("ui/ingameclip.xml", kInGameClip);
        shownLog = &shown;
        dialogs = std::make_unique<CursorDialogs>();
        Prepare(*dialogs);
    }

    // Runs even when SetUp stopped early, hence the null check. The dialogs go first, while the
    // log pointer is still set, and the sprite sheets go before the base fixture is taken down.
    void TearDown() override {
        if (dialogs) {
            dialogs->CloseAllDialogs();
            dialogs.reset();
        }
        shownLog = nullptr;
        SetDialogServices(nullptr);
        SpriteSheetManager::destroyInstance();
        FrameGlTest::TearDown();
    }

    // Kept apart from SetUp because a test that replaces the system has to run it again. The
    // lambdas read the fixture's flags at each call, so a test can change a flag between two
    // frames without setting the services anew.
    void Prepare(CursorDialogs& system) {
        system.SetDialogsRootDir("ui/");
        system.AddWorkShowFunction("Test_Show", recordShow);
        DialogInputServices input;
        input.isScriptedClipRunning = [this] { return clipRuns; };
        input.isUpdateSkipped = [this] { return updatesSkipped; };
        input.getScreenshotSettings = [this] {
            DialogScreenshotSettings settings;
            settings.keepInterface = screenshotKeepsInterface;
            return settings;
        };
        system.SetInputServices(input);
        tinyxml2::XMLDocument table;
        ASSERT_EQ(table.Parse(kDialogs), tinyxml2::XML_SUCCESS);
        system.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
        // At 800 x 600 the scale is 1 and the offsets are 0, so layout units and window pixels
        // agree. The view shows only a 64 x 64 corner of that, so tested cursor positions have to
        // lie inside it.
        system.SetWindowSize(800.0f, 600.0f);
        system.drawCursor = true;
        system.defaultCursorIndex = 2;
        system.OnMouseMove(20, 30);
    }

    // Dialogs draw in the order they are opened, so PanelItem follows the HUD's items in the log.
    // The ids are filled in by hand from the layout; World gets no entry of its own.
    void OpenHud() {
        ASSERT_TRUE(dialogs->OpenDialog("Game"));
        ASSERT_TRUE(dialogs->OpenDialog("Panel"));
        DlgWrk::MenuDataGameMain::Data& hud = dialogs->GetGameMenuData().data;
        hud.gameRootId = 1000;
        hud.chatDisplayId = 1002;
        hud.chatInputId = 1003;
        hud.cameraCaptionId = 1004;
    }

    void DrawDialogs(DialogSystem& system) {
        drawFrame([&system] { system.Draw(); });
    }

    std::unique_ptr<CursorDialogs> dialogs;
    Names shown;
    bool clipRuns = false;
    bool updatesSkipped = false;
    bool screenshotKeepsInterface = false;
};

TEST_F(DialogPassesGlTest, CursorPictureIsCentredOnTheCursorAtTheInterfaceScale) {
    struct Case {
        float windowWidth, windowHeight;
        // Half the cursor's side in pixels.
        int half;
    };
    // The scale is the window's size over 800 x 600, so 1600 x 1200 gives 2 and the 8-pixel
    // picture grows to 16, half of which is 8. The cursor's position does not scale and stays (20,
    // 30).
    for (const Case& c : {Case{800, 600, 4}, Case{1600, 1200, 8}}) {
        SCOPED_TRACE(c.half);
        dialogs->SetWindowSize(c.windowWidth, c.windowHeight);
        DrawDialogs(*dialogs);
        EXPECT_EQ(dialogs->GetLoadedCursorIndex(), 2);
        // The scaled picture's outermost pixels blend with the texels next
        // to its frame in the sheet: the inside is checked one pixel in.
        for (int d : {0, 2 - c.half, c.half - 2}) {
            EXPECT_EQ(readPixel(20 + d, 34), kRed) << "x offset " << d;
            EXPECT_EQ(readPixel(20, 34 + d), kRed) << "y offset " << d;
        }
        for (int d : {-c.half - 1, c.half + 1}) {
            EXPECT_EQ(readPixel(20 + d, 34), kBlack) << "x offset " << d;
            EXPECT_EQ(readPixel(20, 34 + d), kBlack) << "y offset " << d;
        }
    }
}

TEST_F(DialogPassesGlTest, CursorPictureFollowsTheHoveredItemsShaderAndIsReloadedOnlyOnChange) {
    OpenHud();
    DialogItem* panelItem = dialogs->FindItemByPath("Panel::PanelItem");
    ASSERT_NE(panelItem, nullptr);
    panelItem->GetExData().MouseShader = 3;
    struct Case {
        const char* name;
        std::int32_t cursorX, cursorY;
        std::int32_t defaultIndex;
        std::int32_t loaded;
        Pixel left, right;
    };
    const Case cases[] = {
        {"default", 20, 30, 2, 2, kRed, kRed},
        // Over the panel's item at (0, 0) 10 x 10: its picture.
        {"hovered", 5, 5, 2, 3, kBlue, kYellow},
        // An index past the list leaves no picture at all.
        {"past the list", 20, 30, 9, 9, kBlack, kBlack},
        {"default again", 20, 30, 2, 2, kRed, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->defaultCursorIndex = c.defaultIndex;
        dialogs->OnMouseMove(c.cursorX, c.cursorY);
        DrawDialogs(*dialogs);
        // The index is the one last asked for, not proof of a picture: for 9 it reads 9 though no
        // record exists.
        EXPECT_EQ(dialogs->GetLoadedCursorIndex(), c.loaded);
        // Mouse rows count from the top and GL rows from the bottom, so y = 30 becomes 34 and y =
        // 5 becomes 59. Two pixels to each side of the centre lie inside both pictures, and in the
        // rotated one they fall on blue and on yellow.
        const int glY = kViewSide - c.cursorY;
        EXPECT_EQ(readPixel(c.cursorX - 2, glY), c.left);
        EXPECT_EQ(readPixel(c.cursorX + 2, glY), c.right);
    }
    // The picture of an unchanged index stays the same object.
    engine::Sprite* frame = dialogs->GetCursorPicture().GetFrames().front();
    DrawDialogs(*dialogs);
    EXPECT_EQ(dialogs->GetCursorPicture().GetFrames().front(), frame);
}

TEST_F(DialogPassesGlTest, NewDialogSystemLoadsItsOwnCursorPicture) {
    DrawDialogs(*dialogs);
    ASSERT_EQ(readPixel(20, 34), kRed);
    dialogs->CloseAllDialogs();
    dialogs.reset();
    // The next one (a new client) starts with no picture and loads index 2
    // again, though the one before had it loaded.
    dialogs = std::make_unique<CursorDialogs>();
    Prepare(*dialogs);
    // Zero means nothing is loaded yet; the picture is fetched by the first Draw, not by Prepare.
    EXPECT_EQ(dialogs->GetLoadedCursorIndex(), 0);
    DrawDialogs(*dialogs);
    EXPECT_EQ(readPixel(20, 34), kRed);
}

TEST_F(DialogPassesGlTest, HiddenInterfaceAndScreenshotsDrawOnlyTheirItems) {
    OpenHud();
    struct Case {
        const char* name;
        bool hidden;
        bool clip;
        bool skipped;
        bool smallChat;
        bool captionVisible;
        const char* openDialog;
        std::int32_t screenshot;
        bool keepInterface;
        Names drawn;
        bool cursor;
    };
    const Names all{"Hud", "World", "Chat", "Input", "Caption", "Other", "PanelItem"};
    // Hiding the interface leaves World, Chat, Input and Caption; small chat removes Input, and a
    // running clip removes both Chat and Input. The clip takes the cursor away only when updates
    // are skipped too and its own dialog is not open. A screenshot, asked for with 1 or 2, leaves
    // World alone without a cursor, unless the interface is to be kept.
    const Case cases[] = {
        {"everything", false, false, false, false, true, nullptr, 0, false, all, true},
        {"hidden", true, false, false, false, true, nullptr, 0, false, {"World", "Chat", "Input", "Caption"}, true},
        {"hidden, small chat", true, false, false, true, true, nullptr, 0, false, {"World", "Chat", "Caption"}, true},
        {"hidden, no caption", true, false, false, false, false, nullptr, 0, false, {"World", "Chat", "Input"}, true},
        {"hidden, in-game menu",
         true,
         false,
         false,
         false,
         true,
         "InGame",
         0,
         false,
         {"World", "Chat", "Input", "Caption", "Menu", "Entry"},
         true},
        {"hidden, clip, updates skipped",
         true,
         true,
         true,
         false,
         true,
         nullptr,
         0,
         false,
         {"World", "Caption"},
         false},
        {"hidden, clip", true, true, false, false, true, nullptr, 0, false, {"World", "Caption"}, true},
        {"hidden, clip, its dialog",
         true,
         true,
         true,
         false,
         true,
         "InGameClip",
         0,
         false,
         {"World", "Caption", "ClipItem"},
         true},
        {"screenshot", false, false, false, false, true, nullptr, 1, false, {"World"}, false},
        {"screenshot, own rendering, hidden", true, false, false, false, true, nullptr, 2, false, {"World"}, false},
        {"screenshot keeping the interface", false, false, false, false, true, nullptr, 1, true, all, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are written on each round, so no row depends on the one before; the
        // caption's flag is set as well as cleared for that reason.
        dialogs->interfaceHidden = c.hidden;
        clipRuns = c.clip;
        updatesSkipped = c.skipped;
        dialogs->GetGameMenuData().data.smallChat = c.smallChat;
        DialogItem* caption = dialogs->FindItem(1004);
        caption->Flags =
            c.captionVisible ? (caption->Flags | DialogItemFlag::Visible) : (caption->Flags & ~DialogItemFlag::Visible);
        if (c.openDialog != nullptr) {
            ASSERT_TRUE(dialogs->OpenDialog(c.openDialog));
        }
        dialogs->screenshotRequest = c.screenshot;
        screenshotKeepsInterface = c.keepInterface;
        shown.clear();
        DrawDialogs(*dialogs);
        EXPECT_EQ(shown, c.drawn);
        EXPECT_EQ(readPixel(20, 34), c.cursor ? kRed : kBlack);
        if (c.openDialog != nullptr) {
            // Left open, the dialog would add its items to the last row, which expects exactly the
            // HUD and PanelItem.
            dialogs->CloseDialog(c.openDialog);
        }
    }
}

} // namespace
