/*
 * Lets the player compose the decals on the piloted robot: a list of entries, one per slot, is
 * drawn into one tinted picture that covers both a flat texture and a turning 3D model. Button,
 * slider and drag handlers edit an entry or the selection in the shared state and then call
 * Rebuild, which redraws slots, frame and pictures from the list. Opening binds the items before
 * the hooks are installed and before the first Rebuild, since both read the bound items. Edits
 * stay local until Send writes them to a message; a robot update with a new decal list reloads the
 * entries.
 */
#include "classes/client/dialogsystem/workfunctions/game/menu_color.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/person.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/vantor/renderer/render_math.h"
#include "classes/world/world_manager.h"
#include "engine/core/mat4.h"
#include "engine/renderer/texture_2d.h"
#include "engine/scene/sprite.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace color_menu {
namespace {

// Slots the robot has without any extra item; SlotCount adds the colour slots of the item in robot
// slot 13.
constexpr std::int32_t kBaseSlots = 5;
constexpr std::int32_t kSlotsItemSlot = 13;
// Bytes per pixel of the pictures handled here, in the order red, green, blue, alpha.
constexpr std::size_t kChannels = 4;
// Side of the square texture in pixels. Entry positions are in these units, not in screen units.
constexpr std::int32_t kEdge = decals::kTextureSize;
constexpr std::int32_t kSmallSide = 2;
constexpr std::int32_t kOpenSound = 3;
// Screen units the frame stands out from the decal on each side. ShowSelected subtracts it and
// DragFrame adds it back, so both must use the same value.
constexpr std::int32_t kFrameMargin = 4;
constexpr std::uint8_t kOpaque = 255;
constexpr float kByte = 255.0f;

// The robot's update brought a new decal list.
constexpr std::uintptr_t kNewPartList = 0x20;
// The first two codes are param1 of an ObservedEvent message, the next three are param1 of a
// ChildNotify message.
constexpr std::intptr_t kSubjectGone = 0;
constexpr std::intptr_t kSubjectChanged = 1;
constexpr std::intptr_t kMouseEnter = 16;
constexpr std::intptr_t kMouseLeave = 17;
constexpr std::intptr_t kPositionChanged = 31;

// Model view steps.
constexpr float kScaleStep = 0.01f;
constexpr float kScaleMost = 4.0f;
// The turn values are nominal: Turn applies the degree factor twice, so 90 here turns the model by
// about 1.57 real degrees and 360 by about 6.28.
constexpr float kTurnNormal = 90.0f;
constexpr float kTurnFine = 30.0f;
constexpr float kTurnWhole = 360.0f;
// Nominal as well: about 0.52 real degrees for each Update message while the model turns by
// itself.
constexpr float kTurnPerStep = 30.0f;

// Stencil steps: plain, with Shift, with Ctrl.
struct Steps {
    std::int32_t plain;
    std::int32_t shift;
    std::int32_t ctrl;
};
constexpr Steps kSideSteps{5, 50, 1};
constexpr Steps kUpSteps{5, 50, 1};
// Down has a table of its own because its steps are shorter than those of Up: from y 100, a plain
// step up gives 95 and a plain step down from there gives 99.
constexpr Steps kDownSteps{4, 20, 1};
// Highest rotation value; the rotate button goes from 3 back to 0, so there are four positions.
constexpr std::uint8_t kLastTurn = 3;

constexpr const char* kBlendName = "ui/color/blend";
constexpr const char* kBlend3dName = "ui/color/blend3d";
constexpr const char* kCurrentBlendName = "ui/color/current_blend";
constexpr const char* kChannelPictureNames[3] = {"ui/color/red", "ui/color/green", "ui/color/blue"};
constexpr const char* kChannelSliderNames[3] = {"ColorRed", "ColorGreen", "ColorBlue"};
constexpr const char* kChannelBlendNames[3] = {"ColorBlendRed", "ColorBlendGreen", "ColorBlendBlue"};

// One row of the slot list. Either pointer may be null when the layout has no such image, and the
// users of both check for that.
struct Slot {
    DialogImage* picture = nullptr;
    DialogImage* state = nullptr;
};

// The window's items; all null while it is closed.
struct Controls {
    // Needed for the keyboard state, sound and child lookup; with no system, Shift and Ctrl count
    // as not held.
    DialogSystem* system = nullptr;
    // Null means the window is closed, and Rebuild then does nothing.
    DialogItem* root = nullptr;
    DialogItem* toolTips = nullptr;
    DialogModel* model = nullptr;
    // The robot's texture laid out flat. Its rectangle on screen is the base for converting
    // between frame and texture positions.
    DialogImage* modelTexture = nullptr;
    DialogImage* modelBlend = nullptr;
    DialogItem* frame = nullptr;
    // Index i here shows entry i of the list; there may be more slots than entries or than
    // SlotCount allows.
    std::vector<Slot> slots;
    // The three slot images are not shown as slots themselves: TakeLook copies their shader to a
    // slot's state image to mark it.
    DialogImage* slotEmpty = nullptr;
    DialogImage* slotGreen = nullptr;
    DialogImage* slotRed = nullptr;
    DialogItem* changeWindow = nullptr;
    DialogSlider* channelSliders[3] = {};
    DialogImage* colorBlend = nullptr;
    DialogImage* channelBlends[3] = {};
};

// What the window keeps between messages. Close resets the controls, the observer and the texture;
// the entries and the selection stay until the next opening replaces them.
struct State {
    Controls controls;
    // The decals in blending order. An entry with prototypeId 0 is marked for removal and still
    // takes up a slot.
    std::vector<ColorMenuEntry> entries;
    // True from opening until the first press of a rotate button, which stops the automatic turn
    // for as long as the window stays open.
    bool turning = false;
    // Index into entries, or -1 for none. Erasing or reloading entries does not adjust it, so it
    // may lie past the end and has to be range checked before use.
    std::int32_t selected = -1;
    // Copy of the entry taken when the change window opens, written back by its Cancel button.
    ColorMenuEntry saved;
    // Subscribes the dialog to the robot, which brings the ObservedEvent messages that Menu_Color
    // handles.
    std::unique_ptr<ObserverDialog> observer;
    // The preview's painted texture in the render layer.
    std::intptr_t blendTexture = 0;
};

// Built at the first call and shared by the two work functions and the button hooks, which have no
// other way to pass state to each other.
State& TheState() {
    static State state;
    return state;
}

DialogImage* ImageOf(DialogItem* item) {
    return item != nullptr ? item->AsImage() : nullptr;
}

// The type is checked before the static cast, so an item of another class under the expected name
// gives null instead of a wrong pointer.
DialogSlider* SliderOf(DialogItem* item) {
    return item != nullptr && DialogClass::IsSlider(item->GetType()) ? static_cast<DialogSlider*>(item) : nullptr;
}

DialogItem* Child(DialogItem* parent, const char* name) {
    return parent != nullptr ? parent->FindChild(name) : nullptr;
}

Entity* EntityById(std::int32_t id) {
    Client* client = GetClient();
    return client != nullptr && client->worldManager ? client->worldManager->GetEntityById(id) : nullptr;
}

// The robot the hero pilots; looked up anew each time.
Robot* PlayerRobot() {
    Client* client = GetClient();
    Entity* holder = client != nullptr ? client->gameInterface.GetHolder() : nullptr;
    return holder != nullptr && !holder->IsDeleted() && class_code::IsKindOf(holder->GetType(), class_code::kRobot)
               ? static_cast<Robot*>(holder)
               : nullptr;
}

// Null without a client or world, for an unknown id, and for a prototype that is not an item,
// since the dynamic cast turns both null and a wrong class into null.
const ItemPrototype* DecalPrototype(std::int32_t prototypeId) {
    Client* client = GetClient();
    EntityPrototype* prototype =
        client != nullptr && client->worldManager ? client->worldManager->GetPrototypeByIndex(prototypeId) : nullptr;
    return dynamic_cast<const ItemPrototype*>(prototype);
}

std::string IconName(const ActivePrototype& prototype) {
    Client* client = GetClient();
    const ResourceListEntry* entry =
        client != nullptr ? client->GetResourceLists().shaders.GetEntry(prototype.icon) : nullptr;
    return entry != nullptr ? entry->name : std::string();
}

// Takes the scale apart from the entry so that OnStencilScale can try a size before storing it. On
// failure it returns false and leaves the picture untouched.
bool LoadPicture(const ColorMenuEntry& entry, std::int32_t scale, DecalPicture& picture) {
    const ItemPrototype* prototype = DecalPrototype(entry.prototypeId);
    if (prototype == nullptr) {
        return false;
    }
    trafaret::Icon icon;
    if (!entity_services::LoadTrafaretIcon(decals::PictureName(IconName(*prototype), scale), icon)) {
        return false;
    }
    picture.width = icon.width;
    picture.height = icon.height;
    picture.rgba = std::move(icon.rgba);
    return true;
}

DecalTint CurrentTint() {
    const trafaret::Correction correction = entity_services::TrafaretCorrection();
    return DecalTint{correction.red, correction.green, correction.blue, correction.maxAlpha};
}

bool HeldEither(const DialogSystem* system, std::int32_t left, std::int32_t right) {
    return system != nullptr && (system->IsKeyDown(left) || system->IsKeyDown(right));
}

bool ShiftHeld() {
    return HeldEither(TheState().controls.system, DialogKey::LeftShift, DialogKey::RightShift);
}

bool CtrlHeld() {
    return HeldEither(TheState().controls.system, DialogKey::LeftCtrl, DialogKey::RightCtrl);
}

// Replaces the picture's pixels; nothing while it has no texture.
void Upload(DialogImage* image, const std::vector<std::uint8_t>& rgba, std::int32_t width, std::int32_t height) {
    engine::Sprite* sprite = image != nullptr ? image->GetSprite().GetCurrentFrame() : nullptr;
    engine::Texture2D* texture = sprite != nullptr ? sprite->getTexture() : nullptr;
    if (texture != nullptr) {
        texture->updateWithData(rgba.data(), 0, 0, width, height);
    }
}

// Copies the shader of one image to another, which is how a slot changes its marking; a missing
// image on either side leaves things as they are.
void TakeLook(DialogImage* image, const DialogImage* look) {
    if (image != nullptr && look != nullptr) {
        image->CopyShader(*look);
    }
}

// The selected entry when it may be changed: in range and not marked for
// removal.
ColorMenuEntry* EditableSelected() {
    // The range check matters because the selection can outlive its entry, for example when the
    // last entry of the list is erased while selected.
    State& state = TheState();
    if (state.selected < 0 || static_cast<std::size_t>(state.selected) >= state.entries.size()) {
        return nullptr;
    }
    ColorMenuEntry& entry = state.entries[static_cast<std::size_t>(state.selected)];
    return entry.prototypeId != 0 ? &entry : nullptr;
}

// Turns the preview by `degrees` scaled as the window always has: the half
// angle takes the degree factor twice.
void Turn(const engine::Vec3& axis, float degrees) {
    DialogModel* model = TheState().controls.model;
    if (model == nullptr) {
        return;
    }
    constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;
    // For 90 degrees: 90 * 0.01745 * 0.5 * 0.01745 is about 0.0137 radians as the half angle, so
    // the model turns by about 0.0274 radians. Dropping one factor would make every turn about 57
    // times larger.
    const float half = degrees * kRadiansPerDegree * 0.5f * kRadiansPerDegree;
    const float s = std::sin(half);
    engine::Mat4 rotation;
    QuatToRotationMatrix(engine::Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half)), rotation);
    engine::Mat4 orientation;
    // The model keeps its orientation as three vectors, so they are laid out as the columns of a
    // 4x4 matrix for the multiplication and read back from the same places afterwards.
    for (std::size_t column = 0; column < 3; ++column) {
        const engine::Vec3& v = model->orientation[column];
        orientation.m[column * 4] = v.x;
        orientation.m[column * 4 + 1] = v.y;
        orientation.m[column * 4 + 2] = v.z;
        orientation.m[column * 4 + 3] = 0.0f;
    }
    engine::Mat4 turned;
    engine::Mat4::multiply(orientation, rotation, &turned);
    for (std::size_t column = 0; column < 3; ++column) {
        model->orientation[column] =
            engine::Vec3(turned.m[column * 4], turned.m[column * 4 + 1], turned.m[column * 4 + 2]);
    }
}

