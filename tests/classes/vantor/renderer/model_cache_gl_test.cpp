/*
 * Drives the model cache through a GL context, one stage at a time. A load registers a handle and
 * queues a job; running its task parses the file, its completion puts the result in line for
 * upload, and r_ProcessLoadedModels turns it into buffers within the frame's budget. The fixture
 * holds each stage back, so a test can free or flush in between and check that nothing stale is
 * uploaded. The upload account is shared with the textures, so the pending bytes must come out
 * even however a load ends.
 */
#include "classes/vantor/renderer/model_cache.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/model_upload.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace {

using render_fixtures::Bytes;

// Model files served from memory, the worker's jobs queued until the test
// runs them, and a clock the test moves by hand.
class ModelCacheGlTest : public renderer_testing::RendererGlTest {
protected:
    struct Job {
        engine::WorkerTaskPool::Task task;
        engine::WorkerTaskPool::Completion completion;
    };

    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GetUploadAccount().ResetForTest();
        GetRenderClientState() = RenderClientState{};
        tasks = {};
        tasks.enqueue = [this](auto kind, auto task, auto completion) {
            EXPECT_EQ(kind, engine::WorkerTaskPool::TaskKind::MODEL);
            jobs.push_back({std::move(task), std::move(completion)});
        };
        // A flush drops queued jobs through this call, as the empty queue after r_FreeAllModels
        // shows.
        tasks.clear = [this](auto) { jobs.clear(); };
        // Stands still unless a test moves it, so an upload is measured as taking no time.
        tasks.clockMicroseconds = [this] { return now; };
        tasks.readFile = [this](const std::string& fileName) -> std::optional<std::vector<std::uint8_t>> {
            const auto found = files.find(fileName);
            if (found == files.end())
                return std::nullopt;
            return found->second;
        };
        r_SetModelLoadTasks(tasks);
        TextureLoadTasks textureTasks;
        textureTasks.enqueue = [this](auto, auto task, auto completion) {
            textureJobs.push_back({std::move(task), std::move(completion)});
        };
        textureTasks.clear = [this](auto) { textureJobs.clear(); };
        r_SetTextureLoadTasks(textureTasks);
    }
    void TearDown() override {
        // Freed while the fixture's tasks are still installed, because the flush clears the queue
        // through them; afterwards the lambdas that hold this pointer are taken out.
        r_FreeAllModels();
        jobs.clear();
        r_SetModelLoadTasks({});
        shader_FreeAll();
        r_FreeAllTextures();
        textureJobs.clear();
        r_SetTextureLoadTasks({});
        GetRenderLayerState().ready = false;
        GetUploadAccount().ResetForTest();
        GetRenderClientState() = RenderClientState{};
        RendererGlTest::TearDown();
    }

    // Plays the worker and then the main thread for one job. The job stays in the queue, so the
    // indices of the others hold.
    void RunJob(std::size_t index) {
        jobs.at(index).task();
        jobs.at(index).completion(nullptr);
    }
    void RunAllJobs() {
        for (std::size_t i = 0; i < jobs.size(); ++i)
            RunJob(i);
        jobs.clear();
    }
    // Gives the frame its budget and returns only the uploads added by this call. uploadsBefore
    // stands for uploads the frame has already counted, which decides whether the next one must
    // fit the budget.
    std::int32_t UploadFrame(float budgetSeconds, std::int32_t uploadsBefore = 0) {
        GetUploadAccount().SetFrameBudget(budgetSeconds);
        std::int32_t uploads = uploadsBefore;
        r_ProcessLoadedModels(uploads);
        return uploads - uploadsBefore;
    }
    // Registers, reads and uploads one model.
    std::int32_t LoadNow(const std::string& name, const Bytes& file, ModelLoadOptions options = {}) {
        files[name + ".mdl"] = file;
        const std::int32_t handle = r_LoadModel(name, options);
        RunAllJobs();
        UploadFrame(1.0f);
        return handle;
    }
    static std::int32_t StateOf(std::int32_t handle) {
        const ModelRecord* model = r_GetModel(handle);
        return model == nullptr ? -1 : model->State();
    }

    ModelLoadTasks tasks;
    // A deque keeps references to its elements when more are added at the end, so a running job
    // may queue another.
    std::deque<Job> jobs;
    std::deque<Job> textureJobs;
    std::map<std::string, Bytes> files;
    std::int64_t now = 1000;
};

