/*
 * Checks the scene back end without a GL context: how surfaces are sorted into draw lists, how
 * pose layers are copied, and how occlusion answers move an instance's visibility counter. The
 * back end keeps its state in globals, so the fixture resets them around each test and steers the
 * code through hooks that read the fixture's own fields. Occlusion tests follow a fixed order: a
 * query is allocated, the pool is closed and read, and then the update picks up the answer. The
 * remaining tests cover clip plane rounding, entity clearing, timers and a point transform.
 */
#include "classes/vantor/renderer/scene_backend.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/robot.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/occlusion_queries.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/shader_scripts.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>

namespace {

// GL queries as a table: names from 1, results set by the test.
struct FakeQueries {
    // Keyed by query name. A name without an entry reads as zero samples, which means hidden.
    std::map<std::uint32_t, std::uint32_t> samples;
    bool available = true;
    // Counts the calls of resultAvailable, so a test can tell a read that asked first from one
    // that did not.
    std::int32_t availabilityAsks = 0;

    // The availability and result functions capture this object, so it must outlive each pool
    // built on the returned table. They read the fields when called, so a test may change them
    // after the pool exists.
    OcclusionQueryGl Gl() {
        OcclusionQueryGl gl;
        gl.generate = [](std::size_t count, std::uint32_t* names) {
            // Each call numbers from 1 again, so two pools made from this table hand out the same
            // names.
            for (std::size_t i = 0; i < count; ++i)
                names[i] = static_cast<std::uint32_t>(i + 1);
        };
        gl.begin = [](std::uint32_t) {};
        gl.end = [] {};
        gl.resultAvailable = [this](std::uint32_t) {
            ++availabilityAsks;
            return available;
        };
        // The count check comes first because operator[] would insert an entry for an unknown
        // name.
        gl.result = [this](std::uint32_t name) { return samples.count(name) ? samples[name] : 0u; };
        return gl;
    }
};

class SceneBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before anything is changed, so that TearDown can put the shared client state back.
        savedClient = GetRenderClientState();
        r_ResetSceneBackend();
        ResetRenderLayerState();
        shader_FreeAll();
        // The hooks capture the fixture and read its fields at call time. A test can therefore
        // change a field such as terrainLayers after SetUp and the back end sees the new value.
        SceneBackendHooks hooks;
        hooks.occlusionSupported = [] { return true; };
        hooks.queryGl = [this] { return fake.Gl(); };
        hooks.frameCounter = [this] { return frame; };
        // Records the bounds and returns the upper one, which makes a random delay predictable: a
        // draw from 15 to 30 gives 30.
        hooks.randomRange = [this](std::int32_t low, std::int32_t high) {
            randomAsked = std::pair{low, high};
            return high;
        };
        hooks.terrainLayerCount = [this] { return terrainLayers; };
        r_SetSceneBackendHooks(std::move(hooks));
        // An inactive entity is refused by the draw lists, so the default for these tests is an
        // active one.
        entity.active = 1;
        // The entity holds a plain pointer. The instance is declared before the entity and so is
        // destroyed after it.
        entity.instances.push_back(&instance);
    }
    void TearDown() override {
        r_ResetSceneBackend();
        ResetRenderLayerState();
        shader_FreeAll();
        GetRenderClientState() = savedClient;
    }

    // A query of the instance's box, issued, answered with `samples` and
    // read back, so that the next update finds it.
    void AnswerBoxQuery(std::uint32_t samples) {
        r_InitOcclusionQueries();
        OcclusionQueryPool& pool = *r_GetOcclusionPool();
        std::uint32_t name = 0;
        // Alloc returns an index that starts at 1, with 0 meaning refused, and writes the GL name
        // separately. The fake's answers are filed under the name, while the instance keeps the
        // index.
        instance.queryIndex = pool.Alloc({&instance, kBoxQuerySurface}, &name);
        // A failed assertion leaves this helper only; the calling test goes on.
        ASSERT_NE(instance.queryIndex, 0);
        fake.samples[name] = samples;
        instance.occlusionState = occlusion_state::kPending;
        // Closing with false selects the waiting mode, in which Read first asks whether the last
        // result is there. The fake says yes by default, so the answer is in place when this
        // helper returns.
        pool.Close(false);
        pool.Read();
    }

    RenderClientState savedClient;
    FakeQueries fake;
    // Tests set lastFrame to frame - 1 for an instance seen on the previous frame, and further
    // back for one that missed some.
    std::int32_t frame = 100;
    // With zero layers only robots are occlusion tested; a test that needs other objects tested
    // sets it to 1.
    std::int32_t terrainLayers = 0;
    // Empty as long as the random hook has not been called.
    std::optional<std::pair<std::int32_t, std::int32_t>> randomAsked;
    RenderInstance instance;
    RenderEntity entity;
};

