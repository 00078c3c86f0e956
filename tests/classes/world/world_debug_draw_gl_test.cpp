#include "classes/render/render_client_state.h"
#include "classes/world/world.h"
#include "tests/classes/world/world_test_support.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>

namespace {

using testing_support::kBlack;
using testing_support::kRed;
using testing_support::Pixel;
// The 64 x 64 view sees 384 x 384 world units from above through an
// orthographic projection: world (x, y) lands on pixel ((x + 192) / 6,
// (y + 192) / 6). Lines are placed on pixel centres (x = 6k + 3 - 192), so
// that each covers one pixel column or row whatever the rasteriser's rule.
class WorldDebugDrawGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        savedClient_ = GetRenderClientState();
        engine::Mat4 projection;
        engine::Mat4::createOrthographicBounds(-192.0f, 192.0f, -192.0f, 192.0f, -1000.0f, 1000.0f, &projection);
        director->loadMatrix(engine::Director::MatrixStackType::PROJECTION, projection);
        director->loadMatrix(engine::Director::MatrixStackType::MODELVIEW, engine::Mat4::IDENTITY);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        world = std::make_unique<World>(1, actives);
    }
    void TearDown() override {
        world.reset();
        GetRenderClientState() = savedClient_;
        RendererGlTest::TearDown();
    }

    static int ToPixel(float world) { return static_cast<int>((world + 192.0f) / 6.0f); }

    RenderClientState savedClient_;
    EntityStorage actives;
    std::unique_ptr<World> world;
};

bool NearGrey(const Pixel& p) {
    // 0.5 lands on 127 or 128 by the driver's rounding.
    return p[0] >= 127 && p[0] <= 128 && p[1] == p[0] && p[2] == p[0];
}

TEST_F(WorldDebugDrawGlTest, BoxesAreRedAndGroundRectanglesGrey) {
    TestPrototype prototype(1, 0, class_code::kObject, 126.0f); // a 126-unit cube
    TestObject object;
    object.SetPrototype(&prototype);
    object.PlaceAt(0.0f, 0.0f);
    object.SetGroundRect({-147, -147, 147, 147});
    world->visiblePassives.emplace(0, &object);

    GetRenderClientState().setDebugFlag(RenderDebugFlag::BoundingBox, false);
    world->DrawPassiveBoxes();
    glFinish();
    EXPECT_EQ(readPixel(ToPixel(-63.0f), ToPixel(0.0f)), kBlack);

    GetRenderClientState().setDebugFlag(RenderDebugFlag::BoundingBox, true);
    world->DrawPassiveBoxes();
    glFinish();
    // The box's sides at x, y = +-63, the ground rectangle's at +-147.
    EXPECT_EQ(readPixel(ToPixel(-63.0f), ToPixel(3.0f)), kRed);
    EXPECT_EQ(readPixel(ToPixel(3.0f), ToPixel(63.0f)), kRed);
    EXPECT_TRUE(NearGrey(readPixel(ToPixel(-147.0f), ToPixel(3.0f))));
    EXPECT_TRUE(NearGrey(readPixel(ToPixel(3.0f), ToPixel(147.0f))));
    EXPECT_EQ(readPixel(ToPixel(3.0f), ToPixel(3.0f)), kBlack);
    EXPECT_EQ(readPixel(ToPixel(-105.0f), ToPixel(3.0f)), kBlack);

    // The fixed-function state is as it was.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat matrix[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    EXPECT_EQ(matrix[0], 1.0f);
    EXPECT_EQ(matrix[12], 0.0f);
}

TEST_F(WorldDebugDrawGlTest, AFrustumShowsItsEdgesAndSeeThroughSides) {
    // A frustum seen along its axis: the near square +-33, the far one
    // +-153; the sides fill the ring between them at a quarter of grey.
    ViewVolume frustum;
    frustum.nearCorners = {engine::Vec3(-33, 33, 100), engine::Vec3(33, 33, 100), engine::Vec3(-33, -33, 100),
                           engine::Vec3(33, -33, 100)};
    frustum.farCorners = {engine::Vec3(-153, 153, -100), engine::Vec3(153, 153, -100), engine::Vec3(-153, -153, -100),
                          engine::Vec3(153, -153, -100)};
    world->DrawFrustumDebug(frustum);
    glFinish();
    EXPECT_EQ(readPixel(ToPixel(-33.0f), ToPixel(3.0f)), kRed);
    EXPECT_EQ(readPixel(ToPixel(-153.0f), ToPixel(3.0f)), kRed);
    // Between the squares one side face covers each pixel: 0.5 x 0.25.
    const Pixel side = readPixel(ToPixel(-90.0f), ToPixel(10.0f));
    EXPECT_NEAR(side[0], 32, 2);
    EXPECT_EQ(side[1], side[0]);
    // Inside the near square and outside the far one nothing is drawn.
    EXPECT_EQ(readPixel(ToPixel(0.0f), ToPixel(5.0f)), kBlack);
    EXPECT_EQ(readPixel(ToPixel(180.0f), ToPixel(180.0f)), kBlack);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

} // namespace
