#pragma once

// The Game dialog open over the world view's generated scene on the
// process-wide client, its world view drawing through Item_WorldView_Show:
// the boxes come from the world's entity file through the resource lists,
// the robots are actives of the world manager, and camera and light are the
// scene's. For the world view's picture tests and its benchmark. A current
// GL context, the director's view of the scene's size and search paths that
// reach the written game folder and then the sample game are the caller's.

#include "classes/vantor/renderer/render_settings.h"
#include "engine/core/vec.h"
#include "tools/world_fixtures/world_view_world.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Active;
class Client;
class DialogItem;
class World;

namespace testing_support {

class WorldViewGame {
public:
    static constexpr std::int32_t kStartMs = 1000000;
    static constexpr std::int32_t kFrameMs = 16;

    WorldViewGame();
    ~WorldViewGame();
    WorldViewGame(const WorldViewGame&) = delete;
    WorldViewGame& operator=(const WorldViewGame&) = delete;

    // Makes the client, loads the written scene (and places a robot at each
    // of `robots`, the scene's one when empty), opens the Game dialog and
    // points the camera at the scene; false with `error` saying what failed.
    bool Start(std::string& error, const std::vector<std::array<float, 2>>& robots = {});
    // Closes everything Start made and puts the process's state back.
    void Stop();

    // The camera at the scene's eye looking at its target, or at another
    // eye and target (a camera path).
    void PlaceCamera();
    void PlaceCamera(const engine::Vec3& eye, const engine::Vec3& target);
    // One frame of the world view into `target` (0: the window), then the
    // client's uploads, one frame's time on.
    void DrawFrame(std::uint32_t target = 0);
    // Frames from the scene's eye, the shadow maps made anew after the first
    // one, which builds the objects.
    void DrawSettledFrames(int count, std::uint32_t target = 0);
    // Every robot a step of its walk for the frame: to and fro along the x
    // axis from where it was placed, moved through the world's index as a
    // position update moves it.
    void WalkRobots(int frame);

    Client* GetClient() const { return client_; }
    World* GetWorld() const;
    DialogItem* GetWorldViewItem() const { return item_; }
    // The shadow quality in effect (the pass reads it every frame).
    ShadowQuality quality;

private:
    bool LoadWorld(std::string& error, const std::vector<std::array<float, 2>>& robots);

    Client* client_ = nullptr;
    DialogItem* item_ = nullptr;
    std::vector<Active*> robots_;
    std::vector<std::array<float, 2>> robotPlaces_;
    float savedDistance_ = 0.0f;
    bool started_ = false;
};

} // namespace testing_support
