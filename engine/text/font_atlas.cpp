/*
 * Renders TrueType glyphs on demand into 512 x 512 texture pages and records where each lies; for
 * other fonts it keeps the definitions and pages handed to it. New text goes through
 * findNewCharacters, which maps missing code points to char codes, then renderCharacter, which
 * places a cell, copies the pixels into a memory buffer and stores the definition. That buffer
 * holds the current page alone, so its changed rows must be uploaded before it is cleared for the
 * next page. Each change of the definitions takes a new version number, which tells holders of
 * pointers into the map to look them up again.
 */
#include "engine/text/font_atlas.h"

#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/renderer/texture_2d.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/text/font.h"
#include "engine/text/font_freetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <cstring>

// Sections: construction and pages; letter definitions; preparing glyphs
// (new characters, packing, copying, uploading); purge and filtering.

namespace engine {

namespace {

// Bytes of a distance-field or plain page pixel, and of an outlined one.
constexpr int kPlainPixelBytes = 1;
constexpr int kOutlinePixelBytes = 2;
// Horizontal room a glyph without pixels takes.
constexpr int kEmptyGlyphAdvance = 1;

float contentScaleFactor() {
    return Director::getInstance()->getContentScaleFactor();
}

} // namespace

// --- Construction and pages ----------------------------------------------------

FontAtlas::FontAtlas(Font& font) : font_(&font) {
    font_->retain();
    // Null for fonts that are not TrueType. The other methods test this pointer to tell whether
    // glyphs can be rendered here, and usesDistanceField() reads it, so it must be set before the
    // padding is worked out.
    fontFreeType_ = dynamic_cast<FontFreeType*>(font_);
    if (fontFreeType_ != nullptr) {
        lineHeight_ = static_cast<float>(fontFreeType_->getFontMaxHeight());
        fontAscender_ = fontFreeType_->getFontAscender();
        letterEdgeExtend_ = kLetterEdgeExtend;
        // The distance field spreads beyond the glyph on both sides, hence twice the spread. Half
        // of this is taken off the offsets in renderCharacter.
        letterPadding_ = usesDistanceField() ? 2 * FontFreeType::DistanceMapSpread : 0;
        if (fontFreeType_->getOutlineSize() > 0.0f) {
            // The outline adds its width above and below the letters: a height of 30 with an
            // outline of 2 gives 34.
            lineHeight_ += 2 * fontFreeType_->getOutlineSize();
        }
    }
}

FontAtlas::~FontAtlas() {
    releaseTextures();
    font_->release();
}

// Gives back the one reference addTexture took for each page, then empties the map so that no
// released pointer stays behind.
void FontAtlas::releaseTextures() {
    for (auto& page : atlasTextures_) {
        page.second->release();
    }
    atlasTextures_.clear();
}

// A distance field is made of one-byte coverage: an outlined font has none.
bool FontAtlas::usesDistanceField() const {
    return fontFreeType_ != nullptr && fontFreeType_->isDistanceFieldEnabled() &&
           fontFreeType_->getOutlineSize() <= 0.0f;
}

int FontAtlas::bytesPerPixel() const {
    return fontFreeType_ != nullptr && fontFreeType_->getOutlineSize() > 0.0f ? kOutlinePixelBytes : kPlainPixelBytes;
}

PixelFormat FontAtlas::pagePixelFormat() const {
    return bytesPerPixel() == kOutlinePixelBytes ? PixelFormat::AI88 : PixelFormat::A8;
}

// Makes a zeroed buffer and an empty page 0. It does not touch the origin or the page number, so
// it relies on currentPage_ being 0 already, as it is in a new atlas and after the resets in
// purgeTexturesAtlas.
void FontAtlas::reinit() {
    currentPageDataSize_ = kPageWidth * kPageHeight * bytesPerPixel();
    currentPageData_.assign(static_cast<std::size_t>(currentPageDataSize_), 0);
    Texture2D* texture = makePageTexture();
    addTexture(texture, 0);
    // Drops the creation reference; the one addTexture took keeps the page alive.
    texture->release();
}

// A page texture from the (zeroed) page buffer, filtered as the atlas is.
Texture2D* FontAtlas::makePageTexture() {
    auto* texture = new Texture2D();
    texture->initWithData(currentPageData_.data(), static_cast<std::int32_t>(currentPageData_.size()),
                          pagePixelFormat(), kPageWidth, kPageHeight, Size(kPageWidth, kPageHeight));
    // Pages started after disableAntialiasing() must look like the ones it switched, so the flag
    // is applied here too.
    if (!antialiasEnabled_) {
        texture->setNearestFilter();
    }
    return texture;
}

void FontAtlas::addTexture(Texture2D* texture, int slot) {
    // Retained before the old page is released, so that storing a texture again in its own slot
    // cannot destroy it.
    texture->retain();
    auto found = atlasTextures_.find(slot);
    if (found != atlasTextures_.end()) {
        found->second->release();
    }
    atlasTextures_[slot] = texture;
}

Texture2D* FontAtlas::getTexture(int slot) {
    auto found = atlasTextures_.find(slot);
    return found == atlasTextures_.end() ? nullptr : found->second;
}

std::string FontAtlas::getFontName() const {
    if (fontFreeType_ == nullptr) {
        return {};
    }
    const std::string& path = fontFreeType_->getFontName();
    // A backslash counts as separator only when the path has no slash: "fonts/a.ttf" and
    // "fonts\a.ttf" both give "a.ttf".
    std::size_t separator = path.rfind('/');
    if (separator == std::string::npos) {
        separator = path.rfind('\\');
    }
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// --- Letter definitions --------------------------------------------------------

void FontAtlas::addLetterDefinition(char32_t utf32Char, const FontLetterDefinition& letterDefinition) {
    letterDefinitions_[utf32Char] = letterDefinition;
    definitionsChanged();
}

bool FontAtlas::getLetterDefinitionForChar(char32_t utf32Char, FontLetterDefinition& letterDefinition) const {
    auto found = letterDefinitions_.find(utf32Char);
    if (found == letterDefinitions_.end()) {
        return false;
    }
    // The definition is copied out even when it is invalid and the result is false. Only a missing
    // character leaves the caller's struct untouched.
    letterDefinition = found->second;
    return letterDefinition.validDefinition;
}

// U and V stay as they are, because the cell does not move in its page. Truncating the advance
// loses precision that scaling back cannot restore: 7 scaled by 0.5 gives 3, and by 2 again gives
// 6. Callers who need the old values must keep a copy of them.
void FontAtlas::scaleFontLetterDefinition(float scaleFactor) {
    for (auto& entry : letterDefinitions_) {
        FontLetterDefinition& def = entry.second;
        def.width *= scaleFactor;
        def.height *= scaleFactor;
        def.offsetX *= scaleFactor;
        def.offsetY *= scaleFactor;
        def.xAdvance = static_cast<int>(def.xAdvance * scaleFactor);
    }
    definitionsChanged();
}

// --- Preparing glyphs ----------------------------------------------------------

bool FontAtlas::prepareLetterDefinitions(const std::u32string& utf32Text) {
    if (fontFreeType_ == nullptr) {
        return false;
    }
    // The page is made on the first text, so an atlas that never prepares any holds no buffer or
    // texture.
    if (currentPageData_.empty()) {
        reinit();
    }
    std::unordered_map<char32_t, unsigned int> charCodeMap;
    findNewCharacters(utf32Text, charCodeMap);
    if (charCodeMap.empty()) {
        return false;
    }
    // The open row may still have room, so new glyphs can land beside older ones. The upload
    // therefore starts at the top of that row, not below it.
    pageStartY_ = static_cast<int>(currentPageOrigY_);
    for (const auto& [codePoint, charCode] : charCodeMap) {
        renderCharacter(codePoint, charCode);
    }
    // Covers the rows from the start through the bottom of the open row. Starting at 40 and ending
    // in a row at 100 that is 30 high sends 100 - 40 + 30 = 90 rows. If a page was started
    // meanwhile, pageStartY_ is 0 and the earlier page has already been sent.
    uploadRows(pageStartY_, static_cast<int>(currentPageOrigY_) - pageStartY_ + currentLineHeight_);
    return true;
}

// Repeated characters may enter newChars more than once; the map keeps one entry for each. An
// unsupported encoding or a failed conversion leaves the map empty, and prepareLetterDefinitions
// then reports that nothing was new.
void FontAtlas::findNewCharacters(const std::u32string& u32Text,
                                  std::unordered_map<char32_t, unsigned int>& charCodeMap) {
    std::u32string newChars;
    if (letterDefinitions_.empty()) {
        newChars = u32Text;
    } else {
        for (char32_t c : u32Text) {
            if (letterDefinitions_.find(c) == letterDefinitions_.end()) {
                newChars.push_back(c);
            }
        }
    }
    if (newChars.empty()) {
        return;
    }
    switch (fontFreeType_->getEncoding()) {
    case FT_ENCODING_UNICODE:
        for (char32_t c : newChars) {
            charCodeMap[c] = static_cast<unsigned int>(c);
        }
        break;
    case FT_ENCODING_GB2312:
        conversionU32TOGB2312(newChars, charCodeMap);
        break;
    default:
        engine::log("FontAtlas: the font's character map encoding is not supported");
        break;
    }
}

// GB2312 char codes: code points below 256 stand for themselves, every other
// one for its two EUC-CN bytes, high byte first. Characters GB2312 lacks get
// no char code.
void FontAtlas::conversionU32TOGB2312(const std::u32string& u32Text,
                                      std::unordered_map<char32_t, unsigned int>& charCodeMap) {
    iconv_t converter = iconv_open("GB2312", "UTF-32LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        engine::log("FontAtlas: no GB2312 conversion on this system");
        return;
    }
    for (char32_t c : u32Text) {
        if (c < 256) {
            charCodeMap[c] = static_cast<unsigned int>(c);
            continue;
        }
        // The bytes are laid out low byte first by hand to match UTF-32LE, whatever the byte order
        // of the machine.
        char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                      static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 24) & 0xFF)};
        char out[4] = {};
        char* inPointer = in;
        char* outPointer = out;
        std::size_t inLeft = sizeof in;
        std::size_t outLeft = sizeof out;
        // Calling iconv without input resets its conversion state, so a character that failed
        // leaves nothing behind for the next one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // Only an exact two-byte result is taken. A character that fails gets no char code and so
        // no definition, and is tried again with the next text that contains it.
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1) &&
            sizeof out - outLeft == 2) {
            // The bytes 0xB0 and 0xA1 give 0xB0A1. Going through unsigned char keeps a byte above
            // 0x7F from being sign-extended into the upper bits.
            charCodeMap[c] = (static_cast<unsigned int>(static_cast<unsigned char>(out[0])) << 8) |
                             static_cast<unsigned char>(out[1]);
        }
    }
    iconv_close(converter);
}

