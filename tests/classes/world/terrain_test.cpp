/*
 * Checks how a Terrain turns its XML settings and a file of 16-bit samples into ground heights,
 * ray hits and vertex data. The usual path is to point the file search at a temporary folder,
 * write a height file there, let LoadConfig settle the file, grid size and cell, and then call
 * LoadAsyncData to bring in the samples before querying. LoadConfig has to come first, because the
 * load relies on what it recorded. The fixtures for change areas, rays and meshes build on one
 * base fixture and differ in the ground they write. The random-grid test skips this path and fills
 * the Terrain's fields by hand.
 */
#include "classes/world/terrain.h"

#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::Vec3;

// A world folder "worlds/Test/" in a search path of its own, and "World.xml"
// text parsed into a Terrain.
class TerrainTest : public testing_support::TempDirTest {
protected:
    // The search paths live in a singleton, so they outlast a single Terrain; TearDown destroys
    // the instance to keep this test's folder from leaking into the next one.
    void SetUp() override { engine::FileUtils::getInstance()->setSearchPaths({temp.path()}); }
    void TearDown() override { engine::FileUtils::destroyInstance(); }

    // Samples as the height file stores them, 16-bit little-endian.
    void writeHeights(const char* name, int sizeX, int sizeY, const std::function<int(int, int)>& raw) {
        // Row by row, low byte first, sizeX * sizeY * 2 bytes in all. A value outside 0..65535
        // keeps its low 16 bits.
        std::string bytes;
        for (int r = 0; r < sizeY; ++r) {
            for (int c = 0; c < sizeX; ++c) {
                int value = raw(c, r);
                bytes.push_back(char(value & 0xFF));
                bytes.push_back(char((value >> 8) & 0xFF));
            }
        }
        temp.write(std::string("worlds/Test/") + name, bytes);
    }

    // The default quality of 3 takes Terrain.kq itself even when reduced files lie beside it. The
    // XML document dies when this returns, so LoadConfig must have copied what LoadAsyncData needs
    // later. A failed ASSERT leaves this helper but not the calling test.
    void configure(Terrain& terrain, const std::string& terrainXml, int quality = 3) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(terrainXml.c_str()), tinyxml2::XML_SUCCESS) << terrainXml;
        Terrain::LoadSettings settings;
        settings.graphicsQuality = quality;
        terrain.LoadConfig(document.FirstChildElement("Terrain"), "Test", settings);
    }
};

// A raw sample that differs everywhere, so a wrong corner shows.
int varied(int c, int r) {
    // The remainder term keeps cells from being flat planes, so the two triangles of a cell give
    // different heights. Cell (5, 9) has corners 1152, 1163, 1165 and 1172, and its diagonals sum
    // to 2324 and 2328. The largest value on a 1025 grid is below 21500, well within 16 bits.
    return 1000 + 7 * c + 13 * r + (c * r) % 5;
}

// With the default radius of 65536 and a cell of 128, the 1024 cells span -65536 to 65536 exactly,
// so a column is (x + 65536) / 128.
TEST_F(TerrainTest, HeightsFollowTheGridCornersAndTheDiagonalSplit) {
    writeHeights("Terrain.kq", 1025, 1025, varied);
    Terrain terrain;
    configure(terrain, R"(<Terrain Use="1"><Size X="1025" Y="1025" Cell="128" DeltaHeight="100"/></Terrain>)");
    terrain.LoadAsyncData();
    auto h = [](int c, int r) { return float(varied(c, r) - 100); };

    EXPECT_FLOAT_EQ(terrain.GetHeight(-65536.0f, -65536.0f), h(0, 0));
    // Column 1024 is not below sizeX - 1: outside.
    EXPECT_EQ(terrain.GetHeight(65536.0f, 100.0f), 0.0f);
    // Just below the low edge truncates to column 0: the edge cell's plane
    // goes on.
    float below = terrain.GetHeight(-65536.0f - 10.0f, -65536.0f);
    // The offset into the cell is -10 / 128 here, not clamped to 0: 900 - 0.078125 * 7 = 899.453.
    EXPECT_NEAR(below, h(0, 0) - 10.0f / 128.0f * (h(1, 0) - h(0, 0)), 1e-3);
    // On the cell's left edge, inside in y: the lower-right triangle.
    float x0 = 5 * 128.0f - 65536.0f, y0 = 9 * 128.0f - 65536.0f;
    // A point on the left edge is not strictly inside the upper-left triangle, so the other plane
    // answers: 1052 + 0.25 * 9 = 1054.25. The upper-left plane would give 1055.25, far outside the
    // tolerance.
    EXPECT_NEAR(terrain.GetHeight(x0, y0 + 32.0f), h(5, 9) + 32.0f / 128.0f * (h(6, 10) - h(6, 9)), 1e-3);
    // Strictly inside the upper-left triangle (P00, P11, P01).
    float upper = terrain.GetHeight(x0 + 16.0f, y0 + 96.0f);
    // A quarter-free check of the other plane: 1052 + 0.125 * 7 + 0.75 * 13 = 1062.625, where the
    // lower-right plane would give 1060.125.
    float expected = h(5, 9) + 16.0f / 128.0f * (h(6, 10) - h(5, 10)) + 96.0f / 128.0f * (h(5, 10) - h(5, 9));
    EXPECT_NEAR(upper, expected, 2e-3);
}

