#include "classes/client/dialogsystem/workfunctions/menu_routines.h"

namespace DlgWrk {

bool IsOtherFrame(std::string_view runningFrame, std::string_view frameName) {
    return runningFrame != frameName;
}

} // namespace DlgWrk
