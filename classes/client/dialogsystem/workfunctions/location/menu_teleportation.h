#pragma once

// The teleportation screen (dialog "Teleportation"): the loading screen that
// stands while the client changes worlds after the server's teleport update
// (119). It drops the old world's pending work and render caches, one step
// a frame, loads the new world, waits until the world is ready and a minimum
// time has passed, and then enters the game again (request 200); the
// server's game-entered update replaces it with the game screen.

#include <cstdint>
#include <deque>
#include <functional>

class DialogItem;
class DialogSystem;

inline constexpr const char* kTeleportationDialog = "Teleportation";
// The least and most time the screen stands, in milliseconds of the
// client's clock, unless ".skip-wait" is present.
inline constexpr std::int32_t kTeleportShortestWaitMs = 2858;
inline constexpr std::int32_t kTeleportWaitSpreadMs = 267;

// The screen's program-wide state.
struct TeleportationState {
    std::deque<std::function<void()>> steps;
    bool done = false;
    std::int32_t deadlineMs = 0;
};
const TeleportationState& GetTeleportationState();

// The wait a draw of the shared generator (0..32767) gives: 2858 to 3125 ms.
std::int32_t TeleportWaitMs(std::int32_t draw);

// The steps, queued in this order, one a frame.
// Drops the worker pool's pending tasks, the functions posted to the main
// thread and every model.
void TeleportFlushEngineTasks();
// Frees the particle systems, the shader registrations and the textures,
// forgets every resolved resource handle and the nations' cached pictures.
void TeleportFlushRenderCaches();
// Starts the load of the world the teleport update named.
void TeleportLoadWorld();

std::int32_t Menu_Teleportation(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterTeleportationWorkFunctions(DialogSystem& system);