TEST_F(TerrainTest, SizeDefaultsAndTheirReplacements) {
    // Zero counts as missing for all three attributes. A negative cell or radius is kept, while a
    // negative height scale falls back to 1. No height file is written, so these values come from
    // the XML alone.
    const struct {
        const char* size;
        float cell;
        int radius;
        float scale;
    } cases[] = {
        {R"(<Size X="3" Y="3"/>)", 128.0f, 65536, 1.0f},
        {R"(<Size X="3" Y="3" Cell="0" RadiusWorld="0" HeightScale="0"/>)", 128.0f, 65536, 1.0f},
        {R"(<Size X="3" Y="3" HeightScale="-2"/>)", 128.0f, 65536, 1.0f},
        {R"(<Size X="3" Y="3" Cell="-4" RadiusWorld="-5" HeightScale="0.5"/>)", -4.0f, -5, 0.5f},
        {R"(<Size X="65539" Y="3"/>)", 128.0f, 65536, 1.0f}, // sizes keep their low 16 bits: 3
    };
    for (const auto& c : cases) {
        Terrain terrain;
        configure(terrain, std::string(R"(<Terrain Use="1">)") + c.size + "</Terrain>");
        EXPECT_EQ(terrain.cell, c.cell) << c.size;
        EXPECT_EQ(terrain.worldRadius, c.radius) << c.size;
        EXPECT_EQ(terrain.heightScale, c.scale) << c.size;
        EXPECT_EQ(terrain.sizeX, 3) << c.size;
        EXPECT_FALSE(terrain.wideIndices) << c.size;
    }
}

TEST_F(TerrainTest, TheGraphicsQualityPicksAReducedHeightFile) {
    // Reducing keeps the extent of the ground: a side of 65 becomes 64 / 4 + 1 = 17 or 64 / 2 + 1
    // = 33 while the cell grows by the same factor, so 16 * 512 and 32 * 256 both equal 64 * 128 =
    // 8192. The 1025 file goes the other way, with a cell of 8. A quality whose variant is absent
    // falls back to Terrain.kq.
    const struct {
        int quality;
        std::vector<const char*> variants;
        const char* chosen;
        int side;
        float cell;
    } cases[] = {
        {0, {"TerrainX4.kq", "TerrainX2.kq"}, "TerrainX4.kq", 17, 512.0f},
        {1, {"TerrainX2.kq"}, "TerrainX2.kq", 33, 256.0f},
        {1, {}, "Terrain.kq", 65, 128.0f},
        {2, {"TerrainX4.kq", "TerrainX2.kq"}, "TerrainX2.kq", 33, 256.0f},
        {3, {"TerrainX4.kq", "TerrainX2.kq"}, "Terrain.kq", 65, 128.0f},
        {4, {"Terrain1025.kq"}, "Terrain1025.kq", 1025, 128.0f * 64.0f / 1024.0f},
        {4, {}, "Terrain.kq", 65, 128.0f},
    };
    for (const auto& c : cases) {
        // A folder for each case, replacing the search path from SetUp, so that variants written
        // for one case are not found by the next.
        testing_support::TempDir folder;
        engine::FileUtils::getInstance()->setSearchPaths({folder.path()});
        // The files are empty because the choice depends on which of them exist; the samples are
        // not loaded in this test.
        folder.write("worlds/Test/Terrain.kq", "");
        for (const char* variant : c.variants)
            folder.write(std::string("worlds/Test/") + variant, "");
        Terrain terrain;
        configure(terrain, R"(<Terrain Use="1"><Size X="65" Y="65"/></Terrain>)", c.quality);
        // Placed after configure, as the message reads the path that LoadConfig chose.
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " chose " << terrain.heightFilePath);
        EXPECT_EQ(terrain.heightFilePath, folder.file(std::string("worlds/Test/") + c.chosen));
        EXPECT_EQ(terrain.sizeX, c.side);
        EXPECT_EQ(terrain.sizeY, c.side);
        EXPECT_FLOAT_EQ(terrain.cell, c.cell);
        // Of the sides above only 1025 reaches the limit, with 1050625 samples; 65 * 65 is 4225.
        EXPECT_EQ(terrain.wideIndices, c.side * c.side >= 65535);
    }
}

