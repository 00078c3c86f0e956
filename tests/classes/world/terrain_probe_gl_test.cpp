#include "classes/world/terrain.h"

#include "engine/core/mat4.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>

namespace {

using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kGreen;
using testing_support::kRed;
using testing_support::kWhite;
using testing_support::Pixel;

constexpr Pixel kYellow{255, 255, 0, 255};

// A flat 3 x 3 terrain of 128-unit cells around the origin, seen from above
// through an orthographic projection of 384 x 384 units on the 64 x 64 view,
// so a world point (x, y) lands on pixel ((x + 192) / 6, (y + 192) / 6).
class TerrainProbeGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(R"(<Terrain Use="1"><Size X="3" Y="3" Cell="128" RadiusWorld="128"/></Terrain>)"),
                  tinyxml2::XML_SUCCESS);
        terrain.LoadConfig(document.FirstChildElement("Terrain"), "Probe", Terrain::LoadSettings{});
        terrain.LoadAsyncData();
        engine::Mat4 projection;
        engine::Mat4::createOrthographicBounds(-192.0f, 192.0f, -192.0f, 192.0f, -1000.0f, 1000.0f, &projection);
        director->loadMatrix(engine::Director::MatrixStackType::PROJECTION, projection);
        Terrain::SetCurrentViewMatrixSource(nullptr);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
    }

    Terrain terrain;
};

TEST_F(TerrainProbeGlTest, DrawsTheCellCornersAndTheSurfacePointInTheirColours) {
    // (-40, -90) lies in cell (0, 0), below its diagonal: the triangle
    // P00 (-128, -128), P10 (0, -128), P11 (0, 0).
    terrain.DrawHeightProbe(-40.0f, -90.0f);
    glFinish();
    struct Probe {
        const char* name;
        int x, y; // inside the 10-pixel point, off the triangle's edges
        Pixel colour;
    };
    const Probe probes[] = {
        {"P00", 7, 14, kWhite}, {"P10", 36, 14, kBlue},       {"P11", 36, 28, kGreen},
        {"P01", 10, 32, kRed},  {"surface", 25, 17, kYellow}, {"nothing", 55, 55, kBlack},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(readPixel(probe.x, probe.y), probe.colour) << probe.name;
}

TEST_F(TerrainProbeGlTest, DrawsNothingOutsideTheGridAndRestoresTheFixedState) {
    terrain.DrawHeightProbe(1000.0f, 1000.0f);
    glFinish();
    for (int y = 0; y < kHeight; y += 4)
        for (int x = 0; x < kWidth; x += 4)
            ASSERT_EQ(readPixel(x, y), kBlack) << x << ", " << y;

    terrain.DrawHeightProbe(-40.0f, -90.0f);
    GLfloat pointSize = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    EXPECT_EQ(pointSize, 1.0f);
    GLfloat matrix[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    EXPECT_EQ(matrix[0], 1.0f);
    EXPECT_EQ(matrix[12], 0.0f);
}

} // namespace
