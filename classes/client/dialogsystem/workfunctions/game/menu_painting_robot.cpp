/*
 * Runs the robot painting window: it loads the colour of one paint kind from the player's own or
 * the selected robot, lets sliders, number fields and a hex field change it, and writes each
 * change to that robot at once. SelectKind loads, SetColor writes, and RefreshAll and
 * RefreshSwatches bring the controls in line. They meet in one shared State, which Open binds to
 * the window's controls and Close clears. Apply sends the colour as a chat command, while Share
 * and CopyShaderLines put the material colours on the clipboard as text.
 */
#include "classes/client/dialogsystem/workfunctions/game/menu_painting_robot.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/entities/person.h"
#include "classes/entities/robot.h"
#include "classes/platforms/platform.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/platform/gl_view_impl.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace painting {
namespace {

constexpr std::uint8_t kChatChannel = 2;
constexpr std::int32_t kNoAddressee = 0;
constexpr std::intptr_t kKeyP = 139;
constexpr std::intptr_t kToolTipShow = 16;
constexpr std::intptr_t kToolTipHide = 17;
constexpr std::int32_t kWorldWithoutShop = 15;
// Drops the low 12 bits of a type, so that the compare in IsRobotExactly looks at the class part
// alone.
constexpr std::uint32_t kClassMask = 0xFFFFF000u;
constexpr std::size_t kChannels = 4;
constexpr std::size_t kHexDigits = 6;
constexpr float kByteScale = 255.0f;
constexpr const char* kHexError = "ERROR";
// The index is the channel's byte in the packed colour, 0 the lowest; the same names find the
// channel groups under "AllColor", so the order ties each slider to its byte.
const char* const kChannelNames[kChannels] = {"R", "G", "B", "A"};

// What sets one paint kind apart from the others in texts, in the dialog and in the preview.
struct KindRow {
    // The word after /changecolor; it also ends the "painting_type_" text keys used by Share.
    const char* command;
    // The child's name under both "Change" (the kind's button) and "Info" (its description).
    const char* item;
    // Scales the alpha for the preview swatch only; the colour written to the robot keeps its full
    // alpha.
    float opacityFactor;
};

// Indexed by the kind's number, so the rows must stay in the order of the kind constants.
const KindRow kKinds[kKindCount] = {
    {"main", "Main", 0.45f},  {"metal", "Metal", 0.1f},  {"pbr", "Pbr", 1.0f},     {"emission", "Emission", 1.0f},
    {"deco1", "Deco1", 0.6f}, {"deco2", "Deco2", 0.75f}, {"name1", "Name1", 1.0f}, {"name2", "Name2", 1.0f},
};

// The material kinds in the order shared texts list them.
constexpr std::array<std::int32_t, 6> kShareOrder = {kMetal, kMain, kPbr, kEmission, kDeco1, kDeco2};
// The shader script's stage names of the same kinds ("deco" is the first
// decoration there).
const char* const kShaderNames[6] = {"metal", "main", "pbr", "emission", "deco", "deco2"};

// The window's controls; unbound (all null) while it is closed, so that
// refreshes and previews touch nothing.
struct Controls {
    // Indexed by channel like kChannelNames. An entry stays null when the dialog lacks that
    // control, so users test each pointer even while the window is bound.
    std::array<DialogSlider*, kChannels> sliders{};
    std::array<DialogTextField*, kChannels> fields{};
    DialogTextField* hex = nullptr;
    DialogImage* swatch = nullptr;
    DialogImage* swatchAlpha = nullptr;
    DialogItem* helpPbr = nullptr;
    DialogItem* helpRgb = nullptr;
    // Indexed by kind; RefreshAll leaves just the current kind's entry shown.
    std::array<DialogItem*, kKindCount> infos{};
    // Set by Open once the lookups are done, whatever they found.
    bool bound = false;
};

// The window exists at most once; the state outlives it.
struct State {
    Controls controls;
    // kNone while the window is closed, and for a moment in OnHexEnter to force a reload.
    std::int32_t kind = kNone;
    // Packed with red in the lowest byte, then green, blue and alpha in the highest: red 255,
    // green 128, blue 0, alpha 255 is 0xFF0080FF.
    std::uint32_t colour = 0;
    DialogItem* toolTips = nullptr;
    // Whether the selected robot is painted instead of the player's own; follows the "SetTarget"
    // button.
    bool targetMode = false;
    // The id of the entity the colour was last loaded from. SelectKind compares it to skip
    // needless loads, and the Update message to notice a new selection.
    std::int32_t lastLoadedId = 0;
    // Ids of the entities SetColor has written to since the window opened. Ids rather than
    // pointers, since an entity may be gone by the time Close walks them.
    std::set<std::int32_t> changed;
};

// A function-local static: built on the first call and shared by every function here, so a second
// window at the same time would overwrite the first one's controls.
State& TheState() {
    static State state;
    return state;
}

// The cast keeps the low 8 bits after the shift: channel 1 of 0xFF0080FF is 0x80, 128.
std::uint8_t Channel(std::uint32_t colour, std::size_t channel) {
    return static_cast<std::uint8_t>(colour >> (8 * channel));
}

// Clears the channel's byte before putting the new one in, leaving the other three as they are:
// channel 1 of 0xFF0080FF set to 0x40 gives 0xFF0040FF.
std::uint32_t WithChannel(std::uint32_t colour, std::size_t channel, std::uint8_t value) {
    const std::uint32_t shift = 8 * static_cast<std::uint32_t>(channel);
    return (colour & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) << shift);
}

