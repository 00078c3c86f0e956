#include "classes/vantor/renderer/smooth_normals.h"

#include "classes/vantor/renderer/model_reader.h"
#include "tests/classes/vantor/renderer/render_test_math.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Mesh {
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;

    std::vector<float> Normals(float angle, float weldScale = 1000.0f,
                               std::vector<std::uint32_t>* adjacency = nullptr) const {
        std::vector<float> normals(positions.size(), -9.0f);
        CalculateSmoothNormals(indices, weldScale, angle, positions, normals, adjacency, nullptr);
        return normals;
    }
    std::vector<float> FastNormals(const std::vector<std::uint32_t>& adjacency) const {
        std::vector<float> normals(positions.size(), -9.0f);
        CalculateSmoothNormals(indices, 1000.0f, 60.0f, positions, normals, nullptr, &adjacency);
        return normals;
    }
};

Vec3f normalOf(const std::vector<float>& normals, std::size_t vertex) {
    return {normals[vertex * 3], normals[vertex * 3 + 1], normals[vertex * 3 + 2]};
}

void expectNormal(const Vec3f& actual, const Vec3f& expected, const std::string& what) {
    for (std::size_t axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(actual[axis], expected[axis], kTolerance) << what << " axis " << axis;
}

Vec3f unit(Vec3f v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

Mesh meshOf(const render_fixtures::MdlSurface& surface) {
    Mesh mesh;
    mesh.positions.assign(surface.positions.begin(), surface.positions.begin() + surface.VertexCount() * 3);
    for (std::int32_t index : surface.indices)
        mesh.indices.push_back(static_cast<std::uint16_t>(index));
    return mesh;
}

// Two triangles along the edge (0,0,0)-(0,1,0), each with vertices of its own:
// A in z = 0 facing +z, B turned 30 degrees about the edge.
Mesh hinge() {
    const float c = std::cos(30.0f * 3.1415927f / 180.0f);
    const float s = std::sin(30.0f * 3.1415927f / 180.0f);
    return {{0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, c, 0, s, 0, 1, 0}, {0, 1, 2, 3, 4, 5}};
}

TEST(SmoothNormalsTest, AHingeSharesItsNormalWithinTheAngleOnly) {
    const float s = 0.5f;
    const float c = std::sqrt(3.0f) / 2.0f;
    const Vec3f faceA = {0, 0, 1};
    const Vec3f faceB = {-s, 0, c};
    const Vec3f shared = unit({faceA[0] + faceB[0], 0, faceA[2] + faceB[2]});
    struct Case {
        float angle;
        Vec3f onEdgeA, onEdgeB;
    };
    const Case cases[] = {{60.0f, shared, shared}, {20.0f, faceA, faceB}};
    for (const Case& c : cases) {
        const std::vector<float> normals = hinge().Normals(c.angle);
        const std::string angle = "angle " + std::to_string(c.angle);
        for (std::size_t v : {0u, 1u})
            expectNormal(normalOf(normals, v), c.onEdgeA, angle + " A vertex " + std::to_string(v));
        for (std::size_t v : {3u, 5u})
            expectNormal(normalOf(normals, v), c.onEdgeB, angle + " B vertex " + std::to_string(v));
        expectNormal(normalOf(normals, 2), faceA, angle + " A's own corner");
        expectNormal(normalOf(normals, 4), faceB, angle + " B's own corner");
    }
}

TEST(SmoothNormalsTest, ACubeStaysFlatAtSixtyAndRoundsItsCornersAtOneEighty) {
    const Mesh cube = meshOf(render_fixtures::cubeSurface());
    const std::vector<float> flat = cube.Normals(60.0f);
    const std::vector<float> round = cube.Normals(180.0f);
    // Vertex 0 is +x's corner (1, -1, 1): in both triangles of +x and of -y
    // and in one of +z, each triangle's raw normal of length 4.
    expectNormal(normalOf(flat, 0), {1, 0, 0}, "flat +x");
    expectNormal(normalOf(round, 0), unit({8, -8, 4}), "round corner");
    // Every face vertex of the flat cube keeps its face normal.
    const render_fixtures::MdlSurface surface = render_fixtures::cubeSurface();
    for (std::size_t i = 0; i < flat.size(); ++i)
        EXPECT_NEAR(flat[i], surface.normals[i], kTolerance) << i;
}

TEST(SmoothNormalsTest, FacesOfLessThanHalfTheLargestAreaAreLeftOut) {
    // Vertex 0 is shared by the triangle (0, 1, 2), raw length 4, facing +z,
    // and by a tilted one (0, 3, 4).
    struct Case {
        Vec3f fifthCorner;
        Vec3f expected;
    };
    const Case cases[] = {
        {{1, 0, 1}, {0, 0, 1}},            // raw (-1, 0, 1): length 1.41 below 2
        {{2, 0, 2}, unit({-2, 0, 4 + 2})}, // raw (-2, 0, 2): length 2.83 counts
    };
    for (const Case& c : cases) {
        Mesh mesh{{0, 0, 0, 2, 0, 0, 0, 2, 0, 0, -1, 0, c.fifthCorner[0], c.fifthCorner[1], c.fifthCorner[2]},
                  {0, 1, 2, 0, 3, 4}};
        expectNormal(normalOf(mesh.Normals(180.0f), 0), c.expected,
                     "fifth corner x " + std::to_string(c.fifthCorner[0]));
    }
}

TEST(SmoothNormalsTest, WeldKeysTruncatePerScaleAndKeepTheSign) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float a, b;
        bool weld;
    };
    const Case cases[] = {
        {0.1234f, 0.1238f, true}, {0.1239f, 0.1241f, false}, {-0.0004f, 0.0004f, false},
        {-0.0f, 0.0f, true},      {nan, 0.0f, true},         {1e30f, 2e30f, true},
        {-1e30f, 1e30f, false},   {inf, 1e30f, true},        {-inf, -3e9f, true},
    };
    for (const Case& c : cases) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            std::array<float, 3> p{};
            std::array<float, 3> q{};
            p[axis] = c.a;
            q[axis] = c.b;
            EXPECT_EQ(WeldKey(p.data(), 1000.0f) == WeldKey(q.data(), 1000.0f), c.weld)
                << c.a << " and " << c.b << " on axis " << axis;
        }
    }
    // Separate axes keep their own bits while in range.
    const float x[3] = {0.001f, 0, 0};
    const float y[3] = {0, 0.001f, 0};
    EXPECT_NE(WeldKey(x, 1000.0f), WeldKey(y, 1000.0f));
    EXPECT_EQ(WeldKey(y, 1000.0f), 2ull << 21);
}

