/*
 * Registers the command with its base class as TRIANGLES; nothing needs freeing.
 */
#include "engine/renderer/trianglescommand.h"

namespace engine {

TrianglesCommand::TrianglesCommand() : RenderCommand(Kind::TRIANGLES) {}

TrianglesCommand::~TrianglesCommand() = default;

} // namespace engine
