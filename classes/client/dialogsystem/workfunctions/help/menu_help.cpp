// Sections: the window's state; showing a page; the history buttons and the
// questions; creation and the outcome display; the work function.
#include "classes/client/dialogsystem/workfunctions/help/menu_help.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/help/help_page.h"
#include "classes/client/dialogsystem/workfunctions/help/help_page_loader.h"
#include "classes/common/runtime_assert.h"
#include "engine/core/log.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Relative to the help folder, and put through the same link test as a question's link.
constexpr const char* kFirstPage = "begin.xml";
constexpr const char* kLoadingText = "Подгружаю..";
constexpr const char* kFailedText = "Произошла ошибка";
constexpr const char* kBadPageText = "Неверные данные";
// The row prototypes of linked and plain questions.
constexpr std::int32_t kLinkedRowPrototype = 1;
constexpr std::int32_t kPlainRowPrototype = 0;

// There is one help window at a time.
struct HelpWindow {
    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* ContentList = nullptr;
    DialogItem* Content = nullptr;
    DialogItem* PageNext = nullptr;
    DialogItem* PagePrev = nullptr;
    // The targets of the linked rows; a row's Data is an index into this list, so rows and links
    // have to be cleared and filled together.
    std::vector<std::string> links;
    std::unique_ptr<HelpPageLoader> loader;
};

HelpWindow& Window() {
    static HelpWindow window;
    return window;
}

// ----- showing a page

// The page's text is shown as text: appended, so that no text builds items.
void ShowContent(const std::string& text) {
    DialogText* content = Window().Content != nullptr ? Window().Content->AsText() : nullptr;
    if (content == nullptr) {
        return;
    }
    content->ClearText();
    content->AppendText(text.c_str(), text.size());
    content->RebuildText(false);
}

// Both flags change together and the item's other flags are kept. A null item, as when the layout
// lacks a button, is passed over.
void SetShown(DialogItem* item, bool shown) {
    constexpr std::uint32_t kBoth = DialogItemFlag::Enabled | DialogItemFlag::Visible;
    if (item != nullptr) {
        item->Flags = shown ? (item->Flags | kBoth) : (item->Flags & ~kBoth);
    }
}

// Dereferences the loader unchecked, so this and ShowPage may be called only while a loader
// exists.
void ShowHistoryButtons() {
    const HelpPageLoader& loader = *Window().loader;
    SetShown(Window().PageNext, loader.HasNextPage());
    SetShown(Window().PagePrev, loader.HasPreviousPage());
}

DialogList* List() {
    // The cast gives null both for a missing item and for one of another type, so callers need a
    // single test.
    return dynamic_cast<DialogList*>(Window().ContentList);
}

void ClearQuestions() {
    Window().links.clear();
    if (DialogList* list = List()) {
        list->Clear();
    }
}

void ShowPage(const std::string& text) {
    // Comes before parsing because the history has already moved: even on a page that cannot be
    // read, the buttons must match the new position.
    ShowHistoryButtons();
    HelpPage page;
    if (!ReadHelpPage(text, page)) {
        ClearQuestions();
        ShowContent(kBadPageText);
        return;
    }
    ShowContent(page.content);
    ClearQuestions();
    DialogList* list = List();
    if (list == nullptr) {
        return;
    }
    // The questions are the web page's text: shown as text, never built.
    for (const HelpQuestion& question : page.questions) {
        if (question.link.empty()) {
            list->AddElementEx(question.text, 0, false, kPlainRowPrototype, 0, true);
            continue;
        }
        // Taken before the push, so it is the position the link is about to get. Three questions
        // with link, no link, link give the linked rows 0 and 1.
        const auto index = static_cast<std::int32_t>(Window().links.size());
        Window().links.push_back(question.link);
        list->AddElementEx(question.text, index, true, kLinkedRowPrototype, 0, true);
    }
    list->UpdateRows();
}

// ----- the history buttons and the questions

void OnPageNext(DialogItem*, std::int32_t) {
    // Walking the history leaves the loader's state alone, so DisplayOutcome would notice nothing;
    // the page has to be shown from here.
    if (Window().loader && Window().loader->ShowNext()) {
        ShowPage(Window().loader->CurrentPage());
    }
    if (Window().loader) {
        ShowHistoryButtons();
    }
}

void OnPagePrev(DialogItem*, std::int32_t) {
    if (Window().loader && Window().loader->ShowPrevious()) {
        ShowPage(Window().loader->CurrentPage());
    }
    if (Window().loader) {
        ShowHistoryButtons();
    }
}

// Fetches a page of the help folder; a link that would leave it is not
// followed.
void LoadPage(const std::string& name) {
    // Needs a loader. Load may still refuse, for instance while another page is on its way; its
    // result is not looked at, and the choice then has no effect.
    const std::string& base = GetHelpBaseAddress();
    if (!IsHelpBaseAddress(base) || !IsFollowableHelpLink(name)) {
        engine::log("Help: not following \"%s\" from \"%s\"", name.c_str(), base.c_str());
        return;
    }
    Window().loader->Load(base + name);
}

