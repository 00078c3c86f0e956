/*
 * Checks what DialogModel draws by running it against a scene that records calls. The fixture
 * gives the item a model list and a shader list with handles already set, then registers the scene
 * globally. The drawing tests place the item, set its fields, run WorkerShow and read back what
 * the scene recorded: call order, entity, transform, view and far plane. Recordings pile up from
 * one drawing to the next, so the tests that loop clear them between cases. The last test draws
 * nothing and only reads an item from XML.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_model.h"

#include "classes/client/dialogsystem/dialogitems/model_view_scene.h"
#include "classes/world/resource_list.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_test_support.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using dialog_items_testing::Strings;

// The handles differ from the list indexes 1 and 2, so a draw that passed on an index in place of
// its handle would fail the entity checks.
constexpr std::int32_t kModelHandle = 42;
constexpr std::int32_t kShaderHandle = 7;
constexpr std::int32_t kSecondShaderHandle = 9;

// A model view without a dialog system (interface scale 1) on lists of its
// own: model 1 and shaders 1 and 2, whose handles are already known. The
// recording scene answers: loaded, fields of view 90 and 60 degrees, an
// 800 x 600 screen, far plane 5000.
class DialogModelTest : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so no test
    // goes on with lists that did not parse.
    void SetUp() override {
        ASSERT_EQ(document.Parse(R"(<Lists>
            <Models><Resource Name="walker.mdl"/></Models>
            <Shaders><Resource Name="paint"/><Resource Name="decal"/></Shaders>
        </Lists>)"),
                  tinyxml2::XML_SUCCESS);
        models.LoadXml(document.RootElement()->FirstChildElement("Models"));
        shaders.LoadXml(document.RootElement()->FirstChildElement("Shaders"));
        // Entries count from 1, as do the item's Model and Shader indexes. Setting the handles by
        // hand stands in for loading the resources.
        models.GetEntry(1)->handle = kModelHandle;
        shaders.GetEntry(1)->handle = kShaderHandle;
        shaders.GetEntry(2)->handle = kSecondShaderHandle;
        model.SetModelList(&models);
        model.SetShaderList(&shaders);
        model.Model = 1;
        model.Shader = 1;
        SetModelViewScene(&scene);
    }

    // The scene is registered through a global pointer, which must be cleared before the fixture
    // destroys its scene member.
    void TearDown() override { SetModelViewScene(nullptr); }

    void Place(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        model.X = x;
        model.Y = y;
        model.W = w;
        model.H = h;
    }

    bool Drew() const { return !scene.calls.empty(); }

    // Members are destroyed in reverse order, so the model goes first, while the lists it was
    // given pointers to still exist.
    tinyxml2::XMLDocument document;
    ResourceList models{ResourceList::kModels};
    ResourceList shaders{ResourceList::kShaders};
    RecordingModelViewScene scene;
    DialogModel model;
};

// The model stands at D = 100 / Scale in front of the camera; the visible
// width and height there are 2 D tan 45° = 2 D and 2 D tan 30°, and the
// model is shifted so that it is seen at the centre of the item.
TEST_F(DialogModelTest, ModelIsSeenAtTheCentreOfTheItem) {
    struct Case {
        std::int32_t x, y, w, h;
        float scale;
        float px, py, pz;
    };
    // Second row: Scale 2 gives D = 50, so the visible area is 100 wide and 57.735 high. The
    // item's centre (100, 75) lies at 0.125 of the screen both ways, 0.375 short of the middle,
    // hence x = -0.375 * 100 = -37.5 and z = 0.375 * 57.735 = 21.65. Screen y runs down while z
    // runs up, so the sign flips.
    const Case cases[] = {
        {0, 0, 800, 600, 2.0f, 0.0f, 50.0f, 0.0f},
        {0, 0, 200, 150, 2.0f, -37.5f, 50.0f, 21.650635f},
        {600, 450, 200, 150, 2.0f, 37.5f, 50.0f, -21.650635f},
        {400, 0, 400, 300, 0.5f, 100.0f, 200.0f, 57.735027f},
    };
    for (const Case& c : cases) {
        // Without this the size check below would count the transforms of earlier cases, and
        // front() would return the first case's transform.
        scene.transforms.clear();
        Place(c.x, c.y, c.w, c.h);
        model.Scale = c.scale;
        model.WorkerShow(&model);
        ASSERT_EQ(scene.transforms.size(), 1u) << c.x << "," << c.y;
        const engine::Mat4& transform = scene.transforms.front();
        EXPECT_NEAR(transform.at(0, 3), c.px, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(transform.at(1, 3), c.py, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(transform.at(2, 3), c.pz, 1e-3f) << c.x << "," << c.y;
    }
}

TEST_F(DialogModelTest, SceneIsDrawnOnceWithTheFarPlaneRaisedMeanwhile) {
    Place(0, 0, 800, 600);
    model.secondShader = 2;
    model.renderValue = 1234;
    model.renderFlag = 1;
    model.scaleVector = engine::Vec3(2.0f, 3.0f, 4.0f);
    model.instance.colorSlots[3] = 0xFF00FF00u;
    scene.timeMs = 1500;
    model.WorkerShow(&model);

    // The whole sequence is compared, so a missing, repeated or reordered call fails. The draw
    // lists are cleared before the model is added, which keeps other entities out of this view,
    // and again after rendering, so the model does not stay in them.
    EXPECT_EQ(scene.calls, (Strings{"BeginScene", "ClearDepth", "ClearDrawLists", "AddModelToScene", "RenderScene",
                                    "ClearDrawLists", "EndScene"}));
    // The far plane is sampled at BeginScene, so the raised value has to be set before that call;
    // setting it later would record 5000 here.
    EXPECT_EQ(scene.farPlanesAtBegin, std::vector<float>{DialogModel::kDrawFarPlane});
    EXPECT_EQ(scene.farPlane, 5000.0f) << "restored afterwards";

    ASSERT_EQ(scene.entities.size(), 1u);
    const RenderEntity& entity = scene.entities.front();
    // The item's fields arrive under other names: secondShader 2 is looked up as handle 9 in
    // detailShaderHandle, renderValue goes to trafaretTexture and renderFlag to active.
    EXPECT_EQ(entity.modelHandle, kModelHandle);
    EXPECT_EQ(entity.shaderHandle, kShaderHandle);
    EXPECT_EQ(entity.detailShaderHandle, kSecondShaderHandle);
    EXPECT_EQ(entity.trafaretTexture, 1234);
    EXPECT_EQ(entity.active, 1);
    EXPECT_EQ(entity.colorSlots[3], 0xFF00FF00u);
    // The identity axes scaled per axis.
    const engine::Mat4& transform = scene.transforms.front();
    EXPECT_FLOAT_EQ(transform.at(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(transform.at(1, 1), 3.0f);
    EXPECT_FLOAT_EQ(transform.at(2, 2), 4.0f);

    ASSERT_EQ(scene.views.size(), 1u);
    const RenderView& view = scene.views.front();
    EXPECT_EQ(view.timeMs, 1500);
    EXPECT_EQ(view.horizontalFieldOfView, 90.0f);
    EXPECT_EQ(view.verticalFieldOfView, 60.0f);
    // The camera at the origin looks along +y with z up: (0, 10, 5) lies
    // 10 ahead (eye -z) and 5 up.
    const engine::Mat4& v = view.viewMatrix;
    // Each line multiplies one matrix row by the point (0, 10, 5, 1); the x column is left out
    // because x is 0. The expected eye position is (0, 5, -10).
    EXPECT_NEAR(v.at(0, 1) * 10 + v.at(0, 2) * 5 + v.at(0, 3), 0.0f, 1e-5f);
    EXPECT_NEAR(v.at(1, 1) * 10 + v.at(1, 2) * 5 + v.at(1, 3), 5.0f, 1e-5f);
    EXPECT_NEAR(v.at(2, 1) * 10 + v.at(2, 2) * 5 + v.at(2, 3), -10.0f, 1e-5f);
}

// The carried instance keeps its shader colours in the view, in the view's
// own place, and is drawn even where the world's occlusion test had hidden
// the robot it came from.
TEST_F(DialogModelTest, TheCarriedInstanceIsDrawnWithItsColoursInTheViewsPlace) {
    Place(0, 0, 800, 600);
    model.instance.model.mainColour = 0x11223344u;
    model.instance.model.objectColours[1] = 0x55667788u;
    // This position must not reach the drawing: the y checked at the end comes from the view's own
    // distance, not from 2000.
    model.instance.model.transform.translate(1000.0f, 2000.0f, 3000.0f);
    model.instance.model.visibilityCounter = -3;
    // Two query slots with an index of 7 are leftovers that the drawn instance must not carry
    // over; it has to start with no slots and index 0.
    model.instance.model.querySlots.resize(2);
    model.instance.model.queryIndex = 7;
    model.WorkerShow(&model);
    ASSERT_EQ(scene.entities.size(), 1u);
    ASSERT_EQ(scene.entities.front().instances.size(), 1u);
    const RenderInstance& drawn = *scene.entities.front().instances.front();
    EXPECT_EQ(drawn.mainColour, 0x11223344u);
    EXPECT_EQ(drawn.objectColours[1], 0x55667788u);
    EXPECT_GT(drawn.visibilityCounter, 0);
    EXPECT_TRUE(drawn.querySlots.empty());
    EXPECT_EQ(drawn.queryIndex, 0);
    ASSERT_EQ(scene.transforms.size(), 1u);
    EXPECT_NEAR(scene.transforms.front().at(1, 3), DialogModel::kDistanceFactor / model.Scale, 1e-3f);
}

TEST_F(DialogModelTest, NothingIsDrawnWhileLoadingOrWithoutAPlace) {
    struct Case {
        const char* what;
        bool modelLoaded;
        std::int32_t shaderState;
        float scale;
        std::int32_t modelIndex;
        std::int32_t shaderIndex;
        float screenWidth;
        bool drawn;
    };
    // Every ordered comparison with NaN is false, so a plain "Scale <= 0" test would let it
    // through; it needs a case of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Shader states 0 and 2 allow drawing, while 1 holds it back. The lists have one model and two
    // shaders, so model 5 and shader 3 are the indexes out of range, and model 0 means none.
    const Case cases[] = {
        {"ready", true, 2, 1.0f, 1, 1, 800.0f, true},
        {"shader without textures", true, 0, 1.0f, 1, 1, 800.0f, true},
        {"model loading", false, 2, 1.0f, 1, 1, 800.0f, false},
        {"texture loading", true, 1, 1.0f, 1, 1, 800.0f, false},
        {"scale 0", true, 2, 0.0f, 1, 1, 800.0f, false},
        {"negative scale", true, 2, -2.0f, 1, 1, 800.0f, false},
        {"scale not a number", true, 2, nan, 1, 1, 800.0f, false},
        {"no model", true, 2, 1.0f, 0, 1, 800.0f, false},
        {"model outside the list", true, 2, 1.0f, 5, 1, 800.0f, false},
        {"shader outside the list", true, 2, 1.0f, 1, 3, 800.0f, false},
        {"no screen", true, 2, 1.0f, 1, 1, 0.0f, false},
    };
    Place(0, 0, 100, 100);
    for (const Case& c : cases) {
        scene.calls.clear();
        scene.modelLoaded = c.modelLoaded;
        scene.shaderLoadState = c.shaderState;
        scene.screenWidth = c.screenWidth;
        model.Scale = c.scale;
        model.Model = c.modelIndex;
        model.Shader = c.shaderIndex;
        model.WorkerShow(&model);
        // A single recorded call counts as drawn, so the refused cases must stop before
        // BeginScene.
        EXPECT_EQ(Drew(), c.drawn) << c.what;
        EXPECT_EQ(scene.farPlane, 5000.0f) << c.what;
    }
}

TEST_F(DialogModelTest, LoadReadsModelShaderAndScale) {
    tinyxml2::XMLDocument layout;
    ASSERT_EQ(layout.Parse(R"(<Model X="10" Y="20" W="30" H="40" Model="3" Shader="4" Scale="2.5"/>)"),
              tinyxml2::XML_SUCCESS);
    DialogModel loaded;
    loaded.Load(layout.RootElement());
    EXPECT_EQ(loaded.GetType(), DialogClass::Model);
    // Both indexes lie beyond the fixture's lists, which shows that Load stores them as written.
    EXPECT_EQ(loaded.Model, 3);
    EXPECT_EQ(loaded.Shader, 4);
    EXPECT_FLOAT_EQ(loaded.Scale, 2.5f);
    EXPECT_EQ(loaded.WorkerShow, &DialogModel::Show);
}

} // namespace
