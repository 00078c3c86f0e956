/*
 * Defaults the virtual destructors of both drawing interfaces out of line.
 */
#include "engine/scene/texture_protocol.h"

namespace engine {

BlendProtocol::~BlendProtocol() = default;
TextureProtocol::~TextureProtocol() = default;

} // namespace engine
