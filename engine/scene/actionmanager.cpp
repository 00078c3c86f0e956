#include "engine/scene/actionmanager.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() = default;

// No action exists yet, so there is nothing to advance.
void ActionManager::update(float /*dt*/) {}

} // namespace engine
