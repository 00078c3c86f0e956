#pragma once

#include <cstdint>

namespace engine {

// Remembers the GL state set last (program, blend function, textures,
// vertex attributes, vertex array) so that a request for what is already
// current makes no GL call. Every such GL change in the engine and the game
// goes through here, so that what the cache believes and what GL holds never
// drift. Main thread only.
namespace GLStateCache {

// Texture units the cache tracks; binds on higher units reach GL uncached.
inline constexpr int kMaxTextureUnits = 32;
// Vertex attribute arrays that enableVertexAttribs switches.
inline constexpr int kMaxVertexAttribs = 16;

void useProgram(std::uint32_t program);
// Forgets which program is current, so that the next useProgram reaches GL.
void forgetProgram();
// Forgets the program when it is current, then deletes it (always).
void deleteProgram(std::uint32_t program);
// Sets the blend function; (ONE, ZERO) turns blending off instead. Keeps the
// default render-state block in step.
void blendFunc(std::uint32_t source, std::uint32_t destination);
// The unit as GL_TEXTURE0 + n.
void activeTexture(std::uint32_t unit);
void bindTexture2D(std::uint32_t texture);
void bindTexture2DUnit(std::uint32_t unit, std::uint32_t texture);
void bindTextureUnit(std::uint32_t unit, std::uint32_t texture, std::uint32_t target);
// Forgets the texture on every unit that holds it, then deletes it (always).
void deleteTexture(std::uint32_t texture);
// Makes exactly the attribute arrays of the mask (bit i: attribute i, 0 to
// 15) enabled; unbinds a bound vertex array first, since the arrays belong
// to vertex array 0.
void enableVertexAttribs(std::uint32_t mask);
// Only where the configuration supports vertex-array objects.
void bindVAO(std::uint32_t vertexArray);
// Forgets everything, so the next request of each kind reaches GL.
void invalidateStateCache();

} // namespace GLStateCache

} // namespace engine
