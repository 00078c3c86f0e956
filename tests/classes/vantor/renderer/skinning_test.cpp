/*
 * Checks the skinning arithmetic on the CPU, without a GL context, from blending two bone poses up
 * to skinning a whole surface. Small models built in memory give poses whose blended coordinates
 * can be worked out by hand. A pose builder appends an entity's bone matrices to the process-wide
 * pose list and writes the index of the first one into the entity's frameA; the skinning then
 * reads the matrices from that base. Tests that use the list therefore reset it between cases and
 * set the entity's frames afresh before each build that reads them. One further test compares the
 * position skinning bit for bit with a plain reference over random input.
 */
#include "classes/vantor/renderer/skinning.h"

#include "classes/vantor/renderer/model_reader.h"
#include "tests/classes/vantor/renderer/one_bone_line.h"
#include "tests/classes/vantor/renderer/render_test_math.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The sine and cosine of 45 degrees. As z and w of a quaternion they make a quarter turn about z,
// since a quaternion holds half the angle.
const float kHalf = std::sqrt(0.5f);

using Quat = std::array<float, 4>;

// Every case starts and ends with an empty pose list, which is process-wide.
class SkinningTest : public ::testing::Test {
protected:
    void SetUp() override { r_FreePoseList(); }
    void TearDown() override { r_FreePoseList(); }
};

// Rotations are stored x, y, z, w, so the default is no turn.
BonePose poseOf(const Vec3f& position, const Quat& rotation = {0, 0, 0, 1}) {
    BonePose pose;
    pose.position = position;
    pose.rotation = rotation;
    return pose;
}

// A skeleton of `frames` frames and `bones` bones, each pose unturned at
// x = 10 x frame, y = bone.
std::unique_ptr<ModelRecord> ladderModel(std::int32_t frames, std::int32_t bones) {
    auto model = std::make_unique<ModelRecord>();
    ModelSkeleton& skeleton = model->ownSkeleton;
    skeleton.frameCount = frames;
    skeleton.boneCount = bones;
    for (std::int32_t f = 0; f < frames; ++f) {
        for (std::int32_t b = 0; b < bones; ++b) {
            // Frames are the rows and bones the columns: with 2 bones, frame 2 of bone 1 is entry
            // 2 x 2 + 1 = 5. Each entry has a pose of its own here, so the index table maps every
            // entry to itself.
            skeleton.poseIndex.push_back(static_cast<std::int32_t>(skeleton.poses.size()));
            skeleton.poses.push_back(poseOf({10.0f * static_cast<float>(f), static_cast<float>(b), 0}));
        }
    }
    skeleton.poseCount = static_cast<std::int32_t>(skeleton.poses.size());
    return model;
}

// A model without skeleton whose first surface has `frames` vertex frames.
std::unique_ptr<ModelRecord> vertexFrameModel(std::int32_t frames) {
    // The skeleton stays empty, which is what makes the pose builders fall back to the frame count
    // of the first surface.
    auto model = std::make_unique<ModelRecord>();
    model->lods.resize(1);
    model->lods[0].surfaces.resize(1);
    model->lods[0].surfaces[0].frameCount = frames;
    model->lodCount = 1;
    return model;
}

std::unique_ptr<ModelRecord> skinnedStrip() {
    auto model = std::make_unique<ModelRecord>();
    // The strip is written to bytes and parsed again, so its weights, counts and adjacency are
    // those the model reader produces.
    const render_fixtures::Bytes file = render_fixtures::writeMdl(render_fixtures::skinnedStripModel());
    std::string fault;
    EXPECT_TRUE(ParseModelFile(file, *model, ModelLoadOptions{}, ModelReadSettings{}, fault)) << fault;
    return model;
}

SurfaceContext contextOf(const ModelSurface& surface, std::int32_t poseBase) {
    // The context borrows the surface's arrays and copies none of them, so the surface must
    // outlive it. The output pointers are left unset for r_SkinModel to fill.
    SurfaceContext context;
    context.skinned = 1;
    context.vertexCount = surface.vertexCount;
    context.indexCount = surface.indexCount;
    context.indices = surface.indices.data();
    context.texCoords = surface.texCoords.data();
    context.smoothAngle = surface.smoothAngle;
    context.weights = surface.weights.data();
    context.weightCounts = surface.weightCounts.data();
    context.weightCount = static_cast<std::int32_t>(surface.weights.size());
    context.adjacency = &surface.adjacency;
    // For a skinned surface this is no frame number but the index of the entity's first bone in
    // the pose list.
    context.frameA = poseBase;
    return context;
}

