/*
 * Renders single glyphs through FreeType into byte images, and turns coverage images into signed
 * distance fields. createFontObject has to succeed before glyphs or kerning can be had: it takes a
 * counted reference on the shared file bytes, opens a face over them, picks a charmap and sets the
 * size. getGlyphBitmap then loads one glyph, copies its pixels out of the face's slot and, for an
 * outlined font, merges in a stroked border. Faces and strokers belong to one process-wide
 * library, whose generation number tells a font whether its handles are still alive.
 */
#include "engine/text/font_freetype.h"

#include "engine/core/data.h"
#include "engine/core/log.h"
#include "engine/core/utf8_routines.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/text/font_atlas.h"
#include "engine/text/font_distance_map.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

// Sections: the process-wide library and file cache; construction and the
// face; kerning and the atlas; glyph bitmaps and outlines; distance maps.

namespace engine {

namespace {

// Smallest character size asked of FreeType: one pixel in 26.6 units.
constexpr FT_F26Dot6 kMinCharSize = 64;
constexpr FT_Int32 kPlainLoadFlags = FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT;
// Hinting is off here because it would snap the shape to the pixel grid of one size, and a
// distance field is drawn at many.
constexpr FT_Int32 kDistanceFieldLoadFlags = FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_FORCE_AUTOHINT;
// Distance-map bytes per pixel of distance from the edge.
constexpr double kDistanceScale = 16.0;
// The middle of the byte range: at 16 per pixel, 128 / 16 = 8 pixels of distance fit on the outer
// side before the value reaches 0.
constexpr double kDistanceEdgeValue = 128.0;
constexpr unsigned int kGreyLevels = 256;
constexpr std::uint8_t kFullCoverage = 255;

// --- The process-wide library and file cache -------------------------------

struct FreeTypeLibrary {
    FT_Library handle = nullptr;
    bool initialized = false;
    // Counts the shutdowns: faces of an earlier library are gone with it.
    int generation = 0;
    // The strokers of living fonts. The library frees its faces when it
    // ends, but not strokers, which would then leak and could no longer be
    // freed (their memory manager ends with the library).
    std::unordered_set<FT_Stroker*> strokers;
};

FreeTypeLibrary& library() {
    static FreeTypeLibrary instance;
    return instance;
}

// Starts the library on first need and does nothing while it runs. A failed start leaves
// initialized false, so the next call tries again.
bool initFreeType() {
    FreeTypeLibrary& lib = library();
    if (!lib.initialized) {
        if (FT_Init_FreeType(&lib.handle) != 0) {
            engine::log("FreeType could not be started");
            return false;
        }
        lib.initialized = true;
    }
    return true;
}

// One file's bytes and the number of fonts holding them. A memory face reads from these bytes for
// as long as it is open and keeps no copy of its own.
struct CachedFontData {
    Data data;
    int referenceCount = 0;
};

// s_cacheFontData: the bytes of each font file by name, shared by every size.
std::unordered_map<std::string, CachedFontData>& fontDataCache() {
    static std::unordered_map<std::string, CachedFontData> s_cacheFontData;
    return s_cacheFontData;
}

float contentScaleFactor() {
    return Director::getInstance()->getContentScaleFactor();
}

// The collection texts: printable ASCII (NEHE), and ASCII with Latin-1 (ASCII).
std::string neheCollection() {
    std::string text;
    // Covers the 94 characters 0x21 to 0x7E; the space added at the end makes 95.
    for (char c = '!'; c <= '~'; ++c) {
        text += c;
    }
    return text + ' ';
}

// Handles one- and two-byte sequences only, so codePoint must be below 0x800. For example 0xE9
// gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Yields 189 characters: the quote and exclamation mark, 92 from '#' to '~', 94 from 0xA1 to 0xFE,
// and the space.
std::string asciiCollection() {
    std::string text = "\"!";
    for (char c = '#'; c <= '~'; ++c) {
        text += c;
    }
    for (char32_t c = 0xA1; c <= 0xFE; ++c) {
        appendUtf8(text, c);
    }
    return text + ' ';
}

bool utf8ToUtf32(const std::string& text, std::u32string& out) {
    // A code point takes at least one UTF-8 byte, so the byte count is a large enough buffer; the
    // resize below trims it to what was written.
    out.assign(text.size(), U'\0');
    const auto* source = reinterpret_cast<const std::uint8_t*>(text.data());
    char32_t* target = out.data();
    Utf8ConversionResult result =
        ConvertUtf8ToUtf32(&source, source + text.size(), &target, out.data() + out.size(), false);
    out.resize(static_cast<std::size_t>(target - out.data()));
    return result == Utf8ConversionResult::Complete;
}

// A glyph image wider or taller than this (the box of a damaged outline) is
// refused: no atlas page could hold it, and its buffer would run to
// gigabytes.
constexpr FT_Pos kMaxGlyphSide = 4096;

// Copies a rendered FreeType bitmap into rows of exactly `width` bytes,
// whatever its pitch and whether it is grey or one bit a pixel.
bool copyBitmap(const FT_Bitmap& bitmap, std::vector<std::uint8_t>& out) {
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    out.assign(static_cast<std::size_t>(width) * rows, 0);
    // Source rows may carry padding, and one-bit rows are shorter than the width, so source and
    // target advance by different strides.
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint8_t* target = out.data() + static_cast<std::size_t>(y) * width;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(target, row, static_cast<std::size_t>(width));
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x80 >> 2 =
                // 0x20.
                target[x] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? kFullCoverage : 0;
            }
        } else {
            // Other pixel modes, such as LCD or colour, do not hold one coverage value a pixel and
            // are refused.
            return false;
        }
    }
    return true;
}

