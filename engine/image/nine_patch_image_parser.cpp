/*
 * Finds the stretchable part of a nine-patch frame by scanning alpha along one row and one column,
 * then turns the two marker runs into a rectangle in points. Both scans are checked against the
 * image bounds before a pixel is read, because the pixel access has no check of its own. For a
 * rotated frame the row and the column swap roles. The image is held by a plain pointer and read
 * at each parse, so it must still be alive and loaded then.
 */
#include "engine/image/nine_patch_image_parser.h"

#include "engine/frame/director.h"
#include "engine/image/image.h"

#include <cstdint>

namespace engine {

namespace {

const std::string kNinePatchSuffix = ".9.png";
constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kAlphaByte = 3;

// Where a marker run starts and where it ends (the first unmarked pixel after
// it); both 0 until found.
struct Run {
    int start = 0;
    int end = 0;
};

// A straight line of count pixels from (x, y). The steps used are (1, 0) and (0, 1); scanFits
// relies on their not being negative when it tests only the last pixel against the far edges.
struct Scan {
    int x;
    int y;
    int stepX;
    int stepY;
    int count;
};

// In an image 10 pixels wide, pixel (3, 2) has index 23 and its alpha is byte 95. The caller must
// have made sure that the position is inside.
std::uint8_t alphaAt(const Image& image, int x, int y) {
    std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.getWidth()) + x;
    return image.getData()[index * kBytesPerPixel + kAlphaByte];
}

// Compares each pixel's alpha with the one before: a change to non-zero
// starts the run, a change to zero ends it and the scan.
Run scanRun(const Image& image, const Scan& scan) {
    Run run;
    // Starting from the first pixel's own alpha means that k = 0 never counts as a change, so a
    // line marked from its first pixel keeps start at 0. Alphas 0, 0, 255, 255, 0 give start 2 and
    // end 4.
    std::uint8_t previous = alphaAt(image, scan.x, scan.y);
    for (int k = 0; k < scan.count; ++k) {
        std::uint8_t alpha = alphaAt(image, scan.x + k * scan.stepX, scan.y + k * scan.stepY);
        if (alpha != previous) {
            if (alpha != 0) {
                run.start = k;
            } else {
                run.end = k;
                break;
            }
        }
        previous = alpha;
    }
    return run;
}

bool scanFits(const Image& image, const Scan& scan) {
    if (scan.count <= 0) {
        return false;
    }
    // This is the last pixel itself, not the one after it: x = 10 with 5 pixels ends at 14, which
    // fits a width of 15.
    const int lastX = scan.x + (scan.count - 1) * scan.stepX;
    const int lastY = scan.y + (scan.count - 1) * scan.stepY;
    return scan.x >= 0 && scan.y >= 0 && lastX < image.getWidth() && lastY < image.getHeight();
}

} // namespace

NinePatchImageParser::NinePatchImageParser(Image* image, const Rect& frame, bool rotated)
    : image_(image), imageFrame_(frame), rotated_(rotated) {}

NinePatchImageParser::~NinePatchImageParser() = default;

bool NinePatchImageParser::isNinePatchImage(const std::string& path) {
    // The length test also keeps the subtraction in the next line from wrapping on short paths.
    return path.size() > kNinePatchSuffix.size() &&
           path.compare(path.size() - kNinePatchSuffix.size(), kNinePatchSuffix.size(), kNinePatchSuffix) == 0;
}

// The director is needed only here; the other overload works without it.
Rect NinePatchImageParser::parseCapInset() const {
    return parseCapInset(Director::getInstance()->getContentScaleFactor());
}

Rect NinePatchImageParser::parseCapInset(float contentScaleFactor) const {
    // Other layouts have no alpha in a fourth byte to read markers from.
    if (image_ == nullptr || image_->getData() == nullptr || image_->getRenderFormat() != PixelFormat::RGBA8888) {
        return Rect();
    }
    // The casts cut off fractions, so the scans start on whole pixels.
    const int x0 = static_cast<int>(imageFrame_.origin.x);
    const int y0 = static_cast<int>(imageFrame_.origin.y);
    const int frameWidth = static_cast<int>(imageFrame_.size.width);
    const int frameHeight = static_cast<int>(imageFrame_.size.height);
    const Scan horizontal{x0, y0, 1, 0, rotated_ ? frameHeight : frameWidth};
    // A rotated frame lies in the image with its sides swapped, and its top edge is the rightmost
    // stored column. A 40 by 20 frame at (0, 0) is scanned across 20 pixels of row 0 and down 40
    // pixels of column 19.
    const Scan vertical{rotated_ ? x0 + frameHeight - 1 : x0, y0, 0, 1, rotated_ ? frameWidth : frameHeight};
    if (!scanFits(*image_, horizontal) || !scanFits(*image_, vertical)) {
        return Rect();
    }
    const Run across = scanRun(*image_, horizontal);
    const Run down = scanRun(*image_, vertical);
    // When rotated, the down run gives the width and the across run the height, and y is counted
    // from the opposite side: for height 20 and an across run from 4 to 12, y is 20 - 12 = 8.
    Rect insets = rotated_
                      ? Rect(static_cast<float>(down.end), imageFrame_.size.height - static_cast<float>(across.end),
                             static_cast<float>(down.end - down.start), static_cast<float>(across.end - across.start))
                      : Rect(static_cast<float>(across.start), static_cast<float>(down.start),
                             static_cast<float>(across.end - across.start), static_cast<float>(down.end - down.start));
    // Pixels become points: at a factor of 2, an inset 10 pixels wide is 5 points wide.
    return Rect(insets.origin.x / contentScaleFactor, insets.origin.y / contentScaleFactor,
                insets.size.width / contentScaleFactor, insets.size.height / contentScaleFactor);
}

} // namespace engine
