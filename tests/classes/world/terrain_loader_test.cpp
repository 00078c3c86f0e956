#include "classes/world/terrain.h"
#include "tests/classes/world/terrain_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using world_testing::waitForLoader;

// An enabled terrain of side x side samples whose raw heights are
// 100 * column + row, without grid data, so windows carry their own
// vertices.
void shape(Terrain& terrain, int side, bool wide) {
    terrain.enabled = true;
    terrain.sizeX = terrain.sizeY = static_cast<std::uint16_t>(side);
    terrain.cell = 10.0f;
    terrain.worldRadius = 100;
    terrain.wideIndices = wide;
    terrain.heights.resize(std::size_t(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            terrain.heights[std::size_t(r) * side + c] = static_cast<std::uint16_t>(100 * c + r);
}

Terrain::WindowRequest window(int x0, int y0, int width, int height, int n) {
    Terrain::WindowRequest request;
    request.x0 = static_cast<std::uint16_t>(x0);
    request.y0 = static_cast<std::uint16_t>(y0);
    request.width = static_cast<std::uint16_t>(width);
    request.height = static_cast<std::uint16_t>(height);
    request.capacity = 2 * n * n;
    return request;
}

// A strip over rows of W-long rows, written out by hand: each row pair gives
// (below, above) per column, rows joined by repeating the last index and the
// next row's first.
TEST(TerrainWindowIndicesTest, StripsMatchHandWrittenLists) {
    struct Case {
        const char* name;
        bool gridBuffer;
        int x0, y0, width, height;
        std::vector<std::uint32_t> expected;
    };
    // Grid of 5 x 5: with a grid buffer rows are 5 long and start at the
    // window's origin, else the window's own vertices are indexed from 0.
    const Case cases[] = {
        {"one cell on the grid", true, 1, 2, 2, 2, {16, 11, 17, 12}},
        {"two rows on the grid", true, 0, 0, 2, 3, {5, 0, 6, 1, 1, 10, 10, 5, 11, 6}},
        {"own vertices", false, 3, 3, 2, 3, {2, 0, 3, 1, 1, 4, 4, 2, 5, 3}},
        {"one row", true, 0, 0, 4, 1, {}},
        {"no columns", true, 0, 0, 0, 4, {}},
    };
    for (const Case& test : cases) {
        Terrain terrain;
        shape(terrain, 5, true);
        terrain.gridVertexBuffer = test.gridBuffer ? 1u : 0u;
        terrain.windowX0 = static_cast<std::uint16_t>(test.x0);
        terrain.windowY0 = static_cast<std::uint16_t>(test.y0);
        terrain.windowWidth = static_cast<std::uint16_t>(test.width);
        terrain.windowHeight = static_cast<std::uint16_t>(test.height);
        terrain.BuildWindowIndices();
        EXPECT_EQ(terrain.windowIndices32, test.expected) << test.name;
        terrain.gridVertexBuffer = 0; // no GL buffer to delete
    }
}

TEST(TerrainWindowIndicesTest, CountIsWidthPlusOneTimesRowsLessOneTimesTwoLessTwo) {
    struct Case {
        int width, height;
        std::size_t count;
    };
    const Case cases[] = {{1, 2, 2}, {3, 2, 6}, {3, 4, 22}, {64, 65, 8318}, {255, 255, 130046}, {7, 1, 0}};
    for (bool wide : {false, true}) {
        for (const Case& test : cases) {
            Terrain terrain;
            shape(terrain, 257, wide);
            terrain.windowWidth = static_cast<std::uint16_t>(test.width);
            terrain.windowHeight = static_cast<std::uint16_t>(test.height);
            terrain.BuildWindowIndices();
            const std::size_t count = wide ? terrain.windowIndices32.size() : terrain.windowIndices16.size();
            EXPECT_EQ(count, test.count) << test.width << " x " << test.height << (wide ? " wide" : " narrow");
            // The strip ends on the last column of the last row but one.
            if (test.count != 0 && !wide) {
                EXPECT_EQ(terrain.windowIndices16.back(), (test.height - 2) * test.width + test.width - 1);
            }
        }
    }
}

// Windows at the grid's edges fit; past them or past the capacity the
// loader refuses them.
TEST(TerrainLoaderWindowTest, WindowsOutsideTheGridOrCapacityAreRefused) {
    struct Case {
        const char* name;
        int x0, y0, width, height, n;
        bool fits;
    };
    const Case cases[] = {
        {"whole grid", 0, 0, 300, 300, 300, true},     {"at the far edge", 45, 45, 255, 255, 255, true},
        {"255 cap", 0, 0, 255, 255, 255, true},        {"one column past", 46, 0, 255, 10, 255, false},
        {"one row past", 0, 46, 10, 255, 255, false},  {"origin outside", 300, 300, 1, 2, 4, false},
        {"over capacity", 0, 0, 200, 200, 100, false},
    };
    for (const Case& test : cases) {
        Terrain terrain;
        shape(terrain, 300, true);
        Terrain::WindowRequest request = window(test.x0, test.y0, test.width, test.height, test.n);
        terrain.windowX0 = request.x0;
        terrain.windowY0 = request.y0;
        terrain.windowWidth = request.width;
        terrain.windowHeight = request.height;
        terrain.windowCapacity = request.capacity;
        EXPECT_EQ(terrain.WindowFits(), test.fits) << test.name;
    }
}

TEST(TerrainLoaderWindowTest, TheLoaderBuildsARequestedWindowWithItsOwnVertices) {
    Terrain terrain;
    shape(terrain, 8, false);
    ASSERT_TRUE(terrain.CanRequestWindow());
    terrain.RequestWindow(window(2, 3, 3, 2, 3));
    EXPECT_FALSE(terrain.CanRequestWindow());
    ASSERT_TRUE(waitForLoader(terrain, Terrain::kLoaderBuilt));
    // The vertex list has the capacity's size; the window's samples come
    // first, row by row.
    ASSERT_EQ(terrain.windowVertices.size(), 18u);
    const Terrain::PlainVertex& first = terrain.windowVertices[0];
    EXPECT_FLOAT_EQ(first.x, 2 * 10.0f - 100.0f);
    EXPECT_FLOAT_EQ(first.y, 3 * 10.0f - 100.0f);
    EXPECT_FLOAT_EQ(first.z, 203.0f);
    EXPECT_FLOAT_EQ(first.u, 2.0f / 7.0f);
    EXPECT_FLOAT_EQ(first.v, 1.0f - 3.0f / 7.0f);
    EXPECT_FLOAT_EQ(terrain.windowVertices[5].z, 100.0f * 4 + 4);
    EXPECT_EQ(terrain.windowIndices16, (std::vector<std::uint16_t>{3, 0, 4, 1, 5, 2}));
}

TEST(TerrainLoaderWindowTest, ARefusedWindowLeavesTheListsAndIdlesTheLoader) {
    Terrain terrain;
    shape(terrain, 8, true);
    terrain.windowIndices32 = {7, 7, 7};
    terrain.RequestWindow(window(6, 0, 4, 4, 4));
    ASSERT_TRUE(waitForLoader(terrain, Terrain::kLoaderIdle));
    EXPECT_EQ(terrain.windowIndices32, (std::vector<std::uint32_t>{7, 7, 7}));
    EXPECT_TRUE(terrain.CanRequestWindow());
}

TEST(TerrainLoaderWindowTest, BackBuffersAreMarkedForGrowthOnlyWhenTheCapacityGrows) {
    struct Step {
        int n;
        bool reallocate;
    };
    const Step steps[] = {{4, true}, {3, false}, {3, false}, {4, true}, {6, true}};
    Terrain terrain;
    shape(terrain, 16, true);
    for (const Step& step : steps) {
        terrain.reallocateBackBuffers = false;
        terrain.RequestWindow(window(0, 0, step.n, step.n, step.n));
        EXPECT_EQ(terrain.reallocateBackBuffers, step.reallocate) << step.n;
        EXPECT_EQ(terrain.windowCapacity, 2 * step.n * step.n);
        ASSERT_TRUE(waitForLoader(terrain, Terrain::kLoaderBuilt));
        terrain.loaderState.store(Terrain::kLoaderIdle, std::memory_order_release);
    }
}

TEST(TerrainLoaderWindowTest, NoRequestWhileDisabledStreamingOrBusy) {
    Terrain terrain;
    shape(terrain, 8, true);
    terrain.enabled = false;
    terrain.RequestWindow(window(0, 0, 2, 2, 2));
    EXPECT_EQ(terrain.loaderState.load(), Terrain::kLoaderIdle);
    EXPECT_EQ(terrain.windowWidth, 0);
    terrain.enabled = true;
    terrain.streaming = true;
    terrain.RequestWindow(window(0, 0, 2, 2, 2));
    EXPECT_EQ(terrain.windowWidth, 0);
}

// The first window waits until the full grid has reached the GPU.
TEST(TerrainLoaderWindowTest, TheLoaderWaitsForTheGridDataToBeReleased) {
    Terrain terrain;
    shape(terrain, 9, true);
    terrain.gridMesh = true;
    terrain.BuildPreCalculateData();
    ASSERT_NE(terrain.GetGridVertexData(), nullptr);
    terrain.RequestWindow(window(0, 0, 9, 9, 9));
    // The request stays with the loader, unbuilt, as long as the data is
    // there; a wrong early build would store 2 within this bound.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(terrain.loaderState.load(std::memory_order_acquire), Terrain::kLoaderRequested);
        std::this_thread::yield();
    }
    terrain.ReleaseGridVertexData();
    ASSERT_TRUE(waitForLoader(terrain, Terrain::kLoaderBuilt));
    EXPECT_EQ(terrain.windowIndices32.size(), std::size_t(10 * 8 * 2 - 2));
}

// Run under ThreadSanitizer as well: the hand-over through loaderState alone
// must order every window field and list.
TEST(TerrainLoaderThreadTest, RepeatedWindowRequestsHandOverCleanly) {
    Terrain terrain;
    shape(terrain, 64, false);
    for (int i = 0; i < 200; ++i) {
        const int width = 2 + i % 30;
        const int height = 2 + (i * 7) % 30;
        terrain.RequestWindow(window(i % 30, (i * 3) % 30, width, height, 32));
        ASSERT_TRUE(waitForLoader(terrain, Terrain::kLoaderBuilt)) << i;
        ASSERT_EQ(terrain.windowIndices16.size(), std::size_t((width + 1) * (height - 1) * 2 - 2)) << i;
        ASSERT_EQ(terrain.windowIndices16.front(), width) << i;
        terrain.loaderState.store(Terrain::kLoaderIdle, std::memory_order_release);
    }
}

TEST(TerrainLoaderThreadTest, ATerrainDestroyedWhileItsLoaderBuildsEndsCleanly) {
    for (int round = 0; round < 3; ++round) {
        auto terrain = std::make_unique<Terrain>();
        shape(*terrain, 1025, true);
        terrain->RequestWindow(window(0, 0, 1025, 1025, 1025));
        terrain.reset();
    }
}

TEST(TerrainLoaderThreadTest, AnIdleTerrainEndsAtOnce) {
    for (int i = 0; i < 50; ++i)
        Terrain terrain;
}

} // namespace
