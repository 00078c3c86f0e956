/*
 * Turns the render settings file into values and sprites ready for drawing, and formats chat lines
 * with the colours from it. Initialisation reads the settings, copies them, scales the copy to the
 * interface, loads the sprites by their shader indices and sets up the occupancy buffer. The
 * marker, robot label and chat methods then work from that scaled copy, so they need
 * initialisation to have run first. Robot labels receive pointers to the sprites held here, and
 * the sky box default points into the settings, so this object has to outlive their use.
 */
#include "classes/client/visible_system.h"

#include "classes/client/dialogsystem/color_markup.h"
#include "classes/common/file_helper.h"
#include "classes/common/runtime_assert.h"
#include "classes/entities/robot_label.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Sections: construction and reading; scaling and sprites; markers; chat.

namespace {

// The style constants are keys into the chat style colours read from the file, so their spelling
// has to match it.
constexpr const char* kStyleCommon = "Common";
constexpr const char* kStyleMy = "My";
constexpr const char* kStyleParty = "Party";
constexpr const char* kStyleTeam = "Team";
constexpr const char* kStylePrivate = "Private";
constexpr const char* kReceivedKey = "chat_my_receive_message";
constexpr const char* kSentKey = "chat_my_send_message";
constexpr std::int32_t kPlayerChatType = 0;
// Channel 1 always shows the sender; channel 3 (trade) unless trading.
constexpr std::uint8_t kOpenChannel = 1;
constexpr std::uint8_t kTradeChannel = 3;
constexpr const char* kSpanEnd = "\\b";
// Room for a chat line's three colour spans with three-digit channels, its
// separator and span ends: a line of that kind needs one allocation.
constexpr std::size_t kChatLineMarkupBytes = 64;

// StyleColour and ChannelColour return references, so their fallback has to be an object that
// outlives the call.
const ArgbColour kNoColour{};

float scaledHeight(float height, float scale) {
    return height * scale;
}

// Raised to at least one pixel, then rounded down.
std::int32_t scaledPixels(std::int32_t pixels, float scale) {
    // 5 pixels at scale 0.5 give 2.5 and so 2; 1 pixel at 0.5 is raised to 1, so a small element
    // does not vanish. The upper limit keeps the conversion to an integer within range for a huge
    // size or scale.
    const float value = std::max(1.0f, static_cast<float>(pixels) * scale);
    constexpr float kLimit = static_cast<float>(std::numeric_limits<std::int32_t>::max() / 2);
    return static_cast<std::int32_t>(std::floor(std::min(value, kLimit)));
}

void scaleFont(LabelFont& font, float scale) {
    font.height = scaledHeight(font.height, scale);
}

void scaleIndicator(IndicatorSettings& indicator, float scale) {
    indicator.boxHeight = scaledHeight(indicator.boxHeight, scale);
    indicator.textHeight = scaledHeight(indicator.textHeight, scale);
    indicator.indicatorHeight = scaledHeight(indicator.indicatorHeight, scale);
    indicator.indicatorWidthPixels = scaledPixels(indicator.indicatorWidthPixels, scale);
    indicator.indicatorHeightPixels = scaledPixels(indicator.indicatorHeightPixels, scale);
}

void loadIndicator(VisibleSystem::IndicatorSprites& sprites, const IndicatorSettings& indicator) {
    sprites.box.LoadByIndex(indicator.boxShader);
    sprites.indicator.LoadByIndex(indicator.indicatorShader);
    sprites.background.LoadByIndex(indicator.backgroundShader);
}

// The localised text with its one "%s" replaced by the name. The text is
// data of the game folder, never a format string.
std::string withName(const std::string& text, const std::string& name) {
    // Only the first "%s" is replaced, and the inserted name is not searched again, so a player
    // name containing "%s" stays as it is. A text without the mark is returned unchanged, without
    // the name.
    const std::size_t at = text.find("%s");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + name + text.substr(at + 2);
}

} // namespace

// --- construction and reading ---

VisibleSystem::VisibleSystem() = default;

// The default sky box pointer refers to a member of this object and would dangle after it. It is
// cleared only while it still points here, so settings registered later by another instance stay
// in force.
VisibleSystem::~VisibleSystem() {
    if (GetDefaultSkyBoxSettings() == &settings.skyBox)
        SetDefaultSkyBoxSettings(nullptr);
}

// A failed read is only logged: InitFromText has by then still scaled the settings, loaded the
// sprites and set up the occupancy buffer.
void VisibleSystem::Init(DialogSystem* dialogs, const VisibleSystemEnvironment& environment) {
    if (!InitFromText(ReadTextFile(kFileName), dialogs, environment))
        engine::log("VisibleSystem: no readable \"%s\", the render settings keep their start values", kFileName);
}

