#pragma once

#include "engine/core/event_listener_custom.h"

#include <functional>

namespace engine::extension {

class AssetsManagerEx;
class EventAssetsManagerEx;

// Receives the events of one asset manager. The manager is only named, not
// held: its events carry a name no other manager of the process uses, so a
// listener that outlives its manager simply hears nothing more.
class EventListenerAssetsManagerEx : public EventListenerCustom {
public:
    using Callback = std::function<void(EventAssetsManagerEx*)>;

    // Autoreleased; null when the manager or the callback is missing.
    static EventListenerAssetsManagerEx* create(AssetsManagerEx* manager, Callback callback);
    bool init(AssetsManagerEx* manager, Callback callback);
    // For clone: the name kept from the first init, so a listener whose
    // manager is gone never reads it.
    bool init(AssetsManagerEx* manager, const std::string& eventName, Callback callback);

    bool isAvailable() const override;
    EventListenerAssetsManagerEx* clone() override;

private:
    AssetsManagerEx* manager_ = nullptr;
    Callback callback_;
};

} // namespace engine::extension