// Clamps before the cast, because converting a float outside the byte's range is undefined. The
// fraction is cut, not rounded: 0.5 gives 127.
std::uint8_t ByteOfFraction(float position) {
    if (position > 1.0f) {
        return 255;
    }
    if (position < 0.0f) {
        return 0;
    }
    return static_cast<std::uint8_t>(position * kByteScale);
}

// Unlike a test with IsKindOf, this compares the class part for equality, so classes derived from
// a robot under another code do not pass; null and deleted entities fail as well.
bool IsRobotExactly(const Entity* entity) {
    return entity != nullptr && !entity->IsDeleted() && (entity->GetType() & kClassMask) == class_code::kRobot;
}

// The kind test comes before the cast, so an entity that is no person yields null instead of a
// wrongly typed pointer.
Person* AsPainted(Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kPerson)
               ? static_cast<Person*>(entity)
               : nullptr;
}

// The player's robot, or in target mode the selected robot.
Person* GetTarget() {
    Client* client = GetClient();
    if (client == nullptr) {
        return nullptr;
    }
    // The two modes do not fall back on each other: in target mode without a selected robot the
    // result is null, and SelectKind and SetColor then do nothing.
    if (!TheState().targetMode) {
        return AsPainted(client->gameInterface.GetHolder());
    }
    Entity* selected = client->gameInterface.GetSelectedObject();
    return IsRobotExactly(selected) ? static_cast<Person*>(selected) : nullptr;
}

std::int32_t EntityIdOf(const Person& person) {
    return static_cast<std::int32_t>(person.GetId());
}

// Covers the material kinds only; everything else lands in the second decoration's slot. Name
// kinds must be handled before the call, as ValueOf does.
std::size_t SlotOf(std::int32_t kind) {
    switch (kind) {
    case kMain:
        return kColorSlotMain;
    case kMetal:
        return kColorSlotMetal;
    case kPbr:
        return kColorSlotPbr;
    case kEmission:
        return kColorSlotEmission;
    case kDeco1:
        return kColorSlotDeco1;
    default:
        return kColorSlotDeco2;
    }
}

