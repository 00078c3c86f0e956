/*
 * Checks glyph atlases end to end against a real GL context: cells are placed on texture pages,
 * then their definitions are compared with expected numbers or the page pixels are read back. The
 * atlases come from the static FontAtlasCache, so its entries are state shared between tests, and
 * the fixture's TearDown empties it. A TrueType atlas made with the DYNAMIC collection starts
 * without definitions, so those tests call prepareLetterDefinitions before they look up a letter
 * or read a page. Bitmap font and char map atlases have their definitions as soon as the cache
 * returns them, and their input files are generated into a temporary directory.
 */
#include "engine/core/event_custom.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/value.h"
#include "engine/frame/director.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/text/font_atlas.h"
#include "engine/text/font_atlas_cache.h"
#include "engine/text/font_char_map.h"
#include "engine/text/font_fnt.h"
#include "engine/text/font_freetype.h"

#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/fnt_fixtures/fnt_fixtures.h"
#include "tools/image_fixtures/image_fixtures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine::FontAtlas;
using engine::FontAtlasCache;
using engine::FontLetterDefinition;
using engine::TTFConfig;

// The game's own face is not shipped; DejaVu Sans (fonts-dejavu-core) stands in.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Pages are treated as square here: the one number bounds both U and V and sizes the read-back
// buffer.
constexpr int kPage = FontAtlas::kPageWidth;

// Builds 223 distinct characters: 94 ASCII ones, 64 from 0xC0 on, 64 Cyrillic letters and the
// space. At 64 px this is enough to spill over several pages, and the space adds a character that
// has no cell.
std::u32string latinAndCyrillic() {
    std::u32string text;
    for (char32_t c = U'!'; c <= U'~'; ++c) {
        text += c;
    }
    for (char32_t c = 0xC0; c <= 0xFF; ++c) {
        text += c;
    }
    for (char32_t c = 0x410; c <= 0x44F; ++c) {
        text += c;
    }
    return text + U' ';
}

// The bytes of a page, read back from GL.
std::vector<std::uint8_t> readPage(engine::Texture2D* texture, int bytesPerPixel) {
    // glGetTexImage writes the whole of level 0, so the buffer has to cover the full page. The
    // cast comes first so that the product is computed in size_t.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kPage) * kPage * bytesPerPixel);
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    // GL pads rows to 4 bytes by default. With 1 the rows are tight, and callers can find pixel
    // (x, y) at (y * kPage + x) * bytesPerPixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // In GL_LUMINANCE_ALPHA each pixel comes back as luminance, then alpha. The outline test
    // relies on that order.
    glGetTexImage(GL_TEXTURE_2D, 0, bytesPerPixel == 2 ? GL_LUMINANCE_ALPHA : GL_ALPHA, GL_UNSIGNED_BYTE,
                  pixels.data());
    return pixels;
}

// A GL context and a director with a view (which reads the GPU's limits for
// the textures); the director's reset at the end purges the font caches.
class FontAtlasGlTest : public renderer_testing::RendererGlTest {
protected:
    // Both static caches are emptied before the base teardown. An atlas or a parsed configuration
    // left behind could otherwise answer a later test that asks for the same key.
    void TearDown() override {
        FontAtlasCache::purgeCachedData();
        engine::FNTConfigRemoveCache();
        RendererGlTest::TearDown();
    }

    // Takes the outline before the distance field flag, the reverse of their order in TTFConfig.
    // The DYNAMIC collection means the atlas comes back with no letters prepared.
    static FontAtlas* ttf(float size, int outline = 0, bool distanceField = false) {
        return FontAtlasCache::getFontAtlasTTF(
            TTFConfig(kDejaVuSans, size, engine::GlyphCollection::DYNAMIC, nullptr, distanceField, outline));
    }

