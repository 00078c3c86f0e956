/*
 * Checks how init turns a transform and a flag word into the 3-D flag and the depth, by
 * initialising a command and reading it back. visitWith creates the camera that init measures
 * from, reached through the static visiting camera, so it has to run before init. The fixture
 * holds the reference to that camera and gives it up at teardown.
 */
#include "engine/renderer/render_command.h"

#include "engine/core/mat4.h"
#include "engine/renderer/custom_command.h"
#include "engine/scene/camera.h"

#include <gtest/gtest.h>

namespace {

using engine::Camera;
using engine::CustomCommand;
using engine::Mat4;
using engine::RenderCommand;
using engine::Vec3;

Mat4 at(float x, float y, float z) {
    Mat4 transform;
    transform.translate(x, y, z);
    return transform;
}

class RenderCommandTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The visiting camera is static and outlives the test, so it is cleared before the
        // release; otherwise the next test could start with a pointer to a destroyed camera.
        Camera::setVisitingCamera(nullptr);
        if (camera != nullptr) {
            camera->release();
        }
    }

    Camera* visitWith(const Vec3& position, const Vec3& rotation) {
        // Overwrites the member without releasing an earlier camera, so a test that calls this
        // repeatedly has to release the old one itself.
        camera = new Camera();
        camera->setPosition3D(position);
        camera->setRotation3D(rotation);
        Camera::setVisitingCamera(camera);
        return camera;
    }

    Camera* camera = nullptr;
    CustomCommand command;
};

TEST_F(RenderCommandTest, TwoDimensionalCommandsHaveNoDepth) {
    visitWith(Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f, 0.0f, 0.0f));
    // This first init gives a depth of 15, so the zero expected below proves that a 2-D init
    // resets the depth.
    command.init(-2.5f, at(0.0f, 0.0f, -5.0f), RenderCommand::FLAGS_RENDER_AS_3D);
    ASSERT_TRUE(command.is3D());
    command.init(-2.5f, at(0.0f, 0.0f, -5.0f), 0);
    EXPECT_FALSE(command.is3D());
    EXPECT_EQ(command.getDepth(), 0.0f);
    EXPECT_EQ(command.getGlobalOrder(), -2.5f);
}

// The depth is the distance of the transform's origin in front of the
// visited camera, along the way the camera looks (its -z).
TEST_F(RenderCommandTest, ThreeDimensionalDepthIsMeasuredFromTheVisitedCamera) {
    struct Case {
        const char* name;
        Vec3 cameraPosition;
        Vec3 cameraRotation;
        Mat4 transform;
        float depth;
    } cases[] = {
        {"camera at z 10, point at z -5", Vec3(0, 0, 10), Vec3(0, 0, 0), at(3.0f, 4.0f, -5.0f), 15.0f},
        {"point behind the camera", Vec3(0, 0, 10), Vec3(0, 0, 0), at(0.0f, 0.0f, 12.0f), -2.0f},
        {"camera turned round", Vec3(0, 0, 0), Vec3(0, 180, 0), at(0.0f, 0.0f, 4.0f), 4.0f},
        {"camera looking along -x", Vec3(0, 0, 0), Vec3(0, 90, 0), at(-6.0f, 1.0f, 0.0f), 6.0f},
    };
    for (const Case& c : cases) {
        visitWith(c.cameraPosition, c.cameraRotation);
        command.init(0.0f, c.transform, RenderCommand::FLAGS_RENDER_AS_3D);
        EXPECT_TRUE(command.is3D()) << c.name;
        EXPECT_NEAR(command.getDepth(), c.depth, 1e-4f) << c.name;
        Camera::setVisitingCamera(nullptr);
        camera->release();
        // TearDown releases a camera that is not null, so leaving the pointer set would release it
        // twice.
        camera = nullptr;
    }
}

TEST_F(RenderCommandTest, WithoutAVisitedCameraTheDepthIsKept) {
    visitWith(Vec3(0, 0, 10), Vec3(0, 0, 0));
    command.init(0.0f, at(0.0f, 0.0f, 0.0f), RenderCommand::FLAGS_RENDER_AS_3D);
    Camera::setVisitingCamera(nullptr);
    // Measured from the camera at z 10 this transform would give 100; the expected 10 is the depth
    // from the first init.
    command.init(0.0f, at(0.0f, 0.0f, -90.0f), RenderCommand::FLAGS_RENDER_AS_3D);
    EXPECT_TRUE(command.is3D());
    EXPECT_EQ(command.getDepth(), 10.0f);
}

TEST_F(RenderCommandTest, ACameraThatCannotBeInvertedIsTakenAsItStands) {
    visitWith(Vec3(0, 0, 3), Vec3(0, 0, 0));
    // Scaling by zero wipes out the axes of the world transform, which leaves it without an
    // inverse.
    camera->setScale(0.0f);
    command.init(0.0f, at(0.0f, 0.0f, 0.0f), RenderCommand::FLAGS_RENDER_AS_3D);
    // The singular world transform keeps its translation z = 3 in V14; its
    // inverse would have -3 there.
    EXPECT_NEAR(command.getDepth(), -3.0f, 1e-6f);
}

} // namespace
