#pragma once

#include "engine/core/ref.h"

namespace engine {

// The GL programs of the engine and the game, by name.
class GLProgramCache : public Ref {
public:
    static GLProgramCache* getInstance();
    // Releases the cache with its programs; the next getInstance builds a new one.
    static void destroyInstance();

private:
    GLProgramCache() = default;
    ~GLProgramCache() override = default;
};

} // namespace engine
