/*
 * Lays out and draws a tooltip with a real font, then checks that its box follows the size of the
 * text and that the drawn pixels stay inside the box. The hover is sent straight to the tooltip's
 * Worker, which fills the text, sizes and places its children and shows them. The text alone is
 * then drawn, and the frame is read back to find its lit area. Without a usable frame or font the
 * setup stops before the dialog is opened.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_tool_tips.h"

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/common/dialog_services.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/client/dialogsystem/dialogitems/layout_test_dialog.h"
#include "tests/classes/frame_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kWindowViewWidth = 800;
constexpr int kWindowViewHeight = 600;

// "Tips" at scale 1 in an 800 x 600 view, its text in DejaVu Sans 20:
// the tooltip Tip with background Back and text Words, and Plain with
// the tooltip text "abc".
constexpr const char* kTips = R"(<Tips Id="3500" Name="Tips" W="800" H="600">
    <ToolTips Id="1" Name="Tip">
        <Image Id="2" Name="Back"/>
        <Text Id="3" Name="Words" Font="0" Size="20"/>
    </ToolTips>
    <Image Id="10" Name="Plain" X="100" Y="300" W="50" H="50" Info="abc"/>
</Tips>)";

// The dialog's id 3500 plus the element's own 10.
constexpr std::int32_t kPlainId = 3510;

class DialogToolTipsGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure in the base setup leaves only that function, so it has to be
        // checked here before any GL work.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kWindowViewWidth, kWindowViewHeight);
        dialogs = std::make_unique<FontDialogs>();
        ASSERT_TRUE(dialogs->UseDejaVuSans()) << "fonts-dejavu-core is needed";
        OpenLayoutDialog(*dialogs, temp, "Tips", 3500, kTips);
    }

    void TearDown() override {
        // Null when the setup stopped early. The dialogs go before the base teardown, so that they
        // do not outlive the frame they were used with.
        if (dialogs != nullptr) {
            dialogs->CloseAllDialogs();
        }
        dialogs.reset();
        FrameGlTest::TearDown();
    }

    DialogItem& Item(const char* path) { return *dialogs->FindItemByPath(path); }

    // The smallest rectangle (top-left interface units at scale 1) holding
    // every lit pixel of the frame, searched within `area`.
    DialogRectF InkBounds(const DialogRectF& area) const {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWindowViewWidth * kWindowViewHeight * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWindowViewWidth, kWindowViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Starts inside out, so an area without lit pixels gives a negative width, which the
        // caller's check for a width above 0 catches.
        float left = area.x + area.w, right = area.x, top = area.y + area.h, bottom = area.y;
        for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.h); ++y) {
            for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.w); ++x) {
                // GL returns the bottom row first, so y = 0 is read from row 599.
                const std::size_t at =
                    static_cast<std::size_t>(((kWindowViewHeight - 1 - y) * kWindowViewWidth + x) * 4);
                if (pixels[at] > 64 || pixels[at + 1] > 64 || pixels[at + 2] > 64) {
                    left = std::min(left, static_cast<float>(x));
                    // The right and bottom edges are exclusive: a single lit pixel is 1 wide, not
                    // 0.
                    right = std::max(right, static_cast<float>(x + 1));
                    top = std::min(top, static_cast<float>(y));
                    bottom = std::max(bottom, static_cast<float>(y + 1));
                }
            }
        }
        return DialogRectF{left, top, right - left, bottom - top};
    }

    std::unique_ptr<FontDialogs> dialogs;
};

// The box is the laid-out text plus 8, its bottom 10 above the cursor; the
// text, inset by 4, draws inside it.
TEST_F(DialogToolTipsGlTest, ThreeLettersGiveABoxEightLargerAboveTheCursor) {
    dialogs->OnMouseMove(400, 300);
    DialogItem& tip = Item("Tips::Tip");
    tip.Worker(&tip, DialogMessage::ChildNotify, DialogMessage::MouseEnter, kPlainId);
    DialogItem& back = Item("Tips::Tip::Back");
    DialogText& words = *Item("Tips::Tip::Words").AsText();
    ASSERT_TRUE(tip.HasFlag(DialogItemFlag::Visible));

    const DialogTextRenderCache& laidOut = words.GetRenderCache();
    // An empty layout would still satisfy the padding checks below, so a real size is required
    // first.
    ASSERT_GT(laidOut.width, 10.0f);
    ASSERT_GT(laidOut.height, 10.0f);
    EXPECT_EQ(words.W, static_cast<std::int32_t>(laidOut.width));
    EXPECT_EQ(words.H, static_cast<std::int32_t>(laidOut.height));
    EXPECT_EQ(back.W, words.W + 8);
    EXPECT_EQ(back.H, words.H + 8);
    EXPECT_EQ(back.X, 400);
    // The cursor is at y = 300, less the gap of 10.
    EXPECT_EQ(back.Y + back.H, 290);
    EXPECT_EQ(words.X, back.X + 4);
    EXPECT_EQ(words.Y, back.Y + 4);

    // Draws the text without the background, whose pixels would otherwise count as ink.
    drawFrame([&words] { words.WorkerShow(&words); });
    // Reaches beyond the box on every side checked, 100 to its left and 20 below it, so text that
    // spills out is found instead of cut off.
    const DialogRectF ink = InkBounds(DialogRectF{300.0f, 200.0f, 200.0f, 110.0f});
    ASSERT_GT(ink.w, 0.0f) << "the text draws";
    EXPECT_GE(ink.x, static_cast<float>(back.X));
    EXPECT_LE(ink.x + ink.w, static_cast<float>(back.X + back.W));
    EXPECT_GE(ink.y, static_cast<float>(back.Y));
    EXPECT_LE(ink.y + ink.h, static_cast<float>(back.Y + back.H));
}

} // namespace
