#pragma once

#include <string>
#include <string_view>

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

} // namespace DlgWrk
