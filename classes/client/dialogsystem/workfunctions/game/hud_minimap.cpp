// The minimap. Sections: the geometry; the robot and its world; the
// markers (styles, placing, the rebuild); the show function; the picture
// and the compass.
#include "classes/client/dialogsystem/workfunctions/game/hud_minimap.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_items.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/visible_system.h"
#include "classes/common/dialog_services.h"
#include "classes/common/game_camera.h"
#include "classes/common/sprite_sheet_manager.h"
#include "classes/common/step_timer.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/nation.h"
#include "classes/entities/robot.h"
#include "classes/entities/robot_label.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include "engine/frame/director.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/scene/sprite.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Keeps the minimap's three parts in step: the world picture, the compass needle and the markers.
// SetUpMinimapPicture readies the picture and empties the marker state; UpdateMinimapPicture then
// turns the needle to the camera and reframes the picture around the robot. Item_MapView_Show
// collects the objects near the robot, picks a symbol for those that may show and fills pooled
// quads, which it queues on each call even when no rebuild is due. The parts agree because picture
// and markers both map the world's width to kMapUnits, and because the arrow and the picture read
// the angle stored in the compass item.
constexpr float kOpaque = 255.0f;

} // namespace

namespace minimap {

namespace {

constexpr float kDegreesPerRadian = 180.0f / std::numbers::pi_v<float>;
constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;

// The x and y of a direction divided by its length in the plane; as they
// are when the length is too small to divide by.
void FlatUnit(const engine::Vec3& v, float& x, float& y) {
    // The length includes z, so x and y form a unit pair only for a level direction. A zero vector
    // stays (0, 0), which the angle functions below turn into acos(0), a quarter turn.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    x = v.x;
    y = v.y;
    if (length >= engine::kMathTolerance) {
        x /= length;
        y /= length;
    }
}

// acos of a value that rounding may have carried just past +-1.
float SafeAcos(float value) {
    // Without the clamp, acos of a value such as 1.0000001 would be NaN. A NaN input comes out of
    // fmin as 1, so the result is then 0.
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, value)));
}

} // namespace

// The divisor is the world's full width, twice the radius. With radius 8192 and interface scale 1
// this gives 1024 / 16384 = 0.0625, so an object 4000 world units away lands 250 interface units
// from the centre.
float MarkerScale(std::int32_t radiusWorld, float interfaceScale) {
    const std::int32_t span = 2 * radiusWorld;
    return span != 0 ? kMapUnits / static_cast<float>(span) * interfaceScale : 0.0f;
}

void MarkerOffset(float dx, float dy, engine::Vec3 right, engine::Vec3 forward, float scale, float& sx, float& sy) {
    // Dropping z before normalizing keeps the marker distances independent of the camera's pitch;
    // a tilted forward vector would otherwise shorten them.
    right.z = 0.0f;
    forward.z = 0.0f;
    NormalizeIfLong(right);
    NormalizeIfLong(forward);
    // These are the projections on right and forward, written with mixed components: for
    // perpendicular flat unit vectors with forward a quarter turn counter-clockwise from right,
    // forward.y equals right.x and forward.x equals -right.y. The formula holds only for such a
    // pair. The minus sign is there because screen y grows downwards: with right (1, 0) and
    // forward (0, 1), a point at dy = 100 gets sy = -100 * scale.
    sx = scale * (dx * forward.y + dy * right.y);
    sy = -scale * (dx * forward.x + dy * right.x);
}

std::uint8_t FadedOpacity(float distance) {
    // At 3000 units f is 0.25 and the result is 0.75 * 255, cut to 191; at 4000 it is 127. The
    // caller drops anything beyond kMarkerRadius first. Past 6000 units the value would turn
    // negative and wrap in the cast to a byte.
    const float f = 1.0f - distance / kMarkerRadius;
    if (f > 0.5f) {
        return static_cast<std::uint8_t>(kOpaque);
    }
    return static_cast<std::uint8_t>(static_cast<int>((f + 0.5f) * kOpaque));
}

