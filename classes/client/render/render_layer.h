#pragma once

// The render layer's window hooks (its start is r_Init, with the layer's
// state record).

// The window was restored: the skin cache's clocks move on so that nothing
// ages while the window was minimised (with the skinned-model renderer).
void r_OnWindowRestored();