// Grids too small to reduce keep their own file instead of dividing by 0.
TEST_F(TerrainTest, ATinyGridTakesOnlyTheVariantsItCanBeReducedTo) {
    temp.write("worlds/Test/TerrainX4.kq", "");
    temp.write("worlds/Test/TerrainX2.kq", "");
    // Quarter size would leave (3 - 1) / 4 = 0 cells, so the X4 file is passed over although
    // quality 0 prefers it. Half size leaves one cell, which is a side of 2 and a cell of 256.
    Terrain tiny;
    configure(tiny, R"(<Terrain Use="1"><Size X="3" Y="3"/></Terrain>)", 0);
    EXPECT_EQ(tiny.heightFilePath, temp.file("worlds/Test/TerrainX2.kq"));
    EXPECT_EQ(tiny.sizeX, 2);
    EXPECT_FLOAT_EQ(tiny.cell, 256.0f);
    // A side of one sample has no cells to divide among, so neither variant fits and the cell must
    // stay a finite number.
    Terrain single;
    configure(single, R"(<Terrain Use="1"><Size X="1" Y="1"/></Terrain>)", 0);
    EXPECT_EQ(single.sizeX, 1);
    EXPECT_TRUE(std::isfinite(single.cell));
}

TEST_F(TerrainTest, AnOversizedGridSwitchesTheTerrainOff) {
    Terrain terrain;
    // One side over 4097 is enough to switch the terrain off, however small the other is; 4097 on
    // both sides is still accepted below.
    configure(terrain, R"(<Terrain Use="1"><Size X="4098" Y="1025"/></Terrain>)");
    EXPECT_FALSE(terrain.enabled);
    terrain.LoadAsyncData();
    // A disabled terrain keeps no samples at all, unlike a short height file, which leaves a grid
    // of zeros.
    EXPECT_TRUE(terrain.heights.empty());
    Terrain largest;
    configure(largest, R"(<Terrain Use="1"><Size X="4097" Y="4097"/></Terrain>)");
    EXPECT_TRUE(largest.enabled);
}

TEST_F(TerrainTest, ATerrainNotInUseRecordsItsFileAndNothingElse) {
    temp.write("worlds/Test/Terrain.kq", "");
    Terrain terrain;
    configure(terrain, R"(<Terrain Use="0" RenderAfterObjects="2"><Size X="9" Y="9" Cell="4"/>
        <Effect PrototypeID="5" DeltaZ="1"/></Terrain>)");
    // The file path, world path and render order are taken even with Use="0". Size, cell and
    // effects are not, so the cell stays at its default of 128 instead of the 4 in the XML.
    EXPECT_EQ(terrain.heightFilePath, temp.file("worlds/Test/Terrain.kq"));
    EXPECT_EQ(terrain.worldPath, "Test");
    EXPECT_EQ(terrain.renderAfterObjects, 2);
    EXPECT_EQ(terrain.sizeX, 0);
    EXPECT_EQ(terrain.cell, 128.0f);
    EXPECT_TRUE(terrain.effects.empty());
    terrain.LoadAsyncData();
    EXPECT_TRUE(terrain.heights.empty());
    // With no grid and no changes, a height query answers 0 and does not touch the empty samples.
    EXPECT_EQ(terrain.GetHeight(0, 0), 0.0f);
}

TEST_F(TerrainTest, TheBaseFolderAndTheEffectsAreReadAsGiven) {
    temp.write("worlds/Shared/Terrain.kq", "");
    Terrain terrain;
    // WorldBasePath replaces the world's own folder when the height file is looked up.
    configure(terrain, R"(<Terrain Use="1" WorldBasePath="Shared">
        <Effect PrototypeID="7" DeltaZ="-3"/><Effect PrototypeID="0" DeltaZ="9"/><Effect PrototypeID="8"/>
        <TextureDetail Name="detail" Scale="4" Factor="0"/><Specular Shininess="8" Strength="0.5"/></Terrain>)");
    EXPECT_EQ(terrain.heightFilePath, temp.file("worlds/Shared/Terrain.kq"));
    // The effect with prototype 0 is dropped and the others keep their order. An ASSERT, since the
    // lines below index the list.
    ASSERT_EQ(terrain.effects.size(), 2u);
    EXPECT_EQ(terrain.effects[0].prototypeId, 7);
    EXPECT_EQ(terrain.effects[0].deltaZ, -3);
    EXPECT_EQ(terrain.effects[1].prototypeId, 8);
    EXPECT_EQ(terrain.detailScale, 4.0f);
    // A factor of 0 is replaced by 1, as a height scale of 0 is.
    EXPECT_EQ(terrain.detailFactor, 1.0f);
    EXPECT_TRUE(terrain.specular);
}

