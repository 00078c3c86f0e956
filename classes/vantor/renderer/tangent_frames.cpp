/*
 * Builds the tangent record of each touched vertex in two passes over a job. The first walks the
 * index triples and adds every usable triangle's unnormalised directions to per-vertex sums; the
 * second turns the sums of each touched vertex into one orthogonal frame. The sums live only for
 * the call, and nothing is written before the job's spans pass a size check.
 */
#include "classes/vantor/renderer/tangent_frames.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using Vec = std::array<float, 3>;

// Texture areas below this give the triangle no direction.
constexpr float kMinUvArea = 1e-20f;
constexpr float kMinLength = 1e-20f;

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec add(const Vec& a, const Vec& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec scale(const Vec& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}

Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec at3(std::span<const float> values, std::size_t vertex) {
    return {values[vertex * 3], values[vertex * 3 + 1], values[vertex * 3 + 2]};
}

// The coordinates as the file stores them: the model keeps v flipped.
std::array<float, 2> fileUv(std::span<const float> texCoords, std::size_t vertex) {
    // Flipping v back changes the sign of the v deltas: a stored 0.25 becomes 0.75. Without it the
    // bitangents would point the opposite way.
    return {texCoords[vertex * 2], 1.0f - texCoords[vertex * 2 + 1]};
}

struct Sums {
    std::vector<Vec> tangent;
    std::vector<Vec> bitangent;
    std::vector<bool> used;
};

bool jobFits(const TangentJob& job) {
    const auto count = static_cast<std::size_t>(job.vertexCount);
    // A count of zero or less fails first, so the wrapped size of a negative count is never
    // compared.
    return job.vertexCount > 0 && job.tangents.size() >= count * 6 && job.normals.size() >= count * 3 &&
           job.positions.size() >= count * 3 && job.texCoords.size() >= count * 2;
}

void accumulateTriangle(const TangentJob& job, const std::array<std::size_t, 3>& v, Sums& sums) {
    const Vec p0 = at3(job.positions, v[0]);
    const Vec e1 = sub(at3(job.positions, v[1]), p0);
    const Vec e2 = sub(at3(job.positions, v[2]), p0);
    const auto t0 = fileUv(job.texCoords, v[0]);
    const auto t1 = fileUv(job.texCoords, v[1]);
    const auto t2 = fileUv(job.texCoords, v[2]);
    const float du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1];
    const float du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
    const float area = du1 * dv2 - du2 * dv1;
    // Marked before the area test, so the corners of a triangle with collapsed texture coordinates
    // still get a fallback frame.
    for (std::size_t vertex : v)
        sums.used[vertex] = true;
    // Written negated so that a NaN area is refused too.
    if (!(std::fabs(area) >= kMinUvArea))
        return;
    const float r = 1.0f / area;
    // With edges (1, 0, 0) and (0, 1, 0) and deltas (1, 0) and (0, 1) the area is 1, the tangent
    // (1, 0, 0) and the bitangent (0, 1, 0).
    const Vec tangent = scale(sub(scale(e1, dv2), scale(e2, dv1)), r);
    const Vec bitangent = scale(sub(scale(e2, du1), scale(e1, du2)), r);
    for (std::size_t vertex : v) {
        sums.tangent[vertex] = add(sums.tangent[vertex], tangent);
        sums.bitangent[vertex] = add(sums.bitangent[vertex], bitangent);
    }
}

// Some unit vector orthogonal to n (n itself unit or zero).
Vec anyOrthogonal(const Vec& n) {
    // The axis must not lie close to n: below 0.9 the remainder keeps a length of about 0.43 or
    // more, so the division never meets a near-zero length. A zero n leaves the axis itself.
    const Vec axis = std::fabs(n[0]) < 0.9f ? Vec{1, 0, 0} : Vec{0, 1, 0};
    const Vec t = sub(axis, scale(n, dot(n, axis)));
    const float length = std::sqrt(dot(t, t));
    return scale(t, 1.0f / length);
}

Vec unitOrZero(const Vec& v) {
    const float length = std::sqrt(dot(v, v));
    return length >= kMinLength ? scale(v, 1.0f / length) : Vec{};
}

void writeFrame(const TangentJob& job, const Sums& sums, std::size_t vertex) {
    const Vec n = unitOrZero(at3(job.normals, vertex));
    Vec t = unitOrZero(sub(sums.tangent[vertex], scale(n, dot(n, sums.tangent[vertex]))));
    if (dot(t, t) == 0.0f)
        t = anyOrthogonal(n);
    Vec b = cross(n, t);
    if (dot(b, sums.bitangent[vertex]) < 0.0f)
        b = scale(b, -1.0f);
    float* out = &job.tangents[vertex * kTangentRecordFloats];
    for (std::size_t axis = 0; axis < 3; ++axis) {
        out[axis] = t[axis];
        out[3 + axis] = b[axis];
    }
}

} // namespace

void r_GenerateTangents(const TangentJob& job) {
    if (!jobFits(job))
        return;
    const auto count = static_cast<std::size_t>(job.vertexCount);
    Sums sums{std::vector<Vec>(count), std::vector<Vec>(count), std::vector<bool>(count, false)};
    // Leftover indices short of a triple are ignored: 7 indices give two triangles.
    for (std::size_t t = 0; t + 2 < job.indices.size(); t += 3) {
        const std::array<std::size_t, 3> v = {job.indices[t], job.indices[t + 1], job.indices[t + 2]};
        if (v[0] < count && v[1] < count && v[2] < count)
            accumulateTriangle(job, v, sums);
    }
    for (std::size_t vertex = 0; vertex < count; ++vertex) {
        if (sums.used[vertex])
            writeFrame(job, sums, vertex);
    }
}
