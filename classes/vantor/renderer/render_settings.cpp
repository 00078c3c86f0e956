/*
 * Reads the render settings XML into a record, section by section, and picks the shadow quality in
 * use. The small attribute readers accept a null element and leave their target alone when an
 * attribute is missing, so the values already in the record act as defaults and lookups can be
 * chained without checks. ReadRenderSettings drives the sections in turn. Sky entries, modifier
 * ids and shadow qualities are appended, so a record should be fresh when it is read into. The
 * default sky box is a shared pointer variable that this code sets and returns but does not own.
 */
#include "classes/vantor/renderer/render_settings.h"

#include "classes/entities/entity.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/render/render_client_state.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

// Sections: attribute helpers; shared readers; sky box; shadow qualities;
// the file's sections (robot head, map view, game data, chat, shadow).

namespace {

// Used both ways: file colours are divided by it, and the outline's alpha fraction is multiplied
// by it to get a byte.
constexpr float kColourScale = 255.0f;

// --- attribute helpers ---

const tinyxml2::XMLElement* child(const tinyxml2::XMLElement* element, const char* name) {
    return element != nullptr ? element->FirstChildElement(name) : nullptr;
}

// tinyxml2 writes the target only when the attribute exists and parses, so "abc" leaves the old
// value just as a missing attribute does.
void readInt(const tinyxml2::XMLElement* element, const char* name, std::int32_t& out) {
    if (element != nullptr)
        element->QueryIntAttribute(name, &out);
}

void readFloat(const tinyxml2::XMLElement* element, const char* name, float& out) {
    if (element != nullptr)
        element->QueryFloatAttribute(name, &out);
}

void readString(const tinyxml2::XMLElement* element, const char* name, std::string& out) {
    if (element == nullptr)
        return;
    // An attribute that is present but empty does replace the old text; only an absent one keeps
    // it.
    if (const char* text = element->Attribute(name))
        out = text;
}

// Non-zero means true.
void readFlag(const tinyxml2::XMLElement* element, const char* name, bool& out) {
    // Seeded from the current flag, so that a missing attribute hands the same value back.
    std::int32_t value = out ? 1 : 0;
    readInt(element, name, value);
    out = value != 0;
}

// A pixel size as written ("W", "H"): a float cut to a whole number.
void readPixels(const tinyxml2::XMLElement* element, const char* name, std::int32_t& out) {
    float value = 0.0f;
    if (element == nullptr || element->QueryFloatAttribute(name, &value) != tinyxml2::XML_SUCCESS)
        return;
    if (!std::isfinite(value))
        return;
    // Half the int32 range, 1073741824 once rounded to float. The full maximum would round up to
    // 2147483648, which no longer fits the cast. Sizes are cut toward zero: 12.9 becomes 12.
    constexpr float kLimit = static_cast<float>(std::numeric_limits<std::int32_t>::max() / 2);
    out = static_cast<std::int32_t>(std::clamp(value, -kLimit, kLimit));
}

// "%f %f %f %f" divided by 255 in the order written; numbers that are
// missing read as 0.
void readArgb(const tinyxml2::XMLElement* element, ArgbColour& out) {
    const char* text = element != nullptr ? element->Attribute("ColorARGB") : nullptr;
    if (text == nullptr)
        return;
    float values[4] = {};
    // Parsing stops at the first thing that is not a number, so "255 51" gives 1.0, 0.2, 0, 0.
    // Nothing is clamped: 510 gives 2.0.
    std::sscanf(text, "%f %f %f %f", &values[0], &values[1], &values[2], &values[3]);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = values[i] / kColourScale;
}

// "%f %f %f" divided by 255.
void readRgbFloats(const tinyxml2::XMLElement* element, const char* name, std::array<float, 3>& out) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    if (text == nullptr)
        return;
    float values[3] = {};
    std::sscanf(text, "%f %f %f", &values[0], &values[1], &values[2]);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = values[i] / kColourScale;
}

// "%d %d %d" (and a fourth) as bytes; false when the attribute is absent.
bool readIntBytes(const tinyxml2::XMLElement* element, const char* name, std::uint8_t* out, std::size_t count) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    if (text == nullptr)
        return false;
    // Four numbers are always parsed but only count are stored, so count must not exceed 4. The
    // cast keeps the low byte: 300 is stored as 44.
    int values[4] = {};
    std::sscanf(text, "%d %d %d %d", &values[0], &values[1], &values[2], &values[3]);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(values[i]);
    return true;
}