engine::Mat4 poseTranslation(float x, float y, float z) {
    // A new matrix is the identity, and storage is column-major, so elements 12 to 14 are the
    // translation.
    engine::Mat4 matrix;
    matrix.m[12] = x;
    matrix.m[13] = y;
    matrix.m[14] = z;
    return matrix;
}

void expectNear(const float* actual, const Vec3f& expected, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << " coordinate " << i;
}

TEST(PoseLayerTest, TheRecordKeepsItsPassedLayout) {
    // The scene back-end hands layers over as 112-byte records.
    EXPECT_EQ(sizeof(PoseLayer), 112u);
    // The matrix of 16 floats takes 64 bytes, so from offset 48 it ends exactly at the record's
    // 112 bytes.
    EXPECT_EQ(offsetof(PoseLayer, bone), 32u);
    EXPECT_EQ(offsetof(PoseLayer, matrix), 48u);
}

TEST_F(SkinningTest, GrowingThePoseListKeepsTheMatricesAlreadyBuilt) {
    const std::int32_t first = r_GrowPoseList(2);
    EXPECT_EQ(first, 0);
    r_PoseList().matrices[0] = poseTranslation(1, 2, 3);
    // Growing only makes room and returns the current end of the list. The caller advances `used`
    // itself, and without this line the next call would hand out index 0 again.
    r_PoseList().used = 2;
    // Room is counted from the used part: 2 used and 3 asked for give a base of 2 and a capacity
    // of 5. A reset brings `used` back to 0 but keeps that capacity, so the later request for 4
    // fits.
    EXPECT_EQ(r_GrowPoseList(3), 2);
    EXPECT_EQ(r_PoseList().Capacity(), 5);
    EXPECT_EQ(r_PoseList().matrices[0].m[13], 2.0f);
    // Room enough already: no growth.
    r_ResetPoseList();
    EXPECT_EQ(r_GrowPoseList(4), 0);
    EXPECT_EQ(r_PoseList().Capacity(), 5);
}

TEST(LerpBonePoseTest, InterpolatesPositionAndRotationCases) {
    // Half of a quarter turn is 45 degrees, and a quaternion holds half of that again: 22.5
    // degrees, or pi / 8.
    const float eighthSin = std::sin(static_cast<float>(M_PI) / 8.0f);
    const float eighthCos = std::cos(static_cast<float>(M_PI) / 8.0f);
    struct Case {
        const char* name;
        BonePose a;
        BonePose b;
        float t;
        Vec3f position;
        Quat rotation;
    };
    // Positions follow a + t (b - a) without a clamp: from 1 to 3, t = 2 gives 5 and t = -1 gives
    // -1. The rotation stops at its end poses for the same t. A negative dot product means the
    // target is negated first, which is the same rotation reached the short way.
    const Case cases[] = {
        {"half way to a quarter turn",
         poseOf({0, 0, 0}),
         poseOf({4, 0, 2}, {0, 0, kHalf, kHalf}),
         0.5f,
         {2, 0, 1},
         {0, 0, eighthSin, eighthCos}},
        {"negative dot takes the short arc",
         poseOf({0, 0, 0}),
         poseOf({0, 0, 0}, {0, 0, -kHalf, -kHalf}),
         0.5f,
         {0, 0, 0},
         {0, 0, eighthSin, eighthCos}},
        // Within 0.001 of each other: linear weights, the sum left unnormalised.
        {"nearly equal blends linearly",
         poseOf({0, 0, 0}),
         poseOf({0, 0, 0}, {0.02f, 0, 0, 0.9998f}),
         0.5f,
         {0, 0, 0},
         {0.01f, 0, 0, 0.9999f}},
        {"t above 1 extrapolates the position only",
         poseOf({1, 0, 0}),
         poseOf({3, 0, 0}, {0, 0, kHalf, kHalf}),
         2.0f,
         {5, 0, 0},
         {0, 0, kHalf, kHalf}},
        {"t below 0 extrapolates the position only",
         poseOf({1, 0, 0}),
         poseOf({3, 0, 0}, {0, 0, kHalf, kHalf}),
         -1.0f,
         {-1, 0, 0},
         {0, 0, 0, 1}},
        {"t = 1 of a negative dot is the negated target",
         poseOf({0, 0, 0}),
         poseOf({0, 0, 0}, {0, 0, -kHalf, -kHalf}),
         1.0f,
         {0, 0, 0},
         {0, 0, kHalf, kHalf}},
    };
    for (const Case& c : cases) {
        BonePose result;
        // Marker values: the blend must write position and rotation only, and the check after it
        // confirms that this field was left alone.
        result.unused = {5, 6, 7};
        r_LerpBonePose(c.a, c.b, c.t, result);
        expectNear(result.position.data(), c.position, c.name);
        // Compared by component, although a quaternion and its negative turn alike, so the cases
        // also fix which sign comes out.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(result.rotation[i], c.rotation[i], 2e-6f) << c.name << " rotation " << i;
        EXPECT_EQ(result.unused, (Vec3f{5, 6, 7})) << c.name;
    }
}

