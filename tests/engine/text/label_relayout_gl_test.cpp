// A label keeps what it learnt of its text (kernings, letter definitions)
// from one layout to the next; after a change of text or font it must lay
// out exactly as a label made afresh with the same text and settings.
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/text/font_fnt.h"
#include "engine/text/font_freetype.h"
#include "tests/engine/text/label_test_support.h"
#include "tests/support/temp_dir.h"
#include "tools/fnt_fixtures/fnt_fixtures.h"
#include "tools/image_fixtures/image_fixtures.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace engine;
using label_testing::kFontPath;
using label_testing::kFontSize;
using label_testing::LabelGlTest;

// Kerned pairs (AV, To, Ty, WA) in both texts, and a wrap in the second.
constexpr const char* kFirstText = "AVA To";
constexpr const char* kSecondText = "WAVE Ty Yo\nVAT";

class LabelRelayoutTest : public LabelGlTest {
protected:
    static void expectSameQuads(Label* label, Label* fresh) {
        ASSERT_EQ(label->getBatchNodes().size(), fresh->getBatchNodes().size());
        for (std::size_t page = 0; page < label->getBatchNodes().size(); ++page) {
            const TextureAtlas* got = label->getBatchNodes()[page]->getTextureAtlas();
            const TextureAtlas* want = fresh->getBatchNodes()[page]->getTextureAtlas();
            ASSERT_EQ(got->getTotalQuads(), want->getTotalQuads());
            for (std::int32_t q = 0; q < got->getTotalQuads(); ++q) {
                for (int corner = 0; corner < 4; ++corner) {
                    const TexturedVertex& a = got->getQuads()[q].vertices[corner];
                    const TexturedVertex& b = want->getQuads()[q].vertices[corner];
                    EXPECT_EQ(a.position.x, b.position.x) << "quad " << q;
                    EXPECT_EQ(a.position.y, b.position.y) << "quad " << q;
                    EXPECT_EQ(a.texCoord.u, b.texCoord.u) << "quad " << q;
                    EXPECT_EQ(a.texCoord.v, b.texCoord.v) << "quad " << q;
                }
            }
        }
    }

    static void expectSameLayout(Label* label, Label* fresh) {
        ASSERT_EQ(label->getStringLength(), fresh->getStringLength());
        EXPECT_EQ(label->getStringNumLines(), fresh->getStringNumLines());
        EXPECT_EQ(label->getLinesWidth(), fresh->getLinesWidth());
        EXPECT_EQ(label->getContentSize().width, fresh->getContentSize().width);
        EXPECT_EQ(label->getContentSize().height, fresh->getContentSize().height);
        for (int i = 0; i < label->getStringLength(); ++i) {
            const Label::LetterInfo& got = label->getLettersInfo()[static_cast<std::size_t>(i)];
            const Label::LetterInfo& want = fresh->getLettersInfo()[static_cast<std::size_t>(i)];
            EXPECT_EQ(got.utf32Char, want.utf32Char) << "letter " << i;
            EXPECT_EQ(got.valid, want.valid) << "letter " << i;
            EXPECT_EQ(got.positionX, want.positionX) << "letter " << i;
            EXPECT_EQ(got.positionY, want.positionY) << "letter " << i;
            EXPECT_EQ(got.lineIndex, want.lineIndex) << "letter " << i;
        }
        expectSameQuads(label, fresh);
    }
};