void readRgba(const tinyxml2::XMLElement* element, ColorRGBA& out) {
    // Seeded with the current colour, though an attribute that is present replaces all four bytes:
    // "255 0 0" also sets alpha to 0.
    std::uint8_t bytes[4] = {out.r, out.g, out.b, out.a};
    if (readIntBytes(element, "ColorRGBA", bytes, 4))
        out = ColorRGBA{bytes[0], bytes[1], bytes[2], bytes[3]};
}

template <class Visit>
void forEachChild(const tinyxml2::XMLElement* parent, const char* name, Visit visit) {
    // Visits direct children only, in file order, and a null parent gives no visits. The order
    // counts for callers that append to lists or let a later entry replace an earlier one.
    for (const tinyxml2::XMLElement* item = child(parent, name); item != nullptr; item = item->NextSiblingElement(name))
        visit(*item);
}

// --- sky box ---

bool isSkyPrototype(std::int32_t index) {
    // Both ends of the range are included, and the check comes before the lookup, so an index read
    // from the file is bounded before it reaches the prototype table.
    if (index < SkyBoxSettings::kFirstPrototype || index > SkyBoxSettings::kLastPrototype)
        return false;
    const EntityPrototype* prototype = GetPrototypeByIndex(index);
    if (prototype == nullptr)
        return false;
    const std::uint32_t type = prototype->GetType();
    return type >= SkyBoxSettings::kSkyClassFirst && type <= SkyBoxSettings::kSkyClassLast;
}

SkyEntry readSkyEntry(const tinyxml2::XMLElement& element) {
    SkyEntry entry;
    // XML names are case-sensitive, so "texture" (an index) and "Texture" (a name) are two
    // separate attributes, and an entry may carry both.
    readInt(&element, "texture", entry.textureIndex);
    readString(&element, "Texture", entry.textureName);
    readFloat(&element, "LightDelta", entry.lightDelta);
    // The file gives the change the sky brings; the renderer subtracts it.
    entry.lightDelta = -entry.lightDelta;
    readRgbFloats(&element, "FogColorRGB", entry.fogColour);
    readRgbFloats(&element, "LightColorRGB", entry.lightColour);
    ReadEffectEntries(&element, entry.effects);
    return entry;
}

// --- the file's sections ---

void readLabelFont(const tinyxml2::XMLElement* element, LabelFont& out) {
    readString(element, "FontSet", out.font);
    readFloat(element, "Height", out.height);
}

void readRelationColours(const tinyxml2::XMLElement* head, RenderSettingsRecord& record) {
    // The position of a name is its index in relationColours, so the list must keep the order of
    // the record's indices. If the count grew without a new name, the spare slot would be null and
    // child would match the first element under the head.
    static constexpr const char* kNames[RenderSettingsRecord::kRelationColourCount] = {
        "ColorInMyParty",     "ColorInTeam",     "ColorInMyClan", "ColorInClanUnion", "ColorInClanWar",
        "ColorInClanNeutral", "ColorRanger",     "ColorClean",    "ColorCriminal",    "ColorPirate",
        "ColorMonster",       "ColorMonsterBig", "ColorUpgrade"};
    for (std::size_t i = 0; i < RenderSettingsRecord::kRelationColourCount; ++i) {
        const tinyxml2::XMLElement* element = child(head, kNames[i]);
        // Big monsters without a colour element of their own take the colour of ordinary monsters.
        // An element that is present but lacks ColorARGB does not fall back.
        if (element == nullptr && i == RenderSettingsRecord::kMonsterBig)
            element = child(head, kNames[RenderSettingsRecord::kMonster]);
        readArgb(element, record.relationColours[i]);
    }
}

