/*
 * Exercises texture loading against a real GL context and checks the result by reading pixels,
 * filter settings and load states back from GL and the loader. An asynchronous r_LoadTexture
 * queues a job here; RunJob runs its read and completion on the test thread, and UploadFrame then
 * gives the loader a budget in which to upload. A synchronous load is ready as soon as the call
 * returns. The upload account, client state, task hooks and filter capabilities are shared by the
 * whole process, so the fixture sets them before a test and puts them back after it.
 */
#include "classes/vantor/renderer/texture_loader.h"

#include "classes/common/image_helper.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/texture_2d.h"
#include "tests/classes/vantor/renderer/gl_pixels.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"
#include "tests/support/temp_dir.h"
#include "tools/render_fixtures/render_fixtures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <vector>

namespace {

constexpr Rgba kOrange = {255, 128, 0, 255};
// The colour of the 2 x 2 placeholder that a texture shows while its load is still pending.
constexpr Rgba kGrey = {97, 97, 97, 255};

// Texture files in a folder of their own, the worker's jobs queued until the
// test runs them, and a clock that stands still, so the budget is spent only
// by the upload-rate estimate.
class TextureLoaderGlTest : public renderer_testing::RendererGlTest {
protected:
    // The two halves are kept apart so that a test can run the read and hold back the completion,
    // as happens when a flush falls between them.
    struct Job {
        engine::WorkerTaskPool::Task task;
        engine::WorkerTaskPool::Completion completion;
    };

    void SetUp() override {
        RendererGlTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from the base, so it has to be
        // checked again here before the loader is set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        GetUploadAccount().ResetForTest();
        GetRenderClientState() = RenderClientState{};
        // WritePng puts its files under textures/ in this folder, so a plain name such as "crate"
        // is found as textures/crate.png.
        engine::FileUtils::getInstance()->setSearchPaths({dir.path() + "/"});
        TextureLoadTasks tasks;
        // The hooks capture the fixture, so they must be taken out again in TearDown before it is
        // destroyed.
        tasks.enqueue = [this](auto kind, auto task, auto completion) {
            EXPECT_EQ(kind, engine::WorkerTaskPool::TaskKind::TEXTURE);
            jobs.push_back({std::move(task), std::move(completion)});
        };
        // A flush calls this hook, which is how reads that have not started are dropped; the flush
        // test relies on the queue being empty afterwards.
        tasks.clear = [this](auto) { jobs.clear(); };
        tasks.clockMicroseconds = [] { return std::int64_t{1000}; };
        r_SetTextureLoadTasks(tasks);
        // Fixed capabilities keep filtering independent of the driver. The nullopt set in TearDown
        // hands the question back to the driver.
        r_SetTextureFilterCapabilities(TextureFilterCapabilities{});
    }
    void TearDown() override {
        // Shaders hold pointers to their textures, so they are freed first. The textures go while
        // the test's hooks are still installed, since freeing them calls the clear hook, which
        // works on the job queue.
        shader_FreeAll();
        r_FreeAllTextures();
        jobs.clear();
        r_SetTextureLoadTasks({});
        r_SetTextureFilterCapabilities(std::nullopt);
        GetUploadAccount().ResetForTest();
        GetRenderClientState() = RenderClientState{};
        RendererGlTest::TearDown();
    }

