#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"

#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/common/dialog_services.h"
#include "classes/common/label_helper.h"
#include "engine/text/label.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_gl_support.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using frame_testing::Pixel;

using dialog_items_gl_testing::kTextSize;
using dialog_items_gl_testing::kViewHeight;
using dialog_items_gl_testing::kViewWidth;

// A 256 x 128 view; the interface at scale 1 (an 800 x 600 window) unless a
// test says else. Each text is a free item at (10, 10) sized 200 x 40,
// aligned to its top-left corner, in font 0 at size 20.
class TextRenderCacheGlTest : public frame_testing::FrameGlTest {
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
    }

    void TearDown() override {
        texts.clear();
        dialogs.reset();
        FrameGlTest::TearDown();
    }

    DialogText& MakeText(const char* markup) {
        auto text = std::make_unique<DialogText>(dialogs.get());
        text->X = 10;
        text->Y = 10;
        text->W = 200;
        text->H = 40;
        text->Font = 0;
        text->Size = kTextSize;
        text->Align = DialogText::kAlignLeft;
        text->VAlign = DialogText::kAlignTop;
        text->UpdateGeometry();
        text->SetText(markup);
        texts.push_back(std::move(text));
        return *texts.back();
    }

    void Draw(DialogText& text) {
        drawFrame([&text] { text.WorkerShow(&text); });
    }

    // Pixels of a label's box (GL coordinates) that are exactly `color`.
    int CountIn(const engine::Label& label, const Pixel& color) const {
        const engine::Rect box = label.getBoundingBox();
        int count = 0;
        for (int y = static_cast<int>(box.origin.y); y < static_cast<int>(box.origin.y + box.size.height); ++y) {
            for (int x = static_cast<int>(box.origin.x); x < static_cast<int>(box.origin.x + box.size.width); ++x) {
                count += readPixel(x, y) == color ? 1 : 0;
            }
        }
        return count;
    }

    std::unique_ptr<FontDialogs> dialogs;
    std::vector<std::unique_ptr<DialogText>> texts;
};

TEST_F(TextRenderCacheGlTest, ColourCodeSplitsTheTextIntoTwoLabelsDrawnInTheirColours) {
    DialogText& text = MakeText("\\c<255 0 0>red\\b white");
    text.RebuildText(true);
    const DialogTextRenderCache& cache = text.GetRenderCache();
    ASSERT_EQ(cache.labels.size(), 2u);
    EXPECT_EQ(cache.labels[0]->getString(), "red");
    EXPECT_EQ(cache.labels[1]->getString(), " white");
    Draw(text);
    const Pixel red{255, 0, 0, 255};
    const Pixel white{255, 255, 255, 255};
    EXPECT_GT(CountIn(*cache.labels[0], red), 10);
    EXPECT_EQ(CountIn(*cache.labels[0], white), 0);
    EXPECT_GT(CountIn(*cache.labels[1], white), 10);
    EXPECT_EQ(CountIn(*cache.labels[1], red), 0);
    // The second run starts where the first ends, on the same line, and the
    // block starts at the item's corner (10, 10): GL row 128 - 10.
    const engine::Rect first = cache.labels[0]->getBoundingBox();
    const engine::Rect second = cache.labels[1]->getBoundingBox();
    EXPECT_FLOAT_EQ(first.origin.x, 10.0f);
    EXPECT_FLOAT_EQ(first.origin.y + first.size.height, 118.0f);
    EXPECT_NEAR(second.origin.x, first.origin.x + first.size.width, 1.0f);
    EXPECT_FLOAT_EQ(second.origin.y, first.origin.y);
}

