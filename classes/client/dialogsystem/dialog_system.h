#pragma once

#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/localization_table.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/common/dialog_services.h"
#include "classes/common/label_helper.h"
#include "classes/platforms/platform.h"
#include "classes/world/resource_list.h"
#include "engine/core/geometry.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

class DialogText;
class ItemStyleTable;
class SpriteShader;

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
} // namespace tinyxml2

// The owner of the game's interface. Section index of this header:
//   - DialogInfo: one entry of the dialog table
//   - configuration records: group files, named rectangles, fonts, font
//     sets, picture variants
//   - DialogClientServices: what the client lends the dialog system
//   - DialogSystem: dialogs, the flat item list and its tables, the factory,
//     the input entry points and the interface geometry

// A dialog known from the configuration. The dialog is open exactly while
// rootItem is set.
struct DialogInfo {
    DialogInfo();
    ~DialogInfo();
    DialogInfo(const DialogInfo&) = delete;
    DialogInfo& operator=(const DialogInfo&) = delete;

    std::string name;
    std::int32_t Id = 0; // the root item's fixed id; 0 none
    std::int32_t groupIndex = 0;
    std::string NameFileDialog; // relative to the dialogs' root folder
    std::string Info;
    DialogItem* rootItem = nullptr;
    // The parsed layout, kept once read: items refer to its elements.
    std::unique_ptr<tinyxml2::XMLDocument> document;
    const tinyxml2::XMLElement* rootElement = nullptr;
    const tinyxml2::XMLElement* dialogDataElement = nullptr;
    // A layout that failed to load is reported once, not at every retry.
    bool loadFailureLogged = false;
};

// Ids come from layouts and may sit anywhere in the int32 range: sums and
// differences of ids wrap instead of overflowing.
inline std::int32_t WrapIdAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// --- configuration records

// A dialog group file read from the configuration; its index in the group
// list is the group index of the dialogs it declares.
struct GroupFileRecord {
    std::string path; // at most kMaxConfigPathChars
    std::string name;
};

// A rectangle of a rectangle file, in interface units.
struct NamedRect {
    std::int32_t fileIndex = 0; // the rectangle file entry's load handle
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t W = 0;
    std::int32_t H = 0;
    std::string Name; // at most kMaxRectNameChars
};

// A font of a font file; Name is a family name or a ".ttf" file.
struct FontEntry {
    std::string Name;
    std::int32_t Weight = 1;
    std::int32_t Italic = 0;
    std::int32_t Underline = 0;
    std::int32_t StrikeOut = 0;
    std::int32_t index = 0; // position in the font list
};

// A named font set: one font and size per window height class.
struct FontSetLevels {
    FontSet sd;
    FontSet hd;
    FontSet fullhd;
    std::string Name;
};

// A picture of the shader list with its size in interface units, worked out
// on first use (0 x 0: not yet). Main thread only: it may make a sprite.
struct ShaderVariant {
    std::int32_t shaderIndex = 0; // 1-based
    float width = 0.0f;
    float height = 0.0f;

    engine::Size GetSize();
};

// A chat command that accepts a pressed run, as the chat option menu lists
// it: the name its entry runs and the title it shows.
struct ChatCommandEntry {
    std::string name;
    std::string title;
};

// The client's services that the dialog system calls back, installed as one
// record so that the dialog system runs without a client (tests, tools).
// Every function may be empty: the defaults below apply.
struct DialogClientServices {
    // The client's clock in milliseconds; 0 without one.
    std::function<std::int64_t()> getTimeMs;
    // The client's state (3 is running); 0 without a client.
    std::function<std::int32_t()> getClientState;
    // The cargo view type that "InvCargoType" elements are matched against;
    // 0 without a client.
    std::function<std::int32_t()> getCargoViewType;
    // Message 219: (listener key, listener value, VarId of the dialog name,
    // 1 opened or 0 closed). Nothing is sent without a client.
    std::function<void(std::int32_t key, std::int32_t value, std::uint32_t dialogKey, std::int32_t state)>
        sendScriptAnswer;

