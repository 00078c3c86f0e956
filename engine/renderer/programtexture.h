#pragma once

#include <cstdint>

namespace engine {

class Ref;
class Texture2D;

// What program states need to know of a texture, in one place, so that the
// state's files depend on the texture's interface only here.
namespace program_texture {

// The texture's GL name; 0 for null.
std::uint32_t textureName(Texture2D* texture);
// The GL name of the texture's separate alpha texture; 0 when it has none.
std::uint32_t alphaTextureName(Texture2D* texture);
// The texture as a reference-counted object; null for null.
Ref* asRef(Texture2D* texture);

} // namespace program_texture

} // namespace engine
