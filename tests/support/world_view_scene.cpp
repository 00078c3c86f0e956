/*
 * Draws the generated world through the render layer alone, so that its frames can be held against
 * reference pictures. PrepareSceneRendering resets the process-wide renderer and installs loaders
 * that run at once; the renderer class then loads models and terrain, places entities and draws
 * them, and ReleaseSceneRendering undoes the setup. The order of SceneBoxes is the shared key:
 * pixels, model handles and placed boxes are matched by index. Uploads go through a budgeted
 * account, so loading is followed by rounds that renew the budget.
 */
#include "tests/support/world_view_scene.h"

#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/render_math.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "tools/world_fixtures/world_view_world.h"

#include <GL/glew.h>
#include <tinyxml2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace testing_support {

namespace {

using Scene = world_fixtures::WorldViewScene;
using world_fixtures::WorldViewBox;

// Large enough for every upload of the scene in one frame.
constexpr double kFastUploadRate = 1.0e9;
// Rounds of renewed budget: ProcessSceneUploads runs them all, while StreamWholeTerrain stops as
// soon as UpdateStreaming returns false.
constexpr int kUploadFrames = 16;
// The terrain's loader answers within microseconds; this only ends a hang.
constexpr auto kLoaderDeadline = std::chrono::seconds(20);
// Fog starts beyond anything the camera sees.
constexpr float kNoFogSquared = 1.0e15f;
// Handed to the startup settings as a fixed number; the context is not asked for its version here.
constexpr float kProgramGlVersion = 3.3f;

engine::Vec3 Vec(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

// The robot must stay last: PlaceCrowd takes models_.back() for the actives, and PlaceScene and
// the texture loader pair their entries with this list by index.
std::vector<WorldViewBox> SceneBoxes() {
    std::vector<WorldViewBox> boxes = world_fixtures::WorldViewBoxes();
    boxes.push_back(world_fixtures::WorldViewRobot());
    return boxes;
}

// The texture loader compares whole names with this one, so the scene's shader scripts have to
// spell their textures the same way; another name gets a null texture.
std::string TextureName(const WorldViewBox& box) {
    return std::string("textures/world_view/") + box.name;
}

// Four bytes a pixel with alpha 255, so the texture is opaque whatever the box's colour.
std::vector<std::uint8_t> SolidPixels(const world_fixtures::Rgb& colour) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(kPixelTextureEdge * kPixelTextureEdge * 4));
    for (int i = 0; i < kPixelTextureEdge * kPixelTextureEdge; ++i) {
        pixels.insert(pixels.end(), {colour[0], colour[1], colour[2], 255});
    }
    return pixels;
}

// Task hooks that need no worker thread: the task and then its completion run inside enqueue, so a
// load has been through both when the call returns. Nothing is ever queued, which is why clear has
// nothing to do, and the clock stands at zero, so no time passes by it.
template <typename Tasks>
Tasks InlineTasks() {
    Tasks tasks;
    tasks.enqueue = [](auto, engine::WorkerTaskPool::Task task, engine::WorkerTaskPool::Completion done) {
        task();
        done(nullptr);
    };
    tasks.clear = [](auto) {};
    tasks.clockMicroseconds = [] { return std::int64_t{0}; };
    return tasks;
}