// A flat grid at height 0 with change areas over it.
class TerrainChangeTest : public TerrainTest {
protected:
    void SetUp() override {
        // An override replaces the base SetUp, so it has to be called by hand; without it the
        // search path would not lead to this test's folder.
        TerrainTest::SetUp();
        writeHeights("Terrain.kq", 9, 9, [](int, int) { return 0; });
    }
    void load(Terrain& terrain, const std::string& changes) {
        // Nine samples 10 apart with a radius of 40 cover -40 to 40 on both axes, so the origin is
        // the middle of the grid.
        configure(terrain, R"(<Terrain Use="1"><Size X="9" Y="9" Cell="10" RadiusWorld="40"/><HeightChange>)" +
                               changes + "</HeightChange></Terrain>");
        terrain.LoadAsyncData();
    }
};

TEST_F(TerrainChangeTest, FlatChangesResetsAndInclines) {
    Terrain terrain;
    load(terrain, R"(<Change StartX="0" StartY="0" EndX="20" EndY="20" Height="50"/>
                     <Change StartX="5" StartY="-30" EndX="5" EndY="-10" Height="70"/>
                     <Reset X0="2" Y0="2" X1="12" Y1="2" X2="2" Y2="12"/>
                     <ChangeIncline><v0 X="-30" Y="-30" Z="0"/><v1 X="-10" Y="-30" Z="0"/>
                                    <v2 X="-10" Y="-10" Z="20"/><v3 X="-30" Y="-10" Z="20"/></ChangeIncline>)");
    ASSERT_EQ(terrain.changeRects.size(), 1u) << "a change of no width is dropped";
    // Changes are consulted before the grid, and a reset triangle cuts a hole back to it. The
    // incline rises from 0 at y = -30 to 20 at y = -10, so its height is y + 30: 12 at y = -18 and
    // 5 at y = -25. Triangles exclude their edges, which is why (7, 2) keeps the change and (-20,
    // -20), on the diagonal from v0 to v2, falls through to the ground at 0 instead of 10.
    const struct {
        float x, y, height;
    } cases[] = {
        {15, 15, 50},   // inside the rectangle
        {0, 0, 50},     // its corner, inclusive
        {4, 4, 0},      // inside the reset triangle: the grid's height
        {7, 2, 50},     // on the reset triangle's edge: still the change
        {5, -20, 0},    // where the dropped change would be
        {-20, -18, 12}, // up the incline, in its (v0, v2, v3) half
        {-15, -25, 5},  // in its (v0, v1, v2) half
        {-20, -20, 0},  // on the line between the halves: in neither
        {30, 30, 0},    // nothing there
        {100, 100, 0},  // off the grid, nothing there
    };
    for (const auto& c : cases)
        EXPECT_NEAR(terrain.GetHeight(c.x, c.y), c.height, 1e-3) << c.x << ", " << c.y;
}

TEST_F(TerrainChangeTest, ChangesApplyOffTheGridAndOnAGridOfNoSize) {
    Terrain terrain;
    configure(terrain, R"(<Terrain Use="1"><HeightChange>
        <Change StartX="1000" StartY="1000" EndX="2000" EndY="2000" Height="5"/></HeightChange></Terrain>)");
    terrain.LoadAsyncData();
    // No Size element leaves the grid at 0 x 0, yet the change rectangle still answers; elsewhere
    // the height is 0.
    EXPECT_EQ(terrain.sizeX, 0);
    EXPECT_EQ(terrain.GetHeight(1500, 1500), 5.0f);
    EXPECT_EQ(terrain.GetHeight(0, 0), 0.0f);
}

TEST_F(TerrainChangeTest, AVerticalInclineGivesNoHeight) {
    Terrain terrain;
    // All four corners on one vertical line in x: the plane has no height.
    load(terrain, R"(<ChangeIncline><v0 X="0" Y="0" Z="0"/><v1 X="0" Y="0" Z="10"/>
                                    <v2 X="0" Y="10" Z="10"/><v3 X="0" Y="10" Z="0"/></ChangeIncline>)");
    float height = 0.0f;
    // Solving such a plane for the height would divide by a normal without a z part. The query
    // must report no change, and GetHeight must fall back to a finite value. The point lies on the
    // line that the corners project to.
    EXPECT_FALSE(terrain.GetChangedHeight(0.0f, 5.0f, height));
    EXPECT_TRUE(std::isfinite(terrain.GetHeight(0.0f, 5.0f)));
}

