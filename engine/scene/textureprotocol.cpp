/*
 * Out-of-line defaulted destructors for the blend and texture interfaces.
 */
#include "engine/scene/textureprotocol.h"

namespace engine {

BlendProtocol::~BlendProtocol() = default;
TextureProtocol::~TextureProtocol() = default;

} // namespace engine
