#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"
#include "engine/text/label.h"
#include "tests/engine/text/label_test_support.h"
#include "tests/support/gl_call_counter.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace engine;
using label_testing::kFontPath;
using label_testing::LabelGlTest;

// Rendered labels are compared with reference pictures made by this code on
// Mesa's software renderer, and their ink is placed against what FreeType
// itself renders, which does not depend on those pictures.
//
// The pictures are exact on Mesa's llvmpipe (22.3) whatever its thread
// count; softpipe, Mesa's other software rasteriser, differs from them by
// one step in one channel on the glow's soft edge (135 of 4096 pixels) and
// nowhere else. So a pixel matches within kChannelTolerance and no pixel may
// differ by more: anything beyond is a change of the drawing.
constexpr int kChannelTolerance = 1;
constexpr int kMismatchedPixels = 0;

// Coverage above this counts as ink, in the frame and in FreeType's bitmaps
// alike: half coverage, well away from the rounding of blending.
constexpr int kInkThreshold = 127;

// A box of pixels, edges included, in GL window coordinates (y up).
struct PixelBox {
    int left = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    int top = std::numeric_limits<int>::min();

    void add(int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    PixelBox shifted(int dx, int dy) const { return {left + dx, bottom + dy, right + dx, top + dy}; }
    PixelBox grown(int by) const { return {left - by, bottom - by, right + by, top + by}; }
    bool operator==(const PixelBox& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const PixelBox& box) {
    return out << "x " << box.left << ".." << box.right << ", y " << box.bottom << ".." << box.top;
}

// The ink of one line of text as FreeType renders it with the hinting the
// engine asks for, kerned, its line box (ascender above the baseline,
// descender below) standing on (x, y).
PixelBox freeTypeInk(const std::u32string& text, float pixelSize, int x, int y) {
    PixelBox box;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        ADD_FAILURE() << "FreeType did not start";
        return box;
    }
    if (FT_New_Face(library, kFontPath, 0, &face) == 0) {
        const auto charSize = static_cast<FT_F26Dot6>(pixelSize * 64.0f);
        FT_Set_Char_Size(face, charSize, charSize, 72, 72);
        const FT_Size_Metrics& metrics = face->size->metrics;
        const int lineHeight = static_cast<int>((metrics.ascender - metrics.descender) >> 6);
        const int baseline = y + lineHeight - static_cast<int>(metrics.ascender >> 6);
        int pen = x;
        FT_UInt previous = 0;
        for (char32_t c : text) {
            const FT_UInt glyph = FT_Get_Char_Index(face, c);
            FT_Vector kerning{};
            if (previous != 0 && FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning) == 0) {
                pen += static_cast<int>(kerning.x >> 6);
            }
            if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0) {
                ADD_FAILURE() << "FreeType cannot render U+" << std::hex << static_cast<std::uint32_t>(c);
                break;
            }
            const FT_GlyphSlot slot = face->glyph;
            for (unsigned int row = 0; row < slot->bitmap.rows; ++row) {
                for (unsigned int column = 0; column < slot->bitmap.width; ++column) {
                    if (slot->bitmap.buffer[row * static_cast<unsigned int>(slot->bitmap.pitch) + column] >
                        kInkThreshold) {
                        box.add(pen + slot->bitmap_left + static_cast<int>(column),
                                baseline + slot->bitmap_top - 1 - static_cast<int>(row));
                    }
                }
            }
            pen += static_cast<int>(slot->advance.x >> 6);
            previous = glyph;
        }
        FT_Done_Face(face);
    } else {
        ADD_FAILURE() << "FreeType cannot open " << kFontPath;
    }
    FT_Done_FreeType(library);
    return box;
}

using Frame = std::vector<std::uint8_t>;
// How much of one kind of ink an RGBA pixel shows.
using InkLevel = int (*)(const std::uint8_t* rgba);

