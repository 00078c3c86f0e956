/*
 * Reads the list of sprite sheets, loads them in the background and creates sprites by name from
 * them or from single images. LoadList has to run before LoadAsync, which starts one load per
 * recorded sheet. Each finished load marks its record, and the one that leaves none pending calls
 * the allLoaded_ callback that carries the start on. CreateSprite falls back to plain textures, so
 * names still resolve when sheets are switched off.
 */
#include "classes/common/sprite_sheet_manager.h"

#include "classes/common/file_helper.h"
#include "classes/common/image_helper.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/xml_helper.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_frame_cache.h"

#include <tinyxml2.h>

#include <cstdio>

namespace {

constexpr const char* kRootElement = "SpriteSheets";
constexpr const char* kEnableAttribute = "enable";
constexpr const char* kRootAttribute = "Root";
constexpr const char* kFileAttribute = "File";
constexpr const char* kPlistExtension = ".plist";

SpriteSheetManager* managerInstance = nullptr;

// A missing attribute or one that is not a number leaves 0, which switches the sheets off.
std::int32_t readEnable(const tinyxml2::XMLElement* root) {
    const char* text = root->Attribute(kEnableAttribute);
    std::int32_t enable = 0;
    if (text != nullptr) {
        std::sscanf(text, "%d", &enable);
    }
    return enable;
}

std::string attributeText(const tinyxml2::XMLElement* element, const char* name) {
    const char* text = element->Attribute(name);
    return text != nullptr ? text : "";
}

} // namespace

SpriteSheetManager* SpriteSheetManager::getInstance() {
    if (managerInstance == nullptr) {
        managerInstance = new SpriteSheetManager();
    }
    return managerInstance;
}

void SpriteSheetManager::destroyInstance() {
    delete managerInstance;
    managerInstance = nullptr;
}

bool SpriteSheetManager::LoadList(const std::string& fileName) {
    tinyxml2::XMLDocument document;
    if (!LoadXmlFile(document, fileName.c_str())) {
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement(kRootElement);
    if (root == nullptr) {
        return false;
    }
    // Sheets switched off count as a successful read, so false means only that the file or its
    // root element could not be had.
    enabled_ = readEnable(root) != 0;
    if (!enabled_) {
        return true;
    }
    const std::string prefix = attributeText(root, kRootAttribute);
    for (const tinyxml2::XMLElement* child = root->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (child->Attribute(kFileAttribute) == nullptr) {
            continue;
        }
        const std::string name = prefix + attributeText(child, kFileAttribute);
        if (name.empty()) {
            continue;
        }
        // With the root "ui/" and the file "icons", the name is "ui/icons" and the frame list
        // "ui/icons.plist". An entry whose texture isn't found is left out, so nothing waits for
        // it later.
        std::string texturePath = FindTexturePath(name);
        if (!texturePath.empty()) {
            sheets_.push_back(Sheet{name + kPlistExtension, texturePath, false});
        }
    }
    return true;
}

void SpriteSheetManager::LoadAsync() {
    // With nothing to load no callback would ever come, so the start is continued at once.
    if (!enabled_ || sheets_.empty()) {
        ContinueStart();
        return;
    }
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    // The callbacks keep the address of each record, so sheets_ must not be changed, nor the
    // manager deleted, until all of them have arrived.
    for (Sheet& sheet : sheets_) {
        cache->addSpriteFramesWithFileAsync(
            sheet.plist, sheet.texturePath,
            [this](void* record, bool success) { afterAsyncLoad(static_cast<Sheet*>(record), success); }, &sheet);
    }
}

void SpriteSheetManager::afterAsyncLoad(Sheet* sheet, bool success) {
    if (!success) {
        RuntimeAssert(kFatalLoadSpriteSheet, __FILE__, __LINE__, "SpriteSheetManager::afterAsyncLoad");
    }
    sheet->loaded = true;
    // With three sheets the first two callbacks return here, in whatever order they come, and the
    // third continues the start.
    if (enabled_ && AnyPending()) {
        return;
    }
    ContinueStart();
}

bool SpriteSheetManager::AnyPending() const {
    for (const Sheet& sheet : sheets_) {
        if (!sheet.loaded) {
            return true;
        }
    }
    return false;
}

void SpriteSheetManager::ContinueStart() {
    if (allLoaded_) {
        allLoaded_();
    }
}

// Tries the sheets first, then a texture already cached, then the name as a file, and last the
// path found for it. The result is null when all fail. SpriteShader retains the sprite it gets, as
// it keeps it beyond the call.
engine::Sprite* SpriteSheetManager::CreateSprite(const std::string& name) {
    if (enabled_) {
        if (engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
            if (engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(frame)) {
                return sprite;
            }
        }
    }
    if (engine::Texture2D* texture = GetCachedTexture(name)) {
        if (engine::Sprite* sprite = engine::Sprite::createWithTexture(texture)) {
            return sprite;
        }
    }
    // The guard lives until the function returns, so it covers both attempts to load from a file.
    PopupNotifyGuard quiet;
    if (engine::Sprite* sprite = engine::Sprite::createWithFile(name)) {
        return sprite;
    }
    std::string path = FindTexturePath(name);
    return path.empty() ? nullptr : engine::Sprite::createWithFile(path);
}