    // The name carries neither folder nor extension, the same form that r_LoadTexture takes.
    void WritePng(const std::string& name, int width, int height, Rgba colour = kOrange) {
        const auto bytes = render_fixtures::solidPng(width, height, colour);
        dir.write("textures/" + name + ".png", std::string(bytes.begin(), bytes.end()));
    }
    // The worker's read, then its completion on the main thread.
    void RunJob(std::size_t index) {
        jobs.at(index).task();
        jobs.at(index).completion(nullptr);
    }
    // Jobs finish in the order they were queued. The queue is emptied at the end, so index 0 is
    // the next load queued after this call.
    void RunAllJobs() {
        for (std::size_t i = 0; i < jobs.size(); ++i)
            RunJob(i);
        jobs.clear();
    }
    // Runs the upload step of one frame. The appliedBefore argument stands for uploads already
    // made in that frame: 0 leaves the loader its free slots, while a higher count uses them up
    // and makes the budget decide sooner.
    void UploadFrame(float budgetSeconds, std::int32_t appliedBefore = 0) {
        GetUploadAccount().SetFrameBudget(budgetSeconds);
        std::int32_t applied = appliedBefore;
        r_ProcessLoadedTextures(applied);
    }
    // The texture's level 0 as RGBA rows, first row first.
    static std::vector<std::uint8_t> Pixels(engine::Texture2D* texture) {
        gl_BindTextureUnit(0, texture);
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        // Rows must follow each other without padding to fit the buffer of width x height x 4
        // bytes. An alignment of 8 left by other code would pad the rows of a texture with an odd
        // width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static std::vector<std::uint8_t> Solid(int width, int height, Rgba colour) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < width * height; ++i)
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        return pixels;
    }
    // The picture shown in place of a missing image: 16 x 16 pixels in four 8 x 8 squares, red and
    // green on top, blue and white below.
    static std::vector<std::uint8_t> Dummy() {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const Rgba colour = y < 8 ? (x < 8 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255})
                                          : (x < 8 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 255, 255});
                pixels.insert(pixels.end(), colour.begin(), colour.end());
            }
        }
        return pixels;
    }

    testing_support::TempDir dir;
    // A deque keeps references to its elements valid when another job is pushed at the end, so a
    // job that is running is not moved by a new one.
    std::deque<Job> jobs;
};

TEST_F(TextureLoaderGlTest, WhiteIsSixteenWhitePixelsAndIsShared) {
    EXPECT_EQ(r_LoadTexture("", 0), nullptr);
    engine::Texture2D* white = r_LoadTexture("white", 0);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(r_GetTextureLoadState(white), texture_state::kReady);
    EXPECT_EQ(Pixels(white), Solid(16, 16, {255, 255, 255, 255}));
    // The second call asks with other flags and still gets the same texture, so sharing goes by
    // name. The empty queue below shows that this texture needs no file read.
    EXPECT_EQ(r_LoadTexture("white", texture_flag::kSynchronous), white);
    EXPECT_TRUE(jobs.empty());
}

TEST_F(TextureLoaderGlTest, ASynchronousMissingFileGivesTheExactDummyAtOnce) {
    // The capture starts before the load because a synchronous load reports its failure inside the
    // call itself.
    testing::internal::CaptureStderr();
    engine::Texture2D* texture = r_LoadTexture("nowhere", texture_flag::kSynchronous);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(texture, nullptr);
    // A synchronous miss ends as ready, unlike an asynchronous one, which shows the same dummy but
    // ends in kNone.
    EXPECT_EQ(r_GetTextureLoadState(texture), texture_state::kReady);
    EXPECT_EQ(Pixels(texture), Dummy());
    EXPECT_NE(log.find("r_LoadTextureFromDisk fail load image: nowhere"), std::string::npos) << log;
}

// Follows one load through its stages: the placeholder at once, decoded bytes waiting after the
// job, and the real pixels only after a frame with a budget.
TEST_F(TextureLoaderGlTest, AnAsynchronousPngShowsThePlaceholderUntilItsUpload) {
    WritePng("crate", 8, 8);
    engine::Texture2D* texture = r_LoadTexture("crate", 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(r_GetTextureLoadState(texture), texture_state::kLoading);
    EXPECT_EQ(Pixels(texture), Solid(2, 2, kGrey));
    EXPECT_EQ(r_PendingTextureLoads(), 1);
    ASSERT_EQ(jobs.size(), 1u);

    RunAllJobs();
    EXPECT_EQ(r_GetTextureLoadState(texture), texture_state::kLoading) << "uploads wait for the frame";
    // The decoded image is 8 x 8 x 4 = 256 bytes, and it counts as pending until its upload takes
    // it off again.
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 8u * 8u * 4u);
    // A budget of zero stops even the first upload of a frame, which a small positive budget lets
    // through.
    UploadFrame(0.0f);
    EXPECT_EQ(r_GetTextureLoadState(texture), texture_state::kLoading) << "no budget, no uploads";

    UploadFrame(1.0f);
    EXPECT_EQ(r_GetTextureLoadState(texture), texture_state::kReady);
    EXPECT_EQ(Pixels(texture), Solid(8, 8, kOrange));
    EXPECT_EQ(r_PendingTextureLoads(), 0);
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 0u);
    // Once loaded, the name is answered from the cache with the same pointer.
    EXPECT_EQ(r_LoadTexture("crate", 0), texture);
}