// Polls the state the loader's thread sets. The state is tested before the deadline, so a loader
// that has already finished gives true at once, and a hang ends in false after 20 seconds. The
// acquire order keeps later reads of the built data from being moved ahead of the test.
bool WaitForLoader(const Terrain& terrain) {
    const auto deadline = std::chrono::steady_clock::now() + kLoaderDeadline;
    while (terrain.loaderState.load(std::memory_order_acquire) != Terrain::kLoaderBuilt) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// The process's state the scene changes, put back on release.
struct SavedState {
    GameGLFunctionTable glTable;
    bool saved = false;
};
// One slot for the whole process, shared by each Prepare and Release pair; pairs therefore cannot
// be nested with separate states.
SavedState& Saved() {
    static SavedState state;
    return state;
}

// Static because the installed loader reads the pixels long after InstallSceneTextures has
// returned. Entry i belongs to box i of SceneBoxes.
std::vector<std::vector<std::uint8_t>>& TexturePixels() {
    static std::vector<std::vector<std::uint8_t>> pixels;
    return pixels;
}

void InstallSceneTextures() {
    const std::vector<WorldViewBox> boxes = SceneBoxes();
    TexturePixels().clear();
    for (const WorldViewBox& box : boxes) {
        TexturePixels().push_back(SolidPixels(box.colour));
    }
    // The boxes are captured by value since the loader outlives this function. Its index also
    // picks the pixels, so both lists must come from the same SceneBoxes call. The second hook
    // reports each texture as ready, as its pixels are in memory from the start.
    shader_SetTextureLoader(
        [boxes](const std::string& name, std::uint32_t) -> engine::Texture2D* {
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                if (name == TextureName(boxes[i])) {
                    return r_CreateTextureFromPixels(name, TexturePixels()[i].data());
                }
            }
            return nullptr;
        },
        [](engine::Texture2D*) { return texture_state::kReady; });
    shader_Read(world_fixtures::WorldViewShaderScripts());
}

} // namespace

RenderView WorldViewSceneView() {
    return WorldViewSceneView(Vec(Scene::kEye), Vec(Scene::kTarget));
}

// Only the camera depends on the arguments; light, fog and field of view are the scene's own. The
// up vector is the z axis, so a view straight up or down leaves the roll undetermined.
RenderView WorldViewSceneView(const engine::Vec3& eye, const engine::Vec3& target) {
    RenderView view;
    view.verticalFieldOfView = Scene::kFieldOfView;
    view.horizontalFieldOfView = Scene::kFieldOfView;
    view.viewMatrix = engine::Mat4::IDENTITY;
    MatrixLookAt(view.viewMatrix, eye, target, engine::Vec3(0.0f, 0.0f, 1.0f));
    view.eyePosition = view.cameraPosition = view.eyeView = eye;
    for (int i = 0; i < 3; ++i) {
        view.fogDistancesSquared[i] = kNoFogSquared + static_cast<float>(i);
        view.fogColour[i] = 1.0f;
    }
    view.lightDirection = Vec(Scene::kLightDirection);
    view.lightColour = Vec(Scene::kLightColour);
    view.lightAmbient = Scene::kAmbient;
    view.lightPosition = engine::Vec3(0.0f, 0.0f, 0.0f);
    view.lightTarget = engine::Vec3(0.0f, 0.0f, 0.0f);
    // Zero stands for no shadow map, in keeping with Load, which prepares the programs without
    // shadows.
    view.shadowMap = view.farShadowMap = 0;
    view.shadowBias = view.farShadowBias = 0.0f;
    view.SetTime(0);
    return view;
}

WorldViewSceneRenderer::WorldViewSceneRenderer() = default;

// Needs the GL context still current unless Release was called before, in which case this does
// nothing.
WorldViewSceneRenderer::~WorldViewSceneRenderer() {
    Release();
}

// The flag is set before any work, so that Release also cleans up after a load that failed
// halfway. When the models fail the terrain is not tried, and terrain_ stays null.
bool WorldViewSceneRenderer::Load(std::string& error) {
    loaded_ = true;
    PrepareSceneRendering(false);
    return LoadModels(error) && LoadTerrain(error);
}

// All models are requested first and checked after the shared upload rounds; asking earlier would
// find models whose uploads are still to come. The handles keep the order of SceneBoxes.
bool WorldViewSceneRenderer::LoadModels(std::string& error) {
    const std::vector<WorldViewBox> boxes = SceneBoxes();
    models_.clear();
    for (const WorldViewBox& box : boxes) {
        models_.push_back(r_LoadModel(std::string("models/") + box.name, ModelLoadOptions{}));
    }
    ProcessSceneUploads();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!r_IsModelLoaded(models_[i])) {
            error = std::string("the model of ") + boxes[i].name + " did not load";
            return false;
        }
    }
    return true;
}