bool VisibleSystem::InitFromText(const std::string& text, DialogSystem* dialogs,
                                 const VisibleSystemEnvironment& environment) {
    dialogSystem = dialogs;
    const bool read = ReadRenderSettings(text, environment.maxTextureSize, read_);
    // Scaling works on a copy, so read_ keeps the unscaled values. Were settings scaled in place
    // on a repeated initialisation, a height of 10 at scale 1.5 would go from 15 to 22.5 instead
    // of staying 15.
    settings = read_;
    ApplyScale(environment);
    LoadSprites();
    SetDefaultSkyBoxSettings(&settings.skyBox);
    SetUpOccupancy(environment);
    return read;
}

// --- scaling and sprites ---

void VisibleSystem::ApplyScale(const VisibleSystemEnvironment& environment) {
    const float scale = environment.interfaceScale;
    // Kept for FillRobotLabelLook, which passes the scale on with the sizes already multiplied by
    // it.
    interfaceScale_ = scale;
    for (LabelFont* font :
         {&settings.name, &settings.clanName, &settings.upgradeName, &settings.monsterName, &settings.bigMonsterName})
        scaleFont(*font, scale);
    scaleIndicator(settings.teleportation, scale);
    scaleIndicator(settings.extraction, scale);
    settings.healthBar.height = scaledHeight(settings.healthBar.height, scale);
    settings.healthBar.widthPixels = scaledPixels(settings.healthBar.widthPixels, scale);
    settings.healthBar.heightPixels = scaledPixels(settings.healthBar.heightPixels, scale);
    for (MapSymbolSettings& symbol : settings.mapSymbols) {
        symbol.widthPixels = scaledPixels(symbol.widthPixels, scale);
        symbol.heightPixels = scaledPixels(symbol.heightPixels, scale);
    }
}

void VisibleSystem::LoadSprites() {
    circleSprite.LoadByIndex(settings.circleShader);
    loadIndicator(teleportationSprites, settings.teleportation);
    loadIndicator(extractionSprites, settings.extraction);
    healthFullSprite.LoadByIndex(settings.healthBar.fullShader);
    healthMidSprite.LoadByIndex(settings.healthBar.midShader);
    healthSmallSprite.LoadByIndex(settings.healthBar.smallShader);
    // Sprites and symbols are paired by index, so both arrays need the same order and mapSymbols
    // at least as many entries.
    for (std::size_t i = 0; i < mapSprites.size(); ++i) {
        const MapSymbolSettings& symbol = settings.mapSymbols[i];
        mapSprites[i].LoadByIndex(symbol.shader);
        if (symbol.hasColour)
            mapSprites[i].SetColor(symbol.colour[0], symbol.colour[1], symbol.colour[2]);
    }
}

void VisibleSystem::SetUpOccupancy(const VisibleSystemEnvironment& environment) {
    // The lowest quality works without the buffer, so one left from an earlier initialisation is
    // released and the window size is not used.
    if (environment.lowestQuality) {
        occupancy_.Release();
        return;
    }
    if (!occupancy_.Allocate(environment.windowWidth, environment.windowHeight))
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "VisibleSystem::Init");
}

// --- markers ---

void VisibleSystem::AddQuad(float x, float y, float width, float height, engine::QuadCommand& command) {
    // Going through MarkerSprite() loads the sprite on first use, which lets the next line use the
    // member directly.
    MarkerSprite().SetRect(x, y, width, height, true);
    markerSprite.FillQuadCommand(command);
}

SpriteShader& VisibleSystem::MarkerSprite() {
    // Zero frames stands for "not loaded yet". If loading leaves the count at zero, the next call
    // tries again.
    if (markerSprite.GetFrameCount() == 0)
        markerSprite.LoadByIndex(kMarkerShaderIndex);
    return markerSprite;
}

