#pragma once

#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/text/font.h"
#include "engine/text/font_atlas.h"
#include "engine/text/font_atlas_cache.h"
#include "engine/text/label.h"
#include "tests/support/glew_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace label_testing {

// The game's own font is not available; DejaVu Sans stands in for it.
inline constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr float kFontSize = 20.0f;

// A GL context (the atlas pages are textures) and a fresh director for
// every test; the pool, the atlas cache and the director go afterwards.
class LabelGlTest : public testing_support::GlewTest {
protected:
    void SetUp() override {
        GlewTest::SetUp();
        director = engine::Director::getInstance();
    }

    void TearDown() override {
        drainPool();
        engine::FontAtlasCache::purgeCachedData();
        if (engine::Director* existing = engine::Director::getInstanceIfExists()) {
            existing->end();
            existing->mainLoop();
        }
        engine::s_labelFullLayout = true;
        GlewTest::TearDown();
    }

    static void drainPool() { engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear(); }

    // A DejaVu Sans label, laid out.
    static engine::Label* makeLabel(const std::string& text, float size = kFontSize) {
        engine::Label* label = engine::Label::createWithTTF(text, kFontPath, size);
        EXPECT_NE(label, nullptr);
        EXPECT_EQ(label->getLabelType(), engine::LabelType::TTF);
        label->getContentSize();
        return label;
    }

    // The pen advance over the text as the atlas and the font give it: the
    // sum of the letters' advances and of the kerning after each letter
    // (element i + 1 of the font's kerning is the pair of letters i and i+1).
    static float advanceOf(engine::Label* label, const std::u32string& text) {
        engine::FontAtlas* atlas = label->getFontAtlas();
        atlas->prepareLetterDefinitions(text);
        int count = 0;
        std::vector<int>* kernings = atlas->getFont()->getHorizontalKerningForTextUTF32(text, count, nullptr);
        float advance = 0.0f;
        for (std::size_t i = 0; i < text.size(); ++i) {
            engine::FontLetterDefinition def;
            char32_t looked = text[i] == 0x00A0 ? U' ' : text[i];
            atlas->getLetterDefinitionForChar(looked, def);
            advance += static_cast<float>(def.xAdvance);
            if (kernings != nullptr && i + 1 < text.size()) {
                advance += static_cast<float>((*kernings)[i + 1]);
            }
        }
        delete kernings;
        return advance;
    }

    engine::Director* director = nullptr;
};

} // namespace label_testing