// A shader colour channel as a byte: above 1 is 255, below 0 is 0.
std::uint32_t ChannelByte(float value) {
    if (value > 1.0f) {
        return 255;
    }
    // Cut like ByteOfFraction: 0.5 becomes 127.
    return value < 0.0f ? 0 : static_cast<std::uint32_t>(value * 255.0f);
}

std::array<float, 4> StageColourOf(const ShaderStage& stage, std::int32_t kind) {
    switch (kind) {
    case kMain:
        return stage.mainColour;
    case kMetal:
        return stage.metalColour;
    case kPbr:
        // The PBR kind has no colour of its own: its four factors take the channels' places, so
        // the R slider is metallic, G is ao, B is emission and A is smoothness.
        return {stage.pbrMetallic, stage.pbrAo, stage.pbrEmission, stage.pbrSmoothness};
    case kEmission:
        return stage.emissionColour;
    case kDeco1:
        return stage.decoColour;
    default:
        return stage.deco2Colour;
    }
}

// What a robot without a colour of a material kind is drawn with: that
// kind's colour in the first stage of its shader; 0 when its shader is a
// texture or has no stage.
std::uint32_t ShaderDefaultOf(const Person& target, std::int32_t kind) {
    const std::int32_t handle = target.GetRenderEntity().shaderHandle;
    // The range test guards the shader lookup; a handle of 0 or below counts as no shader.
    const ShaderScript* shader = handle > 0 && handle < kShaderSlotCount ? shader_GetShader(handle) : nullptr;
    if (shader == nullptr || shader->stages.empty()) {
        return 0;
    }
    const std::array<float, 4> colour = StageColourOf(shader->stages.front(), kind);
    std::uint32_t value = 0;
    for (std::size_t channel = 0; channel < colour.size(); ++channel) {
        // Channel 0 goes into the lowest byte, the same packing as State::colour: 1.0, 0.5, 0, 1.0
        // becomes 0xFF007FFF.
        value |= ChannelByte(colour[channel]) << (8 * channel);
    }
    return value;
}

// Name colours are returned as stored, 0 included. For a material kind 0 means that no colour is
// set, and the shader's own colour is taken, so the sliders start from what is drawn.
std::uint32_t ValueOf(const Person& target, std::int32_t kind) {
    if (kind == kName1 || kind == kName2) {
        return kind == kName1 ? target.GetNameColor1() : target.GetNameColor2();
    }
    const std::uint32_t colour = target.GetCurrentColor(SlotOf(kind));
    return colour != 0 ? colour : ShaderDefaultOf(target, kind);
}

void RefreshSwatches() {
    State& state = TheState();
    Controls& c = state.controls;
    if (!c.bound) {
        return;
    }
    // Alpha is left out of the hex text and the plain swatch; it shows only in the opacity of the
    // second swatch.
    const std::uint8_t r = Channel(state.colour, 0);
    const std::uint8_t g = Channel(state.colour, 1);
    const std::uint8_t b = Channel(state.colour, 2);
    if (c.hex != nullptr) {
        c.hex->SetTextFormat("%02X%02X%02X", r, g, b);
    }
    if (c.swatch != nullptr) {
        c.swatch->GetSprite().SetColor(r, g, b);
    }
    if (c.swatchAlpha != nullptr) {
        c.swatchAlpha->GetSprite().SetColor(r, g, b);
        // Without a kind there is no factor to scale the alpha by, so the opacity stays as it was.
        if (state.kind != kNone) {
            c.swatchAlpha->GetSprite().SetOpacity(SwatchOpacity(state.kind, Channel(state.colour, 3)));
        }
    }
}

void SetShown(DialogItem* item, bool shown) {
    if (item == nullptr) {
        return;
    }
    if (shown) {
        item->Restore();
    } else {
        item->Suspend();
    }
}