TEST(IsPointInTriangleTest, EdgesAndCornersAreOutside) {
    // The slanted side is x + y = 10, so (5, 5) lies on it and counts as outside, while (4.9, 4.9)
    // sums to 9.8 and is inside. Inclines and reset triangles depend on this strictness at their
    // borders.
    Vec3 a{0, 0, 0}, b{10, 0, 0}, c{0, 10, 0};
    const struct {
        float x, y;
        bool inside;
    } cases[] = {{1, 1, true},   {0, 5, false},      {5, 0, false},  {5, 5, false}, {0, 0, false},
                 {10, 0, false}, {4.9f, 4.9f, true}, {-1, 1, false}, {11, 1, false}};
    for (const auto& c2 : cases)
        EXPECT_EQ(IsPointInTriangle(a, b, c, c2.x, c2.y), c2.inside) << c2.x << ", " << c2.y;
    EXPECT_FALSE(IsPointInTriangle(a, a, a, 0, 0)) << "a degenerate triangle holds nothing";
}

// A 65 x 65 grid with a hill of raw height 1100 in the middle over 100.
class TerrainRayTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        // The hill is a diamond: samples fewer than 8 grid steps from (32, 32), counting steps
        // along columns and rows. With a cell of 16 and a radius of 512 that sample lies at world
        // (0, 0), and the sides climb 1000 within one cell.
        writeHeights("Terrain.kq", 65, 65,
                     [](int c, int r) { return std::abs(c - 32) + std::abs(r - 32) < 8 ? 1100 : 100; });
    }
    void load(Terrain& terrain, int deltaHeight) {
        // DeltaHeight is subtracted from the samples, and it also decides whether a ray has any
        // bounds to march through: at 0 the rays find nothing.
        configure(terrain, R"(<Terrain Use="1"><Size X="65" Y="65" Cell="16" RadiusWorld="512" DeltaHeight=")" +
                               std::to_string(deltaHeight) + R"("/></Terrain>)");
        terrain.LoadAsyncData();
    }
};

TEST_F(TerrainRayTest, ARayDownFindsTheGroundUnderIt) {
    Terrain terrain;
    load(terrain, 2000);
    Vec3 hit;
    // Ground at raw 100 - 2000 = -1900 away from the hill.
    float distance = terrain.IntersectRay({-400, -400, 0}, {0, 0, -1}, hit);
    EXPECT_NEAR(hit.z, -1900.0f, 1e-2);
    EXPECT_NEAR(distance, 1900.0f, 1e-2);
    EXPECT_NEAR(hit.x, -400.0f, 1e-3);
    // Onto the hill top at -900.
    terrain.IntersectRay({0, 0, 0}, {0, 0, -1}, hit);
    EXPECT_NEAR(hit.z, -900.0f, 1e-2);
}

TEST_F(TerrainRayTest, MissesAndDegenerateBounds) {
    Terrain flatBound;
    load(flatBound, 0);
    Vec3 hit{1, 2, 3};
    // A miss is reported as a distance of 0, so the hit point is preset to values that would show
    // if it were overwritten.
    EXPECT_EQ(flatBound.IntersectRay({0, 0, 100}, {0, 0, -1}, hit), 0.0f) << "no bound, no hit";
    EXPECT_EQ(hit.x, 1.0f) << "the hit point is left alone";

    Terrain terrain;
    load(terrain, 2000);
    EXPECT_EQ(terrain.IntersectRay({-400, -400, 0}, {0, 0, 1}, hit), 0.0f) << "a ray going up leaves the bounds";
    // Started below the ground: no march; the bisection between the origin
    // and its first step keeps moving towards the origin, as the ground
    // stays above every midpoint.
    Vec3 origin{-400, -400, -1950};
    float distance = terrain.IntersectRay(origin, {0, 0, 1}, hit);
    // The ground is 50 above the origin, but the result is the origin itself at distance 0. The
    // hit point is written here, unlike in the miss on the flat bound.
    EXPECT_NEAR(distance, 0.0f, 1e-3);
    EXPECT_NEAR(hit.z, -1950.0f, 1e-3);
}

// --- mesh data ---

struct MeshCase {
    // The two switches that decide the vertex layout, followed by the layout they should give and
    // its size in bytes.
    bool lightingDisabled;
    bool normalMapping;
    Terrain::VertexLayout layout;
    std::size_t stride;
};

