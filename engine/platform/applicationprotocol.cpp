/*
 * Ties the pool manager's end to the application's, after derived destructors run.
 */
#include "engine/platform/applicationprotocol.h"

#include "engine/core/autoreleasepool.h"

namespace engine {

ApplicationProtocol::~ApplicationProtocol() {
    AutoreleasePoolManager::destroyInstance();
}

} // namespace engine
