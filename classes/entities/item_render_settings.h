#pragma once

#include "classes/common/dialog_services.h"

#include <cstdint>
#include <map>
#include <vector>

// What items and their icons read of the render settings: the modifier ids
// that count as unique, the outline style of each count of them, and the
// overlay colour of each design. The render layer owns the values and
// installs them once it has read its settings file; until then there are
// none, so no item counts a unique modifier and no icon is decorated.

struct ItemOutlineStyle {
    ColorRGBA color;
    float colorFactor = 0.0f;
    float blackFactor = 0.0f;
    float newScale = 0.0f;
};

struct ItemDesignColor {
    ColorRGBA color;
    float scale = 1.0f;
};

struct ItemRenderSettings {
    std::vector<std::int32_t> uniqueModifierIds;
    // An item never counts more unique modifiers than this.
    std::int32_t highestUniqueLevel = 0;
    std::map<std::int32_t, ItemOutlineStyle> outlineStyles; // by unique count
    std::map<std::int32_t, ItemDesignColor> designColors;   // by design index
};

// Installs the settings (the caller keeps them alive); null removes them.
void SetItemRenderSettings(const ItemRenderSettings* settings);
const ItemRenderSettings& GetItemRenderSettings();