TEST_F(TextureLoaderGlTest, AnAsynchronousMissingFileEndsAsTheDummyInStateZero) {
    engine::Texture2D* texture = r_LoadTexture("ghost", 0);
    // The failure is reported by the job and the upload step, not by the call that queued the
    // load, so the capture can start after it.
    testing::internal::CaptureStderr();
    RunAllJobs();
    UploadFrame(1.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    // The dummy is on the texture, yet the state is kNone, so a caller can still tell a miss from
    // a finished load.
    EXPECT_EQ(r_GetTextureLoadState(texture), texture_state::kNone);
    EXPECT_EQ(Pixels(texture), Dummy());
    EXPECT_NE(log.find("r_TextureDownloadFromDiskAsync fail load image: ghost"), std::string::npos) << log;
    EXPECT_NE(log.find("ghost was not found. Using dummy"), std::string::npos) << log;
}

// The first two uploads of a frame go whatever they cost, and from the third on the budget
// decides. The waiting textures are taken by size, not by the order in which their reads finished.
TEST_F(TextureLoaderGlTest, UploadsGoSmallestFirstAndTheLargeOneWaitsForItsBudget) {
    WritePng("large", 1145, 1145); // a little over 5 MB decoded
    // The names give the decoded size: 16 x 16 x 4 = 1024 bytes here, and 16 x 32 x 4 = 2048 for
    // the next one.
    WritePng("one_kb", 16, 16);
    WritePng("two_kb", 16, 32);
    engine::Texture2D* large = r_LoadTexture("large", 0);
    engine::Texture2D* oneKb = r_LoadTexture("one_kb", 0);
    engine::Texture2D* twoKb = r_LoadTexture("two_kb", 0);
    RunAllJobs(); // finished in the order 5 MB, 1 KB, 2 KB

    // One model upload already took this frame's first free slot.
    UploadFrame(0.001f, 1);
    EXPECT_EQ(r_GetTextureLoadState(oneKb), texture_state::kReady);
    EXPECT_EQ(r_GetTextureLoadState(twoKb), texture_state::kLoading) << "over budget after the first two";

    // A new frame starts from a count of 0: the 2 KB texture is first and the 5 MB one second, so
    // both go under the same small budget.
    UploadFrame(0.001f);
    EXPECT_EQ(r_GetTextureLoadState(twoKb), texture_state::kReady);
    EXPECT_EQ(r_GetTextureLoadState(large), texture_state::kReady) << "the second of the frame goes regardless";

    // Three fresh ones under a small budget: the 5 MB one waits.
    r_FreeAllTextures();
    large = r_LoadTexture("large", 0);
    oneKb = r_LoadTexture("one_kb", 0);
    twoKb = r_LoadTexture("two_kb", 0);
    RunAllJobs();
    UploadFrame(0.001f);
    EXPECT_EQ(r_GetTextureLoadState(oneKb), texture_state::kReady);
    EXPECT_EQ(r_GetTextureLoadState(twoKb), texture_state::kReady);
    EXPECT_EQ(r_GetTextureLoadState(large), texture_state::kLoading);
    // Two uploads are counted beforehand, so no free slot is left and the large texture goes only
    // because ten seconds cover its estimated cost.
    UploadFrame(10.0f, 2);
    EXPECT_EQ(r_GetTextureLoadState(large), texture_state::kReady) << "a budget that covers it";
}

// The flush meets three loads at different stages: "queued" is decoded and awaits its upload,
// "reading" has been read but not completed, and "waiting" has not started.
TEST_F(TextureLoaderGlTest, AFlushWithLoadsInFlightUploadsNothingAndKeepsTheModelsBytes) {
    WritePng("queued", 8, 8);
    WritePng("reading", 8, 8);
    WritePng("waiting", 8, 8);
    engine::Texture2D* queued = r_LoadTexture("queued", 0);
    r_LoadTexture("reading", 0);
    r_LoadTexture("waiting", 0);
    // These bytes belong to something other than textures. The flush may take back only what
    // textures added, so exactly 1000 must remain at the end.
    GetUploadAccount().AddPending(1000); // a model's decoded bytes
    RunJob(0);
    jobs.at(1).task(); // read, its completion not yet delivered
    // The job is moved out first because the flush clears the queue, and a job left there could
    // not deliver its completion late.
    Job reading = std::move(jobs.at(1));
    const std::int32_t generation = r_TextureGeneration();

    r_FreeAllTextures();
    // The flush moves the generation on by one, so loads from before it can be told from those
    // after it.
    EXPECT_EQ(r_TextureGeneration(), generation + 1);
    EXPECT_TRUE(jobs.empty()) << "the queued read was dropped";
    EXPECT_EQ(r_PendingTextureLoads(), 0);
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 1000u);
    // The name is gone from the cache, so a later load of it would start afresh.
    EXPECT_EQ(GetCachedTexture("queued"), nullptr);
    EXPECT_EQ(r_GetTextureLoadState(queued), texture_state::kNone);

    // Counting starts after the flush, so an upload seen here could only come from the late
    // completion or the frame after it.
    testing_support::GlCallCounter counter;
    reading.completion(nullptr);
    UploadFrame(1.0f);
    EXPECT_EQ(counter.count("glTexImage2D"), 0);
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 1000u);
}

