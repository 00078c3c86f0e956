/*
 * Reads numbered lists of resources from XML and gives each entry its handle on first request,
 * through callbacks installed from outside. Loading the XML only fills in names, flags and element
 * pointers; Get is what calls a loader. The entries point into the document that Resources owns,
 * so they are usable only while it lives. Flushing frees what lies behind the handles, and
 * ForgetHandles makes the entries load afresh.
 */
#include "classes/world/resource_list.h"

#include "classes/common/file_helper.h"
#include "engine/core/log.h"

#include <tinyxml2.h>

#include <cstring>
#include <utility>

namespace {

constexpr const char* kResourceElement = "Resource";
constexpr const char* kNameAttribute = "Name";
constexpr const char* kIndexAttribute = "Idx";

struct FlagAttribute {
    const char* name;
    std::int32_t flag;
};
// A further flag needs only a row here. The names must match the XML attributes exactly as spelt.
constexpr FlagAttribute kFlagAttributes[] = {
    {"Tangent", ResourceListEntry::kTangent},
    {"IsolateNormal", ResourceListEntry::kIsolateNormal},
    {"AngelSmoothNormal", ResourceListEntry::kAngelSmoothNormal},
};

// A local static is built on first use, so it is ready even for callers that run during static
// initialisation.
ResourceLoaders& loaders() {
    static ResourceLoaders installed;
    return installed;
}

Resources*& currentResources() {
    static Resources* resources = nullptr;
    return resources;
}

bool isResource(const tinyxml2::XMLElement* element) {
    return std::strcmp(element->Name(), kResourceElement) == 0;
}

// A decimal attribute; 0 when absent or not a number.
std::int32_t decimalAttribute(const tinyxml2::XMLElement* element, const char* name) {
    int value = 0;
    return element->QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS ? value : 0;
}

// Name and element replaced; flags only ever added, so that a winter entry
// keeps what the summer entry asked of the model.
void readEntry(ResourceListEntry& entry, const tinyxml2::XMLElement* element) {
    const char* name = element->Attribute(kNameAttribute);
    entry.name = name != nullptr ? name : "";
    for (const FlagAttribute& attribute : kFlagAttributes) {
        // Only a non-zero number sets the flag: "1" does, while "0" or a missing attribute leaves
        // it as it was.
        if (decimalAttribute(element, attribute.name) != 0) {
            entry.flags |= attribute.flag;
        }
    }
    entry.element = element;
}

// Without a callback the entry counts as not loaded, so a later Get asks again.
std::int32_t callLoader(const std::function<std::int32_t(const std::string&)>& loader, const std::string& name) {
    return loader ? loader(name) : ResourceListEntry::kNotLoaded;
}

void callFlush(const std::function<void()>& flush) {
    if (flush) {
        flush();
    }
}

} // namespace

void SetResourceLoaders(ResourceLoaders installed) {
    loaders() = std::move(installed);
}

const ResourceLoaders& GetResourceLoaders() {
    return loaders();
}

void ResourceList::LoadXml(const tinyxml2::XMLElement* element) {
    if (element == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        // Position alone numbers the entries: the third Resource child of a fresh list is index 3,
        // and other elements take no number. A nameless one still gets its place, or all later
        // indices would shift.
        if (isResource(child)) {
            ResourceListEntry entry;
            readEntry(entry, child);
            entries_.push_back(std::move(entry));
        }
    }
}

void ResourceList::OverrideXml(const tinyxml2::XMLElement* element) {
    if (element == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (!isResource(child)) {
            continue;
        }
        const std::int32_t index = decimalAttribute(child, kIndexAttribute);
        // A missing or unreadable Idx arrives as 0 and is refused. Idx 1 replaces entries_[0]. An
        // override without a name is passed over, so it cannot blank the existing one.
        if (child->Attribute(kNameAttribute) != nullptr && index >= 1 && index <= Count()) {
            readEntry(entries_[static_cast<std::size_t>(index - 1)], child);
        }
    }
}

ResourceListEntry* ResourceList::GetEntry(std::int32_t index) {
    if (index < 1 || index > Count()) {
        return nullptr;
    }
    return &entries_[static_cast<std::size_t>(index - 1)];
}

// A non-null result may still be kNotLoaded, as it is for flares and sounds, so callers must look
// at the handle.
ResourceListEntry* ResourceList::Get(std::int32_t index) {
    ResourceListEntry* entry = GetEntry(index);
    // A failed load is not repeated until ForgetHandles clears the mark.
    if (entry == nullptr || entry->handle == ResourceListEntry::kLoadFailed) {
        return nullptr;
    }
    if (entry->handle == ResourceListEntry::kNotLoaded) {
        load(*entry);
    }
    // Tested again because the load just made may have failed.
    return entry->handle == ResourceListEntry::kLoadFailed ? nullptr : entry;
}

