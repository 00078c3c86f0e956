/*
 * Implements the text drawer without drawing: queries answer null, zero or empty, and no call
 * changes any state, so callers take their nothing-was-drawn path.
 */
#include "engine/platform/bitmapdc.h"

namespace engine {

// Empty, but it must be complete before the constructor and destructor below, where unique_ptr
// creates and deletes it.
struct BitmapDC::State {};

BitmapDC& BitmapDC::getInstance() {
    static BitmapDC instance;
    return instance;
}

BitmapDC::BitmapDC() : state_(std::make_unique<State>()) {}

BitmapDC::~BitmapDC() = default;

FT_LibraryRec_* BitmapDC::getDC() const {
    return nullptr;
}

const BitmapDC::Bitmap* BitmapDC::getBitmap() const {
    return nullptr;
}

bool BitmapDC::setFont(const std::string&, std::int32_t) {
    return false;
}

// Leaves the caller's width and height as passed in; 0 means nothing was drawn.
std::int32_t BitmapDC::drawText(const char*, std::int32_t&, std::int32_t&, std::uint8_t, const std::string&,
                                std::int32_t, bool, std::int32_t) {
    return 0;
}

void BitmapDC::removeCustomFont() {}

std::string BitmapDC::currentFamily() const {
    return {};
}

std::int32_t BitmapDC::currentSize() const {
    return 0;
}

Data coverageToRgba(const BitmapDC::Bitmap&, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {
    return {};
}

Data renderTextToBitmap(const char*, const FontDefinition&, std::uint8_t, std::int32_t& outWidth,
                        std::int32_t& outHeight, bool& outPremultiplied) {
    // Written even though the result is empty, so the caller reads a zero size and not stale
    // values.
    outWidth = 0;
    outHeight = 0;
    outPremultiplied = false;
    return {};
}

} // namespace engine
