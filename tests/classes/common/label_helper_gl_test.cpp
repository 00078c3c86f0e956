/*
 * Tests how labels are created, pooled, reused and cached, using a stub of the dialog services
 * whose scale, font records and pool the tests control. The fixture installs the stub before each
 * test body and withdraws it afterwards, because the helpers reach fonts, scale and pool through
 * that one registered pointer. A handle acquires a label by font and size, and on release the
 * label goes to a free list under a key made of both, where the next handle with the same key
 * finds it. The cache is tested separately, by font record index and size.
 */
#include "classes/common/label_helper.h"

#include "engine/platform/system_font_locator.h"
#include "engine/text/font_atlas.h"
#include "engine/text/font_freetype.h"
#include "engine/text/label.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Any value that fits in the low 16 bits would do: pool keys are size * 65536 + id, so size 11
// with id 7 gives 720896 + 7 = 720903.
constexpr std::int32_t kFontId = 7;

bool sameColor(const engine::Color4B& a, const engine::Color4B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The dialog system as the label helpers see it: one font record (the
// system's DejaVu Sans), a font set "small" of it, another naming a record
// that does not exist, a pool and an interface scale.
struct TestDialogs : DialogServices {
    float GetInterfaceScale() const override { return scale; }
    const std::vector<FontRecord>& GetFontRecords() const override { return fonts; }
    // Writes to found only when it returns true; for an unknown name the caller's value stays as
    // it was.
    bool FindFontSet(const std::string& name, FontSet& found) const override {
        if (name == "small") {
            found = FontSet{0, 11};
            return true;
        }
        if (name == "broken") {
            // SetUp fills in a single record, at index 0, so index 3 is past the end. The lookup
            // itself succeeds, which leaves the range check to the code that uses the set.
            found = FontSet{3, 11};
            return true;
        }
        return false;
    }
    LabelPool* GetLabelPool() const override { return pool; }

    float scale = 1.0f;
    std::vector<FontRecord> fonts;
    // Not owned: it points at the fixture's pool, and stays null until SetUp assigns it.
    LabelPool* pool = nullptr;
};

class LabelHelperTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be checked here before anything else is set up.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(64, 64);
        engine::SystemFontLocator locator;
        engine::SystemFontLocator::FontFile font;
        ASSERT_TRUE(locator.locate("DejaVu Sans", font)) << "fonts-dejavu-core is needed";
        dialogs.fonts = {FontRecord{font.path, kFontId}};
        dialogs.pool = &pool;
        // Registers the address of a fixture member, which is gone after the test; TearDown must
        // therefore take it back.
        SetDialogServices(&dialogs);
    }

    void TearDown() override {
        // The order matters: first the helpers lose their pointer to the stub, then the pool lets
        // go of its labels, and only then does the base fixture take down what those labels were
        // created under.
        SetDialogServices(nullptr);
        pool.Clear();
        FrameGlTest::TearDown();
    }

    TestDialogs dialogs;
    LabelPool pool;
};

TEST_F(LabelHelperTest, SizeFollowsTheInterfaceScaleInWholePoints) {
    struct Case {
        float scale;
        float size;
        float expected;
    };
    // The scaled size is cut, not rounded: 1.5 * 11 = 16.5 gives 16, and 0.75 * 13 = 9.75 gives 9.
    for (const Case& c : {Case{1.5f, 11.0f, 16.0f}, Case{1.0f, 11.0f, 11.0f}, Case{0.75f, 13.0f, 9.0f}}) {
        dialogs.scale = c.scale;
        engine::Label* label = LabelHelper::CreateLabel("x", dialogs.fonts[0].fontFile, c.size);
        ASSERT_NE(label, nullptr);
        EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, c.expected) << c.scale << " x " << c.size;
        ASSERT_NE(label->getFontAtlas(), nullptr);
        EXPECT_FALSE(label->getFontAtlas()->isAntialiasEnabled());
    }
    // A font file that cannot be loaded yields a null label, so callers have to check the result.
    EXPECT_EQ(LabelHelper::CreateLabel("x", "fonts/none.ttf", 11.0f), nullptr);
}