// Copies a width x height one-byte image into byte `channel` of a two-byte
// image of imageWidth x imageHeight at (left, top); parts outside are cut.
void blendChannel(std::vector<std::uint8_t>& image, int imageWidth, int imageHeight, const std::uint8_t* source,
                  int width, int height, int left, int top, int channel) {
    for (int y = 0; y < height; ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= imageHeight) {
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int tx = left + x;
            if (tx < 0 || tx >= imageWidth) {
                continue;
            }
            // Overwrites just the chosen byte, so the other channel survives. In an image 10 wide,
            // pixel (3, 2) of channel 1 lands at (2 * 10 + 3) * 2 + 1 = 47.
            image[(static_cast<std::size_t>(ty) * imageWidth + tx) * 2 + channel] =
                source[static_cast<std::size_t>(y) * width + x];
        }
    }
}

} // namespace

// --- Construction and the face ---------------------------------------------

FontFreeType::FontFreeType(bool distanceFieldEnabled, float outline)
    : encoding_(FT_ENCODING_UNICODE), distanceFieldEnabled_(distanceFieldEnabled),
      libraryGeneration_(library().generation) {
    // Without a positive outline, outlineSize_ stays 0 and getGlyphBitmap returns plain one-byte
    // coverage.
    if (outline > 0.0f) {
        outlineSize_ = outline * contentScaleFactor();
        if (initFreeType() && FT_Stroker_New(library().handle, &stroker_) == 0) {
            // The address of the member is registered, not its value, so shutdownFreeType can set
            // this font's pointer to null. The destructor must take it out again before the member
            // goes away.
            library().strokers.insert(&stroker_);
            // FreeType takes the stroke radius in 26.6 units, so an outline of 1.5 pixels is
            // passed as 96.
            FT_Stroker_Set(stroker_, static_cast<FT_Fixed>(outlineSize_ * 64), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
        }
    }
}

// The face is closed before the file reference is dropped, because it reads from those bytes until
// FT_Done_Face. FreeType handles are freed only if their own library still runs; otherwise its
// shutdown has already freed them.
FontFreeType::~FontFreeType() {
    if (ownsFreeTypeObjects()) {
        if (stroker_ != nullptr) {
            library().strokers.erase(&stroker_);
            FT_Stroker_Done(stroker_);
        }
        if (fontRef_ != nullptr) {
            FT_Done_Face(fontRef_);
        }
    }
    if (holdsFontData_) {
        auto entry = fontDataCache().find(fontName_);
        // The entry can be missing after clearFontDataCache, which drops entries whatever their
        // counts. The last holder erases it.
        if (entry != fontDataCache().end() && --entry->second.referenceCount <= 0) {
            fontDataCache().erase(entry);
        }
    }
}

// Whether the face and stroker still belong to a running library: the
// director's reset ends the library, and with it everything made by it.
bool FontFreeType::ownsFreeTypeObjects() const {
    // The running flag alone is not enough: after a shutdown and a new start it is true again,
    // while handles from the earlier generation are dead.
    return library().initialized && library().generation == libraryGeneration_;
}

FT_FaceRec_* FontFreeType::face() const {
    return ownsFreeTypeObjects() ? fontRef_ : nullptr;
}

bool FontFreeType::createFontObject(const std::string& fontName, float fontSize) {
    // Stored before anything can fail, since the destructor finds the cache entry to release by
    // this name.
    fontName_ = fontName;
    if (!loadFontData(fontName) || !initFreeType()) {
        return false;
    }
    // loadFontData has just made this entry, so the lookup does not insert an empty one.
    const Data& data = fontDataCache()[fontName].data;
    if (FT_New_Memory_Face(library().handle, data.getBytes(), data.getSize(), 0, &fontRef_) != 0) {
        fontRef_ = nullptr;
        engine::log("Font file %s is not a font FreeType can read", fontName.c_str());
        return false;
    }
    if (!selectCharmap()) {
        engine::log("Font %s has no usable character map", fontName.c_str());
        return false;
    }
    // At 72 dots per inch a point equals a pixel, so the size in 26.6 units is also the pixel
    // size: 12 points at a scale of 2 give 1536, or 24 pixels. Tiny and negative sizes are raised
    // to one pixel.
    FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(64.0f * fontSize * contentScaleFactor());
    charSize = std::max(charSize, kMinCharSize);
    if (FT_Set_Char_Size(fontRef_, charSize, charSize, kDotsPerInch, kDotsPerInch) != 0) {
        return false;
    }
    // The descender is normally negative, so subtracting it adds the depth below the baseline:
    // (704 + 192) >> 6 = 14 pixels.
    lineHeight_ = static_cast<int>((fontRef_->size->metrics.ascender - fontRef_->size->metrics.descender) >> 6);
    return true;
}

// Takes a reference of the file's cached bytes, reading them on first use.
bool FontFreeType::loadFontData(const std::string& fontName) {
    auto& cache = fontDataCache();
    auto entry = cache.find(fontName);
    if (entry == cache.end()) {
        entry = cache.emplace(fontName, CachedFontData()).first;
        entry->second.data = FileUtils::getInstance()->getDataFromFile(fontName);
    }
    // The reference is counted even when the read gave no data, so that the destructor removes the
    // empty entry and a later font can read the file again.
    ++entry->second.referenceCount;
    holdsFontData_ = true;
    return !entry->second.data.isNull();
}

// Prefers Unicode and otherwise settles for the first charmap that has an encoding tag. Untagged
// ones are skipped, as FT_Select_Charmap cannot select by FT_ENCODING_NONE. encoding_ records the
// choice.
bool FontFreeType::selectCharmap() {
    if (FT_Select_Charmap(fontRef_, FT_ENCODING_UNICODE) == 0) {
        encoding_ = FT_ENCODING_UNICODE;
        return true;
    }
    for (int i = 0; i < fontRef_->num_charmaps; ++i) {
        FT_Encoding encoding = fontRef_->charmaps[i]->encoding;
        if (encoding != FT_ENCODING_NONE) {
            encoding_ = encoding;
            return FT_Select_Charmap(fontRef_, encoding) == 0;
        }
    }
    return false;
}

// Matters only before the first createFontAtlas call, which reads the choice once. The custom text
// is copied, so the caller's pointer need not live on; null counts as empty text.
void FontFreeType::setGlyphCollection(GlyphCollection glyphs, const char* customGlyphs) {
    usedGlyphs_ = glyphs;
    customGlyphs_ = customGlyphs != nullptr ? customGlyphs : "";
}

int FontFreeType::getFontAscender() const {
    return face() == nullptr ? 0 : static_cast<int>(fontRef_->size->metrics.ascender >> 6);
}

void FontFreeType::clearFontDataCache() {
    fontDataCache().clear();
}

// Strokers must go before FT_Done_FreeType, because they are freed through the library's memory
// manager. Faces end with the library itself. Raising the generation makes face() return null in
// fonts made earlier, even once a new library has started.
void FontFreeType::shutdownFreeType() {
    FreeTypeLibrary& lib = library();
    if (lib.initialized) {
        for (FT_Stroker* stroker : lib.strokers) {
            FT_Stroker_Done(*stroker);
            *stroker = nullptr;
        }
        lib.strokers.clear();
        FT_Done_FreeType(lib.handle);
        lib.handle = nullptr;
        lib.initialized = false;
        ++lib.generation;
    }
}

// --- Kerning and the atlas ---------------------------------------------------

std::vector<int>* FontFreeType::getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                                 std::vector<int>* kernings) const {
    if (face() == nullptr) {
        return nullptr;
    }
    // Set before the early return below, so the letter count is right even for a font without
    // kerning. With no live face it is left untouched.
    outNumLetters = static_cast<int>(text.size());
    if (text.empty() || !FT_HAS_KERNING(fontRef_)) {
        return nullptr;
    }
    // A vector passed in is overwritten and returned; otherwise the caller receives a new one and
    // must delete it.
    std::vector<int>* result = kernings != nullptr ? kernings : new std::vector<int>();
    result->assign(text.size(), 0);
    // Each letter's glyph index is looked up once and serves both its pairs.
    FT_UInt previous = FT_Get_Char_Index(fontRef_, text[0]);
    for (std::size_t i = 1; i < text.size(); ++i) {
        const FT_UInt current = FT_Get_Char_Index(fontRef_, text[i]);
        FT_Vector kerning;
        // Entry i holds the adjustment between letters i - 1 and i, so entry 0 stays 0. Index 0 is
        // the missing glyph, and pairs with it are not kerned.
        if (previous != 0 && current != 0 &&
            FT_Get_Kerning(fontRef_, previous, current, FT_KERNING_DEFAULT, &kerning) == 0) {
            (*result)[i] = static_cast<int>(kerning.x >> 6);
        }
        previous = current;
    }
    return result;
}

