/*
 * Keeps a process-wide map from key to font atlas that store fills and findFontAtlas reads, while
 * the getFontAtlas calls answer null and the release and purge calls leave the map as it is.
 */
#include "engine/text/fontatlascache.h"

#include "engine/text/fontatlas.h"

namespace engine {

std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::atlasMap() {
    // Built on the first call, so code running during static initialisation can use it too.
    static std::unordered_map<std::string, FontAtlas*> atlases;
    return atlases;
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig&) {
    return nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string&, const std::string&) {
    return nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string&, const Rect&, bool) {
    return nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string&) {
    return nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D*, int, int, int) {
    return nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string&, int, int, int) {
    return nullptr;
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas*) {
    return false;
}

void FontAtlasCache::purgeCachedData() {}

FontAtlas* FontAtlasCache::findFontAtlas(const std::string& key) {
    // find, unlike the index operator, adds no null entry for a missing key.
    auto found = atlasMap().find(key);
    return found == atlasMap().end() ? nullptr : found->second;
}

std::size_t FontAtlasCache::size() {
    return atlasMap().size();
}

FontAtlas* FontAtlasCache::store(const std::string& key, FontAtlas* atlas) {
    // An entry under the same key is replaced, and the map takes no reference to the atlas.
    atlasMap()[key] = atlas;
    return atlas;
}

} // namespace engine
