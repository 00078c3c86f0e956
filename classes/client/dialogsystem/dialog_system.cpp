// Sections: item access, configuration, dialogs, items from text, item
// building and the factory, registration and deletion, lookups, tree
// operations, geometry and services.
#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/dialog_tool_tips.h"
#include "classes/client/dialogsystem/dialogitems/item_styles.h"
#include "classes/common/command_buffer.h"
#include "classes/common/file_helper.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/sprite_shader.h"
#include "classes/common/xml_helper.h"
#include "classes/entities/var_id.h"
#include "classes/platforms/platform.h"
#include "engine/core/log.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kDynamicMenuName = "DynamicMenu";
// The dialog editor's own dialog: while the editor runs, it is opened again
// under every dialog that opens, so that it stays on top.
constexpr const char* kEditorDialog = "DialogEditor";
constexpr const char* kPathSeparator = "::";
// Stands for an element without InvCargoType, so that 0 remains a cargo type an element can ask
// for.
constexpr std::int32_t kNoCargoFilter = -1;
// The logical canvas that layouts are drawn on, in interface units.
constexpr float kCanvasWidthUnits = 800.0f;
constexpr float kCanvasHeightUnits = 600.0f;
constexpr float kHalf = 0.5f;

// The element names of the item classes and their class codes.
struct ItemElement {
    const char* name;
    std::uint32_t classCode;
};
constexpr ItemElement kItemElements[] = {
    {"Item", DialogClass::Item},         {"Image", DialogClass::Image},
    {"Progress", DialogClass::Progress}, {"ProgressControl", DialogClass::ProgressControl},
    {"Text", DialogClass::Text},         {"TextField", DialogClass::TextField},
    {"Button", DialogClass::Button},     {"Slider", DialogClass::Slider},
    {"Model", DialogClass::Model},       {"ToolTips", DialogClass::ToolTips},
    {"List", DialogClass::List},
};

// 0 for an element name of no item class.
std::uint32_t classCodeOfElement(const char* name) {
    // The match is exact, including case: "image" finds no class, and CreateItem then leaves that
    // element out with its subtree.
    for (const ItemElement& entry : kItemElements) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.classCode;
        }
    }
    return 0;
}

// The query leaves the value alone when the attribute is missing or does not read as a number, so
// the fallback survives both cases.
std::int32_t readInt(const tinyxml2::XMLElement* element, const char* name, std::int32_t fallback) {
    std::int32_t value = fallback;
    element->QueryIntAttribute(name, &value);
    return value;
}

// Reads the Value attribute of the first child of that name; a missing child and a missing
// attribute both give an empty string.
std::string childValue(const tinyxml2::XMLElement* element, const char* childName) {
    const tinyxml2::XMLElement* child = element->FirstChildElement(childName);
    const char* value = child != nullptr ? child->Attribute("Value") : nullptr;
    return value != nullptr ? value : "";
}

// --- item access

std::int32_t send(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    // An item without a worker answers -1, the same answer CallWorker gives for an id that no item
    // has.
    return item->Worker ? item->Worker(item, message, param1, param2) : -1;
}

bool hasFlag(const DialogItem* item, std::uint32_t flag) {
    return item->HasFlag(flag);
}

// A deleted item stays in items_ until RemoveDeletedItems frees it, so walks over that list have
// to test this flag.
bool isDeleted(const DialogItem* item) {
    return hasFlag(item, DialogItemFlag::Deleted);
}

} // namespace

DialogInfo::DialogInfo() = default;
DialogInfo::~DialogInfo() = default;

// While a text from OpenDialogFromText is being built: its depth, and
// whether a server's text is among the enclosing ones.
struct DialogSystem::TextScope {
    // Counts up here and down in the destructor, so both counters are balanced on every return
    // path of OpenDialogFromText. A local text inside a server's text raises textNesting_ alone,
    // but serverTextNesting_ is still above 0 then, and the inner text is handled as server text
    // too.
    TextScope(DialogSystem& system, DialogTextOrigin origin)
        : system(system), server(origin == DialogTextOrigin::Server) {
        ++system.textNesting_;
        if (server) {
            ++system.serverTextNesting_;
        }
    }
    ~TextScope() {
        --system.textNesting_;
        if (server) {
            --system.serverTextNesting_;
        }
    }
    DialogSystem& system;
    bool server;
};

DialogSystem::DialogSystem()
    : cursorPicture_(std::make_unique<SpriteShader>()), labelPool_(std::make_unique<LabelPool>()),
      styles_(std::make_unique<ItemStyleTable>()) {
    CreateObjectsMenu();
    // Free lists are stamped with the world time, read when they are asked
    // for: the input services may be installed later.
    labelPool_->SetClock(
        [this] { return static_cast<std::uint32_t>(input_.getWorldTimeMs ? input_.getWorldTimeMs() : 0); });
    localization_.SetPlatformFlags(Tarnhold::Platform::getInstance()->getFlags());
    // Makes this the system that GetDialogServices returns. The destructor withdraws it again only
    // if it is still the one set, so a system installed later keeps its place.
    SetDialogServices(this);
}

DialogSystem::~DialogSystem() {
    // The dialogs close first, while the label pool and the menu records still exist: deleting an
    // item sends its worker Destroy, and the worker may still reach for them.
    CloseAllDialogs();
    // After the items, whose texts gave their labels back.
    labelPool_->Clear();
    DestroyObjectsMenu();
    if (&GetDialogServices() == this) {
        SetDialogServices(nullptr);
    }
}

namespace {

// The menu data lives as long as the dialog system; without it no menu can
// run, so a failed allocation ends the program as out of memory.
template <class Record>
std::unique_ptr<Record> makeMenuRecord(std::int32_t line) {
    // With nothrow a failed allocation gives null instead of an exception, so it can be reported
    // with the line of the caller.
    std::unique_ptr<Record> made(new (std::nothrow) Record());
    if (!made) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, line, "DialogSystem::CreateObjectsMenu");
    }
    return made;
}

} // namespace

// Both records get their pointer back to this system before menuChild builds its own objects, and
// the login record is also published through a static pointer. DestroyObjectsMenu undoes this.
void DialogSystem::CreateObjectsMenu() {
    gameMenuData_ = makeMenuRecord<DlgWrk::MenuDataGameMain>(__LINE__);
    gameMenuData_->dialogSystem = this;
    loginMenuData_ = makeMenuRecord<DlgWrk::MenuDataLogin>(__LINE__);
    loginMenuData_->data.dialogSystem = this;
    DlgWrk::MenuDataLogin::instance = &loginMenuData_->data;
    gameMenuData_->menuChild.CreateObjectsMenu();
}

