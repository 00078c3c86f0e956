/*
 * Hands out shared font atlases from one static map, building an atlas on the first request for
 * its key. The getters follow the same path: form the key, return a hit, otherwise make the font,
 * let it create its atlas and store that. A failure returns null and stores nothing, so a later
 * request tries again. Reference counts decide how long an entry lives, which ties the getters to
 * releaseFontAtlas and purgeCachedData.
 */
#include "engine/text/font_atlas_cache.h"

#include "engine/platform/file_utils.h"
#include "engine/renderer/texture_2d.h"
#include "engine/scene/sprite_frame.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/text/font_atlas.h"
#include "engine/text/font_char_map.h"
#include "engine/text/font_fnt.h"

#include <cstdio>
#include <vector>

namespace engine {

namespace {

// The font path through the file utilities' lookup dictionary (a path with
// no folder of its own resolves to the looked-up name alone).
std::string lookupFontFilename(const std::string& path) {
    return FileUtils::getInstance()->fullPathFromRelativeFile(path, std::string());
}

// The values pass through C variadic arguments, so their types must match the format exactly. A
// prefix too long for the buffer is cut, still terminated.
template <typename... Values>
std::string keyPrefix(const char* format, Values... values) {
    char prefix[FontAtlasCache::kKeyPrefixBytes];
    std::snprintf(prefix, sizeof prefix - 1, format, values...);
    return prefix;
}

} // namespace

std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::atlasMap() {
    // Built on the first call, so use from another static object's constructor does not depend on
    // initialization order.
    static std::unordered_map<std::string, FontAtlas*> atlases;
    return atlases;
}

// Adds no reference: the map takes over the one the new atlas came with. A null atlas is passed
// through without leaving an entry.
FontAtlas* FontAtlasCache::store(const std::string& key, FontAtlas* atlas) {
    if (atlas != nullptr) {
        atlasMap()[key] = atlas;
    }
    return atlas;
}

FontAtlas* FontAtlasCache::findFontAtlas(const std::string& key) {
    auto found = atlasMap().find(key);
    return found == atlasMap().end() ? nullptr : found->second;
}

std::size_t FontAtlasCache::size() {
    return atlasMap().size();
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig& config) {
    const std::string fontPath = lookupFontFilename(config.fontFilePath);
    // An outline and a distance field do not go together: the outline wins.
    const bool useDistanceField = config.distanceFieldEnabled && config.outlineSize < 1;
    // Size 24 without an outline gives "24.00 0 " before the path, or "df 24.00 0 " with a
    // distance field. With an outline of 2 the key is "24.00 2 " even if the config asks for a
    // distance field.
    const std::string key =
        keyPrefix(useDistanceField ? "df %.2f %d " : "%.2f %d ", config.fontSize, config.outlineSize) + fontPath;
    if (FontAtlas* cached = findFontAtlas(key)) {
        return cached;
    }
    auto* font = new FontFreeType(useDistanceField, static_cast<float>(config.outlineSize));
    font->setGlyphCollection(config.glyphs, config.customGlyphs);
    if (!font->createFontObject(fontPath, config.fontSize)) {
        // The font is not in the autorelease pool yet, so its creation reference is given back
        // directly.
        font->release();
        return nullptr;
    }
    // The pool drops the creation reference later. By then the atlas has retained the font; if no
    // atlas was made, the font goes away with the pool.
    font->autorelease();
    return store(key, font->createFontAtlas());
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const std::string& subTextureKey) {
    const std::string fontPath = lookupFontFilename(fontFileName);
    const std::string key = subTextureKey + " " + fontPath;
    if (FontAtlas* cached = findFontAtlas(key)) {
        return cached;
    }
    // A font file that does not load ends the request before the sprite frame is looked up.
    if (FNTConfigLoadFile(fontPath) == nullptr) {
        return nullptr;
    }
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(subTextureKey);
    if (frame == nullptr) {
        return nullptr;
    }
    FontFNT* font = FontFNT::create(fontPath, frame->getRectInPixels(), frame->isRotated());
    return font == nullptr ? nullptr : store(key, font->createFontAtlas());
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const Rect& imageRect, bool imageRotated) {
    const std::string fontPath = lookupFontFilename(fontFileName);
    const std::string key = keyPrefix("%.2f %.2f ", imageRect.origin.x, imageRect.origin.y) + fontPath;
    if (FontAtlas* cached = findFontAtlas(key)) {
        return cached;
    }
    FontFNT* font = FontFNT::create(fontPath, imageRect, imageRotated);
    return font == nullptr ? nullptr : store(key, font->createFontAtlas());
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& charMapFile) {
    // The name serves as the key just as it was passed, without a path lookup.
    if (FontAtlas* cached = findFontAtlas(charMapFile)) {
        return cached;
    }
    FontCharMap* font = FontCharMap::create(charMapFile);
    return font == nullptr ? nullptr : store(charMapFile, font->createFontAtlas());
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    // Checked before the key is formed, since that already calls the texture.
    if (texture == nullptr) {
        return nullptr;
    }
    // Texture 7 cut into 16 x 32 cells from character 48 gives "name:7_16_32_48".
    const std::string key = keyPrefix("name:%u_%d_%d_%d", texture->getName(), itemWidth, itemHeight, startCharMap);
    if (FontAtlas* cached = findFontAtlas(key)) {
        return cached;
    }
    FontCharMap* font = FontCharMap::create(texture, itemWidth, itemHeight, startCharMap);
    return font == nullptr ? nullptr : store(key, font->createFontAtlas());
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                               int startCharMap) {
    // One image can be cut in several ways, so the cell size and first character are part of the
    // key.
    const std::string key = keyPrefix("%d %d %d ", itemWidth, itemHeight, startCharMap) + charMapFile;
    if (FontAtlas* cached = findFontAtlas(key)) {
        return cached;
    }
    FontCharMap* font = FontCharMap::create(charMapFile, itemWidth, itemHeight, startCharMap);
    return font == nullptr ? nullptr : store(key, font->createFontAtlas());
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas) {
    if (atlas == nullptr) {
        return false;
    }
    auto& atlases = atlasMap();
    // Callers hold the atlas and not its key, so the map is searched by pointer.
    for (auto entry = atlases.begin(); entry != atlases.end(); ++entry) {
        if (entry->second == atlas) {
            // A count of 1 means the release below destroys the atlas, so the entry goes first and
            // no dead pointer stays in the map. With the cache and one label the count is 2: the
            // label's release leaves 1 and the entry remains for reuse.
            if (atlas->getReferenceCount() == 1) {
                atlases.erase(entry);
            }
            atlas->release();
            return true;
        }
    }
    return false;
}

void FontAtlasCache::purgeCachedData() {
    // Works on a copy, because the purge events make labels call back into the cache, which
    // changes the map and would invalidate a running iteration.
    std::vector<FontAtlas*> atlases;
    for (const auto& entry : atlasMap()) {
        atlases.push_back(entry.second);
    }
    for (FontAtlas* atlas : atlases) {
        // Read before the release, which may destroy the atlas. With two labels the count is 3; it
        // drops to 2, and those two references keep the atlas alive for the purge.
        const bool stillUsed = atlas->getReferenceCount() != 1;
        atlas->release();
        if (stillUsed) {
            // The labels let go of it (through releaseFontAtlas, which needs
            // the entry) and fetch fresh atlases.
            atlas->purgeTexturesAtlas();
        }
    }
    atlasMap().clear();
}

} // namespace engine
