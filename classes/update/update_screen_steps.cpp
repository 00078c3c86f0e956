// The steps of the game data setup, the progress lines, the failure menu and
// the update-server choice. Until their work is built each one records that
// it was asked for, so the scene's start and frame can be followed.
#include "classes/update/update_screen.h"

void UpdateScreen::StartDataCheck() {
    RecordStep("StartDataCheck");
}

void UpdateScreen::ShowFailureMenu(const std::string& text, const char* titleKey) {
    RecordStep(std::string("ShowFailureMenu ") + titleKey + ": " + text);
}

void UpdateScreen::ShowServerMenu() {
    RecordStep("ShowServerMenu");
}

void UpdateScreen::UpdateServerLabel() {
    RecordStep("UpdateServerLabel");
}

void UpdateScreen::FinishUpdate() {
    RecordStep("FinishUpdate");
}

void UpdateScreen::WipeGameData(bool removeCrashMarker) {
    RecordStep(removeCrashMarker ? "WipeGameData with the crash marker" : "WipeGameData");
}

void UpdateScreen::StartAssetUpdate() {
    RecordStep("StartAssetUpdate");
    assetManagerStarted_ = true;
}

void UpdateScreen::UpdateProgressTimers(float /*deltaSeconds*/) {
    // Runs every frame: nothing to record until the progress lines exist.
}

void UpdateScreen::ShowAssetStateTexts() {
    // Runs every frame once a manager exists: nothing to record until the
    // manager's states are turned into texts.
}
