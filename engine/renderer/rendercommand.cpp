/*
 * Defines RenderCommand's destructor out of line, with the default behaviour.
 */
#include "engine/renderer/rendercommand.h"

namespace engine {

RenderCommand::~RenderCommand() = default;

} // namespace engine