TEST_F(SceneBackendTest, ClipPlanesRoundUpAndStayApart) {
    // Both planes are rounded up to whole numbers, then near is held at 0.01 or more and far at
    // near + 1 or more. A near of -3 stays -3 when rounded and is then lifted to 0.01; applying
    // the limit first would round 0.01 up to 1.
    const struct {
        float nearIn, farIn, nearOut, farOut;
    } cases[] = {
        {0.4f, 100.0f, 1.0f, 100.0f},   // rounded up before the lower limit
        {-3.0f, 100.0f, 0.01f, 100.0f}, // the lower limit
        {10.0f, 10.5f, 10.0f, 11.0f},   // 11 is near + 1 already
        {10.0f, 4.0f, 10.0f, 11.0f},    // far below near
        {2.2f, 9.1f, 3.0f, 10.0f},
    };
    for (const auto& c : cases) {
        r_NearPlane() = c.nearIn;
        r_FarPlane() = c.farIn;
        r_RoundClipPlanes();
        EXPECT_FLOAT_EQ(r_NearPlane(), c.nearOut) << c.nearIn << " " << c.farIn;
        EXPECT_FLOAT_EQ(r_FarPlane(), c.farOut) << c.nearIn << " " << c.farIn;
    }
}

// In the colour pass the shader's sort value picks the list, and a handle without a shader falls
// into list 1. The depth pass takes sort 0 and drops sort 5. The shadow pass puts the sort 5
// surface into list 1 and stores handle 0 in place of its shader.
TEST_F(SceneBackendTest, SurfacesGoToTheListOfTheirPassAndShader) {
    shader_Read("five { sort 5 } zero { sort 0 }");
    const std::int32_t five = shader_FindShader("five");
    const std::int32_t zero = shader_FindShader("zero");
    const struct {
        const char* what;
        std::int32_t pass;
        std::int32_t handle;
        std::int32_t list; // -1: not queued
        // Compared only where the surface is queued, so its value in the not-queued row has no
        // effect.
        std::int32_t storedHandle;
    } cases[] = {
        {"colour, sort 5", render_pass::kColour, five, 5, five},
        {"colour, no such shader", render_pass::kColour, 77, 1, 77},
        {"colour, bare texture", render_pass::kColour, kTextureHandleBase + 9, 1, kTextureHandleBase + 9},
        {"depth, sort 5", render_pass::kDepthOnly, five, -1, 0},
        {"depth, sort 0", render_pass::kDepthOnly, zero, 0, zero},
        {"shadow, sort 5", render_pass::kShadowMap, five, 1, 0},
    };
    for (const auto& c : cases) {
        // Without this the records of the previous case would still be counted.
        r_ClearDrawLists();
        r_RenderPass = c.pass;
        r_AddSurface(entity, 0, nullptr, 3, c.handle);
        // Looks at every list, so a surface queued twice or in the wrong place fails too. With -1
        // no index matches and all lists must be empty.
        for (std::int32_t list = 0; list < kDrawListCount; ++list) {
            const auto& records = r_DrawList(list);
            if (list != c.list) {
                EXPECT_TRUE(records.empty()) << c.what << " list " << list;
                continue;
            }
            ASSERT_EQ(records.size(), 1u) << c.what;
            EXPECT_EQ(records[0].shaderHandle, c.storedHandle) << c.what;
            EXPECT_EQ(records[0].surfaceIndex, 3) << c.what;
            EXPECT_EQ(records[0].entity, &entity) << c.what;
        }
    }
    // The pass is a global that the loop left on the shadow map, so it is set back for whatever
    // runs next.
    r_RenderPass = render_pass::kColour;
}