class TerrainMeshTest : public TerrainTest {
protected:
    // With 5 samples a side, a cell of 2 and a radius of 4, the grid covers -4 to 4. The terrain
    // comes back with its vertex data already built by LoadAsyncData.
    std::unique_ptr<Terrain> build(const MeshCase& mesh, const std::function<int(int, int)>& raw, int side = 5) {
        writeHeights("Terrain.kq", side, side, raw);
        auto terrain = std::make_unique<Terrain>();
        tinyxml2::XMLDocument document;
        std::string xml = R"(<Terrain Use="1"><Size X=")" + std::to_string(side) + R"(" Y=")" + std::to_string(side) +
                          R"(" Cell="2" RadiusWorld="4" DeltaHeight="10"/></Terrain>)";
        // The result is not asserted, because a fatal assertion needs a function that returns
        // void.
        document.Parse(xml.c_str());
        Terrain::LoadSettings settings;
        settings.lightingDisabled = mesh.lightingDisabled;
        settings.normalMapping = mesh.normalMapping;
        terrain->LoadConfig(document.FirstChildElement("Terrain"), "Test", settings);
        terrain->LoadAsyncData();
        return terrain;
    }
    // The vertex size is in bytes and the offset in floats, hence the division by 4: vertex 7 of
    // 56 bytes with offset 5 starts at float 98 + 5 = 103. Offset 0 is the position, 5 the normal,
    // 8 and 11 the two tangent vectors. Nothing checks the range.
    static Vec3 at(const Terrain::GridVertexData& data, std::size_t vertex, std::size_t offset) {
        const float* f = data.floats.data() + vertex * data.vertexSize / 4 + offset;
        return {f[0], f[1], f[2]};
    }
};

// Position and texture coordinates take 5 floats, a normal makes 8 and two tangent vectors make
// 14, which gives 20, 32 and 56 bytes. Normal mapping has no effect while lighting is disabled.
const MeshCase kMeshCases[] = {
    {true, false, Terrain::VertexLayout::Plain, 20},
    {true, true, Terrain::VertexLayout::Plain, 20},
    {false, false, Terrain::VertexLayout::Lit, 32},
    {false, true, Terrain::VertexLayout::Tangent, 56},
};

TEST_F(TerrainMeshTest, LayoutsPositionsAndTextureCoordinates) {
    for (const MeshCase& mesh : kMeshCases) {
        auto terrain = build(mesh, [](int c, int r) { return 20 + c + 2 * r; });
        const Terrain::GridVertexData* data = terrain->GetGridVertexData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->layout, mesh.layout);
        EXPECT_EQ(data->vertexSize, mesh.stride);
        ASSERT_EQ(data->floats.size() * 4, 25 * mesh.stride);
        // Vertex 7 is sample (2, 1).
        Vec3 position = at(*data, 7, 0);
        // Column 2 gives x = 2 * 2 - 4 = 0 and row 1 gives y = 1 * 2 - 4 = -2. The texture
        // coordinates are 2 / 4 = 0.5 and, counted from the other end, 1 - 1 / 4 = 0.75.
        EXPECT_EQ(position.x, 0.0f);
        EXPECT_EQ(position.y, -2.0f);
        EXPECT_EQ(position.z, 20 + 2 + 2 - 10);
        EXPECT_FLOAT_EQ(data->floats[7 * mesh.stride / 4 + 3], 0.5f);
        EXPECT_FLOAT_EQ(data->floats[7 * mesh.stride / 4 + 4], 0.75f);
        // The lowest sample is the first one, 20 - 10.
        EXPECT_EQ(terrain->minHeight, 10.0f);
        // The terrain owns the vertex data, so the pointer taken above must not be used past this
        // call.
        terrain->ReleaseGridVertexData();
        EXPECT_EQ(terrain->GetGridVertexData(), nullptr);
    }
}

TEST_F(TerrainMeshTest, FlatGroundPointsUpAndASlopeLeansAsWorkedByHand) {
    // Raw height rises by 1 a column: dz/dx = 1 / cell 2, so the normal is
    // (-1, 0, 2) / sqrt(5) everywhere.
    const Vec3 slopeNormal{-1.0f / std::sqrt(5.0f), 0.0f, 2.0f / std::sqrt(5.0f)};
    // The plain layout has no normals, so just the two lit layouts are compared.
    for (const MeshCase& mesh : {kMeshCases[2], kMeshCases[3]}) {
        auto flat = build(mesh, [](int, int) { return 30; });
        auto slope = build(mesh, [](int c, int) { return 30 + c; });
        // All 25 vertices are checked because those on the border have fewer neighbouring
        // triangles, and their normals must still come out the same as inside.
        for (std::size_t k = 0; k < 25; ++k) {
            Vec3 up = at(*flat->GetGridVertexData(), k, 5);
            EXPECT_NEAR(up.x, 0.0f, 1e-6);
            EXPECT_NEAR(up.y, 0.0f, 1e-6);
            EXPECT_NEAR(up.z, 1.0f, 1e-6);
            Vec3 leaning = at(*slope->GetGridVertexData(), k, 5);
            EXPECT_NEAR(leaning.x, slopeNormal.x, 1e-5) << k;
            EXPECT_NEAR(leaning.y, slopeNormal.y, 1e-5) << k;
            EXPECT_NEAR(leaning.z, slopeNormal.z, 1e-5) << k;
        }
    }
}

