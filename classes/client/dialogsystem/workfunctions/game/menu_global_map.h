#pragma once

// The global map window ("GlobalMap") and its map view: the world's map
// picture, dragged with the mouse and zoomed with the wheel between 512 and
// 4096 units wide, with a 10 x 10 grid, the cell under the cursor, the
// world's quest marks, the player's party and the player's own place and
// view direction; tooltips name what lies under the cursor. While the view
// exists it asks the server for the party's places every 50 updates.
// Section index: the map's geometry; the work functions.

#include <cstdint>

class DialogItem;
class DialogSystem;
class EntityPrototype;

namespace global_map {

inline constexpr std::int32_t kMinWidth = 512;
inline constexpr std::int32_t kMaxWidth = 4096;
inline constexpr std::int32_t kGridCells = 10;
// Updates between two requests of the party's places.
inline constexpr std::int32_t kPartyRequestPeriod = 50;

// A world point's place on a map picture of w x h units, from its top-left
// corner, for a world of radius R (the world spans -R..R).
struct MapPoint {
    float x = 0.0f;
    float y = 0.0f;
};
MapPoint WorldToMap(float x, float y, std::int32_t w, std::int32_t h, std::int32_t radiusWorld);

// The map picture's position (base + scroll) kept inside its clip
// rectangle: the scroll that keeps the clip covered where the picture can.
struct ClampInput {
    float clipX = 0.0f;
    float clipY = 0.0f;
    float clipW = 0.0f;
    float clipH = 0.0f;
    std::int32_t baseX = 0;
    std::int32_t baseY = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
void ClampScroll(const ClampInput& input, std::int32_t& scrollX, std::int32_t& scrollY);

// Whether the prototype is a robot's (its class code within the robots').
bool IsRobotPrototype(const EntityPrototype& prototype);

} // namespace global_map

std::int32_t Menu_GlobalMap(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Item_GlobalMapView(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Item_GlobalMapView_Show(DialogItem* item);

// Puts the window's functions into the registry.
void RegisterGlobalMapWorkFunctions(DialogSystem& system);