// The settings that only move letters keep the label's kernings and letter
// definitions; a text change right after one of them must not lay the new
// text out with the old text's.
TEST_F(LabelRelayoutTest, NewTextAfterALayoutOnlyChangeLaysOutAsAFreshLabel) {
    struct Case {
        const char* change;
        std::function<void(Label*)> apply;
    };
    const Case cases[] = {
        {"line spacing", [](Label* label) { label->setLineSpacing(3.0f); }},
        {"wrap width", [](Label* label) { label->setMaxLineWidth(60.0f); }},
        {"alignment", [](Label* label) { label->setAlignment(TextHAlignment::RIGHT, TextVAlignment::BOTTOM); }},
        {"additional kerning", [](Label* label) { label->setAdditionalKerning(2.0f); }},
        {"box", [](Label* label) { label->setDimensions(70.0f, 30.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Label* label = makeLabel(kFirstText);
        c.apply(label);
        label->getContentSize();
        label->setString(kSecondText);
        label->getContentSize();
        Label* fresh = Label::createWithTTF(kSecondText, kFontPath, kFontSize);
        ASSERT_NE(fresh, nullptr);
        c.apply(fresh);
        fresh->getContentSize();
        expectSameLayout(label, fresh);
    }
}

TEST_F(LabelRelayoutTest, NewFontSizeLaysOutAsAFreshLabel) {
    Label* label = makeLabel(kSecondText);
    label->setLineSpacing(2.0f);
    label->getContentSize();
    TTFConfig config = label->getTTFConfig();
    config.fontSize = 31.0f;
    ASSERT_TRUE(label->setTTFConfig(config));
    label->getContentSize();
    Label* fresh = makeLabel(kSecondText, 31.0f);
    fresh->setLineSpacing(2.0f);
    fresh->getContentSize();
    expectSameLayout(label, fresh);
}

// A purge drops every glyph of the atlas the label measured with: the next
// layout must not read the definitions it kept from before.
TEST_F(LabelRelayoutTest, PurgedAtlasLaysOutAsAFreshLabel) {
    Label* label = makeLabel(kSecondText);
    label->getFontAtlas()->purgeTexturesAtlas();
    label->setLineSpacing(1.0f);
    label->getContentSize();
    Label* fresh = makeLabel(kSecondText);
    fresh->setLineSpacing(1.0f);
    fresh->getContentSize();
    expectSameLayout(label, fresh);
}

// What the layout keeps per letter depends on the font scale and the
// additional kerning as well: a change of either alone, on the same text,
// must lay out as a fresh label with the new setting.
TEST_F(LabelRelayoutTest, SameTextAfterAMeasuringChangeLaysOutAsAFreshLabel) {
    constexpr float kWrapWidth = 70.0f;
    struct Case {
        const char* change;
        std::function<void(Label*)> apply;
    };
    const Case cases[] = {
        {"whole additional kerning", [](Label* label) { label->setAdditionalKerning(3.0f); }},
        // Word widths are no longer whole pixels.
        {"fractional additional kerning", [](Label* label) { label->setAdditionalKerning(0.4f); }},
        {"line spacing", [](Label* label) { label->setLineSpacing(2.0f); }},
        {"wrap width", [](Label* label) { label->setMaxLineWidth(45.0f); }},
        {"words broken anywhere", [](Label* label) { label->setLineBreakWithoutSpace(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Label* label = makeLabel(kSecondText);
        label->setMaxLineWidth(kWrapWidth);
        label->getContentSize();
        c.apply(label);
        label->getContentSize();
        Label* fresh = Label::createWithTTF(kSecondText, kFontPath, kFontSize);
        ASSERT_NE(fresh, nullptr);
        fresh->setMaxLineWidth(kWrapWidth);
        c.apply(fresh);
        fresh->getContentSize();
        expectSameLayout(label, fresh);
    }
}

// A kerning set and taken back leaves the layout it had.
TEST_F(LabelRelayoutTest, AdditionalKerningTakenBackLaysOutAsBefore) {
    Label* label = Label::createWithTTF(kSecondText, kFontPath, kFontSize);
    ASSERT_NE(label, nullptr);
    label->setMaxLineWidth(70.0f);
    label->setAdditionalKerning(0.4f);
    label->getContentSize();
    label->setAdditionalKerning(0.0f);
    label->getContentSize();
    Label* fresh = makeLabel(kSecondText);
    fresh->setMaxLineWidth(70.0f);
    fresh->getContentSize();
    expectSameLayout(label, fresh);
}

// Every quad of a label carries its displayed colour and opacity, however
// the colour came: set before the layout, after it, or with letter sprites
// made, which write into the quads themselves.
TEST_F(LabelRelayoutTest, QuadsCarryTheLabelColourWhicheverWayItCame) {
    const Color3B colour{200, 100, 50};
    constexpr std::uint8_t kOpacity = 128;
    const auto colourQuads = [&](Label* label) {
        label->setColor(colour);
        label->setOpacity(kOpacity);
    };
    // The reference: coloured after its last layout.
    Label* reference = makeLabel(kSecondText);
    colourQuads(reference);
    ASSERT_GT(reference->getBatchNodes().front()->getTextureAtlas()->getTotalQuads(), 0);
    const Color4B want = reference->getBatchNodes().front()->getTextureAtlas()->getQuads()[0].vertices[0].color;
    EXPECT_EQ(want.a, kOpacity);

    struct Case {
        const char* how;
        std::function<Label*()> make;
    };
    const Case cases[] = {
        {"coloured before the layout",
         [&] {
             Label* label = Label::createWithTTF(kSecondText, kFontPath, kFontSize);
             colourQuads(label);
             label->getContentSize();
             return label;
         }},
        {"coloured, then a new text",
         [&] {
             Label* label = makeLabel(kFirstText);
             colourQuads(label);
             label->setString(kSecondText);
             label->getContentSize();
             return label;
         }},
        {"letter sprites made, then a new line spacing",
         [&] {
             Label* label = makeLabel(kSecondText);
             colourQuads(label);
             EXPECT_NE(label->getLetter(1), nullptr);
             EXPECT_NE(label->getLetter(6), nullptr);
             label->setLineSpacing(1.0f);
             label->getContentSize();
             return label;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Label* label = c.make();
        ASSERT_NE(label, nullptr);
        for (SpriteBatchNode* batchNode : label->getBatchNodes()) {
            const TextureAtlas* atlas = batchNode->getTextureAtlas();
            for (std::int32_t q = 0; q < atlas->getTotalQuads(); ++q) {
                for (const TexturedVertex& vertex : atlas->getQuads()[q].vertices) {
                    EXPECT_EQ(vertex.color.r, want.r) << "quad " << q;
                    EXPECT_EQ(vertex.color.g, want.g) << "quad " << q;
                    EXPECT_EQ(vertex.color.b, want.b) << "quad " << q;
                    EXPECT_EQ(vertex.color.a, want.a) << "quad " << q;
                }
            }
            EXPECT_TRUE(atlas->isDirty());
        }
    }
}

// Letters spread over several atlas pages fill each page's quads past the
// room a new page starts with; every letter's quad must be where its record
// says, at the letter's place and showing the letter's cell.
TEST_F(LabelRelayoutTest, LettersOverSeveralPagesEachHaveTheirQuad) {
    std::u32string letters;
    for (char32_t c = U'A'; c <= U'Z'; ++c) {
        letters += c;
        letters += static_cast<char32_t>(c + 0x20);
    }
    for (char32_t c = 0x0410; c <= 0x044F; ++c) {
        letters += c;
    }
    for (char32_t c = 0x03B1; c <= 0x03C9; ++c) {
        letters += c;
    }
    std::string text;
    for (char32_t c : letters + letters + letters + letters) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    Label* label = makeLabel(text, 56.0f);
    ASSERT_GE(label->getBatchNodes().size(), 2u);

    FontAtlas* atlas = label->getFontAtlas();
    std::vector<int> quadsOnPage(label->getBatchNodes().size(), 0);
    for (int i = 0; i < label->getStringLength(); ++i) {
        SCOPED_TRACE(i);
        const Label::LetterInfo& info = label->getLettersInfo()[static_cast<std::size_t>(i)];
        FontLetterDefinition def;
        ASSERT_TRUE(atlas->getLetterDefinitionForChar(info.utf32Char, def));
        ASSERT_GE(info.atlasIndex, 0);
        const auto page = static_cast<std::size_t>(def.textureID);
        ASSERT_LT(page, quadsOnPage.size());
        ++quadsOnPage[page];
        const TextureAtlas* pageAtlas = label->getBatchNodes()[page]->getTextureAtlas();
        ASSERT_LT(info.atlasIndex, pageAtlas->getTotalQuads());
        const TexturedQuad& quad = pageAtlas->getQuads()[info.atlasIndex];
        EXPECT_EQ(quad.vertices[0].position.x, info.positionX);
        EXPECT_EQ(quad.vertices[3].position.x - quad.vertices[0].position.x, def.width);
        const float pageWidth = static_cast<float>(pageAtlas->getTexture()->getPixelsWide());
        EXPECT_FLOAT_EQ(quad.vertices[0].texCoord.u, def.U / pageWidth);
        EXPECT_EQ(quad.vertices[0].color.a, 255);
    }
    for (std::size_t page = 0; page < quadsOnPage.size(); ++page) {
        EXPECT_EQ(label->getBatchNodes()[page]->getTextureAtlas()->getTotalQuads(), quadsOnPage[page]) << page;
    }
    EXPECT_GT(*std::max_element(quadsOnPage.begin() + 1, quadsOnPage.end()), Label::kBatchNodeInitialCapacity);
}

// A bitmap font at another size keeps its atlas and only scales its
// letters: the label must measure them at the new scale.
class LabelBitmapRelayoutTest : public LabelRelayoutTest {
protected:
    static constexpr float kViewSize = 64.0f;

    // Loading the page image reads the GPU's limits through a view.
    void SetUp() override {
        LabelRelayoutTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        view = view_fixtures::FakeGLView::create(kViewSize, kViewSize);
        director->setGLView(view);
    }

    void TearDown() override {
        LabelRelayoutTest::TearDown();
        FNTConfigRemoveCache();
        if (view != nullptr) {
            view->release();
        }
    }

    std::string writeGridFont() {
        constexpr int kPageSize = 128;
        image_fixtures::Bytes pixels(static_cast<std::size_t>(kPageSize) * kPageSize * 4, 0xFF);
        image_fixtures::Bytes png = image_fixtures::png(kPageSize, kPageSize, 6, 8, pixels);
        temp.write("fixture.png", std::string(png.begin(), png.end()));
        return temp.write("grid.fnt", fnt_fixtures::textFnt(fnt_fixtures::gridFont(12, 16, 10)));
    }

    static Label* bitmapLabel(const std::string& path, float size, const std::string& text) {
        auto* label = new Label();
        label->autorelease();
        EXPECT_TRUE(label->setBMFontFilePath(path, size));
        label->setMaxLineWidth(100.0f);
        label->setString(text);
        label->getContentSize();
        return label;
    }

    testing_support::TempDir temp;
    view_fixtures::FakeGLView* view = nullptr;
};

TEST_F(LabelBitmapRelayoutTest, NewBitmapFontSizeLaysOutAsAFreshLabel) {
    const std::string path = writeGridFont();
    const std::string text = "AVA To Ta\nTo AV";
    Label* label = bitmapLabel(path, 16.0f, text);
    ASSERT_EQ(label->getLabelType(), LabelType::BMFONT);
    ASSERT_TRUE(label->setBMFontFilePath(path, 24.0f));
    // The same atlas again does not mark the label for a layout by itself.
    label->setLineSpacing(1.0f);
    label->getContentSize();
    Label* fresh = bitmapLabel(path, 24.0f, text);
    fresh->setLineSpacing(1.0f);
    fresh->getContentSize();
    expectSameLayout(label, fresh);
    // Scaled up by half, the text takes more lines at the same width.
    EXPECT_GT(label->getStringNumLines(), bitmapLabel(path, 16.0f, text)->getStringNumLines());
}

} // namespace
