#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"

bool HistoryWarningPending() {
    return false;
}
