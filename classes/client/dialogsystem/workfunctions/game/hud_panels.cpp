#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"

void SetUpMinimapPicture() {}
void UpdateMinimapPicture() {}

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
