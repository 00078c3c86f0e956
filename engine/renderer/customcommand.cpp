/*
 * Constructs commands with the CUSTOM kind and leaves func empty.
 */
#include "engine/renderer/customcommand.h"

namespace engine {

CustomCommand::CustomCommand() : RenderCommand(Kind::CUSTOM) {}

CustomCommand::~CustomCommand() = default;

} // namespace engine
