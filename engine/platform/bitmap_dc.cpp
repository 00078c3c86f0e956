#include "engine/platform/bitmap_dc.h"

#include "engine/core/log.h"
#include "engine/core/utf8_routines.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/font_definition.h"
#include "engine/platform/system_font_face.h"
#include "engine/platform/system_font_locator.h"
#include "engine/platform/text_layout.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <vector>

// Sections: the instance and its state; choosing the face; laying the text
// out and placing it in its box; drawing; the fill colour and the entry point.

namespace engine {

namespace {

// The face and size used when a name is empty or cannot be opened, and the
// size a font size of 0 stands for (the desktop's GUI font size).
constexpr const char* kDefaultFamily = "DejaVu Sans";
constexpr std::int32_t kDefaultFontSize = 11;
// The largest side of a text bitmap; a box or text beyond it is not drawn.
constexpr std::int32_t kMaxBitmapSide = 8192;
constexpr const char* kTrueTypeExtension = ".ttf";

// Alignment nibbles.
constexpr std::uint8_t kHorizontalMask = 0x0F;
constexpr std::uint8_t kVerticalShift = 4;
constexpr std::uint8_t kAlignRight = 2;
constexpr std::uint8_t kAlignCentre = 3;
constexpr std::uint8_t kAlignBottom = 2;

constexpr std::int32_t kFullCoverage = 255;
// FreeType positions are in 1/64 pixel.
constexpr std::int64_t kSubpixels = 64;
constexpr std::int32_t kBytesPerPixel = 4;

// A family is named by the part of the name after its last "/".
std::string familyOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool isFontFile(const std::string& name) {
    return !name.empty() && FileUtils::getInstance()->getFileExtension(name) == kTrueTypeExtension;
}

// UTF-8 to code points; a byte that starts no legal sequence becomes U+FFFD.
std::u32string decodeUtf8(const char* text) {
    std::u32string decoded;
    if (text == nullptr) {
        return decoded;
    }
    const auto* source = reinterpret_cast<const std::uint8_t*>(text);
    const std::uint8_t* end = source + std::char_traits<char>::length(text);
    std::vector<char32_t> buffer(static_cast<std::size_t>(end - source));
    while (source < end) {
        char32_t* target = buffer.data();
        const Utf8ConversionResult result =
            ConvertUtf8ToUtf32(&source, end, &target, buffer.data() + buffer.size(), true);
        decoded.append(buffer.data(), target);
        if (result != Utf8ConversionResult::Complete && source < end) {
            decoded.push_back(kReplacementCharacter);
            ++source;
        }
    }
    return decoded;
}

// A box side in whole pixels: 0 for none (0, negative or not a number), and
// anything beyond the bitmap limit kept just beyond it so that it is refused.
std::int32_t boxSide(float side) {
    if (!(side > 0.0f)) {
        return 0;
    }
    if (side > static_cast<float>(kMaxBitmapSide)) {
        return kMaxBitmapSide + 1;
    }
    return static_cast<std::int32_t>(side);
}

struct Layout {
    std::vector<TextLine> lines;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Placement {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
};

std::int32_t horizontalOffset(std::uint8_t horizontal, std::int32_t room) {
    if (horizontal == kAlignRight) {
        return room;
    }
    return horizontal == kAlignCentre ? room / 2 : 0;
}

std::int32_t verticalOffset(std::uint8_t vertical, std::int32_t room) {
    if (vertical == kAlignBottom) {
        return room;
    }
    return vertical == kAlignCentre ? room / 2 : 0;
}

// Where the laid-out text goes in its box and how large the drawing is. A
// text taller than a given height is drawn from the top and clipped; a text
// at least as wide as the box starts at its left edge.
Placement placeText(const Layout& layout, std::int32_t boxWidth, std::int32_t boxHeight, std::uint8_t alignment) {
    if (boxWidth <= 0) {
        return Placement{layout.width, layout.height, 0, 0};
    }
    Placement placement{boxWidth, boxHeight, 0, 0};
    if (layout.width < boxWidth) {
        placement.offsetX = horizontalOffset(alignment & kHorizontalMask, boxWidth - layout.width);
    }
    if (boxHeight <= 0) {
        placement.height = layout.height;
    } else if (boxHeight >= layout.height) {
        placement.offsetY = verticalOffset(alignment >> kVerticalShift, boxHeight - layout.height);
    }
    return placement;
}

bool fitsBox(const Layout& layout, std::int32_t boxWidth, std::int32_t boxHeight) {
    return (boxWidth <= 0 || layout.width <= boxWidth) && (boxHeight <= 0 || layout.height <= boxHeight);
}

} // namespace

// ---- The instance and its state ----

namespace {

std::unique_ptr<SystemFontFace> openFamily(FT_Library library, const SystemFontLocator& locator,
                                           const std::string& family) {
    SystemFontLocator::FontFile file;
    if (!locator.locate(family, file)) {
        return nullptr;
    }
    return SystemFontFace::open(library, file.path, file.index);
}

} // namespace

struct BitmapDC::State {
    FT_Library library = nullptr;
    SystemFontLocator locator;
    std::unique_ptr<SystemFontFace> face;
    // What the current face was opened for: the name given, "" for the default.
    std::string faceKey;
    // The ".ttf" file in use, empty when the face came from fontconfig.
    std::string fontPath;
    std::unique_ptr<Bitmap> bitmap;

