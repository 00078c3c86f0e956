#pragma once

// The render debug views of the world pass that draw on their own: the
// top-down map camera, and the sun's lines drawn with the fixed-function
// pipeline (they need a compatibility context). Main thread, GL current
// for the drawing.

#include "engine/core/mat4.h"
#include "engine/core/vec.h"

#include <array>
#include <vector>

namespace WorldViewDraw {

// The top-down camera of "screenshot-map-matrix": straight down over the
// map, orthographic. `zoom` is f (0, 0.5, 1 or 2 by the held key) and
// `extent` the map's size (E, halved or quartered by the held keys).
struct MapMatrixCamera {
    engine::Mat4 view;
    engine::Mat4 projection;
    engine::Mat4 matrix; // projection x view
};
MapMatrixCamera MapMatrixFor(float corner, float extent, float zoom, float cellSize);

// What the sun's debug lines are drawn from.
struct SunDebug {
    engine::Mat4 modelView;  // the projection times the current view
    engine::Vec3 robot;      // the player's robot position
    engine::Vec3 moveVector; // the interface's movement vector
    engine::Vec3 light;      // the light direction
    std::array<engine::Vec3, 2> aimPoints{};
    float radiusWorld = 0.0f;
};
// Lines from above the robot along the movement and the light, side lines,
// points at the aim points, the sun and the origin; leaves point size 1,
// identity matrices and white.
void DrawSunDebug(const SunDebug& sun);

// What the debug views draw through: the director's projection times the
// world-to-eye `view`.
engine::Mat4 DebugModelView(const engine::Mat4& view);

// White lines, each from its first point to its second, through
// `modelView`; leaves identity matrices.
using DebugLine = std::array<engine::Vec3, 2>;
void DrawWhiteLines(const engine::Mat4& modelView, const std::vector<DebugLine>& lines);

} // namespace WorldViewDraw