void readIndicator(const tinyxml2::XMLElement* element, IndicatorSettings& out) {
    // Shader, Size and Text may each be missing; the reads below then do nothing and the indicator
    // keeps its values.
    const tinyxml2::XMLElement* shader = child(element, "Shader");
    readInt(shader, "Box", out.boxShader);
    readInt(shader, "Indicator", out.indicatorShader);
    readInt(shader, "IndicatorBackground", out.backgroundShader);
    const tinyxml2::XMLElement* size = child(element, "Size");
    readFloat(size, "BoxHeight", out.boxHeight);
    readFloat(size, "TextHeight", out.textHeight);
    readFloat(size, "IndicatorHeight", out.indicatorHeight);
    readPixels(size, "IndicatorW", out.indicatorWidthPixels);
    readPixels(size, "IndicatorH", out.indicatorHeightPixels);
    const tinyxml2::XMLElement* text = child(element, "Text");
    readString(text, "FontSet", out.font);
    readArgb(text, out.textColour);
}

void readRobotHead(const tinyxml2::XMLElement* head, RenderSettingsRecord& record) {
    if (head == nullptr)
        return;
    readRelationColours(head, record);
    const tinyxml2::XMLElement* name = child(head, "Name");
    readLabelFont(name, record.name);
    readInt(name, "ShaderIdCircle", record.circleShader);
    readLabelFont(child(head, "NameClan"), record.clanName);
    readLabelFont(child(head, "NameUpgrade"), record.upgradeName);
    readLabelFont(child(head, "NameMonster"), record.monsterName);
    // The fallback copies record.name, so "Name" has to be read first. With neither element
    // present the record's own big-monster font stays. A "NameMonsterBig" that gives only a height
    // keeps its own font rather than taking that of "Name".
    if (const tinyxml2::XMLElement* big = child(head, "NameMonsterBig"))
        readLabelFont(big, record.bigMonsterName);
    else if (name != nullptr)
        record.bigMonsterName = record.name;
    const tinyxml2::XMLElement* health = child(head, "ProgressHP");
    readFloat(health, "Height", record.healthBar.height);
    readPixels(health, "W", record.healthBar.widthPixels);
    readPixels(health, "H", record.healthBar.heightPixels);
    readInt(health, "ShaderIdFull", record.healthBar.fullShader);
    readInt(health, "ShaderIdMid", record.healthBar.midShader);
    readInt(health, "ShaderIdSmall", record.healthBar.smallShader);
    readIndicator(child(head, "Teleportation"), record.teleportation);
    readIndicator(child(head, "Extraction"), record.extraction);
}

void readMapView(const tinyxml2::XMLElement* map, RenderSettingsRecord& record) {
    // Matched to mapSymbols by position, so reordering the names would give symbols each other's
    // settings.
    static constexpr const char* kNames[RenderSettingsRecord::kMapSymbolCount] = {
        "Monster", "PlayerMy",    "PlayerRanger", "City",      "Teleport",    "Quest",       "Scaner",
        "Deposit", "PlayerParty", "Team",         "CityCrime", "PlayerClean", "PlayerCrime", "PlayerPirate"};
    for (std::size_t i = 0; i < RenderSettingsRecord::kMapSymbolCount; ++i) {
        const tinyxml2::XMLElement* element = child(map, kNames[i]);
        MapSymbolSettings& symbol = record.mapSymbols[i];
        readInt(element, "Shader", symbol.shader);
        readPixels(element, "W", symbol.widthPixels);
        readPixels(element, "H", symbol.heightPixels);
        // The flag is raised only when ColorRGB is present, which tells a colour from the file
        // apart from the default one.
        if (readIntBytes(element, "ColorRGB", symbol.colour.data(), symbol.colour.size()))
            symbol.hasColour = true;
    }
}

void readOutline(const tinyxml2::XMLElement* outline, RenderSettingsRecord& record) {
    if (outline == nullptr)
        return;
    std::uint8_t rgb[3] = {record.outlineColour.r, record.outlineColour.g, record.outlineColour.b};
    if (readIntBytes(outline, "CorrectRGB", rgb, 3))
        record.outlineColour = ColorRGBA{rgb[0], rgb[1], rgb[2], RenderSettingsRecord::kDefaultOutline.a};
    // Starts at 0, so an outline element without MaxAlpha ends with alpha 0, while a file without
    // the element keeps the record's alpha.
    float maxAlpha = 0.0f;
    readFloat(outline, "MaxAlpha", maxAlpha);
    // std::clamp passes NaN through, and casting NaN to an integer is undefined, so it is replaced
    // first. Infinity becomes 0 here too, not 1.
    if (!std::isfinite(maxAlpha))
        maxAlpha = 0.0f;
    // The fraction is cut, not rounded: 0.5 gives 127.5 and is stored as 127. This replaces the
    // alpha set together with the RGB above.
    record.outlineColour.a = static_cast<std::uint8_t>(std::clamp(maxAlpha, 0.0f, 1.0f) * kColourScale);
}

