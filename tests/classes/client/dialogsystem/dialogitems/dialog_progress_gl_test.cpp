/*
 * Draws DialogProgress bars in a GL view and reads pixels back to see which part is filled and
 * with what. SetUp writes a two-coloured picture to a temporary folder, where it serves as shader
 * record 1. Each test builds a bar from XML with Make, renders it with Draw and samples points
 * through Row, which flips interface rows into GL rows. The last test also follows the cached fill
 * command as the value changes.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"

#include "classes/common/dialog_services.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/image/image.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_gl_support.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using frame_testing::Pixel;

using dialog_items_gl_testing::kBlack;
using dialog_items_gl_testing::kBlue;
using dialog_items_gl_testing::kRed;

constexpr int kBarViewWidth = 256;
constexpr int kBarViewHeight = 64;

// A 256 x 64 view with the interface at scale 1; shader record 1 is a
// picture whose left half is red and right half blue.
class DialogProgressGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before using the view.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kBarViewWidth, kBarViewHeight);
        dialogs.SetWindowSize(800.0f, 600.0f);
        SetDialogServices(&dialogs);
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                const Pixel p = x < 4 ? kRed : kBlue;
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        }
        auto* image = new engine::Image();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), 8, 4, 8));
        ASSERT_TRUE(image->saveToFile(temp.path() + "/halves.png", false));
        image->release();
    }

    void TearDown() override {
        // The bar goes first, while the dialogs and the GL fixture it was drawn with are still
        // there; the base teardown comes last.
        progress.reset();
        SetDialogServices(nullptr);
        SpriteSheetManager::destroyInstance();
        FrameGlTest::TearDown();
    }

    DialogProgress& Make(const char* xml) {
        // EXPECT is used because ASSERT macros need a function returning void, and this one
        // returns a reference. Create is sent after Load, so the bar handles it with its layout
        // values already set.
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        progress = std::make_unique<DialogProgress>(&dialogs);
        progress->Load(document.RootElement());
        progress->Worker(progress.get(), DialogMessage::Create, 0, 0);
        return *progress;
    }

    void Draw() {
        drawFrame([this] { progress->WorkerShow(progress.get()); });
    }

    // The GL row of a top-left interface row at scale 1.
    static int Row(int y) { return kBarViewHeight - 1 - y; }

    ListedShaderDialogs dialogs{{{"halves.png", nullptr}}};
    tinyxml2::XMLDocument document;
    std::unique_ptr<DialogProgress> progress;
};

// 0.25 of a bar 200 units wide at (10, 8) fills columns 10..59: the whole
// picture squeezed into them (red 10..34, blue 35..59), nothing after. The
// halves blend around column 35, so the colours are read away from it.
TEST_F(DialogProgressGlTest, QuarterFillsFiftyPixelsWithTheWholePicture) {
    Make(R"(<Progress Shader="1" X="10" Y="8" W="200" H="16" ProgressValue="0.25"/>)");
    Draw();
    // Interface row 16 is the middle of the bar, which covers rows 8 to 23; in GL it is row 64 - 1
    // - 16 = 47.
    EXPECT_EQ(readPixel(11, Row(16)), kRed);
    EXPECT_EQ(readPixel(28, Row(16)), kRed);
    EXPECT_EQ(readPixel(42, Row(16)), kBlue);
    EXPECT_EQ(readPixel(58, Row(16)), kBlue);
    EXPECT_EQ(readPixel(61, Row(16)), kBlack);
    EXPECT_EQ(readPixel(150, Row(16)), kBlack);
    EXPECT_EQ(readPixel(8, Row(16)), kBlack);
}

// A vertical bar 40 units high at (10, 8), a quarter full: rows 38..47.
TEST_F(DialogProgressGlTest, VerticalBarFillsFromTheBottom) {
    // A quarter of 40 is 10 rows, and the bottom edge is 8 + 40 = 48, hence rows 38 to 47. The
    // picture is not turned: red stays left of column 18 and blue right of it. Vertical 5 shows
    // that the direction does not depend on the value 1.
    Make(R"(<Progress Shader="1" X="10" Y="8" W="16" H="40" Vertical="5" ProgressValue="0.25"/>)");
    Draw();
    EXPECT_EQ(readPixel(12, Row(39)), kRed);
    EXPECT_EQ(readPixel(12, Row(46)), kRed);
    EXPECT_EQ(readPixel(24, Row(42)), kBlue);
    EXPECT_EQ(readPixel(12, Row(36)), kBlack);
    EXPECT_EQ(readPixel(12, Row(12)), kBlack);
}

TEST_F(DialogProgressGlTest, SameValueKeepsTheCachedFillAndANewOneRebuildsIt) {
    Make(R"(<Progress Shader="1" X="10" Y="8" W="200" H="16" ProgressValue="0.25"/>)");
    EXPECT_EQ(progress->GetFillCommand(), nullptr) << "built on the first drawing";
    Draw();
    const engine::QuadCommand* first = progress->GetFillCommand();
    ASSERT_NE(first, nullptr);
    progress->SetValue(0.25f);
    EXPECT_EQ(progress->GetFillCommand(), first);

    // A different value drops the command at once, and the next drawing builds another. Half of
    // 200 fills columns 10 to 109, so column 100 is blue and 112 stays black.
    progress->SetValue(0.5f);
    EXPECT_EQ(progress->GetFillCommand(), nullptr);
    Draw();
    ASSERT_NE(progress->GetFillCommand(), nullptr);
    EXPECT_EQ(readPixel(100, Row(16)), kBlue);
    EXPECT_EQ(readPixel(112, Row(16)), kBlack);

    progress->SetValue(0.0f);
    Draw();
    EXPECT_EQ(progress->GetFillCommand(), nullptr) << "nothing to draw at 0";
    EXPECT_EQ(readPixel(12, Row(16)), kBlack);
}

} // namespace