// A person's second animation layer reaches the scene with the entity: two
// frame-blend layers, the first with the weight the second leaves. Without
// a second layer the entity goes alone, its frames in the entity.
TEST_F(SceneBackendTest, TheEntitiesServiceQueuesBothAnimationLayers) {
    EntityServices services;
    r_InstallEntityRenderServices(services);
    entity.shaderHandle = 77; // no such shader: list 1
    entity.frameA = 3;
    entity.frameB = 4;
    entity.frameFraction = -1.0f;
    // The second layer gets 0.25 and the first the remainder, 1 - 0.25 = 0.75. Both are exact in
    // binary, so they can be compared without a tolerance.
    entity.blendWeight = 0.25f;
    entity.blendFrameA = 7;
    entity.blendFrameB = 8;
    entity.blendFraction = -0.5f;
    r_RenderPass = render_pass::kColour;
    services.addModelToScene(entity);
    // This changes the entity after its first record was queued. That record must still show 0.25
    // below, so it has to hold its own copy of the layers.
    entity.blendWeight = 0.0f;
    services.addModelToScene(entity);
    const auto& records = r_DrawList(1);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[0].poseLayerCount, 2);
    const PoseLayer& first = records[0].poseLayers[0];
    const PoseLayer& second = records[0].poseLayers[1];
    EXPECT_EQ(first.type, PoseLayer::kFrameBlend);
    EXPECT_EQ(first.weight, 0.75f);
    EXPECT_EQ(std::pair(first.frameA, first.frameB), std::pair(3, 4));
    EXPECT_EQ(first.fraction, -1.0f);
    EXPECT_EQ(second.type, PoseLayer::kFrameBlend);
    EXPECT_EQ(second.weight, 0.25f);
    EXPECT_EQ(std::pair(second.frameA, second.frameB), std::pair(7, 8));
    EXPECT_EQ(second.fraction, -0.5f);
    EXPECT_EQ(records[1].poseLayerCount, 0);
}

// Both ways into the lists are tried, the single surface and the whole model, since each has to
// respect the active flag.
TEST_F(SceneBackendTest, InactiveEntitiesAreNotQueued) {
    entity.active = 0;
    r_AddSurface(entity, 0, nullptr, -1, 0);
    r_AddModelToScene(entity);
    for (std::int32_t list = 0; list < kDrawListCount; ++list)
        EXPECT_TRUE(r_DrawList(list).empty());
}

// The buffer is shared by all records of a frame and holds 2048 layers, as the counts show: 2000
// for the first, 48 of the 100 asked for by the second, none for the third. A surface is still
// queued when its layers no longer fit.
TEST_F(SceneBackendTest, AFullPoseLayerBufferKeepsTheLayersAlreadyCopied) {
    std::vector<PoseLayer> layers(2000);
    // Each layer carries its own index as bone number, so the checks can tell which layers
    // survived the cut.
    for (std::size_t i = 0; i < layers.size(); ++i)
        layers[i].bone = static_cast<std::int32_t>(i);
    RenderEntity second = entity, third = entity;
    r_AddSurface(entity, 2000, layers.data(), -1, 0);
    r_AddSurface(second, 100, layers.data(), -1, 0);
    r_AddSurface(third, 5, layers.data(), -1, 0);
    const auto& records = r_DrawList(1);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].poseLayerCount, 2000);
    EXPECT_EQ(records[1].poseLayerCount, 48);
    EXPECT_EQ(records[1].poseLayers[47].bone, 47);
    EXPECT_EQ(records[2].poseLayerCount, 0);
    // A record without room gets a null pointer along with the zero count, so the count must be
    // checked before the layers are read.
    EXPECT_EQ(records[2].poseLayers, nullptr);
    EXPECT_EQ(r_PoseLayersUsed(), kPoseLayerCapacity);

    // Set by hand to show that clearing the draw lists also resets the frame's lights, besides
    // releasing the pose layers.
    r_FrameLights().count = 3;
    r_ClearDrawLists();
    EXPECT_EQ(r_PoseLayersUsed(), 0u);
    EXPECT_EQ(r_FrameLights().count, 0);
    EXPECT_TRUE(r_DrawList(1).empty());
}