// Covers two ways to take a texture away from a running load: releasing it, and forgetting it so
// that the caller keeps it. In neither case may the load fill it.
TEST_F(TextureLoaderGlTest, AReleaseDuringALoadDropsTheUpload) {
    WritePng("short_lived", 8, 8);
    engine::Texture2D* texture = r_LoadTexture("short_lived", 0);
    r_ReleaseTexture(texture); // the cache lets go; the load in flight still holds it
    EXPECT_EQ(GetCachedTexture("short_lived"), nullptr);
    testing_support::GlCallCounter counter;
    RunAllJobs();
    UploadFrame(1.0f);
    EXPECT_EQ(counter.count("glTexImage2D"), 0);
    EXPECT_EQ(r_PendingTextureLoads(), 0);
    // The read still ran and decoded its image, so its bytes must be given back even though
    // nothing was uploaded.
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 0u);

    // A forgotten texture is its owner's to fill: the load leaves it alone.
    WritePng("owned", 8, 8);
    engine::Texture2D* owned = r_LoadTexture("owned", 0);
    // The result tells whether the cache held the texture: 1 the first time and 0 once it has been
    // let go.
    EXPECT_EQ(r_ForgetTexture(owned), 1);
    EXPECT_EQ(r_ForgetTexture(owned), 0);
    RunAllJobs();
    UploadFrame(1.0f);
    // The texture still shows the grey placeholder after the read and the upload frame, so the
    // orange file never reached it.
    EXPECT_EQ(Pixels(owned), Solid(2, 2, kGrey));
}

// Generous: the worker only has to be scheduled once it is woken.
constexpr std::chrono::seconds kWakeTimeout{20};

