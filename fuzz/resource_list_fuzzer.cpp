// Feeds arbitrary bytes to the reader of "worlds/Resources.xml" (an odd
// length chooses the winter season), then asks every entry of every list for
// its resource through stand-in loaders, forgets the handles and asks again.

#include "classes/world/resource_list.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Loaders that answer by the name's length: a failure, nothing, or a handle.
void installLoaders() {
    static const bool installed = [] {
        ResourceLoaders loaders;
        const auto byName = [](const std::string& name) { return static_cast<std::int32_t>(name.size() % 3) - 1; };
        loaders.renderStarted = []() { return true; };
        loaders.findModel = [](const std::string&) { return 0; };
        loaders.loadModel = [byName](const ResourceListEntry& entry) { return byName(entry.name); };
        loaders.registerShaderOrTexture = byName;
        loaders.registerParticleScript = byName;
        SetResourceLoaders(loaders);
        return true;
    }();
    (void)installed;
}

void touchEveryEntry(ResourceList& list) {
    for (std::int32_t index = 0; index <= list.Count() + 1; ++index) {
        if (ResourceListEntry* entry = list.Get(index)) {
            (void)entry->name.size();
            (void)entry->flags;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    installLoaders();
    const bool winter = (size & 1) != 0;
    Resources resources;
    resources.LoadText(std::string(reinterpret_cast<const char*>(data), size), winter);
    for (int pass = 0; pass < 2; ++pass) {
        for (ResourceList* list :
             {&resources.models, &resources.shaders, &resources.flares, &resources.effects, &resources.sounds}) {
            touchEveryEntry(*list);
        }
        resources.ForgetHandles();
    }
    return 0;
}
