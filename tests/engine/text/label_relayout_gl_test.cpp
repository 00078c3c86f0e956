// A label keeps what it learnt of its text (kernings, letter definitions)
// from one layout to the next; after a change of text or font it must lay
// out exactly as a label made afresh with the same text and settings.
#include "engine/renderer/texture_atlas.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/text/font_freetype.h"
#include "tests/engine/text/label_test_support.h"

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

} // namespace