TEST_F(TerrainMeshTest, TangentFramesAreOrthonormal) {
    // The remainder makes the ground uneven, between 100 and 110, so neighbouring triangles lean
    // differently and the frames have to be made perpendicular after averaging or similar mixing
    // could skew them.
    auto terrain = build(
        kMeshCases[3], [](int c, int r) { return 100 + (c * c + 3 * r) % 11; }, 9);
    const Terrain::GridVertexData* data = terrain->GetGridVertexData();
    for (std::size_t k = 0; k < data->vertexCount; ++k) {
        Vec3 n = at(*data, k, 5), t = at(*data, k, 8), b = at(*data, k, 11);
        auto dot = [](const Vec3& a, const Vec3& c) { return a.x * c.x + a.y * c.y + a.z * c.z; };
        EXPECT_NEAR(dot(n, n), 1.0f, 1e-4) << k;
        EXPECT_NEAR(dot(t, t), 1.0f, 1e-4) << k;
        EXPECT_NEAR(dot(b, b), 1.0f, 1e-4) << k;
        EXPECT_NEAR(dot(n, t), 0.0f, 1e-4) << k;
        EXPECT_NEAR(dot(n, b), 0.0f, 1e-4) << k;
        EXPECT_NEAR(dot(t, b), 0.0f, 1e-4) << k;
        // The products above would also accept a frame turned upside down, so the direction of the
        // normal is checked on its own.
        EXPECT_GT(n.z, 0.0f) << k;
    }
}

// The plain layout is written straight into its vertices; the lit layouts
// still go through separate sample arrays. Both must place every sample as
// the plain rule does, to the bit: random grids, square or not, one-sample
// sides, height files shorter than the grid, and odd cells, radii, deltas
// and scales.
TEST(TerrainPlainMeshTest, EverySampleMatchesTheRuleOverRandomGrids) {
    // The fixed seed repeats the same grids from run to run. The draws share one generator, so
    // adding or moving one changes the grids that follow.
    std::mt19937 random(84);
    std::uniform_int_distribution<int> side(1, 40);
    std::uniform_int_distribution<int> raw(0, 65535);
    std::uniform_real_distribution<float> cell(0.5f, 300.0f), scale(-3.0f, 3.0f);
    std::uniform_int_distribution<int> radius(0, 100000), delta(-40000, 40000);
    for (int trial = 0; trial < 60; ++trial) {
        Terrain terrain;
        // The fields are set directly so that BuildPreCalculateData runs without XML or files, and
        // with values LoadConfig would replace, such as a negative height scale.
        terrain.gridMesh = true;
        terrain.sizeX = static_cast<std::uint16_t>(side(random));
        terrain.sizeY = static_cast<std::uint16_t>(side(random));
        terrain.cell = cell(random);
        terrain.worldRadius = radius(random);
        terrain.deltaHeight = delta(random);
        terrain.heightScale = trial % 3 == 0 ? 1.0f : scale(random);
        const std::size_t count = std::size_t(terrain.sizeX) * terrain.sizeY;
        // Every fourth grid has a short height file (down to none at all).
        const std::size_t kept = trial % 4 == 1 ? std::size_t(random()) % (count + 1) : count;
        for (std::size_t k = 0; k < kept; ++k)
            terrain.heights.push_back(static_cast<std::uint16_t>(raw(random)));

        std::vector<float> expected;
        for (std::size_t k = 0; k < count; ++k) {
            const int column = int(k % terrain.sizeX), row = int(k / terrain.sizeX);
            // A sample past the end of the height data counts as raw 0, which still goes through
            // the delta and the scale.
            const float sample = k < terrain.heights.size() ? float(terrain.heights[k]) : 0.0f;
            // A side of one sample has a span of 0, so 1 is used instead to avoid dividing by it.
            const float uSpan = terrain.sizeY > 1 ? float(terrain.sizeY - 1) : 1.0f;
            const float vSpan = terrain.sizeX > 1 ? float(terrain.sizeX - 1) : 1.0f;
            // The results are compared for exact equality, so the arithmetic must keep this order
            // and stay in float; an equivalent formula could round differently.
            expected.insert(expected.end(), {float(column) * terrain.cell - float(terrain.worldRadius),
                                             float(row) * terrain.cell - float(terrain.worldRadius),
                                             (sample - float(terrain.deltaHeight)) * terrain.heightScale,
                                             float(column) / uSpan, 1.0f - float(row) / vSpan});
        }
        const std::string grid = "trial " + std::to_string(trial) + ": " + std::to_string(terrain.sizeX) + " x " +
                                 std::to_string(terrain.sizeY) + ", " + std::to_string(kept) + " samples";

        terrain.settings.lightingDisabled = true;
        terrain.BuildPreCalculateData();
        const Terrain::GridVertexData* plain = terrain.GetGridVertexData();
        ASSERT_NE(plain, nullptr) << grid;
        EXPECT_EQ(plain->layout, Terrain::VertexLayout::Plain) << grid;
        EXPECT_EQ(plain->vertexCount, count) << grid;
        EXPECT_EQ(plain->floats, expected) << grid;

        // The layout is chosen when the data is built, so the same terrain is rebuilt with the
        // other setting and the pointer is fetched again.
        terrain.settings.lightingDisabled = false;
        terrain.BuildPreCalculateData();
        const Terrain::GridVertexData* lit = terrain.GetGridVertexData();
        ASSERT_EQ(lit->floats.size(), count * 8) << grid;
        for (std::size_t k = 0; k < count; ++k) {
            // The first five floats of a lit vertex are laid out as in the plain one; the
            // remaining three hold the normal and are not compared here.
            for (std::size_t f = 0; f < 5; ++f)
                ASSERT_EQ(lit->floats[k * 8 + f], expected[k * 5 + f]) << grid << ", vertex " << k << " float " << f;
        }
    }
}