void readItemStyles(const tinyxml2::XMLElement* data, RenderSettingsRecord& record) {
    // A repeated Type replaces the whole earlier style, and fields missing from the later element
    // return to the defaults of UniqueItemStyle. An element without Type is filed under 0.
    forEachChild(data, "ItemUnique", [&](const tinyxml2::XMLElement& element) {
        std::int32_t type = 0;
        readInt(&element, "Type", type);
        UniqueItemStyle style;
        readRgba(&element, style.colour);
        readFloat(&element, "Scale", style.scale);
        readFloat(&element, "ScaleBlack", style.scaleBlack);
        readFloat(&element, "ScaleBase", style.scaleBase);
        record.uniqueItems[type] = style;
        record.largestUniqueType = std::max(record.largestUniqueType, type);
    });
    forEachChild(data, "ItemUniqueModifier", [&](const tinyxml2::XMLElement& element) {
        std::int32_t id = 0;
        readInt(&element, "ID", id);
        // Both limits are allowed. Ids outside them are dropped without an error, and repeated ids
        // are kept.
        if (id >= RenderSettingsRecord::kFirstModifierId && id <= RenderSettingsRecord::kLastModifierId)
            record.uniqueModifierIds.push_back(id);
    });
    forEachChild(data, "ItemDesign", [&](const tinyxml2::XMLElement& element) {
        std::int32_t shader = 0;
        readInt(&element, "DefaultShader", shader);
        ItemDesignStyle style;
        readRgba(&element, style.colour);
        readFloat(&element, "Scale", style.scale);
        record.itemDesigns[shader] = style;
    });
}

void readActionShaders(const tinyxml2::XMLElement* action, RenderSettingsRecord& record) {
    if (action == nullptr)
        return;
    auto& shaders = record.actionShaders;
    readInt(child(action, "Normal"), "Shader", shaders[0]);
    // Pairs (ShaderA, Shader); the last two pairs are "Deposit" again.
    static constexpr const char* kPairs[] = {"City", "Teleport", "Deposit", "Deposit", "Deposit"};
    // Slot 0 is the normal shader, then each name fills two slots: City 1 and 2, Teleport 3 and 4,
    // Deposit 5 to 10. The array therefore needs 11 entries, with ShaderA in the odd slots.
    std::size_t index = 1;
    for (const char* name : kPairs) {
        const tinyxml2::XMLElement* element = child(action, name);
        readInt(element, "ShaderA", shaders[index]);
        readInt(element, "Shader", shaders[index + 1]);
        index += 2;
    }
}

void readShaderTriple(const tinyxml2::XMLElement* element, std::int32_t& full, std::int32_t& mid, std::int32_t& small) {
    readInt(element, "ShaderFull", full);
    readInt(element, "ShaderMid", mid);
    readInt(element, "ShaderSmall", small);
}

void readGameData(const tinyxml2::XMLElement* data, RenderSettingsRecord& record) {
    if (data == nullptr)
        return;
    auto& capacity = record.capacityShaders;
    // Capacity shaders are stored from small to full, so the arguments go in backwards: slot 0 is
    // small and slot 2 is full. The weapon triples below run the other way, from full to small.
    readShaderTriple(child(data, "IndicatorCapacity"), capacity[2], capacity[1], capacity[0]);
    readOutline(child(data, "RobotTrafaret"), record);
    readItemStyles(data, record);
    readActionShaders(child(data, "ActionData"), record);
    const tinyxml2::XMLElement* weapons = child(data, "IndicatorWeaponData");
    auto& weapon = record.weaponShaders;
    readShaderTriple(child(weapons, "Health"), weapon[0], weapon[1], weapon[2]);
    readShaderTriple(child(weapons, "Ammunition"), weapon[3], weapon[4], weapon[5]);
}