// acos covers only half a turn, so the sign of y picks the half. Right (1, 0) gives 0, (0, 1)
// gives 90 and (0, -1) gives 360 - 90 = 270 degrees.
float CompassAngle(const engine::Vec3& right) {
    float x = 0.0f;
    float y = 0.0f;
    FlatUnit(right, x, y);
    const float alpha = SafeAcos(x);
    return y >= 0.0f ? alpha * kDegreesPerRadian : (kFullTurn - alpha) * kDegreesPerRadian;
}

// The halves are swapped compared with CompassAngle, so the heading runs the opposite way round.
// With the compass at 0, facing (0, 1) gives 270 + 90 = 360, the unturned arrow, and facing (1, 0)
// gives 360 + 90 = 450, a quarter turn. The sum is not brought back into 0 to 360.
float ArrowRotation(const engine::Vec3& facing, float compassAngle) {
    float x = 0.0f;
    float y = 0.0f;
    FlatUnit(facing, x, y);
    const float alpha = SafeAcos(x);
    const float heading = y >= 0.0f ? (kFullTurn - alpha) * kDegreesPerRadian : alpha * kDegreesPerRadian;
    return heading + compassAngle + 90.0f;
}

} // namespace minimap

namespace {

using GameMain = DlgWrk::MenuDataGameMain;
using Symbol = RenderSettingsRecord::MapSymbol;

// Prototypes with this flag never show on the map.
constexpr std::uint32_t kUnmappedPrototypeFlag = 0x10000;
// The low 12 bits of a type are ignored when it is compared with the robot class code, and the low
// 16 bits for deposits, so the subtypes below either code match too.
constexpr std::uint32_t kRobotKindMask = 0xFFFFF000u;
constexpr std::uint32_t kDepositKindMask = 0xFFFF0000u;
// Index for GetParam; the value read there is used as a nation number, both for the player's robot
// and for the robots on the map.
constexpr std::uint32_t kParamNation = 0x20000000u;
constexpr std::uint32_t kParamCrime = 512;
// A robot on a bit-15 cell shows to a player this close (ground plane).
constexpr float kHiddenCellSight = 800.0f;
// The robot kind that sees across bit-15 cells.
constexpr std::int32_t kSeesHiddenCellsKind = 1;
// CompareColorWithPlayer's answers.
constexpr std::int32_t kSameColour = 0;
// Gets the pirate symbol in RobotSymbol. An answer other than these two leaves the choice to the
// nation's relation.
constexpr std::int32_t kOtherColour = 1;
// Not one of CompareColorWithPlayer's answers: Rebuild compares it with the type of a world mark.
constexpr std::int32_t kQuestMark = 4;
// The marker list grows by this factor over the objects found.
constexpr float kMarkerReserveFactor = 1.4f;

// What the show function keeps for the whole run: its markers are queued
// every frame and rebuilt only as the pacing allows.
struct MarkerState {
    // A pool that grows and is not shrunk here: only the first `used` quads belong to the current
    // map, the rest wait for reuse. Holding them by pointer keeps a quad's address the same when
    // the vector grows.
    std::vector<std::unique_ptr<LabelQuad>> markers;
    std::size_t used = 0;
    // Scratch list of one rebuild, kept here so that its memory is reused. The pointers are not
    // owned and are read only within the rebuild that fetched them.
    std::vector<Object*> objects;
    StepTimer timer;
    bool centreTaken = false;
    float centreX = 0.0f;
    float centreY = 0.0f;
};

// One state for the whole program, made on the first call. It outlives a single game, which is why
// SetUpMinimapPicture has to empty it.
MarkerState& State() {
    static MarkerState state;
    return state;
}

// ----- the robot and its world

Active* AsActive(Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive)
               ? static_cast<Active*>(entity)
               : nullptr;
}

