#pragma once

#include "classes/common/dialog_services.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

// The presentation settings of "ClientRenderSettings.xml" as plain data: the
// label colours and fonts, indicator and map-symbol sprites (as 1-based
// shader indices), item decorations, chat styles, the default sky box and the
// shadow qualities. Reading makes no sprite and no GL call; the client's
// visible system turns the indices into sprites and scales the sizes.
//
// Sections: shared readers; sky box; shadow qualities; the file's record.

// --- shared readers ---

// A colour as "ColorARGB" writes it: alpha, red, green, blue, each 0..1.
using ArgbColour = std::array<float, 4>;

// An "Effect" child of a terrain or sky entry: a prototype placed with a
// height offset.
struct EffectEntry {
    std::int32_t prototypeId = 0;
    std::int32_t deltaZ = 0;
};

// Appends the "Effect" children of `parent` ("PrototypeID", "DeltaZ"),
// skipping those without a prototype. A null parent adds nothing.
void ReadEffectEntries(const tinyxml2::XMLElement* parent, std::vector<EffectEntry>& out);

// The "X", "Y", "Z" floats of `element` into `out`; a null element gives
// zero. True when the element exists.
bool ReadXmlVec3(const tinyxml2::XMLElement* element, std::array<float, 3>& out);

// --- sky box ---

// One sky of a sky box: its texture (by index and by name), fog and light
// colours (0..1), the light change it brings and the effects shown with it.
struct SkyEntry {
    std::int32_t textureIndex = 0;
    std::string textureName;
    std::array<float, 3> fogColour{};
    std::array<float, 3> lightColour{};
    float lightDelta = 0.0f;
    std::vector<EffectEntry> effects;
};

class SkyBoxSettings {
public:
    static constexpr float kDefaultFarDistance = 1000000.0f;
    // "ProtID" names a sky prototype only within these bounds.
    static constexpr std::int32_t kFirstPrototype = 1;
    static constexpr std::int32_t kLastPrototype = 9999;
    static constexpr std::uint32_t kSkyClassFirst = 0x11000000u;
    static constexpr std::uint32_t kSkyClassLast = 0x11FFFFFFu;

    // Reads a "SkyBox" element; lists grow, and the loaded flag is set. A
    // null element changes nothing.
    void Load(const tinyxml2::XMLElement* element);
    // Empties both lists and clears the loaded and rotate flags.
    void Clear();

    std::vector<SkyEntry> skies;     // "Clear" entries
    std::vector<SkyEntry> anomalies; // "Anomaly" entries
    float lightBaseDelta = 0.0f;
    std::array<float, 3> rotation{};
    bool rotate = false;
    bool loaded = false;
    std::int32_t skyPrototypeIndex = 0;
    float farClip = kDefaultFarDistance;
    float farDistance = kDefaultFarDistance;
};

// The client's default sky box, which a world without one of its own uses;
// null until the client has read its render settings. Not owned.
void SetDefaultSkyBoxSettings(const SkyBoxSettings* settings);
const SkyBoxSettings* GetDefaultSkyBoxSettings();

// --- shadow qualities ---

struct ShadowQuality {
    std::int32_t mapSize = 0;
    float mapDistance = 0.0f;
    std::int32_t lowMapSize = 0;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float bias = 0.0f;
    float lowBias = 0.0f;
    bool useAddedLowMap = false;
    bool lowMapOnObjects = false;
    bool onlyTerrain = false;
    std::int32_t smoothing = 0;
};

// The entry GetCurrent appends when the file gave none.
ShadowQuality DefaultShadowQuality();

class ShadowSettings {
public:
    // Entry q (from 1) for the shadow quality in effect q when there is one,
    // else the first entry; with no entry at all a default one is appended.
    ShadowQuality& GetCurrent();
    // The same for a given quality.
    ShadowQuality& GetCurrent(std::int32_t quality);

    std::vector<ShadowQuality> qualities;
};

// --- the file's record ---

struct LabelFont {
    std::string font;
    float height = 0.0f;
};

// The teleportation and extraction progress indicators.
struct IndicatorSettings {
    float boxHeight = 0.0f;
    float indicatorHeight = 0.0f;
    std::int32_t indicatorWidthPixels = 0;
    std::int32_t indicatorHeightPixels = 0;
    float textHeight = 0.0f;
    std::string font;
    ArgbColour textColour{};
    std::int32_t boxShader = 0;
    std::int32_t indicatorShader = 0;
    std::int32_t backgroundShader = 0;
};

