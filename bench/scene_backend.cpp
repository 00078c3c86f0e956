// What the world view pays for its passive objects: 500 objects of 10 models
// queued, drawn and occlusion-queried through the scene back-end each frame,
// once as 500 entities of one instance and once as 10 entities of 50
// instances, beside two raw frames of glDrawElements on the same uploaded
// buffers: raw_gl with the depth-only program alone, raw_gl_queried with
// what the back-end's draws carry (its surface program and texture, depth
// test and culling, the model matrix and a sample query per object).
// Counters report draw calls and queries a frame.
// Needs an X display (run under xvfb-run).

#include "classes/vantor/renderer/scene_backend.h"
#include "bench/support/bench_gl_context.h"
#include "classes/entities/object.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/common_program.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/occlusion_queries.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/shader_program.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/texture_2d.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Four timed cases share one static scene that main fills through setUp before any case runs:
// model handles, owners, instances and a frame number. The back-end cases wrap those instances in
// entities and time drawFrame. The raw cases read the same transforms and cached model buffers and
// issue the GL calls themselves, borrowing only the projection from a brief begin and end of a
// scene. The GL context, the built-in programs, the texture loader and the models have to be in
// place in that order, and main tears them down while the context is still open.
constexpr int kWindowSize = 256;
constexpr int kModels = 10;
constexpr int kObjects = 500;
// 500 / 10 gives 50. The division has to stay exact, because makeEntities divides again and would
// leave any remainder of the objects undrawn.
constexpr int kInstancesPerEntity = kObjects / kModels;
constexpr float kSpacing = 4.0f;
// The surface programs' attribute locations.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kTexCoordAttribute = 2;

// Sized once to kObjects and never resized, so the raw RenderInstance pointers that makeEntities
// hands out stay valid. The objects in owners sit behind unique_ptr, so their addresses hold while
// that vector grows, and each instance keeps such an address.
struct Scene {
    std::array<std::int32_t, kModels> models{};
    std::vector<std::unique_ptr<Object>> owners;
    std::vector<RenderInstance> instances = std::vector<RenderInstance>(kObjects);
    std::int32_t frame = 0;
};

// Built on the first call and shared from then on, which lets the frame counter hook read the
// current frame without capturing anything.
Scene& scene() {
    static Scene state;
    return state;
}

// A grid of objects in front of the eye, all in view.
engine::Mat4 placement(int index) {
    // Columns run from -12 to 12 and rows from -10 to 9. Index 0 lands at (-48, -40, -120) and
    // index 499, column 24 of row 19, at (48, 36, -120). A 60 degree field reaches about 69 units
    // to each side at that depth, so a wider spacing or more rows can push objects out of view and
    // change what is measured.
    engine::Mat4 m;
    m.translate(static_cast<float>(index % 25 - 12) * kSpacing, static_cast<float>(index / 25 % 20 - 10) * kSpacing,
                -120.0f);
    return m;
}

void loadModels() {
    ModelLoadTasks tasks;
    // Runs the task and its completion inside the call, so nothing is left on a worker thread when
    // enqueue returns and loading is finished before the first timed frame.
    tasks.enqueue = [](auto, engine::WorkerTaskPool::Task task, engine::WorkerTaskPool::Completion done) {
        task();
        done(nullptr);
    };
    tasks.clear = [](auto) {};
    // A clock that stands still: any time measured with it comes out as zero.
    tasks.clockMicroseconds = [] { return std::int64_t{0}; };
    // Every name yields the same cube bytes, so the ten models differ in name and handle but not
    // in geometry.
    tasks.readFile = [](const std::string&) -> std::optional<std::vector<std::uint8_t>> {
        return render_fixtures::writeMdl(render_fixtures::cubeModel(5));
    };
    r_SetModelLoadTasks(tasks);
    for (int i = 0; i < kModels; ++i) {
        scene().models[static_cast<std::size_t>(i)] = r_LoadModel("cube" + std::to_string(i), ModelLoadOptions{});
        // The budget is set again for each model, so an upload does not depend on what the models
        // before it used up.
        GetUploadAccount().SetFrameBudget(1.0f);
        std::int32_t uploads = 0;
        r_ProcessLoadedModels(uploads);
    }
}

