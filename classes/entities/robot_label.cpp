// The label over a robot: who sees which of its parts, how they are built
// and placed, and how they are submitted each frame.

#include "classes/entities/robot_label.h"

#include "classes/common/engine_helper.h"
#include "classes/common/sprite_shader.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/nation.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"

#include "engine/frame/director.h"
#include "engine/renderer/renderer.h"
#include "engine/text/label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Compared with a strict greater-than, so a robot at exactly 8000 still gets its label.
constexpr std::int32_t kFarthestLabel = 8000;
constexpr float kNonInteractiveNameRange = 1700.0f;
constexpr float kShelterRange = 800.0f;
// The top bit of the 16-bit value in a passability grid cell.
constexpr std::uint16_t kShelterCellBit = 0x8000;
constexpr std::int32_t kHoverKeepMs = 2000;
constexpr std::int32_t kFriendlyNation = 2;
constexpr std::int32_t kClanNeutralFlag = 2;
// Keeps a sliver of bar visible at the lowest health. With a 100 pixel bar, a robot at 0 hit
// points still shows 3 pixels.
constexpr float kMinHealthRatio = 0.03f;
constexpr float kMidHealthRatio = 0.6f;
constexpr float kSmallHealthRatio = 0.3f;
constexpr float kBarInset = 2.0f;
constexpr float kIconEdge = 16.0f;
constexpr float kFlagEdge = 12.0f;
constexpr float kFlagRowGrowth = 8.0f;
constexpr float kDamageTextGap = 10.0f;
constexpr const char* kDestroyedPilot = "УНИЧТОЖЕН";
constexpr const char* kDestroyedMachine = "РАЗРУШЕНО";
// DrawLabel indexes this table directly with headState_, so the entries must stay in the order of
// the head state values. The first one has no key and is kept out of reach by the range check
// there.
constexpr std::array<const char*, 4> kHeadStateKeys = {nullptr, "world_robot_head_state_teleportation",
                                                       "world_robot_head_state_extract",
                                                       "world_robot_head_state_restore"};

// Null when no director exists, so each caller tests the result before it submits.
engine::Renderer* CurrentRenderer() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    return director != nullptr ? director->getRenderer() : nullptr;
}

std::uint8_t ByteAt(std::uint32_t rgba, int shift) {
    return static_cast<std::uint8_t>((rgba >> shift) & 0xFFu);
}

// Server colours carry red in the lowest byte.
engine::Color4B FromRgba(std::uint32_t rgba) {
    // For example 0x80FF0010 gives red 0x10, green 0x00, blue 0xFF and alpha 0x80.
    return engine::Color4B{ByteAt(rgba, 0), ByteAt(rgba, 8), ByteAt(rgba, 16), ByteAt(rgba, 24)};
}

// The look stores alpha first while Color4B takes it last, hence the shifted indices. The clamp
// comes before the cast because converting an out-of-range float to a byte is undefined; the cast
// truncates, so 0.5 becomes 127.
engine::Color4B FromArgb(const RobotLabelLook::Colour& colour) {
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return engine::Color4B{byte(colour[1]), byte(colour[2]), byte(colour[3]), byte(colour[0])};
}

float RoundToTenths(float value) {
    return std::round(value * 10.0f) / 10.0f;
}