TEST_F(TextRenderCacheGlTest, RebuildReusesEveryRunsLabelAndUnchangedTextMakesNone) {
    DialogText& text = MakeText("a\\c<0 255 0>b\\bc\\nd");
    text.RebuildText(true);
    const std::vector<engine::Label*> before = text.GetRenderCache().labels;
    ASSERT_EQ(before.size(), 4u);
    LabelPool& pool = *dialogs->GetLabelPool();
    const std::int32_t key = LabelPoolKey(kTextSize, 0);
    EXPECT_EQ(pool.CountFree(key), 0u);

    // Unchanged: nothing is laid out at all.
    text.RebuildText(true);
    text.RebuildText(true);
    EXPECT_EQ(text.GetRenderCache().labels, before);
    // Laid out again: each run takes back the label it had, none is made
    // (a new one would be a fifth label beside the four kept in the pool).
    text.RebuildText(false);
    EXPECT_EQ(text.GetRenderCache().labels, before);
    EXPECT_EQ(pool.CountFree(key), 0u);

    // A shorter text leaves the labels it does not need in the pool, and a
    // second text of the same font and size takes them.
    text.SetText("x");
    text.RebuildText(true);
    EXPECT_EQ(text.GetRenderCache().labels, std::vector<engine::Label*>{before[0]});
    EXPECT_EQ(pool.CountFree(key), 3u);
    DialogText& other = MakeText("p\\nq");
    other.RebuildText(true);
    EXPECT_EQ(pool.CountFree(key), 1u);
}

TEST_F(TextRenderCacheGlTest, LinesLieSizeTimesScaleApart) {
    for (const float windowWidth : {800.0f, 1200.0f}) {
        SCOPED_TRACE(windowWidth);
        dialogs->SetWindowSize(windowWidth, windowWidth * 0.75f);
        const float scale = dialogs->GetInterfaceScale();
        // An empty line still moves the pen.
        DialogText& text = MakeText("one\\ntwo\\n\\nfour");
        text.RebuildText(true);
        const std::vector<engine::Label*>& labels = text.GetRenderCache().labels;
        ASSERT_EQ(labels.size(), 3u);
        const float pitch = static_cast<float>(kTextSize) * scale;
        EXPECT_FLOAT_EQ(labels[0]->getPosition().y - labels[1]->getPosition().y, pitch);
        EXPECT_FLOAT_EQ(labels[0]->getPosition().y - labels[2]->getPosition().y, 3.0f * pitch);
        EXPECT_FLOAT_EQ(labels[0]->getPosition().x, labels[2]->getPosition().x);
        // The block reaches from the first line's top to the last label's
        // bottom.
        const engine::Rect last = labels[2]->getBoundingBox();
        EXPECT_FLOAT_EQ(text.GetRenderCache().pixelHeight, 3.0f * pitch + last.size.height);
    }
}

TEST_F(TextRenderCacheGlTest, CentredTextWiderThanAViewportShowsItsEnd) {
    const char* wide = "A text far wider than its item of forty units";
    struct Case {
        const char* name;
        bool viewport;
    };
    for (const Case& c : {Case{"with viewport", true}, Case{"without", false}}) {
        SCOPED_TRACE(c.name);
        DialogText& text = MakeText(wide);
        text.W = 40;
        text.InnerBorderW = 2;
        text.Align = DialogText::kAlignCenter;
        if (c.viewport) {
            text.SetViewport(12.0f, 10.0f, 36.0f, 40.0f);
        }
        text.RebuildText(true);
        ASSERT_EQ(text.GetRenderCache().labels.size(), 1u);
        const engine::Rect box = text.GetRenderCache().labels[0]->getBoundingBox();
        const float right = box.origin.x + box.size.width;
        ASSERT_GT(box.size.width, 40.0f);
        if (c.viewport) {
            // Its end at the inner right edge: 10 + 40 - 2 (the block's
            // width counts in whole units).
            EXPECT_NEAR(right, 48.0f, 1.0f);
        } else {
            // Centred on the item's middle, 30: over both sides.
            EXPECT_NEAR((box.origin.x + right) * 0.5f, 30.0f, 1.0f);
            EXPECT_LT(box.origin.x, 10.0f);
            EXPECT_GT(right, 50.0f);
        }
    }
}