void readChatData(const tinyxml2::XMLElement* chat, RenderSettingsRecord& record) {
    if (chat == nullptr)
        return;
    forEachChild(child(chat, "Channels"), "Channel", [&](const tinyxml2::XMLElement& element) {
        std::int32_t id = 0;
        readInt(&element, "Id", id);
        // Ids count from 1 and slots from 0, so id 1 fills slot 0. The return leaves only this
        // visit; the remaining channels are still read.
        if (id < 1 || id > static_cast<std::int32_t>(RenderSettingsRecord::kChatChannelCount))
            return;
        ChatChannelStyle& channel = record.chatChannels[static_cast<std::size_t>(id - 1)];
        // Cleared first because readString keeps old text: a channel listed without a title gets
        // an empty one instead of the default. The shader and the colour do keep their earlier
        // values.
        channel.title.clear();
        channel.info.clear();
        readString(&element, "Title", channel.title);
        readString(&element, "Info", channel.info);
        readInt(&element, "ShaderBack", channel.backShader);
        readArgb(&element, channel.colour);
    });
    // A style without a colour of its own takes the one before it.
    ArgbColour previous{};
    // The null name accepts a child of whatever name, because here the element's name is itself
    // the key of the style.
    for (const tinyxml2::XMLElement* style = child(child(chat, "Names"), nullptr); style != nullptr;
         style = style->NextSiblingElement()) {
        // The colour carries over because readArgb leaves its target alone when ColorARGB is
        // missing. Styles before the first colour get all zeros.
        readArgb(style, previous);
        record.chatStyleColours[style->Name()] = previous;
    }
    readArgb(child(chat, "Separator"), record.separatorColour);
}

// A limit of 0 or less means that no limit is known: 4096 stays 4096 with limit 0 and becomes 2048
// with limit 2048.
std::int32_t cappedSize(std::int32_t size, std::int32_t maxTextureSize) {
    return maxTextureSize > 0 ? std::min(size, maxTextureSize) : size;
}

void readShadows(const tinyxml2::XMLElement* shadow, std::int32_t maxTextureSize, RenderSettingsRecord& record) {
    // The client runs on desktops only.
    forEachChild(child(shadow, "Desktop"), "Quality", [&](const tinyxml2::XMLElement& element) {
        ShadowQuality quality;
        readInt(&element, "MapSize", quality.mapSize);
        quality.mapSize = cappedSize(quality.mapSize, maxTextureSize);
        readFloat(&element, "MapDistance", quality.mapDistance);
        readInt(&element, "MapSizeLow", quality.lowMapSize);
        quality.lowMapSize = cappedSize(quality.lowMapSize, maxTextureSize);
        readFloat(&element, "PlaneNear", quality.nearPlane);
        readFloat(&element, "PlaneFar", quality.farPlane);
        readFloat(&element, "Bias", quality.bias);
        readFloat(&element, "BiasLow", quality.lowBias);
        readFlag(&element, "UseAddedLowMap", quality.useAddedLowMap);
        readFlag(&element, "LowMapOnObject", quality.lowMapOnObjects);
        // The low map can be used on objects only when it is there at all, so this flag is dropped
        // when UseAddedLowMap is off.
        quality.lowMapOnObjects = quality.lowMapOnObjects && quality.useAddedLowMap;
        readFlag(&element, "OnlyTerrain", quality.onlyTerrain);
        readInt(&element, "Smoothing", quality.smoothing);
        // The place in the file becomes the quality's number: the first Quality element is number
        // 1 for GetCurrent.
        record.shadows.qualities.push_back(quality);
    });
}

} // namespace

// --- shared readers ---

void ReadEffectEntries(const tinyxml2::XMLElement* parent, std::vector<EffectEntry>& out) {
    forEachChild(parent, "Effect", [&](const tinyxml2::XMLElement& element) {
        EffectEntry entry;
        readInt(&element, "PrototypeID", entry.prototypeId);
        readInt(&element, "DeltaZ", entry.deltaZ);
        // An entry whose prototype id is 0 is skipped. The rest are added behind what the list
        // already holds.
        if (entry.prototypeId != 0)
            out.push_back(entry);
    });
}