// Puts the loaded colour and kind into all controls. Since moving a slider runs OnSlider, a load
// can also pass through SetColor and enter the target in State::changed.
void RefreshAll() {
    State& state = TheState();
    if (!state.controls.bound) {
        return;
    }
    RefreshSwatches();
    // Copies: moving a slider runs its hook, which changes the colour
    // channel by channel.
    const Controls c = state.controls;
    const std::uint32_t colour = state.colour;
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
        const std::uint8_t value = Channel(colour, channel);
        if (c.sliders[channel] != nullptr) {
            // The inverse of ByteOfFraction: 128 puts the slider at about 0.502.
            c.sliders[channel]->SetPosition(static_cast<float>(value) / kByteScale);
        }
        if (c.fields[channel] != nullptr) {
            c.fields[channel]->SetTextFormat("%d", value);
        }
    }
    // Exactly one of the two help items shows, because the PBR channels are factors and not red,
    // green and blue.
    SetShown(c.helpPbr, state.kind == kPbr);
    SetShown(c.helpRgb, state.kind != kPbr);
    for (std::int32_t kind = 0; kind < kKindCount; ++kind) {
        SetShown(c.infos[static_cast<std::size_t>(kind)], kind == state.kind);
    }
}

// Makes a kind current and loads its colour from the target. Without a target the state is left
// untouched; a kind outside the table loads as colour 0.
void SelectKind(std::int32_t kind) {
    State& state = TheState();
    Person* target = GetTarget();
    if (target == nullptr) {
        return;
    }
    // The same kind of the same entity is already loaded. Whoever needs a reload all the same must
    // first set the kind to kNone, as OnHexEnter does.
    if (kind == state.kind && EntityIdOf(*target) == state.lastLoadedId) {
        return;
    }
    state.lastLoadedId = EntityIdOf(*target);
    state.kind = kind;
    state.colour = kind >= 0 && kind < kKindCount ? ValueOf(*target, kind) : 0;
    RefreshAll();
}

// Writes the colour to the target under the current kind. It does not store it in State::colour:
// OnSlider does that beforehand, and OnHexEnter reloads from the robot afterwards.
void SetColor(std::uint32_t colour) {
    State& state = TheState();
    Person* target = GetTarget();
    if (target == nullptr) {
        return;
    }
    // Noted before the write, so that Close finds every entity that may have been painted.
    state.changed.insert(EntityIdOf(*target));
    switch (state.kind) {
    case kMain:
        target->SetMainColor(colour);
        break;
    case kMetal:
        target->SetMetalColor(colour);
        break;
    case kPbr:
        target->SetPbrScale(colour);
        break;
    case kEmission:
        target->SetEmissionColor(colour);
        break;
    case kDeco1:
        target->SetDeco1Color(colour);
        break;
    case kDeco2:
        target->SetDeco2Color(colour);
        break;
    case kName1:
    case kName2:
        // The name colour setters are called on Robot, so the cast needs this test; for a person
        // of another class the name kinds write nothing.
        if (class_code::IsKindOf(target->GetType(), class_code::kRobot)) {
            // A robot shows at most one name colour.
            auto& robot = static_cast<Robot&>(*target);
            // A real colour clears the other name colour first. Writing 0 only removes the chosen
            // one and leaves the other alone.
            if (colour != 0) {
                state.kind == kName1 ? robot.SetNameColor2(0) : robot.SetNameColor1(0);
            }
            state.kind == kName1 ? robot.SetNameColor1(colour) : robot.SetNameColor2(colour);
        }
        break;
    default:
        break;
    }
    RefreshSwatches();
}

// Changes one byte of the current colour and writes the whole colour to the target. The number
// fields come through here too, because OnFieldEnter only moves the slider.
void OnSlider(std::size_t channel) {
    State& state = TheState();
    DialogSlider* slider = state.controls.sliders[channel];
    if (slider == nullptr) {
        return;
    }
    const std::uint8_t value = ByteOfFraction(slider->GetPosition());
    state.colour = WithChannel(state.colour, channel, value);
    if (DialogTextField* field = state.controls.fields[channel]) {
        field->SetTextFormat("%d", value);
    }
    SetColor(state.colour);
}