    // Every drawable cell lies inside its page and no two cells of a page meet.
    static void expectCellsInsideAndApart(const FontAtlas& atlas) {
        // Collects the definitions that have a width. A space or a skipped glyph has no place on a
        // page, so its position means nothing here.
        std::vector<FontLetterDefinition> cells;
        for (const auto& [code, def] : atlas.getLetterDefinitions()) {
            if (def.width > 0) {
                EXPECT_GE(def.U, 0.0f);
                // U + width is the first column after the cell, so a cell may end exactly at
                // kPage.
                EXPECT_LE(def.U + def.width, kPage) << static_cast<unsigned>(code);
                EXPECT_LE(def.V + def.height, kPage) << static_cast<unsigned>(code);
                cells.push_back(def);
            }
        }
        // Compares each pair once. The cost grows with the square of the cell count, about 24,500
        // pairs for 222 cells.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            for (std::size_t j = i + 1; j < cells.size(); ++j) {
                const FontLetterDefinition& a = cells[i];
                const FontLetterDefinition& b = cells[j];
                // Two cells are apart when they lie on different pages or when one ends where the
                // other begins, or earlier, on either axis. Touching is allowed: a cell at U 0
                // with width 10 and one at U 10 pass, as 0 + 10 <= 10.
                bool apart = a.textureID != b.textureID || a.U + a.width <= b.U || b.U + b.width <= a.U ||
                             a.V + a.height <= b.V || b.V + b.height <= a.V;
                EXPECT_TRUE(apart) << "cells " << i << " and " << j << " overlap";
            }
        }
    }
};

// The result of prepareLetterDefinitions tells whether letters were added: true for the first
// text, false for "Hello", whose letters are all known by then, and true again for the three new
// Cyrillic letters.
TEST_F(FontAtlasGlTest, GlyphsArePreparedOnceAndKeepTheFontsMetrics) {
    FontAtlas* atlas = ttf(24);
    ASSERT_NE(atlas, nullptr);
    auto* font = static_cast<const engine::FontFreeType*>(atlas->getFont());
    // Without an outline the line height is the font's own maximum height; the outline test below
    // shows what is added to it.
    EXPECT_EQ(atlas->getLineHeight(), font->getFontMaxHeight());
    EXPECT_TRUE(atlas->prepareLetterDefinitions(U"Hello, Wörld"));
    EXPECT_FALSE(atlas->prepareLetterDefinitions(U"Hello"));
    EXPECT_TRUE(atlas->prepareLetterDefinitions(U"Hello Жук"));

    FontLetterDefinition h;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'H', h));
    EXPECT_EQ(h.textureID, 0);
    EXPECT_GT(h.width, 2.0f);
    EXPECT_GT(h.xAdvance, 0);
    // The cell's top sits a pixel above the glyph's top, which is near the
    // ascender below the line top.
    EXPECT_NEAR(h.offsetY, font->getFontAscender() - 0.73f * 24 - 1, 2.0f);
    // A space has a definition, so the lookup succeeds and gives an advance, but its width of 0
    // marks it as having nothing to draw.
    FontLetterDefinition space;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U' ', space));
    EXPECT_EQ(space.width, 0.0f);
    EXPECT_GT(space.xAdvance, 0);
    EXPECT_EQ(atlas->getTextures().size(), 1u);
    expectCellsInsideAndApart(*atlas);

    // The page holds the glyph's pixels inside the cell.
    std::vector<std::uint8_t> page = readPage(atlas->getTexture(0), 1);
    // Counts the cell's pixels that are more than half covered. The low threshold of 20 shows that
    // the glyph was uploaded at the place its definition names, without depending on exact
    // rasterization.
    int inked = 0;
    for (int y = static_cast<int>(h.V); y < h.V + h.height; ++y) {
        for (int x = static_cast<int>(h.U); x < h.U + h.width; ++x) {
            // The comparison adds 0 or 1. The page has one byte per pixel, so the row offset is
            // simply y * kPage.
            inked += page[static_cast<std::size_t>(y) * kPage + x] > 128;
        }
    }
    EXPECT_GT(inked, 20);
}

