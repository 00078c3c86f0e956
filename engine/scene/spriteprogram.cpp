#include "engine/scene/spriteprogram.h"

namespace engine {

// The program cache's shared states by name arrive with the program states;
// until then nodes draw without one.
GLProgramState* spriteProgramState(const char* /*programName*/, Texture2D* /*texture*/) {
    return nullptr;
}

} // namespace engine
