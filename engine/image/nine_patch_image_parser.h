#pragma once

#include "engine/core/geometry.h"

#include <string>

namespace engine {

class Image;

// Reads the cap insets of a nine-patch image: a ".9.png" whose top border
// row marks the horizontally stretchable run and whose left border column
// marks the vertical one, each as pixels of non-zero alpha. The result is one
// rectangle in points.
class NinePatchImageParser {
public:
    // The frame is the part of the image that the scans cover, in pixels;
    // a rotated frame is stored a quarter turn round in the image.
    NinePatchImageParser(Image* image, const Rect& frame, bool rotated);
    virtual ~NinePatchImageParser();

    // Longer than 6 characters and ending in exactly ".9.png".
    static bool isNinePatchImage(const std::string& path);

    // The cap insets in points at the director's content scale factor. Only
    // RGBA8888 images carry markers here; any other image (or a frame outside
    // it) gives the zero rectangle.
    Rect parseCapInset() const;
    // The same at a given content scale factor (pixels per point).
    Rect parseCapInset(float contentScaleFactor) const;

private:
    Image* image_;
    Rect imageFrame_;
    bool rotated_;
};

} // namespace engine
