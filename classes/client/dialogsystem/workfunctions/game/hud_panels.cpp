#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"

void SelectHudAction(Robot* /*robot*/) {}
void PerformHudAction() {}
void RefreshHudAction(bool /*hovered*/) {}

void UpdateWeaponPanels(Robot* /*robot*/) {}
void StepAmmunitionSelector(std::int32_t /*slot*/) {}
void ApplyAmmunitionSelector() {}

void ShowRobotDeath() {}
bool HistoryWarningPending() {
    return false;
}

void SlideParamsRobotToHero() {}
void ToggleParamsHero() {}
void SwitchParamsHeroToRobot() {}
void ToggleParamsRobot() {}