// The null tests let this run again, or after a creation that did not finish, without doing harm
// to what is already gone. The menu's objects go before the record that holds them.
void DialogSystem::DestroyObjectsMenu() {
    if (gameMenuData_) {
        gameMenuData_->menuChild.DestroyObjectsMenu();
        gameMenuData_.reset();
    }
    // The static pointer is cleared only while it names this system's record; one published by
    // another dialog system stays.
    if (loginMenuData_ && DlgWrk::MenuDataLogin::instance == &loginMenuData_->data) {
        DlgWrk::MenuDataLogin::instance = nullptr;
    }
    loginMenuData_.reset();
}

// getRootElement parses the layout when that has not happened yet and fills dialogDataElement on
// the way, so the field may be read only after that call. The result is also null when the layout
// has no DialogData element. It points into the info's document and ends with it.
const tinyxml2::XMLElement* DialogSystem::GetDialogDataElement(const char* name) {
    DialogInfo* info = GetDialogInfo(name);
    if (info == nullptr || getRootElement(name, *info) == nullptr) {
        return nullptr;
    }
    return info->dialogDataElement;
}

ItemStyleTable& DialogSystem::GetStyleTable() {
    return *styles_;
}

void DialogSystem::SetClientServices(DialogClientServices services) {
    client_ = std::move(services);
}

// --- work functions

namespace {

// Shared by the three function tables. It uses find rather than operator[], so asking for an
// unknown name gives null and adds no entry.
template <typename Function>
Function findIn(const std::map<std::string, Function>& table, const std::string& name) {
    auto found = table.find(name);
    return found != table.end() ? found->second : nullptr;
}

} // namespace

WorkFunction DialogSystem::FindWorkFunction(const std::string& name) const {
    return findIn(workers_, name);
}

WorkLoopFunction DialogSystem::FindWorkLoopFunction(const std::string& name) const {
    return findIn(loops_, name);
}

WorkShowFunction DialogSystem::FindWorkShowFunction(const std::string& name) const {
    return findIn(shows_, name);
}

// The table is an ordered map, so the names come out sorted.
std::vector<std::string> DialogSystem::GetWorkFunctionNames() const {
    std::vector<std::string> names;
    names.reserve(workers_.size());
    for (const auto& [name, function] : workers_) {
        names.push_back(name);
    }
    return names;
}

// --- configuration

void DialogSystem::LoadDialogsInfo(const tinyxml2::XMLElement* dialogsInfo, std::int32_t groupIndex) {
    if (dialogsInfo == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* entry = dialogsInfo->FirstChildElement(); entry != nullptr;
         entry = entry->NextSiblingElement()) {
        // A new name gets an empty slot here. A known name keeps its DialogInfo object and has its
        // fields rewritten, because openDialogs_ may hold a pointer to that object.
        std::unique_ptr<DialogInfo>& slot = dialogs_[entry->Name()];
        if (!slot) {
            slot = std::make_unique<DialogInfo>();
            slot->name = entry->Name();
        }
        DialogInfo& info = *slot;
        std::string layoutFile = childValue(entry, "NameFileDialog");
        if (layoutFile != info.NameFileDialog) {
            forgetLayout(info);
        }
        info.groupIndex = groupIndex;
        info.Id = readInt(entry, "Id", 0);
        info.NameFileDialog = std::move(layoutFile);
        info.Info = childValue(entry, "Info");
        // AutoLoad parses the layout now instead of at the first opening. It has to come after
        // NameFileDialog is set, since getRootElement builds the path from that field.
        if (readInt(entry, "AutoLoad", 0) != 0) {
            getRootElement(entry->Name(), info);
        }
        // An Id of 0 stands for none declared. It need not be reserved, as NewItemId passes over 0
        // anyway.
        if (info.Id != 0) {
            reservedIds_.insert(info.Id);
        }
    }
}

// A dialog declared again with another layout file opens from that file, so
// the layout parsed from the earlier one goes. An open dialog's items still
// refer to it: it stays until the dialog closes and is declared again.
void DialogSystem::forgetLayout(DialogInfo& info) {
    if (info.rootItem != nullptr) {
        engine::log("DialogSystem: dialog %s is open: its new layout file applies after it is declared again",
                    info.name.c_str());
        return;
    }
    // Both element pointers lead into the document, so they are cleared together with it.
    // Resetting the log flag lets the next file report a failure of its own.
    info.rootElement = nullptr;
    info.dialogDataElement = nullptr;
    info.document.reset();
    info.loadFailureLogged = false;
}

// Parses a layout once and keeps it in the info; later calls return the kept element without
// touching the file. The layout must have a top-level element with the dialog's own name. A
// failure is not kept: each call tries the file again, but the log line appears once until a load
// succeeds.
const tinyxml2::XMLElement* DialogSystem::getRootElement(const std::string& name, DialogInfo& info) {
    if (info.rootElement != nullptr) {
        return info.rootElement;
    }
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    const std::string path = FindFileInSearchPaths(dialogsRootDir_ + info.NameFileDialog);
    const tinyxml2::XMLElement* root = nullptr;
    // Without a file name the path is no more than the dialogs' root directory, so no load is
    // tried.
    if (!info.NameFileDialog.empty() && LoadXmlFile(*document, path.c_str())) {
        root = document->FirstChildElement(name.c_str());
    }
    if (root == nullptr) {
        if (!info.loadFailureLogged) {
            info.loadFailureLogged = true;
            engine::log("DialogSystem: dialog %s: no layout element in \"%s\"", name.c_str(),
                        info.NameFileDialog.c_str());
        }
        return nullptr;
    }
    info.loadFailureLogged = false;
    info.dialogDataElement = document->FirstChildElement("DialogData");
    info.rootElement = root;
    // Moving the unique_ptr does not move the document itself, so the two element pointers taken
    // from it stay valid.
    info.document = std::move(document);
    return root;
}

void DialogSystem::loadLocalization(const tinyxml2::XMLNode& node) {
    localization_.Load(node);
}

// --- dialogs

bool DialogSystem::OpenDialog(const char* name, std::intptr_t param1, std::intptr_t param2) {
    // Passes an empty record, which hides the record of an opening that may be running around this
    // one.
    return openDialog(name, param1, param2, std::any());
}