void ResourceList::load(ResourceListEntry& entry) const {
    const ResourceLoaders& installed = loaders();
    switch (kind_) {
    case kModels:
        // Before the render layer starts a model cannot load; the entry
        // stays unloaded and the next request tries again.
        if (!entry.name.empty() && installed.renderStarted && installed.renderStarted()) {
            // The model is loaded only when the lookup answers kNotLoaded; any other answer,
            // kLoadFailed included, stands.
            entry.handle = callLoader(installed.findModel, entry.name);
            if (entry.handle == ResourceListEntry::kNotLoaded) {
                entry.handle = installed.loadModel ? installed.loadModel(entry) : ResourceListEntry::kNotLoaded;
            }
        }
        break;
    // Unlike models, shaders and effects go to their loader without a check for an empty name or a
    // started render layer.
    case kShaders:
        entry.handle = callLoader(installed.registerShaderOrTexture, entry.name);
        break;
    case kEffects:
        entry.handle = callLoader(installed.registerParticleScript, entry.name);
        break;
    case kFlares:
    case kSounds:
        break; // nothing loads here
    }
}

// Releases nothing; it only makes the next Get call the loader again.
void ResourceList::ForgetHandles() {
    for (ResourceListEntry& entry : entries_) {
        entry.handle = ResourceListEntry::kNotLoaded;
    }
}

Resources::Resources() : document_(std::make_unique<tinyxml2::XMLDocument>()) {}

Resources::~Resources() = default;

bool Resources::LoadText(const std::string& text, bool winter) {
    // Parsing frees the document's previous elements, so entries of an earlier load into the same
    // object would lose theirs. On failure no list has been touched yet.
    if (document_->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        document_->Clear();
        return false;
    }
    const tinyxml2::XMLElement* root = document_->RootElement();
    // Well-formed text can lack a root, for example when it holds only a comment.
    if (root == nullptr) {
        return true;
    }
    // A missing section yields null, which LoadXml takes as an empty list.
    models.LoadXml(root->FirstChildElement("Models"));
    shaders.LoadXml(root->FirstChildElement("Shaders"));
    flares.LoadXml(root->FirstChildElement("Flares"));
    effects.LoadXml(root->FirstChildElement("Effects"));
    sounds.LoadXml(root->FirstChildElement("Sounds"));
    // Must follow the shader list, since overrides are checked against its count.
    if (winter) {
        shaders.OverrideXml(root->FirstChildElement("ShadersWinter"));
    }
    return true;
}

bool Resources::LoadFile(const char* fileName, bool winter) {
    const std::string text = ReadTextFile(fileName);
    // Caught here because the parser reports empty text as an error.
    if (text.empty()) {
        return true; // no lists is no error
    }
    if (!LoadText(text, winter)) {
        engine::log("Resources: %s is not well-formed XML; no resource lists", fileName);
        return false;
    }
    return true;
}

ResourceList& Resources::ListOf(ResourceKind kind) {
    switch (kind) {
    case ResourceKind::Models:
        return models;
    case ResourceKind::Shaders:
        return shaders;
    case ResourceKind::Sounds:
        return sounds;
    case ResourceKind::Effects:
        return effects;
    // Leaves the switch for the final return, which also gives a value outside the enum a valid
    // list.
    case ResourceKind::Flares:
        break;
    }
    return flares;
}

// Sounds are left out; load() gives them no handle.
void Resources::ForgetHandles() {
    shaders.ForgetHandles();
    models.ForgetHandles();
    effects.ForgetHandles();
    flares.ForgetHandles();
}

// The entries keep their old handle numbers, so ForgetHandles has to be called as well before Get
// can load anything again.
void FlushRenderResources() {
    FlushRenderModels();
    FlushRenderCaches();
}

// A callback that is not installed is skipped, so flushing also works before SetResourceLoaders.
void FlushRenderModels() {
    callFlush(loaders().freeAllModels);
}

void FlushRenderCaches() {
    const ResourceLoaders& installed = loaders();
    callFlush(installed.freeAllParticleSystems);
    callFlush(installed.clearShaderRegistrations);
    callFlush(installed.freeAllTextures);
}

// Stores the pointer without owning it. Set null before the object is destroyed, as GetResources
// hands it out unchecked.
void SetResources(Resources* resources) {
    currentResources() = resources;
}

Resources* GetResources() {
    return currentResources();
}
