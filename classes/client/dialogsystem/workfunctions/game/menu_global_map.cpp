// The global map. Sections: the geometry; the view's state; the player's
// robot and its world; the view's messages (create, drag, zoom, the cell
// under the cursor, tooltips); drawing; registration.
#include "classes/client/dialogsystem/workfunctions/game/menu_global_map.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/game_messages.h"
#include "classes/client/visible_system.h"
#include "classes/common/dialog_services.h"
#include "classes/common/engine_helper.h"
#include "classes/common/game_camera.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/step_timer.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/nation.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot_label.h"
#include "classes/world/world.h"
#include "classes/world/zones.h"

#include "engine/core/utf8_routines.h"
#include "engine/frame/director.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/draw_node.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// ----- the geometry

namespace global_map {

// The world's origin falls on the middle of the picture, and y is mirrored because world y grows
// upwards and picture y downwards. With w = h = 1000 and a radius of 500, the span is 1000 and the
// place (250, 250) becomes (750, 250). The result counts from the picture's top left corner. A
// radius of 0 would divide by zero, so it yields the middle.
MapPoint WorldToMap(float x, float y, std::int32_t w, std::int32_t h, std::int32_t radiusWorld) {
    const float span = static_cast<float>(2 * radiusWorld);
    if (span == 0.0f) {
        return {static_cast<float>(w) / 2.0f, static_cast<float>(h) / 2.0f};
    }
    const auto fw = static_cast<float>(w);
    const auto fh = static_cast<float>(h);
    return {fw / span * x + fw / 2.0f, fh / 2.0f - fh / span * y};
}

// Limits the scroll so that the picture keeps covering the clip, one axis at a time. With a clip
// from 0 to 500, base 0 and size 1000, a scroll of 50 would bare the left edge and becomes 0,
// while -700 would bare the right edge and becomes 500 - 1000 = -500. The right edge is tested
// last, so it decides when the picture is smaller than the clip.
void ClampScroll(const ClampInput& in, std::int32_t& scrollX, std::int32_t& scrollY) {
    const auto clamp = [](float clip, float clipSize, std::int32_t base, std::int32_t size, std::int32_t& scroll) {
        if (clip < static_cast<float>(base + scroll)) {
            scroll = static_cast<std::int32_t>(clip) - base;
        }
        if (clip + clipSize >= static_cast<float>(base + size + scroll)) {
            scroll = static_cast<std::int32_t>(clip + clipSize) - size - base;
        }
    };
    clamp(in.clipX, in.clipW, in.baseX, in.width, scrollX);
    clamp(in.clipY, in.clipH, in.baseY, in.height, scrollY);
}

// The subtraction is unsigned: a code below the first one wraps to a huge number, so one
// comparison tests both ends of the range 0x11112000 to 0x11112FFF.
bool IsRobotPrototype(const EntityPrototype& prototype) {
    constexpr std::uint32_t kFirstRobotCode = 0x11112000u;
    constexpr std::uint32_t kRobotCodes = 4096;
    return prototype.GetType() - kFirstRobotCode < kRobotCodes;
}

} // namespace global_map

