/*
 * Lets a user pick, inspect, change and save the items of an open dialog from inside the running
 * client. Menu_DialogEditor receives the messages: Create finds the controls and installs their
 * hooks, Refresh fills the lists, and picks and arrow keys act on the selected item. One State
 * outlives the editor's dialog, which is closed and opened again, so it keeps the selection as an
 * id and finds the controls anew. Selecting a row of the item list leads through ChooseItem and
 * SelectItem to the item panel. Edits change the live item at once; ApplyAndSave carries them to
 * the layout file.
 */
#include "classes/client/dialogsystem/workfunctions/dialog_editor.h"

#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/common/client_services.h"
#include "classes/common/file_helper.h"
#include "classes/common/keyboard_tables.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/log.h"
#include "engine/platform/user_default.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

namespace dialog_editor {
namespace {

constexpr const char* kEditorDialog = "DialogEditor";
// A Command message with this first parameter carries the address of the clicked item in its
// second, or 0 when nothing was hit.
constexpr std::intptr_t kPickCommand = 10;
// In the units of logicalX and logicalY: a click nearer than this to the last one counts as the
// same place.
constexpr float kPickRadius = 3.0f;
constexpr std::int32_t kFastStep = 5;
// SaveDialogInfo cuts a longer file name to this many characters.
constexpr std::size_t kMaxFileNameChars = 511;
constexpr std::int32_t kTabs = 3;
// The second tab, whose panel holds the group and dialog lists.
constexpr std::int32_t kStartTab = 1;
// An item without a key has this code, and its key field is shown empty.
constexpr std::int32_t kNoKeyCode = -1;

constexpr const char* kSettingX = "DialogEditorX";
constexpr const char* kSettingY = "DialogEditorY";
constexpr const char* kSettingGroupRow = "DialogEditorSaveListGroup";
constexpr const char* kSettingDialogRow = "DialogEditorSaveList";

constexpr std::size_t kPlatforms = 9;
// These are also the names of the check boxes, in the filter and on the platform page alike. The
// order must match kPlatformBits, since one index serves both tables.
const char* const kPlatformNames[kPlatforms] = {"Desktop",  "Mobile",       "Win32",   "Linux", "OSX",
                                                "WinRT_PC", "WinRT_Mobile", "Android", "iOS"};
constexpr std::uint32_t kPlatformBits[kPlatforms] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100};
// The first two bits stand for whole groups. The masks below hold the members: 0x3C is 0x4, 0x8,
// 0x10 and 0x20, and 0x1C0 is 0x40, 0x80 and 0x100.
constexpr std::uint32_t kDesktopBit = 0x1;
constexpr std::uint32_t kMobileBit = 0x2;
constexpr std::uint32_t kDesktopBits = 0x3C;
constexpr std::uint32_t kMobileBits = 0x1C0;

// Bind looks for a page item under each of these names. A page named in SetupTypeTabs must be
// listed here too, or its tab would have nothing to show.
const char* const kPageNames[] = {"Item",   "Image",    "Button",          "EditText", "List",
                                  "Model",  "Progress", "ProgressControl", "Text",     "ToolTips",
                                  "Window", "Slider",   "Platform"};
const char* const kTabNames[kTabs] = {"CB1", "CB2", "CB3"};
const char* const kPanelNames[kTabs] = {"Panel1", "Panel2", "Panel3"};
const char* const kTargetNames[4] = {"TargetX", "TargetY", "TargetW", "TargetH"};
constexpr std::size_t kTypeTabs = 4;
const char* const kTypeTabNames[kTypeTabs] = {"type1", "type2", "type3", "type4"};

// The editor's controls as Bind found them; one that the layout lacks stays null, and the helpers
// below accept that. The dialog owns the items, so the pointers hold only until the editor is
// closed, and Bind replaces them all together.
struct Controls {
    DialogItem* mainPanel = nullptr;
    std::array<DialogButton*, kTabs> tabs{};
    std::array<DialogItem*, kTabs> panels{};
    std::array<DialogButton*, kPlatforms> filter{};
    std::array<DialogButton*, kPlatforms> platformPage{};
    DialogList* groups = nullptr;
    DialogList* dialogs = nullptr;
    DialogList* items = nullptr;
    DialogText* dialogName = nullptr;
    DialogText* dialogGroup = nullptr;
    DialogText* dialogGroupFile = nullptr;
    DialogTextField* dialogInfo = nullptr;
    DialogTextField* dialogFile = nullptr;
    DialogButton* itemHasChild = nullptr;
    DialogItem* openChild = nullptr;
    DialogButton* rectMode = nullptr;
    DialogButton* viewportMode = nullptr;
    DialogButton* textureMode = nullptr;
    std::array<DialogTextField*, 4> target{};
    DialogText* scaleRect = nullptr;
    DialogTextField* borderW = nullptr;
    DialogTextField* borderH = nullptr;
    DialogTextField* key = nullptr;
    DialogText* info = nullptr;
    DialogTextField* debugInfo = nullptr;
    DialogTextField* name = nullptr;
    DialogTextField* worker = nullptr;
    DialogButton* checkMoving = nullptr;
    DialogButton* checkShowHide = nullptr;
    DialogButton* checkShowTools = nullptr;
    std::array<DialogButton*, kTypeTabs> typeTabs{};
    DialogButton* supportPlatform = nullptr;
    DialogTextField* shader = nullptr;
    DialogText* shaderName = nullptr;
    DialogTextField* angle = nullptr;
    DialogTextField* scrollSize = nullptr;
    std::map<std::string, DialogItem*> pages;
};

// Kept for the program's run: the editor's dialog is closed and opened
// again under every dialog that opens.
struct State {
    DialogSystem* system = nullptr;
    // The id of the editor's root; IsEditorsOwn takes this id and those above it for the editor's
    // items.
    std::int32_t rootId = 0;
    Controls c;
    // 0 is no selection. An id is kept instead of a pointer, and Selected looks the item up again
    // on each use.
    std::int32_t selectedId = 0;
    // The name of the dialog being edited; empty until one has been opened from the list.
    std::string current;
    std::int32_t tab = kStartTab;
    // True until the first Refresh has run, which may open the dialog of the stored rows.
    bool firstRefresh = true;
    std::int32_t groupRow = 0;
    std::int32_t dialogRow = 0;
    // Where the layout puts the root, before the stored offset is added; StoreSettings needs it to
    // work out the offset again.
    std::int32_t layoutX = 0;
    std::int32_t layoutY = 0;
    // Whether pickX and pickY hold the place of an earlier click.
    bool picked = false;
    float pickX = 0.0f;
    float pickY = 0.0f;
    // The items already taken at that place, so that repeated clicks go through the items lying on
    // top of each other.
    std::set<std::int32_t> pickedIds;
    // The names behind the rows of "DialogList".
    std::vector<std::string> dialogNames;
    // The page each class tab shows.
    std::array<std::string, kTypeTabs> tabPages{"Item"};
};

// Made on the first call and never destroyed before the program ends. Open resets it when the
// editor appears in another dialog system.
State& TheState() {
    static State state;
    return state;
}

// --- finding and showing

DialogItem* Deep(DialogItem* parent, const char* name) {
    // Searches all levels below the parent and takes the first match in the order GetDescendants
    // gives. A null parent gives null, which lets Bind chain lookups without checking each;
    // state.system must be set before.
    DialogSystem* system = TheState().system;
    if (parent == nullptr || system == nullptr) {
        return nullptr;
    }
    std::vector<DialogItem*> descendants;
    system->GetDescendants(parent->Id, descendants);
    for (DialogItem* item : descendants) {
        if (item->HasName() && item->GetName() == name) {
            return item;
        }
    }
    return nullptr;
}

// This and the three converters after it give null for a null item or one of another kind, so a
// layout with a wrong control acts like one without it.
DialogButton* ButtonOf(DialogItem* item) {
    return item != nullptr ? item->AsButton() : nullptr;
}
DialogTextField* FieldOf(DialogItem* item) {
    return item != nullptr ? item->AsTextField() : nullptr;
}
DialogText* TextOf(DialogItem* item) {
    return item != nullptr ? item->AsText() : nullptr;
}
DialogList* ListOf(DialogItem* item) {
    // The type is compared first because static_cast checks nothing by itself.
    return item != nullptr && item->GetType() == DialogClass::List ? static_cast<DialogList*>(item) : nullptr;
}

// A missing box counts as unchecked.
bool Checked(const DialogButton* button) {
    return button != nullptr && button->IsChecked();
}
void Check(DialogButton* button, bool checked) {
    if (button == nullptr) {
        return;
    }
    checked ? button->SetChecked() : button->SetUnchecked();
}

// Texts are shown as they are, never as formats.
void Show(DialogText* text, const std::string& value) {
    if (text != nullptr) {
        text->SetText(value.c_str());
        text->RebuildText(true);
    }
}
void Show(DialogTextField* field, const std::string& value) {
    if (field != nullptr) {
        field->SetTextFormat("%s", value.c_str());
    }
}
std::string TextOfField(const DialogTextField* field) {
    return field != nullptr ? field->GetText() : std::string();
}
// The decimal number at the start of a field; 0 when there is none.
std::int32_t NumberOf(const DialogTextField* field) {
    const std::string text = TextOfField(field);
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

void ShowPanel(DialogItem* panel, bool shown) {
    if (panel != nullptr) {
        shown ? panel->Restore() : panel->Suspend();
    }
}

DialogItem* Selected() {
    State& state = TheState();
    // Null when nothing is selected or there is no system yet. Callers must check the result,
    // since the item may have gone since it was selected.
    return state.system != nullptr && state.selectedId != 0 ? state.system->FindItem(state.selectedId) : nullptr;
}

// Relies on the editor being opened after the dialog it edits, so that its items have the higher
// ids: with a root id of 200, item 199 can be edited and item 200 cannot. Null counts as the
// editor's own, so callers pass over it.
bool IsEditorsOwn(const DialogItem* item) {
    return item == nullptr || item->Id >= TheState().rootId;
}

// An absent element and an absent attribute both give an empty text; a caller that must tell
// absent from empty asks the element itself.
std::string Attribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? value : "";
}

// Does nothing when the item is missing or no button. The hook sits on the button whose pointer it
// captures, and the action gets that button so it can read the new check state.
void OnClick(DialogItem* item, std::function<void(DialogButton&)> action) {
    DialogButton* button = ButtonOf(item);
    if (button != nullptr) {
        button->SetHookEventFunc(DialogHook::ButtonClick,
                                 [button, action = std::move(action)](DialogItem*, std::int32_t) { action(*button); });
    }
}

// --- forward declarations of the steps that call each other
void SelectItem(DialogItem* item);
void ChooseItem();
void ListItems(std::int32_t parentId, std::int32_t selectId);
void RefreshItemLook(DialogItem* item);

// --- the item panel

bool ViewportMode() {
    return Checked(TheState().c.viewportMode) && !Checked(TheState().c.textureMode);
}

// Buttons and sliders: the texture mode edits their texture's size.
DialogButton* TextureOwner(DialogItem* item) {
    return item != nullptr && DialogClass::IsButtonFamily(item->GetType()) ? item->AsButton() : nullptr;
}

// The checked box alone is not enough: the mode applies only to an item that has a texture size to
// edit.
bool TextureMode(DialogItem* item) {
    return Checked(TheState().c.textureMode) && TextureOwner(item) != nullptr;
}

// Gives the four numbers for the target fields in the mode chosen by the boxes. It also corrects
// the boxes, so that the mode shown is one the item can have.
std::array<std::int32_t, 4> ShownRect(DialogItem& item) {
    Controls& c = TheState().c;
    DialogButton* owner = TextureOwner(&item);
    SetItemVisible(c.textureMode, owner != nullptr);
    // The texture box may still be checked from a button selected before; an item without a
    // texture size falls back to the rectangle mode. After this, a checked texture box means that
    // owner is not null.
    if (Checked(c.textureMode) && owner == nullptr) {
        Check(c.textureMode, false);
        Check(c.rectMode, true);
    }
    if (Checked(c.textureMode)) {
        return {item.X, item.Y, owner->TextureW, owner->TextureH};
    }
    if (Checked(c.viewportMode)) {
        if (const ItemViewport* viewport = item.GetViewport()) {
            return {static_cast<std::int32_t>(viewport->logical.x), static_cast<std::int32_t>(viewport->logical.y),
                    static_cast<std::int32_t>(viewport->logical.w), static_cast<std::int32_t>(viewport->logical.h)};
        }
        // Without a viewport of its own the item shows its rectangle, the same values from which
        // EditValue starts a new viewport.
        return {item.X, item.Y, item.W, item.H};
    }
    // Reached when neither other mode is on, also when the user has unchecked all three boxes: the
    // rectangle mode is the default.
    Check(c.rectMode, true);
    Check(c.viewportMode, false);
    Check(c.textureMode, false);
    return {item.X, item.Y, item.W, item.H};
}

// Writes the item's present values into the fields of the first panel. Whatever changes an item
// calls this afterwards, mostly through SelectItem, so that the fields don't keep old numbers.
void FillItemPanel(DialogItem& item) {
    State& state = TheState();
    Controls& c = state.c;
    const std::array<std::int32_t, 4> rect = ShownRect(item);
    for (std::size_t i = 0; i < rect.size(); ++i) {
        Show(c.target[i], std::to_string(rect[i]));
    }
    // The pixel rectangle as the item would compute it from these values.
    DialogItem probe(state.system);
    // A temporary item does the calculation, so the selected one is not disturbed. In the viewport
    // and texture modes the numbers are those of that mode, not of the item's own rectangle.
    probe.X = rect[0];
    probe.Y = rect[1];
    probe.W = rect[2];
    probe.H = rect[3];
    probe.UpdateScreenRect();
    const DialogRectF& pixels = probe.GetScreenRect();
    char scaled[96];
    // The position is rounded and the size is cut: 10.6 is shown as 11 for x, but as 10 for the
    // width.
    std::snprintf(scaled, sizeof scaled, "%i %i  %i %i", static_cast<int>(std::lround(pixels.x)),
                  static_cast<int>(std::lround(pixels.y)), static_cast<int>(pixels.w), static_cast<int>(pixels.h));
    Show(c.scaleRect, scaled);
    Show(c.borderW, std::to_string(item.InnerBorderW));
    Show(c.borderH, std::to_string(item.InnerBorderH));
    Show(c.key, item.Key == kNoKeyCode ? std::string() : KeyNameFromCode(item.Key));
    // Emptied first, because the lines below fill these two only when the layout has a value;
    // otherwise the previous item's text would stay.
    Show(c.debugInfo, "");
    Show(c.worker, "");
    if (const tinyxml2::XMLElement* element = item.GetLayoutElement()) {
        const std::string debug = Attribute(element, "DebugInfo");
        if (!debug.empty()) {
            Show(c.debugInfo, debug);
        }
        const std::string info = Attribute(element, "Info");
        // An "Info" that is present but empty is shown empty; an absent one shows the client's
        // text for "no".
        Show(c.info, element->Attribute("Info") != nullptr ? info : ClientGetText("no"));
        const std::string worker = Attribute(element, "Worker");
        if (!worker.empty()) {
            Show(c.worker, worker);
        }
    }
    Show(c.name, item.HasName() ? item.GetName() : std::string());
    Check(c.checkMoving, item.HasFlag(DialogItemFlag::Movable));
    Check(c.checkShowHide, item.HasFlag(DialogItemFlag::Suspended));
    // The platform page.
    const auto mask = static_cast<std::uint32_t>(item.Platform);
    // All boxes are cleared first, since the code below only checks boxes.
    for (DialogButton* button : c.platformPage) {
        Check(button, false);
    }
    // A mask of 0 puts no limit on the item, which the page shows as both groups checked.
    if (mask == 0) {
        Check(c.platformPage[0], true);
        Check(c.platformPage[1], true);
        return;
    }
    // A full group is shown by its group box alone: 0x3C checks only "Desktop", while 0x0C checks
    // "Win32" and "Linux".
    const auto showGroup = [&](std::uint32_t groupBit, std::uint32_t bits, std::size_t groupIndex) {
        if ((mask & groupBit) != 0 || (mask & bits) == bits) {
            Check(c.platformPage[groupIndex], true);
            return;
        }
        // Starts behind the two group boxes, which were handled above.
        for (std::size_t i = 2; i < kPlatforms; ++i) {
            if ((kPlatformBits[i] & bits & mask) != 0) {
                Check(c.platformPage[i], true);
            }
        }
    };
    showGroup(kDesktopBit, kDesktopBits, 0);
    showGroup(kMobileBit, kMobileBits, 1);
}

// At most one page is visible afterwards; null, or a name that is not in the map, hides them all.
void ShowPage(const char* page) {
    for (auto& [name, item] : TheState().c.pages) {
        ShowPanel(item, page != nullptr && name == page);
    }
}

// The class tabs: "Item" always; the class's own pages after it, each tab
// with its caption and the page it shows.
struct TypeTab {
    const char* caption;
    const char* page;
};

// Each class tab as wide as its caption (pixels back in units of the 800
// wide design) and a margin, the next one 2 units to its right.
constexpr std::int32_t kTypeTabMargin = 20;
constexpr std::int32_t kTypeTabGap = 2;

void LayOutTypeTabs(State& state) {
    // The fallback of 1 keeps the division below from dividing by zero.
    const float ratio =
        state.system != nullptr && state.system->horizontalRatio > 0.0f ? state.system->horizontalRatio : 1.0f;
    DialogButton* previous = nullptr;
    for (DialogButton* tab : state.c.typeTabs) {
        if (tab == nullptr) {
            continue;
        }
        if (previous != nullptr) {
            tab->X = previous->X + previous->W + kTypeTabGap;
        }
        // With a caption 100 pixels wide and a ratio of 2, the tab becomes 100 / 2 + 20 = 70 units
        // wide, and the next one starts 72 units after its left edge.
        const auto caption = static_cast<float>(static_cast<std::int32_t>(tab->GetRenderCache().pixelWidth));
        tab->W = static_cast<std::int32_t>(caption / ratio + static_cast<float>(kTypeTabMargin));
        tab->UpdateGeometry();
        // Each tab is placed from the final X and W of the one before, so the loop has to run from
        // left to right.
        previous = tab;
    }
}

void SetupTypeTabs(const DialogItem& item) {
    State& state = TheState();
    Controls& c = state.c;
    // The pages of the previous item may not fit this one, so all are hidden until a tab is
    // chosen.
    ShowPage(nullptr);
    struct Tabs {
        std::uint32_t code;
        TypeTab tabs[3];
    };
    // This local table hides the constant kTabs inside this function. An entry without a page
    // marks an unused tab.
    static const Tabs kTabs[] = {
        {DialogClass::Image, {{"Image", "Image"}, {}, {}}},
        {DialogClass::Progress, {{"Image", "Image"}, {"Progress", "Progress"}, {}}},
        {DialogClass::ProgressControl,
         {{"Image", "Image"}, {"Progress", "Progress"}, {"ProgressContro", "ProgressControl"}}},
        {DialogClass::List, {{"Text", "Text"}, {"List", "List"}, {}}},
        {DialogClass::Text, {{"Text", "Text"}, {}, {}}},
        {DialogClass::Button, {{"Text", "Text"}, {"Button", "Button"}, {}}},
        {DialogClass::Slider, {{"Text", "Text"}, {"Button", "Button"}, {"Slider", "Slider"}}},
        {DialogClass::Model, {{"Mode", "Model"}, {}, {}}},
        {DialogClass::ToolTips, {{"ToolTips", "ToolTips"}, {}, {}}},
        {DialogClass::TextField, {{"Text", "Text"}, {"EditText", "EditText"}, {}}},
    };
    // A class that isn't in the table keeps just the "Item" tab.
    TypeTab tabs[kTypeTabs] = {{"Item", "Item"}, {}, {}, {}};
    for (const Tabs& entry : kTabs) {
        if (item.GetType() == entry.code) {
            // The three entries fill places 1 to 3; kTypeTabs must stay one more than the size of
            // Tabs::tabs.
            std::copy(std::begin(entry.tabs), std::end(entry.tabs), tabs + 1);
            break;
        }
    }
    for (std::size_t i = 0; i < kTypeTabs; ++i) {
        // Set even when the tab button is missing, because the click hook reads the page by index
        // from here.
        state.tabPages[i] = tabs[i].page != nullptr ? tabs[i].page : "";
        DialogButton* tab = c.typeTabs[i];
        if (tab == nullptr) {
            continue;
        }
        if (tabs[i].page == nullptr) {
            tab->Suspend();
            continue;
        }
        tab->Restore();
        tab->SetText(tabs[i].caption);
        tab->RebuildText(true);
    }
    // Comes after the captions are rebuilt, since the widths are taken from the rendered texts.
    LayOutTypeTabs(state);
    Check(c.supportPlatform, false);
}

// Images, progress bars and progress controls show a picture of their own.
DialogImage* PictureOf(DialogItem* item) {
    if (item == nullptr) {
        return nullptr;
    }
    // The type is tested before AsImage so that only these three classes get the shader and angle
    // fields.
    const std::uint32_t type = item->GetType();
    const bool picture =
        type == DialogClass::Image || type == DialogClass::Progress || type == DialogClass::ProgressControl;
    return picture ? item->AsImage() : nullptr;
}

DialogSlider* SliderOf(DialogItem* item) {
    return item != nullptr && DialogClass::IsSlider(item->GetType()) ? static_cast<DialogSlider*>(item) : nullptr;
}

// Makes the item the selected one and fills the panel from it. Calling it with the item already
// selected is how the editing steps refresh the fields.
void SelectItem(DialogItem* item) {
    State& state = TheState();
    // Must run before selectedId changes, because Selected reads it; otherwise the old item would
    // keep its mark.
    if (DialogItem* previous = Selected()) {
        previous->Flags &= ~DialogItemFlag::EditorSelected;
    }
    state.selectedId = item != nullptr ? item->Id : 0;
    // With no item the selection is dropped, and the fields keep what they last showed.
    if (item == nullptr) {
        return;
    }
    // The mark depends on the "CheckShowTools" box; the item is selected either way.
    if (Checked(state.c.checkShowTools)) {
        item->Flags |= DialogItemFlag::EditorSelected;
    }
    FillItemPanel(*item);
    // For other classes the shader and angle fields are left as they were; their hooks test the
    // class again before using them.
    if (const DialogImage* image = PictureOf(item)) {
        Show(state.c.shader, std::to_string(image->Shader));
        Show(state.c.shaderName, image->GetShaderRecordCopy().name);
        Show(state.c.angle, std::to_string(static_cast<std::int32_t>(image->Angle)));
    }
    if (const DialogSlider* slider = SliderOf(item)) {
        Show(state.c.scrollSize, std::to_string(slider->ScrollSize));
    }
}

void RefreshItemLook(DialogItem* item) {
    if (item == nullptr) {
        return;
    }
    // Reads the text key and the style again from the layout element, so an edited item looks as
    // its layout describes it. Without an element both are empty.
    const tinyxml2::XMLElement* element = item->GetLayoutElement();
    if (DialogText* text = item->AsText()) {
        const std::string key = Attribute(element, "Text");
        // The text from ClientGetText lives until the end of this statement, which is long enough
        // for SetText; the pointer must not be kept in a variable.
        text->SetText(key.empty() ? "" : ClientGetText(key.c_str()).c_str());
        text->RebuildText(true);
    }
    item->UpdateGeometry();
    const std::string style = Attribute(element, "Style");
    if (!style.empty() && TheState().system != nullptr) {
        TheState().system->ApplyStyle(TheState().system->GetStyleTable(), item, style);
    }
}

// --- the lists

void ChooseGroup() {
    State& state = TheState();
    Controls& c = state.c;
    if (c.dialogs == nullptr || c.groups == nullptr) {
        return;
    }
    // The list and dialogNames are cleared together because each row holds an index into that
    // vector.
    c.dialogs->Clear();
    state.dialogNames.clear();
    const std::int32_t row = c.groups->GetSelected();
    if (row >= 0 && static_cast<std::size_t>(row) < c.groups->GetRows().size()) {
        // Remembered for StoreSettings, and for selecting the row again after the editor reopens.
        state.groupRow = row;
        const std::int32_t group = c.groups->GetRows()[static_cast<std::size_t>(row)].Data;
        for (const DialogInfo* info : state.system->GetDialogsOfGroup(group)) {
            // The description is shown where there is one, so the caption can't serve to open the
            // dialog; the row's Data leads to the real name.
            c.dialogs->AddElement(info->Info.empty() ? info->name : info->Info,
                                  static_cast<std::int32_t>(state.dialogNames.size()), true);
            state.dialogNames.push_back(info->name);
        }
    }
    c.dialogs->UpdateRows();
}

void OpenSelectedDialog() {
    State& state = TheState();
    DialogList* list = state.c.dialogs;
    const std::int32_t row = list != nullptr ? list->GetSelected() : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= list->GetRows().size()) {
        return;
    }
    state.dialogRow = row;
    // A negative Data turns into a huge index here and fails the range check below.
    const std::size_t index = static_cast<std::size_t>(list->GetRows()[static_cast<std::size_t>(row)].Data);
    // Opening the current dialog again would only close and rebuild what is already there.
    if (index >= state.dialogNames.size() || state.dialogNames[index] == state.current) {
        return;
    }
    const std::string previous = state.current;
    // Set before OpenDialog, because the editor is refreshed during that call and Refresh reads
    // the name to list the new dialog's items.
    state.current = state.dialogNames[index];
    // The system opens the editor again beneath the new dialog and refreshes
    // it there; the controls are found again then.
    DialogSystem* system = state.system;
    // The old dialog goes only after the new one has opened. The editor itself is left out, since
    // closing it here would take away the controls just found.
    if (system->OpenDialog(state.current.c_str(), 0, 0) && !previous.empty() && previous != kEditorDialog) {
        system->CloseDialog(previous.c_str());
    }
}

