#include "classes/client/dialogsystem/dialogitems/item_styles.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/common/dialog_services.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/image/image.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_gl_support.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using frame_testing::Pixel;

using dialog_items_gl_testing::kViewSide;

constexpr std::int32_t kTintedWhiteShader = 1;

constexpr const char* kStyles = R"(<Styles><Buttons>
    <Style Name="Half" NormalARGB="128 255 255 255"/>
    <Style Name="Dark" NormalARGB="255 10 20 30"/>
</Buttons></Styles>)";

// A 64 x 64 view at scale 1 over black; the button lies at (10, 8) sized
// 32 x 16, so (26, 48) in GL rows is its middle. Shader record 1 is a plain
// white 4 x 4 picture.
class ItemStylesGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kViewSide, kViewSide);
        dialogs.SetWindowSize(800.0f, 600.0f);
        SetDialogServices(&dialogs);
        std::vector<std::uint8_t> pixels(4 * 4 * 4, 255);
        auto* image = new engine::Image();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), 4, 4, 8));
        ASSERT_TRUE(image->saveToFile(temp.path() + "/white.png", false));
        image->release();
        tinyxml2::XMLDocument styles;
        ASSERT_EQ(styles.Parse(kStyles), tinyxml2::XML_SUCCESS);
        dialogs.LoadStyles(styles.FirstChildElement());
    }

    void TearDown() override {
        dialogs.CloseAllDialogs();
        SpriteSheetManager::destroyInstance();
        FrameGlTest::TearDown();
    }

    // A white button styled before its Create, as the layout's factory does.
    Pixel DrawStyled(std::int32_t id, const char* style) {
        auto* button = new DialogButton(&dialogs);
        button->Id = id;
        button->X = 10;
        button->Y = 8;
        button->W = 32;
        button->H = 16;
        button->Normal = kTintedWhiteShader;
        button->UpdateGeometry();
        dialogs.ApplyStyle(dialogs.GetStyleTable(), button, style);
        dialogs.RegisterItem(button, 0, 0, true);
        drawFrame([button] { button->WorkerShow(button); });
        return readPixel(26, 48);
    }

    ListedShaderDialogs dialogs{{{"white.png", nullptr}}};
};

TEST_F(ItemStylesGlTest, ANormalTintColoursThePictureAndAnAlphaBelow255MakesItTranslucent) {
    // Opacity 128 of white over black: half grey, give or take the
    // blender's rounding.
    const Pixel half = DrawStyled(100, "Half");
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(half[static_cast<std::size_t>(channel)], 128, 2) << "channel " << channel;
    }
    // An opaque tint multiplies the white picture: the tint itself.
    EXPECT_EQ(DrawStyled(101, "Dark"), (Pixel{10, 20, 30, 255}));
    // No style: the picture stays white.
    EXPECT_EQ(DrawStyled(102, "Plain"), (Pixel{255, 255, 255, 255}));
}

} // namespace
