/*
 * Every lookup by program yields null, and binding to a node changes nothing.
 */
#include "engine/renderer/glprogramstate.h"

namespace engine {

GLProgramState::~GLProgramState() = default;

GLProgramState* GLProgramState::getOrCreateForProgram(GLProgram* /*program*/) {
    return nullptr;
}

void GLProgramState::bindToNode(Node* /*node*/) {}

} // namespace engine
