/*
 * Draws image items loaded from layout XML into a small view and reads pixels back, to check
 * stretching, clipping, the choice of shader and raw textures. Set-up writes three PNG files and
 * installs a dialog system whose shader records name them, counted from 1. Make parses, loads and
 * creates the item; Draw then runs the item's own show function inside a frame, so Make has to
 * come first. The fixture owns the item until the next Make or the end of the test.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/dialog_services.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/image/image.h"
#include "engine/renderer/texture_cache.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_gl_support.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using frame_testing::Pixel;

using dialog_items_gl_testing::kBlack;
using dialog_items_gl_testing::kBlue;
using dialog_items_gl_testing::kRed;
using dialog_items_gl_testing::kViewSide;
using dialog_items_gl_testing::kWhite;

// A 64 x 64 view with the interface at scale 1; the pictures are PNG files
// the engine's encoder writes into the game folder.
class DialogImageGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or a fatal failure leaves just the base function, so it is checked here before
        // the view is used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kViewSide, kViewSide);
        dialogs.SetWindowSize(800.0f, 600.0f);
        SetDialogServices(&dialogs);
        // Columns 0 to 3 are red. Stretched to 32 pixels, each column covers 4, so an item at x 10
        // changes colour at 10 + 16 = 26.
        WritePng("halves.png", 8, 4, [](int x, int /*y*/) { return x < 4 ? kRed : kBlue; });
        WritePng("small.png", 2, 2, [](int, int) { return kRed; });
        WritePng("wide.png", 40, 10, [](int, int) { return kBlue; });
    }

    void TearDown() override {
        SpriteSheetManager::destroyInstance();
        FrameGlTest::TearDown();
    }

    template <typename Fill>
    void WritePng(const std::string& name, int width, int height, Fill fill) {
        std::vector<std::uint8_t> pixels;
        // Pixels go in row by row with their four components side by side: 8 x 4 pixels make 128
        // bytes.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Pixel p = fill(x, y);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        }
        auto* image = new engine::Image();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), width, height, 8));
        ASSERT_TRUE(image->saveToFile(temp.path() + "/" + name, false));
        // The file holds the picture now, so the reference that came with new is given up.
        image->release();
    }

    // An image item loaded from a layout element and created.
    DialogImage& Make(const char* xml) {
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        image = std::make_unique<DialogImage>(&dialogs);
        image->Load(document.RootElement());
        // The item is not registered with the dialog system, so the test sends it Create itself,
        // and Destroy where that matters.
        image->Worker(image.get(), DialogMessage::Create, 0, 0);
        return *image;
    }

    void Draw() {
        drawFrame([this] { image->WorkerShow(image.get()); });
    }

    // Shader records 1 ("halves.png", 8 x 4: red left half, blue right half),
    // 2 ("small.png", 2 x 2) and 3 ("wide.png", 40 x 10).
    ListedShaderDialogs dialogs{{{"halves.png", nullptr}, {"small.png", nullptr}, {"wide.png", nullptr}}};
    // Declared before the item and so destroyed after it: the element passed to Load outlives the
    // item.
    tinyxml2::XMLDocument document;
    std::unique_ptr<DialogImage> image;
};

// The item at (10, 8) sized 32 x 16: GL columns 10..41, rows 64 - 24 = 40
// up to 64 - 8 = 56. The halves blend where they meet (column 26), so the
// colours are read away from it.
TEST_F(DialogImageGlTest, PictureIsStretchedOverTheItemsRectangle) {
    Make(R"(<Image Shader="1" X="10" Y="8" W="32" H="16"/>)");
    ASSERT_EQ(image->GetSprite().GetFrameCount(), 1u);
    Draw();
    EXPECT_EQ(readPixel(12, 42), kRed);
    EXPECT_EQ(readPixel(16, 54), kRed);
    EXPECT_EQ(readPixel(28, 42), kBlue);
    EXPECT_EQ(readPixel(40, 54), kBlue);
    // One point beyond each side: left, right, below and above in GL's bottom-up rows.
    for (const auto& [x, y] : {std::pair{8, 48}, std::pair{43, 48}, std::pair{20, 38}, std::pair{20, 58}}) {
        EXPECT_EQ(readPixel(x, y), kBlack) << x << "," << y;
    }
}

