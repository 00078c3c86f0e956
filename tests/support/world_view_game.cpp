/*
 * Brings up a client with its dialogs, one world, robots and a camera, then draws the world view
 * frame by frame. Start sets the global render state, creates the client, loads layouts, resource
 * lists and world in that order, and opens the Game dialog whose world view DrawFrame shows.
 * Client, settings and services are global, so Stop resets them, and two of these objects must not
 * be started at once. Drawing and walking use pointers that Start gathers, so they need a Start
 * that returned true.
 */
#include "tests/support/world_view_game.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/common/game_camera.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/world/resource_list.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/platform/file_utils.h"
#include "tests/support/world_view_scene.h"

#include <GL/glew.h>

#include <thread>

namespace testing_support {

namespace {

using Scene = world_fixtures::WorldViewScene;

// The upper limit of upload-and-poll passes LoadWorld makes before it gives up on the models.
constexpr int kResourceFrames = 32;
// The Game dialog's id in the sample layouts.
constexpr std::int32_t kGameRootId = 2000;
constexpr float kNoFogSquared = 1.0e15f;
// The player's vision, which the server's robot record gives: every active
// of the scene is within it.
constexpr float kVisionRange = 3000.0f;
constexpr std::int32_t kWorldId = 7;
// Fine enough that a shadow's edge lands within a pixel or two, with a bias
// (in texels) that keeps the flat ground from shadowing itself.
constexpr std::int32_t kShadowMapSize = 2048;
constexpr float kShadowBias = 1.0f;
constexpr const char* kLayouts = "ui/ui.xml";

bool LoadLayouts(Client& client) {
    // The client's start reads the layouts on a worker thread.
    bool loaded = false;
    // The thread writes the result through a reference; join makes that write visible and keeps
    // the local alive until it is done.
    std::thread worker([&] {
        loaded = client.dialogSystem->LoadConfig(engine::FileUtils::getInstance()->fullPathForFilename(kLayouts));
    });
    worker.join();
    return loaded;
}

engine::Vec3 Vec(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

} // namespace

// Normal and low quality get the same map size and bias, so choosing either gives the same values.
// Changes made to these fields before Start are what PrepareSceneRendering receives.
WorldViewGame::WorldViewGame() {
    quality = DefaultShadowQuality();
    quality.mapSize = kShadowMapSize;
    quality.lowMapSize = kShadowMapSize;
    quality.bias = kShadowBias;
    quality.lowBias = kShadowBias;
    quality.onlyTerrain = false;
}

WorldViewGame::~WorldViewGame() {
    Stop();
}

// Returns false with a reason in error at the first step that fails. The started flag is set
// before anything else, so Stop or the destructor also cleans up a start that got only part of the
// way.
bool WorldViewGame::Start(std::string& error, const std::vector<std::array<float, 2>>& robots) {
    started_ = true;
    PrepareSceneRendering(true, quality);
    GetRenderClientState().clientTimeMs = kStartMs;
    GetRenderClientState().visionRange = kVisionRange;
    GetFrameBufferSettings() = FrameBufferSettings{};
    GetShadowMapSettings() = ShadowMapSettings{};
    GetRenderSwitches() = RenderSwitches{};
    r_SetFrameBufferErrorReport([](const char*, const std::string&) {});
    // Reads the member on each call, so a test can change quality between frames. The lambda holds
    // this object's pointer, which is why Stop clears the source.
    SetCurrentShadowQualitySource([this] { return quality; });
    // Taken before the camera is placed, so that Stop can put the same distance back.
    savedDistance_ = GetCameraDistance();
    WorldViewDraw::ResetPassState();

    SetClientFactory([] { return new Client(); });
    client_ = CreateClient();
    if (client_ == nullptr || !LoadLayouts(*client_)) {
        error = "the client or its layouts did not come";
        return false;
    }
    client_->dialogSystem->SetWindowSize(static_cast<float>(Scene::kViewWidth), static_cast<float>(Scene::kViewHeight));
    // The lists belong to the client, so this global pointer is valid only while the client lives;
    // Stop sets it to null.
    SetResources(&client_->GetResourceLists());
    if (!client_->GetResourceLists().LoadFile(Resources::kFileName, false)) {
        error = "the resource lists did not load";
        return false;
    }
    if (!LoadWorld(error, robots)) {
        return false;
    }
    PlaceCamera();
    if (!client_->dialogSystem->OpenDialog("Game")) {
        error = "the Game dialog did not open";
        return false;
    }
    // The HUD's worker notes its root when it runs; until it does, this
    // does.
    DlgWrk::MenuDataGameMain::Data& hud = client_->dialogSystem->GetGameMenuData().data;
    // A root id the worker has already noted is kept.
    if (hud.gameRootId == 0) {
        hud.gameRootId = kGameRootId;
    }
    // Owned by the dialog, not by this object; Stop forgets the pointer when the client goes.
    item_ = client_->dialogSystem->GetHudWorldView();
    if (item_ == nullptr) {
        error = "the Game dialog has no world view";
        return false;
    }
    // The world's visibility step keeps the fog range; the fog starts
    // beyond anything the camera sees until the first frame's step.
    RenderView& view = WorldViewDraw::GetPassState().renderView;
    for (int i = 0; i < 3; ++i) {
        view.fogDistancesSquared[i] = kNoFogSquared + static_cast<float>(i);
    }
    return true;
}

void WorldViewGame::Stop() {
    if (!started_) {
        return;
    }
    // Cleared first, so the destructor's call after an explicit Stop does nothing.
    started_ = false;
    if (client_ != nullptr) {
        // Dialogs and worlds are reached through the client, so they are closed and released
        // before it is shut down. After a start that failed to create a client, this block is
        // skipped and the global resets below still run.
        client_->dialogSystem->CloseAllDialogs();
        client_->worldManager->Release();
        client_->worldManager->worlds.clear();
        ShutdownClient();
        client_ = nullptr;
        item_ = nullptr;
    }
    // These pointers refer to entities of the worlds cleared above, so they must not be used
    // between the two steps.
    robots_.clear();
    robotPlaces_.clear();
    SetClientFactory({});
    SetResources(nullptr);
    SetResourceLoaders({});
    SetEntityServices({});
    PrototypesManager::Instance().Clear();
    WorldViewDraw::ResetPassState();
    WorldViewDraw::SetPassServices({});
    SetCurrentShadowQualitySource({});
    ResetCameraDistance(savedDistance_);
    GetFrameBuffer().Release();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    r_SetFrameBufferErrorReport({});
    GetFrameBufferSettings() = FrameBufferSettings{};
    GetShadowMapSettings() = ShadowMapSettings{};
    GetRenderSwitches() = RenderSwitches{};
    ReleaseSceneRendering();
}

// Null before Start has made a client and again after Stop.
World* WorldViewGame::GetWorld() const {
    return client_ != nullptr ? client_->worldManager->GetCurrentWorld() : nullptr;
}

// Prototypes come first, since the robot's prototype is looked up by index; then the world, the
// robots, and last the models and terrain, which must be ready before a frame is drawn.
bool WorldViewGame::LoadWorld(std::string& error, const std::vector<std::array<float, 2>>& robots) {
    WorldManager& manager = *client_->worldManager;
    if (!manager.LoadPrototypes("worlds/EntityPrototypes.bin").Ok()) {
        error = "the scene's prototypes did not load";
        return false;
    }
    WorldLoadTasks tasks;
    // Runs the task and then its completion on the calling thread before returning, so work queued
    // through it is finished when LoadWorld returns and no other thread touches the world.
    tasks.enqueue = [](auto, auto task, auto completion, void* parameter) {
        task();
        completion(parameter);
    };
    manager.SetLoadTasks(tasks);
    World* world = manager.LoadWorld({Scene::kWorldName, kWorldId, WorldLoadSettings{}}) ? GetWorld() : nullptr;
    const world_fixtures::WorldViewBox robot = world_fixtures::WorldViewRobot();
    EntityPrototype* prototype = manager.GetPrototypeByIndex(robot.prototypeId);
    if (world == nullptr || prototype == nullptr) {
        error = "the scene's world did not load";
        return false;
    }
    std::vector<std::array<float, 2>> places = robots;
    // An empty list means one robot at the scene's own place. One place gives one robot, and both
    // vectors keep the same order, which WalkRobots relies on.
    if (places.empty()) {
        places.push_back({robot.x, robot.y});
    }
    robots_.clear();
    robotPlaces_ = places;
    for (const auto& place : places) {
        Entity* made = world->CreateEntity(*prototype, 0);
        if (made == nullptr) {
            error = "a robot could not be made";
            return false;
        }
        // The cast is unchecked: the scene's robot prototype has to produce an Active.
        auto& active = static_cast<Active&>(*made);
        active.SetPosition(engine::Vec3(place[0], place[1], 0.0f), true);
        world->activeGrid.Add(active);
        robots_.push_back(&active);
    }
    bool ready = false;
    // Uploads run before the poll, so a resource finished in this pass can count at once; the loop
    // ends at the first pass that reports ready.
    for (int frame = 0; frame < kResourceFrames && !ready; ++frame) {
        ProcessSceneUploads();
        ready = world->PollPendingResources();
    }
    // Terrain is streamed only once the models are ready; a timeout skips it and fails the load.
    if (!ready || !StreamWholeTerrain(world->terrain)) {
        error = "the boxes' models or the terrain did not come";
        return false;
    }
    return true;
}

void WorldViewGame::PlaceCamera() {
    PlaceCamera(Vec(Scene::kEye), Vec(Scene::kTarget));
}

// The eye is set before LookAt, which is given just the target. Needs the client that Start
// creates.
void WorldViewGame::PlaceCamera(const engine::Vec3& eye, const engine::Vec3& target) {
    GameCamera& camera = client_->GetInterface().camera;
    camera.fieldOfView = Scene::kFieldOfView;
    camera.eye = eye;
    camera.LookAt(target);
}

// A target of 0 leaves the current framebuffer binding alone instead of binding framebuffer 0.
void WorldViewGame::DrawFrame(std::uint32_t target) {
    glViewport(0, 0, Scene::kViewWidth, Scene::kViewHeight);
    if (target != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
    }
    Item_WorldView_Show(item_);
    ProcessSceneUploads();
    // The clock moves after the drawing, so the first frame shows kStartMs and the third kStartMs
    // plus twice kFrameMs.
    GetRenderClientState().clientTimeMs += kFrameMs;
}

void WorldViewGame::WalkRobots(int frame) {
    // Twenty steps out and twenty back, some forty units a frame.
    constexpr int kStepsEachWay = 20;
    constexpr float kStep = 40.0f;
    // The phase repeats every 40 frames and folds back after 20: frame 5 gives 200 units, frame 20
    // gives 800, frame 25 gives 15 steps or 600, and frame 40 is back at 0.
    const int phase = frame % (2 * kStepsEachWay);
    const float offset = kStep * static_cast<float>(phase < kStepsEachWay ? phase : 2 * kStepsEachWay - phase);
    for (std::size_t i = 0; i < robots_.size(); ++i) {
        // Offsets are added to the starting place, not the current one, so errors do not build up
        // and frames may be asked for in any order.
        robots_[i]->SetPosition(engine::Vec3(robotPlaces_[i][0] + offset, robotPlaces_[i][1], 0.0f), false);
    }
}

void WorldViewGame::DrawSettledFrames(int count, std::uint32_t target) {
    for (int i = 0; i < count; ++i) {
        // A count of 1 never reaches this, so at least two frames are needed for the boxes to
        // appear in the shadow maps.
        if (i == 1) {
            // The boxes were built during the first frame, after its shadow
            // maps were drawn; under a still light the maps are drawn again
            // only when made anew.
            GetShadowMapSettings().rebuild = 1;
        }
        DrawFrame(target);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Waits until the GPU has finished, so the pixels are complete when the caller reads them.
    glFinish();
}

} // namespace testing_support
