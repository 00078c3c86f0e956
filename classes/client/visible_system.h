#pragma once

#include "classes/client/chat_message.h"
#include "classes/common/sprite_shader.h"
#include "classes/vantor/renderer/label_occupancy.h"
#include "classes/vantor/renderer/render_settings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class DialogSystem;
struct RobotLabelLook;

namespace engine {
class QuadCommand;
} // namespace engine

// What the chat formatting needs to know of a sender entity, answered by the
// world, the interface and the robots.
struct ChatSender {
    std::string name;                   // the entity's own name, may be empty
    std::string prototypeName;          // its prototype's display name, when `name` is empty
    bool ownedByPlayer = false;         // same owner as the player's robot
    bool inPlayerParty = false;         // in the player's party
    bool colourDiffersOrUnknown = true; // its robot colour against the player's
};

// The seams through which the visible system reaches the parts above it.
// Unset entries answer "no sender", "not open" and the key itself.
struct VisibleSystemServices {
    std::function<std::optional<ChatSender>(std::int32_t entityId)> findChatSender;
    std::function<bool(const char* dialogName)> isDialogOpen;
    std::function<std::string(const char* key)> getText;
};

// What Init takes of the client at the time it runs.
struct VisibleSystemEnvironment {
    float interfaceScale = 1.0f; // heights and pixel sizes are multiplied by it
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    bool lowestQuality = false;      // no label occupancy at the lowest quality
    std::int32_t maxTextureSize = 0; // 0: unknown, shadow map sizes not capped
};

// The client's presentation settings for the world and its labels, read from
// "ClientRenderSettings.xml" once the client is ready, with the sprites they
// name, and the bitmap that keeps world labels apart. Main thread.
class VisibleSystem {
public:
    static constexpr const char* kFileName = "ClientRenderSettings.xml";
    static constexpr std::int32_t kMarkerShaderIndex = 5;
    static constexpr const char* kTradeDialog = "Trade";

    VisibleSystem();
    ~VisibleSystem();
    VisibleSystem(const VisibleSystem&) = delete;
    VisibleSystem& operator=(const VisibleSystem&) = delete;

    void SetServices(VisibleSystemServices services) { services_ = std::move(services); }

    // Reads the file (a missing or malformed one keeps the start values; a
    // second read grows the lists), scales sizes, loads the sprites and,
    // above the lowest quality, allocates a clear occupancy bitmap for the
    // window. Running out of memory for the bitmap is fatal.
    void Init(DialogSystem* dialogs, const VisibleSystemEnvironment& environment);
    // The same over a text already read; false when it was not a settings file.
    bool InitFromText(const std::string& text, DialogSystem* dialogs, const VisibleSystemEnvironment& environment);

    bool ReserveScreenRect(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height) {
        return occupancy_.ReserveScreenRect(x, y, width, height);
    }
    LabelOccupancy& GetLabelOccupancy() { return occupancy_; }

    // Fills the command with the marker sprite fitted to the rectangle;
    // the sprite is loaded on first use.
    void AddQuad(float x, float y, float width, float height, engine::QuadCommand& command);
    // The marker sprite, loaded on first use.
    SpriteShader& MarkerSprite();

    // What the robots' labels take of the settings and sprites.
    void FillRobotLabelLook(RobotLabelLook& look);
    // The scale Init applied to the sizes.
    float GetInterfaceScale() const { return interfaceScale_; }

    // Appends the coloured chat line of a message: the sender in its style's
    // colour, the separator, the text in its channel's colour.
    void FormatChatLine(const ChatMessage& message, std::string& out);

    // Settings as in effect: sizes already scaled.
    RenderSettingsRecord settings;
    DialogSystem* dialogSystem = nullptr;

    SpriteShader circleSprite;
    struct IndicatorSprites {
        SpriteShader box;
        SpriteShader indicator;
        SpriteShader background;
    };
    IndicatorSprites teleportationSprites;
    IndicatorSprites extractionSprites;
    SpriteShader healthFullSprite;
    SpriteShader healthMidSprite;
    SpriteShader healthSmallSprite;
    std::array<SpriteShader, RenderSettingsRecord::kMapSymbolCount> mapSprites;
    SpriteShader markerSprite;

private:
    void ApplyScale(const VisibleSystemEnvironment& environment);
    void LoadSprites();
    void SetUpOccupancy(const VisibleSystemEnvironment& environment);
    const ArgbColour& StyleColour(const char* style) const;
    const ArgbColour& ChannelColour(std::uint8_t channel) const;
    std::string Text(const char* key) const;

    // Everything read so far, unscaled; the lists grow with every read.
    RenderSettingsRecord read_;
    LabelOccupancy occupancy_;
    VisibleSystemServices services_;
    float interfaceScale_ = 1.0f;
};