std::string FontFreeType::glyphCollectionText() const {
    switch (usedGlyphs_) {
    case GlyphCollection::NEHE:
        return neheCollection();
    case GlyphCollection::ASCII:
        return asciiCollection();
    case GlyphCollection::CUSTOM:
        return customGlyphs_;
    default:
        return {};
    }
}

// Makes the atlas once and returns the same one afterwards. A fixed collection is handed over for
// preparation here; if its text is not valid UTF-8, the atlas is still returned, with nothing
// prepared.
FontAtlas* FontFreeType::createFontAtlas() {
    if (fontAtlas_ != nullptr) {
        return fontAtlas_;
    }
    fontAtlas_ = new FontAtlas(*this);
    if (usedGlyphs_ != GlyphCollection::DYNAMIC) {
        std::u32string text;
        if (utf8ToUtf32(glyphCollectionText(), text)) {
            fontAtlas_->prepareLetterDefinitions(text);
        }
    }
    return fontAtlas_;
}

// --- Glyph bitmaps and outlines ----------------------------------------------

std::uint32_t FontFreeType::glyphIndexOf(std::uint32_t charCode) const {
    FT_UInt index = FT_Get_Char_Index(fontRef_, charCode);
    // An index outside the face's glyph count is replaced by 0, the missing glyph, so
    // FT_Load_Glyph gets an index within the face.
    return index < static_cast<FT_UInt>(fontRef_->num_glyphs) ? index : 0;
}