// The record is the opening's alone: an opening nested in it (a worker's,
// the editor's) sees its own, or none.
bool DialogSystem::openDialog(const char* name, std::intptr_t param1, std::intptr_t param2, std::any record) {
    // Puts the new record into openingRecord_ and restores the enclosing one on every return,
    // early failures included. When a worker of dialog A opens dialog B, it finds B's record
    // during that call and A's again afterwards.
    struct RecordScope {
        RecordScope(std::any& slot, std::any record) : slot(slot), saved(std::exchange(slot, std::move(record))) {}
        ~RecordScope() { slot = std::move(saved); }
        std::any& slot;
        std::any saved;
    } scope(openingRecord_, std::move(record));
    DialogInfo* info = GetDialogInfo(name);
    if (info == nullptr) {
        return false;
    }
    // Opening an open dialog starts it afresh: the old tree is deleted, and the listeners hear of
    // the closing before they hear of the new opening.
    if (info->rootItem != nullptr) {
        CloseDialog(name);
    }
    const tinyxml2::XMLElement* rootElement = getRootElement(name, *info);
    if (rootElement == nullptr) {
        return false;
    }
    // The layout's own localization goes in before the first item is made, so it is in place when
    // Load and the workers' Create run.
    loadLocalization(*info->document);
    DialogItem* root = GetNewItem(DialogClass::Item);
    root->Load(rootElement);
    if (root->Id == 0) {
        // 0 is every root's parent id: a root of that id would be its own child.
        root->Id = NewItemId(1);
    }
    // The root is registered without Create. Its worker gets that message further down, when the
    // children exist, the same order CreateItem keeps for the items below.
    RegisterItem(root, param1, param2, false);
    // One counter runs through the whole layout by reference, so items without an id of their own
    // get different numbers across subtrees. With a root of id 100 the first such item gets 101
    // and the second 102, if those are free.
    std::int32_t counter = 0;
    for (const tinyxml2::XMLElement* child = rootElement->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        CreateItem(root, child, root->Id, counter);
    }
    DialogItem* editorRoot = nullptr;
    // CloseDialog returns true only for an open dialog, so the editor is reopened only if it was
    // there. This also ends the recursion: while the editor itself is opening, its rootItem is
    // still null, CloseDialog returns false, and no further editor is opened.
    if (editorMode() && CloseDialog(kEditorDialog)) {
        OpenDialog(kEditorDialog, 1, 0);
        const DialogInfo* editor = GetDialogInfo(kEditorDialog);
        editorRoot = editor != nullptr ? editor->rootItem : nullptr;
        if (editorRoot != nullptr) {
            // The editor's root becomes a child of the new dialog, so deleting that dialog deletes
            // the editor's items with it. GetRootId knows of this link and stops at the editor's
            // root.
            editorRoot->ParentId = root->Id;
            root->Flags |= DialogItemFlag::HasChildren;
        }
    }
    send(root, DialogMessage::Create, param1, param2);
    NotifyLoaded(root);
    // Set after the Create and Loaded messages: while those workers run, IsDialogOpen still
    // answers false for this dialog and CloseDialog finds nothing to delete.
    info->rootItem = root;
    openDialogs_.push_back(info);
    if (editorRoot != nullptr) {
        send(editorRoot, DialogMessage::Refresh, 0, 0);
    } else if (editorMode() && param1 == 0) {
        send(root, DialogMessage::Refresh, 0, 0);
    }
    // Queued once the dialog is listed as open. Local describes where this layout comes from; if
    // the opening happens inside a server's text, queueCommand still sends the command the
    // server's way.
    queueCommand(rootElement, DialogTextOrigin::Local);
    tellListeners(name, 1);
    followCursor();
    return true;
}

// Closing marks the items as deleted, and their memory goes later in RemoveDeletedItems. The
// result tells whether the dialog was open, which openDialog relies on for the editor.
bool DialogSystem::CloseDialog(const char* name) {
    DialogInfo* info = GetDialogInfo(name);
    if (info == nullptr) {
        return false;
    }
    const bool wasOpen = info->rootItem != nullptr;
    if (wasOpen) {
        DeleteItem(info->rootItem);
        info->rootItem = nullptr;
        tellListeners(name, 0);
    }
    openDialogs_.erase(std::remove(openDialogs_.begin(), openDialogs_.end(), info), openDialogs_.end());
    return wasOpen;
}

void DialogSystem::CloseAllDialogs() {
    RemoveDeletedItems();
    // With the listeners gone, no closing states are sent while everything is taken down. The open
    // list and the root pointers are cleared before the items go, so that no dialog refers to an
    // item about to be freed.
    listeners_.clear();
    openDialogs_.clear();
    for (auto& [name, info] : dialogs_) {
        info->rootItem = nullptr;
    }
    std::vector<DialogItem*> roots;
    // Id 0 belongs to no item, so this collects the items whose parent id is 0: the roots, from
    // which DeleteItem reaches the rest.
    GetChildren(0, roots);
    for (DialogItem* root : roots) {
        DeleteItem(root);
    }
    infoPanelRoot_ = nullptr;
    RemoveDeletedItems();
}

// The root pointer decides, not openDialogs_. A root that was deleted directly still counts as
// open until RemoveDeletedItems has run.
bool DialogSystem::IsDialogOpen(const char* name) const {
    if (name == nullptr) {
        return false;
    }
    auto found = dialogs_.find(name);
    return found != dialogs_.end() && found->second->rootItem != nullptr;
}

DialogInfo* DialogSystem::GetDialogInfo(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    auto found = dialogs_.find(name);
    return found != dialogs_.end() ? found->second.get() : nullptr;
}

std::vector<DialogInfo*> DialogSystem::GetDialogsOfGroup(std::int32_t groupIndex) const {
    std::vector<DialogInfo*> found;
    for (const auto& [name, info] : dialogs_) {
        if (info->groupIndex == groupIndex) {
            found.push_back(info.get());
        }
    }
    // Equal ids, such as the 0 of dialogs that declare none, are ordered by name, so the result
    // does not depend on how the sort treats ties.
    std::sort(found.begin(), found.end(), [](const DialogInfo* a, const DialogInfo* b) {
        return a->Id != b->Id ? a->Id < b->Id : a->name < b->name;
    });
    return found;
}