int redInk(const std::uint8_t* rgba) {
    return rgba[0];
}
int greenInk(const std::uint8_t* rgba) {
    return rgba[1];
}
// Blue that no white over it explains: a blue shadow beside white text.
int blueOnlyInk(const std::uint8_t* rgba) {
    return rgba[2] - rgba[0];
}

PixelBox inkBox(const Frame& frame, int width, int height, InkLevel level) {
    PixelBox box;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (level(&frame[static_cast<std::size_t>((y * width + x) * 4)]) > kInkThreshold) {
                box.add(x, y);
            }
        }
    }
    return box;
}

// Set TARNHOLD_UPDATE_REFERENCES=1 to write the pictures anew.
bool updatingReferences() {
    const char* value = std::getenv("TARNHOLD_UPDATE_REFERENCES");
    return value != nullptr && std::string(value) == "1";
}

std::string referencePath(const std::string& name) {
    return std::string(TARNHOLD_FIXTURES) + "/labels/" + name + ".png";
}

// A 64 x 64 window and a director with a GL view of that size: the default
// camera shows the plane z = 0 one point to one pixel.
class LabelRenderTest : public LabelGlTest {
protected:
    void SetUp() override {
        LabelGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        GLStateCache::invalidateStateCache();
        view = view_fixtures::FakeGLView::create(static_cast<float>(kWidth), static_cast<float>(kHeight));
        director->setGLView(view);
        scene = Scene::create();
        scene->retain();
    }

    void TearDown() override {
        if (scene != nullptr) {
            if (scene->isRunning()) {
                scene->onExit();
            }
            scene->release();
        }
        LabelGlTest::TearDown();
        if (view != nullptr) {
            view->release();
        }
    }

    // Where place puts a label's lower-left corner.
    static constexpr int kLabelX = 4;
    static constexpr int kLabelY = 20;

    // The label at (kLabelX, kLabelY), anchored at its lower-left corner.
    Label* place(Label* label) {
        label->setAnchorPoint(Vec2(0.0f, 0.0f));
        label->setPosition(static_cast<float>(kLabelX), static_cast<float>(kLabelY));
        scene->addChild(label);
        return label;
    }

    void renderFrame() {
        if (!scene->isRunning()) {
            scene->onEnter();
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    }

    Frame readFrame() const {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    PixelBox inkOf(InkLevel level) const { return inkBox(readFrame(), kWidth, kHeight, level); }

    // Compares the frame with the reference picture (rows bottom-up as GL
    // reads them, stored top-down).
    void expectMatchesReference(const std::string& name) {
        Frame frame = readFrame();
        std::vector<std::uint8_t> topDown(frame.size());
        const std::size_t row = static_cast<std::size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y) {
            std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                        topDown.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * row));
        }
        if (updatingReferences()) {
            auto* image = new Image();
            ASSERT_TRUE(
                image->initWithRawData(topDown.data(), static_cast<std::int32_t>(topDown.size()), kWidth, kHeight, 8));
            EXPECT_TRUE(image->saveToFile(referencePath(name), false));
            image->release();
            return;
        }
        auto* reference = new Image();
        ASSERT_TRUE(reference->initWithImageFileFullPath(referencePath(name))) << referencePath(name);
        ASSERT_EQ(reference->getWidth(), kWidth);
        ASSERT_EQ(reference->getHeight(), kHeight);
        const std::uint8_t* expected = reference->getData();
        const int channels = reference->getDataLen() / (kWidth * kHeight);
        int mismatches = 0;
        int largest = 0;
        int lit = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(int(topDown[i * 4 + c]) - int(expected[i * channels + c])));
            }
            largest = std::max(largest, worst);
            mismatches += worst <= kChannelTolerance ? 0 : 1;
            lit += (topDown[i * 4] | topDown[i * 4 + 1] | topDown[i * 4 + 2]) != 0 ? 1 : 0;
        }
        reference->release();
        EXPECT_GT(lit, 20) << "the label drew something";
        EXPECT_LE(mismatches, kMismatchedPixels) << name << ": largest channel difference " << largest;
    }

    view_fixtures::FakeGLView* view = nullptr;
    Scene* scene = nullptr;
};