const std::uint8_t* FontFreeType::getGlyphBitmap(std::uint32_t charCode, int& outWidth, int& outHeight, Rect& outRect,
                                                 int& xAdvance) {
    // The outputs are cleared first, so a failed load leaves zeros and not the values of an
    // earlier glyph.
    outWidth = outHeight = xAdvance = 0;
    outRect = Rect();
    if (face() == nullptr) {
        return nullptr;
    }
    FT_Int32 flags = distanceFieldEnabled_ ? kDistanceFieldLoadFlags : kPlainLoadFlags;
    if (FT_Load_Glyph(fontRef_, glyphIndexOf(charCode), flags) != 0) {
        return nullptr;
    }
    const FT_GlyphSlot slot = fontRef_->glyph;
    // Metrics are 26.6 fixed point, and >> 6 gives whole pixels. FreeType measures y upwards from
    // the baseline, so the top is negated: a bearing of 640 becomes y = -10.
    outRect.origin.x = static_cast<float>(slot->metrics.horiBearingX >> 6);
    outRect.origin.y = static_cast<float>(-(slot->metrics.horiBearingY >> 6));
    outRect.size.width = static_cast<float>(slot->metrics.width >> 6);
    outRect.size.height = static_cast<float>(slot->metrics.height >> 6);
    // Filled in before the checks for missing pixels, so a space returns null but still moves the
    // pen.
    xAdvance = static_cast<int>(slot->advance.x >> 6);
    outWidth = static_cast<int>(slot->bitmap.width);
    outHeight = static_cast<int>(slot->bitmap.rows);
    // FreeType leaves the buffer null for a glyph of no pixels (a space, or an
    // outline of no width): there is nothing to copy.
    if (outWidth <= 0 || outHeight <= 0 || slot->bitmap.buffer == nullptr) {
        return nullptr;
    }
    // The pixels are copied out first because blendOutline loads the glyph again, which replaces
    // the contents of the slot.
    if (!copyBitmap(slot->bitmap, glyphImage_)) {
        outWidth = outHeight = 0;
        return nullptr;
    }
    if (outlineSize_ > 0.0f) {
        return blendOutline(charCode, outWidth, outHeight, outRect);
    }
    return glyphImage_.data();
}

