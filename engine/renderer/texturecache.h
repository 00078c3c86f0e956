#pragma once

#include "engine/core/ref.h"

#include <string>

namespace engine {

// The textures shared by path or key, and the loader thread that decodes
// images in the background. The director owns one.
class TextureCache : public Ref {
public:
    TextureCache();
    ~TextureCache() override;

    // Forgets the texture stored under the key; nothing when there is none.
    void removeTextureForKey(const std::string& key);
    // Tells the loader thread to quit and waits for it.
    void stopLoaderThread();
};

} // namespace engine