// Shift wins when Ctrl is held as well, the same as in StepOf.
float ButtonTurnDegrees() {
    if (ShiftHeld()) {
        return kTurnWhole;
    }
    return CtrlHeld() ? kTurnFine : kTurnNormal;
}

std::int32_t StepOf(const Steps& steps) {
    if (ShiftHeld()) {
        return steps.shift;
    }
    return CtrlHeld() ? steps.ctrl : steps.plain;
}

// Adds in 32 bits and then limits to the 16-bit range, so a step at the edge stops there instead
// of wrapping: 32760 + 50 gives 32767.
std::int16_t Shifted(std::int16_t value, std::int32_t by) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value + by, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

// ---- the composition

// Places the frame over the selected decal and shows it, tinted, in the
// four colour pictures.
void ShowSelected(const ColorMenuEntry& entry, DecalPicture& picture, const DecalTint& tint) {
    Controls& c = TheState().controls;
    if (c.frame != nullptr && c.modelTexture != nullptr) {
        const float x0 = static_cast<float>(c.modelTexture->X);
        const float y0 = static_cast<float>(c.modelTexture->Y);
        // Screen units per texture pixel. With a ratio of 0.5, x0 of 10, an entry at x 100 and a
        // picture 64 wide, the frame gets X = 50 + 10 - 4 = 56 and W = 32 + 8 = 40.
        const float ratioX = static_cast<float>(c.modelTexture->W) / static_cast<float>(kEdge);
        const float ratioY = static_cast<float>(c.modelTexture->H) / static_cast<float>(kEdge);
        SetItemVisible(c.frame, true);
        c.frame->X = static_cast<std::int32_t>(static_cast<float>(entry.x) * ratioX + x0 - kFrameMargin);
        c.frame->Y = static_cast<std::int32_t>(static_cast<float>(entry.y) * ratioY + y0 - kFrameMargin);
        c.frame->W = static_cast<std::int32_t>(static_cast<float>(picture.width) * ratioX + 2 * kFrameMargin);
        c.frame->H = static_cast<std::int32_t>(static_cast<float>(picture.height) * ratioY + 2 * kFrameMargin);
        c.frame->UpdateGeometry();
    }
    // The same tint the composite gets through ApplyTint has to be worked out here, because this
    // picture does not pass through it. A red of 200 under a tint of 128 gives 200 * 128 / 255 =
    // 100.
    const std::uint8_t red = static_cast<std::uint8_t>(entry.red * tint.red / 255);
    const std::uint8_t green = static_cast<std::uint8_t>(entry.green * tint.green / 255);
    const std::uint8_t blue = static_cast<std::uint8_t>(entry.blue * tint.blue / 255);
    // The whole picture takes the one colour and keeps its own alpha up to the ceiling, so the
    // decal's shape still shows.
    for (std::size_t at = 0; at + kChannels <= picture.rgba.size(); at += kChannels) {
        picture.rgba[at] = red;
        picture.rgba[at + 1] = green;
        picture.rgba[at + 2] = blue;
        picture.rgba[at + 3] = std::min(picture.rgba[at + 3], tint.alphaCeiling);
    }
    // The sprite is created anew for the current size, since rotation, scale and selection change
    // the picture's width and height. It has to exist before Upload, which needs its texture.
    if (c.colorBlend != nullptr &&
        c.colorBlend->CreateSpriteWithRawData(kCurrentBlendName, picture.width, picture.height)) {
        Upload(c.colorBlend, picture.rgba, picture.width, picture.height);
    }
    const std::uint8_t channels[3] = {red, green, blue};
    // Fills a 2 by 2 opaque picture with a single channel, so a red of 100 shows as the colour
    // (100, 0, 0).
    for (std::size_t k = 0; k < 3; ++k) {
        std::vector<std::uint8_t> small(static_cast<std::size_t>(kSmallSide * kSmallSide) * kChannels, 0);
        for (std::size_t at = 0; at < small.size(); at += kChannels) {
            small[at + k] = channels[k];
            small[at + 3] = kOpaque;
        }
        Upload(c.channelBlends[k], small, kSmallSide, kSmallSide);
    }
}