// Puts the stroked outline (byte 0) and the glyph (byte 1) of a char code into
// one two-byte image over the union of their boxes.
const std::uint8_t* FontFreeType::blendOutline(std::uint32_t charCode, int& outWidth, int& outHeight, Rect& outRect) {
    int box[4];
    std::vector<std::uint8_t> outline = getGlyphBitmapWithOutline(charCode, box);
    // box is filled only when an image was produced, so it must not be read before this test.
    if (outline.empty()) {
        outWidth = outHeight = 0;
        return nullptr;
    }
    // Both boxes are brought to whole pixels with y upwards, then joined. A glyph at x 1 to 9, y 0
    // to 10 with an outline at x -1 to 11, y -2 to 12 gives x0 = -1, y1 = 12, width 12 and height
    // 14; the glyph then lands at (2, 2).
    const int gx0 = static_cast<int>(outRect.origin.x);
    const int gx1 = gx0 + outWidth;
    const int gy1 = -static_cast<int>(outRect.origin.y);
    const int gy0 = gy1 - outHeight;
    const int ox0 = box[0] >> 6, oy0 = box[1] >> 6, ox1 = box[2] >> 6, oy1 = box[3] >> 6;
    const int x0 = std::min(ox0, gx0);
    const int y1 = std::max(oy1, gy1);
    const int width = std::max(ox1, gx1) - x0;
    const int height = y1 - std::min(oy0, gy0);
    outRect.origin.x = static_cast<float>(x0);
    outRect.origin.y = static_cast<float>(-y1) + outlineSize_;
    if (width <= 0 || height <= 0 || width > kMaxGlyphSide || height > kMaxGlyphSide) {
        outWidth = outHeight = 0;
        return nullptr;
    }
    outlineImage_.assign(static_cast<std::size_t>(width) * height * 2, 0);
    // Image rows run downwards from y1, so each part's top row is y1 minus its own top edge.
    blendChannel(outlineImage_, width, height, outline.data(), ox1 - ox0, oy1 - oy0, ox0 - x0, y1 - oy1, 0);
    blendChannel(outlineImage_, width, height, glyphImage_.data(), outWidth, outHeight, gx0 - x0, y1 - gy1, 1);
    outRect.size.width = static_cast<float>(width);
    outRect.size.height = static_cast<float>(height);
    outWidth = width;
    outHeight = height;
    return outlineImage_.data();
}