struct HealthBarSettings {
    float height = 0.0f;
    std::int32_t widthPixels = 0;
    std::int32_t heightPixels = 0;
    std::int32_t fullShader = 0;
    std::int32_t midShader = 0;
    std::int32_t smallShader = 0;
};

struct MapSymbolSettings {
    std::int32_t shader = 0;
    std::int32_t widthPixels = 0;
    std::int32_t heightPixels = 0;
    bool hasColour = false;
    std::array<std::uint8_t, 3> colour{}; // red, green, blue
};

struct UniqueItemStyle {
    ColorRGBA colour;
    float scale = 0.0f;
    float scaleBlack = 0.0f;
    float scaleBase = 0.0f;
};

struct ItemDesignStyle {
    ColorRGBA colour;
    float scale = 0.0f;
};

struct ChatChannelStyle {
    std::string title;
    std::string info;
    ArgbColour colour{};
    std::int32_t backShader = 0;
};

struct RenderSettingsRecord {
    enum RelationColour : std::size_t {
        kInMyParty = 0,
        kInTeam = 1,
        kInMyClan = 2,
        kInClanUnion = 3,
        kInClanWar = 4,
        kInClanNeutral = 5,
        kRanger = 6,
        kClean = 7,
        kCriminal = 8,
        kPirate = 9,
        kMonster = 10,
        kMonsterBig = 11,
        kUpgrade = 12,
        kRelationColourCount = 13,
    };
    enum MapSymbol : std::size_t {
        kMapMonster = 0,
        kMapPlayerMy,
        kMapPlayerRanger,
        kMapCity,
        kMapTeleport,
        kMapQuest,
        kMapScaner,
        kMapDeposit,
        kMapPlayerParty,
        kMapTeam,
        kMapCityCrime,
        kMapPlayerClean,
        kMapPlayerCrime,
        kMapPlayerPirate,
        kMapSymbolCount,
    };
    static constexpr std::size_t kChatChannelCount = 11;
    static constexpr std::size_t kActionShaderCount = 11;
    static constexpr std::size_t kWeaponShaderCount = 6;
    static constexpr std::size_t kCapacityShaderCount = 3;
    // "ItemUniqueModifier" ids outside these bounds are ignored.
    static constexpr std::int32_t kFirstModifierId = 1;
    static constexpr std::int32_t kLastModifierId = 9999;
    static constexpr ColorRGBA kDefaultOutline = {150, 150, 150, 102};

    std::array<ArgbColour, kRelationColourCount> relationColours{};
    LabelFont name;
    std::int32_t circleShader = 0;
    LabelFont clanName;
    LabelFont upgradeName;
    IndicatorSettings teleportation;
    IndicatorSettings extraction;
    LabelFont monsterName;
    LabelFont bigMonsterName;
    HealthBarSettings healthBar;
    std::array<MapSymbolSettings, kMapSymbolCount> mapSymbols{};

    std::array<std::int32_t, kCapacityShaderCount> capacityShaders{}; // small, mid, full
    ColorRGBA outlineColour = kDefaultOutline;
    std::map<std::int32_t, UniqueItemStyle> uniqueItems;
    std::int32_t largestUniqueType = 0;
    std::vector<std::int32_t> uniqueModifierIds;
    std::map<std::int32_t, ItemDesignStyle> itemDesigns;
    // Health full, mid, small, then ammunition full, mid, small.
    std::array<std::int32_t, kWeaponShaderCount> weaponShaders{};
    // Normal; (ShaderA, Shader) of City, Teleport, Deposit; Deposit twice more.
    std::array<std::int32_t, kActionShaderCount> actionShaders{};

    std::array<ChatChannelStyle, kChatChannelCount> chatChannels{};
    std::map<std::string, ArgbColour> chatStyleColours;
    ArgbColour separatorColour{};

    SkyBoxSettings skyBox;
    ShadowSettings shadows;
};

// Reads the file's text into `record`: present values replace, lists grow.
// Map sizes of the shadow qualities are capped at `maxTextureSize` when it
// is above 0. A text that is not XML or has no "RenderSettings" root
// changes nothing and gives false.
bool ReadRenderSettings(const std::string& text, std::int32_t maxTextureSize, RenderSettingsRecord& record);