TEST_F(TextureLoaderGlTest, AReadWaitingForRoomGoesOnWhenRoomIsMadeAndGivesUpOnAFlush) {
    WritePng("held", 8, 8);
    engine::Texture2D* texture = r_LoadTexture("held", 0);
    // Closing the gate makes a read wait inside its task until there is room or a flush makes the
    // read stale.
    GetUploadAccount().SetLoadingAllowed(false);
    // The job moves to a local because the thread below uses it by reference, and it must stay
    // alive until that thread is done.
    Job job = std::move(jobs.at(0));
    jobs.clear();
    // The read needs a thread of its own: run on the test thread while loading is closed, it would
    // block the very call that opens it again. The thread may start before or after that call, and
    // the read must finish either way.
    auto worker = std::async(std::launch::async, [&job] { job.task(); });
    GetUploadAccount().SetLoadingAllowed(true);
    ASSERT_EQ(worker.wait_for(kWakeTimeout), std::future_status::ready);
    job.completion(nullptr);
    UploadFrame(1.0f);
    EXPECT_EQ(r_GetTextureLoadState(texture), texture_state::kReady);

    WritePng("stuck", 8, 8);
    r_LoadTexture("stuck", 0);
    GetUploadAccount().SetLoadingAllowed(false);
    // At the limit, the pending bytes alone keep loading closed. The flush does not take them
    // back, so the gate is still shut afterwards and the read can only have ended because of the
    // flush.
    GetUploadAccount().AddPending(UploadAccount::kPendingLimitBytes); // a model's bytes keep it closed
    Job stuck = std::move(jobs.at(0));
    jobs.clear();
    auto waiting = std::async(std::launch::async, [&stuck] { stuck.task(); });
    r_FreeAllTextures();
    EXPECT_FALSE(GetUploadAccount().LoadingAllowed());
    ASSERT_EQ(waiting.wait_for(kWakeTimeout), std::future_status::ready) << "the flush woke the stale read";
    testing_support::GlCallCounter counter;
    stuck.completion(nullptr);
    UploadFrame(1.0f);
    // The read that gave up must leave nothing to upload, even when its completion is delivered.
    EXPECT_EQ(counter.count("glTexImage2D"), 0);
}

TEST_F(TextureLoaderGlTest, AFlushThenRegistrationLoadsTheShaderAfresh) {
    WritePng("wall", 8, 8);
    // Only the first stage needs a file, since "white" is ready at once. The shader's state
    // therefore follows "wall" and stays loading until that is uploaded.
    shader_Read("wall_shader { { tex map wall } { tex map white } }");
    const std::int32_t handle = r_RegisterShader("wall_shader", 0);
    EXPECT_EQ(shader_GetLoadState(handle), texture_state::kLoading);
    RunAllJobs();
    UploadFrame(1.0f);
    EXPECT_EQ(shader_GetLoadState(handle), texture_state::kReady);

    // The shaders let go of their textures before the flush frees them; in the other order they
    // would be left holding freed pointers.
    shader_UnregisterAll();
    r_FreeAllTextures();
    // The name keeps its handle across the flush, so a handle stored elsewhere still means the
    // same shader.
    EXPECT_EQ(r_RegisterShader("wall_shader", 0), handle);
    const ShaderScript* shader = shader_GetShader(handle);
    // Two textures, not four: registering again starts a new list instead of adding to the old
    // one.
    ASSERT_EQ(shader->textures.size(), 2u);
    EXPECT_EQ(shader_GetLoadState(handle), texture_state::kLoading);
    RunAllJobs();
    UploadFrame(1.0f);
    EXPECT_EQ(shader_GetLoadState(handle), texture_state::kReady);
    EXPECT_EQ(Pixels(shader->stages[0].frameTextures[0]), Solid(8, 8, kOrange));
}