// The glyph's outside border stroked with the font's stroker, rendered into
// a one-byte image; box receives its grid-fitted control box (26.6).
std::vector<std::uint8_t> FontFreeType::getGlyphBitmapWithOutline(std::uint32_t charCode, int box[4]) {
    // An empty result covers a missing stroker, a failed load and a glyph that is no outline.
    // FT_LOAD_NO_BITMAP skips embedded bitmaps, which cannot be stroked.
    if (stroker_ == nullptr || FT_Load_Glyph(fontRef_, glyphIndexOf(charCode), FT_LOAD_NO_BITMAP) != 0 ||
        fontRef_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return {};
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(fontRef_->glyph, &glyph) != 0) {
        return {};
    }
    std::vector<std::uint8_t> image;
    // The arguments 0 and 1 ask for the outside border and for the source glyph to be destroyed on
    // success. glyph then points to the stroked copy, so the single FT_Done_Glyph at the end is
    // right on every path.
    if (FT_Glyph_StrokeBorder(&glyph, stroker_, 0, 1) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        FT_BBox bbox;
        // Grid fitting rounds the box outwards to multiples of 64, so the shifts by 6 lose
        // nothing.
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &bbox);
        const FT_Pos boxWidth = (bbox.xMax - bbox.xMin) >> 6;
        const FT_Pos boxRows = (bbox.yMax - bbox.yMin) >> 6;
        const int width = static_cast<int>(boxWidth);
        const int rows = static_cast<int>(boxRows);
        // The sides are checked as FT_Pos, before the narrowed int values are used to size the
        // buffer.
        if (boxWidth > 0 && boxRows > 0 && boxWidth <= kMaxGlyphSide && boxRows <= kMaxGlyphSide) {
            image.assign(static_cast<std::size_t>(width) * rows, 0);
            FT_Bitmap bitmap;
            FT_Bitmap_Init(&bitmap);
            bitmap.buffer = image.data();
            bitmap.width = static_cast<unsigned int>(width);
            bitmap.rows = static_cast<unsigned int>(rows);
            // A positive pitch makes FreeType write the top row first, which is the row order
            // blendChannel expects.
            bitmap.pitch = width;
            bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
            bitmap.num_grays = kGreyLevels;
            // Moves the box's lower left corner to the origin, where the bitmap begins; parts left
            // at negative coordinates would be clipped. box keeps the position from before the
            // move.
            FT_Outline_Translate(outline, -bbox.xMin, -bbox.yMin);
            if (FT_Outline_Get_Bitmap(library().handle, outline, &bitmap) != 0) {
                image.clear();
            }
            box[0] = static_cast<int>(bbox.xMin);
            box[1] = static_cast<int>(bbox.yMin);
            box[2] = static_cast<int>(bbox.xMax);
            box[3] = static_cast<int>(bbox.yMax);
        }
    }
    FT_Done_Glyph(glyph);
    return image;
}

// --- Distance maps -----------------------------------------------------------

std::vector<std::uint8_t> FontFreeType::makeDistanceMap(const std::uint8_t* bitmap, int width, int height) {
    const int spread = DistanceMapSpread;
    // The margin gives the field room to fall off around the glyph: a 10 x 10 bitmap becomes 16 x
    // 16.
    const int outWidth = width + 2 * spread;
    const int outHeight = height + 2 * spread;
    const std::size_t count = static_cast<std::size_t>(outWidth) * outHeight;
    std::vector<double> image(count, 0.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image[static_cast<std::size_t>(y + spread) * outWidth + x + spread] =
                bitmap[static_cast<std::size_t>(y) * width + x] / 255.0;
        }
    }
    std::vector<double> gx, gy, outside, inside;
    std::vector<int> distanceX, distanceY;
    distanceGradient(image, outWidth, outHeight, gx, gy);
    distanceTransformAA(image, gx, gy, outWidth, outHeight, distanceX, distanceY, outside);
    // Swaps inside and outside in place, so coverage 0.25 becomes 0.75. The gradients have to be
    // computed again for the inverted image.
    for (double& value : image) {
        value = 1.0 - value;
    }
    distanceGradient(image, outWidth, outHeight, gx, gy);
    distanceTransformAA(image, gx, gy, outWidth, outHeight, distanceX, distanceY, inside);
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Negative distances count as 0. Two pixels outside the edge give 128 - 32 = 96, two
        // inside give 160; eight inside reach 256 and are clamped to 255.
        double value = kDistanceEdgeValue - (std::max(outside[i], 0.0) - std::max(inside[i], 0.0)) * kDistanceScale;
        out[i] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
    }
    return out;
}

} // namespace engine