bool ReadXmlVec3(const tinyxml2::XMLElement* element, std::array<float, 3>& out) {
    // Zeroed even when the element is missing, unlike the other readers, so the old vector is lost
    // either way. The result says only that the element exists; one without X, Y or Z still
    // returns true.
    out = {0.0f, 0.0f, 0.0f};
    readFloat(element, "X", out[0]);
    readFloat(element, "Y", out[1]);
    readFloat(element, "Z", out[2]);
    return element != nullptr;
}

// --- sky box ---

void SkyBoxSettings::Load(const tinyxml2::XMLElement* element) {
    if (element == nullptr)
        return;
    std::int32_t prototype = 0;
    readInt(element, "ProtID", prototype);
    // An index that is out of range, unknown or not of a sky class leaves the current one in
    // place. The prototypes must be available by now, or no index would pass.
    if (isSkyPrototype(prototype))
        skyPrototypeIndex = prototype;
    readFloat(element, "FarClip", farClip);
    // Without a Rotate element the rotation is set to zero and the flag keeps its value.
    if (ReadXmlVec3(child(element, "Rotate"), rotation))
        rotate = true;
    readFloat(element, "LightBaseDelta", lightBaseDelta);
    // Both lists are appended to, so loading twice without Clear in between would double the
    // entries.
    forEachChild(element, "Clear", [&](const tinyxml2::XMLElement& entry) { skies.push_back(readSkyEntry(entry)); });
    forEachChild(element, "Anomaly",
                 [&](const tinyxml2::XMLElement& entry) { anomalies.push_back(readSkyEntry(entry)); });
    loaded = true;
}

namespace {
// Null until one is set. The settings belong to the caller, who must keep them alive or set null
// before they go.
const SkyBoxSettings* defaultSkyBox = nullptr;
} // namespace

void SetDefaultSkyBoxSettings(const SkyBoxSettings* settings) {
    defaultSkyBox = settings;
}

const SkyBoxSettings* GetDefaultSkyBoxSettings() {
    return defaultSkyBox;
}

// Empties what Load appends and lowers its flags. The prototype index, far clip, rotation and base
// light delta stay until the next Load overwrites them.
void SkyBoxSettings::Clear() {
    skies.clear();
    anomalies.clear();
    rotate = false;
    loaded = false;
}

// --- shadow qualities ---

ShadowQuality DefaultShadowQuality() {
    ShadowQuality quality;
    quality.mapSize = 256;
    quality.mapDistance = 6000.0f;
    quality.lowMapSize = 256;
    quality.nearPlane = 2000.0f;
    quality.farPlane = 15000.0f;
    quality.bias = 0.005f;
    quality.lowBias = 0.005f;
    quality.onlyTerrain = true;
    return quality;
}

ShadowQuality& ShadowSettings::GetCurrent() {
    return GetCurrent(GetRenderClientState().shadowQuality);
}

ShadowQuality& ShadowSettings::GetCurrent(std::int32_t quality) {
    // Numbers start at 1: with three qualities, 2 picks index 1, while 0 or 4 falls through to the
    // first. The sign is tested before the cast, which would turn -1 into a huge size.
    if (quality >= 1 && static_cast<std::size_t>(quality) <= qualities.size())
        return qualities[static_cast<std::size_t>(quality - 1)];
    if (qualities.empty())
        qualities.push_back(DefaultShadowQuality());
    return qualities.front();
}

// --- the file's record ---

bool ReadRenderSettings(const std::string& text, std::int32_t maxTextureSize, RenderSettingsRecord& record) {
    tinyxml2::XMLDocument document;
    // On a parse error, or without the root element below, the record is left untouched. Past
    // these two checks the result is true, and a missing section simply keeps the record's
    // defaults.
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = document.FirstChildElement("RenderSettings");
    if (root == nullptr)
        return false;
    readRobotHead(child(root, "RobotHead"), record);
    readMapView(child(root, "MapView"), record);
    readGameData(child(root, "GameData"), record);
    readChatData(child(root, "ChatData"), record);
    record.skyBox.Load(child(root, "SkyBox"));
    readShadows(child(root, "Shadow"), maxTextureSize, record);
    return true;
}