// Renders one glyph, finds it a cell and stores its definition. The pixels reach only the page
// buffer here; uploading is left to prepareLetterDefinitions or startNewPage.
void FontAtlas::renderCharacter(char32_t utf32Char, unsigned int charCode) {
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    Rect rect;
    int xAdvance = 0;
    const std::uint8_t* bitmap = fontFreeType_->getGlyphBitmap(charCode, bitmapWidth, bitmapHeight, rect, xAdvance);
    FontLetterDefinition def;
    def.xAdvance = xAdvance;
    // Without a distance field the padding is 0 and the border adds 2, so a 20 x 30 bitmap takes a
    // 22 x 32 cell.
    const int cellWidth = bitmapWidth + letterPadding_ + letterEdgeExtend_;
    const int cellHeight = bitmapHeight + letterPadding_ + letterEdgeExtend_;
    const bool hasPixels = bitmap != nullptr && bitmapWidth > 0 && bitmapHeight > 0;
    if (hasPixels && (cellWidth > kPageWidth || cellHeight > kPageHeight)) {
        engine::log("FontAtlas: glyph U+%04X of %s needs a %d x %d cell, larger than a page; not drawn",
                    static_cast<unsigned int>(utf32Char), getFontName().c_str(), cellWidth, cellHeight);
    }
    if (hasPixels && cellWidth <= kPageWidth && cellHeight <= kPageHeight) {
        // Must come first: it may move the origin or start a page, and both the copy and the
        // definition below read the origin and page number it leaves.
        placeCell(cellWidth, cellHeight);
        copyGlyph(bitmap, bitmapWidth, bitmapHeight);
        const int adjustForDistanceMap = letterPadding_ / 2;
        const int adjustForExtend = letterEdgeExtend_ / 2;
        const float scale = contentScaleFactor();
        def.validDefinition = true;
        // The cell begins before the glyph by half the padding and half the border, so the offset
        // moves back by as much. With no padding, a bearing of 3 gives 2, and the glyph's own
        // pixels still start at 3.
        def.offsetX = rect.origin.x - adjustForDistanceMap - adjustForExtend;
        def.offsetY = fontAscender_ + rect.origin.y - adjustForDistanceMap - adjustForExtend;
        def.textureID = currentPage_;
        // Page positions are kept in points: pixel 100 at a content scale factor of 2 is stored as
        // 50.
        def.U = currentPageOrigX_ / scale;
        def.V = currentPageOrigY_ / scale;
        def.width = cellWidth / scale;
        def.height = cellHeight / scale;
        // Leaves one free column between neighbours: a cell 22 wide at 0 fills columns 0 to 21,
        // and the next one starts at 23.
        currentPageOrigX_ += cellWidth + 1;
    } else {
        // A space, or a glyph that cannot be drawn: it only advances the pen.
        def.validDefinition = xAdvance != 0;
        currentPageOrigX_ += kEmptyGlyphAdvance;
    }
    // Stored even when invalid, so that findNewCharacters does not pick the character again for
    // each later text.
    letterDefinitions_[utf32Char] = def;
    definitionsChanged();
}

