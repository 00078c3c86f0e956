/*
 * Checks that a scene renders one pass per visible camera, in the right order, with the right
 * projection and only for nodes whose mask matches. Most tests build a scene by hand, call its
 * render directly and read a journal into which recording nodes and brushes log their draws, so
 * the order of records shows the order of passes. Tests that depend on a window size attach a fake
 * view before they create the scene. A scene entered by hand is also exited by hand before its
 * test ends.
 */
#include "engine/frame/director.h"
#include "engine/renderer/frame_buffer.h"
#include "engine/scene/camera.h"
#include "engine/scene/camera_background_brush.h"
#include "engine/scene/scene.h"
#include "tests/engine/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace engine;
using scene_testing::DrawRecord;
using scene_testing::namesOf;
using scene_testing::RecordingNode;
using scene_testing::SceneGraphTest;

using Names = std::vector<std::string>;

// A target that is only an id and a size; without a GL view no camera binds
// it.
class IdFrameBuffer : public FrameBuffer {
public:
    static IdFrameBuffer* create(std::uint8_t id) {
        // autorelease hands the first reference to the pool. The pool is cleared in TearDown, so
        // the pointer stays valid for the whole test even if nothing else retains it.
        auto* target = new IdFrameBuffer(id);
        target->autorelease();
        return target;
    }
    std::uint8_t getFrameBufferId() const override { return id_; }
    std::uint32_t getWidth() const override { return 1; }
    std::uint32_t getHeight() const override { return 1; }
    void bind() override {}
    void restore() override {}

private:
    explicit IdFrameBuffer(std::uint8_t id) : id_(id) {}
    std::uint8_t id_;
};

// Logs each background it draws into the journal, as "brush".
class RecordingBrush : public CameraBackgroundBrush {
public:
    static RecordingBrush* create(std::vector<DrawRecord>* journal) {
        auto* brush = new RecordingBrush(journal);
        brush->autorelease();
        return brush;
    }
    void drawBackground(Camera* camera) override {
        journal_->push_back({"brush", Mat4(), 0, camera});
        // The && makes a mismatch stick: once false, the flag cannot turn true again, so one check
        // at the end covers all earlier draws.
        visitingWhileDrawn_ = visitingWhileDrawn_ && Camera::getVisitingCamera() == camera;
    }
    bool wasVisitingWhileDrawn() const { return visitingWhileDrawn_; }

private:
    explicit RecordingBrush(std::vector<DrawRecord>* journal) : journal_(journal) {}
    std::vector<DrawRecord>* journal_;
    bool visitingWhileDrawn_ = true;
};

class SceneTest : public SceneGraphTest {
protected:
    // A running scene with one recording node "box".
    Scene* makeScene() {
        Scene* scene = Scene::create();
        scene->addChild(RecordingNode::create("box", &journal));
        // The director does not run this scene, so it is entered here, and the test must call
        // onExit itself.
        scene->onEnter();
        return scene;
    }

    void render(Scene* scene) {
        journal.clear();
        scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    }

    // Recording nodes and brushes keep a raw pointer to this vector. As a fixture member it
    // outlives TearDown, where the pool drops its references to them.
    std::vector<DrawRecord> journal;
};

TEST_F(SceneTest, DefaultCameraAt1280x720LooksAtTheWindowsCentre) {
    attachView(1280, 720);
    Scene* scene = Scene::create();
    Camera* camera = scene->getDefaultCamera();
    // At this distance, about 623.54, a 60 degree view spans the window's height: 2 * 623.54 *
    // tan(30 degrees) = 720. The plane z = 0 therefore fills the window exactly.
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
    // The depth of 0.5 does not matter for x and y: the camera looks straight down -z, so the ray
    // through the screen's centre stays at (640, 360).
    const Vec3 centre = camera->unprojectGL(Vec3(640, 360, 0.5f));
    EXPECT_NEAR(centre.x, 640.0f, 1e-2f);
    EXPECT_NEAR(centre.y, 360.0f, 1e-2f);
    EXPECT_EQ(scene->getContentSize(), Size(1280, 720));
}

TEST_F(SceneTest, ProjectionChangeSetsUpTheDefaultCameraAgain) {
    attachView(800, 600);
    Scene* scene = Scene::create();
    // The scene exists before the projection changes, so this covers the update of a camera
    // already set up, not the choice made at creation.
    director->setProjection(Director::Projection::TWO_D);
    Camera* camera = scene->getDefaultCamera();
    EXPECT_EQ(camera->getType(), Camera::Type::ORTHOGRAPHIC);
    EXPECT_EQ(camera->getPosition3D().z, 0.0f);
    // The orthographic view maps the window's corner to the clip corner.
    const Mat4& vp = camera->getViewProjectionMatrix();
    // Elements 0 and 5 scale x and y, 12 and 13 shift them. Mapping 0..800 to -1..1 takes a scale
    // of 2 / 800 = 0.0025 and a shift of -1, so x = 800 gives 0.0025 * 800 - 1 = 1.
    EXPECT_NEAR(vp.m[0] * 800.0f + vp.m[12], 1.0f, 1e-6f);
    EXPECT_NEAR(vp.m[5] * 600.0f + vp.m[13], 1.0f, 1e-6f);
}