namespace {

using global_map::MapPoint;

// Both the window and the view answer this command with 0 and keep it from the default worker.
constexpr std::int32_t kMayDropCommand = 4;
// The engine's key code the view swallows.
constexpr std::intptr_t kSwallowedKey = 71;
// How often the title and icons are rebuilt while nothing has marked the view dirty.
constexpr std::int32_t kRefreshesPerSecond = 10;
constexpr std::size_t kReservedQuads = 1024;
constexpr float kGridLineWidth = 2.0f;
const engine::Color4F kGridColour(0.792f, 0.905f, 0.925f, 1.0f);
// Half the sides of the squares a tooltip looks in around the cursor.
constexpr float kMarkReach = 8.0f;
constexpr float kUnitReach = 4.0f;
// Marks of this type get an icon on the map; the tooltip names marks of other types as well.
constexpr std::int32_t kQuestMark = 4;
constexpr std::uint32_t kParamNation = 0x20000000u;
// The party units' kinds, and the item class of the scanners.
constexpr std::int32_t kRangerKind = 0;
constexpr std::int32_t kCriminalKind = 2;
constexpr std::int32_t kPirateKind = 3;
constexpr std::int32_t kScannerItemClass = 22;
constexpr std::int32_t kLastPrototypeIndex = 9999;
// The text under this key is one run of characters, each the label of one grid row, from the top
// down.
constexpr const char* kRowLabelsKey = "global_map_coordinates";
constexpr const char* kCellWithLabel = "[%s:%d]";
constexpr const char* kCellWithoutLabel = "[%d:%d]";
constexpr float kCoordinateInset = 3.0f;
constexpr float kDegreesPerRadian = 180.0f / std::numbers::pi_v<float>;

// ----- the view's state

struct ViewState {
    // Set by LeftDown and cleared by StopDragging, either on LeftUp or from Update once no button
    // is held.
    bool dragging = false;
    // The picture stands at base plus scroll. Dragging changes the scroll, and Clamp limits it to
    // what the clip allows.
    std::int32_t scrollX = 0;
    std::int32_t scrollY = 0;
    // The picture's place at zero scroll. Zooming moves it so that the picture grows and shrinks
    // around its own centre.
    std::int32_t baseX = 0;
    std::int32_t baseY = 0;
    // Starts true so that the first show builds the icons without waiting for the timer.
    bool dirty = true;
    engine::DrawNode* grid = nullptr; // retained
    DialogImage* mapImage = nullptr;
    DialogText* mapTitle = nullptr;
    DialogText* coordinate = nullptr;
    DialogItem* toolTips = nullptr;
    DialogImage* viewPoint = nullptr;
};

// What all map views share: one window at a time shows one.
struct MapState {
    // Keyed by the view item's id; an entry lives from Create to Destroy.
    std::map<std::int32_t, std::unique_ptr<ViewState>> views;
    // Counts Update messages to space out the requests for the party's places. Create sets it back
    // to 0, which makes the first Update of a new view send one at once.
    std::int32_t updates = 0;
    // A pool that Rebuild fills again from the front. Each quad is allocated on its own, so its
    // address holds while the vector grows.
    std::vector<std::unique_ptr<LabelQuad>> quads;
    // The quads before this index belong to the current rebuild; those from it on are left over
    // from a fuller one and are not drawn.
    std::size_t used = 0;
    StepTimer timer;
    // Tells "read, but empty" from "not read yet", so an empty text is not looked up again on each
    // mouse move.
    bool labelsRead = false;
    std::vector<std::string> rowLabels;
};

MapState& Shared() {
    static MapState state;
    return state;
}

// Null for an item that has had no Create or has been through Destroy; Item_GlobalMapView then
// falls back to the default worker.
ViewState* StateOf(const DialogItem* item) {
    auto found = Shared().views.find(item->Id);
    return found != Shared().views.end() ? found->second.get() : nullptr;
}

// ----- the player's robot and its world

Client* TheClient() {
    return GetClient();
}

bool InGame(const Client& client) {
    return client.gameInterface.IsInGame() != Interface::kNotInGame;
}

// The class code is tested first because static_cast does not check the real type. A null entity
// stays null, so the result of a getter can be passed straight in.
Active* AsActive(Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive)
               ? static_cast<Active*>(entity)
               : nullptr;
}

// The robot's place stands for the player; its holder's while the robot
// stands inside a location.
Active* ReferenceObject(Client& client) {
    Active* robot = AsActive(client.gameInterface.GetHolder());
    if (robot == nullptr) {
        return nullptr;
    }
    // Goes up one holder at most; a holder that is not an Active is passed over, and the robot
    // itself is used.
    Active* holder = robot->GetSlot().HasHolder() ? AsActive(robot->GetSlot().GetHolder()) : nullptr;
    return holder != nullptr ? holder : robot;
}

World* CurrentWorld(Client& client) {
    return client.gameInterface.GetCurrentWorld();
}

// 0 without a world, which WorldToMap answers with the picture's middle.
std::int32_t RadiusOf(Client& client) {
    World* world = CurrentWorld(client);
    return world != nullptr ? world->terrain.worldRadius : 0;
}

// Uses the picture's current, zoomed size. The point is relative to the picture's corner, so
// callers add base and scroll to get a place on the screen.
MapPoint MapPointOf(Client& client, const DialogImage& image, float x, float y) {
    return global_map::WorldToMap(x, y, image.W, image.H, RadiusOf(client));
}

// Without a picture or a viewport there is nothing to limit against, and the scroll stays as it
// is.
void Clamp(ViewState& state) {
    const ItemViewport* clip = state.mapImage != nullptr ? state.mapImage->GetViewport() : nullptr;
    if (clip == nullptr) {
        return;
    }
    const DialogRectF& r = clip->logical;
    global_map::ClampScroll({r.x, r.y, r.w, r.h, state.baseX, state.baseY, state.mapImage->W, state.mapImage->H},
                            state.scrollX, state.scrollY);
}

// ----- the view's messages

void Notify(DialogItem* view, DialogItem* target, std::intptr_t code) {
    // The view names itself as the reporter through its id, in the form a ChildNotify handler
    // expects. A missing target is skipped, so callers need not check for the tooltip item.
    DialogSystem* system = view->GetDialogSystem();
    if (target != nullptr && system != nullptr) {
        system->CallWorker(target->Id, DialogMessage::ChildNotify, code, view->Id);
    }
}

template <class Kind>
Kind* Child(DialogItem* view, const char* name, Kind* (DialogItem::*as)()) {
    // A missing child gives null, so the code that uses these pointers has to test them.
    DialogItem* child = view->FindChild(name);
    return child != nullptr ? (child->*as)() : nullptr;
}