void ReleaseFocus(DialogItem* item) {
    if (DialogSystem* system = item != nullptr ? item->GetDialogSystem() : nullptr) {
        system->SetFocus(0);
    }
}

void OnFieldEnter(std::size_t channel, DialogItem* item) {
    State& state = TheState();
    DialogTextField* field = state.controls.fields[channel];
    DialogSlider* slider = state.controls.sliders[channel];
    if (field != nullptr && slider != nullptr) {
        // Text that does not start with a number reads as 0. Numbers outside 0..255 are not
        // refused here: 300 gives a position of about 1.18, which ByteOfFraction would turn into
        // 255.
        const long value = std::strtol(field->GetText().c_str(), nullptr, 10);
        slider->SetPosition(static_cast<float>(value) / kByteScale);
    }
    ReleaseFocus(item);
}

void OnHexEnter(DialogItem* item) {
    State& state = TheState();
    DialogTextField* hex = state.controls.hex;
    if (hex != nullptr) {
        // Starts from the current colour because six hex digits carry no alpha: ParseHexColor
        // replaces the lower three bytes and keeps the highest.
        std::uint32_t colour = state.colour;
        if (ParseHexColor(hex->GetText(), colour)) {
            SetColor(colour);
            // A full reload from the robot, which also refreshes the texts.
            const std::int32_t kind = state.kind;
            state.kind = kNone;
            SelectKind(kind);
        } else {
            // Replaces the typed text and leaves the colour and the robot as they were.
            hex->SetTextFormat("%s", kHexError);
        }
    }
    ReleaseFocus(item);
}

// Walks the material kinds, loading each from the robot, and restores the
// kind that was current.
template <typename Line>
std::string CollectMaterialLines(Line line) {
    State& state = TheState();
    // Kept because the walk goes through SelectKind and so changes the current kind and colour,
    // along with the controls shown.
    const std::int32_t previous = state.kind;
    std::string text;
    for (std::size_t i = 0; i < kShareOrder.size(); ++i) {
        SelectKind(kShareOrder[i]);
        text += line(i, kShareOrder[i], state.colour);
    }
    SelectKind(previous);
    return text;
}

// The format must take one string and four integers in the order red, green, blue, alpha. Output
// beyond 127 characters is cut by snprintf.
std::string FormatColorLine(const char* format, const char* name, std::uint32_t colour) {
    char line[128];
    std::snprintf(line, sizeof line, format, name, Channel(colour, 0), Channel(colour, 1), Channel(colour, 2),
                  Channel(colour, 3));
    return line;
}

// Builds a header line and then two lines per material kind, a "//" label and its command, such as
// "/changecolor main 255 128 0 255".
void Share() {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    std::string text = "// " + client->GetText("painting_share_header");
    text += CollectMaterialLines([client](std::size_t, std::int32_t kind, std::uint32_t colour) {
        return "\n// " + client->GetText(std::string("painting_type_") + CommandName(kind)) +
               FormatColorLine("\n/changecolor %s %d %d %d %d", CommandName(kind), colour);
    });
    engine::setClipboardText(text);
}

void CopyShaderLines() {
    // Index i picks the shader's stage name, so kShaderNames and kShareOrder must keep the same
    // order. Bytes are written as fractions with three decimals: 128 becomes 0.502.
    const std::string text = CollectMaterialLines([](std::size_t i, std::int32_t, std::uint32_t colour) {
        char line[128];
        std::snprintf(line, sizeof line, "\t\tcolor %s %.3f %.3f %.3f %.3f\n", kShaderNames[i],
                      Channel(colour, 0) / kByteScale, Channel(colour, 1) / kByteScale, Channel(colour, 2) / kByteScale,
                      Channel(colour, 3) / kByteScale);
        return std::string(line);
    });
    engine::setClipboardText(text);
}

