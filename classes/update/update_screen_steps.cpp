// The steps of the game data setup. Until their work is built each one records that
// it was asked for, so the scene's start and frame can be followed.
#include "classes/update/update_screen.h"

void UpdateScreen::StartDataCheck() {
    RecordStep("StartDataCheck");
}

void UpdateScreen::WipeGameData(bool removeCrashMarker) {
    RecordStep(removeCrashMarker ? "WipeGameData with the crash marker" : "WipeGameData");
}

void UpdateScreen::StartAssetUpdate() {
    RecordStep("StartAssetUpdate");
    assetManagerStarted_ = true;
}