void setUp() {
    std::vector<std::uint8_t> white(static_cast<std::size_t>(kPixelTextureEdge * kPixelTextureEdge * 4), 255);
    // The loader captures the pixels by value because it is kept and called after setUp has
    // returned. It has to be installed before the script that names a texture is read and before
    // the models load.
    shader_SetTextureLoader(
        [white](const std::string& name, std::uint32_t) { return r_CreateTextureFromPixels(name, white.data()); },
        [](engine::Texture2D*) { return texture_state::kReady; });
    shader_Read("cube_surface { { tex map white } }");
    GetRenderClientState().lightingDisabled = true;
    RenderLayerState& layer = GetRenderLayerState();
    layer.ready = true;
    layer.viewportWidth = kWindowSize;
    layer.viewportHeight = kWindowSize;
    loadModels();
    SceneBackendHooks hooks;
    hooks.frameCounter = [] { return scene().frame; };
    hooks.occlusionSupported = [] { return true; };
    hooks.terrainLayerCount = [] { return 1; }; // every object is tested
    r_SetSceneBackendHooks(hooks);
    for (int i = 0; i < kObjects; ++i) {
        scene().owners.push_back(std::make_unique<Object>());
        RenderInstance& instance = scene().instances[static_cast<std::size_t>(i)];
        // The occlusion box starts as a copy, so the scaling below shrinks the box alone and
        // leaves the drawn transform as it was.
        instance.transform = placement(i);
        instance.occlusionBox = instance.transform;
        instance.occlusionBox.scale(0.02f, 0.02f, 0.02f);
        instance.owner = scene().owners.back().get();
    }
}

// Both angles are equal because the window is square.
RenderView frontView() {
    RenderView view;
    view.verticalFieldOfView = 60.0f;
    view.horizontalFieldOfView = 60.0f;
    return view;
}

struct FrameCounts {
    std::int32_t draws = 0;
    std::uint32_t queries = 0;
};

FrameCounts drawFrame(std::vector<RenderEntity>& entities) {
    // Advanced first, so that everything below sees a new frame number through the hook, starting
    // with the reading of earlier queries.
    ++scene().frame;
    r_ReadOcclusionQueries();
    r_NearPlane() = 1.0f;
    r_FarPlane() = 1000.0f;
    glClear(GL_COLOR_BUFFER_BIT);
    // Reset each frame, so the draw count returned covers this frame alone and not the whole run.
    r_SurfaceDrawCounters() = {};
    r_BeginScene(frontView());
    r_ClearDepth();
    r_ClearDrawLists();
    for (RenderEntity& entity : entities) {
        // Occlusion is updated for all of an entity's instances before the entity is queued, since
        // the queued draw is meant to follow this frame's state.
        for (RenderInstance* instance : entity.instances)
            r_UpdateOcclusion(*instance, occlusion_position::kKeepBox, engine::Vec3());
        r_AddModelToScene(entity);
    }
    r_RenderScene();
    r_ClearDrawLists();
    r_EndScene();
    // Taken after the scene has ended, when the frame's draws have been made, and before the query
    // frame is closed.
    const FrameCounts counts{r_SurfaceDrawCounters().drawCalls, r_GetOcclusionPool()->issued()};
    r_EndOcclusionQueries();
    // Waits for the GPU, so its work falls inside the iteration being timed instead of spilling
    // into a later one.
    glFinish();
    return counts;
}

