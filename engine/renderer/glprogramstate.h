#pragma once

#include "engine/core/ref.h"

namespace engine {

class GLProgram;
class Node;

// The program a node draws with, with the values of its uniforms and
// attributes. This first form is the seam the scene graph builds on: nodes
// hold and bind one; the shared states per program, their uniform and
// attribute values and apply come with the render commands.
class GLProgramState : public Ref {
public:
    GLProgramState() = default;
    ~GLProgramState() override;

    // The shared state of the program; null until program states are built.
    static GLProgramState* getOrCreateForProgram(GLProgram* program);

    GLProgram* getGLProgram() const { return program_; }
    // Lets the state take automatic uniform values from the node.
    void bindToNode(Node* node);

private:
    GLProgram* program_ = nullptr;
};

} // namespace engine