// Puts the slots back to their empty state before the entries are drawn over them: pictures
// hidden, usable slots marked empty and those from SlotCount on marked red.
void ShowSlots() {
    State& state = TheState();
    Controls& c = state.controls;
    const std::int32_t count = SlotCount();
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
        if (c.slots[i].picture != nullptr) {
            c.slots[i].picture->Flags &= ~DialogItemFlag::Visible;
            // Menu_ColorSlotItem reads this index on a click to learn which entry was chosen.
            c.slots[i].picture->UserData = static_cast<std::int32_t>(i);
        }
        TakeLook(c.slots[i].state, static_cast<std::int32_t>(i) < count ? c.slotEmpty : c.slotRed);
    }
}

void ShowEntrySlot(std::size_t index, const ColorMenuEntry& entry) {
    State& state = TheState();
    Controls& c = state.controls;
    if (index >= c.slots.size()) {
        return;
    }
    const Slot& slot = c.slots[index];
    // Checked before the selection, so an entry marked for removal looks red and keeps its picture
    // hidden even while selected.
    if (entry.prototypeId == 0) {
        TakeLook(slot.state, c.slotRed);
        return;
    }
    const ItemPrototype* prototype = DecalPrototype(entry.prototypeId);
    if (prototype == nullptr) {
        return;
    }
    if (slot.picture != nullptr) {
        slot.picture->Flags |= DialogItemFlag::Visible;
        ShowShaderIcon(slot.picture, prototype->icon);
    }
    // The selection outranks the mark for a newly dropped item. A decal already on the robot
    // matches neither case and keeps the look ShowSlots gave it.
    if (static_cast<std::int32_t>(index) == state.selected) {
        TakeLook(slot.state, c.slotGreen);
    } else if (entry.sourceItem != 0) {
        TakeLook(slot.state, c.slotRed);
    }
}