// Shows the children of one item and selects the one with selectId. If that id is not among them,
// as with 0, the first row is selected.
void ListItems(std::int32_t parentId, std::int32_t selectId) {
    State& state = TheState();
    DialogList* list = state.c.items;
    if (list == nullptr) {
        return;
    }
    list->Clear();
    std::vector<DialogItem*> children;
    state.system->GetChildren(parentId, children);
    std::int32_t wanted = 0;
    std::int32_t rows = 0;
    for (DialogItem* child : children) {
        // Skipped before the row is counted, so that wanted is a row number and not a place in
        // children.
        if (IsEditorsOwn(child)) {
            continue;
        }
        std::string caption;
        child->GetEditorCaption(caption);
        list->AddElement(caption, child->Id, true);
        if (child->Id == selectId) {
            wanted = rows;
        }
        ++rows;
    }
    list->UpdateRows();
    if (rows > 0) {
        // Selecting runs the ListSelect hook and so ChooseItem, which is what fills the item
        // panel. An empty list selects nothing and leaves the selection as it was.
        list->SetSelected(wanted);
        // The scroll position is a fraction of the list: row 3 of 12 gives 0.25.
        list->ScrollTo(static_cast<float>(wanted) / static_cast<float>(rows));
    }
}

void ListItem(DialogItem* item) {
    State& state = TheState();
    // Null asks for one level up. For a button in a panel in the root, the root's children are
    // listed with the panel selected; asked again from the panel, the root itself is listed.
    if (item == nullptr) {
        DialogItem* selected = Selected();
        DialogItem* parent = selected != nullptr ? selected->GetParent() : nullptr;
        if (parent != nullptr && parent->GetParent() != nullptr) {
            ListItems(parent->GetParent()->Id, parent->Id);
            return;
        }
        // Reached when there is no level above the parent, or nothing is selected: the dialog's
        // root becomes the only row.
        const DialogInfo* info = state.system->GetDialogInfo(state.current.c_str());
        item = info != nullptr ? info->rootItem : nullptr;
    }
    DialogList* list = state.c.items;
    if (list == nullptr || item == nullptr) {
        return;
    }
    list->Clear();
    std::string caption;
    item->GetEditorCaption(caption);
    list->AddElement(caption, item->Id, true);
    list->UpdateRows();
    list->SetSelected(0);
}

