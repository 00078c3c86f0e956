#pragma once

// Named looks shared by many layout elements: the "Styles" block of the
// interface configuration, one table per item kind, and the choice of the
// picture variant nearest to an item's size on screen.

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/text_markup.h"
#include "classes/common/dialog_services.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

// One picture of a style's list: a shader index with its natural size,
// worked out on first use.
using SpriteVariant = ShaderVariant;
using SpriteList = std::vector<SpriteVariant>;

// A tint of a button's picture, as red, green, blue and alpha bytes.
struct StyleTint {
    ColorRGBA color;
    bool given = false;
};

// A text colour of 0..1 floats (alpha, red, green, blue).
struct StyleTextColor {
    TextColor color;
    bool given = false;
};

struct ButtonStyle {
    std::optional<FontSet> fontSet;
    SpriteList normal;
    SpriteList active;
    SpriteList check;
    SpriteList flash;
    StyleTint normalTint;
    StyleTint activeTint;
    StyleTint checkTint;
    StyleTint flashTint;
    StyleTextColor activeColor;
    StyleTextColor color;

    void Load(const DialogSystem& system, const tinyxml2::XMLElement& element);
};

struct ImageStyle {
    SpriteList sprites;
};

struct TextStyle {
    std::optional<FontSet> fontSet;
    SpriteList placeHolder;
    StyleTextColor color;

    void Load(const DialogSystem& system, const tinyxml2::XMLElement& element);
};

// A text field looks its font set up itself, when it builds its node, so
// the name is kept. Font set and both colours always replace the field's.
struct TextFieldStyle {
    std::string fontSet;
    SpriteList placeHolder;
    ColorRGBA placeHolderColor;
    ColorRGBA color;

    void Load(const DialogSystem& system, const tinyxml2::XMLElement& element);
};

// Style names are hashed with 32-bit FNV-1a over their bytes.
struct StyleNameHash {
    std::size_t operator()(const std::string& name) const;
};
std::uint32_t HashStyleName(std::string_view name);

// The four tables of styles, filled once from the configuration. A lookup
// of a name that is not there inserts an empty style of that name.
class ItemStyleTable {
public:
    // The platform mask of mobile platforms: on them a style named
    // name + "_mobile" wins over the plain one.
    static constexpr std::uint32_t kMobilePlatforms = 0x1C0;
    static constexpr std::string_view kMobileSuffix = "_mobile";

    template <typename Style>
    using Map = std::unordered_map<std::string, Style, StyleNameHash>;

    ButtonStyle& FindButtonStyle(const std::string& name) { return find(buttons, name); }
    ImageStyle& FindImageStyle(const std::string& name) { return find(images, name); }
    TextStyle& FindTextStyle(const std::string& name) { return find(texts, name); }
    TextFieldStyle& FindTextFieldStyle(const std::string& name) { return find(textFields, name); }

    // The platform flags the lookups test; the process's own unless set.
    void SetPlatformFlags(std::uint32_t flags) { platformFlags_ = flags; }

    Map<ButtonStyle> buttons;
    Map<ImageStyle> images;
    Map<TextStyle> texts;
    Map<TextFieldStyle> textFields;

private:
    template <typename Style>
    Style& find(Map<Style>& map, const std::string& name) {
        if (isMobile()) {
            auto mobile = map.find(name + std::string(kMobileSuffix));
            if (mobile != map.end()) {
                return mobile->second;
            }
        }
        return map[name];
    }
    bool isMobile() const;

    std::optional<std::uint32_t> platformFlags_;
};

// Appends the variants of a "3;7;12" list: parts from 1 to shaderCount;
// empty parts and other values are skipped.
void ParseSpriteList(const char* text, SpriteList& list, std::int32_t shaderCount);
// The element's "Sprite" list, when it has one.
void ReadSpriteAttribute(const tinyxml2::XMLElement& element, SpriteList& list, std::int32_t shaderCount);
// The shader index of the variant whose natural size is nearest to the
// pixel size (|dw| + |dh|; a tie goes to the later variant); 0 for an
// empty list.
std::int32_t PickNearestSprite(float width, float height, SpriteList& list);
// "%f %f %f %f" of four numbers (missing ones are 0).
TextColor ParseFloat4(const char* text);

namespace ItemStyles {
// A style colour, alpha, red, green and blue in 0..255, as bytes: each
// value is truncated and its low 8 bits kept, so values above 255 wrap.
void ParseColorARGB(const char* text, ColorRGBA& out);
} // namespace ItemStyles
