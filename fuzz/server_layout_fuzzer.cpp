// Feeds arbitrary bytes as a server's dialog text through the real dialog
// system with the game's work-function registry: as a named information
// panel's text and as the text of a text item. Every button it built is
// clicked and the command buffer run; the target fails when a console
// command outside the server-text allow-list ran, when an item built from
// the text carries a registered work function, a global name or an item
// kind that a server's dialog may not have, or when the text changed the
// game's own texts. One dialog system serves every input.

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/work_function_registry.h"
#include "classes/common/command_buffer.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kSentinelKey = "fuzz_sentinel";
constexpr const char* kSentinelText = "the game's own";
constexpr const char* kHostText = "<?xml version=\"1.0\"?><Item Name=\"Host\" W=\"400\" H=\"300\">"
                                  "<Text Name=\"Line\" W=\"200\" H=\"20\"/></Item>";

struct Setup {
    DialogSystem dialogs;
    std::set<WorkFunction> named;
    std::vector<std::string> ran;
    ConsoleCommandHandler record = [] {};
};

Setup& TheSetup() {
    static Setup* setup = [] {
        auto* made = new Setup();
        RegisterWorkFunctions(made->dialogs, false);
        for (const std::string& name : made->dialogs.GetWorkFunctionNames()) {
            made->named.insert(made->dialogs.FindWorkFunction(name));
        }
        tinyxml2::XMLDocument texts;
        texts.Parse((std::string("<Localization><Text Key=\"") + kSentinelKey + "\" Value=\"" + kSentinelText +
                     "\"/></Localization>")
                        .c_str());
        made->dialogs.GetLocalizationTable().Load(texts);
        // Nothing runs: each command that passes the console's checks is
        // only recorded.
        SetConsoleCommandLookup([made](const std::string& name) {
            made->ran.push_back(name);
            return &made->record;
        });
        return made;
    }();
    return *setup;
}

void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "server layout: %s: %s\n", what, detail.c_str());
    std::abort();
}

bool ServerKind(std::uint32_t type) {
    return type == DialogClass::Item || type == DialogClass::Image || type == DialogClass::Text ||
           type == DialogClass::Button;
}

// Every item of the panels is either the panel or built from text; the
// host's own items pass the same checks.
void CheckAndClick(Setup& setup) {
    std::vector<std::int32_t> buttons;
    for (const auto& item : setup.dialogs.GetItems()) {
        if (item->HasFlag(DialogItemFlag::Deleted) || item->ParentId == 0) {
            continue;
        }
        if (setup.named.count(item->Worker) != 0) {
            Fail("a named work function", item->GetName());
        }
        if (!item->GetGlobalName().empty()) {
            Fail("a global name", item->GetGlobalName());
        }
        if (!ServerKind(item->GetType())) {
            Fail("an item kind of no server dialog", item->GetName());
        }
        if (item->AsButton() != nullptr) {
            buttons.push_back(item->Id);
        }
    }
    for (std::int32_t id : buttons) {
        DialogItem* item = setup.dialogs.FindItem(id);
        if (DialogButton* button = item != nullptr ? item->AsButton() : nullptr) {
            button->Click(false);
            button->Click(false);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Setup& setup = TheSetup();
    const std::string text(reinterpret_cast<const char*>(data), size);
    setup.ran.clear();

    setup.dialogs.ShowInfoPanel("ServerText", text.c_str(), DialogTextOrigin::Server);
    setup.dialogs.ShowInfoPanel("HostPanel", kHostText, DialogTextOrigin::Local);
    std::vector<DialogText*> lines;
    for (const auto& item : setup.dialogs.GetItems()) {
        if (item->GetName() == "Line" && !item->HasFlag(DialogItemFlag::Deleted) && item->AsText() != nullptr) {
            lines.push_back(item->AsText());
        }
    }
    if (!lines.empty()) {
        lines.front()->SetText(text.c_str(), text.size(), DialogTextOrigin::Server);
    }
    CheckAndClick(setup);
    setup.dialogs.Update();
    cmd_ExecuteQueued();
    for (const std::string& name : setup.ran) {
        if (!cmd_IsServerCommand(name)) {
            Fail("a console command outside the allow-list ran", name);
        }
    }
    if (setup.dialogs.GetLocalizationTable().Find(kSentinelKey) != kSentinelText) {
        Fail("the game's texts changed", kSentinelKey);
    }
    setup.dialogs.CloseAllDialogs();
    return 0;
}
