#pragma once

#include <cstdint>

// The render layer's start and the view size it keeps for the interface.

// Stores the GL view's visible size as whole pixels; true (the shader and
// particle scripts come with the render issues).
bool r_Init();

// The visible size that r_Init stored; 0 before it ran.
std::int32_t r_GetViewWidth();
std::int32_t r_GetViewHeight();

// The window was restored: the skin cache's clocks move on so that nothing
// ages while the window was minimised (with the skinned-model renderer).
void r_OnWindowRestored();
