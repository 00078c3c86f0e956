/*
 * Decorates an item's icon through the shared sprite shader in two independent ways: an outline
 * picked by the number of unique modifiers the item counts, and an overlay that puts the sprite of
 * the item a design shows onto the design's own icon. Both take their styles from the installed
 * render settings, though a design's own variables come before the settings. When a lookup on the
 * way finds nothing, the method returns before it sets a decoration.
 */
#include "classes/common/sprite_shader.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/item_render_settings.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"

// The decorations of item icons, kept with the items so that the shared
// sprite shader needs nothing of the entity model.

namespace {

constexpr std::int32_t kFallbackOutlineCount = 1;
constexpr float kScaleDivisor = 1000.0f;

// A colour variable's four bytes, lowest first: red, green, blue, alpha.
ColorRGBA ColorOfVariable(std::int32_t value) {
    // The value 0x80FF4020, negative as an int32, gives red 0x20, green 0x40, blue 0xFF and alpha
    // 0x80.
    const auto bits = static_cast<std::uint32_t>(value);
    return ColorRGBA{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                     static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// The type code is checked before the cast, so a null or a prototype of another kind comes back as
// null.
const ItemPrototype* AsItemPrototype(const EntityPrototype* prototype) {
    if (prototype == nullptr ||
        !class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kItem))) {
        return nullptr;
    }
    return static_cast<const ItemPrototype*>(prototype);
}

// The sprite name of the item prototype a design shows; empty when none.
std::string ViewedItemSprite(const ItemPrototype& design) {
    const ItemPrototype* viewed =
        AsItemPrototype(PrototypesManager::Instance().GetPrototypeForRecord(design.block.designedPrototype));
    if (viewed == nullptr) {
        return {};
    }
    const ResourceEntry* entry = entity_services::GetResource(ResourceKind::Shaders, viewed->icon);
    return entry != nullptr ? entry->name : std::string();
}

} // namespace

void SpriteShader::ApplyItemOutline(Item* item) {
    if (item == nullptr) {
        return;
    }
    // Stale effects are rebuilt first, so that the count read next belongs to the item's current
    // effects.
    if (item->AreEffectsStale()) {
        item->RebuildEffects();
    }
    const std::int32_t count = item->GetUniqueCount();
    if (count < 1) {
        return;
    }
    const auto& styles = GetItemRenderSettings().outlineStyles;
    auto style = styles.find(count);
    // A count without a style of its own takes the style of count 1, not the nearest one: with
    // styles for 1 and 2, an item counting 3 is drawn like one counting 1.
    if (style == styles.end()) {
        style = styles.find(kFallbackOutlineCount);
    }
    if (style == styles.end()) {
        return;
    }
    const ItemOutlineStyle& s = style->second;
    ApplyOutline(s.colorFactor, s.blackFactor, s.color, s.newScale);
}

void SpriteShader::ApplyDesignOverlay(const EntityPrototype* prototype) {
    const ItemPrototype* design = AsItemPrototype(prototype);
    if (design == nullptr || design->itemClass != item_class::kDesign) {
        return;
    }
    const std::string name = ViewedItemSprite(*design);
    if (name.empty()) {
        return;
    }
    const VarMap& vars = design->GetVars();
    const std::int32_t scaleVar = vars.Get(vars::item_prot_design_view_item_scale_div1000);
    // A colour variable other than 0 wins over the settings and needs no entry there. The scale is
    // in thousandths, so 750 gives 0.75, and 0 means unset, which is 1.0 here.
    if (const std::int32_t color = vars.Get(vars::item_prot_design_view_item_color); color != 0) {
        const float factor = scaleVar != 0 ? static_cast<float>(scaleVar) / kScaleDivisor : 1.0f;
        SetOverlay(name, ColorOfVariable(color), factor);
        return;
    }
    const auto& colors = GetItemRenderSettings().designColors;
    const auto entry = colors.find(design->block.designIndex);
    if (entry == colors.end()) {
        return;
    }
    // The scale variable still overrides the scale of the settings entry when only the colour
    // comes from there.
    const float factor = scaleVar != 0 ? static_cast<float>(scaleVar) / kScaleDivisor : entry->second.scale;
    SetOverlay(name, entry->second.color, factor);
}
