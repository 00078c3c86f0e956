#include "classes/vantor/renderer/smooth_normals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

using Vec = std::array<float, 3>;

constexpr float kPi = 3.1415927f;
constexpr float kHalfAreaRule = 0.5f;
constexpr int kKeyShiftY = 21;
constexpr int kKeyShiftZ = 42;

struct Face {
    Vec unit{};
    Vec raw{};
    float length = 0.0f;
};

struct Corner {
    std::uint32_t triangle;
    std::uint32_t vertex;
};

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float lengthOf(const Vec& v) {
    return std::sqrt(dot(v, v));
}

// Inline: a skinned surface makes one of these for every vertex record each
// frame, and as a call it cost as much as the sums themselves.
// The choice is made per coordinate rather than by a branch on the length,
// so that the divisions need not wait for the comparison.
inline Vec normalisedOrKept(const Vec& v) {
    const float length = lengthOf(v);
    const bool divide = length >= kMinNormalLength;
    return {divide ? v[0] / length : v[0], divide ? v[1] / length : v[1], divide ? v[2] / length : v[2]};
}

Vec positionOf(std::span<const float> positions, std::uint32_t vertex) {
    const std::size_t at = static_cast<std::size_t>(vertex) * 3;
    return {positions[at], positions[at + 1], positions[at + 2]};
}

void storeNormal(std::span<float> normals, std::uint32_t vertex, const Vec& n) {
    const std::size_t at = static_cast<std::size_t>(vertex) * 3;
    if (at + 2 >= normals.size())
        return;
    normals[at] = n[0];
    normals[at + 1] = n[1];
    normals[at + 2] = n[2];
}

bool triangleInside(std::span<const std::uint16_t> indices, std::size_t t, std::size_t vertexCount) {
    return indices[3 * t] < vertexCount && indices[3 * t + 1] < vertexCount && indices[3 * t + 2] < vertexCount;
}

// The raw (area-weighted) normal of triangle t. Inline: the fast path makes
// one for every triangle of every skinned surface each frame.
inline Vec rawNormalOf(std::span<const std::uint16_t> indices, std::span<const float> positions, std::size_t t) {
    const Vec a = positionOf(positions, indices[3 * t]);
    return cross(sub(positionOf(positions, indices[3 * t + 1]), a), sub(positionOf(positions, indices[3 * t + 2]), a));
}

// Raw normals of every triangle; a triangle with a corner outside the
// positions is left zero and marked unusable.
std::vector<Face> facesOf(std::span<const std::uint16_t> indices, std::span<const float> positions,
                          std::vector<bool>& usable) {
    const std::size_t triangles = indices.size() / 3;
    const std::size_t vertexCount = positions.size() / 3;
    std::vector<Face> faces(triangles);
    usable.assign(triangles, false);
    for (std::size_t t = 0; t < triangles; ++t) {
        if (!triangleInside(indices, t, vertexCount))
            continue;
        usable[t] = true;
        Face& face = faces[t];
        face.raw = rawNormalOf(indices, positions, t);
        face.length = lengthOf(face.raw);
        face.unit = normalisedOrKept(face.raw);
    }
    return faces;
}

// Only the raw normals, zero for a triangle with a corner outside the
// positions: all that the sums of a skinned frame read, so the unit normals
// and lengths the grouping needs are not made every frame. Every element is
// written, so `raws` may hold an earlier surface's.
void rawNormalsInto(std::span<const std::uint16_t> indices, std::span<const float> positions, std::vector<Vec>& raws) {
    const std::size_t triangles = indices.size() / 3;
    const std::size_t vertexCount = positions.size() / 3;
    raws.resize(triangles);
    for (std::size_t t = 0; t < triangles; ++t)
        raws[t] = triangleInside(indices, t, vertexCount) ? rawNormalOf(indices, positions, t) : Vec{};
}

// The fast path's face normals, kept per thread from one surface to the
// next: a skinned crowd makes them for every robot each frame, and a fresh
// array each time showed in its profile.
std::vector<Vec>& faceScratch() {
    thread_local std::vector<Vec> faces;
    return faces;
}

std::int64_t weldCoordinate(float c, float scale) {
    const float scaled = std::fabs(scale * c);
    if (std::isnan(scaled))
        return 0;
    // Saturated so that twice the value plus the sign bit still fits int32:
    // far positions weld with each other but never across the sign.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max() / 2;
    const std::int64_t truncated =
        scaled >= static_cast<float>(kLargest) ? kLargest : static_cast<std::int64_t>(scaled);
    return 2 * truncated + (c < 0.0f ? 1 : 0);
}