// Redraws the whole window from the entries; handlers call it after a change instead of updating
// single items. It costs a full-size blend and a texture creation each time.
void Rebuild() {
    State& state = TheState();
    Controls& c = state.controls;
    if (c.root == nullptr) {
        return;
    }
    // Hidden first and shown again by ShowSelected, so the frame stays hidden when nothing is
    // selected or the selected decal has no picture.
    SetItemVisible(c.frame, false);
    ShowSlots();
    const DecalTint tint = CurrentTint();
    // Starts fully transparent: zero in the alpha bytes as well as in the colours.
    std::vector<std::uint8_t> composite(static_cast<std::size_t>(kEdge) * kEdge * kChannels, 0);
    for (std::size_t j = 0; j < state.entries.size(); ++j) {
        ColorMenuEntry& entry = state.entries[j];
        ShowEntrySlot(j, entry);
        DecalPicture picture;
        // The slot has already been drawn at this point, so a decal whose picture cannot be loaded
        // still shows in the list but is left out of the composite.
        if (entry.prototypeId == 0 || !LoadPicture(entry, entry.scale, picture)) {
            continue;
        }
        // Rotation comes before the clamp, because the clamp needs the width and height of the
        // picture as it will be blended, and a rotation may swap them.
        decals::Rotate(picture, entry.rotation);
        decals::ClampPosition(entry, picture.width, picture.height);
        decals::Blend(composite, picture, entry);
        if (static_cast<std::int32_t>(j) == state.selected) {
            ShowSelected(entry, picture, tint);
        }
    }
    // Tinted once, after the last decal is in, so the correction applies to the finished picture.
    decals::ApplyTint(composite, tint);
    Upload(c.modelBlend, composite, kEdge, kEdge);
    const std::intptr_t texture = entity_services::CreateTrafaretTexture(kBlend3dName, composite.data());
    // With 0 the model and the state keep the texture they had, so a failed creation does not
    // blank the preview.
    if (texture != 0) {
        state.blendTexture = texture;
        if (c.model != nullptr) {
            c.model->renderValue = texture;
        }
    }
}

// Discards what the player has not sent, including dropped items, and reads the robot's decals
// again. Without a robot the list ends up empty. The selection is left alone, so callers that need
// a valid one set it themselves.
void LoadFromRobot() {
    State& state = TheState();
    state.entries.clear();
    const Robot* robot = PlayerRobot();
    if (robot == nullptr) {
        return;
    }
    for (const TrafaretPart& part : robot->GetTrafaretParts()) {
        ColorMenuEntry entry;
        entry.prototypeId = part.prototypeId;
        entry.red = part.tintR;
        entry.green = part.tintG;
        entry.blue = part.tintB;
        entry.x = part.x;
        entry.y = part.y;
        entry.rotation = part.turns;
        // The part's count is what this window uses as the picture's scale.
        entry.scale = part.count;
        state.entries.push_back(entry);
    }
}

