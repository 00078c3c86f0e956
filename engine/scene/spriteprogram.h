#pragma once

namespace engine {

class GLProgramState;
class Texture2D;

// The shared program state of a built-in program for a texture (its alpha
// variant for a texture with a separate alpha texture), as sprites and batch
// nodes take it; null while the program is not available.
GLProgramState* spriteProgramState(const char* programName, Texture2D* texture);

} // namespace engine
