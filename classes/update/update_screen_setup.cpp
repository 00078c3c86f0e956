// The game data setup of the update scene.
#include "classes/update/update_screen.h"

void UpdateScreen::StartDataCheck() {
    RecordStep("StartDataCheck");
}

void UpdateScreen::ShowResumeOffer() {}
void UpdateScreen::ShowAssetPackMenu() {}
void UpdateScreen::OnAssetPackChosen(const std::string&) {}
void UpdateScreen::StartAssetManager() {
    RecordStep("StartAssetUpdate");
}
void UpdateScreen::StartAssetUpdate() {}
void UpdateScreen::OpenSetupArchiveDialog() {}
void UpdateScreen::OnSetupArchiveChosen(const std::string&) {}
void UpdateScreen::OnSetupArchiveUnpacked(SetupArchiveJob&) {}
void UpdateScreen::OpenDataFolderDialog() {}
void UpdateScreen::OnDataFolderChosen(const std::string&) {}

void UpdateScreen::WipeGameData(bool removeCrashMarker) {
    RecordStep(removeCrashMarker ? "WipeGameData with the crash marker" : "WipeGameData");
}