void Apply() {
    State& state = TheState();
    Client* client = GetClient();
    if (client == nullptr || state.kind == kNone) {
        return;
    }
    // The command gets its target mark only while a robot is really selected, not from the
    // button's state alone.
    const bool targeted = state.targetMode && GetTarget() != nullptr;
    client->SendChatMessage(ChangeColorText(state.kind, state.colour, targeted, client->gameInterface.administrator),
                            kChatChannel, kNoAddressee, false);
}

// Finds a child by name and converts it with the given As... member; a missing parent or child
// gives null, so lookups can be chained without tests in between.
template <typename T>
T* FindOf(DialogItem* parent, const char* name, T* (DialogItem::*as)()) {
    DialogItem* item = parent != nullptr ? parent->FindChild(name) : nullptr;
    return item != nullptr ? (item->*as)() : nullptr;
}

DialogSlider* FindSlider(DialogItem* parent) {
    DialogItem* item = parent != nullptr ? parent->FindChild("Slider") : nullptr;
    // The class is compared before the static_cast, which checks nothing itself.
    return item != nullptr && item->GetType() == DialogClass::Slider ? static_cast<DialogSlider*>(item) : nullptr;
}

void OnClick(DialogItem* button, DialogHookFunctor action) {
    if (button != nullptr) {
        button->SetHookEventFunc(DialogHook::ButtonClick, std::move(action));
    }
}

bool OnMobilePlatform() {
    return (Tarnhold::Platform::getInstance()->getFlags() & Tarnhold::kMobilePlatforms) != 0;
}

// False as well when there is no client or current world, in which case the "Buy" item stays.
bool InWorldWithoutShop() {
    Client* client = GetClient();
    const World* world = client != nullptr && client->worldManager ? client->worldManager->GetCurrentWorld() : nullptr;
    return world != nullptr && world->worldId == kWorldWithoutShop;
}

