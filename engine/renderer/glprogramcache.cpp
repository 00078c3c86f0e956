/*
 * Creates the program cache on first request and shares that instance; destroying it releases one
 * reference and clears the pointer, so a later request builds another.
 */
#include "engine/renderer/glprogramcache.h"

namespace engine {

namespace {
GLProgramCache* programCacheInstance = nullptr;
} // namespace

GLProgramCache* GLProgramCache::getInstance() {
    if (programCacheInstance == nullptr) {
        programCacheInstance = new GLProgramCache();
    }
    return programCacheInstance;
}

void GLProgramCache::destroyInstance() {
    if (programCacheInstance != nullptr) {
        programCacheInstance->release();
        programCacheInstance = nullptr;
    }
}

} // namespace engine
