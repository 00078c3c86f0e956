/*
 * Draws a skinned strip through the scene back-end on a real GL context and checks both the
 * picture and the bookkeeping behind it. The fixture replaces file reading and worker threads with
 * immediate in-memory ones, loads the strip, and owns an off-screen frame buffer. A test poses
 * entities, draws them as one frame, compares the pixels with a reference picture, and then reads
 * the figures of the skin cache and the pose list. Those two are process-wide, so the fixture
 * empties them before and after each test that runs, which lets the tests expect absolute counts.
 */
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/skin_cache.h"
#include "classes/vantor/renderer/skinning.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/core/autorelease_pool.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/vantor/renderer/gl_pixels.h"
#include "tests/classes/vantor/renderer/scene_gl_fixture.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The references are white where the model covers a pixel and black where it
// does not; this grey marks the outline band, which is not compared.
constexpr std::uint8_t kOutline = 128;

// The skinned strip drawn through the scene into an off-screen frame buffer
// with an orthographic view of x -0.5..3.5 and y -1.5..2.5.
class SkinnedDrawGlTest : public renderer_testing::SceneGlTest {
protected:
    void SetUp() override {
        SceneGlTest::SetUp();
        // Returning from the base set-up does not end this one, so a skip or a fatal failure there
        // has to be checked before anything below touches GL.
        if (IsSkipped() || HasFatalFailure())
            return;
        r_ResetSkinCache();
        r_FreePoseList();
        LoadPrograms(2.1f);
        InstallLoads();
        MakeFrameBuffer();
        // Plain white without culling: a covered pixel reads 255 whichever way the folded
        // triangles wind, which is what the references hold.
        shader_Read("skinned_surface { cull none { tex map white } }");
        model = r_LoadModel("strip", ModelLoadOptions{});
        GetUploadAccount().SetFrameBudget(1.0f);
        std::int32_t uploads = 0;
        // A handle from r_LoadModel is not yet drawable; the finished load has to be processed
        // first, and the assertion below confirms that it was.
        r_ProcessLoadedModels(uploads);
        ASSERT_TRUE(r_IsModelLoaded(model));
    }