// The player's robot while the player is in the open world: none outside
// the game, without a hero or a robot, or while the robot stands inside a
// location.
Active* MappedRobot(Client& client) {
    // The slots form a chain: the hero's holder is the robot, and a robot with a holder of its own
    // is inside something, so it yields null. The show function and the picture's update both stop
    // on that null.
    Interface& ui = client.gameInterface;
    if (ui.IsInGame() == Interface::kNotInGame) {
        return nullptr;
    }
    Active* hero = AsActive(ui.GetPlayerEntity());
    if (hero == nullptr || hero->IsDeleted() || !hero->GetSlot().HasHolder()) {
        return nullptr;
    }
    Active* robot = AsActive(hero->GetSlot().GetHolder());
    return robot != nullptr && !robot->GetSlot().HasHolder() ? robot : nullptr;
}

// ----- the markers

struct Style {
    SpriteShader* sprite = nullptr;
    float width = 0.0f;
    float height = 0.0f;
};

// The sprite pointer leads into the VisibleSystem's own table and is not owned. Without a
// VisibleSystem the style is empty, and both drawing functions skip a style with no sprite.
Style StyleOf(VisibleSystem* visible, Symbol symbol) {
    if (visible == nullptr) {
        return {};
    }
    const MapSymbolSettings& settings = visible->settings.mapSymbols[symbol];
    return {&visible->mapSprites[symbol], static_cast<float>(settings.widthPixels),
            static_cast<float>(settings.heightPixels)};
}

// What one rebuild places markers with.
struct Context {
    // Refers to the lasting state, so quads taken through a context stay after it is gone; the
    // other members are values that hold for one rebuild.
    MarkerState& state;
    engine::Vec3 robot;
    float scale = 0.0f;
    DialogRectF rect;
    engine::Vec3 right;
    engine::Vec3 forward;
};

// Hands out the next pooled quad and counts it as used. Submit queues whatever is counted, so a
// caller must fill the quad it gets.
LabelQuad& NextQuad(MarkerState& state) {
    if (state.used == state.markers.size()) {
        state.markers.push_back(std::make_unique<LabelQuad>());
    }
    return *state.markers[state.used++];
}

// The tests come before NextQuad on purpose: a marker dropped for a missing frame, its distance or
// its place must not count as used, or an old quad would be queued again.
void DrawMinimapMarker(Context& context, const Style& style, float x, float y, bool fade) {
    if (style.sprite == nullptr || style.sprite->GetCurrentFrame() == nullptr) {
        return;
    }
    const float dx = x - context.robot.x;
    const float dy = y - context.robot.y;
    const float distance = std::sqrt(dy * dy + dx * dx);
    if (distance > minimap::kMarkerRadius) {
        return;
    }
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    minimap::MarkerOffset(dx, dy, context.right, context.forward, context.scale, offsetX, offsetY);
    const float sx = context.state.centreX + offsetX;
    const float sy = context.state.centreY + offsetY;
    const DialogRectF& r = context.rect;
    // Only the marker's middle is tested against the item's rectangle, so a marker near the border
    // may reach over it by up to half its size.
    if (sx < r.x || sx > r.x + r.w || sy < r.y || sy > r.y + r.h) {
        return;
    }
    LabelQuad& quad = NextQuad(context.state);
    if (fade) {
        // The sprite is shared by the markers with the same symbol, so the faded opacity is set
        // just for this Fill and put back to full straight after it.
        style.sprite->SetOpacity(minimap::FadedOpacity(distance));
    }
    quad.Fill(*style.sprite, sx - style.width / 2.0f, sy - style.height / 2.0f, style.width, style.height);
    if (fade) {
        style.sprite->SetOpacity(static_cast<std::uint8_t>(kOpaque));
    }
}

float GroundDistance(Object& a, Object& b) {
    const engine::Vec3 pa = a.GetPosition();
    const engine::Vec3 pb = b.GetPosition();
    return std::hypot(pa.x - pb.x, pa.y - pb.y);
}