// A visible answer adds one but lifts a negative counter straight to 1, so -40 becomes 1. A hidden
// answer first cuts a high counter to 10, so 50 becomes 10, and from there takes one off each
// time. The ends are 127 and -127.
TEST_F(SceneBackendTest, TheVisibilityCounterStepsAndCaps) {
    const struct {
        std::int8_t before;
        bool visible;
        std::int8_t after;
    } cases[] = {
        {0, true, 1},    {-40, true, 1}, {5, true, 6},   {127, true, 127},
        {50, false, 10}, {10, false, 9}, {0, false, -1}, {-127, false, -127},
    };
    for (const auto& c : cases) {
        instance.visibilityCounter = c.before;
        r_UpdateOcclusionCounter(instance, c.visible);
        // The counter is cast because an int8_t would print as a character.
        EXPECT_EQ(instance.visibilityCounter, c.after) << int(c.before) << " " << c.visible;
    }
    // A negative counter gives visibility 0, but the exempt state overrides it and gives 127 with
    // the same counter.
    instance.visibilityCounter = -3;
    EXPECT_EQ(r_OcclusionVisibility(instance), 0);
    instance.occlusionState = occlusion_state::kExempt;
    EXPECT_EQ(r_OcclusionVisibility(instance), 127);
}

// The last update was at frame 97 and now is 100, so the old counter and the pending query say
// nothing about the present view. The counter restarts at 5 for a robot and 15 for another object,
// which draws it at once, and the query is dropped.
TEST_F(SceneBackendTest, AnEntityBackAfterMissedFramesIsDrawnAgain) {
    Robot robot;
    Object building;
    terrainLayers = 1; // every object is tested, not only robots
    const struct {
        Object* owner;
        std::int8_t counter;
    } cases[] = {{&robot, 5}, {&building, 15}};
    for (const auto& c : cases) {
        instance.owner = c.owner;
        instance.visibilityCounter = -60;
        instance.occlusionState = occlusion_state::kPending;
        instance.queryIndex = 17;
        instance.lastFrame = frame - 3;
        r_UpdateOcclusion(instance, occlusion_position::kKeepBox, engine::Vec3());
        EXPECT_EQ(instance.visibilityCounter, c.counter);
        EXPECT_EQ(instance.occlusionState, occlusion_state::kIdle);
        EXPECT_EQ(instance.queryIndex, 0);
        EXPECT_EQ(instance.lastFrame, frame);
    }
}

// An object that is not tested gets the full 127 despite its counter of -20, and asks for no
// query. lastFrame is the previous frame, so the restart after missed frames plays no part here.
TEST_F(SceneBackendTest, WithoutTerrainLayersOnlyRobotsAreTested) {
    Object building;
    instance.owner = &building;
    instance.visibilityCounter = -20;
    instance.lastFrame = frame - 1;
    r_UpdateOcclusion(instance, occlusion_position::kKeepBox, engine::Vec3());
    EXPECT_EQ(instance.visibilityCounter, 127);
    EXPECT_FALSE(r_OcclusionQueryWanted(instance, 0));
}