TEST_F(TextureLoaderGlTest, TheFlagTableSetsFilteringWrapBiasAndAnisotropy) {
    // Asking for the maximum without the extension raises a GL error, which the glGetError check
    // in the loop would then report. Without it driverMax stays 1.
    const bool driverAnisotropy = glewIsSupported("GL_EXT_texture_filter_anisotropic");
    GLfloat driverMax = 1.0f;
    if (driverAnisotropy)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &driverMax);
    WritePng("big", 256, 256);
    WritePng("edge", 128, 128);
    const std::uint32_t mip = texture_flag::kMipmaps | texture_flag::kSynchronous;
    // The expected anisotropy at levels 0 and 4 is 4, cut to what the driver has: a driver maximum
    // of 16 gives 4, one of 2 gives 2.
    const float maxOr4 = std::min(driverMax, 4.0f);
    // Each row loads one texture under one setting: the first fields are the input, and those from
    // minification on are what GL must report.
    const struct {
        const char* label;
        const char* name;
        std::uint32_t flags;
        std::int32_t anisotropyLevel;
        bool anisotropic; // what the injected capabilities say
        GLint minification;
        GLint magnification;
        // Clamping wins when clamp and mirrored repeat are both asked for, and plain repeat
        // applies when neither is.
        GLint wrap;
        // For the 256-pixel texture the bias falls as the level rises: 2 at level 0, 1 at level 4
        // and 0 at level 16, or -0.5 there without anisotropy. The 128-pixel, data and nearest
        // textures get 0 even at level 0.
        float bias;
        float anisotropy;
    } cases[] = {
        {"level 0", "big", mip, 0, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, 2.0f, maxOr4},
        {"level 16", "big", mip, 16, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, 0.0f,
         std::min(driverMax, 16.0f)},
        {"128 gets no bias", "edge", mip, 0, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, 0.0f, maxOr4},
        {"level 4 plain", "big", texture_flag::kSynchronous, 4, true, GL_LINEAR, GL_LINEAR, GL_REPEAT, 1.0f, maxOr4},
        {"data texture", "big", mip | texture_flag::kDataTexture, 0, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR,
         GL_REPEAT, 0.0f, maxOr4},
        {"clamp wins", "big", mip | texture_flag::kClamp | texture_flag::kMirroredRepeat, 16, true,
         GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, 0.0f, std::min(driverMax, 16.0f)},
        {"mirrored", "big", mip | texture_flag::kMirroredRepeat | 0x8 | 0x10, 16, true, GL_LINEAR_MIPMAP_LINEAR,
         GL_LINEAR, GL_MIRRORED_REPEAT, 0.0f, std::min(driverMax, 16.0f)},
        {"nearest", "big", mip | texture_flag::kNearest, 0, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT,
         0.0f, 1.0f},
        {"driver maximum", "big", mip | texture_flag::kMaxAnisotropy, 16, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR,
         GL_REPEAT, 0.0f, driverMax},
        {"no anisotropy: sharpen", "big", mip, 16, false, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, -0.5f, 1.0f},
        {"no anisotropy: bias kept", "big", mip, 0, false, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, 2.0f, 1.0f},
    };
    for (const auto& c : cases) {
        // The cache goes by name, so without a flush the next "big" would come back with the
        // settings of an earlier row.
        r_FreeAllTextures();
        // The capabilities and the level must be in place before the load, which is where the
        // settings of a synchronous texture are decided.
        r_SetTextureFilterCapabilities(TextureFilterCapabilities{true, c.anisotropic, driverMax});
        GetRenderClientState().anisotropyLevel = c.anisotropyLevel;
        engine::Texture2D* texture = r_LoadTexture(c.name, c.flags);
        ASSERT_NE(texture, nullptr) << c.label;
        gl_BindTextureUnit(0, texture);
        GLint minification = 0, magnification = 0, wrapS = 0, wrapT = 0;
        GLfloat bias = 0.0f, anisotropy = 1.0f;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magnification);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &bias);
        if (driverAnisotropy)
            glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        EXPECT_EQ(minification, c.minification) << c.label;
        EXPECT_EQ(magnification, c.magnification) << c.label;
        EXPECT_EQ(wrapS, c.wrap) << c.label;
        EXPECT_EQ(wrapT, c.wrap) << c.label;
        // An exact comparison works here because 2, 1, 0 and -0.5 have exact float values.
        EXPECT_EQ(bias, c.bias) << c.label;
        if (driverAnisotropy) {
            EXPECT_EQ(anisotropy, c.anisotropy) << c.label;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.label;
    }
}