// Picks the world's picture and scrolls the player's place to the middle. With a picture 1000 wide
// and the player at 750, the scroll becomes 500 - 750 = -250, which moves that point to baseX +
// 500. When a condition fails, the scroll and the picture's sprite stay as they were.
void CentreOnPlayer(ViewState& state, Client& client) {
    Active* robot = AsActive(client.gameInterface.GetHolder());
    World* world = CurrentWorld(client);
    if (!InGame(client) || robot == nullptr || robot->GetWorld() == nullptr || world == nullptr ||
        state.mapImage == nullptr) {
        return;
    }
    DialogImage& image = *state.mapImage;
    image.SetSpriteName(world->globalMapPath);
    // ReferenceObject cannot return null here, as the holder was already found to be an Active
    // above.
    const engine::Vec3 at = ReferenceObject(client)->GetPosition();
    const MapPoint point = MapPointOf(client, image, at.x, at.y);
    state.scrollX = static_cast<std::int32_t>(static_cast<float>(image.W / 2) - point.x);
    state.scrollY = static_cast<std::int32_t>(static_cast<float>(image.H / 2) - point.y);
    // The base must be set before Clamp, which measures the picture's edges from it.
    state.baseX = image.X;
    state.baseY = image.Y;
    Clamp(state);
}

void Create(DialogItem* view, Client& client) {
    auto made = std::make_unique<ViewState>();
    ViewState& state = *made;
    state.grid = engine::DrawNode::create(kGridLineWidth);
    // The view keeps its own reference to the grid node for as long as it lives; Destroy gives it
    // back.
    if (state.grid != nullptr) {
        state.grid->retain();
    }
    state.mapImage = Child(view, "MapImage", &DialogItem::AsImage);
    state.mapTitle = Child(view, "MapTitle", &DialogItem::AsText);
    state.coordinate = Child(view, "Coordinate", &DialogItem::AsText);
    state.toolTips = view->FindChild("ToolTips");
    state.viewPoint = Child(view, "ViewPoint", &DialogItem::AsImage);
    // Set here as well because CentreOnPlayer may return before it reaches its own assignment.
    if (state.mapImage != nullptr) {
        state.baseX = state.mapImage->X;
        state.baseY = state.mapImage->Y;
    }
    Shared().updates = 0;
    // Moving the pointer hands over ownership but not the object, so the reference taken above
    // stays valid for the call below.
    Shared().views[view->Id] = std::move(made);
    CentreOnPlayer(state, client);
}

void Destroy(DialogItem* view) {
    auto found = Shared().views.find(view->Id);
    if (found == Shared().views.end()) {
        return;
    }
    // The release must come before the erase, which destroys the state and with it the pointer to
    // the node.
    if (found->second->grid != nullptr) {
        found->second->grid->release();
    }
    Shared().views.erase(found);
}

void RequestPartyPlaces(Client& client) {
    NetBitStream stream;
    stream.WriteUInt8(MsgRequestPartyPosition);
    client.Send(stream);
}

// The MouseEnter undoes the MouseLeave that LeftDown sent to the tooltip item.
void StopDragging(DialogItem* view, ViewState& state) {
    state.dragging = false;
    Notify(view, state.toolTips, DialogMessage::MouseEnter);
    state.dirty = true;
}

void Update(DialogItem* view, ViewState& state, Client& client) {
    MapState& shared = Shared();
    // True at 0, at one period, at two periods and so on.
    if (shared.updates % global_map::kPartyRequestPeriod == 0) {
        RequestPartyPlaces(client);
    }
    ++shared.updates;
    DialogSystem* system = view->GetDialogSystem();
    // Ends a drag whose LeftUp did not reach the view, for example with the button let go
    // elsewhere. A press time of 0 counts as a button that is up; either button being held keeps
    // the drag alive.
    const bool buttonHeld = system != nullptr && (system->leftPressTimeMs != 0 || system->rightPressTimeMs != 0);
    if (state.dragging && !buttonHeld) {
        StopDragging(view, state);
    }
}