    // --- what the configuration's load reads of the client
    // The language code; the setting "LanguageCode" without a client.
    std::function<std::string()> getLanguageCode;
    // The language code the client goes on with when its language has no
    // file; nothing without a client.
    std::function<void(const std::string& code)> setLanguageCode;
    // The options "SoundVolume" and "MusicVolume" in percent; 100 and the
    // shared music volume without a client.
    std::function<std::int32_t()> getSoundVolume;
    std::function<std::int32_t()> getMusicVolume;
    // The "-uieditor" switch and the winter season; the process's own
    // answers without a client.
    std::function<bool()> isUiEditorMode;
    std::function<bool()> isWinterSeason;

    // --- what the texts read of the client
    // `Client::GetText` of a text key, with the variables of the first
    // loaded world while the client is past its first state; the shared
    // ClientGetText without a client.
    std::function<std::string(const std::string& key)> getText;
    // `Client::CollectTextKeys`: adds the ids of the texts and variables a
    // key refers to; nothing without a client.
    std::function<void(const std::string& key, std::set<std::uint32_t>& ids)> collectTextKeys;
    // The client's debug flag ("EnableDebug"): texts outline their items.
    std::function<bool()> isDebugEnabled;

    // --- what the main menu reads of the client
    // The game server's address; empty without a client.
    std::function<std::string()> getServerAddress;
    // Switches the loading background off when it is on; nothing without a
    // client.
    std::function<void()> switchOffLoadingBackground;

    // --- what the chat option menu reads of the client
    // The chat commands, in their order, that accept run `run` of the text;
    // each keeps what it needs of the run for its later execution. None
    // without a client.
    std::function<std::vector<ChatCommandEntry>(DialogText& text, std::int32_t run)> acceptingChatCommands;
};

// A rectangle of the canvas by its edges, in interface units.
struct DialogVisibleArea {
    std::int32_t left = 0;
    std::int32_t right = 800;
    std::int32_t top = 0;
    std::int32_t bottom = 600;
};

// Where XML text handed to OpenDialogFromText comes from. Text of a server
// message must not run console commands of its own choosing.
enum class DialogTextOrigin { Local, Server };

class DialogSystem;
// Fills the work-function registry; the client installs the game's.
using WorkFunctionRegistrar = void (*)(DialogSystem& system, bool editorMode);

class DialogSystem : public DialogServices {
public:
    // Nested OpenDialogFromText calls (a text whose "Text" is itself a
    // layout) stop at this depth.
    static constexpr std::int32_t kMaxTextNesting = 4;
    // Information panels take ids from here upwards.
    static constexpr std::int32_t kInfoPanelFirstId = 600000;

    DialogSystem();
    ~DialogSystem() override;
    DialogSystem(const DialogSystem&) = delete;
    DialogSystem& operator=(const DialogSystem&) = delete;

    void SetClientServices(DialogClientServices services);
    const DialogClientServices& GetClientServices() const { return client_; }

    // --- configuration

    // Reads the entries of a DialogsInfo element into the dialog table and
    // the reserved ids; AutoLoad entries have their layout parsed now.
    void LoadDialogsInfo(const tinyxml2::XMLElement* dialogsInfo, std::int32_t groupIndex);
    // The folder that layout file names are relative to, with a final "/".
    void SetDialogsRootDir(const std::string& folder) { dialogsRootDir_ = folder; }
    const std::string& GetDialogsRootDir() const { return dialogsRootDir_; }
    LocalizationTable& GetLocalizationTable() { return localization_; }
    const LocalizationTable& GetLocalizationTable() const { return localization_; }
    bool IsReservedId(std::int32_t id) const { return reservedIds_.count(id) != 0; }
    // The "-uieditor" switch (the client's answer when it has one).
    bool IsEditorMode() const { return editorMode(); }
    // The platform boxes the dialog editor's filter has checked (the item
    // mask's bits: "Desktop" 0x1 stands for every desktop platform,
    // "Mobile" 0x2 for every mobile one). While the editor runs, FindItem
    // does not find an item whose mask names none of the enabled platforms.
    void SetEditorPlatformFilter(std::uint32_t checked) { editorPlatformFilter_ = checked; }
    std::uint32_t GetEditorPlatformFilter() const { return editorPlatformFilter_; }
    // The platform bits a set of checked boxes lets through.
    static std::uint32_t EditorEnabledPlatforms(std::uint32_t checked);

