#pragma once

#include "classes/entities/entity_services.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// Game data names its models, shaders, flares, effects and sounds by small
// 1-based indices into the lists of "worlds/Resources.xml". An entry loads
// on its first Get and remembers the handle, a failed load too; a reload
// forgets every handle so that everything loads again.

// One entry of a list. It is the entity model's resource entry (name and
// handle) with what the lists keep besides, so that the entity services can
// hand out the client's entries as they are.
struct ResourceListEntry : ResourceEntry {
    // Entry flags: how a model is prepared (tangents, normal smoothing).
    static constexpr std::int32_t kTangent = 1;
    static constexpr std::int32_t kIsolateNormal = 2;
    static constexpr std::int32_t kAngelSmoothNormal = 4;
    // Handle values besides a loader's own.
    static constexpr std::int32_t kNotLoaded = 0;
    static constexpr std::int32_t kLoadFailed = -1;

    ResourceListEntry() { handle = kNotLoaded; }

    // The entry's "Resource" element; loaders read further attributes from
    // it. It lives as long as the document of the Resources that holds it.
    const tinyxml2::XMLElement* element = nullptr;
    std::int32_t flags = 0;
};

// The render layer's loaders and flushes that the lists call. The render
// issues fill them in; until then every entry is empty and handles stay 0.
struct ResourceLoaders {
    // r_Init has run: models may load.
    std::function<bool()> renderStarted;
    // r_FindModel: the handle of a loaded model of that name, 0 for none.
    std::function<std::int32_t(const std::string& name)> findModel;
    // r_LoadModel: queues the load of the entry's model (its name, flags and
    // element); its handle, -1 when it fails.
    std::function<std::int32_t(const ResourceListEntry& entry)> loadModel;
    // r_RegisterShaderOrTexture.
    std::function<std::int32_t(const std::string& name)> registerShaderOrTexture;
    // ps_RegisterScript: the particle script's index.
    std::function<std::int32_t(const std::string& name)> registerParticleScript;
    // The reload's flushes, in the order they run: r_FreeAllModels,
    // ps_FreeAllParticleSystems, the shaders' registered flags cleared,
    // r_FreeAllTextures.
    std::function<void()> freeAllModels;
    std::function<void()> freeAllParticleSystems;
    std::function<void()> clearShaderRegistrations;
    std::function<void()> freeAllTextures;
};

// Installs the loaders (empty ones remove them). Main thread.
void SetResourceLoaders(ResourceLoaders loaders);
const ResourceLoaders& GetResourceLoaders();

class ResourceList {
public:
    enum Kind : std::int32_t {
        kModels = 1,
        kShaders = 2,
        kFlares = 3,
        kEffects = 4,
        kSounds = 5,
    };

    explicit ResourceList(Kind kind) : kind_(kind) {}

    // Appends one entry per child element named exactly "Resource"; nothing
    // for a null element.
    void LoadXml(const tinyxml2::XMLElement* element);
    // Re-reads existing entries from the "Resource" children by their "Idx"
    // (1-based): name and element replaced, flags added, handle kept. A child
    // without "Name" or with an Idx outside the list changes nothing.
    void OverrideXml(const tinyxml2::XMLElement* element);

    // The entry at a 1-based index, or null; never loads.
    ResourceListEntry* GetEntry(std::int32_t index);
    // The same, loading the entry on first use; null also after a failed
    // load. An entry that nothing loaded (yet) comes back with handle 0.
    ResourceListEntry* Get(std::int32_t index);

    // Every handle back to 0.
    void ForgetHandles();

    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    Kind GetKind() const { return kind_; }

private:
    void load(ResourceListEntry& entry) const;

    std::vector<ResourceListEntry> entries_;
    Kind kind_;
};

// The client's five lists and the parsed "worlds/Resources.xml" they point
// into.
class Resources {
public:
    static constexpr const char* kFileName = "worlds/Resources.xml";

    Resources();
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // Fills the lists from the file's text: "Models", "Shaders", "Flares",
    // "Effects", "Sounds" under the root; with `winter`, "ShadersWinter"
    // overrides Shaders entries. False when the text does not parse (the
    // lists stay empty). Call once, on a fresh object.
    bool LoadText(const std::string& text, bool winter);
    // The same from the game file (through the search paths). A missing
    // file leaves the lists empty and is no error: true.
    bool LoadFile(const char* fileName, bool winter);

    // The list of a kind as the entity model names it.
    ResourceList& ListOf(ResourceKind kind);

    // The handles of Shaders, Models, Effects and Flares back to 0 (Sounds
    // keep theirs): the lists' part of Client::ReloadResources.
    void ForgetHandles();

    ResourceList models{ResourceList::kModels};
    ResourceList shaders{ResourceList::kShaders};
    ResourceList flares{ResourceList::kFlares};
    ResourceList effects{ResourceList::kEffects};
    ResourceList sounds{ResourceList::kSounds};

private:
    std::unique_ptr<tinyxml2::XMLDocument> document_;
};

// The render layer's flushes of Client::ReloadResources, in their order:
// models, particle systems, shader registrations, textures. The client drops
// its pending worker tasks and main-thread functions before, and resets the
// handles (Resources::ForgetHandles, the dialog system's lists) after.
void FlushRenderResources();
// Its two halves, which a teleport runs a frame apart: the models; then the
// particle systems, the shader registrations and the textures.
void FlushRenderModels();
void FlushRenderCaches();

// The process-wide lists, set by Client::Init; null before.
void SetResources(Resources* resources);
Resources* GetResources();