TEST_F(TextureLoaderGlTest, EachTextureFormatLoadsAndDdsComesBeforePngAndTga) {
    // Unlike WritePng, this takes the file name with its extension, so one texture name can have
    // several formats side by side.
    auto write = [this](const std::string& file, const render_fixtures::Bytes& bytes) {
        dir.write("textures/" + file, std::string(bytes.begin(), bytes.end()));
    };
    // Colour and size show which file was chosen: blue marks the one that should win, and the
    // orange files beside it must not appear.
    const Rgba blue = {0, 0, 255, 255};
    write("picked.png", render_fixtures::solidPng(8, 8, kOrange));
    write("picked.tga", render_fixtures::solidTga(8, 8, kOrange));
    write("picked.dds", render_fixtures::solidDds(8, 8, blue));
    write("targa.tga", render_fixtures::solidTga(4, 4, kOrange));
    write("targa.png", render_fixtures::solidPng(2, 2, blue));
    write("block.dds", render_fixtures::solidDds(4, 4, kOrange));
    const struct {
        const char* name;
        std::uint32_t flags;
        int edge;
        // In six bits green 128 is stored as 32, which expands to (32 << 2) | (32 >> 4) = 130. Red
        // 255 and blue 0 survive unchanged.
        Rgba colour; // DXT1 keeps 5-6-5 bits: (255, 128, 0) comes back as (255, 130, 0)
    } cases[] = {
        {"picked", texture_flag::kSynchronous, 8, blue},
        {"targa", 0, 2, blue}, // the PNG beside it comes first
        {"block", 0, 4, {255, 130, 0, 255}},
    };
    // The same steps serve both kinds of load, since a synchronous one leaves no job and nothing
    // to upload.
    for (const auto& c : cases) {
        engine::Texture2D* texture = r_LoadTexture(c.name, c.flags);
        RunAllJobs();
        UploadFrame(1.0f);
        EXPECT_EQ(r_GetTextureLoadState(texture), texture_state::kReady) << c.name;
        EXPECT_EQ(Pixels(texture), Solid(c.edge, c.edge, c.colour)) << c.name;
    }
    // With neither a DDS nor a PNG of that name, the TGA is used.
    write("only.tga", render_fixtures::solidTga(4, 4, kOrange));
    engine::Texture2D* targa = r_LoadTexture("only", 0);
    RunAllJobs();
    UploadFrame(1.0f);
    EXPECT_EQ(Pixels(targa), Solid(4, 4, kOrange));
}

TEST_F(TextureLoaderGlTest, PixelTexturesAreCreatedOnceAndRefilledInPlace) {
    // The call receives a bare pointer and no size, so the buffer must hold the full 256 x 256
    // RGBA picture.
    std::vector<std::uint8_t> pixels(256 * 256 * 4, 40);
    EXPECT_EQ(r_CreateTextureFromPixels("", pixels.data()), nullptr);
    engine::Texture2D* texture = r_CreateTextureFromPixels("minimap", pixels.data());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(r_GetTextureLoadState(texture), texture_state::kReady);
    std::fill(pixels.begin(), pixels.end(), 200);
    // The name finds the existing texture, but its pixels are written again, whereas r_LoadTexture
    // returns a cached texture as it is.
    EXPECT_EQ(r_CreateTextureFromPixels("minimap", pixels.data()), texture);
    EXPECT_EQ(Pixels(texture), pixels);
}

} // namespace

// Needs no GL context, as only the renderer string is judged. A word such as "Mesa" or "LLVM" is
// not enough: the AMD row contains LLVM and is still hardware. An empty or null name counts as
// hardware.
TEST(SoftwareRasteriserTest, MesasSoftwareRenderersAreToldFromHardware) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI Intel(R) 965GM / Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r_IsSoftwareRasteriser(c.renderer), c.software) << (c.renderer ? c.renderer : "(null)");
    }
}

// Asked of the driver, a software rasteriser offers no anisotropy: a texture
// that wants the driver's maximum gets plain filtering there.
TEST_F(TextureLoaderGlTest, ASoftwareRasteriserFiltersWithoutAnisotropy) {
    if (!glewIsSupported("GL_EXT_texture_filter_anisotropic"))
        GTEST_SKIP() << "the driver has no anisotropic filtering";
    GLfloat driverMax = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &driverMax);
    const bool software = r_IsSoftwareRasteriser(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    WritePng("big", 256, 256);
    // Drops the capabilities that SetUp injected, so the loader has to ask the driver itself.
    r_SetTextureFilterCapabilities(std::nullopt);
    GetRenderClientState().anisotropyLevel = 16;
    engine::Texture2D* texture =
        r_LoadTexture("big", texture_flag::kMipmaps | texture_flag::kSynchronous | texture_flag::kMaxAnisotropy);
    ASSERT_NE(texture, nullptr);
    gl_BindTextureUnit(0, texture);
    // No texture has an anisotropy of 0, so a query that failed to write its result would fail the
    // test.
    GLfloat anisotropy = 0.0f;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(anisotropy, software ? 1.0f : driverMax) << glGetString(GL_RENDERER);
}