    // --- work functions by name, one table per kind ("Worker", "WorkerLoop",
    // "WorkerShow"); a name added again replaces the function. Lookups are
    // exact and give null for an unknown name.

    void AddWorkFunction(const std::string& name, WorkFunction function) { workers_[name] = function; }
    void AddWorkLoopFunction(const std::string& name, WorkLoopFunction function) { loops_[name] = function; }
    void AddWorkShowFunction(const std::string& name, WorkShowFunction function) { shows_[name] = function; }
    WorkFunction FindWorkFunction(const std::string& name) const;
    WorkLoopFunction FindWorkLoopFunction(const std::string& name) const;
    WorkShowFunction FindWorkShowFunction(const std::string& name) const;
    // The names of the "Worker" table, in name order.
    std::vector<std::string> GetWorkFunctionNames() const;

    // --- dialogs

    // False for an unknown name or a layout that cannot be read (logged once
    // per dialog; the next opening reads the file again). The parameters
    // reach the root's Create as numbers; they may come from text (the
    // console's "create_menu", "cd_menu", "ui open"), so no work function
    // reads them as pointers.
    bool OpenDialog(const char* name, std::intptr_t param1 = 0, std::intptr_t param2 = 0);
    // OpenDialog handing the dialog's work functions an object of the
    // opener's: while the dialog opens (its items' Create), OpeningRecord
    // of the same type answers it. Objects reach a window only so, from
    // code; an opening by plain OpenDialog, nested ones too, has none.
    template <class Record>
    bool OpenDialogWith(const char* name, Record& record, std::intptr_t param1 = 0, std::intptr_t param2 = 0) {
        return openDialog(name, param1, param2, std::any(&record));
    }
    // The record of the opening under way when it is of type Record; null
    // otherwise. A const Record also finds a record handed as changeable.
    template <class Record>
    Record* OpeningRecord() const {
        if (Record* const* found = std::any_cast<Record*>(&openingRecord_)) {
            return *found;
        }
        if constexpr (std::is_const_v<Record>) {
            using Changeable = std::remove_const_t<Record>;
            if (Changeable* const* found = std::any_cast<Changeable*>(&openingRecord_)) {
                return *found;
            }
        }
        return nullptr;
    }
    bool CloseDialog(const char* name);
    // Closes every dialog and frees every item. Never from inside a worker.
    void CloseAllDialogs();
    bool IsDialogOpen(const char* name) const;
    DialogInfo* GetDialogInfo(const char* name);
    // The dialogs a group file declared, by root id and then by name.
    std::vector<DialogInfo*> GetDialogsOfGroup(std::int32_t groupIndex) const;
    // The DialogData element of a dialog's layout file (read and kept on
    // first use); null for an unknown dialog, an unreadable file or a file
    // without one.
    const tinyxml2::XMLElement* GetDialogDataElement(const char* name);
    // Builds items from XML text under the root of `item`'s dialog. A text
    // of the server, and any text nested in one, is built under the server
    // profile: only plain items, pictures, texts and buttons, no work
    // functions but the classes' own drawing, no Param1/Param2, no global
    // names, no named rectangle that reaches outside the dialog and no
    // <Localization> merge; its commands (the root's at once, a button's
    // on its click) go through the server-text allow-list of the console.
    bool OpenDialogFromText(DialogItem* item, const char* text, bool attachToRoot,
                            DialogTextOrigin origin = DialogTextOrigin::Local);
    bool ShowInfoPanel(const char* panelName, const char* text, DialogTextOrigin origin = DialogTextOrigin::Local);
    DialogItem* GetInfoPanelRoot();
    // The pairs that every opening and closing is reported to.
    void SetDialogListener(std::int32_t key, std::int32_t value) { listeners_[key] = value; }
    void RemoveDialogListener(std::int32_t key) { listeners_.erase(key); }