void ChooseItem() {
    State& state = TheState();
    Controls& c = state.c;
    // The row's Data is the item's id, looked up now because the item may have gone since the list
    // was filled.
    const std::int32_t row = c.items != nullptr ? c.items->GetSelected() : -1;
    DialogItem* item = row >= 0 && static_cast<std::size_t>(row) < c.items->GetRows().size()
                           ? state.system->FindItem(c.items->GetRows()[static_cast<std::size_t>(row)].Data)
                           : nullptr;
    if (item == nullptr) {
        Check(c.itemHasChild, false);
        if (c.openChild != nullptr) {
            c.openChild->Flags &= ~DialogItemFlag::Enabled;
        }
        // The selection itself is not changed here; only the way to the children is closed.
        return;
    }
    const bool hasChildren = item->HasFlag(DialogItemFlag::HasChildren);
    Check(c.itemHasChild, hasChildren);
    if (c.openChild != nullptr) {
        // The button that lists the children is enabled only when there are some.
        hasChildren ? c.openChild->Flags |= DialogItemFlag::Enabled : c.openChild->Flags &= ~DialogItemFlag::Enabled;
    }
    SetupTypeTabs(*item);
    SelectItem(item);
    const std::int32_t id = item->Id;
    // Keeps the fields in step while the item is moved. The hook stays on items selected earlier,
    // so it compares ids and acts only for the one selected now.
    item->SetHookEventFunc(DialogHook::ItemMove, [id](DialogItem* moved, std::int32_t) {
        if (moved != nullptr && moved->Id == id && TheState().selectedId == id) {
            SelectItem(moved);
        }
    });
}