// The adjacency list made with angle 60 gives, on the positions it was made
// from, exactly the normals of the full path.
TEST(SmoothNormalsTest, TheFastPathRepeatsTheFullPath) {
    const Mesh cases[] = {
        hinge(),
        meshOf(render_fixtures::cubeSurface()),
        meshOf(render_fixtures::skinnedStripModel().lods[0].surfaces[0]),
        meshOf(render_fixtures::gridModel(400, 1).lods[0].surfaces[0]),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::uint32_t> adjacency;
        const std::vector<float> full = cases[i].Normals(60.0f, 1000.0f, &adjacency);
        ASSERT_FALSE(adjacency.empty());
        EXPECT_EQ(cases[i].FastNormals(adjacency), full) << "case " << i;
    }
}

TEST(SmoothNormalsTest, TheFastPathFollowsDeformedPositions) {
    Mesh mesh = hinge();
    std::vector<std::uint32_t> adjacency;
    mesh.Normals(60.0f, 1000.0f, &adjacency);
    // Flatten B into z = 0: the shared edge's normal becomes +z.
    mesh.positions[12] = 1.0f;
    mesh.positions[14] = 0.0f;
    expectNormal(normalOf(mesh.FastNormals(adjacency), 3), {0, 0, 1}, "deformed");
}

TEST(SmoothNormalsTest, AdjacencyHoldsTriangleIndicesBeyondSixteenBits) {
    const Mesh grid = meshOf(render_fixtures::gridModel(190 * 190, 1).lods[0].surfaces[0]);
    ASSERT_GT(grid.indices.size() / 3, 65536u);
    std::vector<std::uint32_t> adjacency;
    const std::vector<float> full = grid.Normals(60.0f, 1000.0f, &adjacency);
    std::uint32_t largest = 0;
    for (std::uint32_t value : adjacency) {
        if (value != kAdjacencyEnd)
            largest = std::max(largest, value);
    }
    EXPECT_EQ(largest, grid.indices.size() / 3 - 1);
    EXPECT_EQ(grid.FastNormals(adjacency), full);
}

TEST(SmoothNormalsTest, AnEmptyAdjacencyGivenChangesNothingAndUnusedVerticesKeepTheirNormal) {
    Mesh mesh = hinge();
    mesh.positions.insert(mesh.positions.end(), {5, 5, 5}); // vertex 6, in no triangle
    std::vector<float> normals(mesh.positions.size(), -9.0f);
    const std::vector<std::uint32_t> empty;
    CalculateSmoothNormals(mesh.indices, 1000.0f, 60.0f, mesh.positions, normals, nullptr, &empty);
    EXPECT_EQ(normals, std::vector<float>(mesh.positions.size(), -9.0f));
    EXPECT_EQ(normalOf(mesh.Normals(60.0f), 6), (Vec3f{-9, -9, -9}));
}

// The fast path makes its own face list: a record naming a triangle beyond
// it leaves its vertex alone, a triangle with a corner outside the positions
// adds nothing.
TEST(SmoothNormalsTest, TheFastPathLeavesUnknownTrianglesOutAndOutOfRangeOnesAddNothing) {
    Mesh mesh = hinge();
    mesh.indices.insert(mesh.indices.end(), {0, 1, 9}); // triangle 2, corner 9 outside
    const float c = std::cos(30.0f * 3.1415927f / 180.0f);
    const float s = std::sin(30.0f * 3.1415927f / 180.0f);
    const std::vector<std::uint32_t> adjacency = {0, 0, 1, kAdjacencyEnd, 1, 0, 7, kAdjacencyEnd,
                                                  4, 1, 2, kAdjacencyEnd};
    const std::vector<float> normals = mesh.FastNormals(adjacency);
    expectNormal(normalOf(normals, 0), unit({-s, 0, 1 + c}), "both faces");
    EXPECT_EQ(normalOf(normals, 1), (Vec3f{-9, -9, -9}));
    expectNormal(normalOf(normals, 4), {-s, 0, c}, "face 1 and the out-of-range one");
}