// The key is made of the size with two decimals, the outline and the path, with "df " in front for
// a distance field. Sizes that print alike therefore share one atlas.
TEST_F(FontAtlasGlTest, CacheKeysFollowSizeOutlineAndDistanceField) {
    FontAtlas* a = ttf(18.001f);
    EXPECT_EQ(ttf(18.004f), a); // "%.2f": both print 18.00
    EXPECT_NE(ttf(18.01f), a);
    EXPECT_NE(FontAtlasCache::findFontAtlas(std::string("18.00 0 ") + kDejaVuSans), nullptr);

    // Both an outline and a distance field are asked for, yet the atlas is found under the key
    // without "df ": the outline takes precedence in the key.
    FontAtlas* outlined = ttf(18, 1, true);
    EXPECT_EQ(FontAtlasCache::findFontAtlas(std::string("18.00 1 ") + kDejaVuSans), outlined);
    FontAtlas* field = ttf(18, 0, true);
    EXPECT_EQ(FontAtlasCache::findFontAtlas(std::string("df 18.00 0 ") + kDejaVuSans), field);
    // A font that can't be opened gives null, so callers have to check the result before using it.
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(TTFConfig("/no/such/font.ttf", 18)), nullptr);
}

TEST_F(FontAtlasGlTest, FixedGlyphCollectionsArePreparedWithTheAtlas) {
    struct Case {
        engine::GlyphCollection glyphs;
        const char* custom;
        // The number of distinct characters expected, since repeated ones share a definition.
        std::size_t definitions;
    };
    // "Жук жук" has seven characters, but у and к occur twice, which leaves five definitions with
    // the space counted. CUSTOM with a null string still gives an atlas, just an empty one.
    const Case cases[] = {
        {engine::GlyphCollection::DYNAMIC, nullptr, 0}, {engine::GlyphCollection::NEHE, nullptr, 95},
        {engine::GlyphCollection::ASCII, nullptr, 189}, {engine::GlyphCollection::CUSTOM, "Жук жук", 5},
        {engine::GlyphCollection::CUSTOM, nullptr, 0},
    };
    // Runs through 10, 11, 12, 13 and 14. With a fixed size the second case would get the first
    // case's atlas back, with its 0 definitions.
    float size = 10.0f;
    for (const Case& c : cases) {
        // A new size each time: the key does not carry the collection.
        FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig(kDejaVuSans, size++, c.glyphs, c.custom));
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->getLetterDefinitions().size(), c.definitions) << static_cast<int>(c.glyphs);
    }
}

// Fills several pages at 64 px and checks the packing rules on the result: cells stay apart, rows
// leave room for a line, and no page is opened without being used.
TEST_F(FontAtlasGlTest, PagesFillRowByRowAndThenStartANewPage) {
    FontAtlas* atlas = ttf(64);
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->prepareLetterDefinitions(latinAndCyrillic()));
    const std::size_t pages = atlas->getTextures().size();
    EXPECT_GE(pages, 3u);
    expectCellsInsideAndApart(*atlas);
    const float lineHeight = atlas->getLineHeight();
    // One counter per page, indexed by textureID.
    std::vector<int> cellsPerPage(pages, 0);
    for (const auto& [code, def] : atlas->getLetterDefinitions()) {
        // Letters without a cell are passed over, or the space would count as content of the page
        // its textureID names.
        if (def.width == 0) {
            continue;
        }
        // Has to be an ASSERT, because the next line uses the ID as an index.
        ASSERT_LT(static_cast<std::size_t>(def.textureID), pages);
        ++cellsPerPage[def.textureID];
        // A row starts on a page only while a whole line still fits below it.
        if (def.V > 0) {
            // V is the top of the cell's row, so the sum is where a full line plus its edge would
            // end. Cells of a page's first row, at V 0, are not held to this.
            EXPECT_LT(lineHeight + def.V + FontAtlas::kLetterEdgeExtend, kPage) << static_cast<unsigned>(code);
        }
    }
    // A count of 0 would mean that a page was started and then left without a drawable cell.
    for (int count : cellsPerPage) {
        EXPECT_GT(count, 0);
    }
}