// --- tabs and platforms

void SwitchTab(std::int32_t index) {
    State& state = TheState();
    Controls& c = state.c;
    DialogButton* clicked = c.tabs[static_cast<std::size_t>(index)];
    // The hook sees the button after its state has changed, so an unchecked one means the active
    // tab was clicked.
    if (!Checked(clicked)) {
        // A tab cannot be switched off.
        Check(clicked, true);
        return;
    }
    for (std::int32_t i = 0; i < kTabs; ++i) {
        ShowPanel(c.panels[static_cast<std::size_t>(i)], i == index);
        if (i != index) {
            Check(c.tabs[static_cast<std::size_t>(i)], false);
        }
    }
    // Kept in the state so that Refresh can show the same tab when the editor opens again.
    state.tab = index;
    // The item panel starts again at its "Item" page, with the four class tabs and the platform
    // tab set to match.
    if (index == 0) {
        ShowPage("Item");
        for (std::size_t i = 0; i < kTypeTabs; ++i) {
            Check(c.typeTabs[i], i == 0);
        }
        Check(c.supportPlatform, false);
    }
}

// One platform box became checked: the group box and the group's own boxes
// exclude each other.
void ExcludeOthers(std::array<DialogButton*, kPlatforms>& boxes, std::size_t index) {
    // Unchecking a box has no effect on the others.
    if (!Checked(boxes[index])) {
        return;
    }
    const std::uint32_t bit = kPlatformBits[index];
    for (std::size_t i = 0; i < kPlatforms; ++i) {
        const std::uint32_t other = kPlatformBits[i];
        // Checking "Desktop" (0x1) clears the boxes of 0x4 to 0x20, and checking "Linux" (0x8)
        // clears just "Desktop". The two groups don't touch each other.
        const bool clears =
            (bit == kDesktopBit && (other & kDesktopBits) != 0) || (bit == kMobileBit && (other & kMobileBits) != 0) ||
            ((bit & kDesktopBits) != 0 && other == kDesktopBit) || ((bit & kMobileBits) != 0 && other == kMobileBit);
        if (clears) {
            Check(boxes[i], false);
        }
    }
}

std::uint32_t CheckedBits(const std::array<DialogButton*, kPlatforms>& boxes) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < kPlatforms; ++i) {
        bits |= Checked(boxes[i]) ? kPlatformBits[i] : 0;
    }
    return bits;
}

