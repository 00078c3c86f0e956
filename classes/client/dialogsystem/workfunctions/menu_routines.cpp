#include "classes/client/dialogsystem/workfunctions/menu_routines.h"

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"

#include <cstddef>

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
    return true;
}

bool SelectedRowData(const DialogList* list, std::int32_t& data) {
    const std::int32_t row = list != nullptr ? list->GetSelected() : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= list->GetRows().size()) {
        return false;
    }
    data = list->GetRows()[static_cast<std::size_t>(row)].Data;
    return true;
}

void MarkLocationBuilding(LocationBuilding building, bool open) {
    const MenuDataLocationMain* location = MenuDataLocationMain::instance;
    const auto index = static_cast<std::size_t>(building);
    DialogButton* button =
        location != nullptr && index < kLocationBuildingCount ? location->buildingButtons[index] : nullptr;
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