TEST_F(ModelCacheGlTest, ACubeLoadsIntoBuffersAndKeepsWhatOthersRead) {
    files["robots/cube.mdl"] = render_fixtures::writeMdl(render_fixtures::cubeModel(5));
    const std::int32_t handle = r_LoadModel("robots/cube", {});
    EXPECT_EQ(handle, 1) << "entry 0 is no model";
    EXPECT_EQ(StateOf(handle), model_state::kQueued);
    EXPECT_FALSE(r_IsModelLoaded(handle));
    EXPECT_EQ(r_ModelsInFlight(), 1);
    RunAllJobs();
    EXPECT_EQ(StateOf(handle), model_state::kRead);
    EXPECT_EQ(r_PendingModelUploads(), 1u);
    // 24 vertices take 12 bytes of position, 12 of normal and 8 of coordinates, and 36 indices 2
    // each: 768 + 72 = 840.
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 24u * (12 + 12 + 8) + 36 * 2);

    testing_support::GlCallCounter counter;
    EXPECT_EQ(UploadFrame(1.0f), 1);
    EXPECT_EQ(StateOf(handle), model_state::kReady);
    EXPECT_TRUE(r_IsModelLoaded(handle));
    EXPECT_EQ(counter.count("glGenBuffers"), 4) << "positions, normals, coordinates, indices";
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 0u);
    EXPECT_EQ(r_ModelsInFlight(), 0);

    const ModelSurface& surface = r_GetModel(handle)->lods[0].surfaces[0];
    EXPECT_NE(surface.buffers.positions, 0u);
    EXPECT_NE(surface.buffers.normals, 0u);
    EXPECT_EQ(surface.buffers.tangents, 0u);
    EXPECT_TRUE(surface.normals.empty()) << "the CPU copy goes after the upload";
    EXPECT_EQ(surface.positions.size(), 72u) << "world objects read positions";
    // A buffer left bound would make GL read later client pointers as offsets into it.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glBindBuffer(GL_ARRAY_BUFFER, surface.buffers.positions);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(size, 24 * 12);
}

TEST_F(ModelCacheGlTest, UnreadableModelsEndFailedButCountAsLoaded) {
    std::vector<std::pair<std::string, Bytes>> cases = render_fixtures::malformedModels();
    cases.emplace_back("missing", Bytes{});
    for (const auto& [name, file] : cases) {
        if (name != "missing")
            files[name + ".mdl"] = file;
        const std::int32_t handle = r_LoadModel(name, {});
        // Captured around the jobs alone, so that only what the reading logs is counted.
        testing::internal::CaptureStderr();
        RunAllJobs();
        const std::string logged = testing::internal::GetCapturedStderr();
        UploadFrame(1.0f);
        EXPECT_EQ(StateOf(handle), model_state::kFailed) << name;
        // True for a failure too: it says that the wait is over, not that there is something to
        // draw.
        EXPECT_TRUE(r_IsModelLoaded(handle)) << name;
        // Data that is not recognised as a model, or not there, fails silently; a recognised but
        // broken file logs one line.
        const bool modelFile = name != "missing" && name != "mdl2" && name != "three_bytes";
        const std::size_t lines = static_cast<std::size_t>(std::count(logged.begin(), logged.end(), '\n'));
        EXPECT_EQ(lines, modelFile ? 1u : 0u) << name << ": " << logged;
        std::vector<std::int32_t> shaders;
        std::int8_t level = 0;
        r_GetModelShaders(level, handle, shaders);
        EXPECT_TRUE(shaders.empty()) << name;
    }
    EXPECT_EQ(r_ModelsInFlight(), 0);
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 0u);
}

