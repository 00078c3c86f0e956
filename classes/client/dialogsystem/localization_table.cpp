/*
 * Keeps the client's texts by key: Load reads the pairs of a layout block and stores each through
 * Set, and Find answers from the same map, preferring a mobile variant where one applies.
 */
#include "classes/client/dialogsystem/localization_table.h"

#include <tinyxml2.h>

std::string LocalizationTable::Find(const std::string& key) const {
    auto found = texts.find(key);
    // A key known only with the suffix is not found: with "ok_mobile" alone, Find("ok") gives back
    // "ok", on a mobile platform too.
    if (found == texts.end()) {
        return key;
    }
    if ((platformFlags & kMobilePlatforms) != 0) {
        auto mobile = texts.find(key + kMobileSuffix);
        if (mobile != texts.end()) {
            return mobile->second;
        }
    }
    return found->second;
}

void LocalizationTable::Load(const tinyxml2::XMLNode& node) {
    const tinyxml2::XMLElement* block = node.FirstChildElement("Localization");
    if (block == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* text = block->FirstChildElement("Text"); text != nullptr;
         text = text->NextSiblingElement("Text")) {
        const char* key = text->Attribute("Key");
        const char* value = text->Attribute("Value");
        if (key != nullptr && value != nullptr) {
            Set(key, value);
        }
    }
}

void LocalizationTable::Set(std::string_view key, std::string_view text) {
    texts.insert_or_assign(std::string(key), std::string(text));
}
