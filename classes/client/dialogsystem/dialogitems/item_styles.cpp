/*
 * Reads named item styles from XML into one table per kind of item, and applies a style to a
 * dialog item. LoadStyles walks the Style elements of each kind and reads their sprite lists,
 * tints, colours and font sets; an attribute that is missing or empty leaves the style's value as
 * it was. ApplyStyle chooses the table by the item's type and copies the style's values into the
 * item. Where a style lists several sprites, the one nearest to the item's size in pixels is
 * taken, so the item needs its size before it is styled.
 */
#include "classes/client/dialogsystem/dialogitems/item_styles.h"

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/platforms/platform.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// Sections: names and lookups; colours and sprite lists; the loaders;
// applying a style.

namespace {

constexpr std::uint32_t kStyleHashBasis = 2166136261u;
constexpr std::uint32_t kStyleHashPrime = 16777619u;
constexpr float kColorScale = 255.0f;
constexpr std::uint8_t kOpaque = 255;

// A value present with a non-empty text; null otherwise.
const char* valueOf(const tinyxml2::XMLElement& element, const char* name) {
    // The text belongs to the XML element, so callers parse or copy it at once and do not keep the
    // pointer.
    const char* value = element.Attribute(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// As an item's rectangle is scaled: a product between 0 and 1 is 1 pixel.
float pixelLength(float product) {
    // Keeps a thin item from vanishing: 0.4 gives 1, while 2.9 gives 2 and 0 stays 0.
    if (product > 0.0f && product < 1.0f) {
        return 1.0f;
    }
    return std::floor(product);
}

// The low 8 bits of the value truncated towards zero. Values too large
// for 64 bits are whole multiples of 256, and not-a-number has no bits.
std::uint8_t wrappedByte(float value) {
    // Just below 2^63, about 9.22e18, from where on the cast to a signed 64-bit integer would be
    // undefined.
    constexpr float kLimit = 9.2e18f;
    if (!std::isfinite(value) || std::fabs(value) >= kLimit) {
        return 0;
    }
    // Goes through the signed type because casting a negative float straight to an unsigned one is
    // undefined. 300 gives 44, -1 gives 255 and 255.9 gives 255.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) & 0xFFu);
}

void readSprites(const tinyxml2::XMLElement& element, const char* name, SpriteList& list, std::int32_t count) {
    if (const char* text = valueOf(element, name)) {
        ParseSpriteList(text, list, count);
    }
}

void readTint(const tinyxml2::XMLElement& element, const char* name, StyleTint& tint) {
    if (const char* text = valueOf(element, name)) {
        ItemStyles::ParseColorARGB(text, tint.color);
        // The flag tells a tint that was given as black from one that was not given at all.
        tint.given = true;
    }
}

void readTextColor(const tinyxml2::XMLElement& element, const char* name, StyleTextColor& color) {
    if (const char* text = valueOf(element, name)) {
        const TextColor raw = ParseFloat4(text);
        // Text colours are floats with 1 as full strength, so 128 becomes about 0.502. Unlike the
        // byte colours, values are not wrapped: 510 becomes 2.
        color.color =
            TextColor{raw.alpha / kColorScale, raw.red / kColorScale, raw.green / kColorScale, raw.blue / kColorScale};
        color.given = true;
    }
}

void readFontSet(const DialogSystem& system, const tinyxml2::XMLElement& element, std::optional<FontSet>& fontSet) {
    if (const char* name = valueOf(element, "FontSet")) {
        fontSet = system.FindFontSet(std::string(name));
    }
}

std::int32_t shaderCountOf(const DialogSystem& system) {
    return system.GetShaderCount();
}

} // namespace

// --- names and lookups

std::uint32_t HashStyleName(std::string_view name) {
    // This is the 32-bit FNV-1a hash: each byte is xored in before the multiplication, which wraps
    // modulo 2^32. An empty name gives the basis itself.
    std::uint32_t hash = kStyleHashBasis;
    for (const char c : name) {
        // Without the cast, a signed char above 127 would be sign-extended and change the upper 24
        // bits as well.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= kStyleHashPrime;
    }
    return hash;
}

std::size_t StyleNameHash::operator()(const std::string& name) const {
    return HashStyleName(name);
}

bool ItemStyleTable::isMobile() const {
    // Flags stored in the table win; the platform is asked only when there are none. One matching
    // bit is enough to count as mobile.
    const std::uint32_t flags = platformFlags_ ? *platformFlags_ : Tarnhold::Platform::getInstance()->getFlags();
    return (flags & kMobilePlatforms) != 0;
}

// --- colours and sprite lists

void ItemStyles::ParseColorARGB(const char* text, ColorRGBA& out) {
    const TextColor raw = ParseFloat4(text);
    // The text has alpha first, ColorRGBA has it last: "255 10 20 30" gives red 10, green 20, blue
    // 30 and alpha 255.
    out = ColorRGBA{wrappedByte(raw.red), wrappedByte(raw.green), wrappedByte(raw.blue), wrappedByte(raw.alpha)};
}

TextColor ParseFloat4(const char* text) {
    TextColor values{0.0f, 0.0f, 0.0f, 0.0f};
    if (text != nullptr) {
        // Reading stops at the first part that is not a number, and the values from there on keep
        // their 0. "255 10" sets alpha and red only.
        std::sscanf(text, "%f %f %f %f", &values.alpha, &values.red, &values.green, &values.blue);
    }
    return values;
}

// Adds to the list and does not clear it. With a shader count of 20, "3;;12;21" adds 3 and 12: the
// empty part is skipped and 21 is out of range.
void ParseSpriteList(const char* text, SpriteList& list, std::int32_t shaderCount) {
    if (text == nullptr) {
        return;
    }
    const std::string_view all(text);
    std::size_t start = 0;
    // A start equal to the size is one more, empty part, as after a trailing semicolon. The last
    // part sets start past the size, which ends the loop.
    while (start <= all.size()) {
        std::size_t end = all.find(';', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const std::string part(all.substr(start, end - start));
        // Moved on before the empty test, since the continue below would otherwise repeat the same
        // part forever.
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        // Leading digits only; a part without any reads as 0 and is skipped.
        const long long value = std::strtoll(part.c_str(), nullptr, 10);
        // Indices start at 1, as 0 stands for no sprite. The range is tested on the wide value
        // before the cast; strtoll answers its own limit for a number too large, which fails the
        // test too.
        if (value >= 1 && value <= shaderCount) {
            list.push_back(SpriteVariant{static_cast<std::int32_t>(value)});
        }
    }
}

void ReadSpriteAttribute(const tinyxml2::XMLElement& element, SpriteList& list, std::int32_t shaderCount) {
    readSprites(element, "Sprite", list, shaderCount);
}

// The distance is the difference in width plus that in height. For 100 by 40, a sprite of 96 by 48
// is 12 away and one of 128 by 40 is 28 away, so the first is taken. An empty list gives 0.
std::int32_t PickNearestSprite(float width, float height, SpriteList& list) {
    std::int32_t best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (SpriteVariant& variant : list) {
        const engine::Size size = variant.GetSize();
        const float distance = std::fabs(size.width - width) + std::fabs(size.height - height);
        // On a tie the later sprite wins. The test for 0 takes the first sprite even if its
        // distance is not a number.
        if (distance <= bestDistance || best == 0) {
            bestDistance = distance;
            best = variant.shaderIndex;
        }
    }
    return best;
}

// --- the loaders

void ButtonStyle::Load(const DialogSystem& system, const tinyxml2::XMLElement& element) {
    const std::int32_t count = shaderCountOf(system);
    readSprites(element, "Normal", normal, count);
    readTint(element, "NormalARGB", normalTint);
    readSprites(element, "Active", active, count);
    readTint(element, "ActiveARGB", activeTint);
    readSprites(element, "Flash", flash, count);
    readTint(element, "FlashARGB", flashTint);
    readSprites(element, "Check", check, count);
    readTint(element, "CheckARGB", checkTint);
    readTextColor(element, "ColorARGB", color);
    readTextColor(element, "ActiveColorARGB", activeColor);
    readFontSet(system, element, fontSet);
}

void TextStyle::Load(const DialogSystem& system, const tinyxml2::XMLElement& element) {
    readSprites(element, "PlaceHolder", placeHolder, shaderCountOf(system));
    readTextColor(element, "ColorARGB", color);
    readFontSet(system, element, fontSet);
}

void TextFieldStyle::Load(const DialogSystem& system, const tinyxml2::XMLElement& element) {
    readSprites(element, "PlaceHolder", placeHolder, shaderCountOf(system));
    // Text field colours stay bytes and have no flag for being given; without the attribute the
    // style's own default remains.
    if (const char* text = valueOf(element, "ColorARGB")) {
        ItemStyles::ParseColorARGB(text, color);
    }
    if (const char* text = valueOf(element, "ColorHolderARGB")) {
        ItemStyles::ParseColorARGB(text, placeHolderColor);
    }
    if (const char* name = valueOf(element, "FontSet")) {
        // Only the name is kept here, while button and text styles look the font set up at once.
        fontSet = name;
    }
}

namespace {

// Hands each named Style of a kind to `load`. Only the first block of that kind is read, and a
// Style without a name is passed over because nothing could find it.
template <typename Loader>
void loadKind(const tinyxml2::XMLElement& styles, const char* kind, Loader load) {
    const tinyxml2::XMLElement* block = styles.FirstChildElement(kind);
    if (block == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* style = block->FirstChildElement("Style"); style != nullptr;
         style = style->NextSiblingElement("Style")) {
        if (const char* name = valueOf(*style, "Name")) {
            load(std::string(name), *style);
        }
    }
}

} // namespace

void DialogSystem::LoadStyles(const tinyxml2::XMLElement* styles) {
    if (styles == nullptr) {
        return;
    }
    ItemStyleTable& table = GetStyleTable();
    using Element = const tinyxml2::XMLElement&;
    // The lookup creates a style at its first mention and finds it again when the name is
    // repeated, also in a later call. Sprites are then added to those already listed, while tints
    // and colours given again replace the old ones.
    loadKind(*styles, "Buttons", [&](const std::string& name, Element e) { table.buttons[name].Load(*this, e); });
    loadKind(*styles, "Images", [&](const std::string& name, Element e) {
        ReadSpriteAttribute(e, table.images[name].sprites, GetShaderCount());
    });
    loadKind(*styles, "Texts", [&](const std::string& name, Element e) { table.texts[name].Load(*this, e); });
    loadKind(*styles, "TextFields", [&](const std::string& name, Element e) { table.textFields[name].Load(*this, e); });
}

// --- applying a style

namespace {

struct PixelSize {
    float width = 0.0f;
    float height = 0.0f;
};

// Sprites are compared in pixels, so the item's interface units are scaled first: a width of 50 at
// a scale of 1.5 counts as 75.
PixelSize pixelSizeOf(const DialogSystem& system, const DialogItem& item) {
    const float scale = system.GetInterfaceScale();
    return PixelSize{pixelLength(static_cast<float>(item.W) * scale), pixelLength(static_cast<float>(item.H) * scale)};
}

std::int32_t nearest(const PixelSize& size, SpriteList& list) {
    return PickNearestSprite(size.width, size.height, list);
}

void applyFontSet(DialogText& text, const std::optional<FontSet>& fontSet) {
    if (!fontSet) {
        return;
    }
    text.Font = fontSet->fontIndex;
    text.Size = fontSet->size;
    // Font and size are both in place before the rebuild. An empty text has nothing to lay out and
    // is left alone.
    if (!text.GetText().empty()) {
        text.RebuildText(true);
    }
}

void applyImage(const PixelSize& size, DialogImage& image, ImageStyle& style) {
    // An image style without sprites passes 0 on to SetShader, whereas the text and button styles
    // skip an empty list.
    image.SetShader(nearest(size, style.sprites));
}

void applyText(const PixelSize& size, DialogText& text, TextStyle& style) {
    if (style.color.given) {
        text.SetColor(style.color.color, true);
    }
    if (!style.placeHolder.empty()) {
        text.SetShader(nearest(size, style.placeHolder));
    }
    // Comes last because it is the step that may lay the text out again.
    applyFontSet(text, style.fontSet);
}

// A picture not loaded yet is loaded from the state's index first, so the
// tint has frames to colour.
void tint(DialogButton& button, std::size_t sprite, std::int32_t index, const StyleTint& tint) {
    if (!tint.given) {
        return;
    }
    SpriteShader& picture = button.GetStateSprite(static_cast<std::int32_t>(sprite));
    // No frames means the picture is not loaded. Index 0 means the state has no sprite, so the
    // picture is cleared instead.
    if (picture.GetFrameCount() == 0) {
        if (index != 0) {
            picture.LoadByIndex(index);
            button.PlaceSprite(picture);
        } else {
            picture.Clear();
        }
    }
    picture.SetColor(tint.color.r, tint.color.g, tint.color.b);
    // An opaque tint does not touch the opacity, so whatever the picture had before stays.
    if (tint.color.a != kOpaque) {
        picture.SetOpacity(tint.color.a);
    }
}

void applyFlash(const PixelSize& size, DialogButton& button, ButtonStyle& style) {
    if (!style.flash.empty()) {
        // The flash index is set and its picture loaded by hand here, while the other states go
        // through their setters.
        button.Flash = nearest(size, style.flash);
        SpriteShader& picture = button.GetStateSprite(static_cast<std::int32_t>(DialogButton::kFlashSprite));
        if (button.Flash != 0) {
            picture.LoadByIndex(button.Flash);
            button.PlaceSprite(picture);
        } else {
            picture.Clear();
        }
    }
    // Uses the index as it stands now: the style's sprite if one was picked above, else the one
    // the button already had.
    tint(button, DialogButton::kFlashSprite, button.Flash, style.flashTint);
}

void applyButton(const PixelSize& size, DialogButton& button, ButtonStyle& style) {
    if (style.color.given) {
        button.SetColor(style.color.color, true);
    }
    if (style.activeColor.given) {
        button.SetActiveColor(style.activeColor.color);
    }
    if (!style.normal.empty()) {
        button.SetNormalShader(nearest(size, style.normal));
    }
    // Each tint follows the setter of its state and reads the index after it. In the other order
    // the tint would go to the sprite about to be replaced.
    tint(button, DialogButton::kNormalSprite, button.Normal, style.normalTint);
    if (!style.active.empty()) {
        button.SetActiveShader(nearest(size, style.active));
    }
    tint(button, DialogButton::kActiveSprite, button.Active, style.activeTint);
    if (!style.check.empty()) {
        button.SetCheckShader(nearest(size, style.check));
    }
    tint(button, DialogButton::kCheckSprite, button.Check, style.checkTint);
    applyFlash(size, button, style);
    // A button is also a DialogText, so its caption takes the font set in the same way.
    applyFontSet(button, style.fontSet);
}

void applyTextField(const DialogSystem& system, const PixelSize& size, DialogTextField& field, TextFieldStyle& style) {
    if (!style.placeHolder.empty()) {
        // A record that is not found leaves the field's sprite unchanged.
        if (const ShaderRecord* record = system.GetShaderRecord(nearest(size, style.placeHolder))) {
            field.Sprite = *record;
        }
    }
    // Copied without a test, so the style's defaults overwrite the field's font set and colours
    // where the XML gave none.
    field.FontSet = style.fontSet;
    field.textColor = style.color;
    field.placeHolderColor = style.placeHolderColor;
}

} // namespace

void DialogSystem::ApplyStyle(ItemStyleTable& table, DialogItem* item, const std::string& name) {
    if (item == nullptr) {
        return;
    }
    const PixelSize size = pixelSizeOf(*this, *item);
    // The type decides both the table and the cast. A List is styled as an image and a Slider as a
    // button, and the same name may stand for a different style in each table. Other types are
    // left unchanged.
    switch (item->GetType()) {
    case DialogClass::Image:
    case DialogClass::List:
        applyImage(size, *item->AsImage(), table.FindImageStyle(name));
        break;
    case DialogClass::Text:
        applyText(size, *item->AsText(), table.FindTextStyle(name));
        break;
    case DialogClass::Button:
    case DialogClass::Slider:
        applyButton(size, *item->AsButton(), table.FindButtonStyle(name));
        break;
    case DialogClass::TextField:
        applyTextField(*this, size, *item->AsTextField(), table.FindTextFieldStyle(name));
        break;
    default:
        break;
    }
}