// Each listener gets its own key and value back, followed by the dialog's name as a variable id
// and the state: 1 from openDialog, 0 from CloseDialog.
void DialogSystem::tellListeners(const std::string& dialogName, std::int32_t state) {
    if (listeners_.empty() || !client_.sendScriptAnswer) {
        return;
    }
    const std::uint32_t dialogKey = ComputeVarId(dialogName);
    for (const auto& [key, value] : listeners_) {
        client_.sendScriptAnswer(key, value, dialogKey, state);
    }
}

void DialogSystem::queueCommand(const tinyxml2::XMLElement* element, DialogTextOrigin origin) {
    const char* command = element->Attribute("Command");
    if (command == nullptr || *command == '\0') {
        return;
    }
    // The nesting count makes the server's origin carry over: a local layout opened while a
    // server's text is being built has its command queued as server text too.
    if (origin == DialogTextOrigin::Server || serverTextNesting_ > 0) {
        // Server text reaches the console only through the server-text
        // allow-list, which checks each of its lines when the buffer runs.
        cmd_QueueServerText(command);
        return;
    }
    cmd_QueueText(command);
}

// --- items from text

namespace {

// What a server's layout may build: plain items, pictures, texts and
// buttons. Lists, fields, sliders, progress bars, models and tooltips, and
// every element of no item kind, are left out with their subtrees.
constexpr const char* kServerLayoutElements[] = {"Item", "Image", "Text", "Button"};
// The work functions a server's layout may name: the classes' own drawing.
constexpr const char* kServerLayoutShows[] = {"ButtonDefaultShow", "ImageDefaultWorkShow"};
// Attributes a server's layout never sets: objects handed to Create, work
// functions and ticks, and names that the whole interface looks items up by.
constexpr const char* kServerDroppedAttributes[] = {"Param1", "Param2", "Worker", "WorkerLoop", "GlobalName"};

// The length comes from the array's type, so an entry can be added to a list without a count to
// keep in step. Names must match exactly.
template <std::size_t N>
bool listedIn(const char* name, const char* const (&names)[N]) {
    return std::any_of(std::begin(names), std::end(names),
                       [name](const char* entry) { return std::strcmp(entry, name) == 0; });
}

// The far edges are added in 64 bits, so that large values cannot wrap around and seem to fit.
// Touching edges count as inside: in a root at 0 with width 800, a rectangle at 700 may be 100
// wide but not 101. Negative sizes are refused.
bool rectInside(const NamedRect& rect, const DialogItem& root) {
    const auto right = static_cast<std::int64_t>(rect.X) + rect.W;
    const auto bottom = static_cast<std::int64_t>(rect.Y) + rect.H;
    return rect.W >= 0 && rect.H >= 0 && rect.X >= root.X && rect.Y >= root.Y &&
           right <= static_cast<std::int64_t>(root.X) + root.W && bottom <= static_cast<std::int64_t>(root.Y) + root.H;
}

} // namespace