// Adds an item dragged into the window as a new entry. Nothing is sent yet; the entity id is kept
// so that Send can name the item to the server.
bool Drop(std::int32_t entityId) {
    State& state = TheState();
    const Entity* entity = EntityById(entityId);
    if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kItem)) {
        return false;
    }
    const auto* prototype = dynamic_cast<const ItemPrototype*>(entity->GetPrototype());
    // The limit compares the full list, so an entry marked for removal still blocks its slot. With
    // 5 slots and 5 entries, one of them marked, a drop is refused.
    if (prototype == nullptr || prototype->itemClass != item_class::kClass23 ||
        static_cast<std::int32_t>(state.entries.size()) >= SlotCount()) {
        return false;
    }
    ColorMenuEntry entry;
    entry.prototypeId = prototype->GetId();
    entry.sourceItem = entityId;
    state.entries.push_back(entry);
    // The first decal in an empty list is selected at once, so the edit buttons act on it; later
    // drops leave the selection as it is.
    if (state.entries.size() == 1) {
        state.selected = 0;
    }
    Rebuild();
    return true;
}

// The server id of a dropped item while it is a live item.
std::uint32_t SourceServerId(std::int32_t entityId) {
    const Entity* entity = EntityById(entityId);
    // The mask compares the upper 16 bits of the type alone, so the lower bits may hold anything.
    if (entity == nullptr || entity->IsDeleted() || (entity->GetType() & 0xFFFF0000u) != class_code::kItem) {
        return 0;
    }
    const std::int32_t serverId = entity->GetServerId();
    // Both 0 and -1 count as no server id and come out as 0.
    return serverId == 0 || serverId == -1 ? 0 : static_cast<std::uint32_t>(serverId);
}

// Writes the entries as a message and sends it if the writer accepts them. SourceServerId is
// passed along to turn the local entity ids of dropped items into server ids. The local list is
// not touched here.
void Send() {
    Client* client = GetClient();
    NetBitStream stream;
    if (client != nullptr && decals::WriteApplyColors(stream, TheState().entries, &SourceServerId)) {
        client->Send(stream);
    }
}

// ---- the buttons

void OnChange() {
    State& state = TheState();
    ColorMenuEntry* entry = EditableSelected();
    if (entry == nullptr) {
        return;
    }
    state.saved = *entry;
    const std::uint8_t channels[3] = {entry->red, entry->green, entry->blue};
    for (std::size_t k = 0; k < 3; ++k) {
        if (DialogSlider* slider = state.controls.channelSliders[k]) {
            slider->SetPosition(static_cast<float>(channels[k]) / kByte);
        }
    }
    if (state.controls.changeWindow != nullptr) {
        state.controls.changeWindow->Restore();
    }
}

void OnDelete() {
    State& state = TheState();
    if (state.selected < 0 || static_cast<std::size_t>(state.selected) >= state.entries.size()) {
        return;
    }
    const auto at = state.entries.begin() + state.selected;
    at->prototypeId = 0;
    // A decal of the robot stays, so that sending removes it there.
    if (at->sourceItem != 0) {
        // A dropped item is not on the robot yet, so its entry can simply go. The following
        // entries move down by one, and the unchanged selection index then points at the next of
        // them.
        state.entries.erase(at);
    }
    Rebuild();
}

void OnCancel() {
    State& state = TheState();
    if (state.selected < 0 || static_cast<std::size_t>(state.selected) >= state.entries.size()) {
        return;
    }
    state.entries[static_cast<std::size_t>(state.selected)] = state.saved;
    if (state.controls.changeWindow != nullptr) {
        state.controls.changeWindow->Suspend();
    }
    Rebuild();
}

void OnModelScale(float by) {
    DialogModel* model = TheState().controls.model;
    if (model == nullptr) {
        return;
    }
    // The limit for the direction of the step is the one tested, so a model at the upper limit can
    // still shrink and one at the lower limit can still grow.
    if (by > 0.0f ? model->Scale < kScaleMost : model->Scale > 0.0f) {
        model->Scale += by;
    }
}

void OnModelTurn(const engine::Vec3& axis, float sign) {
    Turn(axis, sign * ButtonTurnDegrees());
    // A turn by hand ends the automatic one, which would otherwise carry the model away from the
    // chosen view.
    TheState().turning = false;
}

// Common path of the move and rotate buttons: applies the change to the selected entry and
// redraws, or does nothing when there is no entry that may be changed.
template <typename Change>
void OnStencil(Change change) {
    if (ColorMenuEntry* entry = EditableSelected()) {
        change(*entry);
        Rebuild();
    }
}

void OnStencilScale(std::int32_t by) {
    ColorMenuEntry* entry = EditableSelected();
    if (entry == nullptr) {
        return;
    }
    const std::int32_t scale = entry->scale + by;
    DecalPicture picture;
    // The new size is stored only when it fits the byte and a picture for it can be loaded. A
    // decal without a picture for the next scale therefore keeps its present one.
    if (scale >= 1 && scale <= std::numeric_limits<std::uint8_t>::max() && LoadPicture(*entry, scale, picture)) {
        entry->scale = static_cast<std::uint8_t>(scale);
        Rebuild();
    }
}

