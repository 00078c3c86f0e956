#include "engine/frame/director.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"
#include "tests/engine/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;
using scene_testing::DrawRecord;
using scene_testing::namesOf;
using scene_testing::RecordingNode;
using scene_testing::SceneGraphTest;

using Names = std::vector<std::string>;

class SceneTest : public SceneGraphTest {
protected:
    // A running scene with one recording node "box".
    Scene* makeScene() {
        Scene* scene = Scene::create();
        scene->addChild(RecordingNode::create("box", &journal));
        scene->onEnter();
        return scene;
    }

    void render(Scene* scene) {
        journal.clear();
        scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    }

    std::vector<DrawRecord> journal;
};

TEST_F(SceneTest, DefaultCameraAt1280x720LooksAtTheWindowsCentre) {
    attachView(1280, 720);
    Scene* scene = Scene::create();
    Camera* camera = scene->getDefaultCamera();
    const float eyeZ = 720.0f / 1.1547005f;
    const Vec3 position = camera->getPosition3D();
    EXPECT_FLOAT_EQ(position.x, 640.0f);
    EXPECT_FLOAT_EQ(position.y, 360.0f);
    EXPECT_FLOAT_EQ(position.z, eyeZ);
    EXPECT_EQ(camera->getType(), Camera::Type::PERSPECTIVE);

    // Looking straight down -z: no rotation.
    const Quaternion q = camera->getRotationQuat();
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);

    // The projection is a 60 degree perspective from near 10 to far eyeZ + 360.
    Mat4 expected;
    Mat4::createPerspective(60.0f, 1280.0f / 720.0f, 10.0f, eyeZ + 360.0f, &expected);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(camera->getProjectionMatrix().m[i], expected.m[i]) << "element " << i;
    }

    // The window's corners and centre project onto the screen's corners and
    // centre: the view-projection agrees with the director's 3-D projection.
    const Mat4& viewProjection = camera->getViewProjectionMatrix();
    const Mat4& directorProjection = director->getMatrix(Director::MatrixStackType::PROJECTION);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(viewProjection.m[i], directorProjection.m[i], 1e-5f) << "element " << i;
    }
    const Vec3 centre = camera->unprojectGL(Vec3(640, 360, 0.5f));
    EXPECT_NEAR(centre.x, 640.0f, 1e-2f);
    EXPECT_NEAR(centre.y, 360.0f, 1e-2f);
    EXPECT_EQ(scene->getContentSize(), Size(1280, 720));
}

TEST_F(SceneTest, ProjectionChangeSetsUpTheDefaultCameraAgain) {
    attachView(800, 600);
    Scene* scene = Scene::create();
    director->setProjection(Director::Projection::TWO_D);
    Camera* camera = scene->getDefaultCamera();
    EXPECT_EQ(camera->getType(), Camera::Type::ORTHOGRAPHIC);
    EXPECT_EQ(camera->getPosition3D().z, 0.0f);
    // The orthographic view maps the window's corner to the clip corner.
    const Mat4& vp = camera->getViewProjectionMatrix();
    EXPECT_NEAR(vp.m[0] * 800.0f + vp.m[12], 1.0f, 1e-6f);
    EXPECT_NEAR(vp.m[5] * 600.0f + vp.m[13], 1.0f, 1e-6f);
}

TEST_F(SceneTest, RemovingAllChildrenKeepsTheDefaultCamera) {
    Scene* scene = makeScene();
    scene->retain();
    drainPool();
    Camera* camera = scene->getDefaultCamera();
    scene->removeAllChildren();
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren().at(0), camera);
    EXPECT_EQ(scene->getCameras(), std::vector<Camera*>{camera});
    EXPECT_EQ(camera->getReferenceCount(), 1);
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");
    scene->onExit();
    scene->release();
}

TEST_F(SceneTest, RendersOncePerCameraInDepthOrderThroughMatchingMasks) {
    Scene* scene = makeScene();
    Camera* front = Camera::create();
    front->setDepth(1);
    front->setCameraFlag(2);
    scene->addChild(front);
    Node* both = RecordingNode::create("both", &journal);
    both->setCameraMask(3);
    scene->addChild(both);
    Node* frontOnly = RecordingNode::create("frontOnly", &journal);
    frontOnly->setCameraMask(2);
    scene->addChild(frontOnly);

    render(scene);
    ASSERT_EQ(namesOf(journal), (Names{"box", "both", "both", "frontOnly"}));
    EXPECT_EQ(journal[0].camera, scene->getDefaultCamera());
    EXPECT_EQ(journal[1].camera, scene->getDefaultCamera());
    EXPECT_EQ(journal[2].camera, front);
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);
    // Every pass leaves the director's stacks as it found them.
    EXPECT_EQ(director->getMatrix(Director::MatrixStackType::MODELVIEW).m[12], 0.0f);

    scene->getDefaultCamera()->setVisible(false);
    render(scene);
    EXPECT_EQ(namesOf(journal), (Names{"both", "frontOnly"}));
    scene->onExit();
}

TEST_F(SceneTest, InvisibleDefaultCameraMakesAnEmptyFrame) {
    Scene* scene = makeScene();
    scene->getDefaultCamera()->setVisible(false);
    render(scene);
    EXPECT_TRUE(journal.empty());
    scene->onExit();
}

TEST_F(SceneTest, EachPassLoadsTheCamerasViewProjection) {
    attachView(1280, 720);
    Scene* scene = Scene::create();
    Mat4 seen;
    class ProjectionProbe : public Node {
    public:
        explicit ProjectionProbe(Mat4* seen) : seen_(seen) {}
        void draw(Renderer*, const Mat4&, std::uint32_t) override {
            *seen_ = Director::getInstance()->getMatrix(Director::MatrixStackType::PROJECTION);
        }

    private:
        Mat4* seen_;
    };
    auto* probe = new ProjectionProbe(&seen);
    scene->addChild(probe);
    probe->release();
    scene->onEnter();
    const Mat4 before = director->getMatrix(Director::MatrixStackType::PROJECTION);
    scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    const Mat4& expected = scene->getDefaultCamera()->getViewProjectionMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(seen.m[i], expected.m[i]) << "element " << i;
        EXPECT_EQ(director->getMatrix(Director::MatrixStackType::PROJECTION).m[i], before.m[i]);
    }
    scene->onExit();
}

TEST_F(SceneTest, StaticFramesRebuildNoMatrix) {
    attachView(1280, 720);
    Scene* scene = makeScene();
    render(scene);
    render(scene);
    const std::uint64_t before = Node::getMatrixRebuildCount();
    render(scene);
    EXPECT_EQ(Node::getMatrixRebuildCount(), before);
    scene->onExit();
}

TEST_F(SceneTest, MovedCameraRebuildsItsView) {
    attachView(1280, 720);
    Scene* scene = makeScene();
    Camera* camera = scene->getDefaultCamera();
    render(scene);
    camera->setPosition(740, 360);
    render(scene);
    EXPECT_TRUE(camera->isViewProjectionUpdated());
    // The window centre now shows the point 100 to the right.
    const Vec3 centre = camera->unprojectGL(Vec3(640, 360, 0.5f));
    EXPECT_NEAR(centre.x, 740.0f, 1e-2f);
    render(scene);
    EXPECT_FALSE(camera->isViewProjectionUpdated());
    scene->onExit();
}

} // namespace