// Parses the text into a document that lives for this call, gives the item the element's Text when
// it belongs to the text family, then builds the element's items through buildFromText. True means
// that the build step ran. Once the text has parsed to an element, the cursor update and the
// element's command follow even when nothing was built.
bool DialogSystem::OpenDialogFromText(DialogItem* item, const char* text, bool attachToRoot, DialogTextOrigin origin) {
    if (item == nullptr || text == nullptr) {
        return false;
    }
    // Setting a text can lead back into this method, so the depth is bounded. The test comes
    // before TextScope counts this level: with kMaxTextNesting levels open, the next text is
    // refused.
    if (textNesting_ >= kMaxTextNesting) {
        engine::log("DialogSystem: layout text nested deeper than %d levels: ignored", kMaxTextNesting);
        return false;
    }
    TextScope scope(*this, origin);
    // Read after the scope has counted this text, so it holds for a server's text itself as well
    // as for a text nested in one.
    const bool serverProfile = serverTextNesting_ > 0;
    tinyxml2::XMLDocument document;
    if (document.Parse(text) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    // A top-level Item element is preferred wherever it stands; without one the first element of
    // any name is taken.
    tinyxml2::XMLElement* element = document.FirstChildElement("Item");
    if (element == nullptr) {
        element = document.FirstChildElement();
    }
    if (element == nullptr) {
        return false;
    }
    DialogItem* root = FindItem(GetRootId(item->Id));
    // The profile edits the parsed elements before anything is built from them, so Load does not
    // see the attributes it drops.
    if (serverProfile && root != nullptr) {
        applyServerProfile(*element, *root);
    }
    if (DialogText* textItem = item->AsText(); textItem != nullptr && DialogClass::IsTextFamily(item->GetType())) {
        textItem->SetText(element->Attribute("Text"), 0, origin);
    }
    // Setting the text may have built (and replaced) items: the root is
    // looked up again.
    root = FindItem(GetRootId(item->Id));
    bool built = false;
    // applyServerProfile checks the names of the children but not that of the element it is given,
    // so the outermost element is checked here.
    if (root != nullptr && serverProfile && !listedIn(element->Name(), kServerLayoutElements)) {
        engine::log("DialogSystem: a server's layout may not build <%.64s>", element->Name());
    } else if (root != nullptr) {
        // localization_ is shared by all dialogs, so a server's text adds nothing to it.
        if (!serverProfile) {
            loadLocalization(document);
        }
        buildFromText(item, element, attachToRoot);
        built = true;
    }
    followCursor();
    queueCommand(element, origin);
    return built;
}

// Edits the parsed tree in place: first the element's own attributes, then its children, where a
// permitted child is treated the same way and another is removed with its subtree. All rectangles
// are measured against the same root, however deep the element lies.
void DialogSystem::applyServerProfile(tinyxml2::XMLElement& element, const DialogItem& root) const {
    for (const char* name : kServerDroppedAttributes) {
        element.DeleteAttribute(name);
    }
    if (const char* show = element.Attribute("WorkerShow"); show != nullptr && !listedIn(show, kServerLayoutShows)) {
        element.DeleteAttribute("WorkerShow");
    }
    // Both attributes hold the name of a rectangle, not its numbers. A name that FindRect does not
    // know, or whose rectangle leaves the root's area, costs the element the attribute; the
    // element itself stays.
    for (const char* rectAttribute : {"Rect", "Viewport"}) {
        const char* name = element.Attribute(rectAttribute);
        const NamedRect* rect = name != nullptr ? FindRect(name) : nullptr;
        if (name != nullptr && (rect == nullptr || !rectInside(*rect, root))) {
            element.DeleteAttribute(rectAttribute);
        }
    }
    tinyxml2::XMLElement* child = element.FirstChildElement();
    while (child != nullptr) {
        // The next sibling is read first, because DeleteChild destroys the child together with its
        // link to it.
        tinyxml2::XMLElement* next = child->NextSiblingElement();
        if (listedIn(child->Name(), kServerLayoutElements)) {
            applyServerProfile(*child, root);
        } else {
            element.DeleteChild(child);
        }
        child = next;
    }
}

// New items may lie under a cursor that does not move: a move of no
// distance gives them their hover, MouseEnter and cursor picture now.
void DialogSystem::followCursor() {
    DispatchInput(DialogMessage::MouseMove, 0, 0, 0.0f);
}

// Builds the element below the item, or below the item's root when attachToRoot is set, after
// deleting an earlier dynamic menu found from the root. Returns the new menu, or null when the
// text built no item of that name. The caller has made sure that the root exists.
DialogItem* DialogSystem::buildFromText(DialogItem* item, const tinyxml2::XMLElement* element, bool attachToRoot) {
    DialogItem* root = FindItem(GetRootId(item->Id));
    if (DialogItem* oldMenu = root->FindChild(kDynamicMenuName)) {
        DeleteItem(oldMenu);
    }
    DialogItem* parent = attachToRoot ? root : item;
    // Inverting an id and adding 1 negates it, so the counter starts at the largest leaf id minus
    // the root's id, and CreateItem adds the root's id back. With root 100 and largest leaf 130
    // the counter starts at 30; the first item without an id makes it 31 and gets 131.
    std::int32_t counter = WrapIdAdd(GetMaxLeafId(root->Id), WrapIdAdd(~root->Id, 1));
    std::vector<DialogItem*> built;
    std::vector<DialogItem*>* enclosing = builtItems_; // a text nested in a text
    // RegisterItem adds each new item to the list this pointer names. Saving the enclosing pointer
    // and restoring it below gives a nested text a list of its own.
    builtItems_ = &built;
    CreateItem(parent, element, root->Id, counter);
    DialogItem* menu = parent->FindChild(kDynamicMenuName);
    if (menu != nullptr) {
        send(menu, DialogMessage::Create, 0, 0);
        // Loaded goes out after the whole subtree has been built and has had its Create.
        NotifyLoaded(menu);
    }
    builtItems_ = enclosing;
    // The text's document ends with the caller: none of the items built from
    // it may keep its elements, whether in the menu or not. A server's
    // buttons run their commands as server text.
    for (DialogItem* made : built) {
        made->SetLayoutElement(nullptr);
        if (DialogButton* button = serverTextNesting_ > 0 ? made->AsButton() : nullptr) {
            button->SetCommandsFromServer();
        }
    }
    return menu;
}

// Replaces the panel of that name. A null or empty text only removes the old panel and returns
// false. Otherwise a bare named item is put below the shared panel root and the layout is built
// into it; when the text cannot be built, the result is false but the new panel stays.
bool DialogSystem::ShowInfoPanel(const char* panelName, const char* text, DialogTextOrigin origin) {
    if (panelName == nullptr) {
        return false;
    }
    DialogItem* panelRoot = GetInfoPanelRoot();
    if (DialogItem* old = panelRoot->FindChild(panelName)) {
        DeleteItem(old);
    }
    if (text == nullptr || *text == '\0') {
        return false;
    }
    DialogItem* panel = GetNewItem(DialogClass::Item);
    // While the panel root has no children, GetMaxLeafId returns the root's own id. That one is in
    // use, so the first panel gets the next free id.
    panel->Id = NewItemId(GetMaxLeafId(panelRoot->Id));
    panel->ParentId = panelRoot->Id;
    panelRoot->Flags |= DialogItemFlag::HasChildren;
    panel->SetName(panelName);
    RegisterItem(panel, 0, 0, true);
    return OpenDialogFromText(panel, text, false, origin);
}

DialogItem* DialogSystem::GetInfoPanelRoot() {
    // Made at the first call and kept for later ones. When the root is deleted, forgetDeletedRoots
    // clears the pointer before the memory goes, and the next call makes a new root.
    if (infoPanelRoot_ == nullptr) {
        DialogItem* root = GetNewItem(DialogClass::Item);
        root->Id = NewItemId(kInfoPanelFirstId);
        RegisterItem(root, 0, 0, true);
        infoPanelRoot_ = root;
    }
    return infoPanelRoot_;
}

// --- item building and the factory

DialogItem* DialogSystem::GetNewItem(std::uint32_t classCode) {
    // The branches hand out a plain new item that has no owner until RegisterItem puts it into
    // items_.
    if (classCode == DialogClass::Item) {
        return new DialogItem(this);
    }
    if (classCode == DialogClass::Image) {
        return new DialogImage(this);
    }
    if (classCode == DialogClass::Button) {
        return new DialogButton(this);
    }
    if (classCode == DialogClass::Text) {
        return new DialogText(this);
    }
    if (classCode == DialogClass::List) {
        return new DialogList(this);
    }
    if (classCode == DialogClass::TextField) {
        return new DialogTextField(this);
    }
    if (classCode == DialogClass::Progress) {
        return new DialogProgress(this);
    }
    if (classCode == DialogClass::ProgressControl) {
        return new DialogProgressControl(this);
    }
    if (classCode == DialogClass::Slider) {
        return new DialogSlider(this);
    }
    if (classCode == DialogClass::Model) {
        return new DialogModel(this);
    }
    if (classCode == DialogClass::ToolTips) {
        return new DialogToolTips(this);
    }
    // Reached by codes that no branch above takes. One listed in the element table is logged; any
    // other gives null without a message.
    const bool known = std::any_of(std::begin(kItemElements), std::end(kItemElements),
                                   [classCode](const ItemElement& entry) { return entry.classCode == classCode; });
    if (known) {
        engine::log("DialogSystem: item class 0x%08X is not available: no item made", classCode);
    }
    return nullptr;
}

// The editor builds every element, so that its own filter can show them.
bool DialogSystem::elementFilteredOut(const tinyxml2::XMLElement* element) const {
    if (editorMode()) {
        return false;
    }
    // Platform is a set of bits. 0 means no restriction, otherwise one bit in common with the
    // running platform is enough: a value of 6 passes where the flags contain 2 or 4.
    const auto platform = static_cast<std::uint32_t>(readInt(element, "Platform", 0));
    if (platform != 0 && (platform & Tarnhold::Platform::getInstance()->getFlags()) == 0) {
        return true;
    }
    const std::int32_t cargoType = readInt(element, "InvCargoType", kNoCargoFilter);
    // Without the client's function the current view counts as 0, so an element for type 0 is
    // built and one for type 3 is left out.
    const std::int32_t current = client_.getCargoViewType ? client_.getCargoViewType() : 0;
    return cargoType != kNoCargoFilter && cargoType != current;
}

// Makes one item with its subtree: it loads the attributes and the style, settles id, parent and
// alignment, registers the item, builds the children and sends Create last, so a worker finds its
// children in place. Returns the worker's answer, or 0 when no item was made.
std::int32_t DialogSystem::CreateItem(DialogItem* parent, const tinyxml2::XMLElement* element, std::int32_t idBase,
                                      std::int32_t& counter) {
    // A parent deleted while its subtree was being built (by a worker)
    // gets no new children: its id is free again and could be handed to one.
    if (isDeleted(parent) || elementFilteredOut(element)) {
        return 0;
    }
    const std::uint32_t classCode = classCodeOfElement(element->Name());
    DialogItem* item = classCode != 0 ? GetNewItem(classCode) : nullptr;
    if (item == nullptr) {
        // Without an item there is nothing to hang the children on: the
        // whole subtree is left out.
        return 0;
    }
    const std::intptr_t param1 = readInt(element, "Param1", 0);
    const std::intptr_t param2 = readInt(element, "Param2", 0);
    item->Load(element);
    if (const char* style = element->Attribute("Style"); style != nullptr && *style != '\0') {
        ApplyStyle(GetStyleTable(), item, style);
    }
    // An Id of -1 takes the next number of the shared counter; any other value is an offset from
    // idBase. With idBase 100, an Id of 5 asks for 105, and an Id of -1 with the counter at 7 asks
    // for 108. NewItemId moves on when that id is taken.
    std::int32_t local = item->Id;
    if (local == -1) {
        counter = WrapIdAdd(counter, 1);
        local = counter;
    }
    item->Id = NewItemId(WrapIdAdd(idBase, local));
    item->ParentId = parent->Id;
    // GetChildren trusts this flag and returns early without it, so a parent that lacks it would
    // leave its children out of deletion, Loaded messages and id searches.
    parent->Flags |= DialogItemFlag::HasChildren;
    // Each alignment comes from the item or its nearest ancestor that has
    // one; the item is not registered yet, so its parent is the first step.
    std::int32_t hAlign = 0;
    std::int32_t vAlign = 0;
    // The two alignments may come from different ancestors: the walk goes on until both are known
    // or the root has been looked at, and a value once found is not replaced by one from further
    // up.
    for (const DialogItem* at = item; at != nullptr && (hAlign == 0 || vAlign == 0);
         at = at == item ? parent : FindItem(at->ParentId)) {
        hAlign = hAlign != 0 ? hAlign : at->HAlignAdd;
        vAlign = vAlign != 0 ? vAlign : at->VAlignAdd;
        if (at != item && at->ParentId == 0) {
            break;
        }
    }
    if (hAlign != 0 || vAlign != 0) {
        item->ApplyAlignment(hAlign, vAlign);
    }
    // Registered before the children are built: their alignment walk finds ancestors by id, and
    // NewItemId has to see this id as taken.
    RegisterItem(item, param1, param2, false);
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        // idBase is handed down unchanged, so ids in a layout are offsets from the root's id and
        // not from the direct parent's.
        CreateItem(item, child, idBase, counter);
    }
    return send(item, DialogMessage::Create, param1, param2);
}