TEST_F(FontAtlasGlTest, OutlinedPagesHoldOutlineAndGlyphInTwoBytes) {
    FontAtlas* atlas = ttf(32, 2);
    ASSERT_NE(atlas, nullptr);
    // The outline adds its width at both the top and the bottom of the line: 2 x 2 = 4 for an
    // outline of 2.
    EXPECT_EQ(atlas->getLineHeight(),
              static_cast<const engine::FontFreeType*>(atlas->getFont())->getFontMaxHeight() + 4);
    ASSERT_TRUE(atlas->prepareLetterDefinitions(U"O"));
    EXPECT_EQ(atlas->getTexture(0)->getPixelFormat(), engine::PixelFormat::AI88);
    FontLetterDefinition o;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'O', o));
    std::vector<std::uint8_t> page = readPage(atlas->getTexture(0), 2);
    // Counts pixels that belong to the outline alone, next to those of the glyph itself. Both must
    // turn up, or the two bytes would be carrying the same picture.
    int outlineOnly = 0;
    int glyph = 0;
    for (int y = static_cast<int>(o.V); y < o.V + o.height; ++y) {
        for (int x = static_cast<int>(o.U); x < o.U + o.width; ++x) {
            // Two bytes per pixel: pixel (3, 1) starts at byte (kPage + 3) * 2.
            const std::size_t at = (static_cast<std::size_t>(y) * kPage + x) * 2;
            // The first byte holds the outline and the second the glyph. Asking for exactly 0 in
            // the second leaves out the glyph's soft edge, where both bytes carry something.
            outlineOnly += page[at] > 128 && page[at + 1] == 0;
            glyph += page[at + 1] > 128;
        }
    }
    EXPECT_GT(outlineOnly, 20);
    EXPECT_GT(glyph, 20);
}

// Reads one row across the middle of an "l", whose upright stem is sure to cross it. Values above
// 128 lie inside the glyph and values below it outside.
TEST_F(FontAtlasGlTest, DistanceFieldCellsArePaddedAndRiseInside) {
    FontAtlas* atlas = ttf(64, 0, true);
    ASSERT_NE(atlas, nullptr);
    ASSERT_TRUE(atlas->prepareLetterDefinitions(U"l"));
    FontLetterDefinition l;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'l', l));
    std::vector<std::uint8_t> page = readPage(atlas->getTexture(0), 1);
    const int row = static_cast<int>(l.V + l.height / 2);
    // The cell's border row and column are zero (edge extend), the stem's
    // centre is far inside, the margin beside the stem is outside.
    EXPECT_EQ(page[static_cast<std::size_t>(row) * kPage + static_cast<int>(l.U)], 0);
    // Takes the highest value in the row, so the test needn't know the stem's exact column. By the
    // numbers below the centre would be 128 + 48 = 176; the limit of 160 leaves one pixel of
    // distance, 16, as slack.
    int centre = 0;
    for (int x = static_cast<int>(l.U); x < l.U + l.width; ++x) {
        centre = std::max<int>(centre, page[static_cast<std::size_t>(row) * kPage + x]);
    }
    // The stem is about 6 px wide: its centre is 3 px inside, 128 + 3 x 16.
    EXPECT_GT(centre, 160);
    // One column in from the cell's zero border, where the padding beside the stem has to read as
    // outside.
    EXPECT_LT(page[static_cast<std::size_t>(row) * kPage + static_cast<int>(l.U) + 1], 128);
}

// At 700 px the W doesn't fit on a page while the full stop does. The W must neither end the
// preparation nor disturb the cells of the letters after it.
TEST_F(FontAtlasGlTest, GlyphLargerThanAPageIsSkipped) {
    FontAtlas* atlas = ttf(700);
    ASSERT_NE(atlas, nullptr);
    // True although the W gets no cell: it still gains a definition, and so does the full stop.
    EXPECT_TRUE(atlas->prepareLetterDefinitions(U"W."));
    FontLetterDefinition w;
    // Laid out as a gap of its advance, never drawn.
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(U'W', w));
    EXPECT_EQ(w.width, 0.0f);
    EXPECT_GT(w.xAdvance, 0);
    // Comes after the W in the text, so its cell shows that the loop went on past the skipped
    // glyph.
    FontLetterDefinition dot;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'.', dot));
    EXPECT_GT(dot.width, 0.0f);
    expectCellsInsideAndApart(*atlas);
}