    void TearDown() override {
        if (!IsSkipped()) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &frameBuffer);
            glDeleteTextures(1, &colour);
            glDeleteRenderbuffers(1, &depth);
            r_ResetSkinCache();
            r_FreePoseList();
        }
        SceneGlTest::TearDown();
    }

    void InstallLoads() {
        InstallWhiteTexture();
        ModelLoadTasks tasks;
        // Runs the task and then its completion on the calling thread, so the load has been
        // carried out when enqueue returns and no test has to wait.
        tasks.enqueue = [](auto, engine::WorkerTaskPool::Task task, engine::WorkerTaskPool::Completion done) {
            task();
            done(nullptr);
        };
        tasks.clear = [](auto) {};
        // A clock that stands still: the difference between two readings is zero, so no measured
        // time can influence a load.
        tasks.clockMicroseconds = [] { return std::int64_t{0}; };
        // No file is opened. Any name but double_strip.mdl gives the single strip, serialised to
        // model-file bytes so that it still passes through the model reader.
        tasks.readFile = [](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
            render_fixtures::MdlModel strip = render_fixtures::skinnedStripModel();
            // The same strip twice in one level: two surfaces of one shader.
            if (name == "double_strip.mdl")
                strip.lods[0].surfaces.push_back(strip.lods[0].surfaces[0]);
            return render_fixtures::writeMdl(strip);
        };
        r_SetModelLoadTasks(tasks);
    }

    void MakeFrameBuffer() {
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        // The null pointer only reserves storage; the texels are undefined until DrawFrame clears
        // them.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &frameBuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // The orthographic projection of the view, column-major.
    static engine::Mat4 Orthographic() {
        const float left = -0.5f, right = 3.5f, bottom = -1.5f, top = 2.5f;
        // Relies on a new matrix being the identity. Both spans are 4 units, so the scale is 0.5
        // and the offsets are -0.75 and -0.25: x = -0.5 gives -0.25 - 0.75 = -1, and x = 3.5 gives
        // 1.75 - 0.75 = 1.
        engine::Mat4 m;
        m.m[0] = 2.0f / (right - left);
        m.m[5] = 2.0f / (top - bottom);
        m.m[10] = -1.0f;
        m.m[12] = -(right + left) / (right - left);
        m.m[13] = -(top + bottom) / (top - bottom);
        return m;
    }

    // One colour-pass frame of the entities into the frame buffer.
    void DrawFrame(std::vector<RenderEntity*> entities) {
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const engine::Mat4 projection = Orthographic();
        RenderView view;
        view.verticalFieldOfView = 90.0f;
        view.horizontalFieldOfView = 90.0f;
        // The view stores the address of the matrix, so the matrix must outlive the scene calls
        // below.
        view.viewProjectionOverride = &projection;
        r_NearPlane() = 1.0f;
        r_FarPlane() = 100.0f;
        r_BeginScene(view);
        r_ClearDepth();
        r_ClearDrawLists();
        for (RenderEntity* entity : entities)
            r_AddModelToScene(*entity);
        r_RenderScene();
        // Emptied again after drawing, because the entities belong to the caller and may be gone
        // before the next frame.
        r_ClearDrawLists();
        r_EndScene();
        glFinish();
    }

    // The strip's entity at the blend of frames 0 and 1.
    void Pose(RenderEntity& entity, float fraction, std::int32_t poseKey) {
        entity.active = 1;
        entity.skinned = 1;
        entity.modelHandle = model;
        entity.frameA = 0;
        entity.frameB = 1;
        entity.frameFraction = fraction;
        // The key identifies the pose in the skin cache, so two different fractions must not share
        // one: the second would be drawn with the positions of the first.
        entity.poseKey = poseKey;
        // Points at the fixture's one instance, which entities share and which outlives them.
        entity.instances = {&instance};
    }

    // Compares the frame buffer with a reference picture; the number of
    // pixels compared.
    int CompareWith(const std::string& name) {
        engine::Image reference;
        EXPECT_TRUE(
            reference.initWithImageFileFullPath(std::string(TARNHOLD_SOURCE_DIR) + "/tests/fixtures/render/" + name));
        EXPECT_EQ(reference.getWidth(), kSize);
        // The expectation above does not stop the function. Returning 0 avoids indexing a picture
        // of the wrong width and fails the caller's minimum as well.
        if (reference.getWidth() != kSize)
            return 0;
        // Bytes per pixel follow from the data length, so a grey, RGB or RGBA reference works
        // alike; only the first channel is compared.
        const int channels = static_cast<int>(reference.getDataLen()) / (kSize * kSize);
        std::vector<std::uint8_t> pixels(kSize * kSize * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        int compared = 0;
        for (int row = 0; row < kSize; ++row) {
            for (int x = 0; x < kSize; ++x) {
                const std::uint8_t want = reference.getData()[(row * kSize + x) * channels];
                if (want == kOutline)
                    continue;
                // GL returns the bottom row first and the image starts at the top, so row 0 of the
                // reference is compared with row kSize - 1 of the read-back.
                const std::uint8_t got = pixels[static_cast<std::size_t>(((kSize - 1 - row) * kSize + x) * 4)];
                EXPECT_EQ(got, want) << name << " pixel " << x << ", row " << row;
                // One wrong pixel ends the comparison, which keeps a wholly wrong picture from
                // printing a failure for each of its pixels.
                if (got != want)
                    return compared;
                ++compared;
            }
        }
        return compared;
    }

    std::int32_t model = 0;
    RenderInstance instance;
    GLuint frameBuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
};

TEST_F(SkinnedDrawGlTest, TheStripMatchesItsReferencesAtBothPoses) {
    TARNHOLD_REQUIRE_DISPLAY();
    struct Case {
        const char* name;
        float fraction;
        std::int32_t poseKey;
        const char* reference;
        bool budgetExhausted;
    };
    // The order matters, since the cases share one cache: the first two fill it, the next two must
    // find those entries, and the last uses a new key that finds no room.
    const Case cases[] = {
        {"rest, into the cache", 0.0f, 1, "skinned_strip_rest.png", false},
        {"folded, into the cache", 1.0f, 2, "skinned_strip_folded.png", false},
        {"folded, from the cache", 1.0f, 2, "skinned_strip_folded.png", false},
        {"rest, from the cache", 0.0f, 1, "skinned_strip_rest.png", false},
        {"folded, no room in the cache", 1.0f, 3, "skinned_strip_folded.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.budgetExhausted) {
            const SkinCacheFigures figures = r_SkinCacheFigures();
            // Asks for all but 16 bytes of the remaining budget. The strip's positions alone need
            // 12 bytes a vertex, so its next pose cannot be stored and must be drawn without the
            // cache.
            const auto rest = static_cast<std::int32_t>(figures.budget - figures.cachedBytes - 16);
            ASSERT_NE(r_AddSkinCacheEntry({999, 0, 0}, 0, 1, rest), nullptr);
        }
        RenderEntity strip;
        Pose(strip, c.fraction, c.poseKey);
        DrawFrame({&strip});
        // The minimum keeps a comparison that covered hardly any pixels from passing.
        EXPECT_GT(CompareWith(c.reference), 1000);
    }
    // One hit for each of the two cases drawn from the cache; the strip has a single surface.
    EXPECT_EQ(r_SkinCacheFigures().hits, 2);
    EXPECT_EQ(r_SkinCacheFigures().entries, 3) << "two poses and the one filling the budget";
}

TEST_F(SkinnedDrawGlTest, TwoEntitiesOfOnePoseKeyBuildOnePose) {
    TARNHOLD_REQUIRE_DISPLAY();
    RenderEntity first, second;
    Pose(first, 1.0f, 7);
    Pose(second, 1.0f, 7);
    DrawFrame({&first, &second});
    EXPECT_EQ(r_SkinCacheFigures().entries, 1);
    EXPECT_EQ(r_SkinCacheFigures().hits, 1);
    // The strip has two bones, so building both entities' poses would have used 4 matrices.
    EXPECT_EQ(r_PoseList().used, 2) << "the second entity's bones were never built";
    EXPECT_GT(CompareWith("skinned_strip_folded.png"), 1000);
}

TEST_F(SkinnedDrawGlTest, EverySurfaceCachedSkipsThePoseOfALevelOfSeveral) {
    TARNHOLD_REQUIRE_DISPLAY();
    const std::int32_t twice = r_LoadModel("double_strip", ModelLoadOptions{});
    std::int32_t uploads = 0;
    r_ProcessLoadedModels(uploads);
    ASSERT_TRUE(r_IsModelLoaded(twice));
    ASSERT_EQ(r_GetModel(twice)->lods[0].surfaces.size(), 2u);
    RenderEntity first, second;
    Pose(first, 1.0f, 7);
    Pose(second, 1.0f, 7);
    // Pose has set the handle of the single strip, so the double one must be put in afterwards.
    first.modelHandle = second.modelHandle = twice;
    DrawFrame({&first, &second});
    // The first entity misses both surfaces, and its skinning looks each up
    // once more; the second finds both, and its skinning finds them again.
    EXPECT_EQ(r_SkinCacheFigures().entries, 2) << "one a surface";
    EXPECT_EQ(r_SkinCacheFigures().hits, 4);
    EXPECT_EQ(r_PoseList().used, 2) << "only the first entity's bones";
    // The second surface lies exactly over the first, so the picture is that of the single strip.
    EXPECT_GT(CompareWith("skinned_strip_folded.png"), 1000);
}

TEST_F(SkinnedDrawGlTest, WithoutTheSkinningFlagTheUploadedRestIsDrawn) {
    TARNHOLD_REQUIRE_DISPLAY();
    RenderEntity strip;
    Pose(strip, 1.0f, 7);
    // The frames still ask for the full fold. Only this flag changes, so the rest picture shows
    // that the pose was ignored.
    strip.skinned = 0;
    DrawFrame({&strip});
    EXPECT_EQ(r_SkinCacheFigures().entries, 0);
    EXPECT_GT(CompareWith("skinned_strip_rest.png"), 1000);
}

} // namespace