// --- registration and deletion

void DialogSystem::RegisterItem(DialogItem* item, std::intptr_t param1, std::intptr_t param2, bool sendCreate) {
    // items_ owns the item from here on, and its order is the order in which GetChildren lists
    // siblings.
    items_.emplace_back(item);
    // Two undeleted items can carry one id, so this is a count and not a set. DeleteItem counts
    // down, and NewItemId avoids an id as long as it is counted.
    ++undeletedIds_[item->Id];
    if (builtItems_ != nullptr) {
        builtItems_->push_back(item);
    }
    // The newest item of an id takes the table entry. A global name works the other way round:
    // emplace below leaves it with the item that already holds it.
    itemsById_[item->Id] = item;
    if (sendCreate) {
        send(item, DialogMessage::Create, param1, param2);
    }
    const std::string& globalName = item->GetGlobalName();
    if (!globalName.empty()) {
        itemsByGlobalName_.emplace(globalName, item);
    }
}

bool DialogSystem::DeleteItem(DialogItem* item) {
    // Deletion takes the subtree first, then this item, and only marks and unlists them. The
    // objects stay in items_ until RemoveDeletedItems, so a pointer held by a running worker
    // outlives this call. A second call for the same item returns false.
    if (item == nullptr || isDeleted(item)) {
        return false;
    }
    if (hasFlag(item, DialogItemFlag::HasChildren)) {
        // The children are collected before the loop, because their workers get Destroy in it and
        // may change items_ while it runs.
        std::vector<DialogItem*> children;
        GetChildren(item->Id, children);
        for (DialogItem* child : children) {
            DeleteItem(child);
        }
    }
    if (captureId_ == item->Id) {
        captureId_ = 0;
    }
    // The focus goes back to the item that held it before, whose id was kept in the extra data. An
    // item without extra data has no such id, and focusId_ is left as it is.
    if (focusId_ == item->Id && item->HasExData()) {
        SetFocus(item->GetExData().previousFocusId);
        item->GetExData().previousFocusId = 0;
    }
    // Destroy goes out before the flag and the table entries change, so the worker can still find
    // its own item by id.
    send(item, DialogMessage::Destroy, 0, 0);
    item->Flags = (item->Flags & ~DialogItemFlag::Visible) | DialogItemFlag::Deleted;
    auto uses = undeletedIds_.find(item->Id);
    if (uses != undeletedIds_.end() && --uses->second == 0) {
        undeletedIds_.erase(uses);
    }
    forgetTableEntries(item);
    return true;
}

// A table entry goes only when it names this item: of two items with one id
// (or one global name) the other keeps its entry.
void DialogSystem::forgetTableEntries(DialogItem* item) {
    auto byId = itemsById_.find(item->Id);
    if (byId != itemsById_.end() && byId->second == item) {
        itemsById_.erase(byId);
    }
    const std::string& globalName = item->GetGlobalName();
    auto byName = itemsByGlobalName_.find(globalName);
    if (!globalName.empty() && byName != itemsByGlobalName_.end() && byName->second == item) {
        itemsByGlobalName_.erase(byName);
    }
}