// Sizes and colours are copied, while sprites are handed over as pointers into this object. After
// another initialisation the look has to be filled again to get the new sizes.
void VisibleSystem::FillRobotLabelLook(RobotLabelLook& look) {
    // The colours are copied index by index, so changing the count on one side alone stops the
    // build.
    static_assert(static_cast<int>(RobotLabelLook::kColourCount) ==
                  static_cast<int>(RenderSettingsRecord::kRelationColourCount));
    for (std::size_t i = 0; i < look.colours.size(); ++i)
        look.colours[i] = settings.relationColours[i];
    const auto style = [](const LabelFont& font) { return RobotLabelLook::TextStyle{font.font, font.height}; };
    look.name = style(settings.name);
    look.nameMonster = style(settings.monsterName);
    look.nameMonsterBig = style(settings.bigMonsterName);
    look.nameClan = style(settings.clanName);
    look.nameUpgrade = style(settings.upgradeName);
    look.flagIcon = &circleSprite;
    look.healthRaise = settings.healthBar.height;
    look.healthWidth = static_cast<float>(settings.healthBar.widthPixels);
    look.healthHeight = static_cast<float>(settings.healthBar.heightPixels);
    look.healthFull = &healthFullSprite;
    look.healthMid = &healthMidSprite;
    look.healthSmall = &healthSmallSprite;
    look.healthBackground = &MarkerSprite();
    // The sprites come in by reference because their addresses are stored; a copy would leave the
    // look with dangling pointers.
    const auto head = [](const IndicatorSettings& from, IndicatorSprites& sprites) {
        RobotLabelLook::HeadStateStyle to;
        to.box = &sprites.box;
        to.indicator = &sprites.indicator;
        to.background = &sprites.background;
        to.boxHeight = from.boxHeight;
        to.textHeight = from.textHeight;
        to.indicatorHeight = from.indicatorHeight;
        to.indicatorWidth = static_cast<float>(from.indicatorWidthPixels);
        to.indicatorBarHeight = static_cast<float>(from.indicatorHeightPixels);
        to.fontSet = from.font;
        to.textColour = from.textColour;
        return to;
    };
    look.teleportation = head(settings.teleportation, teleportationSprites);
    look.extraction = head(settings.extraction, extractionSprites);
    look.interfaceScale = interfaceScale_;
}

// --- chat ---

const ArgbColour& VisibleSystem::StyleColour(const char* style) const {
    // A style the file does not list takes the common style's colour.
    auto found = settings.chatStyleColours.find(style);
    if (found == settings.chatStyleColours.end())
        found = settings.chatStyleColours.find(kStyleCommon);
    return found != settings.chatStyleColours.end() ? found->second : kNoColour;
}

const ArgbColour& VisibleSystem::ChannelColour(std::uint8_t channel) const {
    // Channels count from 1, so channel 1 reads element 0. The check also keeps channel 0 from
    // wrapping around in the subtraction below.
    if (channel < 1 || channel > settings.chatChannels.size())
        return kNoColour;
    return settings.chatChannels[channel - 1u].colour;
}

std::string VisibleSystem::Text(const char* key) const {
    // Without a text service the key itself stands in for the text.
    return services_.getText ? services_.getText(key) : std::string(key);
}

// Appends to out without clearing it. Up to three coloured spans are written: the name if there is
// one, the separator, then the text in its channel's colour.
void VisibleSystem::FormatChatLine(const ChatMessage& message, std::string& out) {
    // The name and text are pointed at where they stand, not copied: a
    // busy chat formats a line per message.
    const char* style = kStyleCommon;
    // sender and privateName are declared out here because name may point into them until the line
    // is written; inside the branches they would be gone by then.
    std::optional<ChatSender> sender;
    std::string privateName;
    const std::string* name = nullptr;
    const std::string* text = nullptr;
    if (message.type == kPlayerChatType) {
        if (message.senderId != 0 && services_.findChatSender)
            sender = services_.findChatSender(message.senderId);
        if (sender) {
            // The first match wins: a player's own robot that is also in the party takes the "My"
            // colour. A sender that was not found leaves the line without a name.
            style = sender->ownedByPlayer            ? kStyleMy
                    : sender->inPlayerParty          ? kStyleParty
                    : sender->colourDiffersOrUnknown ? kStyleCommon
                                                     : kStyleTeam;
            name = sender->name.empty() ? &sender->prototypeName : &sender->name;
        }
        text = &message.text;
    } else {
        // A missing dialog service counts as not trading.
        const bool trading = services_.isDialogOpen && services_.isDialogOpen(kTradeDialog);
        if (message.channel == kOpenChannel || (message.channel == kTradeChannel && !trading)) {
            name = &message.senderName;
            text = &message.secondText;
        } else if (message.senderId != 0) {
            // Reached by the other channels, and by channel 3 while trading. With a sender id of 0
            // neither name nor text is set, and the line holds just the separator and an empty
            // channel span.
            style = kStylePrivate;
            privateName = withName(Text(message.received ? kReceivedKey : kSentKey), message.senderName);
            name = &privateName;
            text = &message.secondText;
        }
    }
    const bool named = name != nullptr && !name->empty();
    // The current size is included because reserve takes the total capacity, not the amount to
    // add.
    out.reserve(out.size() + kChatLineMarkupBytes + (named ? name->size() : 0) + (text != nullptr ? text->size() : 0));
    if (named) {
        AppendColorMarkup(StyleColour(style), out);
        out += *name;
        out += kSpanEnd;
    }
    // The separator is written even without a name, so such a line starts with "> ".
    AppendColorMarkup(settings.separatorColour, out);
    out += "> ";
    out += kSpanEnd;
    AppendColorMarkup(ChannelColour(message.channel), out);
    if (text != nullptr)
        out += *text;
    out += kSpanEnd;
}