TEST_F(LabelRenderTest, TrueTypeLabel) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    label->setTextColor(Color4B{255, 255, 255, 255});
    renderFrame();
    EXPECT_EQ(inkOf(redInk), freeTypeInk(U"Hg", 24.0f, kLabelX, kLabelY));
    expectMatchesReference("ttf");
}

TEST_F(LabelRenderTest, OutlinedLabel) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    label->setTextColor(Color4B{255, 255, 0, 255});
    const int outlineSize = 2;
    label->enableOutline(Color4B{255, 0, 0, 255}, outlineSize);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_EQ(label->getTTFConfig().outlineSize, outlineSize);
    renderFrame();
    // Only the yellow fill has green; the red outline rings it by its size.
    // The outline widens the line by its size below and above, so the
    // baseline rises by it, while along the line the letters keep their
    // places.
    const PixelBox fill = inkOf(greenInk);
    EXPECT_EQ(fill, freeTypeInk(U"Hg", 24.0f, kLabelX, kLabelY + outlineSize));
    EXPECT_EQ(inkOf(redInk), fill.grown(outlineSize));
    expectMatchesReference("outline");
}

TEST_F(LabelRenderTest, ShadowedLabel) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    label->enableShadow(Color4B{0, 0, 255, 255}, Size(3.0f, -3.0f), 0);
    renderFrame();
    // White text over a blue shadow: the shadow is the blue that the text
    // does not cover, the text's own box moved by the offset.
    const PixelBox text = inkOf(redInk);
    EXPECT_EQ(text, freeTypeInk(U"Hg", 24.0f, kLabelX, kLabelY));
    EXPECT_EQ(inkOf(blueOnlyInk), text.shifted(3, -3));
    expectMatchesReference("shadow");
}

TEST_F(LabelRenderTest, GlowLabel) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    label->enableGlow(Color4B{0, 255, 0, 255});
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::GLOW);
    EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
    renderFrame();
    expectMatchesReference("glow");
}

TEST_F(LabelRenderTest, OnePageLabelIsOneDrawCall) {
    Label* label = place(Label::createWithTTF("Hello", kFontPath, 12.0f));
    label->getContentSize();
    ASSERT_EQ(label->getBatchNodes().size(), 1u);
    renderFrame();
    testing_support::GlCallCounter counter;
    renderFrame();
    EXPECT_EQ(counter.count("glDrawElements"), 1);
}

TEST_F(LabelRenderTest, OutlineSwitchesToTheOutlineAtlasAndBack) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    FontAtlas* plain = label->getFontAtlas();
    label->enableOutline(Color4B{255, 0, 0, 255}, 1);
    EXPECT_NE(label->getFontAtlas(), plain) << "the outline size is part of the atlas key";
    label->disableEffect(LabelEffect::OUTLINE);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(label->getFontAtlas(), plain);
}

TEST_F(LabelRenderTest, DisablingBoldTakesTheKerningBackAtTheNextLayout) {
    Label* label = place(Label::createWithTTF("ab", kFontPath, 24.0f));
    label->enableBold();
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 1.0f);
    EXPECT_TRUE(label->isShadowEnabled());
    label->getContentSize();
    label->disableEffect(LabelEffect::BOLD);
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 0.0f);
    EXPECT_FALSE(label->isContentDirty()) << "not marked: the change shows at the next layout";
    EXPECT_FALSE(label->isShadowEnabled());
}

TEST_F(LabelRenderTest, PurgedAtlasIsReplacedAndLettersRebuilt) {
    Label* label = place(Label::createWithTTF("ab", kFontPath, 24.0f));
    Sprite* letter = label->getLetter(0);
    ASSERT_NE(letter, nullptr);
    FontAtlasCache::purgeCachedData();
    EXPECT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getLetter(0), letter);
    label->getContentSize();
    EXPECT_GE(label->getLettersInfo()[0].atlasIndex, 0);
    renderFrame();
}

} // namespace