// A robot on a bit-15 cell shows only to robots of the kind that sees
// there, to itself, and to a robot close by that stands on such a cell too
// or aims at it.
bool ShowsOnHiddenCell(Client& client, World& world, Robot& robot, Robot* player) {
    // Expects that the caller has already found the robot's own cell to have bit 15. The tests run
    // from the player's rights to the costlier world lookup, and no player robot means no marker.
    if (player == nullptr) {
        return false;
    }
    Interface& ui = client.gameInterface;
    // The service may be unset; the kind test is then skipped and the remaining rules decide.
    const auto& robotKind = ui.GetServices().robotKind;
    if ((robotKind && robotKind(*player) == kSeesHiddenCellsKind) || &robot == player) {
        return true;
    }
    if (GroundDistance(robot, *player) > kHiddenCellSight) {
        return false;
    }
    const engine::Vec3 at = player->GetPosition();
    return world.TestCellBit15(at.x, at.y) || ui.GetAimTarget() == &robot;
}

bool HasPartyMark(Client& client, const Entity& robot) {
    // An unset service counts as no mark, so the robot falls through to the colour and nation
    // rules.
    const auto& hasPartyMark = client.gameInterface.GetServices().markerRelations.hasPartyMark;
    return hasPartyMark && hasPartyMark(robot);
}

// Indexed by the grade from GradeParam512, so the order matters: 0 gives the ranger symbol, 3 the
// pirate one.
constexpr Symbol kGradeSymbols[] = {RenderSettingsRecord::kMapPlayerRanger, RenderSettingsRecord::kMapPlayerClean,
                                    RenderSettingsRecord::kMapPlayerCrime, RenderSettingsRecord::kMapPlayerPirate};

// The robot's symbol; false when it gets no marker.
bool RobotSymbol(Client& client, World& world, Robot& robot, const Nation* playerNation, Symbol& symbol) {
    // The first matching rule wins: party mark, same colour, other colour, friendly nation, then
    // the fallback. A party member of the player's colour therefore gets the party symbol, not the
    // team one.
    const std::int32_t colour = robot.CompareColorWithPlayer();
    const engine::Vec3 at = robot.GetPosition();
    if (world.TestCellBit15(at.x, at.y) &&
        !ShowsOnHiddenCell(client, world, robot, client.gameInterface.GetPlayerRobot())) {
        return false;
    }
    if (HasPartyMark(client, robot)) {
        symbol = RenderSettingsRecord::kMapPlayerParty;
    } else if (colour == kSameColour) {
        symbol = RenderSettingsRecord::kMapTeam;
    } else if (colour == kOtherColour) {
        symbol = RenderSettingsRecord::kMapPlayerPirate;
    } else if (playerNation != nullptr && playerNation->GetRelation(static_cast<std::int32_t>(
                                              robot.GetParam(kParamNation))) == Nation::kRelationFriend) {
        const std::int32_t grade = robot.GradeParam512();
        // Guards the table lookup. A friendly robot with a grade outside 0 to 3 gets no marker at
        // all, and `symbol` is left as it was.
        if (grade < 0 || grade >= static_cast<std::int32_t>(std::size(kGradeSymbols))) {
            return false;
        }
        symbol = kGradeSymbols[grade];
    } else {
        symbol = robot.IsInteractive() ? RenderSettingsRecord::kMapPlayerPirate : RenderSettingsRecord::kMapMonster;
    }
    return true;
}

// The object's symbol; false when it gets no marker.
bool ObjectSymbol(Client& client, World& world, Object* object, const Nation* playerNation, Symbol& symbol) {
    // Filters first, then sorts by kind; an object that is no robot, location or deposit gets no
    // marker. `symbol` has a meaning only when the answer is true.
    if (object == nullptr ||
        (object->GetPrototype() != nullptr && object->GetPrototype()->HasFlag(kUnmappedPrototypeFlag))) {
        return false;
    }
    Active* active = AsActive(object);
    if (active != nullptr && active->IsDead()) {
        return false;
    }
    const std::uint32_t type = object->GetType();
    // The masked type is what justifies the static_cast below, so the mask and the class code must
    // keep describing Robot objects only.
    if ((type & kRobotKindMask) == class_code::kRobot) {
        Robot& robot = static_cast<Robot&>(*object);
        return !robot.IsHiddenFromPlayer() && RobotSymbol(client, world, robot, playerNation, symbol);
    }
    if (IsLocation(object)) {
        // Read as a signed number: a parameter of 0 or one with the top bit set, which turns
        // negative, leaves the ordinary city symbol.
        const bool crime = static_cast<std::int32_t>(object->GetParam(kParamCrime)) > 0;
        symbol = crime ? RenderSettingsRecord::kMapCityCrime : RenderSettingsRecord::kMapCity;
        return true;
    }
    if ((type & kDepositKindMask) == class_code::kDeposit) {
        symbol = RenderSettingsRecord::kMapDeposit;
        return true;
    }
    return false;
}

