/*
 * Computes how far the pixels of a coverage image lie from the edge of the covered area, to a
 * fraction of a pixel. distanceGradient has to run first, because distanceTransformAA takes its
 * arrays as the edge normals. The transform gives partly covered pixels a starting distance from
 * coverage and normal, then Transform passes known edges from neighbour to neighbour. The sweeps
 * write the shared offset and distance arrays in place, so a pixel improved early in a pass
 * already helps the next one, and they repeat until a whole round changes nothing.
 */
#include "engine/text/font_distance_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine {

namespace {

constexpr double kSqrt2 = 1.4142136;
// Distance given to pixels no edge has reached yet.
constexpr double kFarAway = 1000000.0;
// A candidate replaces the current distance only when it is this much nearer.
constexpr double kImprovement = 0.001;

// Distance from a pixel's centre to the edge that crosses it, for coverage
// `a` and the edge's normal (gx, gy).
double edgeDistance(double gx, double gy, double a) {
    // With an axis-aligned normal the covered part is a plain strip, so coverage 0.25 puts the
    // edge 0.25 from the centre. This also catches a zero gradient, as border pixels have, which
    // would otherwise divide 0 by 0 below.
    if (gx == 0.0 || gy == 0.0) {
        return 0.5 - a;
    }
    double length = std::sqrt(gx * gx + gy * gy);
    if (length > 0.0) {
        gx /= length;
        gy /= length;
    }
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    // The pixel square is symmetric, so folding the normal to gx >= gy >= 0 leaves three cases to
    // solve.
    if (gx < gy) {
        std::swap(gx, gy);
    }
    // a1 is the coverage at which the edge passes the first corner. Below it the covered part is a
    // triangle, above 1 - a1 the uncovered part is one, and in between distance is linear in
    // coverage. For a diagonal normal a1 is 0.5, and coverage 0.125 gives 0.707 - 0.354 = 0.354.
    double a1 = 0.5 * gy / gx;
    if (a < a1) {
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    }
    if (a < 1.0 - a1) {
        return (0.5 - a) * gx;
    }
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

// One propagation sweep's state: the images and the result arrays.
class Transform {
public:
    Transform(const std::vector<double>& image, const std::vector<double>& gradientX,
              const std::vector<double>& gradientY, int width, std::vector<int>& distanceX, std::vector<int>& distanceY,
              std::vector<double>& distance)
        : image_(image), gradientX_(gradientX), gradientY_(gradientY), width_(width), distanceX_(distanceX),
          distanceY_(distanceY), distance_(distance) {}

    // Tries the edge that the neighbour at `candidate` knows, seen from the
    // pixel `index`; (stepX, stepY) is the pixel's offset from the neighbour.
    void tryNeighbour(int index, int candidate, int stepX, int stepY) {
        // The stored offset is a pixel's position minus that of the pixel holding its edge. If the
        // neighbour is 1 right of the edge pixel and this pixel is 1 right of the neighbour, the
        // new offset is 2.
        int cx = distanceX_[candidate];
        int cy = distanceY_[candidate];
        int newX = cx + stepX;
        int newY = cy + stepY;
        double newDistance = distanceVia(candidate, cx, cy, newX, newY);
        // Each accepted change lowers a distance by more than kImprovement, so rounding noise
        // cannot keep setting changed and the outer loop comes to an end.
        if (newDistance < distance_[index] - kImprovement) {
            distanceX_[index] = newX;
            distanceY_[index] = newY;
            distance_[index] = newDistance;
            changed = true;
        }
    }

    // Pixels that are at least half covered start at 0 or below and are final; the sweeps only
    // read them.
    bool needsWork(int index) const { return distance_[index] > 0.0; }

    bool changed = false;

private:
    // Distance to the edge held by the pixel (cx, cy) away from `candidate`,
    // seen from (dx, dy) away from that pixel.
    double distanceVia(int candidate, int cx, int cy, int dx, int dy) const {
        std::ptrdiff_t closest = static_cast<std::ptrdiff_t>(candidate) - cx - static_cast<std::ptrdiff_t>(cy) * width_;
        if (closest < 0 || closest >= static_cast<std::ptrdiff_t>(image_.size())) {
            return kFarAway;
        }
        double a = std::clamp(image_[closest], 0.0, 1.0);
        // A pixel no edge has reached still has offset (0, 0) and so points at itself. Its zero
        // coverage shows that it has no edge to offer.
        if (a == 0.0) {
            return kFarAway;
        }
        double di = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        // At a distance, the direction to the edge pixel stands in for the edge's normal. Directly
        // right of a fully covered pixel this gives 1 + (0.5 - 1) = 0.5. An offset of zero has no
        // direction, so the gradient is used instead.
        double df = di == 0.0 ? edgeDistance(gradientX_[closest], gradientY_[closest], a) : edgeDistance(dx, dy, a);
        return di + df;
    }

    const std::vector<double>& image_;
    const std::vector<double>& gradientX_;
    const std::vector<double>& gradientY_;
    int width_;
    std::vector<int>& distanceX_;
    std::vector<int>& distanceY_;
    std::vector<double>& distance_;
};

void initialDistances(const std::vector<double>& image, const std::vector<double>& gradientX,
                      const std::vector<double>& gradientY, std::vector<double>& distance) {
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (image[i] <= 0.0) {
            distance[i] = kFarAway;
        } else if (image[i] < 1.0) {
            distance[i] = edgeDistance(gradientX[i], gradientY[i], image[i]);
        } else {
            distance[i] = 0.0;
        }
    }
}

// Top to bottom: from the row above and the left, then from the right.
void sweepDown(Transform& t, int width, int height) {
    const int up = -width;
    // Row 0 has no row above it and is left to sweepUp, just as sweepUp leaves the bottom row to
    // this sweep.
    for (int y = 1; y < height; ++y) {
        int i = y * width;
        if (t.needsWork(i)) {
            t.tryNeighbour(i, i + up, 0, 1);
            if (width > 1) {
                t.tryNeighbour(i, i + up + 1, -1, 1);
            }
        }
        // i now stands on column 1. In a one-column image that is already the next row, which is
        // why the last-column step below checks the width first.
        ++i;
        for (int x = 1; x < width - 1; ++x, ++i) {
            if (!t.needsWork(i)) {
                continue;
            }
            t.tryNeighbour(i, i - 1, 1, 0);
            t.tryNeighbour(i, i + up - 1, 1, 1);
            t.tryNeighbour(i, i + up, 0, 1);
            t.tryNeighbour(i, i + up + 1, -1, 1);
        }
        if (width > 1 && t.needsWork(i)) {
            t.tryNeighbour(i, i - 1, 1, 0);
            t.tryNeighbour(i, i + up - 1, 1, 1);
            t.tryNeighbour(i, i + up, 0, 1);
        }
        // The pass above carried edges rightwards only; going back from the right lets an edge
        // reach the pixels to its left within the same row.
        for (int x = width - 2, j = y * width + width - 2; x >= 0; --x, --j) {
            if (t.needsWork(j)) {
                t.tryNeighbour(j, j + 1, -1, 0);
            }
        }
    }
}

// Bottom to top: from the row below and the right, then from the left.
void sweepUp(Transform& t, int width, int height) {
    const int down = width;
    for (int y = height - 2; y >= 0; --y) {
        int i = y * width + width - 1;
        if (t.needsWork(i)) {
            t.tryNeighbour(i, i + down, 0, -1);
            if (width > 1) {
                t.tryNeighbour(i, i + down - 1, 1, -1);
            }
        }
        // For a one-column image i may now be -1; the loop does not run and the width check below
        // keeps it from being used.
        --i;
        for (int x = width - 2; x > 0; --x, --i) {
            if (!t.needsWork(i)) {
                continue;
            }
            t.tryNeighbour(i, i + 1, -1, 0);
            t.tryNeighbour(i, i + down + 1, -1, -1);
            t.tryNeighbour(i, i + down, 0, -1);
            t.tryNeighbour(i, i + down - 1, 1, -1);
        }
        if (width > 1 && t.needsWork(i)) {
            t.tryNeighbour(i, i + 1, -1, 0);
            t.tryNeighbour(i, i + down + 1, -1, -1);
            t.tryNeighbour(i, i + down, 0, -1);
        }
        for (int x = 1, j = y * width + 1; x < width; ++x, ++j) {
            if (t.needsWork(j)) {
                t.tryNeighbour(j, j - 1, 1, 0);
            }
        }
    }
}

} // namespace

