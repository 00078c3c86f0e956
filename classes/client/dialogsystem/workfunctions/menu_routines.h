#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DialogList;
class Item;

// Routines that several menus share.
namespace DlgWrk {

// True when starting `frameName` would change what runs: the running frame
// (empty when the animation is idle) has another name.
bool IsOtherFrame(std::string_view runningFrame, std::string_view frameName);

// Starts the named frame of a menu animation ("Begin" slides a panel in,
// "End" slides it out) unless that frame already runs, so that a menu asking
// for the same slide again does not restart it midway. The animation gives
// the name of its running frame through RunningFrameName() ("" when idle)
// and starts one through StartFrame(name), which runs nothing for a name it
// has no frame of.
template <class Animation>
void PlayMenuAnimation(Animation& animation, const std::string& frameName) {
    if (IsOtherFrame(animation.RunningFrameName(), frameName)) {
        animation.StartFrame(frameName);
    }
}

// The named child of an item as the kind asked for; null without the item,
// without such a child or for a child of another kind.
template <class Item>
Item* ChildAs(DialogItem* parent, const char* name) {
    DialogItem* child = parent != nullptr ? parent->FindChild(name) : nullptr;
    return child != nullptr ? dynamic_cast<Item*>(child) : nullptr;
}

// Lets the item take input or not; nothing without an item.
void SetEnabled(DialogItem* item, bool enabled);
// Shows and enables the item, or hides and disables it; nothing without an
// item.
void SetShown(DialogItem* item, bool shown);

// A window's child notice: the mouse entering or leaving a child goes on to
// the window's tooltips (when it has them). True for such a notice.
bool ForwardHover(DialogItem* toolTips, std::intptr_t notice, std::intptr_t reporter);

// A tooltip request's answer for the item shown: its description in the
// request's text. Handled when there are both, else 0.
std::int32_t DescribeItem(Item* item, std::intptr_t text);

// The data of the list's selected row; false without a list or a selection.
bool SelectedRowData(const DialogList* list, std::int32_t& data);

// Fills the numbers into a localized template, printf-style: only numeric
// placeholders (%d, %i, %f, %g with their flags, width and precision) take
// a value, in order, so a template can never make the program read one it
// was not given; any other placeholder, and one past the values, stays as
// written.
std::string FillNumbers(const std::string& pattern, const std::vector<double>& values);

enum class LocationBuilding : std::uint8_t;

// A building window's button on the location screen: checked while the
// window is open, unchecked when it closes. Nothing while the location
// screen is closed or for a button already in that state.
void MarkLocationBuilding(LocationBuilding building, bool open);

} // namespace DlgWrk