void FilterPlatform(std::size_t index) {
    State& state = TheState();
    // Runs before the bits are collected, so that the filter never gets a group together with one
    // of its members.
    ExcludeOthers(state.c.filter, index);
    state.system->SetEditorPlatformFilter(CheckedBits(state.c.filter));
}

void PlatformPage(std::size_t index) {
    State& state = TheState();
    ExcludeOthers(state.c.platformPage, index);
    DialogItem* item = Selected();
    if (item == nullptr) {
        return;
    }
    const std::uint32_t checked = CheckedBits(state.c.platformPage);
    // A group's bit stands in for its members: "Desktop" with "Android" gives 0x1 | 0x80 = 0x81.
    std::uint32_t mask = (checked & kDesktopBit) != 0 ? kDesktopBit : (checked & kDesktopBits);
    mask |= (checked & kMobileBit) != 0 ? kMobileBit : (checked & kMobileBits);
    // Both groups together are stored as 0, the value FillItemPanel shows as both groups checked.
    // No box checked gives 0 as well.
    if ((mask & kDesktopBit) != 0 && (mask & kMobileBit) != 0) {
        mask = 0;
    }
    item->Platform = static_cast<std::int32_t>(mask);
}

// --- editing

void EditValue(std::size_t which, std::int32_t value) {
    DialogItem* item = Selected();
    if (item == nullptr) {
        return;
    }
    // The fields count 0 to 3 for X, Y, W and H. The texture mode has only sizes of its own, so X
    // and Y go on to the item, just as ShownRect shows them.
    if (which >= 2 && TextureMode(item)) {
        DialogButton* owner = TextureOwner(item);
        (which == 2 ? owner->TextureW : owner->TextureH) = value;
        item->UpdateGeometry();
    } else if (ViewportMode()) {
        std::array<float, 4> rect{static_cast<float>(item->X), static_cast<float>(item->Y), static_cast<float>(item->W),
                                  static_cast<float>(item->H)};
        // One side is replaced and the other three are kept. An item without a viewport gets one
        // that starts from its rectangle.
        if (const ItemViewport* viewport = item->GetViewport()) {
            rect = {viewport->logical.x, viewport->logical.y, viewport->logical.w, viewport->logical.h};
        }
        rect[which] = static_cast<float>(value);
        item->SetViewport(rect[0], rect[1], rect[2], rect[3]);
    } else {
        std::int32_t* fields[4] = {&item->X, &item->Y, &item->W, &item->H};
        *fields[which] = value;
        item->UpdateGeometry();
    }
    // Refills the fields from the item, so the panel shows the value that was really stored.
    SelectItem(item);
    RefreshItemLook(item);
}

// Reads the value EditValue would write; the two must choose the mode alike, or a step button
// would add to one value and store it in another. The field's text is not used, so typing without
// Enter has no effect on the steps.
std::int32_t CurrentValue(std::size_t which) {
    DialogItem* item = Selected();
    if (item == nullptr) {
        return 0;
    }
    if (which >= 2 && TextureMode(item)) {
        const DialogButton* owner = TextureOwner(item);
        return which == 2 ? owner->TextureW : owner->TextureH;
    }
    if (ViewportMode()) {
        if (const ItemViewport* viewport = item->GetViewport()) {
            const float values[4] = {viewport->logical.x, viewport->logical.y, viewport->logical.w,
                                     viewport->logical.h};
            // A viewport keeps fractions, but a step works on whole numbers: from 10.6, one step
            // up gives 11.
            return static_cast<std::int32_t>(values[which]);
        }
    }
    const std::int32_t values[4] = {item->X, item->Y, item->W, item->H};
    return values[which];
}

bool HeldEither(std::int32_t left, std::int32_t right) {
    const DialogSystem* system = TheState().system;
    return system != nullptr && (system->IsKeyDown(left) || system->IsKeyDown(right));
}

void MoveByKey(std::intptr_t keyCode) {
    State& state = TheState();
    DialogItem* item = Selected();
    // Arrow keys move an item only while the first tab, the item panel, is active.
    if (item == nullptr || !Checked(state.c.tabs[0])) {
        return;
    }
    using Key = engine::EventKeyboard::KeyCode;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    switch (static_cast<Key>(keyCode)) {
    case Key::KEY_LEFT_ARROW:
        dx = -1;
        break;
    case Key::KEY_RIGHT_ARROW:
        dx = 1;
        break;
    case Key::KEY_UP_ARROW:
        dy = -1;
        break;
    case Key::KEY_DOWN_ARROW:
        dy = 1;
        break;
    default:
        return;
    }
    // Shift combines with the other two modifiers: each case below then moves by 5 units instead
    // of 1.
    if (HeldEither(DialogKey::LeftShift, DialogKey::RightShift)) {
        dx *= kFastStep;
        dy *= kFastStep;
    }
    // Ctrl is tested before Alt, so Ctrl decides when both are held.
    if (HeldEither(DialogKey::LeftCtrl, DialogKey::RightCtrl)) {
        item->Move(dx, dy, true);
    } else if (HeldEither(DialogKey::LeftAlt, DialogKey::RightAlt)) {
        if (item->HasName()) {
            std::vector<DialogItem*> all;
            // Alt moves the items of the same name in the whole dialog, found from its root. An
            // item without a name moves nothing, as all unnamed items would otherwise match each
            // other.
            state.system->GetDescendants(state.system->GetRootId(item->Id), all);
            for (DialogItem* other : all) {
                if (other->HasName() && other->GetName() == item->GetName()) {
                    other->Move(dx, dy, true);
                }
            }
        }
    } else {
        // Without Ctrl or Alt the position is changed directly and the geometry computed again,
        // not through Move as in the other two cases.
        item->X += dx;
        item->Y += dy;
        item->UpdateGeometry();
    }
    SelectItem(item);
    RefreshItemLook(item);
}

void Pick(DialogItem* clicked) {
    State& state = TheState();
    DialogSystem* system = state.system;
    DialogItem* taken = clicked;
    // A click that hit nothing selects the root of the current dialog.
    if (taken == nullptr) {
        const DialogInfo* info = system->GetDialogInfo(state.current.c_str());
        taken = info != nullptr ? info->rootItem : nullptr;
    } else {
        const float x = system->logicalX;
        const float y = system->logicalY;
        // Measured from the last click, not from the first one of the series.
        const bool samePlace = state.picked && std::hypot(x - state.pickX, y - state.pickY) < kPickRadius;
        DialogItem* next = nullptr;
        if (samePlace) {
            const auto& items = system->GetItems();
            // Walks from the end of the list. With A, B and C at one place in list order and the
            // click landing on C, successive clicks take C, B and A, then C again.
            for (auto at = items.rbegin(); at != items.rend() && next == nullptr; ++at) {
                DialogItem* item = at->get();
                const bool parentLive = item->ParentId == 0 || system->FindItem(item->ParentId) != nullptr;
                // Passes over deleted items, the editor's own, those no longer found under their
                // id and those whose parent has gone, as well as the ones taken before.
                if (!item->HasFlag(DialogItemFlag::Deleted) && !IsEditorsOwn(item) &&
                    system->FindItem(item->Id) == item && item->HitTest(x, y) && parentLive &&
                    state.pickedIds.count(item->Id) == 0) {
                    next = item;
                }
            }
        }
        // A new place, or one whose items have all had their turn, starts a new round with the
        // clicked item.
        if (next == nullptr) {
            state.pickedIds.clear();
            next = clicked;
        }
        state.pickedIds.insert(next->Id);
        taken = next;
        state.picked = true;
        state.pickX = x;
        state.pickY = y;
    }
    // The editor's own items cannot be selected for editing.
    if (taken == nullptr || IsEditorsOwn(taken)) {
        return;
    }
    // The item is shown among its siblings with its row selected, and that selection is what fills
    // the panel. A root has no siblings and is listed alone.
    if (DialogItem* parent = taken->GetParent()) {
        ListItems(parent->Id, taken->Id);
    } else {
        ListItem(taken);
    }
    for (DialogButton* tab : state.c.tabs) {
        if (Checked(tab)) {
            tab->Click(false);
            break;
        }
    }
}

// --- saving