// Height is left out: two robots one above the other are at distance 0.
float DistanceXY(const engine::Vec3& a, const engine::Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A missing world, grid or cell counts as not sheltered, so callers need no checks of their own.
bool OnShelterCell(Object& object) {
    EntityWorld* world = object.GetWorld();
    CellGrid* grid = world != nullptr ? world->GetPassabilityGrid() : nullptr;
    if (grid == nullptr) {
        return false;
    }
    const engine::Vec3 at = object.GetPosition();
    const std::uint16_t* cell = grid->CellAt(at.x, at.y);
    return cell != nullptr && (*cell & kShelterCellBit) != 0;
}

bool Contains(const std::vector<std::int32_t>& list, std::int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A text label's rectangle for the placement test.
struct Placed {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

} // namespace

// The sprite is shared, so its rectangle is set and then copied at once into this quad's own
// command and vertices. After that another label may move the same sprite. The result is also kept
// in filled, which Submit reads in later frames.
bool LabelQuad::Fill(SpriteShader& sprite, float x, float y, float width, float height) {
    sprite.SetRect(x, y, width, height, true);
    filled = sprite.FillQuadCommand(command, quad) != 0;
    return filled;
}

void LabelQuad::Submit() {
    // An unfilled quad is skipped silently, so callers may submit a whole set without testing each
    // one.
    if (engine::Renderer* renderer = CurrentRenderer(); filled && renderer != nullptr) {
        renderer->addCommand(&command);
    }
}

void VisitLabelInGroup(LabelHandle& label, int group) {
    engine::Renderer* renderer = CurrentRenderer();
    // PushGroup stands last so that a missing label or renderer leaves no group pushed. Past this
    // test exactly one group is open, and the pop below must match it.
    if (label.GetLabel() == nullptr || renderer == nullptr || !EngineHelper::getInstance()->PushGroup(group)) {
        return;
    }
    label.GetLabel()->visitFromDirector();
    renderer->popGroup();
}

void SubmitQuadInGroup(LabelQuad& quad, int group) {
    engine::Renderer* renderer = CurrentRenderer();
    if (!quad.filled || renderer == nullptr || !EngineHelper::getInstance()->PushGroup(group)) {
        return;
    }
    renderer->addCommand(&quad.command);
    renderer->popGroup();
}

// ----- Robot: label -----

void Robot::InitLabelState() {
    // An existing state is kept, because its labels, quads and hover times carry over from one
    // rebuild to the next.
    if (!label_) {
        label_ = std::make_unique<RobotLabelState>();
    }
}

void Robot::ReleaseLabelState() {
    label_.reset();
}

// Answers whether the element won its screen place within the last two seconds. DrawLabel uses it
// to keep an element that has just lost its place, so labels don't flicker. Placed at 5000 ms, it
// is still recent at 6999; at 7000 the answer is false and the stored time is cleared.
bool Robot::LabelHoverRecent(std::size_t element) {
    if (!label_ || element >= RobotLabelState::kElementCount) {
        return false;
    }
    std::int32_t& time = label_->hoverTime[element];
    if (entity_services::GetInterfaceView().clientTimeMs - time < kHoverKeepMs) {
        return true;
    }
    time = 0;
    return false;
}

// Rebuilds the label only when it is stale, then submits what the last rebuild left in label_. The
// rebuild comes before the visibility checks, so the state read below is the fresh one. Passing 0
// as the placement makes each element pass the screen test without reserving a rectangle.
void Robot::UpdateLabel() {
    if (labelStale_) {
        DrawLabel(0);
    }
    const EntityInterfaceView view = entity_services::GetInterfaceView();
    const bool selected = view.selectedObjectId != 0 && view.selectedObjectId == id_;
    // Submission needs lodMode 2, a surfaceState of at least 5 or the player's selection; one of
    // them is enough.
    if (!label_ || (render_.lodMode != 2 && render_.surfaceState < 5 && !selected)) {
        return;
    }
    RobotLabelState& state = *label_;
    // Damage texts are not counted in any, so they are tested on their own: a robot with no other
    // label part can still show them.
    if (!state.any && state.damageLabels.empty()) {
        return;
    }
    using E = RobotLabelState::Element;
    // Names of interactive robots go into group 1, the others into group 2 together with the
    // damage texts.
    const int nameGroup = IsInteractive() ? 1 : 2;
    engine::Renderer* renderer = CurrentRenderer();
    if (renderer == nullptr) {
        return;
    }
    EngineHelper& groups = *EngineHelper::getInstance();
    // The four text labels share one push and pop. The pop belongs inside the branch, since a
    // failed push leaves nothing to remove.
    if (groups.PushGroup(nameGroup)) {
        const auto visit = [](bool shown, LabelHandle& label) {
            if (shown && label.GetLabel() != nullptr) {
                label.GetLabel()->visitFromDirector();
            }
        };
        visit(state.drawn[E::kName], state.nameLabel);
        visit(state.drawn[E::kClan], state.clanLabel);
        visit(state.drawn[E::kMarks], state.marksLabel);
        visit(state.drawn[E::kHead], state.headLabel);
        renderer->popGroup();
    }
    // Damage labels have no drawn flag; each one in the list is visited.
    for (RobotLabelState::DamageLabel& text : state.damageLabels) {
        VisitLabelInGroup(text.label, 2);
    }
    if (state.drawn[E::kClanIcon]) {
        SubmitQuadInGroup(state.clanQuad, 3);
    }
    if (groups.PushGroup(4)) {
        if (state.drawn[E::kHealth]) {
            // The background is submitted before the bar that covers part of it. The head quads
            // below keep the same order: box, bar background, bar.
            state.healthQuads[0].Submit();
            state.healthQuads[1].Submit();
        }
        if (state.drawn[E::kFlag]) {
            state.flagQuad.Submit();
        }
        if (state.drawn[E::kHead]) {
            for (LabelQuad& quad : state.headQuads) {
                quad.Submit();
            }
        }
        renderer->popGroup();
    }
    if (state.drawn[E::kEmblem]) {
        SubmitQuadInGroup(state.emblemQuad, 5);
    }
}

// Rebuilds the whole label: decides what the player may see, composes the texts, then stacks the
// elements upwards from an anchor over the robot. Screen y grows downwards, so each higher row
// subtracts from the one before. The result stays in label_ as drawn flags, positioned labels and
// filled quads, which UpdateLabel submits until the next rebuild.
void Robot::DrawLabel(std::intptr_t placement) {
    labelStale_ = false;
    InitLabelState();
    RobotLabelState& state = *label_;
    using E = RobotLabelState::Element;
    // Cleared before the early returns, so a robot that leaves early shows none of its elements.
    // The labels and quads themselves stay for reuse, and only these flags say whether they count.
    state.drawn.fill(false);
    state.any = false;
    const RobotLabelLook* look = entity_services::GetRobotLabelLook();
    // Held robots (parked in a location, carried) and far ones show
    // nothing, not even their damage texts.
    if (IsHeld() || look == nullptr || viewDistance_ > kFarthestLabel) {
        state.damageLabels.clear();
        return;
    }
    const EntityInterfaceView view = entity_services::GetInterfaceView();
    Robot* player = AsRobot(entity_services::GetPlayerHolder());
    const bool isPlayer = player == this;
    const bool aimed = view.aimTargetId != 0 && view.aimTargetId == id_;
    const bool selected = view.selectedObjectId != 0 && view.selectedObjectId == id_;
    const RobotPrototype* prototype = GetRobotPrototype();
    const bool restores = prototype != nullptr && prototype->restoreWithoutDeath != 0;
    const bool interactive = IsInteractive();
    const auto playerClan = player != nullptr ? static_cast<std::int32_t>(player->GetParam(param_id::kRobotClan)) : 0;
    const auto ownClan = static_cast<std::int32_t>(GetParam(param_id::kRobotClan));
    // Without a player or a record of the player's nation the robot is treated as friendly.
    std::int32_t relation = kFriendlyNation;
    if (player != nullptr) {
        if (const Nation* playerNation = entity_services::GetNation(player->GetNation())) {
            relation = playerNation->GetRelation(GetNation());
        }
    }
    const Clan* playerClanRecord = playerClan != 0 ? entity_services::GetClan(playerClan) : nullptr;

    // 2. Who sees what.
    bool name = false;
    bool health = false;
    bool clan = false;
    bool clanIcon = false;
    // A dead robot keeps all four flags false unless its prototype restores without death, in
    // which case it goes on to show a destroyed word.
    if (!IsDead() || restores) {
        // Aiming or selecting shows everything, regardless of the showHeadObjects setting and the
        // name range.
        if (aimed || selected) {
            name = health = clan = clanIcon = true;
        } else if (view.showHeadObjects) {
            health = isPlayer;
            name = GetServerVar(vars::use_invisible) == 0 || isPlayer;
            // Copied before the range cut below, so a non-interactive robot beyond 1700 loses its
            // name but keeps its clan icon.
            clanIcon = name;
            // The player always sees the own clan name. On others it appears only if both have a
            // clan, the clans differ, and the player's clan lists the other in firstRelations.
            clan = isPlayer || (playerClan != 0 && ownClan != 0 && ownClan != playerClan &&
                                playerClanRecord != nullptr && Contains(playerClanRecord->firstRelations, ownClan));
            if (!interactive && viewDistance_ > kNonInteractiveNameRange) {
                name = false;
            }
        }
        // The shelter rules run last because they can take back what aiming or selecting granted.
        // A player driving a scout is exempt; a player robot without a prototype is not.
        if (OnShelterCell(*this) && player != nullptr &&
            (player->GetRobotPrototype() == nullptr || player->GetRobotPrototype()->robotCase != kRobotCaseScout)) {
            // On the own robot the name, clan and icon go while the health bar stays.
            if (isPlayer) {
                name = clan = clanIcon = false;
            } else if (!(DistanceXY(GetPosition(), player->GetPosition()) <= kShelterRange &&
                         (OnShelterCell(*player) || aimed))) {
                name = health = clan = clanIcon = false;
            }
        }
    }

    // 3, 4. The name text and the destroyed words.
    std::string text;
    if (interactive) {
        text = GetDisplayName();
        // The title is added only while the player aims at somebody else's robot.
        if (aimed && !title_.empty() && !isPlayer) {
            text += " " + title_;
        }
    } else if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kPilotable)) {
        text = entity_services::GetPrototypeName(*prototype_);
    } else {
        text = GetDisplayName();
    }
    if (IsDead() && restores) {
        // A destroyed robot that will be restored shows no bar. The word replaces the name, or
        // follows it while the robot is aimed at, so the name can still be read.
        health = false;
        const char* word = interactive ? kDestroyedPilot : kDestroyedMachine;
        text = aimed ? text + " " + word : std::string(word);
    }

    // 5. The anchor over the head.
    engine::Vec3 anchor = GetPosition();
    float height = prototype != nullptr ? prototype->size.z : 0.0f;
    // The prototype's height is unscaled, so an own scale has to be applied first. With a height
    // of 100, a scale of 2 and a raise of 20 the anchor goes up by 200 * 0.5 + 20 = 120.
    if (HasFlag(entity_flag::kOwnScale)) {
        height *= scale_.z;
    }
    anchor.z += height * 0.5f + look->healthRaise;
    float ax = 0.0f;
    float ay = 0.0f;
    // With no screen position there is nothing to lay out; the drawn flags are all still false
    // here.
    if (!entity_services::WorldToScreen(anchor, ax, ay)) {
        return;
    }
    ax = RoundToTenths(ax);
    ay = RoundToTenths(ay);
    const float scale = look->interfaceScale;

    // 14. The placement test of one element.
    const bool testless = entity_services::GetOptions().graphicsQuality == 0 || aimed || selected;
    // Decides whether an element may show at its rectangle. A winner gets its time stamped; a
    // loser stays while its last win is under two seconds old. Exempt labels return before the
    // stamp, so a label that was only aimed at gets no grace period from that time.
    const auto place = [&](E element, Placed rect) {
        if (testless) {
            return true;
        }
        // The reservation works in whole pixels, so fractions are cut off here; the element itself
        // is still drawn at its exact position.
        auto x = static_cast<std::int32_t>(rect.x);
        auto y = static_cast<std::int32_t>(rect.y);
        auto w = static_cast<std::int32_t>(rect.width);
        auto h = static_cast<std::int32_t>(rect.height);
        if (placement == 0 || entity_services::ReserveScreenRect(x, y, w, h)) {
            state.hoverTime[element] = view.clientTimeMs;
            return true;
        }
        return LabelHoverRecent(element);
    };

    // 6. The health bar.
    if (health && look->healthBackground != nullptr) {
        const float maximum = ShownMaxHealth();
        // A maximum of 0 would divide by zero, so it counts as an empty bar. The ratio picks the
        // image and the width: 25 of 100 gives the small image and a quarter of the width, 50 of
        // 100 the middle one, 75 of 100 the full one.
        const float ratio =
            std::clamp(maximum > 0.0f ? static_cast<float>(hitPoints_) / maximum : 0.0f, kMinHealthRatio, 1.0f);
        const float left = ax - look->healthWidth * 0.5f;
        SpriteShader* bar = ratio < kSmallHealthRatio ? look->healthSmall
                            : ratio < kMidHealthRatio ? look->healthMid
                                                      : look->healthFull;
        state.healthQuads[0].Fill(*look->healthBackground, left, ay, look->healthWidth, look->healthHeight);
        if (bar != nullptr) {
            state.healthQuads[1].Fill(*bar, left, ay, look->healthWidth * ratio, look->healthHeight);
        } else {
            // The quad may still be filled from an earlier rebuild, and Submit would show that old
            // bar.
            state.healthQuads[1].filled = false;
        }
        // One flag covers background and bar. The tested rectangle is 2 pixels smaller on each
        // side, so an 80 pixel bar reserves 76 and neighbours may touch at the edges.
        state.drawn[E::kHealth] =
            place(E::kHealth, {left + kBarInset, ay + kBarInset, look->healthWidth - 2 * kBarInset,
                               look->healthHeight - 2 * kBarInset});
    }

    // 7. The name row.
    const RobotLabelLook::TextStyle& style = interactive                                          ? look->name
                                             : (prototype != nullptr && prototype->labelSize > 1) ? look->nameMonsterBig
                                                                                                  : look->nameMonster;
    // The name ends one bar height above the top of the bar, and this space is kept even when no
    // bar is shown. With the anchor at 200, a bar height of 10 and a text height of 14 the row
    // starts at 176.
    const float nameTop = ay - look->healthHeight - style.height;
    // Holds the top of the highest row so far; the clan row and the head state move it up, and the
    // damage texts start from it.
    float rowTop = nameTop;
    float rowLeft = ax;
    // The right end of the name row, where the marks, the flag and the emblem are appended in
    // turn. The name alone is centred, so these additions do not shift it.
    float rowRight = ax;
    if (name) {
        // The style must be passed as the reference into the look, since BuildNameLabel recognises
        // it by its address. The text has to be set before the size is read for centring.
        BuildNameLabel(style, text, relation);
        const engine::Size size = state.nameLabel.GetContentSize();
        rowLeft = ax - size.width * 0.5f;
        rowRight = rowLeft + size.width;
        state.nameLabel.SetPosition(rowLeft, nameTop);
        state.drawn[E::kName] = place(E::kName, {rowLeft, nameTop, size.width, size.height});
        // 8. The upgrade marks of the aimed player's robot.
        if (aimed && interactive && !isPlayer_) {
            rowRight = PlaceUpgradeMarks(*look, rowRight, nameTop);
            // An unchanged right end means that there were no upgrades to show.
            if (rowRight > rowLeft + size.width) {
                state.drawn[E::kMarks] =
                    place(E::kMarks, {rowLeft + size.width, nameTop, rowRight - rowLeft - size.width, size.height});
            }
        }
        // 9. The flag icon.
        if (flag16_ > 0 && look->flagIcon != nullptr) {
            const float edge = kFlagEdge * scale;
            if (state.flagQuad.Fill(*look->flagIcon, rowRight, nameTop, edge, edge)) {
                state.drawn[E::kFlag] = place(E::kFlag, {rowRight, nameTop, edge, edge});
            }
            // The row advances by 8 for a flag 12 wide, both scaled, and does so even when the
            // flag itself was not placed.
            rowRight += kFlagRowGrowth * scale;
        }
        // 11. The nation, government or leader emblem.
        if (Nation* nation = entity_services::GetNation(GetNation())) {
            SpriteShader* emblem = nation->GetShader();
            // The order gives the precedence: a leader emblem replaces the government one, which
            // replaces the plain nation emblem. The chosen one may be null, and then none is
            // drawn.
            if (GetServerVar(vars::nation_gov) > 0) {
                emblem = nation->GetGovShader();
            }
            if (GetServerVar(vars::nation_leader) > 0) {
                emblem = nation->GetLeaderShader();
            }
            const float edge = kIconEdge * scale;
            if (emblem != nullptr && state.emblemQuad.Fill(*emblem, rowRight, nameTop, edge, edge)) {
                state.drawn[E::kEmblem] = place(E::kEmblem, {rowRight, nameTop, edge, edge});
            }
        }
    }

    // 10. The clan row.
    Clan* clanRecord = ownClan != 0 ? entity_services::GetClan(ownClan) : nullptr;
    if ((clan || clanIcon) && clanRecord != nullptr) {
        const bool hasIcon = clanRecord->icon.GetFrameCount() != 0;
        const float clanTop = nameTop - look->nameClan.height;
        float clanLeft = ax;
        // A clan without an icon shows its name instead, even where only the icon was allowed.
        if (clan || !hasIcon) {
            if (state.clanLabel.GetLabel() == nullptr) {
                state.clanLabel.AcquireByFontName(look->nameClan.fontSet);
            }
            state.clanLabel.SetText(clanRecord->name.c_str());
            // This colour also remains when the player has no clan, when the player's clan record
            // is missing, and for another clan of a friendly nation that has no listed relation.
            std::size_t colour = RobotLabelLook::kInMyClan;
            if (playerClan != 0 && playerClan != ownClan && playerClanRecord != nullptr) {
                // The first match wins: a neutral clan of a friendly nation is never coloured as
                // war, while a nation that isn't friendly gives the war colour even to a clan in
                // the union list.
                if ((clanRecord->clanFlags & kClanNeutralFlag) != 0 && relation == kFriendlyNation) {
                    colour = RobotLabelLook::kInClanNeutral;
                } else if (Contains(playerClanRecord->firstRelations, ownClan) || relation != kFriendlyNation) {
                    colour = RobotLabelLook::kInClanWar;
                } else if (Contains(playerClanRecord->secondRelations, ownClan)) {
                    colour = RobotLabelLook::kInClanUnion;
                }
            }
            const RobotLabelLook::Colour& c = look->colours[colour];
            state.clanLabel.SetColor(c[0], c[1], c[2], c[3]);
            const engine::Size size = state.clanLabel.GetContentSize();
            clanLeft = ax - size.width * 0.5f;
            state.clanLabel.SetPosition(clanLeft, clanTop);
            state.drawn[E::kClan] = place(E::kClan, {clanLeft, clanTop, size.width, size.height});
            rowTop = clanTop;
        }
        if (clanIcon && hasIcon) {
            const float edge = kIconEdge * scale;
            // The icon stands left of the clan name. Without a name clanLeft is still the anchor,
            // so the icon ends there.
            if (state.clanQuad.Fill(clanRecord->icon, clanLeft - edge, clanTop, edge, edge)) {
                state.drawn[E::kClanIcon] = place(E::kClanIcon, {clanLeft - edge, clanTop, edge, edge});
            }
            rowTop = std::min(rowTop, clanTop);
        }
    }

    // 12. The timed head state.
    if (headState_ >= kHeadTeleportation && headState_ <= kHeadRestore) {
        // Extraction and restoring share one style; only their texts differ.
        const RobotLabelLook::HeadStateStyle& head =
            headState_ == kHeadTeleportation ? look->teleportation : look->extraction;
        if (state.headLabel.GetLabel() == nullptr) {
            state.headLabel.AcquireByFontName(head.fontSet);
        }
        const std::string headText =
            entity_services::GetTextWithVars(kHeadStateKeys[static_cast<std::size_t>(headState_)], nullptr);
        state.headLabel.SetText(headText.c_str());
        state.headLabel.SetColor(head.textColour[0], head.textColour[1], head.textColour[2], head.textColour[3]);
        const float boxTop = rowTop - head.boxHeight;
        const float boxLeft = ax - head.indicatorWidth * 0.5f;
        const engine::Size size = state.headLabel.GetContentSize();
        // Aligns the bottom of the text with textHeight below the top of the box, whatever the
        // font's own height is.
        state.headLabel.SetPosition(ax - size.width * 0.5f, boxTop + head.textHeight - size.height);
        const float barTop = boxTop + head.indicatorHeight;
        // The bar fills as the steps run out: 3 of 10 left gives 0.7. A total of 0 gives an empty
        // bar instead of a division by zero.
        const float done = headStepsTotal_ > 0 ? 1.0f - static_cast<float>(headStepsLeft_) / headStepsTotal_ : 0.0f;
        std::array<SpriteShader*, 3> sprites = {head.box, head.background, head.indicator};
        const std::array<Placed, 3> rects = {
            Placed{boxLeft, boxTop, head.indicatorWidth, head.boxHeight},
            Placed{boxLeft, barTop, head.indicatorWidth, head.indicatorBarHeight},
            Placed{boxLeft, barTop, head.indicatorWidth * std::clamp(done, 0.0f, 1.0f), head.indicatorBarHeight}};
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            // Reset first, because a missing sprite skips the Fill and would leave the quad of an
            // earlier head state submitted.
            state.headQuads[i].filled = false;
            if (sprites[i] != nullptr) {
                state.headQuads[i].Fill(*sprites[i], rects[i].x, rects[i].y, rects[i].width, rects[i].height);
            }
        }
        // The box stands for the whole group: text, box and both bar parts appear or vanish
        // together.
        state.drawn[E::kHead] = place(E::kHead, rects[0]);
        rowTop = boxTop;
    }

    // 13. The damage texts, stacked over the highest element.
    PlaceDamageTexts(rowTop - kDamageTextGap, ax);

    for (bool drawn : state.drawn) {
        state.any = state.any || drawn;
    }
}

