/*
 * Gives a window-sized node switches for touch, keyboard and accelerometer input. Turning a switch
 * on creates a listener whose callbacks forward to the layer's virtual hooks, and registers it
 * with the event dispatcher; turning it off removes the listener and clears the remembered
 * pointer. Touch has two further settings, the mode and the swallow flag, which are read only
 * while a listener is being built, so changing either one rebuilds a running listener. The default
 * hooks do nothing beyond returning a value, so input has an effect only through a derived class
 * or through a touch being claimed.
 */
#include "engine/scene/layer.h"

#include "engine/core/event_listener_acceleration.h"
#include "engine/core/event_listener_keyboard.h"
#include "engine/core/event_listener_touch.h"
#include "engine/core/string_utils.h"
#include "engine/frame/director.h"
#include "engine/scene/event_dispatcher.h"

namespace engine {

namespace {

const Vec2 kLayerAnchorPoint(0.5f, 0.5f);

} // namespace

Layer* Layer::create() {
    auto* layer = new Layer();
    // A layer whose init failed has not been handed to the autorelease pool yet, so it is deleted
    // directly.
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

Layer::Layer() {
    // The anchor is the layer's middle, but positioning is told to leave it out.
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(kLayerAnchorPoint);
}

// The dispatcher removes the listeners with the node (Node's destructor).
Layer::~Layer() = default;

std::string Layer::getDescription() const {
    return formatString("<Layer | Tag = %d>", getTag());
}

bool Layer::init() {
    // Read once: a window size that changes later is not followed here.
    setContentSize(getDirector()->getWindowSize());
    return true;
}

// --- Hooks -------------------------------------------------------------------

bool Layer::onLegacyTouchBegan(Touch* /*touch*/, Event* /*event*/) {
    return false;
}
void Layer::onLegacyTouchMoved(Touch* /*touch*/, Event* /*event*/) {}
void Layer::onLegacyTouchEnded(Touch* /*touch*/, Event* /*event*/) {}
void Layer::onLegacyTouchCancelled(Touch* /*touch*/, Event* /*event*/) {}
void Layer::onLegacyTouchesBegan(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
void Layer::onLegacyTouchesMoved(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
void Layer::onLegacyTouchesEnded(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
void Layer::onLegacyTouchesCancelled(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}

// Claims every touch by default. With touch on in ONE_BY_ONE mode and the swallow flag at its
// default of true, a layer that does not override this keeps all touches from the listeners after
// it.
bool Layer::onTouchBegan(Touch* /*touch*/, Event* /*event*/) {
    return true;
}
void Layer::onTouchMoved(Touch* /*touch*/, Event* /*event*/) {}
void Layer::onTouchEnded(Touch* /*touch*/, Event* /*event*/) {}
void Layer::onTouchCancelled(Touch* /*touch*/, Event* /*event*/) {}
void Layer::onTouchesBegan(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
void Layer::onTouchesMoved(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
void Layer::onTouchesEnded(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}

void Layer::onLegacyAcceleration(Acceleration* /*acceleration*/) {}
void Layer::onAcceleration(Acceleration* /*acceleration*/, Event* /*event*/) {}
void Layer::onLegacyRegisterWithTouchDispatcher() {}

void Layer::onLegacyKeyDown(std::int32_t /*keyCode*/) {}
void Layer::onLegacyKeyUp(std::int32_t /*keyCode*/) {}
// The keyboard listener calls this hook and onKeyReleased, not the legacy key hooks above.
void Layer::onKeyPressed(EventKeyboard::KeyCode /*keyCode*/, Event* /*event*/) {}
void Layer::onKeyReleased(EventKeyboard::KeyCode /*keyCode*/, Event* /*event*/) {}
void Layer::onLegacyBackClicked() {}
void Layer::onLegacyMenuClicked() {}

// --- Touch -------------------------------------------------------------------

void Layer::setTouchEnabled(bool enabled) {
    // Repeated calls with the same value must change nothing; otherwise a second switch-on would
    // go on to register again.
    if (touchEnabled_ == enabled) {
        return;
    }
    touchEnabled_ = enabled;
    if (!enabled) {
        removeTouchListener();
        return;
    }
    if (touchListener_ != nullptr) {
        return;
    }
    touchListener_ = createTouchListener();
    getEventDispatcher()->addEventListenerWithNode(touchListener_, this);
}

EventListener* Layer::createTouchListener() {
    // The mode is read here and nowhere else in the building of a listener, so a listener keeps
    // its kind for as long as it lives.
    return touchMode_ == ALL_AT_ONCE ? createAllAtOnceListener() : createOneByOneListener();
}

EventListener* Layer::createAllAtOnceListener() {
    EventListenerTouchAllAtOnce* listener = EventListenerTouchAllAtOnce::create();
    // The callbacks hold a bare pointer to the layer, so the listener must not outlive it. The
    // hook is looked up at each event, which lets a derived class's override run.
    listener->onTouchesBegan = [this](const std::vector<Touch*>& touches, Event* event) {
        onTouchesBegan(touches, event);
    };
    listener->onTouchesMoved = [this](const std::vector<Touch*>& touches, Event* event) {
        onTouchesMoved(touches, event);
    };
    listener->onTouchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
        onTouchesEnded(touches, event);
    };
    listener->onTouchesCancelled = [this](const std::vector<Touch*>& touches, Event* event) {
        onTouchesCancelled(touches, event);
    };
    return listener;
}

EventListener* Layer::createOneByOneListener() {
    EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
    // The flag is copied into the listener, so a later change reaches it only through
    // restartTouchListener. The all-at-once listener does not use the flag.
    listener->setSwallowTouches(swallowsTouches_);
    // The hook's answer must be returned to the dispatcher, because it decides whether the touch
    // is claimed; the other three callbacks return nothing.
    listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    return listener;
}

void Layer::removeTouchListener() {
    if (touchListener_ != nullptr) {
        getEventDispatcher()->removeEventListener(touchListener_);
        // Cleared because the dispatcher owns the listener and the pointer must not be used after
        // the removal. A null pointer also tells setTouchEnabled that a new one is needed.
        touchListener_ = nullptr;
    }
}

void Layer::restartTouchListener() {
    if (touchEnabled_) {
        // Both calls are needed: setTouchEnabled(true) alone returns at once while touch is on.
        // Pointers taken earlier from getTouchListener() are out of date afterwards.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setTouchMode(TouchMode mode) {
    if (touchMode_ == mode) {
        return;
    }
    // Stored before the restart, since the new listener is chosen from it.
    touchMode_ = mode;
    restartTouchListener();
}

Layer::TouchMode Layer::getTouchMode() const {
    return touchMode_;
}

void Layer::setSwallowsTouches(bool swallows) {
    if (swallowsTouches_ == swallows) {
        return;
    }
    // Also restarts in ALL_AT_ONCE mode, although only a one-by-one listener takes the flag.
    swallowsTouches_ = swallows;
    restartTouchListener();
}

bool Layer::isSwallowsTouches() const {
    return swallowsTouches_;
}

// --- Keyboard and accelerometer -----------------------------------------------

bool Layer::isKeyboardEnabled() const {
    return keyboardEnabled_;
}

void Layer::setKeyboardEnabled(bool enabled) {
    if (keyboardEnabled_ == enabled) {
        return;
    }
    keyboardEnabled_ = enabled;
    // Both directions pass through the removal, so at most one keyboard listener is registered at
    // a time. The pointer is non-null here only when switching off.
    getEventDispatcher()->removeEventListener(keyboardListener_);
    keyboardListener_ = nullptr;
    if (!enabled) {
        return;
    }
    EventListenerKeyboard* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [this](EventKeyboard::KeyCode keyCode, Event* event) { onKeyPressed(keyCode, event); };
    listener->onKeyReleased = [this](EventKeyboard::KeyCode keyCode, Event* event) { onKeyReleased(keyCode, event); };
    keyboardListener_ = listener;
    getEventDispatcher()->addEventListenerWithNode(listener, this);
}

bool Layer::isKeypadEnabled() const {
    return keyboardEnabled_;
}

void Layer::setKeypadEnabled(bool enabled) {
    // There is one shared switch: turning the keypad off also stops onKeyPressed and onKeyReleased
    // for code that turned the keyboard on.
    setKeyboardEnabled(enabled);
}

bool Layer::isAccelerometerEnabled() const {
    return accelerometerEnabled_;
}

void Layer::setAccelerometerEnabled(bool enabled) {
    if (accelerometerEnabled_ == enabled) {
        return;
    }
    accelerometerEnabled_ = enabled;
    // Same order as for the keyboard: the old listener goes and the pointer is cleared before a
    // new one is made.
    getEventDispatcher()->removeEventListener(accelerationListener_);
    accelerationListener_ = nullptr;
    if (!enabled) {
        return;
    }
    // Readings go to onAcceleration; onLegacyAcceleration is not called from here.
    accelerationListener_ = EventListenerAcceleration::create(
        [this](Acceleration* acceleration, Event* event) { onAcceleration(acceleration, event); });
    getEventDispatcher()->addEventListenerWithNode(accelerationListener_, this);
}

void Layer::setAccelerometerInterval(double /*interval*/) {}

} // namespace engine
