/*
 * Tests r_GenerateTangents, directly on a small quad and through ParseModelFile on whole models.
 * framesOf packs plain arrays into a TangentJob, runs it and returns the records, which the tests
 * read through Frames. The quad is compared with directions worked out by hand; elsewhere any
 * orthonormal frame will do. The last tests pin down what must stay unwritten, using a fill value
 * that a real write would replace.
 */
#include "classes/vantor/renderer/tangent_frames.h"

#include "classes/vantor/renderer/model_reader.h"
#include "tests/classes/vantor/renderer/render_test_math.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

float dot(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The operand order matters: cross(+z, +x) is +y, and swapping the two would reverse the
// handedness that the quad test measures.
Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Six floats per vertex, tangent first and bitangent after it, so vertex 2 starts at float 12.
struct Frames {
    std::vector<float> records;
    Vec3f Tangent(std::size_t v) const { return {records[v * 6], records[v * 6 + 1], records[v * 6 + 2]}; }
    Vec3f Bitangent(std::size_t v) const { return {records[v * 6 + 3], records[v * 6 + 4], records[v * 6 + 5]}; }
};

// texCoords as the model keeps them: (u, 1 - file v).
Frames framesOf(const std::vector<float>& positions, const std::vector<float>& normals,
                const std::vector<float>& texCoords, const std::vector<std::uint16_t>& indices, float fill = 0.0f) {
    const auto vertices = static_cast<std::int32_t>(positions.size() / 3);
    Frames frames{std::vector<float>(static_cast<std::size_t>(vertices) * 6, fill)};
    TangentJob job;
    // The job refers to the arrays and does not own them: the results land directly in
    // frames.records, and every input must stay alive until the call returns.
    job.tangents = frames.records;
    job.normals = normals;
    job.positions = positions;
    job.texCoords = texCoords;
    job.vertexCount = vertices;
    job.indices = indices;
    r_GenerateTangents(job);
    return frames;
}

// A unit square in z = 0. Both triangles wind counter-clockwise seen from +z, in agreement with
// the normals, and share vertices 1 and 2.
const std::vector<float> kQuadPositions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
const std::vector<float> kQuadNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const std::vector<std::uint16_t> kQuadIndices = {0, 1, 2, 2, 1, 3};

// The file's u runs along +x and its v down -y (kept v = y). Per triangle
// T = (e1 dv2 - e2 dv1) / (du1 dv2 - du2 dv1): for (0, 1, 2) e1 = +x,
// e2 = +y, du1 = 1, dv2 = -1, so T = +x and B = -y; n x T = +y, so the
// bitangent turns round to -y. Mirrored (u = 1 - x): T = -x, n x T = -y
// agrees with B, so the handedness flips.
TEST(TangentFramesTest, AQuadWorkedByHandAndItsMirrorFlipTheBitangent) {
    struct Case {
        std::string name;
        std::vector<float> texCoords;
        Vec3f tangent, bitangent;
        float handedness;
    };
    // One expectation serves all four vertices because both triangles agree. In the plain case (2,
    // 1, 3) has e1 = (1, -1), e2 = (1, 0), du1 = du2 = 1, dv1 = 1 and dv2 = 0, so T = -e2 / -1 =
    // +x, as in (0, 1, 2).
    const Case cases[] = {
        {"plain", {0, 0, 1, 0, 0, 1, 1, 1}, {1, 0, 0}, {0, -1, 0}, -1.0f},
        {"mirrored in u", {1, 0, 0, 0, 1, 1, 0, 1}, {-1, 0, 0}, {0, -1, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        const Frames frames = framesOf(kQuadPositions, kQuadNormals, c.texCoords, kQuadIndices);
        for (std::size_t v = 0; v < 4; ++v) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(frames.Tangent(v)[axis], c.tangent[axis], kTolerance) << c.name << " vertex " << v;
                EXPECT_NEAR(frames.Bitangent(v)[axis], c.bitangent[axis], kTolerance) << c.name << " vertex " << v;
            }
            const Vec3f n = {0, 0, 1};
            // The sign tells the two mappings apart although their bitangents are equal: plain
            // gives +y . -y = -1, mirrored gives -y . -y = 1.
            EXPECT_NEAR(dot(cross(n, frames.Tangent(v)), frames.Bitangent(v)), c.handedness, kTolerance) << c.name;
        }
    }
}

// Checks unit length and right angles only. Either handedness passes, so a flipped bitangent has
// to be caught by the quad test.
void expectOrthonormal(const Frames& frames, const std::vector<float>& normals, std::size_t vertices,
                       const std::string& name) {
    for (std::size_t v = 0; v < vertices; ++v) {
        const Vec3f n = {normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]};
        const Vec3f t = frames.Tangent(v);
        const Vec3f b = frames.Bitangent(v);
        EXPECT_NEAR(dot(t, t), 1.0f, 1e-4f) << name << " vertex " << v;
        EXPECT_NEAR(dot(b, b), 1.0f, 1e-4f) << name << " vertex " << v;
        EXPECT_NEAR(dot(t, n), 0.0f, 1e-4f) << name << " vertex " << v;
        EXPECT_NEAR(dot(b, n), 0.0f, 1e-4f) << name << " vertex " << v;
        EXPECT_NEAR(dot(t, b), 0.0f, 1e-4f) << name << " vertex " << v;
    }
}