// Writes a document over `path` through a temporary file beside it; false,
// the file untouched, when that fails.
bool SaveOver(tinyxml2::XMLDocument& document, const std::string& path) {
    const std::string temporary = path + ".editor-tmp";
    // A failed write may leave part of the temporary file behind, which is why it is removed
    // before returning.
    if (document.SaveFile(temporary.c_str()) != tinyxml2::XML_SUCCESS) {
        engine::log("DialogEditor: cannot write \"%s\"", temporary.c_str());
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code error;
    // Replaces an existing file of that name. With an error_code the call reports a failure
    // instead of throwing.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        engine::log("DialogEditor: cannot replace \"%s\": %s", path.c_str(), error.message().c_str());
        // This reuses error, so its message has to be logged before.
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

// The file a dialog's layout was read from, when the editor may write it:
// a plain file (a compressed one would still be read before the plain one),
// named without a way out of the dialogs' folder. The group files write
// "\" between folders and the file layer reads it as "/", so the name is
// checked, and looked up, with "/".
std::string WritableLayoutPath(const DialogInfo& info) {
    std::string normal = info.NameFileDialog;
    // Comes before the path is split: where "\" is an ordinary character, "..\a.xml" would be a
    // single part and the test for ".." below would not match it.
    std::replace(normal.begin(), normal.end(), '\\', '/');
    const std::filesystem::path name(normal);
    // Whole parts are compared: "menus/../a.xml" is refused, while "a..b.xml" is accepted.
    const bool escapes =
        name.is_absolute() || std::any_of(name.begin(), name.end(), [](const auto& part) { return part == ".."; });
    if (normal.empty() || escapes) {
        engine::log("DialogEditor: \"%s\" is no file below the dialogs' folder: not saved",
                    info.NameFileDialog.c_str());
        return {};
    }
    const std::string found = FindFileInSearchPaths(TheState().system->GetDialogsRootDir() + normal);
    // The editor writes only over a file that exists already; it creates no new layout.
    if (found.empty()) {
        engine::log("DialogEditor: no file \"%s\" in the search paths: not saved", info.NameFileDialog.c_str());
        return {};
    }
    // The size test comes first so that the subtraction cannot wrap around on a very short path.
    if (found.size() > 3 && found.compare(found.size() - 3, 3, ".gz") == 0) {
        engine::log("DialogEditor: \"%s\" is compressed; it would still be read before a plain copy: not saved",
                    found.c_str());
        return {};
    }
    return found;
}

// Copies the live values into the layout document in memory; no file is written here. An item
// without an element is passed over, but its children are still visited.
void SaveElements(DialogItem& item, bool withChildren) {
    if (const tinyxml2::XMLElement* element = item.GetLayoutElement()) {
        // The document is the dialog system's, kept for the dialog.
        item.Save(const_cast<tinyxml2::XMLElement*>(element));
    }
    if (!withChildren) {
        return;
    }
    std::vector<DialogItem*> children;
    TheState().system->GetChildren(item.Id, children);
    for (DialogItem* child : children) {
        if (!IsEditorsOwn(child)) {
            SaveElements(*child, true);
        }
    }
}

void ApplyAndSave(bool withChildren) {
    State& state = TheState();
    Controls& c = state.c;
    DialogItem* item = Selected();
    if (item == nullptr) {
        return;
    }
    std::int32_t values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        values[i] = NumberOf(c.target[i]);
    }
    if (ViewportMode()) {
        item->SetViewport(static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2]),
                          static_cast<float>(values[3]));
    } else {
        item->X = values[0];
        item->Y = values[1];
        item->W = values[2];
        item->H = values[3];
    }
    item->InnerBorderW = NumberOf(c.borderW);
    item->InnerBorderH = NumberOf(c.borderH);
    item->Key = KeyCodeFromName(TextOfField(c.key));
    Checked(c.checkMoving) ? item->Flags |= DialogItemFlag::Movable : item->Flags &= ~DialogItemFlag::Movable;
    auto* element = const_cast<tinyxml2::XMLElement*>(item->GetLayoutElement());
    const std::string debug = TextOfField(c.debugInfo);
    // An empty field leaves the attribute as it is and doesn't remove it. The worker below is
    // treated the same way.
    if (!debug.empty() && element != nullptr) {
        element->SetAttribute("DebugInfo", debug.c_str());
    }
    item->SetName(TextOfField(c.name).c_str());
    const std::string worker = TextOfField(c.worker);
    if (!worker.empty() && element != nullptr) {
        element->SetAttribute("Worker", worker.c_str());
    }
    RefreshItemLook(item);
    const DialogInfo* info = state.system->GetDialogInfo(state.current.c_str());
    // A dialog without a layout document, or an item without an element, keeps its changes in the
    // live item only.
    if (element != nullptr && info != nullptr && info->document) {
        // Runs before the path is checked, so the document in memory has the new values even when
        // no file may be written. Changes to items other than these are not taken along.
        SaveElements(*item, withChildren);
        const std::string path = WritableLayoutPath(*info);
        if (!path.empty()) {
            SaveOver(*info->document, path);
        }
    }
    // Shows the values as the item now holds them, in place of what was typed.
    SelectItem(item);
}

void SaveDialogInfo() {
    State& state = TheState();
    DialogInfo* info = state.system->GetDialogInfo(state.current.c_str());
    const auto& groups = state.system->GetGroupFiles();
    if (info == nullptr || info->groupIndex < 0 || static_cast<std::size_t>(info->groupIndex) >= groups.size()) {
        return;
    }
    // The group file is read afresh and one entry is changed in it, so the rest is written back as
    // it stands on disk.
    const std::string path = FindFileInSearchPaths(groups[static_cast<std::size_t>(info->groupIndex)].path);
    tinyxml2::XMLDocument document;
    if (path.empty() || document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        engine::log("DialogEditor: the group file \"%s\" cannot be read (%s): nothing saved", path.c_str(),
                    document.ErrorStr());
        return;
    }
    tinyxml2::XMLElement* table = document.FirstChildElement("DialogsInfo");
    // Each dialog's entry is an element with the dialog's own name.
    tinyxml2::XMLElement* entry = table != nullptr ? table->FirstChildElement(state.current.c_str()) : nullptr;
    if (entry == nullptr) {
        engine::log("DialogEditor: no entry of %s in \"%s\": nothing saved", state.current.c_str(), path.c_str());
        return;
    }
    const std::string description = TextOfField(state.c.dialogInfo);
    std::string file = TextOfField(state.c.dialogFile).substr(0, kMaxFileNameChars);
    // Group files separate folders with "\": "menus/chat.xml" is stored as "menus\chat.xml".
    // WritableLayoutPath turns it round again.
    std::replace(file.begin(), file.end(), '/', '\\');
    // Finds the child element or adds it, so an entry that lacked one of the two gets it now.
    const auto child = [&](const char* name) {
        tinyxml2::XMLElement* found = entry->FirstChildElement(name);
        return found != nullptr ? found : entry->InsertNewChildElement(name);
    };
    child("Info")->SetAttribute("Value", description.c_str());
    child("NameFileDialog")->SetAttribute("Value", file.c_str());
    info->Info = description;
    // The loaded dialog information follows the field, so the next ApplyAndSave looks for the
    // layout under this name.
    info->NameFileDialog = file;
    SaveOver(document, path);
}

// --- opening and refreshing