void DrawArrow(Context& context, VisibleSystem* visible, Active& robot, float compassAngle) {
    Style style = StyleOf(visible, RenderSettingsRecord::kMapPlayerMy);
    if (style.sprite == nullptr) {
        return;
    }
    // Set anew before each Fill, since the rotation stays on the shared sprite. The arrow sits at
    // the map's centre and needs neither the distance nor the border test.
    style.sprite->SetRotation(minimap::ArrowRotation(robot.GetBasis()[0], compassAngle));
    LabelQuad& quad = NextQuad(context.state);
    quad.Fill(*style.sprite, context.state.centreX - style.width / 2.0f, context.state.centreY - style.height / 2.0f,
              style.width, style.height);
}

// Reads the angle the compass item holds instead of working it out from the camera, so the arrow
// matches the needle and the picture. A missing item at any step gives 0, a map that is not
// turned.
float CompassAngleShown(Client& client) {
    DialogSystem* system = client.dialogSystem.get();
    GameMain* game = system != nullptr ? &system->GetGameMenuData() : nullptr;
    DialogItem* compass = game != nullptr ? game->hud.items.MapCompas : nullptr;
    DialogImage* image = compass != nullptr ? compass->AsImage() : nullptr;
    return image != nullptr ? image->Angle : 0.0f;
}

void Rebuild(MarkerState& state, Client& client, DialogItem& item, Active& robot) {
    World* world = client.gameInterface.GetCurrentWorld();
    Context context{state, robot.GetPosition(), 0.0f, item.GetScreenRect(), {}, {}};
    const DialogRectF& r = context.rect;
    // The first rebuild fixes the centre as the middle of the item's rectangle, and later rebuilds
    // reuse it.
    if (!state.centreTaken) {
        state.centreTaken = true;
        state.centreX = r.x + r.w * 0.5f;
        state.centreY = r.y + r.h * 0.5f;
    }
    // Without a world the radius is 0 and so is the scale; no objects are gathered then, and only
    // the arrow is drawn.
    const std::int32_t radius = world != nullptr ? world->terrain.worldRadius : 0;
    context.scale = minimap::MarkerScale(radius, GetDialogServices().GetInterfaceScale());
    state.objects.clear();
    const engine::Vec3& c = context.robot;
    if (world != nullptr) {
        // The query covers a square of 8000 by 8000 units around the robot. Its corners lie up to
        // about 5657 units away, and DrawMinimapMarker drops what is beyond 4000.
        world->GetActivesInRect({c.x - minimap::kMarkerRadius, c.y - minimap::kMarkerRadius, 0.0f},
                                {c.x + minimap::kMarkerRadius, c.y + minimap::kMarkerRadius, 0.0f}, state.objects);
    }
    // Frees the quads for reuse without destroying them. It has to come before the first marker is
    // placed.
    state.used = 0;
    // Growing ahead avoids repeated reallocation: 100 objects with too little capacity reserve
    // room for 140 pointers. The spare part also serves the quest marks and the arrow, which are
    // not in the object count.
    if (state.markers.capacity() < state.objects.size()) {
        state.markers.reserve(
            static_cast<std::size_t>(kMarkerReserveFactor * static_cast<float>(state.objects.size())));
    }
    const Nation* nation = entity_services::GetNation(static_cast<std::int32_t>(robot.GetParam(kParamNation)));
    const GameCamera camera = client.gameInterface.camera;
    context.right = camera.right;
    context.forward = camera.forward;
    VisibleSystem* visible = client.visibleSystem.get();
    if (world != nullptr) {
        for (Object* object : state.objects) {
            Symbol symbol = RenderSettingsRecord::kMapMonster;
            if (ObjectSymbol(client, *world, object, nation, symbol)) {
                const engine::Vec3 at = object->GetPosition();
                DrawMinimapMarker(context, StyleOf(visible, symbol), at.x, at.y, true);
            }
        }
        // Quest marks are placed without fading, but the radius and the border still apply to
        // them, so a distant quest leaves no marker.
        for (const WorldMark& mark : world->marks) {
            if (mark.type == kQuestMark) {
                DrawMinimapMarker(context, StyleOf(visible, RenderSettingsRecord::kMapQuest),
                                  static_cast<float>(mark.x), static_cast<float>(mark.y), false);
            }
        }
    }
    // Placed last, so its quad is also queued after those of the other markers.
    DrawArrow(context, visible, robot, CompassAngleShown(client));
}

