#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"

void SetUpMinimapPicture() {}
void UpdateMinimapPicture() {}

void SelectHudAction(Robot* /*robot*/) {}
void PerformHudAction() {}
void RefreshHudAction(bool /*hovered*/) {}

void UpdateWeaponPanels(Robot* /*robot*/) {}
void StepAmmunitionSelector(std::int32_t /*slot*/) {}
void ApplyAmmunitionSelector() {}

bool HistoryWarningPending() {
    return false;
}

void SlideParamsRobotToHero() {}
void ToggleParamsHero() {}
void SwitchParamsHeroToRobot() {}
void ToggleParamsRobot() {}
