#include "engine/renderer/programtexture.h"

namespace engine::program_texture {

// Until textures exist, a texture has no name and no alpha texture.
std::uint32_t textureName(Texture2D* /*texture*/) {
    return 0;
}

std::uint32_t alphaTextureName(Texture2D* /*texture*/) {
    return 0;
}

Ref* asRef(Texture2D* /*texture*/) {
    return nullptr;
}

} // namespace engine::program_texture
