// The terrain's full-grid mesh data: every sample as one vertex in the layout
// the lighting settings ask for, built on the load worker and uploaded by the
// main thread in chunks.
#include "classes/world/terrain.h"

#include "classes/world/terrain_vectors.h"

#include <algorithm>
#include <cmath>

static_assert(sizeof(Terrain::PlainVertex) == 20, "the plain layout is 20 bytes a vertex");
static_assert(sizeof(Terrain::LitVertex) == 32, "the lit layout is 32 bytes a vertex");
static_assert(sizeof(Terrain::TangentVertex) == 56, "the tangent layout is 56 bytes a vertex");

namespace {

using engine::Vec3;
using namespace terrain_vectors;

// The unit normal of a ground triangle, turned to point up whatever the
// corners' order.
Vec3 upwardFaceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    Vec3 n = normalized(minus(p1, p0).cross(minus(p2, p0)));
    return n.z < 0.0f ? times(n, -1.0f) : n;
}

// Where a sample goes and its texture coordinates: one rule for the
// separate arrays the lit layouts work on and for the plain layout, which is
// written straight into its vertices. u runs over the columns divided by the
// row count and v the other way; the game's grids are square. A one-sample
// side has no extent.
struct SamplePlacement {
    explicit SamplePlacement(const Terrain& terrain)
        : cell(terrain.cell), radius(float(terrain.worldRadius)), delta(float(terrain.deltaHeight)),
          scale(terrain.heightScale), uSpan(terrain.sizeY > 1 ? float(terrain.sizeY - 1) : 1.0f),
          vSpan(terrain.sizeX > 1 ? float(terrain.sizeX - 1) : 1.0f) {}

    float X(int column) const { return float(column) * cell - radius; }
    float Y(int row) const { return float(row) * cell - radius; }
    float Z(float raw) const { return (raw - delta) * scale; }
    float U(int column) const { return float(column) / uSpan; }
    float V(int row) const { return 1.0f - float(row) / vSpan; }

    float cell, radius, delta, scale, uSpan, vSpan;
};

// Positions and texture coordinates of every sample.
struct GridSamples {
    std::vector<Vec3> positions;
    std::vector<float> u, v;
};

GridSamples sampleGrid(const Terrain& terrain) {
    GridSamples grid;
    std::size_t count = std::size_t(terrain.sizeX) * terrain.sizeY;
    grid.positions.resize(count);
    grid.u.resize(count);
    grid.v.resize(count);
    const SamplePlacement place(terrain);
    for (std::size_t k = 0; k < count; ++k) {
        int column = int(k % terrain.sizeX);
        int row = int(k / terrain.sizeX);
        float raw = k < terrain.heights.size() ? float(terrain.heights[k]) : 0.0f;
        grid.positions[k] = {place.X(column), place.Y(row), place.Z(raw)};
        grid.u[k] = place.U(column);
        grid.v[k] = place.V(row);
    }
    return grid;
}

// The plain layout written once, straight into its vertices: a profile of
// the load showed the separate arrays, and copying them over, taking most of
// its time. The columns' x and u are worked out once; samples past the end
// of a short height file are 0 as in the arrays.
void writePlainVertices(const Terrain& terrain, float* out) {
    const SamplePlacement place(terrain);
    const std::size_t sizeX = terrain.sizeX, sizeY = terrain.sizeY;
    std::vector<float> xs(sizeX), us(sizeX);
    for (std::size_t column = 0; column < sizeX; ++column) {
        xs[column] = place.X(int(column));
        us[column] = place.U(int(column));
    }
    const std::uint16_t* heights = terrain.heights.data();
    const std::size_t known = terrain.heights.size();
    for (std::size_t row = 0; row < sizeY; ++row) {
        const float y = place.Y(int(row)), v = place.V(int(row));
        const std::size_t first = row * sizeX;
        const std::size_t present = known > first ? std::min(known - first, sizeX) : 0;
        const auto put = [&](std::size_t column, float raw) {
            out[0] = xs[column];
            out[1] = y;
            out[2] = place.Z(raw);
            out[3] = us[column];
            out[4] = v;
            out += 5;
        };
        for (std::size_t column = 0; column < present; ++column)
            put(column, float(heights[first + column]));
        for (std::size_t column = present; column < sizeX; ++column)
            put(column, 0.0f);
    }
}

// Each vertex's normal: the normalised sum of the face normals of the
// triangles around it, the cells split along their (c, r)-(c+1, r+1)
// diagonal as the height queries are.
std::vector<Vec3> vertexNormals(const Terrain& terrain, const GridSamples& grid) {
    std::vector<Vec3> normals(grid.positions.size());
    int sizeX = terrain.sizeX;
    for (int row = 0; row + 1 < int(terrain.sizeY); ++row) {
        for (int column = 0; column + 1 < sizeX; ++column) {
            std::size_t k00 = std::size_t(column) + std::size_t(row) * sizeX;
            std::size_t k10 = k00 + 1, k01 = k00 + sizeX, k11 = k01 + 1;
            const auto& p = grid.positions;
            Vec3 first = upwardFaceNormal(p[k01], p[k11], p[k00]);
            Vec3 second = upwardFaceNormal(p[k00], p[k10], p[k11]);
            for (std::size_t k : {k01, k11, k00})
                normals[k] = plus(normals[k], first);
            for (std::size_t k : {k00, k10, k11})
                normals[k] = plus(normals[k], second);
        }
    }
    for (Vec3& normal : normals)
        normal = normalized(normal);
    return normals;
}