// Moves the origin to where a cell of this size goes: the next row when the
// current one is full, the next page when the rows are.
void FontAtlas::placeCell(int cellWidth, int cellHeight) {
    // A 22 pixel cell at 500 would end at 522, past 512, so it goes to a new row below the tallest
    // cell of the old one.
    if (currentPageOrigX_ + cellWidth > kPageWidth) {
        currentPageOrigY_ += currentLineHeight_;
        currentLineHeight_ = 0;
        currentPageOrigX_ = 0;
        // Tests the font's line height, not this cell's, so a page is left once a full line no
        // longer fits. With a line height of 40, no padding and a border of 2, a row at 470
        // reaches 512 and already starts a new page.
        if (lineHeight_ + currentPageOrigY_ + letterPadding_ + letterEdgeExtend_ >= kPageHeight) {
            startNewPage();
        }
    }
    // A glyph taller than the font's line would cross the page's bottom.
    if (currentPageOrigY_ + cellHeight > kPageHeight) {
        startNewPage();
    }
    // Done after any page change, since startNewPage() resets the height to 0 and would lose this
    // cell's.
    currentLineHeight_ = std::max(currentLineHeight_, cellHeight);
}

void FontAtlas::startNewPage() {
    // The finished page must be sent before the buffer is cleared and before currentPage_ moves
    // on, because uploadRows reads both.
    uploadRows(pageStartY_, kPageHeight - pageStartY_);
    pageStartY_ = 0;
    currentPageOrigX_ = 0;
    currentPageOrigY_ = 0;
    currentLineHeight_ = 0;
    std::fill(currentPageData_.begin(), currentPageData_.end(), 0);
    ++currentPage_;
    Texture2D* texture = makePageTexture();
    addTexture(texture, currentPage_);
    texture->release();
}

