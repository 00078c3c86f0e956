#pragma once

// The game screen's minimap ("MimiMap"): the world map picture around the
// player's robot turned with the camera, the compass needle, and the
// markers of the MapView item (robots by their relation to the player,
// locations, deposits, quest marks and the player's arrow in the middle).
// Section index: the geometry the markers and the picture share; the
// HUD's calls; the show function.

#include "engine/core/vec.h"

#include <cstdint>

class DialogItem;
class DialogSystem;

namespace minimap {

// Objects further than this from the robot (world units) get no marker.
inline constexpr float kMarkerRadius = 4000.0f;
// The whole world, 2R world units wide, is this many interface units.
inline constexpr float kMapUnits = 1024.0f;
// Marker rebuilds a second above the lowest graphics quality.
inline constexpr std::int32_t kRebuildsPerSecond = 10;

// Interface units per world unit, times the interface scale; 0 for a world
// without a radius.
float MarkerScale(std::int32_t radiusWorld, float interfaceScale);
// Where a point (dx, dy) world units from the robot lands, relative to the
// map's centre, with the camera's forward direction up and its right
// direction to the right; `right` and `forward` are flattened first.
void MarkerOffset(float dx, float dy, engine::Vec3 right, engine::Vec3 forward, float scale, float& sx, float& sy);
// The opacity of a faded marker d world units away: full up to half the
// radius, then down to 127 at the radius.
std::uint8_t FadedOpacity(float distance);
// The compass angle (degrees) of the camera's right vector.
float CompassAngle(const engine::Vec3& right);
// The arrow's rotation (degrees) for the robot's facing axis and the
// compass angle.
float ArrowRotation(const engine::Vec3& facing, float compassAngle);

} // namespace minimap

// The picture's set-up when the game screen is made: the layout's full-size
// picture is fitted to the panel and the world's map picture ("_mini"
// version first) is loaded.
void SetUpMinimapPicture();
// The compass and the picture, once a frame.
void UpdateMinimapPicture();
// The MapView item's show function ("Item_MapView_Show").
std::int32_t Item_MapView_Show(DialogItem* item);
// Puts the show function into the registry.
void RegisterMinimapWorkFunctions(DialogSystem& system);