// Switches the filter after the page exists, so the change has to reach textures that were already
// created.
TEST_F(FontAtlasGlTest, AntialiasingCanBeSwitchedOff) {
    FontAtlas* atlas = ttf(20);
    ASSERT_TRUE(atlas->prepareLetterDefinitions(U"abc"));
    atlas->disableAntialiasing();
    EXPECT_FALSE(atlas->isAntialiasEnabled());
    GLint filter = 0;
    // glGetTexParameteriv answers for the bound texture, so the page must be bound before the
    // query.
    glBindTexture(GL_TEXTURE_2D, atlas->getTexture(0)->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
}

// The atlas carries the reference from its creation plus the label's. The first release drops one
// and leaves the cache entry in place; the second removes the entry, and the atlas must not be
// touched after that.
TEST_F(FontAtlasGlTest, ReleaseForgetsAnAtlasOnlyWithTheLastReference) {
    FontAtlas* atlas = ttf(15);
    ASSERT_NE(atlas, nullptr);
    // The later checks are relative to this count, not to a fixed number.
    const std::size_t before = FontAtlasCache::size();
    atlas->retain(); // a label's reference
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    EXPECT_EQ(FontAtlasCache::size(), before);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    EXPECT_EQ(FontAtlasCache::size(), before - 1);
    // Null is accepted and reported as not released.
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));
}

// An atlas that someone still holds survives a purge, but loses its letters and is left with a
// single page. Its users hear of it through two events, purge and then reset, and can prepare
// their letters again.
TEST_F(FontAtlasGlTest, PurgeEmptiesAtlasesStillInUseAndTellsTheirUsers) {
    FontAtlas* used = ttf(16);
    // Nobody retains this second atlas. The event list below has a single pair, so its removal
    // sends nothing to the listeners.
    ttf(17);
    ASSERT_TRUE(used->prepareLetterDefinitions(U"abc"));
    used->retain(); // a label's reference
    std::vector<std::string> events;
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    // The dispatcher belongs to the director rather than to this test, so its state is saved here
    // and put back at the end.
    const bool wasEnabled = dispatcher->isEnabled();
    dispatcher->setEnabled(true);
    // The event carries the atlas as its user data, which lets a user tell whether its own atlas
    // is meant.
    auto* purge = engine::EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS, [&](engine::EventCustom* e) {
        EXPECT_EQ(e->getUserData(), used);
        events.push_back("purge");
    });
    auto* reset = engine::EventListenerCustom::create(FontAtlas::CMD_RESET_FONTATLAS,
                                                      [&](engine::EventCustom*) { events.push_back("reset"); });
    // The two listeners wait for different events, so the order recorded in the list is the order
    // in which the atlas sends them.
    dispatcher->addEventListenerWithPriority(purge, 1);
    dispatcher->addEventListenerWithPriority(reset, 2);

    FontAtlasCache::purgeCachedData();
    EXPECT_EQ(events, (std::vector<std::string>{"purge", "reset"}));
    EXPECT_EQ(FontAtlasCache::size(), 0u);
    // Reading the atlas here relies on the reference taken above; the cache has already let go of
    // it.
    EXPECT_TRUE(used->getLetterDefinitions().empty());
    EXPECT_EQ(used->getTextures().size(), 1u);
    EXPECT_TRUE(used->prepareLetterDefinitions(U"abc"));

    // Both callbacks capture local variables by reference, so they have to be removed before the
    // test returns.
    dispatcher->removeEventListener(purge);
    dispatcher->removeEventListener(reset);
    dispatcher->setEnabled(wasEnabled);
    // Released directly and not through the cache, which no longer has an entry for this atlas.
    used->release();
}

