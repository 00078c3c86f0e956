#pragma once

#include "engine/core/event_listener.h"

#include <functional>
#include <string_view>
#include <vector>

namespace engine {

class EventDispatcher;
class Touch;

// Touches one at a time. A listener claims a touch by returning true from
// onTouchBegan; only then do that touch's moves, end or cancel reach it. A
// swallowing listener keeps the touches it claims from later listeners.
class EventListenerTouchOneByOne : public EventListener {
public:
    static constexpr std::string_view kListenerId = "__engine_touch_one_by_one";

    static EventListenerTouchOneByOne* create();
    bool init();

    // Needs onTouchBegan.
    bool isAvailable() const override;
    // The copy starts with the same claimed touches and swallow flag.
    EventListenerTouchOneByOne* clone() override;

    void setSwallowTouches(bool swallow) { swallowTouches_ = swallow; }
    bool isSwallowTouches() const { return swallowTouches_; }
    const std::vector<Touch*>& getClaimedTouches() const { return claimedTouches_; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    friend class EventDispatcher;

    std::vector<Touch*> claimedTouches_;
    bool swallowTouches_ = false;
};

// All touches of an event at once.
class EventListenerTouchAllAtOnce : public EventListener {
public:
    static constexpr std::string_view kListenerId = "__engine_touch_all_at_once";

    static EventListenerTouchAllAtOnce* create();
    bool init();

    // Needs at least one callback.
    bool isAvailable() const override;
    EventListenerTouchAllAtOnce* clone() override;

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;
};

} // namespace engine