// Splits the text into UTF-8 characters: the lead byte tells how many bytes follow it. One Latin
// letter followed by one Cyrillic letter is three bytes and gives two labels, of one and two
// bytes. A character cut off at the end of the text gives a shorter label, since substr stops at
// the end.
const std::vector<std::string>& RowLabels(Client& client) {
    MapState& shared = Shared();
    if (!shared.labelsRead) {
        // Set before the text is read, so the lookup happens once whatever it returns. An empty
        // text leaves no labels, and ShowCell then names rows by number.
        shared.labelsRead = true;
        const std::string text = client.GetText(kRowLabelsKey);
        for (std::size_t at = 0; at < text.size();) {
            const int length = 1 + Utf8TrailingBytes(static_cast<std::uint8_t>(text[at]));
            shared.rowLabels.push_back(text.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        }
    }
    return shared.rowLabels;
}

// The grid cell under the cursor, named in the "Coordinate" text placed at
// the cell's corner.
void ShowCell(ViewState& state, Client& client, DialogSystem& system) {
    DialogImage* image = state.mapImage;
    DialogText* text = state.coordinate;
    // The size test guards the two divisions below.
    if (image == nullptr || text == nullptr || image->W == 0 || image->H == 0) {
        return;
    }
    // The cursor's place as a fraction of the picture, measured from the position that the last
    // show gave it. Outside the picture the text keeps its last place and content.
    const float t = (system.logicalX - static_cast<float>(image->X)) / static_cast<float>(image->W);
    const float u = (system.logicalY - static_cast<float>(image->Y)) / static_cast<float>(image->H);
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) {
        return;
    }
    // The fraction times the number of cells, cut to a whole number, is a cell index counted from
    // 0. With ten cells, t = 0.34 gives column 3 and u = 0.12 gives row 1.
    const auto column = static_cast<std::int32_t>(t * global_map::kGridCells);
    const auto row = static_cast<std::int32_t>(u * global_map::kGridCells);
    const std::int32_t x =
        image->X + static_cast<std::int32_t>(kCoordinateInset) + column * image->W / global_map::kGridCells;
    const std::int32_t y =
        image->Y + static_cast<std::int32_t>(kCoordinateInset) + row * image->H / global_map::kGridCells;
    // Move is given a distance, hence the subtraction of the text's current place.
    text->Move(x - text->X, y - text->Y, true);
    const std::vector<std::string>& labels = RowLabels(client);
    // The label list may be shorter than the grid; rows beyond it are named by number. Columns and
    // numbered rows are shown counting from 1, so with the labels A, B, C the cell at row 1,
    // column 3 reads "[B:4]".
    if (row >= 0 && static_cast<std::size_t>(row) < labels.size()) {
        text->SetTextFormat(kCellWithLabel, labels[static_cast<std::size_t>(row)].c_str(), column + 1);
    } else {
        text->SetTextFormat(kCellWithoutLabel, row + 1, column + 1);
    }
    text->RebuildText(false);
}

void MouseMove(DialogItem* view, ViewState& state, Client& client, std::intptr_t recordParam) {
    DialogSystem* system = view->GetDialogSystem();
    if (system == nullptr) {
        return;
    }
    const auto* record = reinterpret_cast<const DialogInputRecord*>(recordParam);
    if (state.dragging) {
        const float scale = GetDialogServices().GetInterfaceScale();
        if (record != nullptr && scale > 0.0f) {
            // The record holds the mouse's movement in screen units, while the scroll is in
            // interface units: at a scale of 2, a movement of 10 scrolls by 5. The scale was
            // tested above because it is a divisor.
            state.scrollX += static_cast<std::int32_t>(record->value1 / scale);
            state.scrollY += static_cast<std::int32_t>(record->value2 / scale);
        }
        if (client.gameInterface.GetHolder() != nullptr) {
            Clamp(state);
        }
        state.dirty = true;
    } else {
        // While dragging, the tooltip item is left alone so that it stays in the state LeftDown
        // put it in.
        Notify(view, state.toolTips, DialogMessage::MouseEnter);
    }
    ShowCell(state, client, *system);
}

// Doubles the picture around its own centre. A base of 100 with a width of 400 becomes -100 with a
// width of 800, and the centre stays at 300. The scroll is the distance from that centre, so it
// doubles too, which keeps the same map place in the middle. At the greatest width nothing
// happens.
void ZoomIn(ViewState& state, Client& client) {
    DialogImage* image = state.mapImage;
    if (image == nullptr || image->W >= global_map::kMaxWidth) {
        return;
    }
    // The base and the scroll are worked out from the old size, so they must come before the size
    // is doubled.
    state.baseX -= image->W / 2;
    state.baseY -= image->H / 2;
    state.scrollX = static_cast<std::int32_t>(static_cast<float>(state.scrollX) / static_cast<float>(image->W) *
                                              static_cast<float>(image->W) * 2.0f);
    state.scrollY = static_cast<std::int32_t>(static_cast<float>(state.scrollY) / static_cast<float>(image->H) *
                                              static_cast<float>(image->H) * 2.0f);
    image->W *= 2;
    image->H *= 2;
    state.dirty = true;
    if (state.coordinate != nullptr) {
        state.coordinate->Restore();
    }
    // The limits depend on the new size and base, so the clamp comes last.
    if (client.gameInterface.GetHolder() != nullptr) {
        Clamp(state);
    }
}

// The inverse of ZoomIn: the scroll is halved along with the picture. A base of -100 with a width
// of 800 returns to 100 with a width of 400.
void ZoomOut(ViewState& state, Client& client) {
    DialogImage* image = state.mapImage;
    if (image == nullptr || image->W <= global_map::kMinWidth) {
        return;
    }
    state.scrollX = static_cast<std::int32_t>(static_cast<float>(state.scrollX) / static_cast<float>(image->W) *
                                              static_cast<float>(image->W / 2));
    state.scrollY = static_cast<std::int32_t>(static_cast<float>(state.scrollY) / static_cast<float>(image->H) *
                                              static_cast<float>(image->H / 2));
    // Here the size changes first, because the base moves by half of the new size; ZoomIn uses
    // half of the old size, which is the same amount.
    image->W /= 2;
    image->H /= 2;
    state.baseX += image->W / 2;
    state.baseY += image->H / 2;
    state.dirty = true;
    if (state.coordinate != nullptr) {
        state.coordinate->Suspend();
    }
    // A smaller picture has less room to scroll, so a scroll that was valid before may now bare an
    // edge.
    if (client.gameInterface.GetHolder() != nullptr) {
        Clamp(state);
    }
}

