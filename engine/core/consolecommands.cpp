#include "engine/core/console.h"

namespace engine {

// The built-in commands of the console, registered by its constructor in
// alphabetical order of their names. None is built in yet.
void Console::addBuiltInCommands() {}

} // namespace engine
