#pragma once

#include "engine/core/geometry.h"
#include "engine/text/font_freetype.h"

#include <cstddef>
#include <string>
#include <unordered_map>

namespace engine {

class FontAtlas;
class Texture2D;

// Shares font atlases between labels by string key. The cache holds one
// reference of each atlas it made; each label using it holds one more. A hit
// returns the stored atlas without adding a reference.
//
// Main thread only.
class FontAtlasCache {
public:
    // Room of a formatted key prefix, terminator included.
    static constexpr std::size_t kKeyPrefixBytes = 256;

    // Keyed "%.2f %d " (size, outline), "df " first for a distance-field
    // font without an outline, then the looked-up font path.
    static FontAtlas* getFontAtlasTTF(const TTFConfig& config);
    // A bitmap font placed at a sprite frame of that name.
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const std::string& subTextureKey);
    // A bitmap font placed at a rectangle (pixels) of its page, maybe rotated.
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const Rect& imageRect = Rect(),
                                      bool imageRotated = false);
    static FontAtlas* getFontAtlasCharMap(const std::string& charMapFile);
    static FontAtlas* getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static FontAtlas* getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                          int startCharMap);

    // Releases the atlas once, and forgets it when that was the cache's own
    // (last) reference. False for null or an atlas the cache does not hold.
    static bool releaseFontAtlas(FontAtlas* atlas);
    // Drops the cache's reference of every atlas; atlases that labels still
    // use have their glyphs purged (the director's purge).
    static void purgeCachedData();

    // The cached atlas of a key, or null (for tests and diagnostics).
    static FontAtlas* findFontAtlas(const std::string& key);
    static std::size_t size();

private:
    static std::unordered_map<std::string, FontAtlas*>& atlasMap();
    static FontAtlas* store(const std::string& key, FontAtlas* atlas);
};

} // namespace engine