// Reads the three sliders together, whichever of them moved, and writes them to the entry at once;
// Cancel relies on the saved copy to undo this. The product is cut, not rounded: 0.5 * 255 gives
// 127.
void OnSliderMoved() {
    State& state = TheState();
    ColorMenuEntry* entry = EditableSelected();
    if (entry == nullptr) {
        return;
    }
    std::uint8_t* channels[3] = {&entry->red, &entry->green, &entry->blue};
    for (std::size_t k = 0; k < 3; ++k) {
        if (const DialogSlider* slider = state.controls.channelSliders[k]) {
            *channels[k] = static_cast<std::uint8_t>(std::clamp(slider->GetPosition(), 0.0f, 1.0f) * kByte);
        }
    }
    Rebuild();
}

// Wraps an action without parameters in the hook's signature. A null button is skipped, so a
// layout may leave out a button.
void OnClick(DialogItem* button, std::function<void()> action) {
    if (button != nullptr) {
        button->SetHookEventFunc(DialogHook::ButtonClick,
                                 [action = std::move(action)](DialogItem*, std::int32_t) { action(); });
    }
}

// ---- the frame

std::int32_t DragFrame(DialogItem* frame) {
    State& state = TheState();
    Controls& c = state.controls;
    DialogSystem* system = frame != nullptr ? frame->GetDialogSystem() : nullptr;
    if (system == nullptr || !frame->HasFlag(DialogItemFlag::Dragging)) {
        return 0;
    }
    // A press time of 0 means the left button is up, which ends the drag.
    if (system->leftPressTimeMs == 0) {
        frame->Flags &= ~DialogItemFlag::Dragging;
        return 0;
    }
    const auto cx = static_cast<std::int32_t>(system->logicalX);
    const auto cy = static_cast<std::int32_t>(system->logicalY);
    // The anchor is the cursor position of the last step, so each step moves the frame by the
    // difference since then.
    if (cx != frame->DragAnchorX || cy != frame->DragAnchorY) {
        frame->Move(cx - frame->DragAnchorX, cy - frame->DragAnchorY, false);
        frame->DragAnchorX = cx;
        frame->DragAnchorY = cy;
    }
    if (c.modelTexture == nullptr) {
        return 0;
    }
    const DialogImage& area = *c.modelTexture;
    const std::int32_t beforeX = frame->X;
    const std::int32_t beforeY = frame->Y;
    // The outer max decides when the frame is larger than the area: with the area at 100, 200
    // wide, and a frame 220 wide, min gives at most 80 and max brings it back to 100, the left
    // edge.
    frame->X = std::max(std::min(frame->X, area.X + area.W - frame->W), area.X);
    frame->Y = std::max(std::min(frame->Y, area.Y + area.H - frame->H), area.Y);
    ColorMenuEntry* entry = EditableSelected();
    if (entry != nullptr && frame->HasFlag(DialogItemFlag::Visible)) {
        const float ratioX = static_cast<float>(area.W) / static_cast<float>(kEdge);
        const float ratioY = static_cast<float>(area.H) / static_cast<float>(kEdge);
        // The reverse of the placement in ShowSelected: at a ratio of 0.5, a frame 46 units into
        // the area gives (46 + 4) / 0.5 = 100.
        entry->x = static_cast<std::int16_t>(static_cast<float>(frame->X - area.X + kFrameMargin) / ratioX);
        entry->y = static_cast<std::int16_t>(static_cast<float>(frame->Y - area.Y + kFrameMargin) / ratioY);
        // Rebuild places the frame again from the entry's whole-number position, which can lose a
        // unit: at a ratio of 1.5 an offset of 46 gives x 33 and comes back as 45. Restoring the
        // dragged place keeps the frame from slipping away from the cursor.
        const std::int32_t keptX = frame->X;
        const std::int32_t keptY = frame->Y;
        Rebuild();
        frame->X = keptX;
        frame->Y = keptY;
        frame->UpdateGeometry();
    } else if (frame->X != beforeX || frame->Y != beforeY) {
        frame->UpdateGeometry();
    }
    return 0;
}

// ---- opening and closing

void Bind(DialogItem* root) {
    State& state = TheState();
    Controls c;
    c.system = root->GetDialogSystem();
    c.root = root;
    c.toolTips = root->FindChild("ToolTips");
    DialogItem* model = root->FindChild("Model");
    c.model = model != nullptr && model->GetType() == DialogClass::Model ? static_cast<DialogModel*>(model) : nullptr;
    c.modelTexture = ImageOf(root->FindChild("ModelTexture"));
    c.modelBlend = ImageOf(root->FindChild("ModelBlend"));
    c.frame = root->FindChild("ModelCurrentBlendLight");
    if (DialogItem* slots = root->FindChild("Slots"); slots != nullptr && c.system != nullptr) {
        std::vector<DialogItem*> children;
        c.system->GetChildren(slots->Id, children);
        for (DialogItem* child : children) {
            c.slots.push_back(Slot{ImageOf(child->FindChild("Slot")), ImageOf(child->FindChild("State"))});
        }
    }
    c.slotEmpty = ImageOf(root->FindChild("SlotEmpty"));
    c.slotGreen = ImageOf(root->FindChild("SlotGreen"));
    c.slotRed = ImageOf(root->FindChild("SlotRed"));
    c.changeWindow = root->FindChild("ChangeWindow");
    // Sliders and channel pictures are searched for inside the change window, so without that
    // window they are null.
    for (std::size_t k = 0; k < 3; ++k) {
        c.channelSliders[k] = SliderOf(Child(c.changeWindow, kChannelSliderNames[k]));
        c.channelBlends[k] = ImageOf(Child(c.changeWindow, kChannelBlendNames[k]));
    }
    c.colorBlend = ImageOf(Child(c.changeWindow, "ColorBlend"));
    state.controls = std::move(c);
}