// Frames the reader makes for whole models, over their smoothed normals.
TEST(TangentFramesTest, ReadModelsGetOrthonormalFrames) {
    const std::pair<std::string, render_fixtures::MdlModel> cases[] = {
        {"cube", render_fixtures::cubeModel(5)},
        {"grid", render_fixtures::gridModel(900, 1)},
    };
    for (const auto& [name, model] : cases) {
        ModelRecord record;
        ModelLoadOptions options;
        options.flags = model_load_flag::kTangent | model_load_flag::kAngelSmoothNormal;
        options.smoothAngleAttribute = 80;
        std::string fault;
        // A failed parse must end the test here, since the lines below index the first level and
        // surface without checking that they exist.
        ASSERT_TRUE(ParseModelFile(render_fixtures::writeMdl(model), record, options, {}, fault)) << fault;
        const ModelSurface& surface = record.lods[0].surfaces[0];
        expectOrthonormal(Frames{surface.tangents}, surface.normals, static_cast<std::size_t>(surface.vertexCount),
                          name);
    }
}

// With every coordinate at 0.5 all du and dv are zero, and so is the divisor of the tangent
// formula. The direction is then arbitrary, which is why only orthonormality is asked for, not a
// particular tangent.
TEST(TangentFramesTest, FlatTextureCoordinatesStillGiveAFrameAndUnusedVerticesAreLeftAlone) {
    std::vector<float> positions = kQuadPositions;
    std::vector<float> normals = kQuadNormals;
    positions.insert(positions.end(), {5, 5, 5});
    normals.insert(normals.end(), {0, 0, 1});
    const Frames frames = framesOf(positions, normals, std::vector<float>(10, 0.5f), kQuadIndices, 7.0f);
    expectOrthonormal(frames, normals, 4, "flat coordinates");
    // Floats 24 to 29 are the record of vertex 4 (4 * 6 = 24), which must still hold the fill
    // value.
    for (std::size_t i = 24; i < 30; ++i)
        EXPECT_EQ(frames.records[i], 7.0f) << "vertex 4 is in no triangle";
}

TEST(TangentFramesTest, AJobTooShortForItsVertexCountWritesNothing) {
    std::vector<float> tangents(6 * 4, 7.0f);
    const std::vector<float> texCoords(8, 0.0f);
    TangentJob job;
    job.tangents = tangents;
    job.normals = kQuadNormals;
    job.positions = kQuadPositions;
    job.texCoords = texCoords;
    // Five vertices would need 30 tangent, 15 position and 10 texture floats, but the arrays hold
    // 24, 12 and 8. The indices name only vertices 0 to 3, which do fit, so the test requires the
    // whole job to be refused by its count and not just the missing vertex skipped.
    job.vertexCount = 5;
    job.indices = kQuadIndices;
    r_GenerateTangents(job);
    EXPECT_EQ(tangents, std::vector<float>(6 * 4, 7.0f));
}

} // namespace