TEST_F(DialogImageGlTest, ViewportClipsThePicture) {
    Make(R"(<Image Shader="1" X="10" Y="8" W="32" H="16" VpX="10" VpY="8" VpW="16" VpH="16"/>)");
    Draw();
    EXPECT_EQ(readPixel(12, 48), kRed);
    // The viewport ends after column 25. Column 30 would be blue in the unclipped picture.
    EXPECT_EQ(readPixel(30, 48), kBlack);
}

TEST_F(DialogImageGlTest, SpriteListTakesTheShaderClosestToTheItemsSize) {
    struct Case {
        const char* xml;
        std::int32_t shader;
    };
    // For 5 x 3, record 1 (8 x 4) and record 2 (2 x 2) both differ by 3 across and 1 down, so the
    // later entry, 2, is taken. A Sprite list without a usable entry gives 0 even beside
    // Shader="1".
    const Case cases[] = {
        {R"(<Image Sprite="2;1;3" W="38" H="9"/>)", 3},
        {R"(<Image Sprite="2;1;3" W="3" H="3"/>)", 2},
        // Equal distances: the later entry wins.
        {R"(<Image Sprite="2;;9;2" W="3" H="3"/>)", 2},
        {R"(<Image Sprite="1;2" W="5" H="3"/>)", 2},
        {R"(<Image Sprite="9;x;" Shader="1" W="5" H="3"/>)", 0},
        {R"(<Image Shader="1" W="5" H="3"/>)", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Make(c.xml).Shader, c.shader) << c.xml;
    }
}

TEST_F(DialogImageGlTest, RawPictureIsWhiteAndReplacesATextureOfItsName) {
    Make(R"(<Image X="10" Y="8" W="32" H="16"/>)");
    ASSERT_TRUE(image->CreateSpriteWithRawData("paint", 4, 2));
    engine::Texture2D* first = director->getTextureCache()->getTextureForKey("paint");
    ASSERT_NE(first, nullptr);
    Draw();
    EXPECT_EQ(readPixel(12, 42), kWhite);
    EXPECT_EQ(readPixel(40, 54), kWhite);
    EXPECT_EQ(readPixel(8, 48), kBlack);

    ASSERT_TRUE(image->CreateSpriteWithRawData("paint", 8, 8));
    engine::Texture2D* second = director->getTextureCache()->getTextureForKey("paint");
    ASSERT_NE(second, nullptr);
    // The width tells the new texture from the 4 x 2 one; comparing pointers would not, as an
    // address can be reused.
    EXPECT_EQ(second->getPixelsWide(), 8);
    // A raw picture is not reloaded from the shader list.
    image->SetSpriteName("halves.png");
    Draw();
    EXPECT_EQ(readPixel(12, 42), kWhite);

    EXPECT_FALSE(image->CreateSpriteWithRawData("paint", 0, 4));
    // 100000 x 100000 is ten thousand million pixels, more than a 32-bit count can hold.
    EXPECT_FALSE(image->CreateSpriteWithRawData("paint", 100000, 100000));
    image->Worker(image.get(), DialogMessage::Destroy, 0, 0);
    EXPECT_EQ(image->GetSprite().GetFrameCount(), 0u);
}

TEST_F(DialogImageGlTest, ShaderOutsideTheListClearsThePicture) {
    Make(R"(<Image Shader="1" X="10" Y="8" W="32" H="16"/>)");
    // The list has three records, so 4 is the first number past its end.
    image->SetShader(4);
    EXPECT_EQ(image->GetSprite().GetFrameCount(), 0u);
    const std::vector<ShaderRecord> own{{"wide.png", nullptr}};
    // The number now counts in the given list, where 1 is wide.png and not halves.png; the pixel
    // that was red in the stretching test turns blue.
    image->SetShader(1, &own);
    EXPECT_EQ(image->GetShaderRecordCopy().name, "wide.png");
    Draw();
    EXPECT_EQ(readPixel(12, 42), kBlue);
}

} // namespace