TEST_F(LabelHelperTest, ReleasedLabelsAreReusedByFontAndSize) {
    LabelHandle first;
    first.Acquire(dialogs.fonts[0], 11);
    ASSERT_NE(first.GetLabel(), nullptr);
    EXPECT_EQ(first.GetKey(), 11 * 65536 + kFontId);
    engine::Label* made = first.GetLabel();
    EXPECT_EQ(made->getAnchorPoint().y, 1.0f);
    EXPECT_FALSE(made->isWrapEnabled());
    // An unlikely colour serves as a mark: finding it again after reuse shows that the pool does
    // not reset a label.
    made->setTextColor(engine::Color4B{1, 2, 3, 4});
    first.Release();
    EXPECT_EQ(first.GetLabel(), nullptr);
    // The list for this key holds exactly the released label; the handle has already dropped its
    // own pointer.
    ASSERT_EQ(pool.GetFreeList(11 * 65536 + kFontId).size(), 1u);

    LabelHandle second;
    second.Acquire(dialogs.fonts[0], 11);
    EXPECT_EQ(second.GetLabel(), made);
    // As its last user left it.
    EXPECT_TRUE(sameColor(made->getTextColor(), engine::Color4B{1, 2, 3, 4}));
    EXPECT_TRUE(pool.GetFreeList(11 * 65536 + kFontId).empty());

    LabelHandle other;
    // Size 12 forms a different key, 12 * 65536 + 7, so a label of size 11 is never a match.
    other.Acquire(dialogs.fonts[0], 12);
    EXPECT_NE(other.GetLabel(), made);
}

TEST_F(LabelHelperTest, AnOutlinedLabelIsFreedNotPooled) {
    LabelHandle handle;
    handle.Acquire(dialogs.fonts[0], 11);
    ASSERT_NE(handle.GetLabel(), nullptr);
    // Since reused labels keep their last state, an outline left on a pooled label would show up
    // on its next user's text; release keeps such a label out of the free list.
    handle.GetLabel()->enableOutline(engine::Color4B{0, 0, 0, 255}, 1);
    handle.Release();
    EXPECT_TRUE(pool.GetFreeList(11 * 65536 + kFontId).empty());
}

TEST_F(LabelHelperTest, HandlesWithoutALabelDoNothing) {
    LabelHandle handle;
    // Before any Acquire the handle holds no label, so measuring gives zero and the setters below
    // have to return without touching one.
    EXPECT_EQ(handle.GetContentSize().width, 0.0f);
    EXPECT_EQ(handle.GetContentSize().height, 0.0f);
    handle.SetPosition(3, 4);
    handle.SetText("x");
    handle.SetColor(1, 1, 1, 1);
    // A font set naming a record that does not exist: no label, no crash.
    handle.AcquireByFontName("broken");
    EXPECT_EQ(handle.GetLabel(), nullptr);
    handle.AcquireByFontName("unknown");
    EXPECT_EQ(handle.GetLabel(), nullptr);
    // The same handle still works after two failed lookups: "small" leads to record 0 at size 11.
    handle.AcquireByFontName("small");
    EXPECT_NE(handle.GetLabel(), nullptr);
}

TEST_F(LabelHelperTest, HandlesPlaceColourAndMeasureTheirText) {
    LabelHandle handle;
    handle.Acquire(dialogs.fonts[0], 11);
    // Fractions are dropped and y is turned over against the view height of 64 set in SetUp: x
    // 10.4 becomes 10, and 64 - 20.6 = 43.4 becomes 43.
    handle.SetPosition(10.4f, 20.6f);
    EXPECT_FLOAT_EQ(handle.GetLabel()->getPositionX(), 10.0f);
    EXPECT_FLOAT_EQ(handle.GetLabel()->getPositionY(), 43.0f);
    // The first argument is alpha, followed by red, green and blue. Each is multiplied by 255 and
    // cut: 0.5 gives alpha 127, 1.0 red 255, 0.25 green 63 and 0.999 blue 254.
    handle.SetColor(0.5f, 1.0f, 0.25f, 0.999f);
    EXPECT_TRUE(sameColor(handle.GetLabel()->getTextColor(), engine::Color4B{255, 63, 254, 127}));
    handle.SetText("Tarnhold");
    const engine::Size size = handle.GetContentSize();
    EXPECT_GT(size.width, 0.0f);
    EXPECT_GT(size.height, 0.0f);
}

TEST_F(LabelHelperTest, TheCacheKeepsOneLabelPerFontAndSize) {
    LabelCache cache;
    engine::Label* label = cache.GetLabel(0, 11);
    ASSERT_NE(label, nullptr);
    // Asking again with the same index and size returns the same label object, while size 12 gets
    // its own and index 5, which has no record, gives null.
    EXPECT_EQ(cache.GetLabel(0, 11), label);
    EXPECT_NE(cache.GetLabel(0, 12), label);
    EXPECT_EQ(cache.GetLabel(5, 11), nullptr);
    cache.LoadGlyphText();
    EXPECT_TRUE(cache.GetGlyphText().empty());
}

} // namespace