void distanceGradient(const std::vector<double>& image, int width, int height, std::vector<double>& gradientX,
                      std::vector<double>& gradientY) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    gradientX.assign(count, 0.0);
    gradientY.assign(count, 0.0);
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const int k = y * width + x;
            if (image[k] <= 0.0 || image[k] >= 1.0) {
                continue;
            }
            // Right column minus left column, with the direct neighbours weighted by kSqrt2. With
            // 0 on the left and 1 on the right gx is 3.414 and gy is 0, which normalises to (1,
            // 0): the gradient points towards higher coverage.
            double gx = -image[k - width - 1] - kSqrt2 * image[k - 1] - image[k + width - 1] + image[k - width + 1] +
                        kSqrt2 * image[k + 1] + image[k + width + 1];
            double gy = -image[k - width - 1] - kSqrt2 * image[k - width] - image[k - width + 1] +
                        image[k + width - 1] + kSqrt2 * image[k + width] + image[k + width + 1];
            double length = gx * gx + gy * gy;
            if (length > 0.0) {
                length = std::sqrt(length);
                gx /= length;
                gy /= length;
            }
            gradientX[k] = gx;
            gradientY[k] = gy;
        }
    }
}

void distanceTransformAA(const std::vector<double>& image, const std::vector<double>& gradientX,
                         const std::vector<double>& gradientY, int width, int height, std::vector<int>& distanceX,
                         std::vector<int>& distanceY, std::vector<double>& distance) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    distanceX.assign(count, 0);
    distanceY.assign(count, 0);
    distance.assign(count, 0.0);
    if (count == 0) {
        return;
    }
    // Runs over image.size() elements, so the image must hold exactly width * height values to
    // match the arrays sized above.
    initialDistances(image, gradientX, gradientY, distance);
    Transform transform(image, gradientX, gradientY, width, distanceX, distanceY, distance);
    do {
        transform.changed = false;
        sweepDown(transform, width, height);
        sweepUp(transform, width, height);
    } while (transform.changed);
}

} // namespace engine