    // --- items

    // A new, unregistered item of a class code; null for a code of no
    // built class.
    DialogItem* GetNewItem(std::uint32_t classCode);
    // Builds an item and its subtree from a layout element; the result of
    // the item's Create, or 0 when the element made no item.
    std::int32_t CreateItem(DialogItem* parent, const tinyxml2::XMLElement* element, std::int32_t idBase,
                            std::int32_t& counter);
    // Takes ownership of `item`.
    void RegisterItem(DialogItem* item, std::intptr_t param1, std::intptr_t param2, bool sendCreate);
    // Marks the item and its subtree deleted; they are freed by
    // RemoveDeletedItems.
    bool DeleteItem(DialogItem* item);
    void RemoveDeletedItems();
    void NotifyLoaded(DialogItem* item);

    DialogItem* FindItem(std::int32_t id) const;
    DialogItem* FindItemByPath(const std::string& path) const;
    std::int32_t CallWorker(std::int32_t id, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
    std::int32_t GetChildren(std::int32_t id, std::vector<DialogItem*>& out) const;
    void GetDescendants(std::int32_t id, std::vector<DialogItem*>& out) const;
    std::int32_t GetMaxLeafId(std::int32_t id) const;
    std::int32_t NewItemId(std::int32_t start) const;
    std::int32_t GetRootId(std::int32_t id) const;
    void BringToFront(std::int32_t id);
    // Moves the item in the drawing order to the place right after the
    // anchor, so that it draws over it.
    void MoveItemAfter(const DialogItem* item, const DialogItem* anchor);
    void HideItem(std::int32_t id, bool withDescendants);
    // Sets again, from their keys, the texts whose keys refer to the
    // variable, and lays them out.
    void RefreshTextsForVariable(std::uint32_t variableId);
    const std::vector<std::unique_ptr<DialogItem>>& GetItems() const { return items_; }

    // ===== input, focus, the update and drawing passes and the cursor
    // (dialog_system_input.cpp, dialog_system_passes.cpp)

    // The four entry points of the main scene, and the key entry of "/down"
    // and "screenshot". A key state is 1 pressed, 0 released, -1 an event
    // without a state change; OnKey answers whether the key was consumed.
    virtual void OnMouseMove(std::int32_t x, std::int32_t y);
    virtual void OnMouseButton(std::int32_t button, bool pressed);
    virtual void OnMouseWheel(std::int32_t delta);
    virtual std::int32_t OnKey(std::int32_t keyCode, std::int32_t state);

    // Sends a mouse message to the captured item, or else to the item under
    // the cursor with the hover changes; 0 when nobody took it.
    std::int32_t DispatchInput(std::uint32_t message, std::int32_t value1, std::int32_t value2, float holdTime);
    // Offers a key message to the focus item, then to the open dialogs from
    // the newest; true when one handled it.
    bool DispatchKey(std::uint32_t message, std::int32_t key, std::intptr_t param2);
    // The front-most enabled, visible item under the cursor; null for none.
    DialogItem* FindItemAtCursor() const;
    // Answers the previous focus id.
    virtual std::int32_t SetFocus(std::int32_t id);
    std::int32_t GetFocusId() const { return focusId_; }
    std::int32_t GetCaptureId() const { return captureId_; }
    void SetCaptureId(std::int32_t id) { captureId_ = id; }
    std::int32_t GetHoveredId() const { return hoveredId_; }
    void TakeScreenshot();

    // Codes outside the key table are never down and never stored.
    bool IsKeyDown(std::int32_t keyCode) const;
    void SetKeyDown(std::int32_t keyCode, bool down);
    const DialogKeyTable& GetKeyTable() const { return keyTable_; }
    bool IsModifierDown() const;

    // One update step (run once per 40 ms world step): false when a worker
    // stopped it.
    bool Update();
    // One drawing pass over the rendered world.
    void Draw();
    // Draws the open dialog's items below its root; nothing when it is
    // closed.
    void DrawOpenDialog(const char* name);

    void SetInputServices(DialogInputServices services) { input_ = std::move(services); }
    const DialogInputServices& GetInputServices() const { return input_; }
    // The item the hidden-interface mode hands the mouse to, and its root;
    // null while the HUD is not there.
    DialogItem* GetHudRoot() const;
    DialogItem* GetHudWorldView() const;
    // The shader index the cursor picture holds now; 0 none yet.
    std::int32_t GetLoadedCursorIndex() const { return loadedCursorIndex_; }
    SpriteShader& GetCursorPicture() { return *cursorPicture_; }

    // The cursor in window pixels and in interface units.
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
    float logicalX = 0.0f;
    float logicalY = 0.0f;
    // Where the last left press happened, in interface units.
    float leftPressX = 0.0f;
    float leftPressY = 0.0f;
    // The client's clock at the press of each button; 0 while it is up.
    std::int64_t leftPressTimeMs = 0;
    std::int64_t rightPressTimeMs = 0;
    bool leftHoldSent = false;
    bool rightHoldSent = false;
    // Seconds between press and release, while an Up message is delivered.
    float holdTime = 0.0f;
    // Toggled by releases of F12: only the world view and the in-game
    // dialogs show.
    bool interfaceHidden = false;
    // 0 none, 1 a plain screenshot, 2 one with its own render settings.
    std::int32_t screenshotRequest = kNoScreenshotRequest;
    bool drawCursor = false;
    // The cursor picture's 1-based shader index.
    std::int32_t defaultCursorIndex = 0;

    // ===== end of input, focus, passes and cursor

    // --- menu data

    // The menu data: the game-main record with the other menus' singletons,
    // then the login data; made by the constructor, deleted by the
    // destructor (the singletons first to last, before the two records).
    void CreateObjectsMenu();
    void DestroyObjectsMenu();
    DlgWrk::MenuDataGameMain& GetGameMenuData() { return *gameMenuData_; }
    DlgWrk::MenuDataLogin& GetLoginMenuData() { return *loginMenuData_; }

    // --- geometry

    // Fits the 800 x 600 canvas into a window of width x height pixels.
    void SetWindowSize(float width, float height);
    float GetWindowHeight() const { return windowHeight_; }
    float GetInterfaceScale() const override { return interfaceScale; }
    float GetInterfaceOffsetX() const override { return interfaceOffsetX; }
    float GetInterfaceOffsetY() const override { return interfaceOffsetY; }
    float GetOffsetThresholdX() const override { return horizontalRatio; }
    float GetOffsetThresholdY() const override { return verticalRatio; }

    // The window's width / 800 and height / 600, the interface scale (the
    // smaller of the two) and the offsets in pixels that centre the canvas.
    float horizontalRatio = 1.0f;
    float verticalRatio = 1.0f;
    float interfaceScale = 1.0f;
    float interfaceOffsetX = 0.0f;
    float interfaceOffsetY = 0.0f;
    // The part of the canvas the window shows, in interface units; the
    // client sets it with the window's geometry.
    DialogVisibleArea visibleArea;

    // --- configuration and localisation (dialog_system_config.cpp)

    // Limits of the configuration's texts, in characters.
    static constexpr std::size_t kMaxConfigPathChars = 511;
    static constexpr std::size_t kMaxRectNameChars = 63;
    // Window heights in pixels from which font sets take their hd and fullhd
    // levels.
    static constexpr float kHdMinHeightPx = 700.0f;
    static constexpr float kFullHdMinHeightPx = 1000.0f;

    // Reads "ui/ui.xml" (a path found through the search paths) and what it
    // names. Runs once per dialog system, on the start-up worker, before the
    // main thread uses the dialog system: no GL, labels or textures here.
    bool LoadConfig(const std::string& path);
    // Reads the language file again over the current texts. Main thread.
    bool ReloadLocalization();
    void SetWorkFunctionRegistrar(WorkFunctionRegistrar registrar) { registrar_ = registrar; }
    // Reads the dialog groups of a "Dialogs" element, nested groups depth
    // first.
    void LoadDialogGroups(const tinyxml2::XMLElement* dialogs);
    // Fills the style tables from the "Buttons", "Images", "Texts" and
    // "TextFields" blocks of the "Styles" element.
    void LoadStyles(const tinyxml2::XMLElement* styles);
    // The style tables, made with the dialog system.
    ItemStyleTable& GetStyleTable();
    // Applies the named style of the item's kind; an undefined name applies
    // an empty style. Items of kinds without styles are left alone.
    void ApplyStyle(ItemStyleTable& table, DialogItem* item, const std::string& name);

    // n counts from 1 in the sound list: the audio id, 0 for an n outside
    // the list, -1 when audio is unavailable (or paused, for a sound).
    std::int32_t PlaySound(std::int32_t n);
    std::int32_t PlayMusic(std::int32_t n);
    // The level of the window's height; font 0 size 0 for an unknown name.
    FontSet FindFontSet(const std::string& name) const;
    const NamedRect* FindRect(const std::string& name) const;

    const std::vector<GroupFileRecord>& GetGroupFiles() const { return groupFiles_; }
    const std::vector<NamedRect>& GetRects() const { return rects_; }
    const std::vector<FontEntry>& GetFonts() const { return fonts_; }
    ResourceList& GetShaderList() { return shaders_; }
    virtual std::int32_t GetShaderCount() const { return static_cast<std::int32_t>(shaderRecords_.size()); }
    ResourceList& GetModelList() { return models_; }
    ResourceList& GetSoundList() { return sounds_; }
    LabelCache& GetLabelCache() { return labelCache_; }
    std::size_t CountWorkFunctions(std::int32_t kind) const;

    // What the shared helpers read (DialogServices).
    const ShaderRecord* GetShaderRecord(std::int32_t oneBasedIndex) const override;
    const std::vector<FontRecord>& GetFontRecords() const override { return fontRecords_; }
    bool FindFontSet(const std::string& name, FontSet& found) const override;
    bool FindLocalizedText(const std::string& key, std::string& text) const override;
    // The labels of the dialog texts and the world's names, freed with the
    // dialog system.
    LabelPool* GetLabelPool() const override { return labelPool_.get(); }

private:
    struct TextScope;

    const tinyxml2::XMLElement* getRootElement(const std::string& name, DialogInfo& info);
    void forgetLayout(DialogInfo& info);
    void tellListeners(const std::string& dialogName, std::int32_t state);
    bool openDialog(const char* name, std::intptr_t param1, std::intptr_t param2, std::any record);
    void queueCommand(const tinyxml2::XMLElement* element, DialogTextOrigin origin);
    void applyServerProfile(tinyxml2::XMLElement& element, const DialogItem& root) const;
    void followCursor();
    bool elementFilteredOut(const tinyxml2::XMLElement* element) const;
    void loadLocalization(const tinyxml2::XMLNode& node);
    void forgetTableEntries(DialogItem* item);
    void forgetDeletedRoots();
    DialogItem* buildFromText(DialogItem* item, const tinyxml2::XMLElement* element, bool attachToRoot);

    DialogClientServices client_;
    std::unique_ptr<DlgWrk::MenuDataGameMain> gameMenuData_;
    std::unique_ptr<DlgWrk::MenuDataLogin> loginMenuData_;
    LocalizationTable localization_;
    std::string dialogsRootDir_ = "ui/dialogs/";

    std::vector<std::unique_ptr<DialogItem>> items_;
    std::unordered_map<std::int32_t, DialogItem*> itemsById_;
    std::unordered_map<std::string, DialogItem*> itemsByGlobalName_;
    // How many undeleted items carry each id (table entries or not).
    std::unordered_map<std::int32_t, std::int32_t> undeletedIds_;
    std::set<std::int32_t> reservedIds_;
    DialogItem* infoPanelRoot_ = nullptr;
    // Both groups checked: every platform shows.
    std::uint32_t editorPlatformFilter_ = Tarnhold::kPlatformDesktop | Tarnhold::kPlatformMobile;

    // ===== input, focus, passes and cursor
    bool ClipLockHolds() const;
    bool ScriptedClipRuns() const;
    bool EditorRuns() const;
    std::int32_t SendMouse(DialogItem* item, std::uint32_t message, std::int32_t value1, std::int32_t value2,
                           float hold);
    DialogItem* FindEditorTarget(bool enabledVisibleOnly);
    std::int32_t DispatchEditorRightUp();
    void UpdateHover(DialogItem* target);
    void OnButton(bool pressed, std::int64_t& pressTimeMs, bool& holdSent, std::uint32_t downMessage,
                  std::uint32_t upMessage);
    bool OfferEscapeToMessageWindows(std::uint32_t message);
    std::int32_t ScreenshotRequestKind() const;
    void SendLongPresses();
    void DrawHidden();
    void DrawAll(bool editor);
    void DrawCursor();
    static void DrawItem(DialogItem* item);

    DialogInputServices input_;
    DialogKeyTable keyTable_{};
    std::int32_t focusId_ = 0;
    std::int32_t captureId_ = 0;
    std::int32_t hoveredId_ = 0;
    std::unique_ptr<SpriteShader> cursorPicture_;
    // The index the cursor picture was last loaded from, kept with it: a
    // new dialog system starts with an empty picture and loads again.
    std::int32_t loadedCursorIndex_ = 0;
    // ===== end of input, focus, passes and cursor

    std::unordered_map<std::string, std::unique_ptr<DialogInfo>> dialogs_;
    std::vector<DialogInfo*> openDialogs_;
    std::map<std::int32_t, std::int32_t> listeners_;
    std::map<std::string, WorkFunction> workers_;
    std::map<std::string, WorkLoopFunction> loops_;
    std::map<std::string, WorkShowFunction> shows_;
    // While items are built from a text: where their registrations go.
    std::vector<DialogItem*>* builtItems_ = nullptr;
    std::int32_t textNesting_ = 0;
    std::int32_t serverTextNesting_ = 0;
    // The record of the opening under way (OpenDialogWith); empty for none.
    std::any openingRecord_;

    // --- configuration and localisation (dialog_system_config.cpp)
    bool loadLanguageFile();
    void loadGroupFiles(const tinyxml2::XMLElement* dialogs, const char* childName);
    bool loadRectangles();
    void loadFonts();
    void loadFontFile(const tinyxml2::XMLDocument& file);
    void buildShaderRecords();
    bool editorMode() const;

    float windowHeight_ = 600.0f;
    WorkFunctionRegistrar registrar_ = nullptr;
    // Kept while the dialog system lives: the lists refer to its elements.
    std::unique_ptr<tinyxml2::XMLDocument> uiDocument_;
    std::vector<GroupFileRecord> groupFiles_;
    // The group files being read, outermost first, as canonical paths.
    std::vector<std::string> groupPath_;
    // Only the names of the rectangle files are read; nothing loads them.
    ResourceList rectangleFiles_{ResourceList::kShaders};
    std::vector<NamedRect> rects_;
    ResourceList shaders_{ResourceList::kShaders};
    ResourceList models_{ResourceList::kModels};
    ResourceList sounds_{ResourceList::kSounds};
    std::vector<ShaderRecord> shaderRecords_;
    std::vector<FontEntry> fonts_;
    std::vector<FontRecord> fontRecords_;
    std::unordered_map<std::string, FontSetLevels> fontSets_;
    LabelCache labelCache_;
    std::unique_ptr<LabelPool> labelPool_;
    std::unique_ptr<ItemStyleTable> styles_;
};