TEST_F(ModelCacheGlTest, HandlesGrowAreNeverReusedAndANameMapsToItsNewestModel) {
    files["a.mdl"] = render_fixtures::writeMdl(render_fixtures::cubeModel(4));
    EXPECT_EQ(r_LoadModel("", {}), 0);
    const std::int32_t first = r_LoadModel("a", {});
    const std::int32_t second = r_LoadModel("a", {});
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(r_FindModel("a"), second);
    r_FreeModel(second);
    // The older "a" is still registered, but freeing the newest does not bring its name back.
    EXPECT_EQ(r_FindModel("a"), 0);
    EXPECT_EQ(r_LoadModel("b", {}), second + 1) << "a freed handle is not handed out again";
    EXPECT_EQ(r_GetModel(second), nullptr);
    EXPECT_FALSE(r_IsModelLoaded(second));
    for (std::int32_t bad : {0, -1, 9999})
        EXPECT_FALSE(r_IsModelLoaded(bad)) << bad;

    for (int i = 0; i < 300; ++i)
        r_LoadModel("many_" + std::to_string(i), {});
    // "b" took second + 1, so many_0 is at second + 2 and many_299 is 299 further.
    EXPECT_EQ(r_FindModel("many_299"), second + 2 + 299);
    const std::string longName(80, 'x');
    // The table's own name is cut to 63 characters, while the lookup goes by all 80.
    EXPECT_EQ(r_ModelTableName(r_LoadModel(longName, {})), longName.substr(0, 63));
    EXPECT_NE(r_FindModel(longName), 0) << "the map keeps the whole name";
}

TEST_F(ModelCacheGlTest, TheFlushDropsEveryLoadAndRestartsHandles) {
    for (const char* name : {"queued", "reading", "read"})
        files[std::string(name) + ".mdl"] = render_fixtures::writeMdl(render_fixtures::cubeModel(5));
    // Loaded first, because LoadNow runs and empties the queue; the three loads after it then sit
    // at indices 0, 1 and 2.
    const std::int32_t ready = LoadNow("ready", render_fixtures::writeMdl(render_fixtures::cubeModel(5)));
    ASSERT_EQ(StateOf(ready), model_state::kReady);
    r_LoadModel("queued", {});
    r_LoadModel("reading", {});
    r_LoadModel("read", {});
    GetUploadAccount().AddPending(1000); // a texture's decoded bytes
    RunJob(2);                           // "read" waits for its upload
    jobs.at(1).task();                   // "reading": its completion not yet delivered
    // Moved out before the flush empties the queue, so that its completion can still arrive late.
    Job reading = std::move(jobs.at(1));
    const std::int32_t generation = r_ModelCacheGeneration();

    r_FreeAllModels();
    EXPECT_EQ(r_ModelCacheGeneration(), generation + 1);
    EXPECT_TRUE(jobs.empty()) << "the queued load was dropped";
    EXPECT_EQ(r_ModelsInFlight(), 0);
    EXPECT_EQ(r_PendingModelUploads(), 0u);
    // The flush may take back only its own models' bytes, 840 for a read cube; resetting the total
    // would lose the texture's.
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 1000u) << "the pending model's bytes went with it";
    EXPECT_EQ(r_FindModel("ready"), 0);
    EXPECT_EQ(r_ModelTableUsed(), 0);

    testing_support::GlCallCounter counter;
    // The late completion belongs to the generation before the flush and must add nothing to
    // upload.
    reading.completion(nullptr);
    EXPECT_EQ(UploadFrame(1.0f), 0);
    EXPECT_EQ(counter.count("glGenBuffers"), 0);
    // Unlike a single free, the flush starts again at 1, so an old handle can now name a new
    // model.
    EXPECT_EQ(r_LoadModel("after", {}), 1);
}

