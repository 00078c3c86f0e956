// Feeds arbitrary bytes to the help window's page reader, as a page fetched
// from the web site, and every link it finds to the rule that decides
// whether the window follows it; a followed link must stay a plain relative
// name: put after the help folder, it names a page inside that folder (a
// name such as "a..b" is a plain name, "a/../b" is not), and it carries
// nothing that a URL reads as a scheme, a host, a query, an escape or a
// Windows path.
//
// The same bytes then arrive as the fetched page of the real help window
// (the game's "Help" layout with its work function): the window shows the
// page, every question row is clicked, and the command buffer runs. The
// page is the web site's text: the target fails when any console command
// ran, or when an item other than the layout's own and the question rows
// was made (a row read as a layout builds items). One window serves every
// input; the window fetches nothing (no help address).

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/workfunctions/help/help_page.h"
#include "classes/client/dialogsystem/workfunctions/help/help_page_loader.h"
#include "classes/client/dialogsystem/workfunctions/help/menu_help.h"
#include "classes/common/command_buffer.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifndef TARNHOLD_DATA_DIR
#error "the build names the sample data folder"
#endif

namespace {

constexpr std::string_view kFolder = "/help/";
constexpr std::string_view kUrlMarks = ":?#%\\@";

bool StaysInTheHelpFolder(const std::string& link) {
    if (link.find_first_of(kUrlMarks) != std::string::npos || link.front() == '/') {
        return false;
    }
    const std::string joined = std::string(kFolder) + link;
    const std::string normal = std::filesystem::path(joined).lexically_normal().string();
    // Normalising drops "." and resolves ".."; a link that changes under it
    // is not the plain name it looks like.
    return normal == joined && normal.size() > kFolder.size();
}

void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "help window: %s: %s\n", what, detail.c_str());
    std::abort();
}

struct Window {
    DialogSystem dialogs;
    std::vector<std::string> ran;
    ConsoleCommandHandler record = [] {};
};

// The game's help dialog, opened once.
Window& TheWindow() {
    static Window* window = [] {
        engine::FileUtils::getInstance()->setSearchPaths({TARNHOLD_DATA_DIR "/game/"});
        SetHelpBaseAddress("");
        auto* made = new Window();
        RegisterHelpWorkFunctions(made->dialogs);
        tinyxml2::XMLDocument info;
        info.Parse("<DialogsInfo><Help Id=\"6500\"><NameFileDialog Value=\"help.xml\"/></Help></DialogsInfo>");
        made->dialogs.LoadDialogsInfo(info.FirstChildElement("DialogsInfo"), 0);
        if (!made->dialogs.OpenDialog("Help") || GetHelpPageLoader() == nullptr) {
            Fail("the help dialog does not open", TARNHOLD_DATA_DIR);
        }
        SetConsoleCommandLookup([made](const std::string& name) {
            made->ran.push_back(name);
            return &made->record;
        });
        cmd_ExecuteQueued();
        made->ran.clear();
        return made;
    }();
    return *window;
}

// The page arrives as a fetch's answer would.
void Deliver(HelpPageLoader& loader, std::string_view page) {
    auto* response = new engine::network::HttpResponse(new engine::network::HttpRequest());
    response->succeeded = true;
    response->responseCode = 200;
    response->responseData.assign(page.begin(), page.end());
    loader.OnResponse(nullptr, response);
    response->release();
}

void ShowInTheWindow(std::string_view page) {
    Window& window = TheWindow();
    HelpPageLoader* loader = GetHelpPageLoader();
    DialogList* list = dynamic_cast<DialogList*>(window.dialogs.FindItemByPath("Help::ContentList"));
    if (loader == nullptr || list == nullptr) {
        Fail("the help window is gone", "");
    }
    window.ran.clear();
    // A fetch under way, shown, then its answer.
    loader->state = HelpPageLoader::kLoading;
    window.dialogs.Update();
    Deliver(*loader, page);
    window.dialogs.Update();
    std::vector<std::int32_t> rows;
    for (const DialogList::Row& row : list->GetRows()) {
        rows.push_back(row.button->Id);
    }
    for (const auto& item : window.dialogs.GetItems()) {
        if (item->HasFlag(DialogItemFlag::Deleted) || item->GetLayoutElement() != nullptr) {
            continue;
        }
        const bool row = item->ParentId == list->Id && item->AsButton() != nullptr;
        if (!row) {
            Fail("the page built an item", item->GetName());
        }
    }
    for (std::int32_t id : rows) {
        DialogItem* item = window.dialogs.FindItem(id);
        if (DialogButton* button = item != nullptr ? item->AsButton() : nullptr) {
            button->Click(false);
        }
    }
    window.dialogs.Update();
    window.dialogs.RemoveDeletedItems();
    cmd_ExecuteQueued();
    if (!window.ran.empty()) {
        Fail("a console command ran", window.ran.front());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    HelpPage page;
    if (ReadHelpPage(text, page)) {
        for (const HelpQuestion& question : page.questions) {
            if (IsFollowableHelpLink(question.link) && !StaysInTheHelpFolder(question.link)) {
                std::abort();
            }
        }
    }
    ShowInTheWindow(text);
    return 0;
}
