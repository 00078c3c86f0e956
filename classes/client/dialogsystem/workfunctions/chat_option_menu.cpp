#include "classes/client/dialogsystem/workfunctions/chat_option_menu.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/common/text_escape.h"

#include <cstdio>
#include <string>
#include <vector>

using DlgWrk::MenuDataChatOptionMain;

namespace {

constexpr const char* kDialogName = "ChatOption";
constexpr const char* kPrototypeName = "Prototype";
constexpr const char* kMenuName = "DynamicMenu";
// Entries stand this far apart, in interface units.
constexpr std::int32_t kEntryGap = 2;
// With an even number of entries the cursor would lie between the two
// middle ones: the menu goes up by this much, onto an entry.
constexpr std::int32_t kEvenCountLift = 20;
// How far inside the visible area a menu that would cross its edge stays.
constexpr std::int32_t kEdgeMargin = 5;

MenuDataChatOptionMain* State() {
    return MenuDataChatOptionMain::instance;
}

std::string EntryElement(const ChatCommandEntry& entry, std::int32_t y, std::int32_t width, std::int32_t height) {
    const std::string title = HtmlEscape(entry.title);
    const std::string name = HtmlEscape(entry.name);
    const char* format = "<Button Style='chat_unit' Text='%s' HoverAlways='1' "
                         "Command='delete_menu ChatOption; command_chat %s;' X='0' Y='%d' W='%d' H='%d' />";
    const int size = std::snprintf(nullptr, 0, format, title.c_str(), name.c_str(), y, width, height);
    std::string element(static_cast<std::size_t>(size), '\0');
    std::snprintf(element.data(), element.size() + 1, format, title.c_str(), name.c_str(), y, width, height);
    return element;
}

// Centres the menu on the cursor, lifts an even count onto an entry, then
// keeps it inside the visible area, left and top before right and bottom.
void Place(DialogSystem& system, DialogItem& menu, std::int32_t count) {
    menu.Move(static_cast<std::int32_t>(system.logicalX) - menu.W / 2 - menu.X,
              static_cast<std::int32_t>(system.logicalY) - menu.H / 2 - menu.Y, true);
    if (count % 2 == 0) {
        menu.Move(0, -kEvenCountLift, true);
    }
    const DialogVisibleArea& area = system.visibleArea;
    if (menu.X < area.left) {
        menu.Move(area.left - menu.X + kEdgeMargin, 0, true);
    }
    if (menu.Y < area.top) {
        menu.Move(0, area.top - menu.Y + kEdgeMargin, true);
    }
    if (menu.X + menu.W >= area.right) {
        menu.Move(area.right - menu.W - menu.X - kEdgeMargin, 0, true);
    }
    if (menu.Y + menu.H >= area.bottom) {
        menu.Move(0, area.bottom - menu.H - menu.Y - kEdgeMargin, true);
    }
}

} // namespace

std::int32_t Menu_ChatOption(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    MenuDataChatOptionMain* state = State();
    if (message == DialogMessage::Create && state != nullptr) {
        state->dialogSystem = item->GetDialogSystem();
        state->root = item;
        state->prototype = item->FindChild(kPrototypeName);
    } else if (message == DialogMessage::Destroy && state != nullptr && state->root == item) {
        *state = MenuDataChatOptionMain{};
    } else if (message == DialogMessage::ChildNotify &&
               (param1 == DialogMessage::LeftDown || param1 == DialogMessage::LeftUp) &&
               item->GetDialogSystem() != nullptr) {
        item->GetDialogSystem()->CloseDialog(kDialogName);
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

bool OpenChatOptionMenu(DialogText* text, std::int32_t runIndex) {
    MenuDataChatOptionMain* state = State();
    if (text == nullptr || state == nullptr || state->root == nullptr || state->dialogSystem == nullptr) {
        return false;
    }
    DialogSystem& system = *state->dialogSystem;
    const auto& accepting = system.GetClientServices().acceptingChatCommands;
    const std::vector<ChatCommandEntry> entries =
        accepting ? accepting(*text, runIndex) : std::vector<ChatCommandEntry>{};
    const std::int32_t width = state->prototype != nullptr ? state->prototype->W : 0;
    const std::int32_t height = state->prototype != nullptr ? state->prototype->H : 0;

    std::string layout = "<Item Name='DynamicMenu' Text=''>";
    std::int32_t y = 0;
    for (const ChatCommandEntry& entry : entries) {
        layout += EntryElement(entry, y, width, height);
        y += height + kEntryGap;
    }
    layout += "</Item>";
    system.OpenDialogFromText(state->root, layout.c_str(), true);

    const auto count = static_cast<std::int32_t>(entries.size());
    if (DialogItem* menu = state->root->FindChild(kMenuName)) {
        menu->H = y - kEntryGap;
        menu->W = width;
        Place(system, *menu, count);
    }
    system.DispatchInput(DialogMessage::MouseMove, 0, 0, 0.0f);
    return count != 0;
}
