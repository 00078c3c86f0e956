#pragma once

#include "classes/common/label_helper.h"

#include "engine/renderer/quad_command.h"
#include "engine/renderer/render_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class SpriteShader;

// How the labels over robots look: what the client's render settings say of
// them ("RobotHead"), sizes already scaled by the interface, and the
// sprites it made of their images. Colours are alpha, red, green, blue in
// 0..1.
struct RobotLabelLook {
    using Colour = std::array<float, 4>;
    enum ColourIndex : std::size_t {
        kInMyParty = 0,
        kInTeam,
        kInMyClan,
        kInClanUnion,
        kInClanWar,
        kInClanNeutral,
        kRanger,
        kClean,
        kCriminal,
        kPirate,
        kMonster,
        kMonsterBig,
        kUpgrade,
        kColourCount,
    };
    struct TextStyle {
        std::string fontSet;
        float height = 0.0f;
    };
    struct HeadStateStyle {
        SpriteShader* box = nullptr;
        SpriteShader* indicator = nullptr;
        SpriteShader* background = nullptr;
        float boxHeight = 0.0f;
        float textHeight = 0.0f;
        float indicatorHeight = 0.0f;
        float indicatorWidth = 0.0f;
        float indicatorBarHeight = 0.0f;
        std::string fontSet;
        Colour textColour{};
    };

    std::array<Colour, kColourCount> colours{};
    TextStyle name;
    TextStyle nameMonster;
    TextStyle nameMonsterBig;
    TextStyle nameClan;
    TextStyle nameUpgrade;
    SpriteShader* flagIcon = nullptr; // "ShaderIdCircle" of "Name"
    // "ProgressHP": how far the label sits above the head, the bar's size
    // and its three images by fill; the background is the marker sprite.
    float healthRaise = 0.0f;
    float healthWidth = 0.0f;
    float healthHeight = 0.0f;
    SpriteShader* healthFull = nullptr;
    SpriteShader* healthMid = nullptr;
    SpriteShader* healthSmall = nullptr;
    SpriteShader* healthBackground = nullptr;
    HeadStateStyle teleportation;
    HeadStateStyle extraction;
    float interfaceScale = 1.0f;
};

// A quad of a label with its own copy of the sprite's vertices, so that the
// labels of many robots can show one shared sprite in the same frame.
struct LabelQuad {
    engine::QuadCommand command;
    engine::TexturedQuad quad{};
    bool filled = false;

    // Places the sprite at the rectangle (top-left pixels) and copies its
    // quad; false when the sprite has no frame.
    bool Fill(SpriteShader& sprite, float x, float y, float width, float height);
    // Adds the filled quad to the renderer's current group.
    void Submit();
};

// What a robot's label is made of, rebuilt when something of it changed.
struct RobotLabelState {
    enum Element : std::size_t {
        kName = 0,
        kMarks,
        kHealth,
        kClan,
        kClanIcon,
        kFlag,
        kEmblem,
        kHead,
        kElementCount,
    };

    std::array<bool, kElementCount> drawn{};
    bool any = false;
    LabelHandle nameLabel;
    LabelHandle clanLabel;
    LabelHandle marksLabel;
    LabelHandle headLabel;
    struct DamageLabel {
        LabelHandle label;
        std::int32_t fontSize = -1;
    };
    std::deque<DamageLabel> damageLabels;
    LabelQuad emblemQuad;
    std::array<LabelQuad, 2> healthQuads; // background, bar
    LabelQuad clanQuad;
    LabelQuad flagQuad;
    std::array<LabelQuad, 3> headQuads; // box, bar background, bar
    // Client time (ms) of each element's last successful placement.
    std::array<std::int32_t, kElementCount> hoverTime{};
    // The name label's font: one size larger with a colour of the server's.
    std::string nameFont;
    bool nameFontLarger = false;
};

// Visits the label inside render group n (popped afterwards).
void VisitLabelInGroup(LabelHandle& label, int group);
// Adds the quad inside render group n.
void SubmitQuadInGroup(LabelQuad& quad, int group);