struct KeyedCorner {
    std::uint64_t key;
    Corner corner;
};

// Every corner with its weld key, sorted so that the corners of one place
// stand together in their insertion order (triangles in index order, the
// three corners of a triangle in order).
std::vector<KeyedCorner> groupCorners(std::span<const std::uint16_t> indices, std::span<const float> positions,
                                      float weldScale, const std::vector<bool>& usable) {
    std::vector<KeyedCorner> corners;
    corners.reserve(usable.size() * 3);
    for (std::size_t t = 0; t < usable.size(); ++t) {
        if (!usable[t])
            continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t vertex = indices[3 * t + k];
            const std::size_t at = static_cast<std::size_t>(vertex) * 3;
            corners.push_back({WeldKey(&positions[at], weldScale), {static_cast<std::uint32_t>(t), vertex}});
        }
    }
    std::stable_sort(corners.begin(), corners.end(),
                     [](const KeyedCorner& a, const KeyedCorner& b) { return a.key < b.key; });
    return corners;
}

using Group = std::span<const KeyedCorner>;

// The triangles that make up the normal of one corner, after the angle and
// half-area rules, in walking order, into `kept`.
void takenTriangles(Group group, const Corner& corner, const std::vector<Face>& faces, float cosLimit,
                    std::vector<std::uint32_t>& taken, std::vector<std::uint32_t>& kept) {
    taken.clear();
    kept.clear();
    float maxLength = 0.0f;
    for (const KeyedCorner& keyed : group) {
        const Corner& other = keyed.corner;
        if (other.vertex == corner.vertex || dot(faces[other.triangle].unit, faces[corner.triangle].unit) >= cosLimit) {
            taken.push_back(other.triangle);
            maxLength = std::max(maxLength, faces[other.triangle].length);
        }
    }
    for (std::uint32_t t : taken) {
        if (faces[t].length >= kHalfAreaRule * maxLength)
            kept.push_back(t);
    }
}

Vec sumOfRaw(const std::vector<Face>& faces, const std::uint32_t* triangles, std::size_t count) {
    Vec sum{};
    for (std::size_t i = 0; i < count; ++i) {
        const Vec& raw = faces[triangles[i]].raw;
        sum = {sum[0] + raw[0], sum[1] + raw[1], sum[2] + raw[2]};
    }
    return sum;
}

struct Smoothing {
    const std::vector<Face>& faces;
    float cosLimit;
    std::span<float> normalsOut;
    std::vector<std::uint32_t>* adjacencyOut;
    std::vector<std::uint32_t> taken;
    std::vector<std::uint32_t> kept;
};

void smoothGroup(Smoothing& s, Group group) {
    for (const KeyedCorner& keyed : group) {
        takenTriangles(group, keyed.corner, s.faces, s.cosLimit, s.taken, s.kept);
        if (!s.normalsOut.empty())
            storeNormal(s.normalsOut, keyed.corner.vertex,
                        normalisedOrKept(sumOfRaw(s.faces, s.kept.data(), s.kept.size())));
        if (s.adjacencyOut != nullptr) {
            s.adjacencyOut->push_back(keyed.corner.vertex);
            s.adjacencyOut->insert(s.adjacencyOut->end(), s.kept.begin(), s.kept.end());
            s.adjacencyOut->push_back(kAdjacencyEnd);
        }
    }
}

void fullPath(std::span<const std::uint16_t> indices, float weldScale, float angleDegrees,
              std::span<const float> positions, std::span<float> normalsOut, std::vector<std::uint32_t>* adjacencyOut,
              bool groupCornersAtAll) {
    const float cosLimit = std::cos(angleDegrees * kPi / 180.0f);
    std::vector<bool> usable;
    const std::vector<Face> faces = facesOf(indices, positions, usable);
    if (adjacencyOut != nullptr)
        adjacencyOut->clear();
    if (!groupCornersAtAll)
        return;
    const std::vector<KeyedCorner> corners = groupCorners(indices, positions, weldScale, usable);
    Smoothing smoothing{faces, cosLimit, normalsOut, adjacencyOut, {}, {}};
    std::size_t first = 0;
    while (first < corners.size()) {
        std::size_t end = first + 1;
        while (end < corners.size() && corners[end].key == corners[first].key)
            ++end;
        smoothGroup(smoothing, Group(corners.data() + first, end - first));
        first = end;
    }
}

