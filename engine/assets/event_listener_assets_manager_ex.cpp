/*
 * Ties a custom event listener to one asset manager: init takes the manager's event name, keeps
 * the callback and registers a lambda with the base class that passes each event on to it.
 */
#include "engine/assets/event_listener_assets_manager_ex.h"

#include "engine/assets/assets_manager_ex.h"
#include "engine/assets/event_assets_manager_ex.h"

namespace engine::extension {

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::create(AssetsManagerEx* manager, Callback callback) {
    return engine::detail::createAutoreleased<EventListenerAssetsManagerEx>(manager, std::move(callback));
}

bool EventListenerAssetsManagerEx::init(AssetsManagerEx* manager, Callback callback) {
    if (manager == nullptr) {
        return false;
    }
    return init(manager, manager->getEventName(), std::move(callback));
}

bool EventListenerAssetsManagerEx::init(AssetsManagerEx* manager, const std::string& eventName, Callback callback) {
    if (manager == nullptr || !callback) {
        return false;
    }
    manager_ = manager;
    callback_ = std::move(callback);
    // The cast is unchecked and relies on nothing but EventAssetsManagerEx being dispatched under
    // this name.
    return EventListenerCustom::init(
        eventName, [this](EventCustom* event) { callback_(static_cast<EventAssetsManagerEx*>(event)); });
}

bool EventListenerAssetsManagerEx::isAvailable() const {
    return EventListenerCustom::isAvailable() && manager_ != nullptr && callback_;
}

// Goes through init again because the registered lambda captures this; the clone needs one bound
// to itself.
EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::clone() {
    return engine::detail::createAutoreleased<EventListenerAssetsManagerEx>(manager_, getListenerId(), callback_);
}

} // namespace engine::extension