struct TangentFrame {
    std::vector<Vec3> normals, tangents, bitangents;
};

// Tangent space by per-triangle accumulation over the other diagonal, then
// Gram-Schmidt per vertex.
TangentFrame tangentFrames(const Terrain& terrain, const GridSamples& grid) {
    std::size_t count = grid.positions.size();
    TangentFrame frame{std::vector<Vec3>(count), std::vector<Vec3>(count), std::vector<Vec3>(count)};
    auto accumulate = [&](std::size_t i0, std::size_t i1, std::size_t i2) {
        const Vec3& p0 = grid.positions[i0];
        Vec3 e1 = minus(grid.positions[i1], p0);
        Vec3 e2 = minus(grid.positions[i2], p0);
        float du1 = grid.u[i1] - grid.u[i0], du2 = grid.u[i2] - grid.u[i0];
        // v taken as 1 - v: the image's rows run the other way.
        float dv1 = (1.0f - grid.v[i1]) - (1.0f - grid.v[i0]);
        float dv2 = (1.0f - grid.v[i2]) - (1.0f - grid.v[i0]);
        float area = du1 * dv2 - du2 * dv1;
        float f = area != 0.0f ? 1.0f / area : 0.0f;
        Vec3 tangent = times(minus(times(e1, dv2), times(e2, dv1)), f);
        Vec3 bitangent = times(minus(times(e2, du1), times(e1, du2)), f);
        Vec3 normal = upwardFaceNormal(p0, grid.positions[i1], grid.positions[i2]);
        for (std::size_t i : {i0, i1, i2}) {
            frame.normals[i] = plus(frame.normals[i], normal);
            frame.tangents[i] = plus(frame.tangents[i], tangent);
            frame.bitangents[i] = plus(frame.bitangents[i], bitangent);
        }
    };
    std::size_t sizeX = terrain.sizeX;
    for (std::size_t row = 0; row + 1 < terrain.sizeY; ++row) {
        for (std::size_t column = 0; column + 1 < sizeX; ++column) {
            std::size_t k = column + row * sizeX;
            accumulate(k + 1, k + sizeX, k);
            accumulate(k + sizeX + 1, k + sizeX, k + 1);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        Vec3 n = normalized(frame.normals[i]);
        Vec3 t = normalized(minus(frame.tangents[i], times(n, n.dot(frame.tangents[i]))));
        Vec3 b = n.cross(t);
        if (b.dot(frame.bitangents[i]) < 0.0f)
            b = times(b, -1.0f);
        frame.normals[i] = n;
        frame.tangents[i] = t;
        frame.bitangents[i] = normalized(b);
    }
    return frame;
}

float* put(float* out, const Vec3& value) {
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    return out + 3;
}

} // namespace

void Terrain::BuildPreCalculateData() {
    if (!heights.empty())
        minHeight = (float(*std::min_element(heights.begin(), heights.end())) - float(deltaHeight)) * heightScale;
    if (!gridMesh)
        return;
    auto data = std::make_unique<GridVertexData>();
    data->vertexCount = std::size_t(sizeX) * sizeY;
    if (settings.lightingDisabled)
        data->layout = VertexLayout::Plain;
    else
        data->layout = settings.normalMapping ? VertexLayout::Tangent : VertexLayout::Lit;
    data->vertexSize = data->layout == VertexLayout::Plain ? sizeof(PlainVertex)
                       : data->layout == VertexLayout::Lit ? sizeof(LitVertex)
                                                           : sizeof(TangentVertex);
    data->floats.resize(data->vertexCount * data->vertexSize / sizeof(float));
    float* out = data->floats.data();
    if (data->layout == VertexLayout::Plain) {
        writePlainVertices(*this, out);
        delete gridVertexData.exchange(data.release(), std::memory_order_acq_rel);
        return;
    }

    GridSamples grid = sampleGrid(*this);
    std::vector<Vec3> normals;
    TangentFrame frame;
    if (data->layout == VertexLayout::Lit)
        normals = vertexNormals(*this, grid);
    else if (data->layout == VertexLayout::Tangent)
        frame = tangentFrames(*this, grid);
    for (std::size_t k = 0; k < data->vertexCount; ++k) {
        out = put(out, grid.positions[k]);
        *out++ = grid.u[k];
        *out++ = grid.v[k];
        if (data->layout == VertexLayout::Lit) {
            out = put(out, normals[k]);
        } else if (data->layout == VertexLayout::Tangent) {
            out = put(out, frame.normals[k]);
            out = put(out, frame.tangents[k]);
            out = put(out, frame.bitangents[k]);
        }
    }
    delete gridVertexData.exchange(data.release(), std::memory_order_acq_rel);
}

void Terrain::BuildTangentVertices(std::vector<TangentVertex>& out) const {
    GridSamples grid = sampleGrid(*this);
    TangentFrame frame = tangentFrames(*this, grid);
    out.resize(grid.positions.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        const Vec3& p = grid.positions[k];
        const Vec3& n = frame.normals[k];
        const Vec3& t = frame.tangents[k];
        const Vec3& b = frame.bitangents[k];
        out[k] = {p.x, p.y, p.z, grid.u[k], grid.v[k], n.x, n.y, n.z, t.x, t.y, t.z, b.x, b.y, b.z};
    }
}