// Copies the glyph into the page buffer inside the cell at the origin.
void FontAtlas::copyGlyph(const std::uint8_t* bitmap, int bitmapWidth, int bitmapHeight) {
    // Skips one border pixel at the left and top, so the glyph sits inside its cell.
    const int left = static_cast<int>(currentPageOrigX_) + letterEdgeExtend_ / 2;
    const int top = static_cast<int>(currentPageOrigY_) + letterEdgeExtend_ / 2;
    if (usesDistanceField()) {
        std::vector<std::uint8_t> map = FontFreeType::makeDistanceMap(bitmap, bitmapWidth, bitmapHeight);
        // The map is larger than the bitmap by the padding on both axes and fills the cell except
        // for its border.
        copyRows(map.data(), bitmapWidth + letterPadding_, bitmapHeight + letterPadding_, left, top);
    } else {
        copyRows(bitmap, bitmapWidth, bitmapHeight, left, top);
    }
}

// Copies width x height pixels into the page at (left, top); whatever would
// fall outside the page is cut.
void FontAtlas::copyRows(const std::uint8_t* pixels, int width, int height, int left, int top) {
    const int pixelBytes = bytesPerPixel();
    // Only the right and bottom edges are clipped; left and top must not be negative.
    const int rows = std::min(height, kPageHeight - top);
    const int columns = std::min(width, kPageWidth - left);
    if (rows <= 0 || columns <= 0) {
        return;
    }
    for (int y = 0; y < rows; ++y) {
        // Row 2, column 3 lies at (2 * 512 + 3) = pixel 1027, which is byte 1027 on a plain page
        // and 2054 on an outlined one.
        const std::size_t target = (static_cast<std::size_t>(top + y) * kPageWidth + left) * pixelBytes;
        // Steps by the full source width even when columns are cut, so each row still starts at
        // its own first pixel.
        const std::size_t source = static_cast<std::size_t>(y) * width * pixelBytes;
        std::memcpy(currentPageData_.data() + target, pixels + source, static_cast<std::size_t>(columns) * pixelBytes);
    }
}

