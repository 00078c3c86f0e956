// The update-server choice: the server line and the menu that pins the asset
// host to one of the own servers or leaves it to the CDN. The transfers read
// the setting again as each one is set up, so a choice holds from the next
// version check on.
#include "classes/update/update_screen.h"

#include "classes/common/update_services.h"
#include "engine/network/host_pinning.h"
#include "engine/platform/user_default.h"
#include "engine/text/label.h"

#include <string>

namespace {

constexpr const char* kAssetsAddressKey = "Network:AssetsIP";

std::string StoredAssetsAddress() {
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    return settings != nullptr ? settings->getString(kAssetsAddressKey, "") : std::string();
}

void StoreAssetsAddress(const std::string& address) {
    if (engine::UserDefault* settings = engine::UserDefault::getInstance()) {
        settings->setString(kAssetsAddressKey, address);
    }
}

void FlushSettings() {
    if (engine::UserDefault* settings = engine::UserDefault::getInstance()) {
        settings->flush();
    }
}

void SetLine(engine::Label* label, const std::string& text) {
    if (label != nullptr) {
        label->setString(text);
    }
}

} // namespace

void UpdateScreen::UpdateServerLabel() {
    RecordStep("UpdateServerLabel");
    const std::string stored = StoredAssetsAddress();
    std::string line = stored;
    if (stored.empty()) {
        line = GetUiText("update_server_cdn");
    } else if (stored == engine::network::originAddress()) {
        line = GetUiText("update_server_origin");
    } else if (stored == engine::network::reserveAddress()) {
        line = GetUiText("update_server_reserve");
    }
    SetLine(serverLabel_, line);
}

void UpdateScreen::ShowServerMenu() {
    RecordStep("ShowServerMenu");
    BeginMenu();
    SetLine(noteLabel_, "");
    SetLine(statusLabel_, GetUiText("status_menu_network"));
    SetLine(progressLabel_, "");
    const std::string stored = StoredAssetsAddress();
    // The CDN's own address is the older form of the CDN choice; the menu
    // still offers every server, as for any address it does not know.
    if (stored == engine::network::cdnAddress()) {
        StoreAssetsAddress("");
    }
    auto choose = [this](std::string address) {
        return [this, address = std::move(address)] {
            StoreAssetsAddress(address);
            FlushSettings();
            OnServerChanged();
        };
    };
    if (!stored.empty()) {
        AddMenuButton(kMenuServerEntrySize, "menu_network_cdn", choose(""));
    }
    if (stored != engine::network::originAddress()) {
        AddMenuButton(kMenuServerEntrySize, "menu_network_origin", choose(engine::network::originAddress()));
    }
    if (stored != engine::network::reserveAddress()) {
        AddMenuButton(kMenuServerEntrySize, "menu_network_reserve", choose(engine::network::reserveAddress()));
    }
    ShowMenu();
}

void UpdateScreen::OnServerChanged() {
    UpdateServerLabel();
    ReleaseAssetsManager();
    StartVersionCheck();
    SetLine(noteLabel_, "");
    SetLine(progressLabel_, "");
}