TEST_F(SkinningTest, SkeletalFramesPickSourceAndTargetRows) {
    // Frame f puts the bone at x = 10 f; the matrix's m12 shows the blend.
    const auto model = ladderModel(6, 2);
    struct Case {
        std::int32_t frameA;
        std::int32_t frameB;
        float fraction;
        float x;
    };
    // A blend of rows 2 and 5 at 0.5 is 20 + 0.5 x (50 - 20) = 35. Where one frame is out of
    // range, row 0 takes its place: 9 to 1 at 0.5 lies half way from 0 to 10, which is 5.
    const Case cases[] = {
        {2, 5, 1.0f, 50.0f},  // t = 1: frame B at both ends
        {2, 5, 0.0f, 20.0f},  // t = 0: frame A at both ends
        {2, 5, 0.5f, 35.0f},  //
        {2, 5, -3.0f, 20.0f}, // t clamped to 0
        {2, 5, 7.0f, 50.0f},  // t clamped to 1
        {-4, 1, 0.5f, 5.0f},  // a negative frame is frame 0
        {1, -2, 0.5f, 5.0f},  //
        {9, 1, 0.5f, 5.0f},   // a frame beyond the skeleton's is row 0
        {1, 6, 0.5f, 5.0f},   //
        {2, 5, NAN, 20.0f},   // no fraction at all counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameA << " -> " << c.frameB << " at " << c.fraction);
        r_ResetPoseList();
        // With three matrices already in use the new pose must start at index 3, so a builder that
        // wrote from the start of the list would be noticed.
        r_GrowPoseList(3);
        r_PoseList().used = 3; // another entity's bones first
        RenderEntity entity;
        entity.frameA = c.frameA;
        entity.frameB = c.frameB;
        entity.frameFraction = c.fraction;
        EXPECT_EQ(r_BuildPoseFromFrames(*model, 0, entity), pose_result::kSkeletal);
        // The builder has replaced the frame number, so an entity must be given its frames again
        // before it is posed anew.
        EXPECT_EQ(entity.frameA, 3); // the pose base
        ASSERT_EQ(r_PoseList().used, 5);
        for (int bone = 0; bone < 2; ++bone) {
            const engine::Mat4& matrix = r_PoseList().matrices[static_cast<std::size_t>(3 + bone)];
            EXPECT_NEAR(matrix.m[12], c.x, kTolerance);
            EXPECT_NEAR(matrix.m[13], static_cast<float>(bone), kTolerance);
            // Turning no bone must leave the rotation part exact, hence no tolerance.
            EXPECT_EQ(matrix.m[0], 1.0f);
        }
    }
}

TEST_F(SkinningTest, VertexFrameModelsStoreTheFramesToBlend) {
    struct Case {
        std::int32_t frames; // of the level's first surface
        std::int32_t frameA;
        std::int32_t frameB;
        float fraction;
        std::int32_t storedA;
        std::int32_t storedB;
        float storedFraction;
        std::int32_t result;
    };
    // The fraction is clamped to 0..1 first, and at either end both stored frames become the one
    // that counts, with fraction 0. Row six shows both rules: 2.0 becomes 1, so frame B is stored
    // twice. In these rows the result is kStatic exactly where both stored frames are 0.
    const Case cases[] = {
        {1, 0, 0, 0.0f, 0, 0, 0.0f, pose_result::kStatic},
        {2, 0, 1, 0.5f, 0, 1, 0.5f, pose_result::kFrameBlend},
        {6, 2, 5, 1.0f, 5, 5, 0.0f, pose_result::kFrameBlend}, // t = 1 stores fraction 0
        {6, 2, 5, 0.0f, 2, 2, 0.0f, pose_result::kFrameBlend},
        {2, 3, 3, 0.25f, 0, 0, 0.25f, pose_result::kStatic}, // frames not below F become 0
        {2, -1, 1, 2.0f, 1, 1, 0.0f, pose_result::kFrameBlend},
        {2, 1, 0, 0.5f, 1, 0, 0.5f, pose_result::kFrameBlend},
        {0, 1, 1, 0.5f, 0, 0, 0.5f, pose_result::kStatic}, // no surface frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "F " << c.frames << ": " << c.frameA << " -> " << c.frameB << " at "
                                        << c.fraction);
        const auto model = vertexFrameModel(c.frames);
        RenderEntity entity;
        entity.frameA = c.frameA;
        entity.frameB = c.frameB;
        entity.frameFraction = c.fraction;
        EXPECT_EQ(r_BuildPoseFromFrames(*model, 0, entity), c.result);
        EXPECT_EQ(entity.frameA, c.storedA);
        EXPECT_EQ(entity.frameB, c.storedB);
        // Fractions are passed on or replaced, not computed, so they must match exactly.
        EXPECT_EQ(entity.frameFraction, c.storedFraction);
        // Blending vertex frames needs no bones, so the pose list stays untouched.
        EXPECT_EQ(r_PoseList().used, 0);
    }
}