// Picks the font, colour and outline of the name and sets its text; the caller positions it. Needs
// label_ and the look to exist. A colour sent by the server overrides the colour derived from
// party, team, nation and grade.
void Robot::BuildNameLabel(const RobotLabelLook::TextStyle& style, const std::string& text, std::int32_t relation) {
    RobotLabelState& state = *label_;
    const RobotLabelLook& look = *entity_services::GetRobotLabelLook();
    const bool larger = textColor_ != 0 || textOutlineColor_ != 0;
    // A new label is acquired only when the font set or its size step changes; otherwise the old
    // one is recoloured and refilled.
    if (state.nameLabel.GetLabel() == nullptr || state.nameFont != style.fontSet || state.nameFontLarger != larger) {
        state.nameLabel.AcquireByFontName(style.fontSet, larger ? 1 : 0);
        state.nameFont = style.fontSet;
        state.nameFontLarger = larger;
    }
    engine::Label* label = state.nameLabel.GetLabel();
    if (label == nullptr) {
        return;
    }
    std::size_t colour = RobotLabelLook::kMonster;
    // The styles are compared by address, not by content, so two styles with equal fonts still get
    // their own colours. The remaining style keeps the plain monster colour.
    if (&style == &look.nameMonsterBig) {
        colour = RobotLabelLook::kMonsterBig;
    } else if (&style == &look.name) {
        const std::int32_t compared = CompareColorWithPlayer();
        // From the closest tie to the loosest: party, team, then the pirate colour for a compared
        // value of 1 or an unfriendly nation. Only robots past all these are coloured by grade.
        if (hideFlag_) {
            colour = RobotLabelLook::kInMyParty;
        } else if (compared == 0) {
            colour = RobotLabelLook::kInTeam;
        } else if (compared == 1 || relation != kFriendlyNation) {
            colour = RobotLabelLook::kPirate;
        } else {
            constexpr std::array<std::size_t, 4> kByGrade = {RobotLabelLook::kRanger, RobotLabelLook::kClean,
                                                             RobotLabelLook::kCriminal, RobotLabelLook::kPirate};
            // The clamp keeps the index inside the table: a grade of 5 uses the last entry, -1 the
            // first.
            colour = kByGrade[static_cast<std::size_t>(std::clamp(GradeParam512(), 0, 3))];
        }
    }
    const engine::Color4B c = FromArgb(look.colours[colour]);
    // A pooled label keeps its last user's outline.
    label->disableEffect();
    // This thin black outline comes first so that an outline set for a server colour below is the
    // last one applied.
    if (IsInteractive() && value864_ != 1 && value864_ != 2 && value864_ != 6) {
        label->enableOutline(engine::Color4B{0, 0, 0, 255}, 1);
    }
    if (textColor_ != 0) {
        // With a text colour but no outline colour, the outline takes the derived colour, so the
        // robot's standing can still be read from it.
        label->enableOutline(textOutlineColor_ != 0 ? FromRgba(textOutlineColor_) : c, 2);
        label->setTextColor(FromRgba(textColor_));
    } else {
        if (textOutlineColor_ != 0) {
            label->enableOutline(FromRgba(textOutlineColor_), 2);
        }
        label->setTextColor(c);
    }
    state.nameLabel.SetText(text.c_str());
}

