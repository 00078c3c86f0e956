// The steps of the progress lines, the failure menu and the update-server
// choice. Until their work is built each one records that it was asked for,
// so the scene's start and frame can be followed.
#include "classes/update/update_screen.h"

#include "engine/assets/assets_manager_ex.h"
#include "engine/assets/event_assets_manager_ex.h"
#include "engine/core/event_listener.h"
#include "engine/frame/director.h"
#include "engine/scene/event_dispatcher.h"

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

void UpdateScreen::UpdateProgressTimers(float /*deltaSeconds*/) {
    // Runs every frame: nothing to record until the progress lines exist.
}

void UpdateScreen::ShowAssetStateTexts() {
    // Runs every frame once a manager exists: nothing to record until the
    // manager's states are turned into texts.
}

void UpdateScreen::OnAssetsManagerEvent(engine::extension::EventAssetsManagerEx* event) {
    RecordStep("OnAssetsManagerEvent " + std::to_string(static_cast<std::int32_t>(event->getEventCode())));
}

void UpdateScreen::ReleaseAssetsManager() {
    if (assetsListener_ != nullptr) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(assetsListener_);
        assetsListener_ = nullptr;
    }
    if (assetsManager_ != nullptr) {
        // The manager may be dispatching the event that asked for this.
        assetsManager_->autorelease();
        assetsManager_ = nullptr;
    }
}