// Queues the quads of the latest rebuild without changing them, so between rebuilds the markers
// keep their places while the picture may already have moved.
void Submit(MarkerState& state) {
    for (std::size_t i = 0; i < state.used; ++i) {
        state.markers[i]->Submit();
    }
}

// ----- the picture and the compass

DialogImage* Image(DialogItem* item) {
    return item != nullptr ? item->AsImage() : nullptr;
}

// Sets the needle to the camera's heading; true when it turned.
void TurnCompass(Client& client, DialogImage& compass) {
    const float angle = minimap::CompassAngle(client.gameInterface.camera.right);
    // An exact comparison is enough: an unmoved camera gives the same number again, and the
    // geometry is then left alone.
    if (angle != compass.Angle) {
        compass.Angle = angle;
        compass.UpdateGeometry();
    }
}

// Shows the part of the world map around the robot, at kMapUnits for the
// whole world, turned by the compass.
void FramePicture(engine::Sprite& sprite, const DialogRectF& shown, std::int32_t radius, float angle,
                  const engine::Vec3& robot) {
    engine::Texture2D* texture = sprite.getTexture();
    // A zero radius would make the world's width the divisor 0 below, and an empty texture would
    // do the same for the scales. The sprite then keeps its earlier framing.
    if (texture == nullptr || radius == 0) {
        return;
    }
    const engine::Size size = texture->getContentSize();
    if (size.width <= 0.0f || size.height <= 0.0f) {
        return;
    }
    const float span = static_cast<float>(2 * radius);
    const float scaleX = minimap::kMapUnits / size.width;
    const float scaleY = minimap::kMapUnits / size.height;
    // With the anchor in the middle the picture turns around the robot, which the rectangle below
    // places at its centre.
    sprite.setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    sprite.setScale(scaleX, scaleY);
    sprite.setRotation(angle);
    // The panel's size in texture pixels: a 2048 pixel texture has scale 0.5, so a panel 156 units
    // wide shows 312 pixels.
    const float w = shown.w / scaleX;
    const float h = shown.h / scaleY;
    // World 0 is the middle of the texture. With 2048 pixels, radius 8192 and a 312 pixel cut,
    // robot.x = 0 gives x = 1024 - 156 = 868. World y grows upwards and texture y downwards, hence
    // the minus: robot.y = 4096 gives 1024 - 512 - 156 = 356. Nothing is clamped, so near the
    // world's edge the rectangle can run past the texture.
    const float x = size.width / span * robot.x + size.width / 2.0f - w / 2.0f;
    const float y = size.height / 2.0f - size.height / span * robot.y - h / 2.0f;
    sprite.setTextureRect(engine::Rect(x, y, w, h), false, engine::Size(shown.w, shown.h));
}

// A layout made for the full map picture.
constexpr std::int32_t kFullPictureWidth = 1024;
constexpr std::int32_t kFittedShiftX = 13;
constexpr std::int32_t kFittedShiftY = 14;
constexpr std::int32_t kFittedSide = 156;
constexpr const char* kMiniSuffix = "_mini";

void FitFullPicture(DialogImage& image) {
    // The width itself marks a layout not yet fitted: afterwards it is 156, so a second call
    // changes nothing, and a layout with another width keeps its own place and size.
    if (image.W != kFullPictureWidth) {
        return;
    }
    image.X -= kFittedShiftX;
    image.Y -= kFittedShiftY;
    image.W = kFittedSide;
    image.H = kFittedSide;
    image.UpdateGeometry();
}