void DialogSystem::RemoveDeletedItems() {
    // Has to come first: it reads the Deleted flag of the roots, which are freed by the erase
    // below.
    forgetDeletedRoots();
    // The stable partition keeps the order of the remaining items, which BringToFront and
    // MoveItemAfter have set.
    auto firstDeleted = std::stable_partition(
        items_.begin(), items_.end(), [](const std::unique_ptr<DialogItem>& item) { return !isDeleted(item.get()); });
    items_.erase(firstDeleted, items_.end());
}

// A dialog root or the panel root can be deleted directly (a worker, a life
// time) rather than through CloseDialog: before it is freed, its dialog
// counts as closed, so that nothing keeps a pointer to the freed item.
void DialogSystem::forgetDeletedRoots() {
    if (infoPanelRoot_ != nullptr && isDeleted(infoPanelRoot_)) {
        infoPanelRoot_ = nullptr;
    }
    for (auto& [name, info] : dialogs_) {
        if (info->rootItem != nullptr && isDeleted(info->rootItem)) {
            info->rootItem = nullptr;
            openDialogs_.erase(std::remove(openDialogs_.begin(), openDialogs_.end(), info.get()), openDialogs_.end());
        }
    }
}

void DialogSystem::NotifyLoaded(DialogItem* item) {
    // Children are told before their parent, so when an item gets Loaded, the items below it have
    // had theirs.
    std::vector<DialogItem*> children;
    GetChildren(item->Id, children);
    for (DialogItem* child : children) {
        NotifyLoaded(child);
    }
    send(item, DialogMessage::Loaded, 0, 0);
}

// --- lookups

DialogItem* DialogSystem::FindItem(std::int32_t id) const {
    auto found = itemsById_.find(id);
    DialogItem* item = found != itemsById_.end() ? found->second : nullptr;
    // Outside the editor the table's answer stands. In the editor an item flagged EditorSelected
    // is returned whatever the platform filter says.
    if (item == nullptr || item->HasFlag(DialogItemFlag::EditorSelected) || !editorMode()) {
        return item;
    }
    // In the editor, items its platform filter leaves out are not there,
    // nor is anything below them.
    const bool filteredOut = item->Platform != 0 && (static_cast<std::uint32_t>(item->Platform) &
                                                     EditorEnabledPlatforms(editorPlatformFilter_)) == 0;
    // The lookup of the parent runs through the same test and so climbs to the root: one ancestor
    // that is filtered out hides everything below it.
    const bool orphaned = item->ParentId != 0 && FindItem(item->ParentId) == nullptr;
    return filteredOut || orphaned ? nullptr : item;
}

std::uint32_t DialogSystem::EditorEnabledPlatforms(std::uint32_t checked) {
    using namespace Tarnhold;
    // Drops bits that are no platform, then lets a checked family switch on all platforms of that
    // family. The family's own bit stays set, so an item marked with just that bit passes as well.
    std::uint32_t enabled = checked & (kPlatformDesktop | kPlatformMobile | kDesktopPlatforms | kMobilePlatforms);
    if ((checked & kPlatformDesktop) != 0) {
        enabled |= kDesktopPlatforms;
    }
    if ((checked & kPlatformMobile) != 0) {
        enabled |= kMobilePlatforms;
    }
    return enabled;
}