// A worker parsing a large model while the main thread flushes, frees and
// registers again: under ASan any touch of a freed record shows.
TEST_F(ModelCacheGlTest, FlushesAndFreesDuringAWorkersParseAreClean) {
    files["large.mdl"] = render_fixtures::writeMdl(render_fixtures::gridModel(10000, 2));
    for (int round = 0; round < 2; ++round) {
        const std::int32_t handle = r_LoadModel("large", {});
        // Taken out of the queue, so that the flush cannot destroy the job while the worker runs
        // it.
        Job job = std::move(jobs.back());
        jobs.clear();
        auto worker = std::async(std::launch::async, [&job] { job.task(); });
        // Round 0 flushes, so "other" gets the handle 1 that the parsing model had; round 1 frees,
        // so "other" gets a new one.
        if (round == 0)
            r_FreeAllModels();
        else
            r_FreeModel(handle);
        r_LoadModel("other", {});
        ASSERT_EQ(worker.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        worker.get();
        testing_support::GlCallCounter counter;
        job.completion(nullptr);
        UploadFrame(1.0f);
        EXPECT_EQ(counter.count("glGenBuffers"), 0) << "round " << round;
        EXPECT_EQ(r_PendingModelUploads(), 0u);
        r_FreeAllModels();
        jobs.clear();
    }
    EXPECT_EQ(r_ModelsInFlight(), 0);
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 0u);
}

TEST_F(ModelCacheGlTest, AFreedModelsUploadIsDroppedAndItsBytesReturned) {
    files["short_lived.mdl"] = render_fixtures::writeMdl(render_fixtures::cubeModel(5));
    const std::int32_t handle = r_LoadModel("short_lived", {});
    RunAllJobs();
    ASSERT_GT(GetUploadAccount().PendingBytes(), 0u);
    r_FreeModel(handle);
    testing_support::GlCallCounter counter;
    // The dropped model is taken from the line and counted as an upload, though no buffer is made.
    EXPECT_EQ(UploadFrame(1.0f), 1);
    EXPECT_EQ(counter.count("glGenBuffers"), 0);
    EXPECT_EQ(GetUploadAccount().PendingBytes(), 0u);
    EXPECT_EQ(r_ModelsInFlight(), 0);
}

TEST_F(ModelCacheGlTest, TheFirstTwoUploadsOfAFrameGoAndLaterOnesOnlyWithinTheBudget) {
    GetUploadAccount().SetUploadRate(1000.0); // bytes per second: each cube takes about a second
    for (int i = 0; i < 4; ++i) {
        const std::string name = "cube_" + std::to_string(i);
        files[name + ".mdl"] = render_fixtures::writeMdl(render_fixtures::cubeModel(5));
        r_LoadModel(name, {});
    }
    RunAllJobs();
    EXPECT_EQ(UploadFrame(0.001f), 2) << "the estimate is not consulted for the first two";
    // The two uploads before it are used up, and 0.84 seconds (840 bytes at 1000 a second) do not
    // fit 0.001.
    EXPECT_EQ(UploadFrame(0.001f, 2), 0) << "a third must fit";
    EXPECT_EQ(UploadFrame(10.0f, 2), 2);

    // The measured time of an upload ends the frame once it used the budget.
    GetUploadAccount().SetUploadRate(1e12);
    for (int i = 4; i < 7; ++i) {
        const std::string name = "cube_" + std::to_string(i);
        files[name + ".mdl"] = render_fixtures::writeMdl(render_fixtures::cubeModel(5));
        r_LoadModel(name, {});
    }
    RunAllJobs();
    ModelLoadTasks slow = tasks;
    slow.clockMicroseconds = [this] { return now += 20000; }; // 20 ms per upload
    r_SetModelLoadTasks(slow);
    // Three models wait and 30 ms are given: the first upload leaves 10 ms, the second -10 ms, and
    // the third must wait.
    EXPECT_EQ(UploadFrame(0.03f), 2);
    EXPECT_LE(GetUploadAccount().FrameBudget(), 0.0f) << "the budget left is handed on to the textures";
    // The first two skip the estimate, not the check that some budget is left.
    EXPECT_EQ(UploadFrame(0.0f), 0) << "no budget, no upload";
    EXPECT_EQ(UploadFrame(1.0f), 1);
}