// --- Bitmap fonts and char maps ------------------------------------------------

class BitmapFontAtlasGlTest : public FontAtlasGlTest {
protected:
    // Writes an opaque white image at four bytes per pixel and returns its path. The tests that
    // use it check definitions, not pixels, so the content can be uniform.
    std::string writePng(const std::string& name, int width, int height) {
        image_fixtures::Bytes pixels(static_cast<std::size_t>(width) * height * 4, 0xFF);
        image_fixtures::Bytes png = image_fixtures::png(width, height, 6, 8, pixels);
        return temp.write(name, std::string(png.begin(), png.end()));
    }

    // Being a member of the fixture, it lives through the test body and TearDown.
    testing_support::TempDir temp;
};

TEST_F(BitmapFontAtlasGlTest, BitmapFontAtlasPlacesGlyphsInTheImageRectangle) {
    // The name has to match the page image that the generated .fnt refers to.
    writePng("fixture.png", 128, 128);
    fnt_fixtures::Font font = fnt_fixtures::gridFont(12, 16, 10);
    // An ID above 65535, the largest a 16-bit code can hold. The file may contain it, but the
    // atlas gives no definition for it, as the lookup below shows.
    font.characters.push_back({70000, 0, 0, 12, 16, 0, 0, 13});
    std::string path = temp.write("grid.fnt", fnt_fixtures::textFnt(font));

    FontAtlas* plain = FontAtlasCache::getFontAtlasFNT(path);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getLineHeight(), 18.0f);
    EXPECT_EQ(plain->getTextures().size(), 1u);
    FontLetterDefinition b;
    ASSERT_TRUE(plain->getLetterDefinitionForChar(U'B', b));
    // 66 - 33 = 33, which is column 3 of row 3 in a grid of ten columns: U = 3 x 12 = 36 and V = 3
    // x 16 = 48.
    const int index = 'B' - '!';
    EXPECT_EQ(b.U, index % 10 * 12);
    EXPECT_EQ(b.V, index / 10 * 16);
    EXPECT_EQ(b.xAdvance, 13);
    EXPECT_FALSE(b.rotated);
    FontLetterDefinition unusable;
    EXPECT_FALSE(plain->getLetterDefinitionForChar(static_cast<char32_t>(70000), unusable));

    // Inside a rotated sprite-sheet frame at (200, 100), 128 x 128.
    FontAtlas* rotated = FontAtlasCache::getFontAtlasFNT(path, engine::Rect(200, 100, 128, 128), true);
    ASSERT_NE(rotated, nullptr);
    EXPECT_NE(rotated, plain);
    EXPECT_NE(FontAtlasCache::findFontAtlas("200.00 100.00 " + path), nullptr);
    FontLetterDefinition r;
    ASSERT_TRUE(rotated->getLetterDefinitionForChar(U'B', r));
    // In a rotated frame the glyph's rows run along U, counted back from the frame's far edge, and
    // its columns along V. For B this gives U = 200 + 128 - 48 - 16 = 264 and V = 100 + 36 = 136.
    EXPECT_EQ(r.U, 200 + 128 - b.V - 16);
    EXPECT_EQ(r.V, 100 + b.U);
    EXPECT_TRUE(r.rotated);
}