// A robot that stays hidden is queried less often when far from the camera. The bounds asked for,
// 15 and 30, equal a quarter and a half of 60.5 frames per second with the fraction dropped, and
// the fake returns 30. Near the camera no random number is drawn and the next query may go out at
// once.
TEST_F(SceneBackendTest, AHiddenRobotFarAwayWaitsBeforeItsNextQuery) {
    GetRenderClientState().framesPerSecond = 60.5f;
    Robot robot;
    instance.owner = &robot;
    const struct {
        const char* what;
        float cameraDistance;
        std::optional<std::pair<std::int32_t, std::int32_t>> random;
        std::uint8_t delay;
    } cases[] = {
        {"near", 5000.0f, std::nullopt, 0},
        {"far", 20000.0f, std::pair{15, 30}, 30},
    };
    for (const auto& c : cases) {
        // Clears the bounds of an earlier case, so that an empty value proves the hook was not
        // called this time.
        randomAsked.reset();
        robot.UpdateViewDistance(engine::Vec3(c.cameraDistance, 0, 0), true);
        instance.visibilityCounter = -110;
        instance.lastFrame = frame - 1;
        AnswerBoxQuery(0);
        r_UpdateOcclusion(instance, occlusion_position::kKeepBox, engine::Vec3());
        EXPECT_EQ(instance.visibilityCounter, -111) << c.what;
        EXPECT_EQ(instance.occlusionState, occlusion_state::kIdle) << c.what;
        EXPECT_EQ(randomAsked, c.random) << c.what;
        EXPECT_EQ(instance.queryDelay, c.delay) << c.what;
        EXPECT_EQ(r_OcclusionQueryWanted(instance, 0), c.delay == 0) << c.what;
    }
}

// Zero samples count as hidden and any other tested number as visible: 3 goes to 2, 40 is cut to
// 10, and 12 samples lift -8 to 1. The index returns to 0 once the answer is used, so it cannot be
// applied twice.
TEST_F(SceneBackendTest, AnsweredQueriesTurnTheCounter) {
    Robot robot;
    instance.owner = &robot;
    const struct {
        std::uint32_t samples;
        std::int8_t before, after;
    } cases[] = {{0, 3, 2}, {12, -8, 1}, {0, 40, 10}, {0, 0, -1}};
    for (const auto& c : cases) {
        instance.visibilityCounter = c.before;
        instance.lastFrame = frame - 1;
        AnswerBoxQuery(c.samples);
        r_UpdateOcclusion(instance, occlusion_position::kKeepBox, engine::Vec3());
        EXPECT_EQ(instance.visibilityCounter, c.after) << c.samples;
        EXPECT_EQ(instance.queryIndex, 0);
    }
}

TEST_F(SceneBackendTest, AQueryAnswersOnlyTheInstanceAndSurfaceThatAskedIt) {
    r_InitOcclusionQueries();
    OcclusionQueryPool& pool = *r_GetOcclusionPool();
    // Instances side by side: an address plus a large surface index could
    // name the neighbour's slot.
    RenderInstance pair[2];
    const std::int32_t index = pool.Alloc({&pair[0], kBoxQuerySurface});
    pool.Close(false);
    pool.Read();
    // Starts at 99 so that the 0 below proves GetResult wrote it. The fake holds no entry for this
    // query.
    std::uint32_t samples = 99;
    EXPECT_TRUE(pool.GetResult(index, {&pair[0], kBoxQuerySurface}, samples));
    EXPECT_EQ(samples, 0u);
    // The four refusals are the neighbouring instance, another surface of the same instance, index
    // 0 for no query, and one index past the last valid one.
    EXPECT_FALSE(pool.GetResult(index, {&pair[1], kBoxQuerySurface}, samples));
    EXPECT_FALSE(pool.GetResult(index, {&pair[0], 0}, samples));
    EXPECT_FALSE(pool.GetResult(0, {&pair[0], kBoxQuerySurface}, samples));
    EXPECT_FALSE(pool.GetResult(static_cast<std::int32_t>(kOcclusionQueryCount) + 1, {&pair[0], 0}, samples));
}