    bool hasDefaultFace() const { return face && faceKey.empty(); }

    void useDefaultFace(std::int32_t pixels) {
        fontPath.clear();
        if (!hasDefaultFace()) {
            face = openFamily(library, locator, kDefaultFamily);
            faceKey.clear();
        }
        if (face) {
            face->setPixelSize(pixels);
        }
    }
};

BitmapDC& BitmapDC::getInstance() {
    static BitmapDC instance;
    return instance;
}

BitmapDC::BitmapDC() : state_(std::make_unique<State>()) {
    if (FT_Init_FreeType(&state_->library) != 0) {
        state_->library = nullptr;
        log("FreeType could not start: system-font text will not be drawn");
    }
}

BitmapDC::~BitmapDC() {
    state_->face.reset();
    if (state_->library != nullptr) {
        FT_Done_FreeType(state_->library);
    }
}

FT_LibraryRec_* BitmapDC::getDC() const {
    return state_->library;
}

const BitmapDC::Bitmap* BitmapDC::getBitmap() const {
    return state_->bitmap.get();
}

std::string BitmapDC::currentFamily() const {
    return state_->face ? state_->face->getFamilyName() : std::string();
}

std::int32_t BitmapDC::currentSize() const {
    return state_->face ? state_->face->getPixelSize() : 0;
}

// ---- Choosing the face ----

bool BitmapDC::setFont(const std::string& fontName, std::int32_t size) {
    const std::int32_t pixels = size > 0 ? size : kDefaultFontSize;
    if (state_->face && state_->faceKey == fontName) {
        return state_->face->setPixelSize(pixels);
    }
    if (fontName.empty()) {
        state_->useDefaultFace(pixels);
        return state_->face != nullptr;
    }
    std::unique_ptr<SystemFontFace> face;
    std::string path;
    if (isFontFile(fontName)) {
        path = FileUtils::getInstance()->fullPathForFilename(fontName);
        face = path.empty() ? nullptr : SystemFontFace::open(state_->library, path, 0);
    } else {
        face = openFamily(state_->library, state_->locator, familyOf(fontName));
    }
    if (!face || !face->setPixelSize(pixels)) {
        state_->useDefaultFace(pixels);
        return false;
    }
    state_->face = std::move(face);
    state_->faceKey = fontName;
    state_->fontPath = path;
    return true;
}

void BitmapDC::removeCustomFont() {
    state_->useDefaultFace(kDefaultFontSize);
}

// ---- Laying the text out ----

namespace {

Layout layoutText(SystemFontFace& face, const std::u32string& text, std::int32_t boxWidth, bool wrap) {
    TextLayoutRules rules;
    rules.multiLine = wrap;
    rules.wordWrap = boxWidth > 0;
    rules.maxWidth = boxWidth;
    Layout layout;
    layout.lines = breakTextLines(
        text, [&face](char32_t c) { return face.getAdvance(c); }, rules);
    layout.width = widestLine(layout.lines);
    layout.height = static_cast<std::int32_t>(layout.lines.size()) * face.getLineHeight();
    return layout;
}

} // namespace

// ---- Drawing ----

namespace {

void drawLine(SystemFontFace& face, const std::u32string& text, const TextLine& line, std::int32_t x,
              std::int32_t baseline, BitmapDC::Bitmap& bitmap) {
    std::int64_t pen = std::int64_t{x} * kSubpixels;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        const char32_t c = text[i];
        if (isLineControl(c)) {
            continue;
        }
        face.drawGlyph(c, pen, baseline, bitmap.coverage.data(), bitmap.width, bitmap.height);
        pen += face.getAdvance(c);
    }
}

// Each line is aligned within the text's own width; the text as a whole sits
// at the placement's offsets.
void drawLines(SystemFontFace& face, const std::u32string& text, const Layout& layout, const Placement& placement,
               std::uint8_t alignment, BitmapDC::Bitmap& bitmap) {
    std::int32_t baseline = placement.offsetY + face.getAscender();
    for (const TextLine& line : layout.lines) {
        const std::int32_t x =
            placement.offsetX + horizontalOffset(alignment & kHorizontalMask, layout.width - line.pixelWidth());
        drawLine(face, text, line, x, baseline, bitmap);
        baseline += face.getLineHeight();
    }
}

bool fitsBitmap(const Placement& placement) {
    return placement.width > 0 && placement.height > 0 && placement.width <= kMaxBitmapSide &&
           placement.height <= kMaxBitmapSide;
}

} // namespace

void BitmapDC::shrinkFontToFit(const std::u32string& text, std::int32_t boxWidth, std::int32_t boxHeight,
                               const std::string& fontName, std::int32_t fontSize, bool wrap) {
    for (std::int32_t size = fontSize + 1;; --size) {
        setFont(fontName, size);
        if (!state_->face) {
            return;
        }
        if (size - 1 <= 0 || fitsBox(layoutText(*state_->face, text, boxWidth, wrap), boxWidth, boxHeight)) {
            return;
        }
    }
}

std::int32_t BitmapDC::drawText(const char* text, std::int32_t& width, std::int32_t& height, std::uint8_t alignment,
                                const std::string& fontName, std::int32_t fontSize, bool wrap, std::int32_t overflow) {
    state_->bitmap.reset();
    const std::u32string codePoints = decodeUtf8(text);
    if (codePoints.empty()) {
        return 0;
    }
    if (overflow == kOverflowShrink) {
        shrinkFontToFit(codePoints, width, height, fontName, fontSize, wrap);
    }
    if (!state_->face) {
        state_->useDefaultFace(kDefaultFontSize); // nothing chosen yet
    }
    if (!state_->face) {
        return 0;
    }
    const Layout layout = layoutText(*state_->face, codePoints, width, wrap);
    const Placement placement = placeText(layout, width, height, alignment);
    if (!fitsBitmap(placement)) {
        return 0;
    }
    state_->bitmap = std::make_unique<Bitmap>();
    Bitmap& bitmap = *state_->bitmap;
    bitmap.width = placement.width;
    bitmap.height = placement.height;
    bitmap.coverage.assign(static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height), 0);
    drawLines(*state_->face, codePoints, layout, placement, alignment, bitmap);
    width = placement.width;
    height = placement.height;
    return layout.height;
}

