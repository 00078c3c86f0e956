#pragma once

// The world render pass: one frame of the 3D world behind the interface.
// It fits and draws the shadow maps, manages the off-screen frame buffer
// and draws the terrain, the sky, the passive and active objects and the
// interface's markers. Main thread, GL current.

#include "classes/client/dialogsystem/workfunctions/world_view/world_view_draw.h"
#include "classes/vantor/renderer/frame_buffer_shadow_map.h"
#include "classes/vantor/renderer/render_view.h"
#include "classes/vantor/renderer/scene_backend.h"

#include "engine/core/mat4.h"
#include "engine/core/vec.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DialogItem;
class Object;

namespace WorldViewDraw {

// What the pass calls of the interface, the world manager and the
// screenshot writer that they do not offer yet. Each empty member does
// nothing (or answers: not the far camera range, the transition complete,
// no key held, no movement).
struct PassServices {
    std::function<void(bool viewChanged)> drawSkyObject;
    std::function<void(bool viewChanged)> drawRouteObjects;
    std::function<void(bool viewChanged)> drawSnowAndMarkers;
    std::function<void(bool viewChanged)> drawMarkers;
    std::function<void(const RenderView& view)> drawMoveDirection;
    std::function<void()> drawEnvironments;
    // The camera-control record's second flag: shadows reach twice as far.
    std::function<bool()> farCameraRange;
    // The running environment transition's progress, 0 to 1.
    std::function<float()> transitionProgress;
    // Whether the digit key is held (the map view's zoom keys "1" to "5").
    std::function<bool(char digit)> digitHeld;
    // The interface's movement vector and its two aim points, for "sun".
    std::function<engine::Vec3()> moveVector;
    std::function<std::array<engine::Vec3, 2>()> aimPoints;
    // Saves the frame being drawn under a name ending in "_" + suffix.
    std::function<void(bool passThrough, const std::string& suffix)> takeScreenshot;
};
// Installs them (empty: the defaults again); returns the previous ones.
PassServices SetPassServices(PassServices services);
const PassServices& GetPassServices();

// The environment's current light, which the interface's sky keeps; the
// values before any environment is set. (Its fog colour is the client's sky
// colour.)
struct PassEnvironment {
    engine::Vec3 lightDirection{-1.0f, -1.0f, -1.0f};
    engine::Vec3 lightColour{1.0f, 0.957f, 0.839f};
};

// How often each shadow map was drawn, for the profile overlay and to see
// the caching at work.
struct ShadowDrawCounts {
    std::int32_t wholeWorldMap = 0; // the main map fitted to the whole world
    std::int32_t lowMap = 0;
    std::int32_t cacheMap = 0;
    std::int32_t depthCopies = 0; // successful copies of the cache into the main map
};

// The profiling slots the pass times (scene drawing, the whole pass).
inline constexpr std::size_t kSceneTimerSlot = 11;
inline constexpr std::size_t kPassTimerSlot = 12;
inline constexpr std::size_t kTimerSlotCount = 16;

// What the pass keeps between frames, one set for the program.
struct PassState {
    PassState();
    ~PassState();
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

    // Set at start and by every Create of a world view: the cached scenery
    // of the near map is drawn again.
    bool nearCacheRedraw = true;
    FrameBufferShadowMap mainMap;
    FrameBufferShadowMap cacheMap;
    FrameBufferShadowMap lowMap;
    bool shadowsOn = false;
    bool cacheMapPresent = false;
    bool lowMapOn = false;
    ShadowFitPass fit;
    // The frame's projection times camera view, which the shaders multiply by.
    engine::Mat4 viewProjection;
    // The renderer's projection that product was made with: the world's
    // visibility step may move the far plane while the camera stands still.
    engine::Mat4 viewProjectionSource;
    // The sky's projection and the camera values and far clip it was built for.
    engine::Mat4 skyProjection;
    std::array<float, 3> skyKey{};
    bool skyProjectionBuilt = false;
    // The map view's top-down camera (debug).
    engine::Mat4 mapMatrixView;
    engine::Mat4 mapMatrixProjection;
    engine::Mat4 mapMatrix;
    // What the map view put aside.
    ViewLighting savedLighting;
    // The view the pass fills and hands to the renderer.
    RenderView renderView;
    PassEnvironment environment;
    ShadowDrawCounts counts;
    std::array<RenderTimerSlot, kTimerSlotCount> timers{};
    // Reused by the near cache's query of the quadtree.
    std::vector<Object*> cacheCasters;
};
PassState& GetPassState();
// Gives up the shadow maps and starts over (tests, and the end of the GL
// context).
void ResetPassState();

// Seeds the render view as a new world view finds it: light and fog of the
// environment, ambient, the main-pass flag, and the near cache to be drawn.
void SeedRenderView(std::int32_t clientMs);

// One frame of the world for the world-view item; 1.
std::int32_t DrawWorld(DialogItem* item);

} // namespace WorldViewDraw

// The item's show function: the world render pass.
std::int32_t Item_WorldView_Show(DialogItem* item);
