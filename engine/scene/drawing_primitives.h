#pragma once

#include "engine/core/vec.h"

// Immediate drawing of points, lines and rectangle outlines with direct GL
// calls, in the director's current model-view and projection, in one colour
// shared by every call. Meant to run inside a custom render command (the
// dialog system outlines its items this way). The positions come from client
// memory, so the context must be a compatibility one.
//
// Main (render) thread only: the shared state is not synchronised.
namespace engine::DrawPrimitives {

// The first call takes the program "ShaderPosition_uColor" from the program
// cache and looks up its colour and point-size uniforms; later calls do
// nothing. Every drawing function calls it.
void lazyInit();
// Releases the program and clears the initialised flag, so that the next
// drawing call looks everything up again (the director's reset).
void reset();

void drawPoint(const Vec2& point);
void drawLine(const Vec2& origin, const Vec2& destination);
// The outline between two opposite corners, as four lines starting at the
// origin: along x, along y, back along x, back along y.
void drawRect(const Vec2& origin, const Vec2& destination);
// A filled convex polygon, drawn as one triangle fan from the first vertex.
// Fewer than three vertices draw nothing.
void drawSolidPoly(const Vec2* vertices, unsigned int count);

// Components 0 to 1; opaque white at start.
void setDrawColor4F(float red, float green, float blue, float alpha);
// In pixels; 1 at start.
void setPointSize(float size);

} // namespace engine::DrawPrimitives
