#pragma once

#include "engine/scene/node.h"

namespace engine {

// A light of a scene. The engine brings no kind of light, and a scene's list
// of lights stays empty until the game's render layer adds its own.
class Light : public Node {};

} // namespace engine
