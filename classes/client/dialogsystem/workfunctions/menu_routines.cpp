/*
 * Small helpers shared by menu code: they switch flag bits on dialog items, pass hover notices on,
 * read a list's selected row, format numbers into text and keep a button's check in step with a
 * window. They hold no state of their own and work on what the caller hands in, except for the
 * building marker, which finds its button through the static location screen instance. Pointers
 * are tested for null before use, and a missing item leads to no action or to a false or zero
 * result.
 */
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/entities/item.h"

#include <cstddef>
#include <cstdio>

namespace DlgWrk {

bool IsOtherFrame(std::string_view runningFrame, std::string_view frameName) {
    return runningFrame != frameName;
}

void SetEnabled(DialogItem* item, bool enabled) {
    if (item != nullptr) {
        item->Flags = enabled ? (item->Flags | DialogItemFlag::Enabled) : (item->Flags & ~DialogItemFlag::Enabled);
    }
}

void SetShown(DialogItem* item, bool shown) {
    // Hiding clears Enabled together with Visible, so an unseen item takes no input; the other
    // flag bits keep their values.
    constexpr std::uint32_t kBoth = DialogItemFlag::Enabled | DialogItemFlag::Visible;
    if (item != nullptr) {
        item->Flags = shown ? (item->Flags | kBoth) : (item->Flags & ~kBoth);
    }
}

bool ForwardHover(DialogItem* toolTips, std::intptr_t notice, std::intptr_t reporter) {
    if (notice != DialogMessage::MouseEnter && notice != DialogMessage::MouseLeave) {
        return false;
    }
    if (toolTips != nullptr) {
        toolTips->Worker(toolTips, DialogMessage::ChildNotify, notice, reporter);
    }
    // True even when there are no tooltips: the result tells what kind of notice it was, not
    // whether somebody received it.
    return true;
}

std::int32_t DescribeItem(Item* item, std::intptr_t text) {
    auto* description = reinterpret_cast<DialogText*>(text);
    if (item == nullptr || description == nullptr) {
        return 0;
    }
    item->FillDescription(*description);
    return kWorkHandled;
}

bool SelectedRowData(const DialogList* list, std::int32_t& data) {
    const std::int32_t row = list != nullptr ? list->GetSelected() : -1;
    // The index is checked against the rows as they are now; on false, data is left unwritten.
    if (row < 0 || static_cast<std::size_t>(row) >= list->GetRows().size()) {
        return false;
    }
    data = list->GetRows()[static_cast<std::size_t>(row)].Data;
    return true;
}

std::string FillNumbers(const std::string& pattern, const std::vector<double>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t at = 0; at < pattern.size();) {
        if (pattern[at] != '%') {
            out += pattern[at++];
            continue;
        }
        // The set holds neither '*' nor length letters, so "%*d" is copied as text and takes no
        // value.
        std::size_t end = at + 1;
        while (end < pattern.size() &&
               std::string_view("-+ #0123456789.").find(pattern[end]) != std::string_view::npos) {
            ++end;
        }
        const char conversion = end < pattern.size() ? pattern[end] : '\0';
        const std::string spec = pattern.substr(at, end - at);
        char buffer[64] = {};
        if (conversion == '%') {
            out += '%';
        } else if ((conversion == 'd' || conversion == 'i') && next < values.size()) {
            // The value is a double cast to long long, so "lld" replaces the template's own
            // letter: "%03d" with 7.9 becomes "%03lld" and gives "007".
            std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), static_cast<long long>(values[next++]));
            out += buffer;
        } else if ((conversion == 'f' || conversion == 'g') && next < values.size()) {
            std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), values[next++]);
            out += buffer;
        } else {
            out += pattern.substr(at, end - at + (conversion != '\0' ? 1 : 0));
        }
        at = end + (conversion != '\0' ? 1 : 0);
    }
    return out;
}

void MarkLocationBuilding(LocationBuilding building, bool open) {
    const MenuDataLocationMain* location = MenuDataLocationMain::instance;
    const auto index = static_cast<std::size_t>(building);
    DialogButton* button =
        location != nullptr && index < kLocationBuildingCount ? location->buildingButtons[index] : nullptr;
    // A button already in the wanted state is left alone, so its check is not set twice.
    if (button == nullptr || button->IsChecked() == open) {
        return;
    }
    if (open) {
        button->SetChecked();
    } else {
        button->SetUnchecked();
    }
}

} // namespace DlgWrk