// Must run after Bind, because the change window and the frame are taken from the bound controls.
void InstallHooks(DialogItem* root) {
    const engine::Vec3 zAxis(0.0f, 0.0f, 1.0f);
    const engine::Vec3 yAxis(0.0f, 1.0f, 0.0f);
    DialogItem* change = TheState().controls.changeWindow;
    OnClick(root->FindChild("Color"), [] { Send(); });
    OnClick(root->FindChild("Change"), [] { OnChange(); });
    OnClick(root->FindChild("Delete"), [] { OnDelete(); });
    OnClick(root->FindChild("Clear"), [] {
        // Clear does not empty the robot: it drops the unsent edits and shows the decals the robot
        // has now.
        LoadFromRobot();
        Rebuild();
    });
    OnClick(Child(change, "Apply"), [] {
        // The sliders have already changed the entry, so Apply just hides the window; the server
        // hears of it when the Color button sends.
        if (DialogItem* window = TheState().controls.changeWindow) {
            window->Suspend();
        }
    });
    OnClick(Child(change, "Cancel"), [] { OnCancel(); });
    OnClick(root->FindChild("ModelScaleAdd"), [] { OnModelScale(kScaleStep); });
    OnClick(root->FindChild("ModelScaleRemove"), [] { OnModelScale(-kScaleStep); });
    // The axis is captured by value because the hook runs long after this function has returned.
    OnClick(root->FindChild("ModelRotateRight"), [zAxis] { OnModelTurn(zAxis, -1.0f); });
    OnClick(root->FindChild("ModelRotateLeft"), [zAxis] { OnModelTurn(zAxis, 1.0f); });
    OnClick(root->FindChild("ModelRotateUp"), [yAxis] { OnModelTurn(yAxis, 1.0f); });
    OnClick(root->FindChild("ModelRotateDown"), [yAxis] { OnModelTurn(yAxis, -1.0f); });
    OnClick(root->FindChild("ModelTrafaretRight"),
            [] { OnStencil([](ColorMenuEntry& e) { e.x = Shifted(e.x, StepOf(kSideSteps)); }); });
    OnClick(root->FindChild("ModelTrafaretLeft"),
            [] { OnStencil([](ColorMenuEntry& e) { e.x = Shifted(e.x, -StepOf(kSideSteps)); }); });
    // Texture y grows downwards, so Up subtracts and Down adds.
    OnClick(root->FindChild("ModelTrafaretUp"),
            [] { OnStencil([](ColorMenuEntry& e) { e.y = Shifted(e.y, -StepOf(kUpSteps)); }); });
    OnClick(root->FindChild("ModelTrafaretDown"),
            [] { OnStencil([](ColorMenuEntry& e) { e.y = Shifted(e.y, StepOf(kDownSteps)); }); });
    OnClick(root->FindChild("ModelTrafaretRotate"),
            [] { OnStencil([](ColorMenuEntry& e) { e.rotation = e.rotation >= kLastTurn ? 0 : e.rotation + 1; }); });
    OnClick(root->FindChild("ModelTrafaretPlus"), [] { OnStencilScale(1); });
    OnClick(root->FindChild("ModelTrafaretMinus"), [] { OnStencilScale(-1); });
    if (DialogItem* frame = TheState().controls.frame) {
        frame->WorkerLoop = &DragFrame;
    }
}

// Gives the preview the robot's own model, scale and shaders, and shows the same shader flat in
// the texture area. The resource lists are set before the indices that refer to them.
void ShowRobot(const Robot& robot) {
    Controls& c = TheState().controls;
    Client* client = GetClient();
    const auto* prototype = dynamic_cast<const ObjectPrototype*>(robot.GetPrototype());
    if (c.model != nullptr && client != nullptr && prototype != nullptr) {
        c.model->SetModelList(&client->GetResourceLists().models);
        c.model->SetShaderList(&client->GetResourceLists().shaders);
        c.model->Model = prototype->model;
        c.model->secondShader = prototype->detailShader;
        c.model->renderFlag = prototype->detailParam;
        c.model->scaleVector = prototype->scale;
        c.model->Shader = robot.GetShaderIndex();
    }
    if (c.modelTexture != nullptr) {
        ShowShaderIcon(c.modelTexture, robot.GetShaderIndex());
    }
}

void Open(DialogItem* root) {
    State& state = TheState();
    // Comes first: the rest of the opening works through the controls that Bind fills.
    Bind(root);
    InstallHooks(root);
    Controls& c = state.controls;
    state.turning = true;
    state.selected = -1;
    if (c.changeWindow != nullptr) {
        c.changeWindow->Suspend();
    }
    state.observer.reset();
    if (Robot* robot = PlayerRobot()) {
        // Ties the robot's events to this window by the root's id.
        state.observer = std::make_unique<ObserverDialog>(robot, root->Id, c.system);
        ShowRobot(*robot);
    }
    if (c.modelBlend != nullptr) {
        // The sprites for the composite and the channels have a fixed size and are made once here.
        // Upload does nothing for an image without a texture, so they must exist before Rebuild.
        c.modelBlend->CreateSpriteWithRawData(kBlendName, kEdge, kEdge);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        if (c.channelBlends[k] != nullptr) {
            c.channelBlends[k]->CreateSpriteWithRawData(kChannelPictureNames[k], kSmallSide, kSmallSide);
        }
    }
    if (c.system != nullptr) {
        c.system->PlaySound(kOpenSound);
    }
    LoadFromRobot();
    if (!state.entries.empty()) {
        state.selected = 0;
    }
    Rebuild();
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Color, true);
}