void OnQuestionChosen(DialogItem* item, std::int32_t) {
    auto* list = dynamic_cast<DialogList*>(item);
    if (list == nullptr || !Window().loader) {
        return;
    }
    const std::int32_t selected = list->GetSelected();
    // The selection can be -1, as the reset at the end of this function leaves it, so both ends of
    // the range are tested before the row is read.
    if (selected < 0 || static_cast<std::size_t>(selected) >= list->GetRows().size()) {
        return;
    }
    const std::int32_t link = list->GetRows()[static_cast<std::size_t>(selected)].Data;
    if (link >= 0 && static_cast<std::size_t>(link) < Window().links.size()) {
        LoadPage(Window().links[static_cast<std::size_t>(link)]);
    }
    // Drops the selection whether or not a load has started, so the row does not stay selected.
    list->SetSelected(-1);
}

// ----- creation and the outcome display

void ReleaseHudHelpButton(DialogSystem& system, bool checked) {
    // Keeps the HUD's help button in step with the window: checked and no longer flashing once it
    // opens, unchecked when it closes. Nothing happens if the HUD has no such button.
    DialogItem* button = system.GetGameMenuData().hud.items.Help;
    DialogButton* asButton = button != nullptr ? button->AsButton() : nullptr;
    if (asButton == nullptr) {
        return;
    }
    if (checked) {
        asButton->SetChecked();
        asButton->StopFlashing();
    } else {
        asButton->SetUnchecked();
    }
}

void Create(DialogItem* root) {
    HelpWindow& window = Window();
    window.dialogSystem = root->GetDialogSystem();
    window.root = root;
    window.ContentList = root->FindChild("ContentList");
    window.Content = root->FindChild("Content");
    window.PageNext = root->FindChild("PageNext");
    window.PagePrev = root->FindChild("PagePrev");
    if (window.PageNext != nullptr) {
        window.PageNext->SetHookEvent(DialogHook::ButtonClick, &OnPageNext);
    }
    if (window.PagePrev != nullptr) {
        window.PagePrev->SetHookEvent(DialogHook::ButtonClick, &OnPagePrev);
    }
    if (window.ContentList != nullptr) {
        window.ContentList->SetHookEvent(DialogHook::ListSelect, &OnQuestionChosen);
    }
    window.links.clear();
    // The nothrow form turns a failed allocation into null, which is then reported as a fatal
    // error.
    window.loader.reset(new (std::nothrow) HelpPageLoader());
    if (!window.loader) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "Menu_Help");
    }
    // Has to follow the creation of the loader, which LoadPage dereferences. A new loader has
    // state and shownState both idle, so Load accepts; the loading text appears with the next
    // Update.
    LoadPage(kFirstPage);
    if (window.dialogSystem != nullptr) {
        ReleaseHudHelpButton(*window.dialogSystem, true);
    }
}

void Destroy() {
    HelpWindow& window = Window();
    if (window.loader) {
        window.loader->Cancel();
    }
    window.loader.reset();
    // Must precede the reset below, which clears the pointer to the dialog system.
    if (window.dialogSystem != nullptr) {
        ReleaseHudHelpButton(*window.dialogSystem, false);
    }
    // With root null again, a late Update or Destroy no longer matches the window in Menu_Help.
    window = HelpWindow{};
}

void DisplayOutcome() {
    HelpPageLoader& loader = *Window().loader;
    if (loader.state == loader.shownState) {
        return;
    }
    // This also lets the loader accept its next Load. A usual run: state 1 against shown 0 puts up
    // the loading text, then state 2 against shown 1 puts up the page. If the answer arrives
    // before the next Update, the loading text is skipped.
    loader.shownState = loader.state;
    switch (loader.state) {
    case HelpPageLoader::kLoading:
        ShowContent(kLoadingText);
        break;
    case HelpPageLoader::kFailed:
        ShowContent(kFailedText);
        break;
    case HelpPageLoader::kLoaded:
        ShowPage(loader.CurrentPage());
        break;
    default:
        break;
    }
}

} // namespace

std::int32_t Menu_Help(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    switch (message) {
    case DialogMessage::Create:
        if (item != nullptr) {
            Create(item);
        }
        break;
    case DialogMessage::Destroy:
        // Only the item that Create stored as root may tear the window down; for another item the
        // shared state stays as it is.
        if (item != nullptr && item == Window().root) {
            Destroy();
        }
        break;
    case DialogMessage::Update:
        if (item != nullptr && item == Window().root && Window().loader) {
            DisplayOutcome();
        }
        break;
    case DialogMessage::ToolTipsRequest:
        return 0;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

HelpPageLoader* GetHelpPageLoader() {
    return Window().loader.get();
}

void RegisterHelpWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Help", &Menu_Help);
}