// ----- tooltips and the units' looks

const Nation* PlayerNation(Active& robot) {
    return entity_services::GetNation(static_cast<std::int32_t>(robot.GetParam(kParamNation)));
}

// A unit of the player's nation or of a friend of it.
bool Friendly(Active& robot, const PartyMember& unit) {
    // The unit's position field holds its nation's id here. When the player's nation has no record
    // there are no relations to ask, and just units with the same nation id count as friendly.
    const Nation* nation = PlayerNation(robot);
    if (nation != nullptr) {
        return nation->GetRelation(unit.position) == Nation::kRelationFriend;
    }
    return unit.position == static_cast<std::int32_t>(robot.GetParam(kParamNation));
}

// Relation comes before kind: an unfriendly unit gets the pirate colour whatever its kind. A
// friendly unit of a kind not listed gets the clean colour.
std::size_t UnitColourIndex(Active& robot, const PartyMember& unit) {
    if (!Friendly(robot, unit)) {
        return RenderSettingsRecord::kPirate;
    }
    switch (unit.kindValue) {
    case kRangerKind:
        return RenderSettingsRecord::kRanger;
    case kCriminalKind:
        return RenderSettingsRecord::kCriminal;
    case kPirateKind:
        return RenderSettingsRecord::kPirate;
    default:
        return RenderSettingsRecord::kClean;
    }
}

// The prototype's name is used for robots that have one. A prototype id of 0, an unknown
// prototype, one that is not a robot or one without a name falls back to the name sent with the
// unit.
std::string UnitName(Client& client, const PartyMember& unit) {
    EntityPrototype* prototype = unit.prototypeId != 0 ? GetPrototypeByIndex(unit.prototypeId) : nullptr;
    if (prototype != nullptr && global_map::IsRobotPrototype(*prototype) && !prototype->GetName().empty()) {
        return client.GetPrototypeName(*prototype);
    }
    return unit.name;
}

bool Within(float x, float y, float cx, float cy, float reach) {
    return std::fabs(x - cx) < reach && std::fabs(y - cy) < reach;
}

// Writes a line for each world mark and then for each party unit near the cursor. The answer says
// whether anything was written, and on kWorkNotHandled Dispatch goes on to the default worker.
std::int32_t ToolTip(DialogItem* view, ViewState& state, Client& client, DialogText* text) {
    Active* robot = AsActive(client.gameInterface.GetHolder());
    World* world = CurrentWorld(client);
    DialogSystem* system = view->GetDialogSystem();
    if (text == nullptr || robot == nullptr || world == nullptr || state.mapImage == nullptr || system == nullptr) {
        return kWorkNotHandled;
    }
    const DialogImage& image = *state.mapImage;
    // The same sum of base and scroll that Item_GlobalMapView_Show places the picture by, so the
    // tooltip matches what is drawn.
    const float originX = static_cast<float>(state.baseX + state.scrollX);
    const float originY = static_cast<float>(state.baseY + state.scrollY);
    const float cx = system->logicalX;
    const float cy = system->logicalY;
    bool written = false;
    // Puts a line break before each entry but the first, so the text neither starts nor ends with
    // an empty line.
    const auto beginEntry = [&] {
        if (written) {
            text->AppendNewLine();
        }
        written = true;
    };
    for (const WorldMark& mark : world->marks) {
        const MapPoint p = MapPointOf(client, image, static_cast<float>(mark.x), static_cast<float>(mark.y));
        if (Within(originX + p.x, originY + p.y, cx, cy, kMarkReach)) {
            beginEntry();
            text->AppendText(client.GetText(mark.name).c_str());
        }
    }
    const VisibleSystem* visible = client.visibleSystem.get();
    for (const PartyMember& unit : client.gameInterface.partyList) {
        const MapPoint p =
            MapPointOf(client, image, static_cast<float>(unit.firstValue), static_cast<float>(unit.secondValue));
        if (!Within(originX + p.x, originY + p.y, cx, cy, kUnitReach)) {
            continue;
        }
        beginEntry();
        if (visible != nullptr) {
            // Element 0 of the colour is alpha, so the red, green and blue handed on are elements
            // 1 to 3.
            const ArgbColour& colour = visible->settings.relationColours[UnitColourIndex(*robot, unit)];
            text->AppendColor(colour[1], colour[2], colour[3]);
        }
        text->AppendText(UnitName(client, unit).c_str());
        // Under the same condition as the opening above, so the colour tags stay paired.
        if (visible != nullptr) {
            text->AppendColorEnd();
        }
    }
    text->RebuildText(false);
    return written ? kWorkHandled : kWorkNotHandled;
}