// ---- The fill colour and the entry point ----

Data coverageToRgba(const BitmapDC::Bitmap& bitmap, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t alpha) {
    const std::size_t pixels = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > kMaxBitmapSide || bitmap.height > kMaxBitmapSide ||
        bitmap.coverage.size() != pixels) {
        return {};
    }
    auto* rgba = static_cast<std::uint8_t*>(std::malloc(pixels * kBytesPerPixel));
    if (rgba == nullptr) {
        return {};
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* pixel = rgba + i * kBytesPerPixel;
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
        // In integers: alpha / 255 x coverage in floating point can fall just
        // short of a whole number and truncate one too low.
        pixel[3] = static_cast<std::uint8_t>(std::int32_t{alpha} * bitmap.coverage[i] / kFullCoverage);
    }
    Data data;
    data.fastSet(rgba, static_cast<std::int32_t>(pixels * kBytesPerPixel));
    return data;
}

Data renderTextToBitmap(const char* text, const FontDefinition& definition, std::uint8_t alignment,
                        std::int32_t& outWidth, std::int32_t& outHeight, bool& outPremultiplied) {
    outWidth = 0;
    outHeight = 0;
    outPremultiplied = false;
    BitmapDC& dc = BitmapDC::getInstance();
    if (!dc.setFont(definition.fontName, definition.fontSize)) {
        log("Can't found font(%s), use system default", definition.fontName.c_str());
    }
    std::int32_t width = boxSide(definition.dimensions.width);
    std::int32_t height = boxSide(definition.dimensions.height);
    if (dc.drawText(text, width, height, alignment, definition.fontName, definition.fontSize,
                    definition.enableWrap != 0, definition.overflow) == 0) {
        return {};
    }
    const Color3B& fill = definition.fontFillColor;
    Data rgba = coverageToRgba(*dc.getBitmap(), fill.r, fill.g, fill.b, definition.fontAlpha);
    if (!rgba.isNull()) {
        outWidth = width;
        outHeight = height;
    }
    return rgba;
}

} // namespace engine