// Falls back to the plain path when no sprite can be made under the "_mini" name; that the plain
// one exists is not checked here.
std::string MapPictureName(const World& world) {
    const std::string mini = world.globalMapPath + kMiniSuffix;
    SpriteSheetManager* sheets = SpriteSheetManager::getInstance();
    // The probe is autoreleased: only its existence counts.
    return sheets->CreateSprite(mini) != nullptr ? mini : world.globalMapPath;
}

} // namespace

// Answers 1 whether or not anything was drawn. Without a robot in the open world it leaves before
// Submit, so old markers are not queued while the player is inside a location.
std::int32_t Item_MapView_Show(DialogItem* item) {
    Client* client = GetClient();
    Active* robot = client != nullptr && item != nullptr ? MappedRobot(*client) : nullptr;
    if (robot == nullptr) {
        return 1;
    }
    MarkerState& state = State();
    // At quality 0 the markers are rebuilt on each call and the timer is not even asked; otherwise
    // it allows up to kRebuildsPerSecond rebuilds a second.
    const bool everyFrame = client->GetOptions().graphicsQualityInEffect == 0;
    const auto now = static_cast<std::int32_t>(client->GetWorldClock().clientTimeMs);
    if (everyFrame || state.timer.Tick(minimap::kRebuildsPerSecond, now)) {
        Rebuild(state, *client, *item, *robot);
    }
    Submit(state);
    return 1;
}

void SetUpMinimapPicture() {
    GameMain* game = hud_items::OpenRecord();
    Client* client = GetClient();
    DialogImage* picture = game != nullptr ? Image(game->hud.items.MapImage) : nullptr;
    if (picture == nullptr || client == nullptr) {
        return;
    }
    // The markers of an earlier game are not this one's, and its clock may
    // have started again from 0 (a pacing left ahead of it would wait).
    State().used = 0;
    State().timer = StepTimer{};
    FitFullPicture(*picture);
    Active* robot = MappedRobot(*client);
    World* world = client->gameInterface.GetCurrentWorld();
    // The picture's name is set only when the robot is already in the open world; otherwise the
    // layout's own sprite stays.
    if (robot != nullptr && robot->GetWorld() != nullptr && world != nullptr) {
        picture->SetSpriteName(MapPictureName(*world));
    }
}

// The needle is turned first because its stored angle then drives the picture here and the arrow
// in the next rebuild.
void UpdateMinimapPicture() {
    GameMain* game = hud_items::OpenRecord();
    Client* client = GetClient();
    Active* robot = game != nullptr && client != nullptr ? MappedRobot(*client) : nullptr;
    if (robot == nullptr) {
        return;
    }
    DlgWrk::HudState& hud = game->hud;
    DialogImage* compass = Image(hud.items.MapCompas);
    if (compass != nullptr) {
        TurnCompass(*client, *compass);
    }
    const float angle = compass != nullptr ? compass->Angle : 0.0f;
    const engine::Vec3 at = robot->GetPosition();
    // Only the angle and the ground position are compared with the last framing, so a standing
    // robot under a still camera costs no new texture rectangle.
    if (angle == hud.compassAngle && at.x == hud.robotX && at.y == hud.robotY) {
        return;
    }
    hud.compassAngle = angle;
    hud.robotX = at.x;
    hud.robotY = at.y;
    DialogImage* picture = Image(hud.items.MapImage);
    engine::Sprite* sprite = picture != nullptr ? picture->GetSprite().GetCurrentFrame() : nullptr;
    World* world = client->gameInterface.GetCurrentWorld();
    if (sprite != nullptr && world != nullptr) {
        FramePicture(*sprite, picture->GetScreenRect(), world->terrain.worldRadius, angle, at);
    }
}

void RegisterMinimapWorkFunctions(DialogSystem& system) {
    system.AddWorkShowFunction("Item_MapView_Show", &Item_MapView_Show);
}