TEST_F(ModelCacheGlTest, SurfacesTakeTheirShaderOrTextureOnceTheLayerHasStarted) {
    // Only this name gets a shader; "robots/paint" has none and falls to a texture, and the bare
    // "white" gets neither.
    shader_Read("robots/hull { { tex map white } }");
    render_fixtures::MdlModel model = render_fixtures::cubeModel(5);
    model.lods[0].surfaces[0].name = "robots/hull";
    model.lods[0].surfaces.push_back(model.lods[0].surfaces[0]);
    model.lods[0].surfaces[1].name = "robots/paint";
    model.lods[0].surfaces.push_back(model.lods[0].surfaces[0]);
    model.lods[0].surfaces[2].name = "white";
    const Bytes file = render_fixtures::writeMdl(model);

    const std::int32_t early = LoadNow("early", file);
    std::vector<ShaderRef> refs;
    std::int8_t level = 0;
    r_GetModelShaders(level, early, refs);
    EXPECT_EQ(refs, std::vector<ShaderRef>(3)) << "before start-up no surface has a shader";

    GetRenderLayerState().ready = true;
    const std::int32_t late = LoadNow("late", file);
    refs.clear();
    r_GetModelShaders(level, late, refs);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0], ShaderRef::shader(shader_FindShader("robots/hull")));
    EXPECT_TRUE(refs[1].isTexture()) << "no shader of that name: the texture";
    EXPECT_TRUE(refs[2].isNone());
    EXPECT_FALSE(r_IsModelLoaded(late)) << "its texture is still loading";
    // The texture goes through the same two stages as a model: its job here, then
    // r_ProcessLoadedTextures, after which the model counts as loaded.
    for (Job& job : textureJobs) {
        job.task();
        job.completion(nullptr);
    }
    textureJobs.clear();
    std::int32_t uploads = 0;
    GetUploadAccount().SetFrameBudget(1.0f);
    r_ProcessLoadedTextures(uploads);
    EXPECT_TRUE(r_IsModelLoaded(late));
    std::vector<std::int32_t> handles;
    r_GetModelShaders(level, late, handles);
    // This overload gives shader handles only, so the texture and the empty reference both come
    // out as 0.
    EXPECT_EQ(handles, (std::vector<std::int32_t>{shader_FindShader("robots/hull"), 0, 0}));
}

TEST_F(ModelCacheGlTest, FreeingAModelGivesItsSkeletonUsersTheirOwnBack) {
    const Bytes skinned = render_fixtures::writeMdl(render_fixtures::skinnedStripModel());
    const std::int32_t owner = LoadNow("owner", skinned);
    const std::int32_t user = LoadNow("user", render_fixtures::writeMdl(render_fixtures::cubeModel(5)));
    // The user now reads the owner's two bones, while its own skeleton, which has none, stays in
    // its record.
    r_SetModelSkeleton(user, owner);
    EXPECT_EQ(r_GetModel(user)->Skeleton().boneCount, 2);
    r_FreeModel(owner);
    // Compared by address: the borrowed skeleton went with its owner, and a user still pointing at
    // it would read freed memory.
    EXPECT_EQ(&r_GetModel(user)->Skeleton(), &r_GetModel(user)->ownSkeleton);
    EXPECT_EQ(r_GetModel(user)->Skeleton().boneCount, 0);
}

} // namespace