TEST_F(TextRenderCacheGlTest, HitTestFindsTheRunUnderTheCursorAndNoneBetween) {
    DialogText& text = MakeText("ab\\c<255 0 0>cd\\b\\nef");
    text.RebuildText(true);
    DialogTextRenderCache& cache = text.GetRenderCache();
    ASSERT_EQ(cache.labels.size(), 3u);
    // The runs of a line touch; a gap is opened by moving the second run.
    engine::Label* second = cache.labels[1];
    second->setPosition(second->getPosition().x + 10.0f, second->getPosition().y);
    const engine::Rect a = cache.labels[0]->getBoundingBox();
    const engine::Rect b = second->getBoundingBox();
    const float topRowY = static_cast<float>(kViewHeight) - (a.origin.y + a.size.height * 0.5f);
    struct Case {
        const char* name;
        float x, y; // window pixels, top-left origin
        std::int32_t run;
        const char* text;
    };
    const Case cases[] = {
        {"first run", a.origin.x + 2.0f, topRowY, 0, "ab"},
        {"its right edge", a.origin.x + a.size.width, topRowY, 0, "ab"},
        {"the gap", b.origin.x - 5.0f, topRowY, -1, ""},
        {"second run", b.origin.x + 2.0f, topRowY, 1, "cd"},
        {"next line", a.origin.x + 2.0f, topRowY + static_cast<float>(kTextSize), 2, "ef"},
        {"far right", 250.0f, topRowY, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        DialogInputRecord record;
        record.x = c.x;
        record.y = c.y;
        EXPECT_EQ(cache.HitTest(record, out), c.run);
        EXPECT_EQ(out, c.text);
    }
    std::string line;
    EXPECT_TRUE(cache.GetLineText(line, 2));
    EXPECT_EQ(line, "ef");
    EXPECT_FALSE(cache.GetLineText(line, 3));
    EXPECT_FALSE(cache.GetLineText(line, -1));
}

TEST_F(TextRenderCacheGlTest, ChangeCheckFollowsTextRectangleAndColourButNotTheFontAlone) {
    DialogText& text = MakeText("");
    DialogTextRenderCache& cache = text.GetRenderCache();
    text.RebuildText(true);
    EXPECT_TRUE(cache.labels.empty());
    EXPECT_EQ(cache.GetSize().width, 0.0f);
    EXPECT_EQ(cache.ComputeCrc(), DialogTextRenderCache::kEmptyTextCrc);

    text.SetText("steady");
    text.RebuildText(true);
    const std::uint32_t crc = cache.storedCrc;
    EXPECT_NE(crc, 0u);
    struct Change {
        const char* name;
        std::function<void(DialogText&)> apply;
        bool changes;
    };
    const Change changes[] = {
        {"size alone", [](DialogText& t) { t.Size = 30; }, false},
        {"align alone", [](DialogText& t) { t.Align = DialogText::kAlignRight; }, false},
        {"moved", [](DialogText& t) { t.X += 1; }, true},
        {"colour",
         [](DialogText& t) {
             t.SetColor(TextColor{1.0f, 0.0f, 1.0f, 0.0f});
         },
         true},
        {"text", [](DialogText& t) { t.SetText("steadY"); }, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        DialogText& probe = MakeText("steady");
        probe.RebuildText(true);
        ASSERT_EQ(probe.GetRenderCache().storedCrc, crc);
        change.apply(probe);
        EXPECT_EQ(probe.GetRenderCache().ComputeCrc() != crc, change.changes);
    }
    // The font stays out of the check until the next build that happens
    // anyway: a rebuild with the check keeps the old labels' size.
    text.Size = 30;
    text.RebuildText(true);
    EXPECT_EQ(cache.poolKey, LabelPoolKey(kTextSize, 0));
}

TEST_F(TextRenderCacheGlTest, FontOutsideTheListGivesNoLabels) {
    DialogText& text = MakeText("nothing to show");
    text.Font = 3;
    text.RebuildText(false);
    text.RebuildText(false);
    EXPECT_TRUE(text.GetRenderCache().labels.empty());
    EXPECT_EQ(text.GetRenderCache().pixelWidth, 0.0f);
    Draw(text);
}

TEST_F(TextRenderCacheGlTest, OutlinedLabelsAreReleasedAndClearedTextsGoBackEmpty) {
    DialogText& text = MakeText("one\\ntwo");
    text.GetRenderCache().Build(true);
    std::vector<engine::Label*> labels = text.GetRenderCache().labels;
    ASSERT_EQ(labels.size(), 2u);
    labels[1]->enableOutline(engine::Color4B{0, 0, 0, 255}, 1);
    labels[0]->retain(); // kept to look at after the pool has it
    text.GetRenderCache().Clear();
    LabelPool& pool = *dialogs->GetLabelPool();
    ASSERT_EQ(pool.CountFree(LabelPoolKey(kTextSize, 0)), 1u);
    EXPECT_EQ(pool.GetFreeList(LabelPoolKey(kTextSize, 0)).back(), labels[0]);
    EXPECT_EQ(labels[0]->getString(), "");
    labels[0]->release();
}

} // namespace