// Sends rows firstRow .. firstRow + rowCount - 1 of the buffer to the current page.
void FontAtlas::uploadRows(int firstRow, int rowCount) {
    // Keeps the range inside the page, as the open row's height may reach past its bottom.
    rowCount = std::min(rowCount, kPageHeight - firstRow);
    Texture2D* texture = getTexture(currentPage_);
    if (rowCount <= 0 || texture == nullptr) {
        return;
    }
    // Full-width rows lie one after another in the buffer, so a pointer to the first one is enough
    // and nothing is repacked.
    const std::size_t offset = static_cast<std::size_t>(firstRow) * kPageWidth * bytesPerPixel();
    texture->updateWithData(currentPageData_.data() + offset, 0, firstRow, kPageWidth, rowCount);
}

// --- Purge and filtering -------------------------------------------------------

void FontAtlas::purgeTexturesAtlas() {
    // Other fonts filled their atlas once and could not render the glyphs again, so theirs are
    // kept.
    if (fontFreeType_ == nullptr) {
        return;
    }
    releaseTextures();
    // Page number and origin go back to the start before reinit(), which stores its new texture as
    // page 0.
    currentLineHeight_ = 0;
    currentPage_ = 0;
    currentPageOrigX_ = 0;
    currentPageOrigY_ = 0;
    letterDefinitions_.clear();
    definitionsChanged();
    reinit();
    // The labels' purge handlers may release the last reference: nothing of
    // the atlas is touched after the first event, and the second carries its
    // address only as the labels' means to recognise it.
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    void* self = this;
    dispatcher->dispatchCustomEvent(CMD_PURGE_FONTATLAS, self);
    dispatcher->dispatchCustomEvent(CMD_RESET_FONTATLAS, self);
}

void FontAtlas::disableAntialiasing() {
    if (!antialiasEnabled_) {
        return;
    }
    antialiasEnabled_ = false;
    for (auto& page : atlasTextures_) {
        page.second->setNearestFilter();
    }
}

} // namespace engine