// Gets the same rotated rectangle as the test above, but by the name of a sprite frame, so the
// same numbers are expected: U 264 and V 136 for B.
TEST_F(BitmapFontAtlasGlTest, BitmapFontInASpriteFrameTakesTheFramesRectangle) {
    std::string image = writePng("fixture.png", 128, 128);
    std::string path = temp.write("grid.fnt", fnt_fixtures::textFnt(fnt_fixtures::gridFont(12, 16, 10)));
    // Rectangles, offsets and sizes are given as strings in braces, the notation of a sprite
    // sheet's property list.
    engine::ValueMap frame{{"frame", engine::Value("{{200,100},{128,128}}")},
                           {"rotated", engine::Value(true)},
                           {"offset", engine::Value("{0,0}")},
                           {"sourceSize", engine::Value("{128,128}")}};
    engine::ValueMap sheet{{"metadata", engine::Value(engine::ValueMap{{"format", engine::Value(2)}})},
                           {"frames", engine::Value(engine::ValueMap{{"font", engine::Value(frame)}})}};
    engine::Texture2D* texture = director->getTextureCache()->addImage(image);
    ASSERT_NE(texture, nullptr);
    // The frame has to be registered before the font is requested, since the atlas looks its
    // rectangle up by name.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(sheet, texture, temp.file("sheet.plist"));

    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(path, std::string("font"));
    ASSERT_NE(atlas, nullptr);
    // The key starts with the frame's name, so one .fnt can have a separate atlas for each frame.
    EXPECT_EQ(FontAtlasCache::findFontAtlas("font " + path), atlas);
    FontLetterDefinition b;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'B', b));
    const int index = 'B' - '!';
    EXPECT_EQ(b.U, 200 + 128 - index / 10 * 16 - 16);
    EXPECT_EQ(b.V, 100 + index % 10 * 12);
    EXPECT_TRUE(b.rotated);
    // An unknown frame gives null instead of falling back to the font's own image.
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(path, std::string("no such frame")), nullptr);
}

// The .fnt itself is well formed, but no fixture.png is written beside it. The failed atlas must
// not stay in the cache either.
TEST_F(BitmapFontAtlasGlTest, BitmapFontWithoutItsPageImageHasNoAtlas) {
    std::string path = temp.write("nopage.fnt", fnt_fixtures::textFnt(fnt_fixtures::gridFont(12, 16, 10)));
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(path), nullptr);
    EXPECT_EQ(FontAtlasCache::size(), 0u);
}

TEST_F(BitmapFontAtlasGlTest, CharMapCutsWholeCellsInCodeOrder) {
    std::string image = writePng("chars.png", 256, 64);
    // 256 x 64 in cells of 16 gives 16 columns and 4 rows, so 64 characters with the codes 32 to
    // 95. The last is cell 63, in column 15 of row 3, at U 240 and V 48.
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(image, 16, 16, 32);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getLineHeight(), 16.0f);
    EXPECT_EQ(atlas->getLetterDefinitions().size(), 64u);
    FontLetterDefinition last;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(95, last));
    EXPECT_EQ(last.U, 240.0f);
    EXPECT_EQ(last.V, 48.0f);
    EXPECT_EQ(last.xAdvance, 16);
    FontLetterDefinition beyond;
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(96, beyond));
    int letters = -1;
    // A char map has no kerning, so the result is null and callers must be ready for that.
    EXPECT_EQ(atlas->getFont()->getHorizontalKerningForTextUTF32(U"ab", letters, nullptr), nullptr);

    // Cells that do not fit whole are not defined: 250 x 60 holds 15 x 3.
    std::string partial = writePng("partial.png", 250, 60);
    FontAtlas* cut = FontAtlasCache::getFontAtlasCharMap(partial, 16, 16, 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->getLetterDefinitions().size(), 45u);
    // A cell width of zero is turned down with null.
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(partial, 0, 16, 0), nullptr);
}

TEST_F(BitmapFontAtlasGlTest, CharMapFromAPropertyList) {
    // The property list names the image without a directory, so it has to be found beside the
    // list.
    writePng("digits.png", 120, 20);
    std::string plist = temp.write("digits.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>textureFilename</key><string>digits.png</string>
<key>itemWidth</key><integer>12</integer>
<key>itemHeight</key><integer>20</integer>
<key>firstChar</key><integer>48</integer>
</dict></plist>
)");
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(plist);
    ASSERT_NE(atlas, nullptr);
    // For this form the key is the path of the property list alone.
    EXPECT_EQ(FontAtlasCache::findFontAtlas(plist), atlas);
    FontLetterDefinition nine;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(U'9', nine));
    // 57 - 48 = 9, so the digit 9 is the tenth cell and starts at 9 x 12 = 108.
    EXPECT_EQ(nine.U, 108.0f);
}

} // namespace