bool WorldViewSceneRenderer::LoadTerrain(std::string& error) {
    const std::string xml = world_fixtures::WorldViewWorldXml("textures/world_view");
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS) {
        error = "the scene's World.xml does not parse";
        return false;
    }
    terrain_ = std::make_unique<Terrain>();
    Terrain::LoadSettings settings;
    terrain_->LoadConfig(document.FirstChildElement("World")->FirstChildElement("Terrain"), Scene::kWorldName,
                         settings);
    terrain_->LoadAsyncData();
    terrain_->PostLoadAsyncData();
    if (!StreamWholeTerrain(*terrain_)) {
        error = "the terrain's window was not built";
        return false;
    }
    // StreamWholeTerrain ends with the texture uploads, so a load still pending here is one that
    // did not come within those rounds.
    if (r_PendingTextureLoads() != 0 || !terrain_->layersOn) {
        error = "the terrain's layers did not load";
        return false;
    }
    return true;
}

void WorldViewSceneRenderer::PlaceScene() {
    std::vector<PlacedBox> placed;
    const std::vector<WorldViewBox> boxes = SceneBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        placed.push_back({models_[i], boxes[i].x, boxes[i].y});
    }
    Place(placed);
}

// Passives borrow the model of the box with their prototype, actives the robot's. The crowd is
// drawn from the models Load made, so its size adds entities but no models.
void WorldViewSceneRenderer::PlaceCrowd(int passives, int actives) {
    const world_fixtures::WorldViewCrowd crowd = world_fixtures::MakeWorldViewCrowd(passives, actives);
    std::vector<PlacedBox> placed;
    for (const auto& spec : crowd.passives) {
        const auto scene = world_fixtures::WorldViewBoxes();
        std::size_t model = 0;
        for (std::size_t i = 0; i < scene.size(); ++i) {
            // Keeps the index of the last match: if only box 2 matches, model goes 0, 0, 2.
            // Without a match it stays at 0, the first box.
            model = scene[i].prototypeId == spec.prototypeIndex ? i : model;
        }
        placed.push_back({models_[model], spec.position[0], spec.position[1]});
    }
    for (const auto& position : crowd.actives) {
        placed.push_back({models_.back(), position[0], position[1]});
    }
    Place(placed);
}

// Replaces whatever was placed before. Each entity points at an instance it does not own; both
// lists hold unique_ptrs, so the addresses stay the same while the vectors grow, and the two lists
// have to be dropped together.
void WorldViewSceneRenderer::Place(const std::vector<PlacedBox>& boxes) {
    instances_.clear();
    entities_.clear();
    for (const PlacedBox& box : boxes) {
        auto instance = std::make_unique<RenderInstance>();
        instance->transform.translate(box.x, box.y, 0.0f);
        auto entity = std::make_unique<RenderEntity>();
        entity->active = 1;
        entity->modelHandle = box.modelHandle;
        entity->instances = {instance.get()};
        instances_.push_back(std::move(instance));
        entities_.push_back(std::move(entity));
    }
}

