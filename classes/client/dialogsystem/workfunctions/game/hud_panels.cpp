/*
 * Reports no history warning and gives the four window calls empty bodies.
 */
#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"

bool HistoryWarningPending() {
    return false;
}

void SlideParamsRobotToHero() {}
void ToggleParamsHero() {}
void SwitchParamsHeroToRobot() {}
void ToggleParamsRobot() {}