DialogItem* DialogSystem::FindItemByPath(const std::string& path) const {
    // The whole path is tried as a global name first, so a global name wins over a dialog of the
    // same name.
    auto global = itemsByGlobalName_.find(path);
    if (global != itemsByGlobalName_.end()) {
        return global->second;
    }
    // For "Shop::List::Row" the separator at 4 gives the dialog Shop; the next part runs from 6 to
    // 10 and gives List, and the last starts at 12 and gives Row. A path without a separator
    // yields the dialog's root. A closed dialog or a missing child yields null.
    std::size_t end = path.find(kPathSeparator);
    auto dialog = dialogs_.find(path.substr(0, end));
    DialogItem* item = dialog != dialogs_.end() ? dialog->second->rootItem : nullptr;
    while (item != nullptr && end != std::string::npos) {
        const std::size_t start = end + std::strlen(kPathSeparator);
        end = path.find(kPathSeparator, start);
        item = item->FindChild(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return item;
}

// Takes an id instead of a pointer, so a message to an item deleted in the meantime gives -1.
std::int32_t DialogSystem::CallWorker(std::int32_t id, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2) {
    DialogItem* item = FindItem(id);
    return item != nullptr ? send(item, message, param1, param2) : -1;
}

std::int32_t DialogSystem::GetChildren(std::int32_t id, std::vector<DialogItem*>& out) const {
    // Children are appended to what the vector already holds, and the returned size equals their
    // number only if it came in empty. An id without an item is not refused: that is how id 0
    // yields the roots.
    const DialogItem* parent = FindItem(id);
    if (parent != nullptr && !hasFlag(parent, DialogItemFlag::HasChildren)) {
        return 0;
    }
    for (const std::unique_ptr<DialogItem>& item : items_) {
        if (item->ParentId == id && !isDeleted(item.get())) {
            out.push_back(item.get());
        }
    }
    return static_cast<std::int32_t>(out.size());
}

void DialogSystem::GetDescendants(std::int32_t id, std::vector<DialogItem*>& out) const {
    const DialogItem* parent = FindItem(id);
    if (parent != nullptr && !hasFlag(parent, DialogItemFlag::HasChildren)) {
        return;
    }
    std::vector<DialogItem*> children;
    GetChildren(id, children);
    for (DialogItem* child : children) {
        GetDescendants(child->Id, out);
    }
    // Each level goes in front of what the deeper calls have added, so direct children come first.
    // If A has the children B and C, B has D and C has E, the list grows from D to E, D and ends
    // as B, C, E, D.
    out.insert(out.begin(), children.begin(), children.end());
}

// Only leaves count: an item without children gives its own id, one with children the largest id
// among its leaves, even when its own is larger. Item 50 with the single child 20 gives 20.
std::int32_t DialogSystem::GetMaxLeafId(std::int32_t id) const {
    std::vector<DialogItem*> children;
    GetChildren(id, children);
    std::int32_t largest = 0;
    for (DialogItem* child : children) {
        largest = std::max(largest, GetMaxLeafId(child->Id));
    }
    return largest != 0 ? largest : id;
}

// Besides the live ids, a new id avoids 0 (the parent id of roots) and the
// ids still carried by undeleted items that lost their table entry to a
// newer namesake: a child sharing an ancestor's id would make the tree a
// loop.
std::int32_t DialogSystem::NewItemId(std::int32_t start) const {
    std::int32_t id = start;
    // The start itself is returned when it is free; with 105 and 106 taken, a start of 105 gives
    // 107. The count in undeletedIds_ also covers items that FindItem hides in the editor.
    while (id == 0 || FindItem(id) != nullptr || IsReservedId(id) || undeletedIds_.count(id) != 0) {
        id = WrapIdAdd(id, 1);
    }
    return id;
}

// Climbs the parent ids to the item that has none and returns its id. An unknown id or a missing
// ancestor gives 0, for which FindItem finds no item.
std::int32_t DialogSystem::GetRootId(std::int32_t id) const {
    // The editor's dialog hangs below the edited one, but is a dialog of its
    // own.
    std::int32_t editorId = 0;
    if (editorMode()) {
        auto editor = dialogs_.find(kEditorDialog);
        editorId = editor != dialogs_.end() ? editor->second->Id : 0;
    }
    const DialogItem* item = FindItem(id);
    // An editorId of 0 turns the editor's stop off. Otherwise the climb ends at the editor's root,
    // although it has a parent.
    while (item != nullptr && item->ParentId != 0 && (editorId == 0 || item->Id != editorId)) {
        item = FindItem(item->ParentId);
    }
    return item != nullptr ? item->Id : 0;
}

// --- tree operations

void DialogSystem::BringToFront(std::int32_t id) {
    auto found = std::find_if(items_.begin(), items_.end(), [id](const std::unique_ptr<DialogItem>& item) {
        return item->Id == id && !isDeleted(item.get());
    });
    if (found == items_.end()) {
        return;
    }
    // The owner is moved out before the erase, which then drops an empty slot instead of
    // destroying the item. The object itself stays at its address, so the plain pointer below
    // remains valid.
    std::unique_ptr<DialogItem> moved = std::move(*found);
    items_.erase(found);
    DialogItem* item = moved.get();
    items_.push_back(std::move(moved));
    if (!hasFlag(item, DialogItemFlag::HasChildren)) {
        return;
    }
    // The ids are collected first, because each recursive call reorders items_. The children
    // follow their parent in their old order: from A1, B, A2, A the calls for A1 and A2 lead to B,
    // A, A1, A2.
    std::vector<std::int32_t> childIds;
    for (const std::unique_ptr<DialogItem>& child : items_) {
        if (child->ParentId == item->Id && !isDeleted(child.get())) {
            childIds.push_back(child->Id);
        }
    }
    for (std::int32_t childId : childIds) {
        BringToFront(childId);
    }
}

void DialogSystem::MoveItemAfter(const DialogItem* item, const DialogItem* anchor) {
    const auto at = [this](const DialogItem* wanted) {
        return std::find_if(items_.begin(), items_.end(),
                            [wanted](const std::unique_ptr<DialogItem>& entry) { return entry.get() == wanted; });
    };
    auto found = at(item);
    // Nothing moves unless both items are in the list, and an item cannot go behind itself.
    if (item == anchor || found == items_.end() || at(anchor) == items_.end()) {
        return;
    }
    std::unique_ptr<DialogItem> moved = std::move(*found);
    items_.erase(found);
    // The anchor is looked up again because the erase has shifted the list. Moving A behind C in
    // A, B, C leaves B, C, and the insertion gives B, C, A. Children of the item keep their
    // places.
    items_.insert(std::next(at(anchor)), std::move(moved));
}

void DialogSystem::HideItem(std::int32_t id, bool withDescendants) {
    DialogItem* item = FindItem(id);
    if (item == nullptr) {
        return;
    }
    item->Flags &= ~(DialogItemFlag::Enabled | DialogItemFlag::Visible);
    if (!withDescendants) {
        return;
    }
    std::vector<DialogItem*> descendants;
    GetDescendants(id, descendants);
    // Descendants lose their own flags, so setting the flags of the top item again later does not
    // by itself bring them back.
    for (DialogItem* descendant : descendants) {
        descendant->Flags &= ~(DialogItemFlag::Enabled | DialogItemFlag::Visible);
    }
}

void DialogSystem::RefreshTextsForVariable(std::uint32_t variableId) {
    // Collected first: a text that is a layout builds items while it is set.
    std::vector<std::int32_t> ids;
    for (const std::unique_ptr<DialogItem>& item : items_) {
        DialogText* text = item->AsText();
        // Texts without a key are passed over, as are deleted items that still wait in items_ to
        // be freed.
        if (text == nullptr || isDeleted(item.get()) || text->GetTextKey() == nullptr) {
            continue;
        }
        const std::set<std::uint32_t>* variables = text->GetVariableIds();
        if (variables != nullptr && variables->count(variableId) != 0) {
            ids.push_back(item->Id);
        }
    }
    // Ids are kept instead of pointers, since refreshing one text may delete another of the list.
    // Each is looked up again, and one that is gone or no longer a text is skipped.
    for (std::int32_t id : ids) {
        DialogItem* item = FindItem(id);
        if (item != nullptr && item->AsText() != nullptr) {
            item->AsText()->RefreshText();
        }
    }
}

// --- geometry and services

void DialogSystem::SetWindowSize(float width, float height) {
    // The canvas is scaled evenly by the smaller ratio and centred along the other axis. A window
    // of 1920 by 1080 has the ratios 2.4 and 1.8, so the scale is 1.8.
    horizontalRatio = width / kCanvasWidthUnits;
    verticalRatio = height / kCanvasHeightUnits;
    windowHeight_ = height;
    interfaceScale = std::min(horizontalRatio, verticalRatio);
    // Half of the unused width goes to the left: with ratios 2.4 and 1.8 that is 0.6 times 800
    // times 0.5, or 240 pixels. The scale equals one of the ratios, so at least one of the two
    // offsets is 0.
    interfaceOffsetX =
        horizontalRatio > interfaceScale ? (horizontalRatio - interfaceScale) * kCanvasWidthUnits * kHalf : 0.0f;
    interfaceOffsetY =
        verticalRatio > interfaceScale ? (verticalRatio - interfaceScale) * kCanvasHeightUnits * kHalf : 0.0f;
}