// Messages that break out of the switch still reach the default worker; those that return are kept
// from it. The state is a reference, so the caller must have found it already.
std::int32_t Dispatch(DialogItem* view, ViewState& state, Client& client, std::uint32_t message, std::intptr_t param1,
                      std::intptr_t param2) {
    switch (message) {
    case DialogMessage::Update:
        Update(view, state, client);
        break;
    case DialogMessage::LeftDown:
        state.dragging = true;
        // To the tooltip item it looks as if the mouse had left, for as long as the picture is
        // being dragged.
        Notify(view, state.toolTips, DialogMessage::MouseLeave);
        break;
    case DialogMessage::LeftUp:
        StopDragging(view, state);
        break;
    case DialogMessage::MouseMove:
        MouseMove(view, state, client, param1);
        break;
    // Turning the wheel down enlarges the map and turning it up shrinks it. Both are reported as
    // handled even at the size limit, where nothing changes.
    case DialogMessage::WheelDown:
        ZoomIn(state, client);
        return kWorkHandled;
    case DialogMessage::WheelUp:
        ZoomOut(state, client);
        return kWorkHandled;
    case DialogMessage::MouseEnter:
    case DialogMessage::MouseLeave:
        Notify(view, state.toolTips, message);
        break;
    case DialogMessage::KeyDown:
        if (param1 == kSwallowedKey) {
            return kWorkHandled;
        }
        break;
    case DialogMessage::ToolTipsRefresh:
        return kWorkHandled;
    case DialogMessage::ToolTipsRequest:
        // The tooltip asks the hovered view itself, naming itself or it.
        if (param2 == view->Id || (state.toolTips != nullptr && param2 == state.toolTips->Id)) {
            // For this message the first parameter is the text item to fill, passed as an integer.
            const std::int32_t answer = ToolTip(view, state, client, reinterpret_cast<DialogText*>(param1));
            if (answer == kWorkHandled) {
                return answer;
            }
        }
        break;
    case DialogMessage::Command:
        if (param1 == kMayDropCommand) {
            return 0;
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(view, message, param1, param2);
}

// ----- drawing

using Symbol = RenderSettingsRecord::MapSymbol;

bool IsScanner(std::int32_t prototypeId) {
    // Ids outside the range of valid prototype indices, 0 among them, are refused before the
    // lookup.
    if (prototypeId < 1 || prototypeId > kLastPrototypeIndex) {
        return false;
    }
    EntityPrototype* prototype = GetPrototypeByIndex(prototypeId);
    // The class check must come before the cast, as itemClass exists on item prototypes alone.
    if (prototype == nullptr ||
        !class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kItem))) {
        return false;
    }
    return static_cast<ItemPrototype*>(prototype)->itemClass == kScannerItemClass;
}

// Indexed by a unit's kind, so the order is fixed: 0 ranger, 1 clean, 2 criminal, 3 pirate. It has
// to stay in step with the kind constants above.
constexpr Symbol kKindSymbols[] = {RenderSettingsRecord::kMapPlayerRanger, RenderSettingsRecord::kMapPlayerClean,
                                   RenderSettingsRecord::kMapPlayerCrime, RenderSettingsRecord::kMapPlayerPirate};

// Scanners are recognised before the relation is looked at, so an unfriendly scanner shows the
// scanner symbol and not the pirate one.
Symbol UnitSymbol(Active& robot, const PartyMember& unit) {
    if (IsScanner(unit.prototypeId)) {
        return RenderSettingsRecord::kMapScaner;
    }
    if (!Friendly(robot, unit)) {
        return RenderSettingsRecord::kMapPlayerPirate;
    }
    // Guards the table against a kind outside it, which is shown as clean.
    const bool known = unit.kindValue >= 0 && unit.kindValue < static_cast<std::int32_t>(std::size(kKindSymbols));
    return known ? kKindSymbols[unit.kindValue] : RenderSettingsRecord::kMapPlayerClean;
}

// Hands out the next pooled quad and allocates one when the pool is used up. After 30 icons, a
// rebuild with 20 allocates nothing and leaves 10 quads idle.
LabelQuad& NextQuad(MapState& shared) {
    if (shared.used == shared.quads.size()) {
        shared.quads.push_back(std::make_unique<LabelQuad>());
    }
    return *shared.quads[shared.used++];
}

// An icon centred on a map place (interface units), kept only when it
// lies inside the picture's clip.
void AddIcon(MapState& shared, VisibleSystem* visible, Symbol symbol, float x, float y, const ItemViewport* clip) {
    if (visible == nullptr) {
        return;
    }
    SpriteShader& sprite = visible->mapSprites[symbol];
    const MapSymbolSettings& size = visible->settings.mapSymbols[symbol];
    // Half the size to each side of the place: a symbol 16 wide at x = 100 starts at 92.
    const auto left = static_cast<std::int32_t>(x - static_cast<float>(size.widthPixels) / 2.0f);
    const auto top = static_cast<std::int32_t>(y - static_cast<float>(size.heightPixels) / 2.0f);
    if (clip != nullptr) {
        const DialogRectF& r = clip->logical;
        // One corner outside is enough to drop the icon; touching the clip's edge exactly still
        // counts as inside.
        if (static_cast<float>(left) < r.x || static_cast<float>(top) < r.y ||
            static_cast<float>(left + size.widthPixels) > r.x + r.w ||
            static_cast<float>(top + size.heightPixels) > r.y + r.h) {
            return;
        }
    }
    // Tested before NextQuad, so that a symbol without a frame does not use up a quad.
    if (sprite.GetCurrentFrame() == nullptr) {
        return;
    }
    LabelQuad& quad = NextQuad(shared);
    // Icons with the same symbol share one sprite, so its rectangle must be set right before the
    // quad is filled from it.
    sprite.SetRectScaled(left, top, size.widthPixels, size.heightPixels);
    quad.filled = sprite.FillQuadCommand(quad.command, quad.quad) != 0;
}

