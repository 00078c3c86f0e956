#include "classes/client/dialogsystem/workfunctions/cursor_menu.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/text_escape.h"

#include <cstdio>

namespace {

constexpr const char* kMenuName = "DynamicMenu";
// Entries stand this far apart, in interface units.
constexpr std::int32_t kEntryGap = 2;
// With an even number of entries the cursor would lie between the two
// middle ones: the menu goes up by this much, onto an entry.
constexpr std::int32_t kEvenCountLift = 20;
// How far inside the visible area a menu that would cross its edge stays.
constexpr std::int32_t kEdgeMargin = 5;

template <class... Values>
std::string Formatted(const char* format, Values... values) {
    const int size = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// The titles and names are escaped: a quote in them cannot end the
// attribute and add one of its own.
std::string EntryElement(const CursorMenuEntry& entry, const CursorMenuKind& kind, std::int32_t y, std::int32_t width,
                         std::int32_t height) {
    const std::string title = HtmlEscape(entry.title);
    const std::string command = Formatted(kind.commandFormat, HtmlEscape(entry.name).c_str());
    return Formatted("<Button Style='%s' Text='%s' HoverAlways='1' Command='%s' X='0' Y='%d' W='%d' H='%d' />",
                     kind.style, title.c_str(), command.c_str(), y, width, height);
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

std::int32_t BuildCursorMenu(DialogSystem& system, DialogItem& root, const DialogItem* prototype,
                             const std::vector<CursorMenuEntry>& entries, const CursorMenuKind& kind) {
    const std::int32_t width = prototype != nullptr ? prototype->W : 0;
    const std::int32_t height = prototype != nullptr ? prototype->H : 0;
    std::string layout = "<Item Name='DynamicMenu' Text=''>";
    std::int32_t y = 0;
    for (const CursorMenuEntry& entry : entries) {
        layout += EntryElement(entry, kind, y, width, height);
        y += height + kEntryGap;
    }
    layout += "</Item>";
    system.OpenDialogFromText(&root, layout.c_str(), true);

    const auto count = static_cast<std::int32_t>(entries.size());
    if (DialogItem* menu = root.FindChild(kMenuName)) {
        menu->H = y - kEntryGap;
        menu->W = width;
        Place(system, *menu, count);
    }
    // The entry under the cursor takes the hover at once: the button still
    // held is released over it.
    system.DispatchInput(DialogMessage::MouseMove, 0, 0, 0.0f);
    return count;
}