// The sums of one record, from `at` to its terminator (or the end of the
// list, when `bounded`); false when it names a triangle beyond `faces`.
template <bool bounded>
bool sumRecord(const std::vector<std::uint32_t>& adjacency, std::size_t& at, const std::vector<Vec>& faces, Vec& sum) {
    const std::uint32_t* list = adjacency.data();
    const std::size_t size = adjacency.size(), known = faces.size();
    bool allKnown = true;
    for (; (!bounded || at < size) && list[at] != kAdjacencyEnd; ++at) {
        const std::uint32_t triangle = list[at];
        if (triangle < known) {
            const Vec& raw = faces[triangle];
            sum = {sum[0] + raw[0], sum[1] + raw[1], sum[2] + raw[2]};
        } else {
            allKnown = false;
        }
    }
    ++at; // the terminator
    return allKnown;
}

// Records whose triangles are not all known are left out whole. Each record
// is walked once, summing as it checks, in its order. In a list that ends
// with a terminator (as every list the full path makes does) that last
// terminator stops every walk that starts before it, so only the end of
// another list needs checking at every step.
void fastPath(std::span<const std::uint16_t> indices, std::span<const float> positions, std::span<float> normalsOut,
              const std::vector<std::uint32_t>& adjacency) {
    std::vector<Vec>& faces = faceScratch();
    rawNormalsInto(indices, positions, faces);
    const bool terminated = adjacency.back() == kAdjacencyEnd;
    std::size_t at = 0;
    while (at < adjacency.size()) {
        const std::uint32_t vertex = adjacency[at++];
        Vec sum{};
        const bool allKnown = terminated && at < adjacency.size() ? sumRecord<false>(adjacency, at, faces, sum)
                                                                  : sumRecord<true>(adjacency, at, faces, sum);
        if (allKnown && !normalsOut.empty())
            storeNormal(normalsOut, vertex, normalisedOrKept(sum));
    }
}

} // namespace

std::uint64_t WeldKey(const float* position, float weldScale) {
    const auto qx = static_cast<std::uint64_t>(weldCoordinate(position[0], weldScale));
    const auto qy = static_cast<std::uint64_t>(weldCoordinate(position[1], weldScale));
    const auto qz = static_cast<std::uint64_t>(weldCoordinate(position[2], weldScale));
    return qx + (qy << kKeyShiftY) + (qz << kKeyShiftZ);
}

void CalculateSmoothNormals(std::span<const std::uint16_t> indices, float weldScale, float angleDegrees,
                            std::span<const float> positions, std::span<float> normalsOut,
                            std::vector<std::uint32_t>* adjacencyOut, const std::vector<std::uint32_t>* adjacencyIn) {
    if (adjacencyIn != nullptr && !adjacencyIn->empty()) {
        fastPath(indices, positions, normalsOut, *adjacencyIn);
        return;
    }
    fullPath(indices, weldScale, angleDegrees, positions, normalsOut, adjacencyOut, adjacencyIn == nullptr);
}

void CalculateFaceSumNormals(std::span<const std::uint16_t> indices, std::span<const float> positions,
                             std::span<float> normalsOut) {
    const std::size_t vertexCount = std::min(positions.size(), normalsOut.size()) / 3;
    std::fill(normalsOut.begin(), normalsOut.begin() + static_cast<std::ptrdiff_t>(vertexCount * 3), 0.0f);
    for (std::size_t t = 0; t < indices.size() / 3; ++t) {
        if (!triangleInside(indices, t, vertexCount))
            continue;
        const Vec a = positionOf(positions, indices[3 * t]);
        const Vec n = normalisedOrKept(cross(sub(positionOf(positions, indices[3 * t + 1]), a),
                                             sub(positionOf(positions, indices[3 * t + 2]), a)));
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t at = static_cast<std::size_t>(indices[3 * t + k]) * 3;
            for (std::size_t axis = 0; axis < 3; ++axis)
                normalsOut[at + axis] += n[axis];
        }
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::size_t at = v * 3;
        storeNormal(normalsOut, static_cast<std::uint32_t>(v),
                    normalisedOrKept({normalsOut[at], normalsOut[at + 1], normalsOut[at + 2]}));
    }
}