void Bind(DialogItem* root) {
    // Collects the controls into a fresh set, so that no pointer from a closed editor survives.
    // The strings here are the names the layout gives its items and must match them exactly.
    State& state = TheState();
    Controls c;
    c.mainPanel = root->FindChild("MainPanel");
    DialogItem* buttons = Deep(c.mainPanel, "ButtonsPanel");
    for (std::int32_t i = 0; i < kTabs; ++i) {
        c.tabs[static_cast<std::size_t>(i)] = ButtonOf(Deep(buttons, kTabNames[i]));
        c.panels[static_cast<std::size_t>(i)] =
            c.mainPanel != nullptr ? c.mainPanel->FindChild(kPanelNames[i]) : nullptr;
    }
    // Two items are called "Platform": the filter under the main panel and the page in the first
    // panel. Their boxes share names too, so each search starts from its own parent.
    DialogItem* filter = c.mainPanel != nullptr ? c.mainPanel->FindChild("Platform") : nullptr;
    DialogItem* panel1 = c.panels[0];
    DialogItem* page = panel1 != nullptr ? Deep(panel1, "Platform") : nullptr;
    for (std::size_t i = 0; i < kPlatforms; ++i) {
        c.filter[i] = ButtonOf(Deep(filter, kPlatformNames[i]));
        c.platformPage[i] = ButtonOf(Deep(page, kPlatformNames[i]));
    }
    c.groups = ListOf(Deep(c.panels[1], "GroupDialogList"));
    c.dialogs = ListOf(Deep(c.panels[1], "DialogList"));
    c.items = ListOf(Deep(c.panels[2], "ItemsList"));
    c.dialogName = TextOf(Deep(c.panels[2], "DialogName"));
    c.dialogGroup = TextOf(Deep(c.panels[2], "DialogGroup"));
    c.dialogGroupFile = TextOf(Deep(c.panels[2], "DialogGroupFile"));
    c.dialogInfo = FieldOf(Deep(c.panels[2], "DialogInfo"));
    c.dialogFile = FieldOf(Deep(c.panels[2], "DialogFile"));
    c.itemHasChild = ButtonOf(Deep(c.panels[2], "ItemHasChild"));
    c.openChild = Deep(c.panels[2], "OpenChild");
    c.rectMode = ButtonOf(Deep(panel1, "rect"));
    c.viewportMode = ButtonOf(Deep(panel1, "viewport"));
    c.textureMode = ButtonOf(Deep(panel1, "texture"));
    for (std::size_t i = 0; i < 4; ++i) {
        c.target[i] = FieldOf(Deep(panel1, kTargetNames[i]));
    }
    c.scaleRect = TextOf(Deep(panel1, "TargetScaleRect"));
    c.borderW = FieldOf(Deep(panel1, "TargetInnerBorderW"));
    c.borderH = FieldOf(Deep(panel1, "TargetInnerBorderH"));
    c.key = FieldOf(Deep(panel1, "TargetKey"));
    c.info = TextOf(Deep(panel1, "TargetInfo"));
    c.debugInfo = FieldOf(Deep(panel1, "TargetDebugInfo"));
    c.name = FieldOf(Deep(panel1, "TargetName"));
    c.worker = FieldOf(Deep(panel1, "TargetWorkFunstion"));
    c.checkMoving = ButtonOf(Deep(panel1, "CheckMoving"));
    c.checkShowHide = ButtonOf(Deep(panel1, "CheckShowHide"));
    c.checkShowTools = ButtonOf(Deep(panel1, "CheckShowTools"));
    DialogItem* types = Deep(panel1, "ItemType");
    for (std::size_t i = 0; i < kTypeTabs; ++i) {
        c.typeTabs[i] = ButtonOf(Deep(types, kTypeTabNames[i]));
    }
    c.supportPlatform = ButtonOf(Deep(types, "SupportPlatform"));
    c.shader = FieldOf(Deep(panel1, "Shader"));
    c.shaderName = TextOf(Deep(panel1, "NameShader"));
    c.angle = FieldOf(Deep(panel1, "Angle"));
    c.scrollSize = FieldOf(Deep(panel1, "ScrollSize"));
    // Only pages that exist enter the map, so ShowPage has no null entries to expect.
    for (const char* name : kPageNames) {
        if (DialogItem* found = panel1 != nullptr ? panel1->FindChild(name) : nullptr) {
            c.pages[name] = found;
        }
    }
    state.c = std::move(c);
}

// Needs the controls that Bind has just found. The hooks keep indexes and ask TheState when they
// run, so they use the controls of the present opening.
void InstallHooks() {
    State& state = TheState();
    Controls& c = state.c;
    for (std::int32_t i = 0; i < kTabs; ++i) {
        OnClick(c.tabs[static_cast<std::size_t>(i)], [i](DialogButton&) { SwitchTab(i); });
    }
    for (std::size_t i = 0; i < kPlatforms; ++i) {
        if (c.filter[i] != nullptr) {
            c.filter[i]->UserData = static_cast<std::int32_t>(kPlatformBits[i]);
        }
        if (c.platformPage[i] != nullptr) {
            c.platformPage[i]->UserData = static_cast<std::int32_t>(kPlatformBits[i]);
        }
        OnClick(c.filter[i], [i](DialogButton&) { FilterPlatform(i); });
        OnClick(c.platformPage[i], [i](DialogButton&) { PlatformPage(i); });
    }
    OnClick(Deep(c.panels[1], "OpenDialog"), [](DialogButton&) { OpenSelectedDialog(); });
    if (c.groups != nullptr) {
        c.groups->SetHookEventFunc(DialogHook::ListSelect, [](DialogItem*, std::int32_t) { ChooseGroup(); });
    }
    if (c.items != nullptr) {
        c.items->SetHookEventFunc(DialogHook::ListSelect, [](DialogItem*, std::int32_t) { ChooseItem(); });
    }
    OnClick(c.openChild, [](DialogButton&) {
        if (DialogItem* item = Selected()) {
            // No child has the id 0, so the first one is selected.
            ListItems(item->Id, 0);
        }
    });
    OnClick(Deep(c.panels[2], "OpenParent"), [](DialogButton&) { ListItem(nullptr); });
    OnClick(Deep(c.panels[2], "SaveSetting"), [](DialogButton&) { SaveDialogInfo(); });
    OnClick(Deep(c.panels[0], "SaveSetting"), [](DialogButton&) { ApplyAndSave(false); });
    OnClick(Deep(c.panels[0], "SaveAndShildrenSetting"), [](DialogButton&) { ApplyAndSave(true); });
    for (std::size_t i = 0; i < kTypeTabs; ++i) {
        // Unchecking a class tab hides its page and shows no other.
        OnClick(c.typeTabs[i], [i](DialogButton& tab) {
            const std::string page = TheState().tabPages[i];
            ShowPage(tab.IsChecked() && !page.empty() ? page.c_str() : nullptr);
        });
    }
    OnClick(c.supportPlatform, [](DialogButton& tab) { ShowPage(tab.IsChecked() ? "Platform" : nullptr); });
    for (DialogButton* mode : {c.rectMode, c.viewportMode, c.textureMode}) {
        OnClick(mode, [](DialogButton& clicked) {
            Controls& controls = TheState().c;
            // Unchecking a mode changes nothing yet; the next filling of the panel goes back to
            // the rectangle mode if none is checked.
            if (!clicked.IsChecked()) {
                return;
            }
            for (DialogButton* other : {controls.rectMode, controls.viewportMode, controls.textureMode}) {
                if (other != &clicked) {
                    Check(other, false);
                }
            }
            // The fields must show the numbers of the new mode before the user edits them, because
            // EditValue stores into that mode.
            if (DialogItem* item = Selected()) {
                FillItemPanel(*item);
            }
        });
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (c.target[i] != nullptr) {
            // A typed value takes effect on Enter, not while typing.
            c.target[i]->SetHookEventFunc(DialogHook::TextFieldEnter, [i](DialogItem*, std::int32_t) {
                EditValue(i, NumberOf(TheState().c.target[i]));
            });
        }
        const std::string name = kTargetNames[i];
        for (const std::int32_t sign : {1, -1}) {
            // The button names are built from the field's name: "TargetX" has "TargetXInc" and
            // "TargetXDec".
            OnClick(Deep(c.panels[0], (name + (sign > 0 ? "Inc" : "Dec")).c_str()), [i, sign](DialogButton&) {
                const std::int32_t step = HeldEither(DialogKey::LeftShift, DialogKey::RightShift) ? kFastStep : 1;
                EditValue(i, CurrentValue(i) + sign * step);
            });
        }
    }
    const auto onEnter = [](DialogTextField* field, std::function<void()> action) {
        if (field != nullptr) {
            field->SetHookEventFunc(DialogHook::TextFieldEnter,
                                    [action = std::move(action)](DialogItem*, std::int32_t) { action(); });
        }
    };
    onEnter(c.shader, [] {
        DialogItem* item = Selected();
        if (DialogImage* image = PictureOf(item)) {
            const std::int32_t index = NumberOf(TheState().c.shader);
            // The shader is set again only when its number changes; the panel is refilled in both
            // cases, so that it shows the number and name in use.
            if (index != image->Shader) {
                image->Shader = index;
                image->SetShader(index);
            }
            SelectItem(item);
        }
    });
    onEnter(c.angle, [] {
        DialogItem* item = Selected();
        if (DialogImage* image = PictureOf(item)) {
            // Fractions are accepted here, although SelectItem shows the angle cut to a whole
            // number: 12.5 appears as 12.
            const float angle = std::strtof(TextOfField(TheState().c.angle).c_str(), nullptr);
            if (angle != image->Angle) {
                image->Angle = angle;
                image->UpdateGeometry();
            }
        }
    });
    onEnter(c.scrollSize, [] {
        if (DialogSlider* slider = SliderOf(Selected())) {
            slider->ScrollSize = NumberOf(TheState().c.scrollSize);
            // Sets the position it already has, so that the slider applies the new scroll size to
            // it.
            slider->SetPosition(slider->GetPosition());
        }
    });
    OnClick(c.checkMoving, [](DialogButton& box) {
        if (DialogItem* item = Selected()) {
            // Acts on the live item at once; the layout file changes only with a save.
            box.IsChecked() ? item->Flags |= DialogItemFlag::Movable : item->Flags &= ~DialogItemFlag::Movable;
        }
    });
    OnClick(c.checkShowHide, [](DialogButton& box) {
        if (DialogItem* item = Selected()) {
            box.IsChecked() ? item->Suspend() : item->Restore();
        }
    });
    // The box acts on the present item here, and SelectItem reads it for the ones selected later.
    OnClick(c.checkShowTools, [](DialogButton& box) {
        if (DialogItem* item = Selected()) {
            box.IsChecked() ? item->Flags |= DialogItemFlag::EditorSelected
                            : item->Flags &= ~DialogItemFlag::EditorSelected;
        }
    });
}