void WorldViewSceneRenderer::DrawRaw(const RenderView& view) {
    glViewport(0, 0, Scene::kViewWidth, Scene::kViewHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The planes are process-wide, so they are set again for each frame in case another view has
    // changed them, and before r_BeginScene starts the scene.
    r_NearPlane() = Scene::kNearPlane;
    r_FarPlane() = Scene::kFarPlane;
    r_BeginScene(view);
    r_ClearDepth();
    // Cleared before and after the frame: nothing left by another view is drawn here, and nothing
    // of this scene is left for the next one.
    r_ClearDrawLists();
    GetShaderProgramManager().MarkAllDirty();
    terrain_->Draw(view, GL_LESS);
    for (auto& entity : entities_) {
        r_UpdateOcclusion(*entity->OwnInstance(), occlusion_position::kKeepBox, engine::Vec3());
        r_AddModelToScene(*entity);
    }
    r_RenderScene();
    r_ClearDrawLists();
    r_EndScene();
    // Waits until GL has carried out the frame, so that a time taken around this call covers the
    // drawing and not just the issuing of commands.
    glFinish();
}

// A second call returns at once. Entities, instances and terrain go first, while the renderer they
// were made with is still set up. The handles in models_ are stale afterwards, so Load has to run
// again before anything is placed.
void WorldViewSceneRenderer::Release() {
    if (!loaded_) {
        return;
    }
    loaded_ = false;
    entities_.clear();
    instances_.clear();
    terrain_.reset();
    ReleaseSceneRendering();
}

void PrepareSceneRendering(bool shadows, const ShadowQuality& quality) {
    // Saved on the first call only: a second Prepare without a Release between would otherwise
    // store the table filled below in place of the one to put back.
    if (!Saved().saved) {
        Saved().glTable = GetGameGLFunctionTable();
        Saved().saved = true;
    }
    FillGameGLFunctionTable();
    GetGLCapabilities().resetForTest();
    GetUploadAccount().ResetForTest();
    GetRenderClientState() = RenderClientState{};
    GetRenderClientState().lightingDisabled = false;
    GetRenderClientState().shadowsOff = !shadows;
    ResetRenderLayerState();
    RenderLayerState& layer = GetRenderLayerState();
    layer.ready = true;
    layer.viewportWidth = Scene::kViewWidth;
    layer.viewportHeight = Scene::kViewHeight;
    r_ResetSceneBackend();
    GetShaderProgramManager().ResetForTest();
    ShaderStartupSettings settings;
    settings.glVersion = kProgramGlVersion;
    settings.lightingDisabled = false;
    // Must agree with shadowsOff in the client state above; both come from the same argument.
    settings.shadowsOff = !shadows;
    settings.gamma = 0.0f;
    settings.shadow = quality;
    settings.windowWidth = Scene::kViewWidth;
    settings.windowHeight = Scene::kViewHeight;
    GetShaderProgramManager().LoadBuiltinPrograms(settings);
    // The inline hooks have to be in place before the first model or texture is asked for, or that
    // load would go to whatever hooks were set before.
    r_SetTextureLoadTasks(InlineTasks<TextureLoadTasks>());
    r_SetModelLoadTasks(InlineTasks<ModelLoadTasks>());
    InstallSceneTextures();
}

// Needs no matching Prepare. The function table comes back as it was saved, while the client
// state, layer state, account and capabilities go to their initial values.
void ReleaseSceneRendering() {
    r_FreeAllModels();
    r_ResetSceneBackend();
    shader_FreeAll();
    // The loader goes before its pixels, since it indexes the list that the next line empties.
    shader_SetTextureLoader({}, {});
    TexturePixels().clear();
    r_FreeAllTextures();
    r_SetModelLoadTasks({});
    r_SetTextureLoadTasks({});
    GetShaderProgramManager().ResetForTest();
    ResetRenderLayerState();
    GetUploadAccount().ResetForTest();
    GetRenderClientState() = RenderClientState{};
    GetGLCapabilities().resetForTest();
    if (Saved().saved) {
        GetGameGLFunctionTable() = Saved().glTable;
        Saved().saved = false;
    }
}

// The budget is renewed before the textures as well as before the models, so that a round of large
// models cannot use up the textures' share.
void ProcessSceneUploads() {
    GetUploadAccount().SetUploadRate(kFastUploadRate);
    for (int frame = 0; frame < kUploadFrames; ++frame) {
        std::int32_t uploads = 0;
        GetUploadAccount().SetFrameBudget(1.0f);
        r_ProcessLoadedModels(uploads);
        GetUploadAccount().SetFrameBudget(1.0f);
        r_ProcessLoadedTextures(uploads);
    }
}

bool StreamWholeTerrain(Terrain& terrain) {
    GetUploadAccount().SetUploadRate(kFastUploadRate);
    GetUploadAccount().SetFrameBudget(1.0f);
    terrain.UpdateStreaming();
    // A window the world asked for itself is taken over first.
    const auto deadline = std::chrono::steady_clock::now() + kLoaderDeadline;
    // A new window cannot be requested while another is under way. Each turn renews the budget and
    // lets streaming go on; a terrain that is switched off would never get there, so it ends the
    // wait with false.
    while (!terrain.CanRequestWindow()) {
        if (!terrain.enabled || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        GetUploadAccount().SetFrameBudget(1.0f);
        terrain.UpdateStreaming();
        std::this_thread::yield();
    }
    Terrain::WindowRequest request;
    // The side must fit in 16 bits. The capacity is twice the grid's area: a side of 64 would give
    // 8192.
    request.width = request.height = static_cast<std::uint16_t>(Scene::kSide);
    request.capacity = 2 * Scene::kSide * Scene::kSide;
    terrain.RequestWindow(request);
    if (!WaitForLoader(terrain)) {
        return false;
    }
    // The loader has built the window by now; these rounds take it over piece by piece within the
    // budget.
    for (int frame = 0; frame < kUploadFrames; ++frame) {
        GetUploadAccount().SetFrameBudget(1.0f);
        if (!terrain.UpdateStreaming()) {
            break;
        }
    }
    ProcessSceneUploads();
    return true;
}

// Reads from the framebuffer bound for reading. Alignment 1 keeps the rows tightly packed as the
// vector's size assumes; with 8, a row of 3 pixels would take 16 bytes instead of 12. The setting
// stays in the context afterwards.
std::vector<std::uint8_t> ReadViewPixels(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Counts marked pixels whose worst colour channel is off by more than the tolerance; a difference
// equal to it passes. A reference with no marked pixel gives zero for both counts, so a caller
// should look at compared too.
PictureComparison ComparePictures(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& reference,
                                  int width, int height, int tolerance) {
    PictureComparison result;
    const auto size = static_cast<std::size_t>(width * height * 4);
    // Reported as one differing pixel, so that a test which looks only at the count fails as well.
    if (frame.size() < size || reference.size() < size) {
        result.mismatched = "a picture is smaller than the view";
        result.differing = 1;
        return result;
    }
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* want = &reference[static_cast<std::size_t>((row * width + x) * 4)];
            if (want[3] != 255) {
                continue;
            }
            // The frame starts at the bottom row and the reference at the top, so the row is
            // mirrored. With width 10 and height 4, x 2 in row 1 is byte 48 of the reference and
            // byte 88 of the frame.
            const std::uint8_t* got = &frame[static_cast<std::size_t>(((height - 1 - row) * width + x) * 4)];
            ++result.compared;
            int worst = 0;
            for (int channel = 0; channel < 3; ++channel) {
                worst = std::max(worst, std::abs(int(got[channel]) - int(want[channel])));
            }
            if (worst > tolerance) {
                // All differing pixels are counted, but only the first five are written out, to
                // keep the message short.
                if (++result.differing <= 5) {
                    result.mismatched += "(" + std::to_string(x) + ", row " + std::to_string(row) + ") got " +
                                         std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                                         std::to_string(got[2]) + ", want " + std::to_string(want[0]) + " " +
                                         std::to_string(want[1]) + " " + std::to_string(want[2]) + "; ";
                }
            }
        }
    }
    return result;
}

std::vector<std::uint8_t> ReadReferencePicture(const std::string& path, int& width, int& height) {
    engine::Image picture;
    if (!picture.initWithImageFileFullPath(path)) {
        return {};
    }
    width = picture.getWidth();
    height = picture.getHeight();
    const auto size = static_cast<std::size_t>(width * height * 4);
    // Accepts only four bytes a pixel, as the alpha channel carries the marks: a 2 by 2 picture
    // must hold 16 bytes, and one without alpha holds 12 and gives an empty result. Width and
    // height have already been set by then.
    if (static_cast<std::size_t>(picture.getDataLen()) != size) {
        return {};
    }
    return std::vector<std::uint8_t>(picture.getData(), picture.getData() + size);
}

} // namespace testing_support
