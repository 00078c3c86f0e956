#pragma once

#include <vector>

namespace engine {

// The anti-aliased Euclidean distance transform for anti-aliased binary
// images (Gustavson and Strand's "edtaa3"), which turns glyph coverage into a
// signed distance field. Images are row-major doubles in 0..1, width x height.

// The unit gradient of the coverage, estimated with a 3 x 3 kernel, for every
// pixel strictly between 0 and 1 that is not on the border; 0 elsewhere.
void distanceGradient(const std::vector<double>& image, int width, int height, std::vector<double>& gradientX,
                      std::vector<double>& gradientY);

// The distance (pixels) of every pixel to the nearest edge of the covered
// area, 0 inside it. distanceX and distanceY receive the offset to the pixel
// holding that edge.
void distanceTransformAA(const std::vector<double>& image, const std::vector<double>& gradientX,
                         const std::vector<double>& gradientY, int width, int height, std::vector<int>& distanceX,
                         std::vector<int>& distanceY, std::vector<double>& distance);

} // namespace engine