TEST_F(TerrainMeshTest, AShortHeightFileBuildsNoMeshAndAnswersFromZero) {
    // Ten bytes are 5 samples where 25 are needed. They are not zero, so the check on the heights
    // shows that a short file is discarded whole instead of being padded.
    temp.write("worlds/Test/Terrain.kq", std::string(10, '\x01'));
    Terrain terrain;
    configure(terrain, R"(<Terrain Use="1"><Size X="5" Y="5" Cell="2" RadiusWorld="4" DeltaHeight="10"/></Terrain>)");
    terrain.LoadAsyncData();
    EXPECT_EQ(terrain.GetGridVertexData(), nullptr);
    EXPECT_EQ(terrain.heights, std::vector<std::uint16_t>(25, 0));
    // Raw 0 less the delta of 10.
    EXPECT_FLOAT_EQ(terrain.GetHeight(0.5f, 0.5f), -10.0f);
}

// The generated sample world, plain and compressed, at full and half
// resolution: the hill top is 12 * 40 raw units above the flat ground.
TEST_F(TerrainTest, TheGeneratedSampleWorldLoadsAtEachResolution) {
    // Qualities 2 and 1 both lead to the half-size grid, with 64 / 2 + 1 = 33 samples a side and a
    // doubled cell, so the world positions and heights checked below hold for each case.
    const struct {
        bool compressed;
        int quality;
        int side;
        float cell;
    } cases[] = {{false, 3, 65, 128.0f}, {true, 3, 65, 128.0f}, {false, 2, 33, 256.0f}, {true, 1, 33, 256.0f}};
    for (const auto& c : cases) {
        testing_support::TempDir folder;
        engine::FileUtils::getInstance()->setSearchPaths({folder.path()});
        world_fixtures::WorldOptions options;
        options.name = "Test";
        options.compressed = c.compressed;
        ASSERT_TRUE(world_fixtures::WriteWorld(folder.file("worlds/Test"), options));
        tinyxml2::XMLDocument document;
        std::string xml = world_fixtures::WorldXml(options);
        ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        Terrain terrain;
        Terrain::LoadSettings settings;
        settings.graphicsQuality = c.quality;
        // The terrain element sits inside a World element here, so the configure helper, which
        // looks for it at the top of the document, does not fit.
        terrain.LoadConfig(document.FirstChildElement("World")->FirstChildElement("Terrain"), "Test", settings);
        terrain.LoadAsyncData();
        SCOPED_TRACE(testing::Message() << "compressed " << c.compressed << ", quality " << c.quality);
        EXPECT_EQ(terrain.sizeX, c.side);
        EXPECT_FLOAT_EQ(terrain.cell, c.cell);
        EXPECT_NEAR(terrain.GetHeight(0.0f, 0.0f), 480.0f, 1e-3);
        EXPECT_NEAR(terrain.GetHeight(-3500.0f, 3500.0f), 0.0f, 1e-3);
        EXPECT_NEAR(terrain.GetHeight(-2800.0f, -2700.0f), 15.0f, 1e-3) << "the flat change";
        EXPECT_EQ(terrain.minHeight, 0.0f);
        EXPECT_NE(terrain.GetGridVertexData(), nullptr);
    }
}

} // namespace