// Looks up the controls, hooks them and then loads the first kind. Missing children are tolerated.
// The hooks capture the kind or channel by value and reach the rest through TheState, since the
// local Controls ends with this call.
void Open(DialogItem* root, std::int32_t initialKind) {
    State& state = TheState();
    Controls c;
    state.toolTips = root->FindChild("ToolTips");
    DialogItem* menu = root->FindChild("Menu");
    DialogItem* change = menu != nullptr ? menu->FindChild("Change") : nullptr;
    DialogItem* info = menu != nullptr ? menu->FindChild("Info") : nullptr;
    DialogItem* all = menu != nullptr ? menu->FindChild("AllColor") : nullptr;
    DialogItem* help = all != nullptr ? all->FindChild("HelpRGB") : nullptr;

    if (DialogButton* target = FindOf(menu, "SetTarget", &DialogItem::AsButton)) {
        target->SetHookEventFunc(DialogHook::ButtonClick, [target](DialogItem*, std::int32_t) {
            TheState().targetMode = target->IsChecked();
            // The kind stays the same but the target may now be another entity; its different id
            // is what makes SelectKind load again.
            SelectKind(TheState().kind);
        });
    }
    if (DialogItem* share = menu != nullptr ? menu->FindChild("Share") : nullptr) {
        if (OnMobilePlatform()) {
            share->Suspend();
        } else {
            OnClick(share, [](DialogItem*, std::int32_t) { Share(); });
        }
    }
    for (std::int32_t kind = 0; kind < kKindCount; ++kind) {
        OnClick(change != nullptr ? change->FindChild(ItemName(kind)) : nullptr,
                [kind](DialogItem*, std::int32_t) { SelectKind(kind); });
        c.infos[static_cast<std::size_t>(kind)] = info != nullptr ? info->FindChild(ItemName(kind)) : nullptr;
    }
    if (DialogItem* buy = menu != nullptr ? menu->FindChild("Buy") : nullptr; buy != nullptr && InWorldWithoutShop()) {
        buy->Suspend();
    }
    OnClick(menu != nullptr ? menu->FindChild("Apply") : nullptr, [](DialogItem*, std::int32_t) { Apply(); });
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
        DialogItem* group = all != nullptr ? all->FindChild(kChannelNames[channel]) : nullptr;
        c.sliders[channel] = FindSlider(group);
        c.fields[channel] = FindOf(group, "TextColor", &DialogItem::AsTextField);
        if (c.sliders[channel] != nullptr) {
            c.sliders[channel]->SetHookEventFunc(DialogHook::SliderChange,
                                                 [channel](DialogItem*, std::int32_t) { OnSlider(channel); });
        }
        if (c.fields[channel] != nullptr) {
            c.fields[channel]->SetHookEventFunc(
                DialogHook::TextFieldEnter, [channel](DialogItem* item, std::int32_t) { OnFieldEnter(channel, item); });
        }
    }
    c.hex = FindOf(help, "TextColorRGB", &DialogItem::AsTextField);
    if (c.hex != nullptr) {
        c.hex->SetHookEventFunc(DialogHook::TextFieldEnter, [](DialogItem* item, std::int32_t) { OnHexEnter(item); });
    }
    c.swatch = FindOf(help, "ColorRGB", &DialogItem::AsImage);
    c.swatchAlpha = FindOf(help, "ColorRGBA", &DialogItem::AsImage);
    c.helpPbr = all != nullptr ? all->FindChild("HelpPbr") : nullptr;
    // This item also holds the hex field and both swatches, so they go out of use together with it
    // for the PBR kind.
    c.helpRgb = help;
    c.bound = true;
    // Must come before SelectKind: with the controls unbound RefreshAll returns at once, and a
    // repeated call for the same kind and robot would be skipped, leaving the controls unfilled.
    state.controls = c;

    if (initialKind < 0 || initialKind >= kKindCount) {
        // Outside the kinds the window opens on the main colour.
        initialKind = kMain;
    }
    if (DialogButton* button = FindOf(change, ItemName(initialKind), &DialogItem::AsButton)) {
        button->SetChecked();
    }
    SelectKind(initialKind);
}

// Ends the preview: the touched robots get ApplyColors, and the state returns to its defaults, so
// the next Open loads afresh and no pointer to this window's controls is kept.
void Close() {
    State& state = TheState();
    Client* client = GetClient();
    for (const std::int32_t id : state.changed) {
        Entity* entity = client != nullptr && client->worldManager ? client->worldManager->GetEntityById(id) : nullptr;
        // An id whose entity is gone is skipped, and so is a painted person that is not a robot.
        if (IsRobotExactly(entity)) {
            static_cast<Person*>(entity)->ApplyColors();
        }
    }
    state.changed.clear();
    state.kind = kNone;
    state.colour = 0;
    state.targetMode = false;
    state.lastLoadedId = 0;
    state.toolTips = nullptr;
    state.controls = Controls{};
}

bool PlayerRobotExists() {
    Client* client = GetClient();
    return client != nullptr && AsPainted(client->gameInterface.GetHolder()) != nullptr;
}

// The item must not be null; Menu_PaintingRobot tests it before calling.
bool CtrlHeld(const DialogItem* item) {
    const DialogSystem* system = item->GetDialogSystem();
    return system != nullptr && (system->IsKeyDown(DialogKey::LeftCtrl) || system->IsKeyDown(DialogKey::RightCtrl));
}

} // namespace

const char* CommandName(std::int32_t kind) {
    return kind >= 0 && kind < kKindCount ? kKinds[kind].command : "";
}

const char* ItemName(std::int32_t kind) {
    return kind >= 0 && kind < kKindCount ? kKinds[kind].item : "";
}