// Writes the non-zero upgrades as one text starting at the given right end and returns the new
// right end. With health 3 and armour 2 the text is " Х3Б2"; the leading space keeps it off the
// name. If the values sum to 0 or less, right is returned unchanged and the label is left alone.
float Robot::PlaceUpgradeMarks(const RobotLabelLook& look, float right, float top) {
    RobotLabelState& state = *label_;
    const std::array<std::pair<const VarId*, const char*>, 5> upgrades = {{
        {&vars::use_max_upgrade_health, "Х%d"},
        {&vars::use_max_upgrade_speed, "С%d"},
        {&vars::use_max_upgrade_armour, "Б%d"},
        {&vars::use_max_upgrade_shield, "П%d"},
        {&vars::use_max_upgrade_hero_defence, "З%d"},
    }};
    std::int32_t sum = 0;
    std::string marks = " ";
    for (const auto& [var, format] : upgrades) {
        const std::int32_t value = GetServerVar(*var);
        sum += value;
        if (value != 0) {
            char buffer[24];
            std::snprintf(buffer, sizeof(buffer), format, value);
            marks += buffer;
        }
    }
    if (sum <= 0) {
        return right;
    }
    if (state.marksLabel.GetLabel() == nullptr) {
        state.marksLabel.AcquireByFontName(look.nameUpgrade.fontSet);
    }
    const RobotLabelLook::Colour& c = look.colours[RobotLabelLook::kUpgrade];
    state.marksLabel.SetColor(c[0], c[1], c[2], c[3]);
    state.marksLabel.SetText(marks.c_str());
    state.marksLabel.SetPosition(right, top);
    return right + state.marksLabel.GetContentSize().width;
}

