/*
 * Empties the autorelease pools last, after the derived application's own destructor has finished.
 */
#include "engine/platform/application_protocol.h"

#include "engine/core/autorelease_pool.h"

namespace engine {

ApplicationProtocol::~ApplicationProtocol() {
    AutoreleasePoolManager::destroyInstance();
}

} // namespace engine