// Entity e takes a consecutive run of instances. With 1 each, entity 13 holds instance 13 and
// model 3; with 50 each, entity 3 holds instances 150 to 199 and model 3. The same object can
// therefore have a different model in the two cases, which changes nothing on screen because the
// cubes are alike.
std::vector<RenderEntity> makeEntities(int instancesEach) {
    std::vector<RenderEntity> entities(static_cast<std::size_t>(kObjects / instancesEach));
    for (std::size_t e = 0; e < entities.size(); ++e) {
        entities[e].active = 1;
        entities[e].modelHandle = scene().models[e % kModels];
        for (int i = 0; i < instancesEach; ++i)
            entities[e].instances.push_back(
                &scene().instances[e * static_cast<std::size_t>(instancesEach) + static_cast<std::size_t>(i)]);
    }
    return entities;
}

void runBackend(benchmark::State& state, int instancesEach) {
    // Built outside the loop, so only drawing is timed. The counters report the last frame.
    std::vector<RenderEntity> entities = makeEntities(instancesEach);
    FrameCounts counts;
    for (auto _ : state)
        counts = drawFrame(entities);
    state.counters["draws/frame"] = counts.draws;
    state.counters["queries/frame"] = counts.queries;
}

void BackendEntities(benchmark::State& state) {
    runBackend(state, 1);
}
void BackendInstanced(benchmark::State& state) {
    runBackend(state, kInstancesPerEntity);
}

// The same buffers, program and matrices, drawn straight.
void RawDrawElements(benchmark::State& state) {
    // All 500 draws use the first model's buffers, bound once a frame, so this case pays for no
    // buffer changes between objects.
    const ModelSurface& surface = r_GetModel(scene().models[0])->lods[0].surfaces[0];
    ShaderProgram* program = GetShaderProgramManager().GetProgram(kShaderDepthOnly);
    if (program == nullptr || program->program == nullptr) {
        state.SkipWithError("no program");
        return;
    }
    engine::Mat4 projection;
    GetRenderLayerState().nearPlane = 1.0f;
    r_NearPlane() = 1.0f;
    r_FarPlane() = 1000.0f;
    // The scene is opened and closed only to have the projection computed from the same view and
    // planes as the back-end's.
    r_BeginScene(frontView());
    projection = r_Projection();
    r_EndScene();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        engine::GLStateCache::useProgram(program->program->getProgram());
        glBindBuffer(GL_ARRAY_BUFFER, surface.buffers.positions);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface.buffers.indices);
        for (const RenderInstance& instance : scene().instances) {
            const engine::Mat4 mvp = MatrixProduct(projection, instance.transform);
            glUniformMatrix4fv(program->EN_MVPMatrix, 1, GL_FALSE, mvp.m);
            glDrawElements(GL_TRIANGLES, surface.indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    state.counters["draws/frame"] = kObjects;
}

// The surface program the back-end picks for the cubes' stage: unlit, no
// fog, nothing else on.
ShaderProgram* cubeSurfaceProgram(const ShaderStage& stage) {
    CommonFeatureInputs inputs;
    inputs.fogOff = true;
    // The inputs hold the stage by address, so it must outlive the key built from them.
    inputs.stage = &stage;
    return r_GetCommonProgram(CommonFeatureKey(inputs), &stage);
}

void bindModel(const ModelSurface& surface) {
    // glVertexAttribPointer records whichever array buffer is bound at the time, so each bind has
    // to come right before its own pointer call. The caller enables the two arrays once.
    glBindBuffer(GL_ARRAY_BUFFER, surface.buffers.positions);
    glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, surface.buffers.texCoords);
    glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface.buffers.indices);
}