void Open(DialogItem* root) {
    State& state = TheState();
    // The state lives for one dialog system's run.
    if (state.system != root->GetDialogSystem()) {
        // Ids, names and pointers of another system mean nothing here. Within one system the state
        // is kept, so the tab and the current dialog survive a reopening.
        state = State{};
    }
    // The system and the root id must be set before Bind, whose searches go through them.
    state.system = root->GetDialogSystem();
    state.rootId = root->Id;
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    // StoreSettings wrote these when the editor was last destroyed; without settings both lists
    // start at row 0.
    state.groupRow = settings != nullptr ? settings->getInteger(kSettingGroupRow, 0) : 0;
    state.dialogRow = settings != nullptr ? settings->getInteger(kSettingDialogRow, 0) : 0;
    Bind(root);
    InstallHooks();
    Controls& c = state.c;
    // The filter shows every platform until the user narrows it.
    Check(c.filter[0], true);
    Check(c.filter[1], true);
    // Both group boxes give 0x1 | 0x2 = 0x3.
    state.system->SetEditorPlatformFilter(CheckedBits(c.filter));
    // Checked before any item is selected, so that the first selection is marked already.
    Check(c.checkShowTools, true);
    if (const auto& switchOff = state.system->GetClientServices().switchOffLoadingBackground) {
        switchOff();
    }
    // Noted before the move below. With a layout position of 100 and a stored offset of 40 the
    // root stands at 140, and StoreSettings gets 40 again from the difference.
    state.layoutX = root->X;
    state.layoutY = root->Y;
    const std::int32_t dx = settings != nullptr ? settings->getInteger(kSettingX, 0) : 0;
    const std::int32_t dy = settings != nullptr ? settings->getInteger(kSettingY, 0) : 0;
    root->Move(dx, dy, true);
}

void SelectRow(DialogList* list, std::int32_t row) {
    // A stored row may lie beyond the end of a list that has become shorter; nothing is selected
    // then.
    if (list != nullptr && row >= 0 && static_cast<std::size_t>(row) < list->GetRows().size()) {
        list->SetSelected(row);
        list->ScrollTo(static_cast<float>(row) / static_cast<float>(list->GetRows().size()));
    }
}

void Refresh() {
    State& state = TheState();
    Controls& c = state.c;
    if (c.groups != nullptr) {
        c.groups->Clear();
        const auto& groups = state.system->GetGroupFiles();
        for (std::size_t i = 0; i < groups.size(); ++i) {
            c.groups->AddElement(groups[i].name, static_cast<std::int32_t>(i), true);
        }
        c.groups->UpdateRows();
        // Selecting the group fills the dialog list.
        const std::int32_t dialogRow = state.dialogRow;
        // Must come before the dialog row, because ChooseGroup empties and refills that list.
        SelectRow(c.groups, state.groupRow);
        SelectRow(c.dialogs, dialogRow);
        // Puts back the stored row, whatever the selections above did to it.
        state.dialogRow = dialogRow;
    }
    const DialogInfo* info = state.current.empty() ? nullptr : state.system->GetDialogInfo(state.current.c_str());
    // Without an open dialog the name fields and the item list stay as they are.
    if (info != nullptr && info->rootItem != nullptr) {
        const auto& groups = state.system->GetGroupFiles();
        // A group index outside the list gives empty group fields instead of reading past the end.
        const bool known = info->groupIndex >= 0 && static_cast<std::size_t>(info->groupIndex) < groups.size();
        Show(c.dialogName, info->name);
        Show(c.dialogInfo, info->Info);
        Show(c.dialogGroup, known ? groups[static_cast<std::size_t>(info->groupIndex)].name : std::string());
        Show(c.dialogFile, info->NameFileDialog);
        Show(c.dialogGroupFile, known ? groups[static_cast<std::size_t>(info->groupIndex)].path : std::string());
        ListItems(info->rootItem->Id, 0);
    }
    // Sets panels and tabs directly to the remembered tab, as the newly opened layout knows
    // nothing of it.
    for (std::int32_t i = 0; i < kTabs; ++i) {
        ShowPanel(c.panels[static_cast<std::size_t>(i)], i == state.tab);
        Check(c.tabs[static_cast<std::size_t>(i)], i == state.tab);
    }
}

void StoreSettings(DialogItem* root) {
    State& state = TheState();
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    if (settings == nullptr) {
        return;
    }
    // Stores the distance from the layout's position and not the position itself, so the offset
    // still applies if the layout moves the root.
    settings->setInteger(kSettingX, root->X - state.layoutX);
    settings->setInteger(kSettingY, root->Y - state.layoutY);
    settings->setInteger(kSettingGroupRow, state.groupRow);
    settings->setInteger(kSettingDialogRow, state.dialogRow);
}

} // namespace

DialogItem* SelectedItem() {
    return Selected();
}

// A reference to the state's own string: it changes when another dialog is opened, so a caller
// that needs the old name must copy it.
const std::string& CurrentDialog() {
    return TheState().current;
}

} // namespace dialog_editor

// The worker of the editor's root. Apart from keys, which end here, messages go on to the default
// worker after the editor has dealt with them.
std::int32_t Menu_DialogEditor(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    using namespace dialog_editor;
    if (item == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    State& state = TheState();
    switch (message) {
    case DialogMessage::Create:
        Open(item);
        break;
    case DialogMessage::Refresh:
        Refresh();
        // Opens the dialog chosen in the last run. Two rows of 0 look the same as no stored
        // choice, so nothing is opened for them.
        if (state.firstRefresh && (state.groupRow != 0 || state.dialogRow != 0)) {
            // Cleared before the call, since opening a dialog opens and refreshes the editor again
            // and would come back to this point.
            state.firstRefresh = false;
            OpenSelectedDialog();
        }
        state.firstRefresh = false;
        break;
    case DialogMessage::Destroy:
        StoreSettings(item);
        break;
    case DialogMessage::KeyDown:
    case DialogMessage::KeyEvent:
        MoveByKey(param1);
        // Answers 1 for keys that move nothing too, so none reaches the default worker.
        return 1;
    case DialogMessage::Command:
        if (param1 == kPickCommand) {
            // The second parameter is an item's address passed as a number; Pick accepts null.
            Pick(reinterpret_cast<DialogItem*>(param2));
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}