void ShowTitle(ViewState& state, Client& client, World& world, Active& reference) {
    if (state.mapTitle == nullptr) {
        return;
    }
    const engine::Vec3 at = reference.GetPosition();
    // The title is the named zone around the player's place, or the world's name when there is
    // none; both are text keys.
    const Zone* zone = world.zones.FindNamedZoneAt(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y));
    state.mapTitle->SetText(client.GetText(zone != nullptr ? zone->name : world.worldName).c_str());
    state.mapTitle->RebuildText(true);
}

// Collects the title and the icons that the following frames draw. The caller has made sure that
// there is a map picture.
void Rebuild(ViewState& state, Client& client, World& world, Active& reference) {
    state.dirty = false;
    ShowTitle(state, client, world, reference);
    MapState& shared = Shared();
    // Gives the whole pool back without freeing it, so the quads are filled again in place.
    shared.used = 0;
    // True on the first rebuild alone; afterwards the capacity stays above 0.
    if (shared.quads.capacity() == 0) {
        shared.quads.reserve(kReservedQuads);
    }
    const DialogImage& image = *state.mapImage;
    const ItemViewport* clip = image.GetViewport();
    const float originX = static_cast<float>(state.baseX + state.scrollX);
    const float originY = static_cast<float>(state.baseY + state.scrollY);
    VisibleSystem* visible = client.visibleSystem.get();
    // Quest marks are added before the units, and the quads are submitted in that order.
    for (const WorldMark& mark : world.marks) {
        if (mark.type == kQuestMark) {
            const MapPoint p = MapPointOf(client, image, static_cast<float>(mark.x), static_cast<float>(mark.y));
            AddIcon(shared, visible, RenderSettingsRecord::kMapQuest, originX + p.x, originY + p.y, clip);
        }
    }
    Active* robot = AsActive(client.gameInterface.GetHolder());
    for (const PartyMember& unit : client.gameInterface.partyList) {
        const MapPoint p =
            MapPointOf(client, image, static_cast<float>(unit.firstValue), static_cast<float>(unit.secondValue));
        AddIcon(shared, visible, UnitSymbol(robot != nullptr ? *robot : reference, unit), originX + p.x, originY + p.y,
                clip);
    }
}

// Nine lines each way at every tenth of the picture, for the pictures that
// are neither the smallest nor the largest.
void DrawGrid(ViewState& state, engine::Renderer& renderer) {
    engine::DrawNode* grid = state.grid;
    if (grid == nullptr) {
        return;
    }
    // The node keeps its lines from one frame to the next, so they must be cleared or the grid
    // would pile up and stay behind after zooming or scrolling.
    grid->clear();
    const DialogImage& image = *state.mapImage;
    if (image.W > global_map::kMinWidth && image.W < global_map::kMaxWidth) {
        const DialogRectF& r = image.GetScreenRect();
        const float stepX = r.w / static_cast<float>(global_map::kGridCells);
        const float stepY = r.h / static_cast<float>(global_map::kGridCells);
        for (std::int32_t i = 1; i < global_map::kGridCells; ++i) {
            const float x = r.x + stepX * static_cast<float>(i);
            if (x < r.x + r.w) {
                // Screen rectangles count y downwards; FlipY turns it into the upward y the
                // renderer draws with.
                grid->drawLine(engine::Vec2(x, FlipY(r.y)), engine::Vec2(x, FlipY(r.y + r.h)), kGridColour);
            }
            const float y = r.y + stepY * static_cast<float>(i);
            grid->drawLine(engine::Vec2(r.x, FlipY(y)), engine::Vec2(r.x + r.w, FlipY(y)), kGridColour);
        }
    }
    // Nothing here adds the node to a scene, so it is drawn by visiting it directly. At the
    // smallest and largest size it is empty.
    grid->visit(&renderer, engine::Mat4::IDENTITY, 0);
}

// Turns the camera's right vector into an angle in degrees. The arc cosine covers just 0 to 180,
// so the sign of y picks the half: a right vector of (0, 1) gives 360 - 90 = 270, and (0, -1)
// gives 90.
float ViewRotation(const GameCamera& camera) {
    engine::Vec3 right = camera.right;
    NormalizeIfLong(right);
    // Rounding can push x slightly past 1 or -1, for which acos returns NaN; the clamp prevents
    // that.
    const float alpha = std::acos(std::fmax(-1.0f, std::fmin(1.0f, right.x)));
    return right.y >= 0.0f ? (2.0f * std::numbers::pi_v<float> - alpha) * kDegreesPerRadian : alpha * kDegreesPerRadian;
}