// Keeps one label for each damage text, matched by index, and centres them over the robot. Labels
// are added and removed only at the back, so when an earlier text ends the remaining ones move to
// other labels. Font, colour, text and position are therefore set anew for each text.
void Robot::PlaceDamageTexts(float line, float centreX) {
    RobotLabelState& state = *label_;
    while (state.damageLabels.size() > damageTexts_.size()) {
        state.damageLabels.pop_back();
    }
    while (state.damageLabels.size() < damageTexts_.size()) {
        state.damageLabels.emplace_back();
    }
    for (std::size_t i = 0; i < damageTexts_.size(); ++i) {
        const DamageText& text = damageTexts_[i];
        RobotLabelState::DamageLabel& damage = state.damageLabels[i];
        LabelHandle& label = damage.label;
        if (label.GetLabel() == nullptr || damage.fontSize != text.fontSize) {
            FontSet set;
            if (GetDialogServices().FindFontSet(kDamageFontSet, set)) {
                // The second argument is a difference from the set's own size: a text of 30 with a
                // set of 24 asks for 6.
                label.AcquireByFontName(kDamageFontSet, text.fontSize - set.size);
            }
            damage.fontSize = text.fontSize;
        }
        const engine::Color4B c = FromRgba(text.colorRgba);
        // LabelHandle takes alpha first and fractions of 1, unlike the byte colour.
        label.SetColor(c.a / 255.0f, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
        label.SetText(text.text.c_str());
        const engine::Size size = label.GetContentSize();
        // A larger offset lifts the text higher. With the line at 100, an offset of 15 and a
        // height of 20 the top is at 65.
        label.SetPosition(centreX - size.width * 0.5f,
                          line - static_cast<float>(text.offset) - static_cast<float>(text.height));
    }
}
