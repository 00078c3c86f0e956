/*
 * Checks the parts of FontAtlas that work without a GL context or a font file: the display name
 * taken from the path, and the storing, scaling and swapping of letter definitions. Each atlas is
 * built on a font object that has been given a path but never opened, and is released when its
 * wrapper goes out of scope.
 */
#include "engine/text/font_atlas.h"

#include "engine/text/font_freetype.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::FontAtlas;
using engine::FontFreeType;
using engine::FontLetterDefinition;

// An atlas of a font that was never opened: enough for the name and the
// definitions, which need no page.
struct UnopenedAtlas {
    // The path is set before the atlas is built on the font. The constructor then gives up its own
    // reference, so the destructor has just the atlas to release.
    explicit UnopenedAtlas(const std::string& path) {
        font = new FontFreeType();
        font->createFontObject(path, 12.0f);
        atlas = new FontAtlas(*font);
        font->release();
    }
    ~UnopenedAtlas() { atlas->release(); }

    FontFreeType* font = nullptr;
    FontAtlas* atlas = nullptr;
};

TEST(FontAtlasTest, FontNameIsThePathsLastPart) {
    struct Case {
        const char* path;
        const char* name;
    };
    // A forward slash wins over backslashes: the second path is cut at its one "/" and keeps the
    // backslashes after it. Backslashes separate parts when there is no "/", and a bare name stays
    // whole.
    const Case cases[] = {
        {"C:\\Games\\fonts\\verdana.ttf", "verdana.ttf"},
        {"game/fonts\\odd\\verdana.ttf", "fonts\\odd\\verdana.ttf"},
        {"fonts/verdana.ttf", "verdana.ttf"},
        {"verdana.ttf", "verdana.ttf"},
    };
    for (const Case& c : cases) {
        UnopenedAtlas unopened(c.path);
        EXPECT_EQ(unopened.atlas->getFontName(), c.name) << c.path;
    }
}

TEST(FontAtlasTest, DefinitionsAreStoredScaledAndSwapped) {
    UnopenedAtlas unopened("none.ttf");
    FontAtlas& atlas = *unopened.atlas;
    FontLetterDefinition def;
    def.width = 10.0f;
    def.height = 20.0f;
    def.offsetX = -2.0f;
    def.offsetY = 4.0f;
    def.xAdvance = 11;
    def.validDefinition = true;
    atlas.addLetterDefinition(U'a', def);
    // Left without validDefinition set. Looking it up fails just as it does for U'c', which was
    // never added.
    FontLetterDefinition invalid;
    atlas.addLetterDefinition(U'b', invalid);

    FontLetterDefinition out;
    EXPECT_TRUE(atlas.getLetterDefinitionForChar(U'a', out));
    EXPECT_FALSE(atlas.getLetterDefinitionForChar(U'b', out));
    EXPECT_FALSE(atlas.getLetterDefinitionForChar(U'c', out));

    // A copy by value, so the scaling below doesn't reach it. It is needed to restore the map,
    // because scaling back would lose the fraction: 11 x 0.5 is cut to 5, and 5 x 2 gives 10.
    FontAtlas::LetterDefinitionMap backup = atlas.getLetterDefinitions();
    atlas.scaleFontLetterDefinition(0.5f);
    ASSERT_TRUE(atlas.getLetterDefinitionForChar(U'a', out));
    EXPECT_EQ(out.width, 5.0f);
    EXPECT_EQ(out.height, 10.0f);
    EXPECT_EQ(out.offsetX, -1.0f);
    EXPECT_EQ(out.offsetY, 2.0f);
    EXPECT_EQ(out.xAdvance, 5); // truncated

    atlas.swapLetterDefinitions(backup);
    ASSERT_TRUE(atlas.getLetterDefinitionForChar(U'a', out));
    EXPECT_EQ(out.xAdvance, 11);
}

} // namespace