// The fast path as its rule reads: every triangle's raw normal (zero with a
// corner outside the positions), then per record whose triangles are all
// known their sum in record order, made unit unless too short.
std::vector<float> referenceFastNormals(const Mesh& mesh, const std::vector<std::uint32_t>& adjacency,
                                        std::vector<float> normals) {
    const std::size_t triangles = mesh.indices.size() / 3, vertices = mesh.positions.size() / 3;
    std::vector<Vec3f> faces(triangles, Vec3f{});
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint16_t* corner = &mesh.indices[3 * t];
        if (corner[0] >= vertices || corner[1] >= vertices || corner[2] >= vertices)
            continue;
        const float* a = &mesh.positions[corner[0] * 3u];
        const float* b = &mesh.positions[corner[1] * 3u];
        const float* c = &mesh.positions[corner[2] * 3u];
        const Vec3f u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        faces[t] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    }
    std::size_t at = 0;
    while (at < adjacency.size()) {
        const std::size_t vertex = adjacency[at++], first = at;
        while (at < adjacency.size() && adjacency[at] != kAdjacencyEnd)
            ++at;
        const std::size_t last = at++;
        if (!std::all_of(adjacency.begin() + std::ptrdiff_t(first), adjacency.begin() + std::ptrdiff_t(last),
                         [&](std::uint32_t t) { return t < triangles; }))
            continue;
        Vec3f sum{};
        for (std::size_t i = first; i < last; ++i) {
            const Vec3f& face = faces[adjacency[i]];
            sum = {sum[0] + face[0], sum[1] + face[1], sum[2] + face[2]};
        }
        const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        if (length >= kMinNormalLength)
            sum = {sum[0] / length, sum[1] / length, sum[2] / length};
        if (vertex * 3 + 2 < normals.size())
            std::copy(sum.begin(), sum.end(), normals.begin() + std::ptrdiff_t(vertex * 3));
    }
    return normals;
}

// Random surfaces, largest first so that a smaller one follows a larger in
// the path's kept face array: corners outside the positions, degenerate
// triangles, records naming unknown triangles or vertices beyond the
// normals, and lists left open or ending in a terminator read as a vertex.
TEST(SmoothNormalsTest, TheFastPathMatchesItsRuleOverRandomSurfaces) {
    std::mt19937 random(84);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    for (int trial = 0; trial < 60; ++trial) {
        const std::size_t vertices = 300 - std::size_t(trial) * 4;
        Mesh mesh;
        for (std::size_t i = 0; i < vertices * 3; ++i)
            mesh.positions.push_back(trial % 7 == 2 && i % 5 == 0 ? 1.0f : coordinate(random));
        const std::size_t triangles = 1 + random() % (2 * vertices);
        for (std::size_t i = 0; i < triangles * 3; ++i)
            mesh.indices.push_back(std::uint16_t(random() % (vertices + vertices / 20)));
        std::vector<std::uint32_t> adjacency;
        for (std::size_t record = random() % (vertices + 1); record > 0; --record) {
            adjacency.push_back(std::uint32_t(random() % (vertices + 3)));
            for (std::size_t k = random() % 8; k > 0; --k)
                adjacency.push_back(std::uint32_t(random() % (triangles + triangles / 30 + 1)));
            adjacency.push_back(kAdjacencyEnd);
        }
        if (trial % 9 == 4)
            adjacency.insert(adjacency.end(), {0, 0}); // no terminator
        if (trial % 9 == 7)
            adjacency.push_back(kAdjacencyEnd); // a record of a terminator alone
        const std::vector<float> before(mesh.positions.size(), -9.0f);
        std::vector<float> normals = before;
        CalculateSmoothNormals(mesh.indices, 1000.0f, 60.0f, mesh.positions, normals, nullptr, &adjacency);
        const std::vector<float> expected = referenceFastNormals(mesh, adjacency, before);
        ASSERT_EQ(std::memcmp(normals.data(), expected.data(), normals.size() * sizeof(float)), 0) << "trial " << trial;
    }
}

TEST(SmoothNormalsTest, DegenerateAndOutOfRangeTrianglesDoNoHarm) {
    // A zero-area triangle beside a real one: dropped by the area rule.
    Mesh mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 1, 2, 0, 3, 3, 0, 1, 9}};
    const std::vector<float> normals = mesh.Normals(60.0f);
    expectNormal(normalOf(normals, 0), {0, 0, 1}, "vertex 0");
    // Its own corners have only the degenerate triangle: kept as the zero sum.
    expectNormal(normalOf(normals, 3), {0, 0, 0}, "vertex 3");
}

} // namespace