// Takes RRGGBB with or without a leading "#", in either letter case. On failure the caller's
// colour is untouched.
bool ParseHexColor(const std::string& text, std::uint32_t& colour) {
    std::string digits = text;
    if (digits.size() == kHexDigits + 1 && digits.front() == '#') {
        digits.erase(0, 1);
    }
    if (digits.size() != kHexDigits) {
        return false;
    }
    // Every character must be a digit: a parse would stop at the first
    // other one, or take a sign or a "0x".
    for (const char ch : digits) {
        if (std::isxdigit(static_cast<unsigned char>(ch)) == 0) {
            return false;
        }
    }
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, 16);
    const auto rgb = static_cast<std::uint32_t>(value);
    const std::uint32_t red = (rgb >> 16) & 0xFFu;
    const std::uint32_t green = (rgb >> 8) & 0xFFu;
    const std::uint32_t blue = rgb & 0xFFu;
    // Typed text has red first, the packed colour has it in the lowest byte, so red and blue trade
    // places: "FF8000" with alpha 0xFF becomes 0xFF0080FF.
    colour = (colour & 0xFF000000u) | (blue << 16) | (green << 8) | red;
    return true;
}

// Builds the chat command; an unknown kind gives an empty string. Main with 0xFF0080FF gives
// "/changecolor main 255 128 0 255", with " 1" added for a target and a second " 1" when an
// administrator paints that target.
std::string ChangeColorText(std::int32_t kind, std::uint32_t colour, bool targeted, bool administrator) {
    if (kind < 0 || kind >= kKindCount) {
        return {};
    }
    std::string text = FormatColorLine("/changecolor %s %d %d %d %d", CommandName(kind), colour);
    if (targeted) {
        text += " 1";
        if (administrator) {
            text += " 1";
        }
    }
    return text;
}

// The product is cut to a whole byte: alpha 255 of the second decoration (0.75) gives 191. A kind
// outside the table keeps the alpha unscaled.
std::uint8_t SwatchOpacity(std::int32_t kind, std::uint8_t alpha) {
    const float factor = kind >= 0 && kind < kKindCount ? kKinds[kind].opacityFactor : 1.0f;
    return static_cast<std::uint8_t>(static_cast<float>(alpha) * factor);
}

std::int32_t CurrentKind() {
    return TheState().kind;
}

std::uint32_t CurrentColor() {
    return TheState().colour;
}

} // namespace painting

// Ties the window's messages to the painting state. All of them go on to the default worker except
// Ctrl+P, which returns 1 as handled.
std::int32_t Menu_PaintingRobot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    using painting::TheState;
    if (item != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            // Without a player entity to paint nothing is bound, and the window's controls get no
            // hooks. param1 is the kind to open on.
            if (painting::PlayerRobotExists()) {
                painting::Open(item, static_cast<std::int32_t>(param1));
            }
            break;
        case DialogMessage::Destroy:
            painting::Close();
            break;
        case DialogMessage::Update:
            // The selection can change while the window is open, so target mode compares ids on
            // each update. While no robot is selected, the last loaded values stay on show.
            if (TheState().targetMode) {
                const Person* target = painting::GetTarget();
                if (target != nullptr && painting::EntityIdOf(*target) != TheState().lastLoadedId) {
                    painting::SelectKind(TheState().kind);
                }
            }
            break;
        case DialogMessage::KeyDown:
            if (param1 == painting::kKeyP && painting::CtrlHeld(item)) {
                painting::CopyShaderLines();
                return 1;
            }
            break;
        case DialogMessage::ChildNotify:
            if ((param1 == painting::kToolTipShow || param1 == painting::kToolTipHide) &&
                TheState().toolTips != nullptr) {
                // Tooltip notices are handed to the "ToolTips" item with the window's own item and
                // the parameters unchanged; the default worker still gets them afterwards.
                TheState().toolTips->Worker(item, DialogMessage::ChildNotify, param1, param2);
            }
            break;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterPaintingWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_PaintingRobot", &Menu_PaintingRobot);
}