// The back-end's draws done straight, each object with its own model's
// buffers as in the entities case, with nothing undone between draws; the
// queries are read after the frame.
void RawQueriedDraws(benchmark::State& state) {
    const ShaderScript* shader = shader_GetShader(shader_FindShader("cube_surface"));
    ShaderProgram* program =
        shader != nullptr && !shader->stages.empty() ? cubeSurfaceProgram(shader->stages[0]) : nullptr;
    // A non-null program also proves that the shader exists and has a first stage, which makes
    // reading that stage's textures valid here.
    if (program == nullptr || program->program == nullptr || shader->stages[0].frameTextures.empty()) {
        state.SkipWithError("no surface program");
        return;
    }
    r_NearPlane() = 1.0f;
    r_FarPlane() = 1000.0f;
    r_BeginScene(frontView());
    const engine::Mat4 projection = r_Projection();
    r_EndScene();
    std::vector<GLuint> queries(kObjects);
    glGenQueries(kObjects, queries.data());
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // Depth writes must be on for the loop's glClear to clear the depth buffer too.
    glDepthMask(GL_TRUE);
    engine::GLStateCache::useProgram(program->program->getProgram());
    glBindTexture(GL_TEXTURE_2D, shader->stages[0].frameTextures[0]->getName());
    glEnableVertexAttribArray(kPositionAttribute);
    glEnableVertexAttribArray(kTexCoordAttribute);
    GLuint samples = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (std::size_t i = 0; i < scene().instances.size(); ++i) {
            const RenderInstance& instance = scene().instances[i];
            // Object 13 uses model 3, as in the entities case, so buffers change on every draw.
            const ModelSurface& surface = r_GetModel(scene().models[i % kModels])->lods[0].surfaces[0];
            bindModel(surface);
            const engine::Mat4 mvp = MatrixProduct(projection, instance.transform);
            glUniformMatrix4fv(program->EN_MVPMatrix, 1, GL_FALSE, mvp.m);
            glUniformMatrix4fv(program->u_matrix_model, 1, GL_FALSE, instance.transform.m);
            // Only one sample query can be active at a time, so each is ended before the next
            // object begins its own.
            glBeginQuery(GL_SAMPLES_PASSED, queries[i]);
            glDrawElements(GL_TRIANGLES, surface.indexCount, GL_UNSIGNED_SHORT, nullptr);
            glEndQuery(GL_SAMPLES_PASSED);
        }
        glFinish();
        // Reading a result waits until it is available; after glFinish this measures the fetching
        // alone.
        for (GLuint query : queries)
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    }
    benchmark::DoNotOptimize(samples);
    // Puts back the state set before the loop, so that a case run afterwards does not inherit it.
    glDisableVertexAttribArray(kPositionAttribute);
    glDisableVertexAttribArray(kTexCoordAttribute);
    glBindTexture(GL_TEXTURE_2D, 0);
    engine::GLStateCache::useProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDeleteQueries(kObjects, queries.data());
    state.counters["draws/frame"] = kObjects;
    state.counters["queries/frame"] = kObjects;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::GlContext gl;
    // Programs, textures and model buffers all need a current context, so nothing else is set up
    // if this fails.
    if (!gl.open("scene_backend", kWindowSize, kWindowSize))
        return 1;
    gl.attachDirector();
    engine::FileUtils::getInstance()->setSearchPaths({std::string(TARNHOLD_DATA_DIR) + "/game/"});
    ShaderStartupSettings settings;
    settings.glVersion = 2.1f;
    settings.lightingDisabled = true;
    settings.shadowsOff = true;
    GetShaderProgramManager().LoadBuiltinPrograms(settings);
    setUp();
    benchmark::RegisterBenchmark("Passives500/entities", BackendEntities)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Passives500/instanced", BackendInstanced)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Passives500/raw_gl", RawDrawElements)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Passives500/raw_gl_queried", RawQueriedDraws)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The explicit freeing comes before the return, because the context is a local of main and
    // goes away with it.
    r_FreeAllModels();
    r_ResetSceneBackend();
    shader_FreeAll();
    shader_SetTextureLoader({}, {});
    r_FreeAllTextures();
    r_SetModelLoadTasks({});
    GetShaderProgramManager().ResetForTest();
    return 0;
}
