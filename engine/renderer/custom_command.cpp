/*
 * Tags the command as CUSTOM when constructed; func starts out empty.
 */
#include "engine/renderer/custom_command.h"

namespace engine {

CustomCommand::CustomCommand() : RenderCommand(Kind::CUSTOM) {}

CustomCommand::~CustomCommand() = default;

} // namespace engine
