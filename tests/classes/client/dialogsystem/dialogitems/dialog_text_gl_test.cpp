#include "classes/client/dialogsystem/dialogitems/dialog_text.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/common/dialog_services.h"
#include "engine/text/label.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_gl_support.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using dialog_items_gl_testing::kTextSize;
using dialog_items_gl_testing::kViewHeight;
using dialog_items_gl_testing::kViewWidth;

// Texts in DejaVu Sans at size 20 on an interface at scale 1, measured by
// their shared label.
class DialogTextGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kViewWidth, kViewHeight);
        dialogs = std::make_unique<FontDialogs>();
        ASSERT_TRUE(dialogs->UseDejaVuSans()) << "fonts-dejavu-core is needed";
        dialogs->SetWindowSize(800.0f, 600.0f);
        text = std::make_unique<DialogText>(dialogs.get());
        text->W = 200;
        text->H = 50;
        text->Font = 0;
        text->Size = kTextSize;
        text->Align = DialogText::kAlignLeft;
        text->VAlign = DialogText::kAlignTop;
        text->WordWrap = true;
    }

    void TearDown() override {
        text.reset();
        dialogs.reset();
        FrameGlTest::TearDown();
    }

    std::unique_ptr<FontDialogs> dialogs;
    std::unique_ptr<DialogText> text;
};

TEST_F(DialogTextGlTest, WrappedLinesFitTheItemAndMeasuringLeavesTheFullLayoutOn) {
    text->AppendText("The north gate opens at dawn, so bring the long-range kit and a spare battery pack.");
    ASSERT_NE(text->GetMeasuringLabel(), nullptr);
    EXPECT_TRUE(engine::s_labelFullLayout);
    text->RebuildText(true);
    // The runs of each line, laid out by labels of their own, side by side.
    std::map<float, float> lineWidths;
    for (const engine::Label* label : text->GetRenderCache().labels) {
        lineWidths[label->getPosition().y] += label->getContentSize().width;
    }
    ASSERT_GE(lineWidths.size(), 3u);
    for (const auto& [y, width] : lineWidths) {
        // A trailing space is measured with its word, so a line may end one
        // space beyond the item; never a whole word.
        EXPECT_LE(width, static_cast<float>(text->W) + 8.0f) << "line at " << y;
    }
}

TEST_F(DialogTextGlTest, DropLinesToFitKeepsTheNewestLines) {
    text->WordWrap = false;
    text->SetText("one\\ntwo\\nthree\\nfour");
    text->RebuildText(true);
    ASSERT_GT(text->GetRenderCache().height, static_cast<float>(text->H));
    text->DropLinesToFit();
    EXPECT_EQ(text->GetText(), "three\\nfour");
    EXPECT_LE(text->GetRenderCache().height, static_cast<float>(text->H));
    EXPECT_EQ(text->GetRenderCache().labels.size(), 2u);
}

TEST_F(DialogTextGlTest, DropLinesToFitStopsAtTheLastLine) {
    text->H = 5;
    text->WordWrap = false;
    text->SetText("first\\nlast");
    text->RebuildText(true);
    text->DropLinesToFit();
    // Still too tall, but the last line stays.
    EXPECT_EQ(text->GetText(), "last");
    EXPECT_EQ(text->GetRenderCache().labels.size(), 1u);
}

} // namespace