TEST_F(SceneBackendTest, TheReadWaitsForTheLastResultOnlyInWaitingMode) {
    const struct {
        bool readAtOnce;
        bool available;
        bool openAfterRead;
        std::int32_t asks;
    } cases[] = {
        {false, false, false, 1}, // waits for the next frame
        {false, true, true, 1},
        {true, false, true, 0}, // reads at once without asking
    };
    for (const auto& c : cases) {
        // A pool of its own per case, since the first case ends with its pool still closed.
        OcclusionQueryPool pool(fake.Gl());
        pool.Create();
        fake.available = c.available;
        fake.availabilityAsks = 0;
        pool.Alloc({&instance, 0});
        pool.Close(c.readAtOnce);
        EXPECT_FALSE(pool.open());
        EXPECT_EQ(pool.Alloc({&instance, 1}), 0) << "a closed pool issues nothing";
        pool.Read();
        EXPECT_EQ(pool.open(), c.openAfterRead);
        EXPECT_EQ(fake.availabilityAsks, c.asks);
    }
}

// Indices run from 1 to kOcclusionQueryCount in order of issue. The request beyond that returns 0
// and must not raise the issued count.
TEST_F(SceneBackendTest, AFullPoolRefusesFurtherQueries) {
    OcclusionQueryPool pool(fake.Gl());
    pool.Create();
    for (std::size_t i = 0; i < kOcclusionQueryCount; ++i)
        ASSERT_EQ(pool.Alloc({&instance, 0}), static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(pool.Alloc({&instance, 0}), 0);
    EXPECT_EQ(pool.issued(), kOcclusionQueryCount);
}

// The colour overrides live in the instance, which the entity reaches through its list, so they
// have to be reset before that list is emptied.
TEST_F(SceneBackendTest, ClearingAnEntityDropsItsOwnInstancesOverridesAndInstances) {
    instance.mainColour = 0xFF0000FFu;
    instance.objectColours[2] = 7;
    entity.particle = 1;
    entity.flags = 0x10000;
    entity.visible = 0;
    entity.Clear();
    EXPECT_EQ(instance.mainColour, 0u);
    EXPECT_EQ(instance.objectColours[2], 0u);
    EXPECT_EQ(entity.particle, 0);
    EXPECT_EQ(entity.flags, 0u);
    EXPECT_TRUE(entity.instances.empty());
    EXPECT_EQ(entity.visible, 0) << "the object's own choice stays";
}

TEST_F(SceneBackendTest, TimersAddTheirElapsedTimeAndCountCalls) {
    std::int64_t now = 1000;
    SceneBackendHooks hooks;
    // The clock reads the local variable by reference, so adding to it moves time forward between
    // start and stop.
    hooks.clockMilliseconds = [&now] { return now; };
    r_SetSceneBackendHooks(hooks);
    RenderTimerSlot slots[2];
    r_TimerStart(slots, 1);
    now += 30;
    r_TimerStop(slots, 1);
    r_TimerStart(slots, 1);
    now += 12;
    r_TimerStop(slots, 1);
    EXPECT_EQ(slots[1].calls, 2);
    // 30 from the first interval plus 12 from the second; a stop that overwrote the total would
    // leave 12.
    EXPECT_DOUBLE_EQ(slots[1].totalMilliseconds, 42.0);
    EXPECT_EQ(slots[0].calls, 0);
}

// The matrix is column-major with the translation in elements 12 to 14. For (1, 3, 5): x = -1 * 3
// + 10 = 7, y = 2 * 1 + 20 = 22 and z = 5 + 30 = 35, with element 10 left at its default of 1. A
// divide by element 15 would turn 7 into 1.75.
TEST(SceneBackendMathTest, TransformPointAppliesRotationScaleAndTranslationWithoutDivide) {
    engine::Mat4 m;
    m.m[0] = 0;
    m.m[1] = 2; // x goes to 2y
    m.m[4] = -1;
    m.m[5] = 0; // y goes to -x
    m.m[12] = 10;
    m.m[13] = 20;
    m.m[14] = 30;
    m.m[15] = 4; // ignored: no perspective divide
    float point[3] = {1, 3, 5};
    MatrixTransformPoint(m, point);
    EXPECT_FLOAT_EQ(point[0], 7.0f);
    EXPECT_FLOAT_EQ(point[1], 22.0f);
    EXPECT_FLOAT_EQ(point[2], 35.0f);
}

} // namespace