PoseLayer blendLayer(float weight, std::int32_t frameA, std::int32_t frameB, float fraction) {
    PoseLayer layer;
    layer.type = PoseLayer::kFrameBlend;
    layer.weight = weight;
    layer.frameA = frameA;
    layer.frameB = frameB;
    layer.fraction = fraction;
    return layer;
}

PoseLayer boneLayer(std::int32_t bone, float x) {
    PoseLayer layer;
    layer.type = PoseLayer::kBoneMatrix;
    layer.bone = bone;
    // The -1 in y and z occurs in no ladder pose, so a bone set by such a layer can be told from a
    // blended one.
    layer.matrix = poseTranslation(x, -1, -1);
    return layer;
}

TEST_F(SkinningTest, LayersBlendFramesOrSetBoneMatrices) {
    // Three frames (x = 0, 10, 20) of two bones (y = 0, 1); a bone layer puts
    // its bone at y = -1.
    const auto model = ladderModel(3, 2);
    struct Case {
        const char* name;
        std::vector<PoseLayer> layers;
        std::array<float, 2> x; // per bone
        std::array<float, 2> y;
    };
    // Blend layers are averaged by weight: frames at x = 0 and x = 20 with weights 1 and 3 give (0
    // + 3 x 20) / 4 = 15. Once a blend has weight, it decides every bone and the bone layers are
    // dropped. Without one, bone layers are written over frame 0, so bones that no layer names
    // keep that frame's pose.
    const std::vector<Case> cases = {
        {"one blend", {blendLayer(1, 0, 2, 0.5f)}, {10, 10}, {0, 1}},
        {"two equal weights meet half way", {blendLayer(1, 0, 0, 0), blendLayer(1, 2, 2, 0)}, {10, 10}, {0, 1}},
        {"weights 1 and 3", {blendLayer(1, 0, 0, 0), blendLayer(3, 2, 2, 0)}, {15, 15}, {0, 1}},
        {"a weightless blend is passed over", {blendLayer(0, 2, 2, 0), blendLayer(2, 1, 1, 0)}, {10, 10}, {0, 1}},
        {"fraction above 1 is 1", {blendLayer(1, 0, 1, 5.0f)}, {10, 10}, {0, 1}},
        {"fraction below 0 is 0", {blendLayer(1, 1, 2, -5.0f)}, {10, 10}, {0, 1}},
        {"frames out of range are frame 0", {blendLayer(1, -1, 3, 0.5f)}, {0, 0}, {0, 1}},
        {"a bone layer sets its bone over frame 0", {boneLayer(1, 7)}, {0, 7}, {0, -1}},
        {"the last bone layer wins", {boneLayer(0, 7), boneLayer(0, 8)}, {8, 0}, {-1, 1}},
        {"a bone out of range is bone 0", {boneLayer(5, 7)}, {7, 0}, {-1, 1}},
        {"a weighted blend overrides bone layers", {boneLayer(0, 7), blendLayer(1, 2, 2, 0)}, {20, 20}, {0, 1}},
        {"a weightless blend leaves bone layers", {blendLayer(0, 2, 2, 0), boneLayer(0, 7)}, {7, 0}, {-1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r_ResetPoseList();
        RenderEntity entity;
        // Frames beyond the skeleton's three: the layers must decide the pose alone, and these
        // values must be gone afterwards.
        entity.frameA = 9;
        entity.frameB = 9;
        entity.frameFraction = 0.5f;
        EXPECT_EQ(r_BuildPoseFromLayers(*model, entity, c.layers.data(), static_cast<std::int32_t>(c.layers.size())),
                  pose_result::kSkeletal);
        // The base is 0 because the list was just reset. Frame B and the fraction are cleared too,
        // as the blend is already in the matrices.
        EXPECT_EQ(entity.frameA, 0);
        EXPECT_EQ(entity.frameB, 0);
        EXPECT_EQ(entity.frameFraction, 0.0f);
        ASSERT_EQ(r_PoseList().used, 2);
        for (int bone = 0; bone < 2; ++bone) {
            EXPECT_NEAR(r_PoseList().matrices[bone].m[12], c.x[bone], kTolerance) << "bone " << bone;
            EXPECT_NEAR(r_PoseList().matrices[bone].m[13], c.y[bone], kTolerance) << "bone " << bone;
        }
    }
}

TEST_F(SkinningTest, LayersWithoutEffectLeaveTheEntityAsItWas) {
    const auto skeletal = ladderModel(3, 2);
    const auto frameOnly = vertexFrameModel(2);
    PoseLayer unknown = blendLayer(1, 1, 1, 0);
    // A type the builder does not know is ignored, even though its weight and frames would be
    // valid for a blend.
    unknown.type = 3;
    const PoseLayer usable = blendLayer(1, 1, 1, 0);
    struct Case {
        const char* name;
        const ModelRecord* model;
        const PoseLayer* layers;
        std::int32_t count;
    };
    const Case cases[] = {
        {"no skeleton", frameOnly.get(), &usable, 1},
        {"no usable layer", skeletal.get(), &unknown, 1},
        {"no layers", skeletal.get(), &usable, 0},
    };
    for (const Case& c : cases) {
        RenderEntity entity;
        entity.frameA = 1;
        entity.frameB = 1;
        entity.frameFraction = 0.5f;
        // kStatic reports that nothing was built. The entity must then keep its frames and the
        // list its length, so that the caller can still pose the entity another way.
        EXPECT_EQ(r_BuildPoseFromLayers(*c.model, entity, c.layers, c.count), pose_result::kStatic) << c.name;
        EXPECT_EQ(entity.frameA, 1) << c.name;
        EXPECT_EQ(entity.frameFraction, 0.5f) << c.name;
        EXPECT_EQ(r_PoseList().used, 0) << c.name;
    }
}

// The scene's pose: a skeletal model blends an entity's layers; a model
// animated by its vertices has no bones for them and blends the entity's
// own frame pair, as it does without layers.
TEST_F(SkinningTest, TheScenesPoseBlendsLayersOnlyWhereThereAreBones) {
    const auto skeletal = ladderModel(3, 2);
    const auto frameOnly = vertexFrameModel(6);
    const PoseLayer layers[] = {blendLayer(1, 0, 0, 0), blendLayer(3, 2, 2, 0)};
    RenderEntity entity;
    entity.frameA = 2;
    entity.frameB = 5;
    entity.frameFraction = 0.5f;
    // Both frames are below 6 and the fraction lies inside 0..1, so the pair comes back unchanged.
    EXPECT_EQ(r_BuildPose(*frameOnly, 0, entity, layers, 2), pose_result::kFrameBlend);
    EXPECT_EQ(entity.frameA, 2);
    EXPECT_EQ(entity.frameB, 5);
    EXPECT_EQ(entity.frameFraction, 0.5f);
    EXPECT_EQ(r_PoseList().used, 0);

    // The entity still holds frames 2 and 5, the latter beyond this skeleton, but with layers
    // given they have no influence.
    EXPECT_EQ(r_BuildPose(*skeletal, 0, entity, layers, 2), pose_result::kSkeletal);
    ASSERT_EQ(r_PoseList().used, 2);
    EXPECT_NEAR(r_PoseList().matrices[0].m[12], 15.0f, kTolerance) << "weights 1 and 3";

    // The call before stored its pose base in the entity and filled two matrices, so both list and
    // frames are set afresh for the run without layers.
    r_ResetPoseList();
    entity.frameA = 1;
    entity.frameB = 1;
    entity.frameFraction = 0.0f;
    EXPECT_EQ(r_BuildPose(*skeletal, 0, entity, nullptr, 0), pose_result::kSkeletal);
    ASSERT_EQ(r_PoseList().used, 2);
    EXPECT_NEAR(r_PoseList().matrices[0].m[12], 10.0f, kTolerance) << "its own frame without layers";
}

TEST_F(SkinningTest, TheCallersLayersAreNotRewritten) {
    const auto model = ladderModel(3, 1);
    // Every value checked below is out of range for three frames and one bone, so the builder has
    // to correct each for its own use, and a correction written back to the caller would show.
    const PoseLayer layers[] = {blendLayer(1, -1, 7, 4.0f), boneLayer(9, 1)};
    RenderEntity entity;
    r_BuildPoseFromLayers(*model, entity, layers, 2);
    EXPECT_EQ(layers[0].frameA, -1);
    EXPECT_EQ(layers[0].fraction, 4.0f);
    EXPECT_EQ(layers[1].bone, 9);
}

TEST_F(SkinningTest, TheGeneratedStripSkinsToHandComputedPositions) {
    // Bone 0 stays at the origin; bone 1 stands at x = 2 and in frame 1 is
    // turned so that its (ox, oy) lands at (oy + 2, -ox). The middle column
    // shares both bones half and half.
    const auto model = skinnedStrip();
    // The helper reports a parse failure without ending the test, so the level has to be checked
    // before it is indexed.
    ASSERT_FALSE(model->lods.empty());
    const ModelSurface& surface = model->lods[0].surfaces[0];
    struct Case {
        float fraction;
        std::array<Vec3f, 6> positions;
    };
    // For the fold, vertex (1, 0) is (-1, 0) from bone 1 and lands at (0 + 2, 1) = (2, 1).
    // Averaged with bone 0, which leaves it at (1, 0), that is (1.5, 0.5). Vertex (2, 1) belongs
    // to bone 1 alone: its offset (0, 1) lands at (3, 0).
    const Case cases[] = {
        {0.0f, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}}},
        {1.0f, {{{0, 0, 0}, {1.5f, 0.5f, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, {3, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fraction " << c.fraction);
        r_ResetPoseList();
        RenderEntity entity;
        entity.frameA = 0;
        entity.frameB = 1;
        entity.frameFraction = c.fraction;
        ASSERT_EQ(r_BuildPoseFromFrames(*model, 0, entity), pose_result::kSkeletal);
        // Must follow the pose build, since only then does frameA hold the base of the bones.
        SurfaceContext context = contextOf(surface, entity.frameA);
        context.buffers.positions = 77; // the uploaded rest pose, replaced
        r_SkinModel(context, true);
        ASSERT_NE(context.positions, nullptr);
        // The buffer name has to be cleared along with setting the new pointer, or a draw could
        // still take the rest pose from the uploaded buffer.
        EXPECT_EQ(context.buffers.positions, 0u);
        for (std::size_t v = 0; v < c.positions.size(); ++v)
            expectNear(context.positions + 3 * v, c.positions[v], "vertex " + std::to_string(v));
        // Folded or not, the strip stays in z = 0 facing +z.
        ASSERT_NE(context.normals, nullptr);
        ASSERT_NE(context.tangents, nullptr);
        for (std::size_t v = 0; v < c.positions.size(); ++v)
            expectNear(context.normals + 3 * v, {0, 0, 1}, "normal " + std::to_string(v));
    }
}

TEST_F(SkinningTest, WeightsPlaceVerticesThroughTheirBones) {
    // Bone 0 moves by (10, 0, 0), bone 1 by (0, 20, 0).
    r_GrowPoseList(2);
    r_PoseList().matrices[0] = poseTranslation(10, 0, 0);
    r_PoseList().matrices[1] = poseTranslation(0, 20, 0);
    r_PoseList().used = 2;
    struct Case {
        const char* name;
        std::vector<BoneWeight> weights;
        PoseRange pose;
        Vec3f expected;
    };
    // A range is a base and a bone count, where count 0 means only the end of the list limits it.
    // Two weights give 0.25 x (10, 0, 0) + 0.75 x (0, 20, 4) = (2.5, 15, 3). From base 1, bone 0
    // is the second matrix, so (1, 1, 1) moves to (1, 21, 1). Base 2 is past the two matrices in
    // use, so no bone is applied.
    const std::vector<Case> cases = {
        {"one weight ignores its value", {{0, 0.3f, {1, 2, 3}}}, {0, 2}, {11, 2, 3}},
        {"two weights sum their shares", {{0, 0.25f, {0, 0, 0}}, {1, 0.75f, {0, 0, 4}}}, {0, 2}, {2.5f, 15, 3}},
        {"no weight is the origin", {}, {0, 2}, {0, 0, 0}},
        {"a bone beyond the entity's is bone 0", {{1, 1, {1, 1, 1}}}, {0, 1}, {11, 1, 1}},
        {"a bone beyond the list is bone 0", {{5, 1, {1, 1, 1}}}, {0, 0}, {11, 1, 1}},
        {"a negative bone is bone 0", {{-1, 1, {1, 1, 1}}}, {0, 2}, {11, 1, 1}},
        {"from a later base", {{0, 1, {1, 1, 1}}}, {1, 1}, {1, 21, 1}},
        {"a base never built leaves the offset", {{0, 1, {1, 1, 1}}}, {2, 2}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        const std::uint8_t count = static_cast<std::uint8_t>(c.weights.size());
        // Filled with a value no case expects, so a vertex without weights must really be written
        // as zeros to pass.
        float out[3] = {-9, -9, -9};
        r_SkinPositions({c.weights.data(), &count, static_cast<std::int32_t>(c.weights.size())}, 1, c.pose, out);
        expectNear(out, c.expected, c.name);
    }
}

TEST_F(SkinningTest, WeightCountsRunningPastTheRecordsStopThere) {
    r_GrowPoseList(1);
    r_PoseList().used = 1;
    const std::vector<BoneWeight> weights = {{0, 1, {1, 0, 0}}, {0, 1, {0, 1, 0}}};
    // The counts ask for six records but two exist. The first vertex takes one, the second gets
    // the one left of its three, and the third gets none and falls to the origin.
    const std::uint8_t counts[] = {1, 3, 2};
    float out[9];
    r_SkinPositions({weights.data(), counts, 2}, 3, {0, 1}, out);
    expectNear(out, {1, 0, 0}, "first");
    expectNear(out + 3, {0, 1, 0}, "second, one record left");
    expectNear(out + 6, {0, 0, 0}, "third, none left");
}

// The weights' rule summed straight into the output, weight by weight, with
// the bone looked up by its own checks: what the skinning makes in
// registers must equal it to the bit.
void referenceSkin(const std::vector<BoneWeight>& weights, const std::uint8_t* counts, std::int32_t total,
                   std::int32_t vertexCount, const PoseRange& pose, float* out) {
    const PoseList& list = r_PoseList();
    const bool baseBuilt = pose.base >= 0 && pose.base < list.used;
    // Computed in 64 bits so that base plus bone count cannot overflow. A count of 0 or less
    // leaves the end of the list as the only limit.
    const std::int64_t end =
        pose.boneCount > 0 ? std::min<std::int64_t>(list.used, std::int64_t{pose.base} + pose.boneCount) : list.used;
    // Weights lie packed in vertex order, so this position carries over from one vertex to the
    // next.
    std::int32_t next = 0;
    for (std::int32_t v = 0; v < vertexCount; ++v) {
        float* o = out + 3 * v;
        o[0] = o[1] = o[2] = 0.0f;
        const std::int32_t count = counts == nullptr ? 0 : counts[v];
        // A vertex may take only the records that are left. With a null count array each vertex
        // takes none and stays at the origin.
        const std::int32_t usable = std::min(count, std::max(0, total - next));
        for (std::int32_t k = 0; k < usable; ++k) {
            const BoneWeight& w = weights[std::size_t(next + k)];
            const std::int64_t slot = std::int64_t{pose.base} + w.bone;
            // The sign of the bone is tested apart from the slot: with base 5, bone -2 would give
            // slot 3, a valid index but another entity's matrix. Bones out of range fall back to
            // the base's matrix, and a base that was not built gives the identity.
            const engine::Mat4& m = !baseBuilt                  ? engine::Mat4::IDENTITY
                                    : w.bone >= 0 && slot < end ? list.matrices[std::size_t(slot)]
                                                                : list.matrices[std::size_t(pose.base)];
            // Depends on the records usable, not the count asked for: a vertex cut down to one
            // record takes it at full weight.
            const float scale = usable == 1 ? 1.0f : w.weight;
            const std::array<float, 3>& p = w.offset;
            // The order of the terms is part of the contract, since floating-point sums depend on
            // it and the results are compared to the bit.
            o[0] += scale * (m.m[0] * p[0] + m.m[4] * p[1] + m.m[8] * p[2] + m.m[12]);
            o[1] += scale * (m.m[1] * p[0] + m.m[5] * p[1] + m.m[9] * p[2] + m.m[13]);
            o[2] += scale * (m.m[2] * p[0] + m.m[6] * p[1] + m.m[10] * p[2] + m.m[14]);
        }
        next += usable;
    }
}

TEST_F(SkinningTest, PositionsMatchTheWeightRuleOverRandomWeightsAndPoses) {
    // A fixed seed repeats the same trials on each run, so a reported trial number can be
    // reproduced.
    std::mt19937 random(84);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    const std::int32_t capacity = 40;
    r_GrowPoseList(capacity);
    // Fills the whole capacity, including matrices later trials leave out of use, so a read past
    // the used part gives visibly wrong positions instead of an unmoved point.
    for (engine::Mat4& matrix : r_PoseList().matrices) {
        for (float& element : matrix.m)
            element = value(random);
    }
    for (int trial = 0; trial < 200; ++trial) {
        r_PoseList().used = std::int32_t(random() % (capacity + 1));
        // Bases run from -3 to 42 and bone counts from 0 to 11, so ranges begin before the list,
        // run over its end, or lie wholly outside it.
        const PoseRange pose{std::int32_t(random() % (capacity + 6)) - 3, std::int32_t(random() % 12)};
        const std::int32_t vertices = std::int32_t(random() % 60);
        std::vector<std::uint8_t> counts;
        std::vector<BoneWeight> weights;
        for (std::int32_t v = 0; v < vertices; ++v) {
            counts.push_back(std::uint8_t(random() % 5));
            for (int k = 0; k < counts.back(); ++k) {
                // Bones run from -4 to 15, beyond both ends of many ranges. The braces evaluate
                // left to right, which keeps the order of the random draws fixed.
                weights.push_back(
                    {std::int32_t(random() % 20) - 4, value(random), {value(random), value(random), value(random)}});
            }
        }
        // Some counts run past the records.
        const auto total = std::int32_t(trial % 5 == 3 ? weights.size() / 2 : weights.size());
        // Trials 4, 21, 38 and so on pass no counts at all, which must put each vertex at the
        // origin.
        const std::uint8_t* countsGiven = trial % 17 == 4 ? nullptr : counts.data();
        std::vector<float> made(std::size_t(vertices) * 3, -9.0f), expected(made.size(), -9.0f);
        r_SkinPositions({weights.data(), countsGiven, total}, vertices, pose, made.data());
        referenceSkin(weights, countsGiven, total, vertices, pose, expected.data());
        // The byte comparison also tells -0 from 0. The empty case is settled first because an
        // empty vector may have a null data pointer, which memcmp must not be given.
        ASSERT_TRUE(made.empty() || std::memcmp(made.data(), expected.data(), made.size() * sizeof(float)) == 0)
            << "trial " << trial << ": used " << r_PoseList().used << ", base " << pose.base << ", bones "
            << pose.boneCount;
    }
}

TEST_F(SkinningTest, SettingsDecideWhatIsMade) {
    const auto model = skinnedStrip();
    const ModelSurface& surface = model->lods[0].surfaces[0];
    RenderEntity entity;
    // One pose serves all the cases, since skinning only reads the matrices.
    r_BuildPoseFromFrames(*model, 0, entity);
    struct Case {
        const char* name;
        bool tangentsWanted;
        SkinSurfaceInput input;
        bool positions;
        bool normals;
        bool tangents;
        std::uint8_t skinned;
    };
    const Case cases[] = {
        {"everything", true, {}, true, true, true, 1},
        {"no tangents wanted", false, {}, true, true, false, 1},
        {"light off: positions only", true, {false, true}, true, false, false, 1},
        {"normal debug: not skinned", true, {true, false}, false, false, false, 0},
    };
    for (const Case& c : cases) {
        // A new context for each case, so a pointer set by the case before cannot count as output
        // of this one.
        SurfaceContext context = contextOf(surface, entity.frameA);
        r_SkinModel(context, c.tangentsWanted, c.input);
        EXPECT_EQ(context.positions != nullptr, c.positions) << c.name;
        EXPECT_EQ(context.normals != nullptr, c.normals) << c.name;
        EXPECT_EQ(context.tangents != nullptr, c.tangents) << c.name;
        // With normal debug the flag is cleared as well as the arrays left out, so later steps
        // treat the surface as one that was not skinned.
        EXPECT_EQ(context.skinned, c.skinned) << c.name;
    }
}

TEST_F(SkinningTest, ASurfaceLargerThanTheSharedArraysIsSkinnedWhole) {
    // One hundred more than the shared arrays hold, so the last vertex checked below lies outside
    // what they could take.
    const std::int32_t vertices = kSkinScratchVertices + 100;
    r_GrowPoseList(1);
    r_PoseList().matrices[0] = poseTranslation(0, 0, 5);
    r_PoseList().used = 1;
    const renderer_testing::OneBoneLine line(vertices);
    SurfaceContext context = line.Context();
    r_SkinModel(context, false, {false, true});
    ASSERT_NE(context.positions, nullptr);
    // On the line a vertex's x is its own index, and the bone adds 5 in z. The last vertex being
    // right shows that the surface was not cut off at the size of the shared arrays.
    expectNear(context.positions + 3 * static_cast<std::size_t>(vertices - 1), {static_cast<float>(vertices - 1), 0, 5},
               "last vertex");
}

} // namespace