// The player's own marker and the view direction's picture on its place.
void DrawPlayer(ViewState& state, Client& client, Active& reference) {
    // Runs on each show rather than through the pooled quads, so the marker follows the player
    // between rebuilds. It is placed by the same sum of base, scroll and map point as the icons.
    const DialogImage& image = *state.mapImage;
    const engine::Vec3 at = reference.GetPosition();
    const MapPoint p = MapPointOf(client, image, at.x, at.y);
    const float x = static_cast<float>(state.baseX + state.scrollX) + p.x;
    const float y = static_cast<float>(state.baseY + state.scrollY) + p.y;
    if (VisibleSystem* visible = client.visibleSystem.get()) {
        SpriteShader& sprite = visible->mapSprites[RenderSettingsRecord::kMapPlayerClean];
        const MapSymbolSettings& size = visible->settings.mapSymbols[RenderSettingsRecord::kMapPlayerClean];
        sprite.SetRectScaled(static_cast<std::int32_t>(x - static_cast<float>(size.widthPixels) / 2.0f),
                             static_cast<std::int32_t>(y - static_cast<float>(size.heightPixels) / 2.0f),
                             size.widthPixels, size.heightPixels);
        sprite.Draw();
    }
    if (DialogImage* pointer = state.viewPoint) {
        // Centres the pointer on the marker. The geometry is updated last, once place and angle
        // are both set.
        pointer->X = static_cast<std::int32_t>(x) - pointer->W / 2;
        pointer->Y = static_cast<std::int32_t>(y) - pointer->H / 2;
        pointer->Angle = ViewRotation(client.gameInterface.camera);
        pointer->UpdateGeometry();
    }
}

} // namespace

std::int32_t Menu_GlobalMap(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Command && param1 == kMayDropCommand) {
        return 0;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// Create and Destroy are handled apart from the other messages because the view's state does not
// exist before the one or after the other, and Dispatch needs it. Both then run the default worker
// as well.
std::int32_t Item_GlobalMapView(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    Client* client = TheClient();
    if (item == nullptr || client == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    if (message == DialogMessage::Create) {
        Create(item, *client);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    if (message == DialogMessage::Destroy) {
        Destroy(item);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    ViewState* state = StateOf(item);
    if (state == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    return Dispatch(item, *state, *client, message, param1, param2);
}

// Draws from back to front: the map picture, the grid, the icons, then the player's marker. It
// returns 1 whether or not anything could be drawn.
std::int32_t Item_GlobalMapView_Show(DialogItem* item) {
    Client* client = TheClient();
    ViewState* state = item != nullptr ? StateOf(item) : nullptr;
    if (client == nullptr || state == nullptr || state->mapImage == nullptr || !InGame(*client)) {
        return 1;
    }
    Active* reference = ReferenceObject(*client);
    World* world = CurrentWorld(*client);
    engine::Director* director = engine::Director::getInstanceIfExists();
    engine::Renderer* renderer = director != nullptr ? director->getRenderer() : nullptr;
    if (reference == nullptr || world == nullptr || renderer == nullptr) {
        return 1;
    }
    DialogImage& image = *state->mapImage;
    // The picture's place is derived anew on each show, so drag and zoom need to change just base
    // and scroll. ShowCell reads the place written here.
    image.X = state->baseX + state->scrollX;
    image.Y = state->baseY + state->scrollY;
    image.UpdateGeometry();
    if (image.WorkerShow != nullptr) {
        image.WorkerShow(&image);
    }
    const auto now = static_cast<std::int32_t>(client->GetWorldClock().clientTimeMs);
    // A dirty view is rebuilt at once, without asking the timer. Otherwise the timer lets it
    // through up to ten times a second, which picks up units that have moved.
    if (state->dirty || Shared().timer.Tick(kRefreshesPerSecond, now)) {
        Rebuild(*state, *client, *world, *reference);
    }
    const ItemViewport* viewport = image.GetViewport();
    // The scissor works in pixels, unlike Clamp and AddIcon, which use the viewport's logical
    // rectangle.
    const DialogRectF clip = viewport != nullptr ? viewport->pixels : DialogRectF{};
    // The clip lasts to the end of the function, so it covers the grid, the icons and the player's
    // marker.
    ScissorClip scope(clip.x, clip.y, clip.w, clip.h);
    DrawGrid(*state, *renderer);
    MapState& shared = Shared();
    // Stops at used, not at the pool's size, as the quads beyond it hold icons of an earlier
    // rebuild.
    for (std::size_t i = 0; i < shared.used; ++i) {
        shared.quads[i]->Submit();
    }
    DrawPlayer(*state, *client, *reference);
    return 1;
}

// The view has two entries: its messages go to Item_GlobalMapView, its drawing to the show
// function, which is registered through a separate call.
void RegisterGlobalMapWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_GlobalMap", &Menu_GlobalMap);
    system.AddWorkFunction("Item_GlobalMapView", &Item_GlobalMapView);
    system.AddWorkShowFunction("Item_GlobalMapView_Show", &Item_GlobalMapView_Show);
}
