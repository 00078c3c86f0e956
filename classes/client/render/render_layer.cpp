/*
 * Gives the window-restored hook a body that does nothing.
 */
#include "classes/client/render/render_layer.h"

void r_OnWindowRestored() {}
