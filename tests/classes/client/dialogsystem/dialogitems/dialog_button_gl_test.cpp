/*
 * Draws single dialog buttons in a 64 x 64 view and reads pixels back to tell which picture was
 * shown. The fixture writes four one-colour PNG files, and its dialog system lists them as shader
 * records, so the colour of a pixel names the record that the button picked. A test sets a
 * button's fields, registers it, changes its state, its parent or its flash phase, and draws it
 * through WorkerShow. Black is the background and means that no picture covered the pixel.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/dialog_services.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/image/image.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_gl_support.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using frame_testing::Pixel;

using dialog_items_gl_testing::kBlack;
using dialog_items_gl_testing::kBlue;
using dialog_items_gl_testing::kGreen;
using dialog_items_gl_testing::kRed;
using dialog_items_gl_testing::kViewSide;
using dialog_items_gl_testing::kWhite;

// The numbers count the pictures listed in `dialogs` from 1, so both lists must keep the same
// order. In a button's picture field 0 stands for no picture.
constexpr std::int32_t kBlueShader = 1;
constexpr std::int32_t kGreenShader = 2;
constexpr std::int32_t kRedShader = 3;
constexpr std::int32_t kWhiteShader = 4;

// A 64 x 64 view at scale 1. The buttons lie at (10, 8) sized 32 x 16: GL
// columns 10..41, rows 40..55; (26, 48) is their middle.
class DialogButtonGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A return inside the base SetUp ends only that function, so its outcome is checked here
        // before the view is touched.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kViewSide, kViewSide);
        dialogs.SetWindowSize(800.0f, 600.0f);
        SetDialogServices(&dialogs);
        for (const auto& [name, color] : {std::pair{"blue.png", kBlue}, std::pair{"green.png", kGreen},
                                          std::pair{"red.png", kRed}, std::pair{"white.png", kWhite}}) {
            WritePng(name, color);
        }
    }

    void TearDown() override {
        dialogs.CloseAllDialogs();
        // Destroying the shared instance keeps pictures loaded by one test from being reused by
        // the next.
        SpriteSheetManager::destroyInstance();
        FrameGlTest::TearDown();
    }

    // Builds 4 x 4 pixels from 16 copies of one colour. Since the picture is uniform, stretching
    // it over a button gives the same colour at its middle.
    void WritePng(const std::string& name, const Pixel& color) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 16; ++i) {
            pixels.insert(pixels.end(), color.begin(), color.end());
        }
        auto* image = new engine::Image();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), 4, 4, 8));
        ASSERT_TRUE(image->saveToFile(temp.path() + "/" + name, false));
        image->release();
    }

    DialogButton* AddButton(std::int32_t id, std::int32_t parentId) {
        auto* button = new DialogButton(&dialogs);
        button->Id = id;
        button->ParentId = parentId;
        button->X = 10;
        button->Y = 8;
        button->W = 32;
        button->H = 16;
        button->UpdateGeometry();
        // The parent has to be registered before this call, or FindItem can't return it and its
        // flag stays unset.
        if (DialogItem* parent = dialogs.FindItem(parentId)) {
            parent->Flags |= DialogItemFlag::HasChildren;
        }
        return button;
    }

    void Register(DialogButton* button) { dialogs.RegisterItem(button, 0, 0, true); }

    // Runs the draw function of this one item, so the parent of a nested button adds nothing to
    // the pixel read.
    Pixel DrawAndRead(DialogItem& item) {
        drawFrame([&item] { item.WorkerShow(&item); });
        return readPixel(26, 48);
    }

    // Shader records 1 to 4: plain blue, green, red and white pictures (4 x 4).
    ListedShaderDialogs dialogs{
        {{"blue.png", nullptr}, {"green.png", nullptr}, {"red.png", nullptr}, {"white.png", nullptr}}};
};

TEST_F(DialogButtonGlTest, EachStateShowsItsPicture) {
    DialogButton* button = AddButton(100, 0);
    button->Normal = kBlueShader;
    button->Active = kGreenShader;
    button->Check = kRedShader;
    Register(button);
    struct Case {
        std::int32_t state;
        std::int32_t check;
        Pixel shown;
    };
    // The last row uses a state outside the three named ones: no picture is drawn and the
    // background shows.
    const Case cases[] = {
        {DialogButton::kStateNormal, kRedShader, kBlue},
        {DialogButton::kStateActive, kRedShader, kGreen},
        {DialogButton::kStateChecked, kRedShader, kRed},
        // Checked without a checked picture: the active one.
        {DialogButton::kStateChecked, 0, kGreen},
        {7, kRedShader, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        button->SetState(c.state);
        button->Check = c.check;
        EXPECT_EQ(DrawAndRead(*button), c.shown);
    }
    EXPECT_EQ(readPixel(8, 48), kBlack);
}

TEST_F(DialogButtonGlTest, DisabledPictureInACheckedCheckButtonShowsTheCheckedPicture) {
    DialogButton* parent = AddButton(100, 0);
    parent->SetCheckShader(0);
    Register(parent);
    DialogButton* picture = AddButton(101, 100);
    picture->Normal = kBlueShader;
    picture->Active = kGreenShader;
    picture->Check = kRedShader;
    picture->Flags &= ~DialogItemFlag::Enabled;
    Register(picture);

    EXPECT_EQ(DrawAndRead(*picture), kBlue);
    // The picture's own state stays normal all through the test. Its red comes from the parent
    // being checked, which counts only while the picture is disabled.
    parent->SetChecked();
    EXPECT_EQ(DrawAndRead(*picture), kRed);
    // Enabled, it draws its own state again.
    picture->Flags |= DialogItemFlag::Enabled;
    EXPECT_EQ(DrawAndRead(*picture), kBlue);
}

TEST_F(DialogButtonGlTest, FlashPictureDrawsOverTheStatePictureWhileItsPhaseIsOn) {
    DialogButton* button = AddButton(100, 0);
    button->Normal = kBlueShader;
    button->Flash = kWhiteShader;
    // One Update per phase: the first turns the flash picture on, the second turns it off.
    // StartFlashing itself begins in the dark phase.
    button->TimeToFlash = 1;
    Register(button);
    button->StartFlashing();
    EXPECT_EQ(DrawAndRead(*button), kBlue);
    dialogs.Update();
    EXPECT_EQ(DrawAndRead(*button), kWhite);
    dialogs.Update();
    EXPECT_EQ(DrawAndRead(*button), kBlue);
}

TEST_F(DialogButtonGlTest, TextureSizePlacesThePicturesAtTheCorner) {
    DialogButton* button = AddButton(100, 0);
    button->Normal = kBlueShader;
    // 8 x 8 is smaller than the 32 x 16 button and the picture isn't stretched: the two black
    // reads lie inside the button, one to the right of the picture and one below it.
    button->TextureW = 8;
    button->TextureH = 8;
    Register(button);
    drawFrame([button] { button->WorkerShow(button); });
    // 8 x 8 from (10, 8): GL columns 10..17, rows 48..55.
    EXPECT_EQ(readPixel(13, 52), kBlue);
    EXPECT_EQ(readPixel(26, 48), kBlack);
    EXPECT_EQ(readPixel(13, 44), kBlack);
}

} // namespace
