#pragma once

#include "engine/core/geometry.h"
#include "engine/text/font.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace engine {

// One character of a bitmap font: its rectangle in the page image (pixels)
// and how it sits on the line.
struct BMFontDef {
    std::uint32_t charID = 0;
    Rect rect;
    std::int16_t xOffset = 0;
    std::int16_t yOffset = 0;
    std::int16_t xAdvance = 0;
};

struct BMFontPadding {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A parsed BMFont .fnt file, text or binary ("BMF"). A file that is cut off
// or malformed does not load.
class BMFontConfiguration : public Ref {
public:
    // Longest line of a text file, line feed excluded.
    static constexpr std::size_t kMaxLineBytes = 511;
    // Longest page file name.
    static constexpr std::size_t kMaxPageNameBytes = 255;

    // The configuration of a file, autoreleased, or null when it cannot be read.
    static BMFontConfiguration* create(const std::string& fntFile);

    BMFontConfiguration() = default;
    ~BMFontConfiguration() override;

    // The set of character ids read from the file, or null when the file is
    // missing, empty or malformed.
    virtual std::unique_ptr<std::set<std::uint32_t>> parseConfigFile(const std::string& controlFile);
    virtual std::unique_ptr<std::set<std::uint32_t>> parseBinaryConfigFile(const std::uint8_t* data, std::size_t size,
                                                                           const std::string& controlFile);

    // Kerning key of a character pair.
    static std::uint64_t kerningKey(std::uint32_t first, std::uint32_t second) {
        return (static_cast<std::uint64_t>(first) << 32) | second;
    }

    const std::unordered_map<std::uint32_t, BMFontDef>& getFontDefDictionary() const { return fontDefDictionary_; }
    const std::unordered_map<std::uint64_t, int>& getKerningDictionary() const { return kerningDictionary_; }
    int getCommonHeight() const { return commonHeight_; }
    const BMFontPadding& getPadding() const { return padding_; }
    const std::string& getAtlasName() const { return atlasName_; }
    const std::set<std::uint32_t>* getCharacterSet() const { return characterSet_.get(); }
    int getFontSize() const { return fontSize_; }

private:
    friend class BMFontTextParser;
    friend class BMFontBinaryParser;

    std::unordered_map<std::uint32_t, BMFontDef> fontDefDictionary_;
    int commonHeight_ = 0;
    BMFontPadding padding_;
    std::string atlasName_;
    std::unordered_map<std::uint64_t, int> kerningDictionary_;
    std::unique_ptr<std::set<std::uint32_t>> characterSet_;
    int fontSize_ = 0;
};

// The stored configuration of a .fnt path, parsed on first use and kept for
// the rest of the run; null when the file cannot be read (not remembered).
BMFontConfiguration* FNTConfigLoadFile(const std::string& fntFile);
// Releases every stored configuration (the director's reset).
void FNTConfigRemoveCache();

// A bitmap font: the glyphs of one page image described by a .fnt file,
// possibly placed in a larger texture at a rectangle, possibly rotated.
class FontFNT : public Font {
public:
    // A font of the file, autoreleased; imageRect is in pixels. Null when
    // the file cannot be read.
    static FontFNT* create(const std::string& fntFilePath, const Rect& imageRect = Rect(), bool imageRotated = false);

    ~FontFNT() override;

    FontAtlas* createFontAtlas() override;
    std::vector<int>* getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                       std::vector<int>* kernings) const override;
    int getFontMaxHeight() const override { return 0; }

    // The size the .fnt file was made at.
    int getOriginalFontSize() const;
    void setFontSize(float fontSize) { fontSize_ = fontSize; }
    float getFontSize() const { return fontSize_; }
    const BMFontConfiguration* getConfiguration() const { return configuration_; }

private:
    FontFNT(BMFontConfiguration* configuration, const Rect& imageRectInPoints, bool imageRotated);
    void addLetterDefinitions(FontAtlas& atlas) const;

    BMFontConfiguration* configuration_ = nullptr;
    Rect imageRectInPoints_;
    bool imageRotated_ = false;
    float fontSize_ = 0.0f;
};

} // namespace engine