TEST_F(SceneTest, RemovingAllChildrenKeepsTheDefaultCamera) {
    Scene* scene = makeScene();
    // Draining the pool drops its reference to the scene, so the test needs one of its own.
    // Without the drain, the camera's count checked below could still include a reference held by
    // the pool.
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
    // 3 is 1 | 2, so this node matches the default camera's flag 1 as well as front's flag 2.
    both->setCameraMask(3);
    scene->addChild(both);
    Node* frontOnly = RecordingNode::create("frontOnly", &journal);
    frontOnly->setCameraMask(2);
    scene->addChild(frontOnly);

    render(scene);
    // The default camera's pass draws box and both, then front, at depth 1, draws both and
    // frontOnly. ASSERT stops the test on a mismatch, since the lines below index into the
    // journal.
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
    // addChild took its own reference, so giving up the one from new leaves the probe to the
    // scene.
    probe->release();
    scene->onEnter();
    // This has to be a copy, because render changes the stack the matrix is read from.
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
    // The two frames before this settle what construction left to be rebuilt. The counter is
    // shared by all nodes, so only its change during the third frame says anything.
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
    // The flag speaks for the latest render only: true in the frame after the move, false again
    // once a frame passes without one.
    EXPECT_FALSE(camera->isViewProjectionUpdated());
    scene->onExit();
}

// Cameras drawing into targets of their own go by the target's id, the
// screen counting as id 127, and by depth within one id; equal orders keep
// the order of entering.
TEST_F(SceneTest, CamerasGoByTheirTargetsIdThenByDepth) {
    struct Entry {
        const char* name;
        int targetId; // -1: the screen
        std::int8_t depth;
    };
    // Depths run against ids here: id 200 has depth -100 yet comes last, and id 126 has depth 127
    // yet comes before the screen's 127. The two entries with id 3 and depth 100 tie.
    const Entry entries[] = {
        {"after the screen", 200, -100}, {"screen, behind", -1, -5},  {"first target", 3, 100},
        {"first target again", 3, 100},  {"screen, in front", -1, 9}, {"just before the screen", 126, 127},
    };
    Scene* scene = makeScene();
    std::map<Camera*, std::string> names{{scene->getDefaultCamera(), "default"}};
    for (const Entry& entry : entries) {
        Camera* camera = Camera::create();
        camera->setDepth(entry.depth);
        if (entry.targetId >= 0) {
            camera->setFrameBuffer(IdFrameBuffer::create(static_cast<std::uint8_t>(entry.targetId)));
        }
        scene->addChild(camera);
        names[camera] = entry.name;
    }
    // The box is the scene's single drawing node and these cameras all see it, so each pass leaves
    // one record and the records give the order of passes.
    auto passes = [&] {
        render(scene);
        Names order;
        for (const DrawRecord& record : journal) {
            order.push_back(names.at(record.camera));
        }
        return order;
    };
    EXPECT_EQ(passes(), (Names{"first target", "first target again", "just before the screen", "screen, behind",
                               "default", "screen, in front", "after the screen"}));

    // A camera that turns to the screen takes its place there at once.
    Camera* turned = scene->getCameras().back();
    // The last render left the list sorted, so its last camera is the one with id 200. Without a
    // target it counts as id 127 but keeps depth -100, which puts it after id 126 and ahead of the
    // screen camera at -5.
    turned->setFrameBuffer(nullptr);
    EXPECT_EQ(passes(), (Names{"first target", "first target again", "just before the screen", "after the screen",
                               "screen, behind", "default", "screen, in front"}));
    scene->onExit();
}

TEST_F(SceneTest, BackgroundBrushDrawsBeforeEachPassOfItsCamera) {
    Scene* scene = makeScene();
    Camera* second = Camera::create();
    second->setDepth(1);
    scene->addChild(second);
    RecordingBrush* brush = RecordingBrush::create(&journal);
    // Both cameras share one brush, so only the camera in a record tells whose background was
    // drawn.
    second->setBackgroundBrush(brush);
    scene->getDefaultCamera()->setBackgroundBrush(brush);
    render(scene);
    ASSERT_EQ(namesOf(journal), (Names{"brush", "box", "brush", "box"}));
    EXPECT_EQ(journal[0].camera, scene->getDefaultCamera());
    EXPECT_EQ(journal[2].camera, second);
    EXPECT_TRUE(brush->wasVisitingWhileDrawn());

    scene->getDefaultCamera()->setBackgroundBrush(nullptr);
    render(scene);
    EXPECT_EQ(namesOf(journal), (Names{"box", "brush", "box"}));
    scene->onExit();
}

} // namespace