// Undoes the opening. The controls are cleared last, because the steps before still reach the
// model through them.
void Close() {
    State& state = TheState();
    state.observer.reset();
    Controls& c = state.controls;
    if (state.blendTexture != 0) {
        entity_services::ReleaseTrafaretTexture(state.blendTexture);
        state.blendTexture = 0;
    }
    if (c.model != nullptr) {
        // The model must not keep the handle of the texture that has just been released.
        c.model->renderValue = 0;
    }
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Color, false);
    state.controls = Controls{};
}

} // namespace

const std::vector<ColorMenuEntry>& Entries() {
    return TheState().entries;
}

std::int32_t SelectedIndex() {
    return TheState().selected;
}

// 5 plus the color_slots value of the item in the robot's slot 13, so an item with 3 gives 8.
// Without a robot or such an item it is 5. Worked out at each call, so a change of that item
// counts from the next Rebuild or drop.
std::int32_t SlotCount() {
    const Robot* robot = PlayerRobot();
    const Entity* item =
        robot != nullptr ? EntityById(static_cast<std::int32_t>(robot->GetSlotItem(kSlotsItemSlot))) : nullptr;
    return kBaseSlots + (item != nullptr ? item->GetVar(vars::color_slots) : 0);
}

bool IsTurning() {
    return TheState().turning;
}

} // namespace color_menu

// Worker of the window. Messages that leave the switch with a break also go to the default worker;
// those answered with a return do not.
std::int32_t Menu_Color(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    using namespace color_menu;
    State& state = TheState();
    if (item == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        Open(item);
        break;
    case DialogMessage::Refresh:
        Rebuild();
        break;
    case DialogMessage::Destroy:
        Close();
        break;
    case DialogMessage::Update:
        // The turn advances per Update message and not by elapsed time, at about 0.52 degrees
        // each, so a full turn takes some 690 updates.
        if (state.turning) {
            Turn(engine::Vec3(0.0f, 0.0f, 1.0f), kTurnPerStep);
        }
        break;
    case DialogMessage::ChildNotify:
        if ((param1 == kMouseEnter || param1 == kMouseLeave) && state.controls.toolTips != nullptr) {
            // Hover notices of the children are passed on to the tool tip item, which is the one
            // to react to them.
            state.controls.toolTips->Worker(state.controls.toolTips, DialogMessage::ChildNotify, param1, param2);
        } else if (param1 == kPositionChanged) {
            OnSliderMoved();
        }
        break;
    case DialogMessage::ToolTipsRequest:
        return 0;
    case DialogMessage::Command:
        if (param1 == inventory_command::kMayDrop) {
            const auto* query = reinterpret_cast<const DlgWrk::DropQuery*>(param2);
            DialogSystem* system = item->GetDialogSystem();
            // Accepts a drag only from another window: when source and target slot have the same
            // root, the answer is 0.
            return query != nullptr && system != nullptr &&
                           system->GetRootId(query->sourceSlotId) != system->GetRootId(query->targetId)
                       ? 1
                       : 0;
        }
        if (param1 == inventory_command::kDropPlace) {
            if (const auto* place = reinterpret_cast<const DlgWrk::SlotPlace*>(param2)) {
                // Whether the item was taken is not reported; the message gets 0 in both cases.
                Drop(place->item);
            }
            return 0;
        }
        break;
    case DialogMessage::ObservedEvent:
        if (param1 == kSubjectGone) {
            state.observer.reset();
            return 1;
        }
        if (param1 == kSubjectChanged) {
            const auto* record = reinterpret_cast<const ObserverEventArgs*>(param2);
            // Other changes of the robot are acknowledged without a reload, since a reload would
            // throw away the player's unsent edits.
            if (record != nullptr && (static_cast<std::uintptr_t>(record->extra) & kNewPartList) != 0) {
                LoadFromRobot();
                Rebuild();
            }
            return 1;
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// Worker of a slot's picture: releasing the left button on it selects the entry of that slot.
std::int32_t Menu_ColorSlotItem(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    using namespace color_menu;
    if (message == DialogMessage::Destroy) {
        return 1;
    }
    if (message == DialogMessage::LeftUp && item != nullptr) {
        State& state = TheState();
        // A click on the selected slot clears the selection, and Rebuild then leaves the frame
        // hidden. UserData is the slot index set by ShowSlots.
        state.selected = state.selected == item->UserData ? -1 : item->UserData;
        Rebuild();
        return 1;
    }
    return DialogImage::DefaultWorker(item, message, param1, param2);
}

// The names are those by which dialog layouts can refer to the two workers, so they must stay in
// step with the layouts.
void RegisterColorWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Color", &Menu_Color);
    system.AddWorkFunction("Menu_ColorSlotItem", &Menu_ColorSlotItem);
}
